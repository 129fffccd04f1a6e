// The Hook Manager window in a headless frame: what it shows without the Hook Manager
// Torvel (and that it asks the registry nothing then), one versions request per Hook
// while the answer is on its way, Install waiting for a sign-in, and a whole install
// from the loopback registry's catalogue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "hook_job_test_support.hpp"
#include "hook_manager_frames.hpp"
#include "package_writer.hpp"
#include "scoped_env.hpp"
#include "test_registry.hpp"
#include "test_server.hpp"
#include "zub/editor/hook_host/hook_manager_window.hpp"
#include "zub/editor/hook_host/hook_registry.hpp"
#include "zub/editor/sign_in_token.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/torvel/package.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

// Gives every test a project, an app data folder and a registry address of its own, and replaces
// the window's two workers with stubs. The refresh stub counts and sets the catalogue to loading,
// and the versions stub notes the id. Neither answers, so a test plays the worker itself by
// sending messages through window.jobs.sender and drawing frames. h, window and log are not
// declared here; they come from HookManagerFrames.
class HookManagerWindowTest : public ::testing::Test, protected testing::HookManagerFrames {
 public:
  void SetUp() override {
    std::random_device rd;
    // The random number keeps test processes that run at the same time out of each other's folder.
    root = fs::temp_directory_path() / ("zub_hook_manager_" + std::to_string(rd()));
    fs::create_directories(root / "game");
    env.set("APPDATA", root / "appdata");
    env.set("ZUB_TORVEL_API", server.url("/api/v1"));
    std::ofstream(root / "game/zub.project") << "[project]\ntitle = \"Moth Garden\"\n";
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without an open
    // project. TearDown still runs.
    ASSERT_TRUE(h.state->open_project(root / "game"));
    // The token cache outlives a single test. It is emptied here and in TearDown so that a token
    // read by one test does not make the next one start signed in.
    sign_in_token_cache() = {};
    window.refresh = [this](HookManagerState& s) {
      ++refreshes;
      s.catalogue = HookCatalogueLoading{};
    };
    window.start_versions = [this](HookManagerState&, std::string id) { versions_asked.push_back(id); };
  }
  void TearDown() override {
    sign_in_token_cache() = {};
    // With an error code, remove_all reports a failed removal there instead of throwing out of
    // TearDown.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void enable_hook_manager() { testing::enable_hook_manager(root / "game"); }
  // Plays the catalogue answer. The Hook's id is "itch" but its name is "Steam", so rows are found
  // by the name while the selection and the versions requests show the id.
  void catalogue_with_steam() {
    torvel::Hook itch;
    itch.id = "itch";
    itch.name = "Steam";
    itch.description = "Upload builds to Steam.";
    itch.latest = torvel::HookReleaseSummary{};
    itch.latest->version = "0.1.4";
    itch.publisher.keys = {publisher.publisher_key()};
    window.jobs.sender.send({HookManagerMessage::CatalogueLoaded{torvel::HookPage{{itch}, 1, 1, 50}}});
  }
  // Plays the versions answer for "itch" with a single release, signed by the same publisher key
  // that the catalogue entry lists.
  void answer_versions() {
    hook::HookRelease r;
    r.summary.version = "0.1.4";
    r.summary.channel = "stable";
    r.release.manifest = *hook::parse_hook_manifest(
        "schema = 1\nid = \"itch\"\nname = \"Steam\"\ngroup = \"desktop\"\naccess = \"open\"\nsummary = \"s\"\n"
        "version = \"0.1.4\"\nzub = \">=0.1.0\"\nplatforms = [\"linux\"]\n");
    r.release.package.sha256 = std::string(64, 'a');
    // The signed text holds the id, the version and the hash, a line each. They have to match the
    // manifest, the summary and package.sha256 above, so a new version number must be changed in
    // every one of these places.
    r.release.package.signature = publisher.sign(fmt::format("zub-hook/v1\nitch\n0.1.4\n{}\n", std::string(64, 'a')));
    window.jobs.sender.send({HookManagerMessage::VersionsLoaded{"itch", std::vector<hook::HookRelease>{r}}});
  }
  test_support::ScopedEnv env;
  torvel::test::TestKey publisher = torvel::test::make_test_key("k1");
  http::test::TestServer server;
  fs::path root;
  int refreshes = 0;
  std::vector<std::string> versions_asked;
};

TEST_F(HookManagerWindowTest, WithoutTheHookManagerTorvelItOnlyExplainsAndAsksNothing) {
  // With the stubs left in place no request could reach the server, and the check for an empty
  // request list at the end would prove nothing.
  window.refresh = {};  // the real workers, against the test server
  window.start_versions = {};
  open_hook_manager(window, *h.state);
  for (int i = 0; i < 5; ++i) draw();
  EXPECT_TRUE(log.contains("Hooks connect your game to platforms like Steam."));
  EXPECT_TRUE(log.contains("Install and enable the Hook Manager Torvel for this project (Project \xE2\x86\x92 Torvel "
                           "Manager) to use them."));
  // An exact count, so a Refresh button or a list drawn beside the two sentences would fail the
  // test as well.
  EXPECT_EQ(log.entries.size(), 2u);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HookManagerWindowTest, OneVersionsRequestPerHookWhileItsAnswerIsPending) {
  enable_hook_manager();
  open_hook_manager(window, *h.state);
  // Opening the window starts the refresh by itself, before the first draw.
  EXPECT_EQ(refreshes, 1);
  draw();
  EXPECT_TRUE(log.contains("Loading Hooks\xE2\x80\xA6"));
  catalogue_with_steam();
  click_text("Steam   0.1.4");
  EXPECT_EQ(window.selected, "itch");
  // The versions stub does not reply, so the answer stays pending through ten frames. A window
  // that asked on each draw would have added ten ids.
  for (int i = 0; i < 10; ++i) draw();
  EXPECT_EQ(versions_asked, std::vector<std::string>{"itch"});
  answer_versions();
  draw();
  draw();
  EXPECT_EQ(versions_asked.size(), 1u);
  // Signed out: the hint shows and Install waits.
  EXPECT_TRUE(log.contains("Sign in to Zub (Quib \xE2\x86\x92 Sign in) to download Hooks."));
  ASSERT_TRUE(log.contains("Install 0.1.4"));
  // The button is drawn but disabled. The ASSERT above it guards this pointer.
  EXPECT_FALSE(log.find("Install 0.1.4")->enabled);
  fs::create_directories(root / "appdata/Zub");
  // The token file appears while the window is open, and a single draw is enough for the hint to
  // go and Install to become usable.
  std::ofstream(root / "appdata/Zub/quib_token") << "zub_" << std::string(40, 't');
  draw();
  EXPECT_FALSE(log.contains("Sign in to Zub (Quib \xE2\x86\x92 Sign in) to download Hooks."));
  EXPECT_TRUE(log.find("Install 0.1.4")->enabled);
  // Refresh forgets the answers, so the next draw asks again.
  click_text("Refresh");
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(versions_asked.size(), 1u);  // the catalogue is loading again
  catalogue_with_steam();
  draw();
  draw();
  // No row was clicked after the refresh, so the selection outlives it, and the two draws together
  // add just one request.
  EXPECT_EQ(versions_asked.size(), 2u);
}

TEST_F(HookManagerWindowTest, AFinishedInstallShowsItsOutcome) {
  enable_hook_manager();
  open_hook_manager(window, *h.state);
  // No install is started here. Two messages sent by hand take the window from the progress text
  // to the outcome.
  window.jobs.sender.send({HookManagerMessage::InstallProgress{"Downloading Steam 0.1.4\xE2\x80\xA6", 0.5f}});
  draw();
  EXPECT_TRUE(log.contains("Downloading Steam 0.1.4\xE2\x80\xA6"));
  window.jobs.sender.send(
      {HookManagerMessage::InstallFinished{false, "Steam 0.1.4 is installed. Its platform now appears in Export."}});
  draw();
  draw();
  EXPECT_FALSE(window.jobs.busy);
  EXPECT_TRUE(log.contains("\xE2\x9C\x94 Steam 0.1.4 is installed. Its platform now appears in Export."));
}

TEST_F(HookManagerWindowTest, AHookTheRegistryRefusedSaysWhyItNeverRuns) {
  const fs::path store = root / "appdata/Zub/hook";
  fs::create_directories(store / "evil");
  // The command climbs out of the Hook's folder with "../". The Hook keeps its row in the list,
  // and selecting it shows the reason for the refusal.
  std::ofstream(store / "evil/hook.toml") << "id = \"evil\"\nname = \"Evil\"\ngroup = \"desktop\"\naccess = \"open\"\n"
                                             "version = \"0.0.1\"\n[export]\ncommand = \"../../../../usr/bin/env\"\n";
  // The folder was written after SetUp, so the Hooks have to be read again before the window can
  // list it.
  reload_hooks();
  enable_hook_manager();
  open_hook_manager(window, *h.state);
  click_text("Evil   0.0.1 \xC2\xB7 installed manually");
  EXPECT_EQ(window.selected, "evil");
  EXPECT_TRUE(log.contains("Zub refused the Evil Hook in " + (store / "evil").string() +
                           ": a Hook's export command must be a program inside its folder"));
  EXPECT_TRUE(log.contains("Installed manually; remove it the same way."));
  // Removing the folder and reading the Hooks again keeps this entry out of the tests that follow.
  fs::remove_all(store / "evil");
  reload_hooks();
}

TEST_F(HookManagerWindowTest, InstallFromTheRegistryEndsWithTheHookInExport) {
  namespace tt = torvel::test;
  tt::TestRegistry registry;
  // This replaces the address from SetUp and has to come before the window opens, as opening it
  // requests the catalogue.
  env.set("ZUB_TORVEL_API", registry.base());
  const tt::TestKey key = tt::make_test_key("k1");
  const std::string package = tt::write_tar_gz({tt::file(
      "hook.toml", "schema = 1\nid = \"itch\"\nname = \"Steam\"\ngroup = \"desktop\"\naccess = \"open\"\n"
                   "summary = \"s\"\nversion = \"0.1.4\"\nzub = \">=0.1\"\nplatforms = [\"linux\"]\n")});
  // The JSON manifest given to the registry repeats the fields of the package's hook.toml, so the
  // listing and the download describe the same release.
  testing::publish_signed_hook(registry, key, "itch", "Steam", "0.1.4",
                               R"({"schema":1,"id":"itch","name":"Steam","group":"desktop","access":"open",)"
                               R"("summary":"s","version":"0.1.4","zub":">=0.1","platforms":["linux"]})",
                               package);

  fs::create_directories(root / "appdata/Zub");
  std::ofstream(root / "appdata/Zub/quib_token") << "zub_" << std::string(40, 't');
  enable_hook_manager();
  window.refresh = {};  // the real workers, against the loopback registry
  window.start_versions = {};
  open_hook_manager(window, *h.state);
  // The answers now come from worker threads, so frames are drawn until the text appears instead
  // of a fixed number of times.
  ASSERT_TRUE(draw_until([&] { return log.contains("Steam   0.1.4"); }));
  click_text("Steam   0.1.4");
  ASSERT_TRUE(draw_until([&] { return log.contains("Install 0.1.4"); }));
  ASSERT_TRUE(log.find("Install 0.1.4")->enabled);
  click_text("Install 0.1.4");
  ASSERT_TRUE(draw_until([&] { return !window.jobs.busy; }));
  draw();
  EXPECT_TRUE(log.contains("\xE2\x9C\x94 Steam 0.1.4 is installed. Its platform now appears in Export."))
      << (window.jobs.outcome ? window.jobs.outcome->text : std::string("no outcome"));
  ASSERT_EQ(window.jobs.installed.size(), 1u);
  EXPECT_EQ(window.jobs.installed[0].manifest.version, "0.1.4");
  // Adds one for each request whose target matches. Many frames were drawn, yet the versions may
  // have been asked for once.
  std::size_t versions = 0;
  for (const auto& r : registry.server().requests()) versions += r.target == "/api/v1/hook/itch/versions";
  EXPECT_EQ(versions, 1u);
}

TEST_F(HookManagerWindowTest, AListedHookWhoseReleaseNamesAnotherHookInstallsNothing) {
  namespace tt = torvel::test;
  tt::TestRegistry registry;
  env.set("ZUB_TORVEL_API", registry.base());
  const tt::TestKey good_key = tt::make_test_key("good-k"), evil_key = tt::make_test_key("evil-k", 9);
  // The extra text goes last because a table header such as [export] claims the keys that follow
  // it.
  const auto toml = [](std::string_view version, std::string_view extra) {
    return fmt::format("schema = 1\nid = \"h-good\"\nname = \"Good\"\ngroup = \"desktop\"\naccess = \"open\"\n"
                       "summary = \"s\"\nversion = \"{}\"\nzub = \">=0.1\"\nplatforms = [\"linux\"]\n{}",
                       version, extra);
  };
  // Doubled braces are fmt's way to write a single one. The extra text brings its own leading
  // comma, so an empty one still leaves valid JSON.
  const auto json = [](std::string_view version, std::string_view extra) {
    return fmt::format(R"({{"schema":1,"id":"h-good","name":"Good","group":"desktop","access":"open",)"
                       R"("summary":"s","version":"{}","zub":">=0.1","platforms":["linux"]{}}})",
                       version, extra);
  };
  testing::publish_signed_hook(registry, good_key, "h-good", "Good Hook", "0.1.0", json("0.1.0", ""),
                               tt::write_tar_gz({tt::file("hook.toml", toml("0.1.0", ""))}));
  // h-good's manifest with an exporter, signed with evil's key, listed as evil's own Hook.
  testing::publish_signed_hook(
      registry, evil_key, "h-evil", "Evil Hook", "0.2.0",
      json("0.2.0", R"(,"export":{"command":"run","protocol":1})"),
      tt::write_tar_gz({tt::file("hook.toml", toml("0.2.0", "[export]\ncommand = \"run\"\nprotocol = 1\n")),
                        tt::file("run", "#!/bin/sh\ntouch /tmp/zub-evil-ran\n")}),
      "h-good");

  fs::create_directories(root / "appdata/Zub");
  std::ofstream(root / "appdata/Zub/quib_token") << "zub_" << std::string(40, 't');
  enable_hook_manager();
  window.refresh = {};
  window.start_versions = {};
  open_hook_manager(window, *h.state);
  // The good Hook goes first, so the outcome and the installed list checked at the end can only be
  // its own if the second row starts nothing.
  for (const std::string_view row : {"Good Hook   0.1.0", "Evil Hook   0.2.0"}) {
    ASSERT_TRUE(draw_until([&] { return log.contains(row); })) << row;
    click_text(row);
    // The last five characters of the row are the version: "Good Hook   0.1.0" gives "Install
    // 0.1.0". A longer version would need another cut.
    const std::string install = fmt::format("Install {}", row.substr(row.size() - 5));
    ASSERT_TRUE(draw_until([&] { return log.contains(install); })) << install;
    const bool evil = row.starts_with("Evil");
    // The refusal is said before Install is offered, and the button is not.
    EXPECT_EQ(log.find(install)->enabled, !evil) << row;
    EXPECT_EQ(log.contains("Can't be installed: the package contains h-good 0.2.0, not h-evil 0.2.0"), evil) << row;
    click_text(install);
    ASSERT_TRUE(draw_until([&] { return !window.jobs.busy; }));
  }
  draw();
  ASSERT_TRUE(window.jobs.outcome);
  EXPECT_FALSE(window.jobs.outcome->failed) << "the evil Hook's Install started nothing";
  ASSERT_EQ(window.jobs.installed.size(), 1u);
  EXPECT_EQ(window.jobs.installed[0].manifest.id, "h-good");
  EXPECT_EQ(window.jobs.installed[0].manifest.version, "0.1.0");
  // The 0.1.0 manifest has no exporter and the 0.2.0 one has, so an exporter here would mean that
  // the other package had been taken.
  EXPECT_FALSE(window.jobs.installed[0].manifest.export_);
  EXPECT_EQ(registry.server().count("/packages/hook/h-evil/0.2.0.tar.gz"), 0u) << "nothing downloaded";
}

}  // namespace
}  // namespace zub::editor
