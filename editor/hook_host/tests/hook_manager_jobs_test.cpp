/*
 * Runs the Hook install job and the catalogue refresh against a loopback registry, then checks the
 * messages they send and what is left on disk. SetUp builds a package and a request that agree
 * with each other, and a test then serves routes or spoils one part before it starts the work.
 * Installs run on the test's own thread through run(), while the refresh answers later and is
 * polled for. Both the settings folder and the registry address reach the code through environment
 * variables.
 */
#include "zub/editor/hook_host/hook_manager_jobs.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "package_writer.hpp"
#include "scoped_env.hpp"
#include "test_registry.hpp"
#include "zub/torvel/package.hpp"

namespace zub::editor {
namespace {
namespace fs = std::filesystem;
namespace tt = torvel::test;

// The same text is packed as hook.toml and parsed into the release manifest, so the two agree. Its
// id and version are repeated as literals in the request, the signed message and the served paths;
// change them together.
const std::string steam_toml =
    "schema = 1\nid = \"itch\"\nname = \"Steam\"\ngroup = \"desktop\"\naccess = \"open\"\nsummary = \"s\"\n"
    "version = \"0.1.4\"\nzub = \">=0.1\"\nplatforms = [\"linux\"]\n";

// The Hook's version served by the loopback registry: its link and its package.
class HookManagerJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes that run side by side out of each
    // other's folders.
    root = fs::temp_directory_path() / ("zub_hook_jobs_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    env.set("APPDATA", root / "appdata");
    env.set("ZUB_TORVEL_API", registry.base());
    package = tt::write_tar_gz({tt::file("hook.toml", steam_toml)});
    request.id = "itch";
    request.version = "0.1.4";
    request.name = "Steam";
    request.release.manifest = *hook::parse_hook_manifest(steam_toml);
    request.release.package.size = package.size();
    // The signature below covers this digest along with the id and version, so a test that changes
    // the package must recompute both.
    request.release.package.sha256 = torvel::sha256_hex(package);
    request.release.package.signature =
        key.sign(fmt::format("zub-hook/v1\nitch\n0.1.4\n{}\n", request.release.package.sha256));
    request.keys = {key.publisher_key()};
    request.store = root / "appdata/Zub/hook";
  }
  void TearDown() override {
    fs::remove_all(root);
  }
  // The size is only what the link claims and may differ from the package served. A package_status
  // other than 200 lets the link succeed and the download after it fail.
  void serve_link(std::uint64_t size, unsigned package_status = 200) {
    registry.server().serve("GET", "/api/v1/hook/itch/versions/0.1.4/download",
                            {.body = tt::TestRegistry::link_json(registry.server().url("/pkg/itch"), size)});
    registry.server().serve("GET", "/pkg/itch", {.status = package_status, .body = package});
  }
  // Relies on the job having sent all its messages by the time it returns, because try_recv
  // doesn't wait for more.
  std::vector<HookManagerMessage> run() {
    auto [tx, rx] = make_channel<HookManagerMessage>();
    install_hook_job(request, std::move(tx));
    std::vector<HookManagerMessage> out;
    while (auto m = rx.try_recv()) out.push_back(std::move(*m));
    return out;
  }
  // The outcome must be the last message. ASSERT macros work only in functions returning void, so
  // a missing outcome is recorded with EXPECT and a default one is returned, which lets the caller
  // go on without a null pointer.
  static HookManagerMessage::InstallFinished finished(const std::vector<HookManagerMessage>& events) {
    EXPECT_FALSE(events.empty());
    const auto* f = events.empty() ? nullptr : std::get_if<HookManagerMessage::InstallFinished>(&events.back().event);
    EXPECT_NE(f, nullptr);
    return f ? *f : HookManagerMessage::InstallFinished{};
  }

  test_support::ScopedEnv env;
  tt::TestRegistry registry;
  tt::TestKey key = tt::make_test_key("k1");
  std::string package;
  HookInstallRequest request;
  fs::path root;
};

TEST_F(HookManagerJobsTest, AnInstallReportsAndLandsInTheStore) {
  serve_link(package.size());
  auto events = run();
  auto f = finished(events);
  EXPECT_FALSE(f.failed) << f.text;
  EXPECT_EQ(f.text, "Steam 0.1.4 is installed. Its platform now appears in Export.");
  // Two messages are needed before the index below, as size() - 2 would wrap around for fewer.
  ASSERT_GE(events.size(), 2u);
  const auto* verifying = std::get_if<HookManagerMessage::InstallProgress>(&events[events.size() - 2].event);
  ASSERT_NE(verifying, nullptr);
  EXPECT_EQ(verifying->text, "Verifying Steam 0.1.4\u2026");
  EXPECT_EQ(verifying->fraction, 0.9f);
  auto receipt = read_hook_receipt(request.store / "itch");
  ASSERT_TRUE(receipt);
  // The receipt names the registry's download route and not the /pkg/itch address which that route
  // links to.
  EXPECT_EQ(receipt->source, registry.base() + "/hook/itch/versions/0.1.4/download");
}

// The rows share one server and run in order: the first needs the download route to be still
// unserved. The second claims 268,435,457 bytes, one more than 256 MiB, while the package behind
// it stays small, so the claimed size alone has to bring the refusal.
TEST_F(HookManagerJobsTest, DownloadFailuresGetTheHookManagersTexts) {
  struct Row {
    const char* name;
    std::function<void()> serve;
    std::string text;
  } rows[] = {
      {"no such version", [] {}, "That Hook isn't available right now."},
      {"too large", [&] { serve_link(268'435'457); }, "The package is larger than Zub allows."},
      {"signed out",
       [&] { registry.server().serve("GET", "/api/v1/hook/itch/versions/0.1.4/download", {.status = 401}); },
       "Your Zub sign-in is missing or expired. Sign in and try again."},
      {"server error", [&] { serve_link(package.size(), 500); },
       "Something went wrong on Zub's side. Try again in a moment."},
  };
  for (const Row& r : rows) {
    r.serve();
    auto f = finished(run());
    EXPECT_TRUE(f.failed) << r.name;
    EXPECT_EQ(f.text, r.text) << r.name;
    EXPECT_FALSE(fs::exists(request.store / "itch")) << r.name;
  }
  // With no registry expected to listen on port 1, the connection itself fails. The request is
  // unchanged, so the job has to take the address from the environment on each run.
  env.set("ZUB_TORVEL_API", "http://127.0.0.1:1/api/v1");
  EXPECT_EQ(finished(run()).text, "Zub couldn't connect. Check your internet connection and try again.");
}

TEST_F(HookManagerJobsTest, AFailedCheckEndsWithNothingWasChanged) {
  serve_link(package.size());
  // The right key signs another text here. Size and digest still match the package, which leaves
  // the signature as the only thing to refuse.
  request.release.package.signature = key.sign("other");
  auto f = finished(run());
  EXPECT_TRUE(f.failed);
  EXPECT_TRUE(f.text.ends_with(". Nothing was changed.")) << f.text;
  // Stricter than looking for the Hook's own folder: not even the store around it may have been
  // created.
  EXPECT_FALSE(fs::exists(request.store));
}

TEST_F(HookManagerJobsTest, ARefreshAsksForPageOneOfTheTrimmedSearch) {
  registry.server().serve("GET", "/api/v1/hook",
                          {.body = R"({"hooks":[{"id":"itch","name":"Steam","description":"d",)"
                                   R"("publisher":{"id":"zub","name":"Zub"}}],"total":1,"page":1,"per_page":50})"});
  HookManagerState state;
  state.search = "  steam ";
  state.catalogue = torvel::RegistryError{"network", "old", 0};
  refresh_hook_catalogue(state);
  // The old error has to give way before the refresh returns. The page arrives through
  // state.events, so this doesn't depend on how fast the server answers.
  EXPECT_TRUE(std::holds_alternative<HookCatalogueLoading>(state.catalogue));
  std::optional<HookManagerMessage> m;
  // Waits for the first message, at most about ten seconds (500 tries, 20 ms apart).
  for (int i = 0; i < 500 && !m; ++i) {
    m = state.events.try_recv();
    if (!m) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(m);
  const auto* loaded = std::get_if<HookManagerMessage::CatalogueLoaded>(&m->event);
  ASSERT_NE(loaded, nullptr);
  ASSERT_TRUE(loaded->page) << loaded->page.error().message;
  ASSERT_EQ(loaded->page->hooks.size(), 1u);
  EXPECT_EQ(loaded->page->hooks[0].id, "itch");
  ASSERT_EQ(registry.server().requests().size(), 1u);
  EXPECT_EQ(registry.server().requests()[0].target, "/api/v1/hook?page=1&per_page=50&q=steam");
}

TEST_F(HookManagerJobsTest, WithoutASettingsFolderNothingStarts) {
  // SetUp has set APPDATA, and the other two may come from the machine running the test, so all
  // three have to go.
  for (const char* name : {"APPDATA", "XDG_CONFIG_HOME", "HOME"}) env.unset(name);
  HookManagerState state;
  state.busy = HookBusy{"earlier", 0.5f};
  torvel::Hook hook;
  hook.name = "Steam";
  start_hook_install(state, hook, hook::HookRelease{}, std::nullopt);
  // Checked without waiting, as the refusal has to be in place when start_hook_install returns.
  ASSERT_TRUE(state.outcome);
  EXPECT_TRUE(state.outcome->failed);
  EXPECT_EQ(state.outcome->text, "This computer has no Zub settings folder.");
  EXPECT_EQ(state.busy->text, "earlier") << "the busy status is left as it was";
  reload_installed_hook_list(state);
  EXPECT_TRUE(state.installed.empty());
}

}  // namespace
}  // namespace zub::editor
