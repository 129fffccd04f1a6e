/*
 * Exercises the folder that holds installed Hooks: installing, replacing, removing, listing and
 * repairing, plus two functions that turn a manifest or a registry error into words. The store
 * tests write a manifest text, pack it into an archive that is normally signed, and pass both
 * through install() with the fixture's key. They then look at the folder itself, the receipt and
 * the listing. A refusal has to leave the folder unchanged, and the receipt decides whether a Hook
 * may be replaced or removed. Work goes on in dot-folders beside the Hook, which must be gone
 * after a success.
 */
#include "zub/editor/hook_host/hook_store.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "at_once.hpp"
#include "outside_links.hpp"
#include "scoped_env.hpp"
#include "zub/editor/hook_host/hook_registry.hpp"
#include "package_writer.hpp"
#include "zub/torvel/package.hpp"
#include "zub/editor/hook_host/hook_manager_jobs.hpp"

namespace zub::editor {
namespace {
namespace fs = std::filesystem;
using torvel::test::TarItem;
using torvel::test::TestKey;

// The texts go in unescaped, so they must hold no quote or backslash. extra comes last, and
// top-level keys in it must stand before any table header, since TOML counts what follows a header
// as part of that table.
std::string hook_toml(std::string_view id, std::string_view version, std::string_view summary = "s",
                      std::string_view extra = "") {
  return fmt::format(
      "schema = 1\nid = \"{}\"\nname = \"Steam\"\ngroup = \"desktop\"\naccess = \"open\"\nsummary = \"{}\"\n"
      "version = \"{}\"\nzub = \">=0.1\"\nplatforms = [\"linux\"]\n{}",
      id, summary, version, extra);
}

// What the registry publishes and what is downloaded, kept apart so that a test can make the two
// disagree.
struct HookPackage {
  hook::HookReleaseManifest release;
  std::string bytes;
};

// A file that can't be opened gives an empty string, not an error.
std::string slurp_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HookStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run side by side out of each other's
    // folders. The store itself isn't created here, so an install has to cope with a missing one.
    root = fs::temp_directory_path() / ("zub_hook_store_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    store = root / "hook";
  }
  void TearDown() override { fs::remove_all(root); }

  // The package holds `packed` as hook.toml; the release publishes `published`.
  HookPackage package(const std::string& published, const std::string& packed, std::vector<TarItem> files = {},
                      bool sign = true) {
    files.insert(files.begin(), torvel::test::file("hook.toml", packed));
    HookPackage p;
    p.bytes = torvel::test::write_tar_gz(files);
    auto m = hook::parse_hook_manifest(published);
    EXPECT_TRUE(m) << m.error().chain();
    p.release.manifest = *m;
    p.release.package.size = p.bytes.size();
    // Size and digest are taken from the finished archive, so they fit even where the two
    // manifests disagree; a refusal then comes from the manifests and not from damaged bytes.
    p.release.package.sha256 = torvel::sha256_hex(p.bytes);
    // The signed text binds id, version and digest, one to a line below a format tag. Id and
    // version come from the published manifest, not the packed one.
    if (sign)
      p.release.package.signature = key.sign(
          fmt::format("zub-hook/v1\n{}\n{}\n{}\n", m->id, m->version, p.release.package.sha256));
    return p;
  }
  HookPackage package(std::string_view version) { return package(hook_toml("itch", version), hook_toml("itch", version)); }
  // The publisher's key is handed over every time, so an unsigned package counts as one from a
  // publisher that signs. The address turns up unchanged as the receipt's source.
  Result<void> install(const HookPackage& p) {
    const std::vector<torvel::PublisherKey> keys{key.publisher_key()};
    return install_hook(store, p.release, torvel::test::bytes_of(p.bytes), keys, "https://r/hook/itch/versions/x/download",
                        torvel::engine_version(), std::nullopt);
  }
  std::vector<std::string> store_names() {
    std::vector<std::string> out;
    // With an error code, a store that doesn't exist yields no entries where the plain form would
    // throw, so a refused first install can be checked through an empty list.
    std::error_code ec;
    // The store's lock file stays once a change has taken it.
    for (const auto& e : fs::directory_iterator(store, ec))
      if (e.path().filename() != ".zub-lock") out.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before a test compares them.
    std::sort(out.begin(), out.end());
    return out;
  }

  TestKey key = torvel::test::make_test_key("test-key");
  fs::path root, store;
};

TEST_F(HookStoreTest, AnInstallWritesItsRecordAndAReinstallSwapsIt) {
  HookPackage first = package("0.1.4");
  // The signature was made over the lower-case digest, before this change. The install still has
  // to succeed, so letter case must not matter to its checks, while the receipt keeps the
  // published spelling.
  for (char& c : first.release.package.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto ok = install(first);
  ASSERT_TRUE(ok) << ok.error().chain();
  auto receipt = read_hook_receipt(store / "itch");
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->id, "itch");
  EXPECT_EQ(receipt->version, "0.1.4");
  EXPECT_EQ(receipt->sha256, first.release.package.sha256) << "kept as published";
  EXPECT_EQ(receipt->source, "https://r/hook/itch/versions/x/download");
  // A loose lower bound, enough to rule out a time that was never filled in.
  EXPECT_GT(receipt->installed_at, 1700000000u);

  // The same id with a newer version: folder, manifest and receipt are swapped together, so the
  // listing must say 0.2.0 in both places.
  ASSERT_TRUE(install(package("0.2.0")));
  EXPECT_EQ(store_names(), std::vector<std::string>{"itch"}) << "no dot-folder is left";
  auto listed = list_installed_hooks(store);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].manifest.version, "0.2.0");
  ASSERT_TRUE(listed[0].receipt);
  EXPECT_EQ(listed[0].receipt->version, "0.2.0");
}

// The rows run against a store that holds nothing, so a name left behind by a refusal shows at
// once. The unsigned exporter gets its own message, so that rule is decided before the general one
// on missing signatures. A different id or version is named in the message; a difference
// elsewhere, here summary s against t, gets the general mismatch text.
TEST_F(HookStoreTest, RefusalsLeaveTheStoreAsItWas) {
  struct Row {
    const char* name;
    HookPackage p;
    std::string message;
  } rows[] = {
      {"unsigned", package(hook_toml("itch", "0.1.4"), hook_toml("itch", "0.1.4"), {}, false),
       "this publisher signs its releases but this one has no signature"},
      {"exporter unsigned",
       package(hook_toml("itch", "0.1.4", "s", "[export]\ncommand = \"bin/x\"\nprotocol = 1\n"),
               hook_toml("itch", "0.1.4", "s", "[export]\ncommand = \"bin/x\"\nprotocol = 1\n"), {}, false),
       "Hooks with an exporter must be signed by their publisher"},
      {"other description", package(hook_toml("itch", "0.1.4", "s"), hook_toml("itch", "0.1.4", "t")),
       "the package's hook.toml doesn't match its release manifest"},
      {"other version", package(hook_toml("itch", "0.1.4"), hook_toml("itch", "0.1.5")),
       "the package contains itch 0.1.5, not itch 0.1.4"},
      {"other id", package(hook_toml("itch", "0.1.4"), hook_toml("h-good", "0.1.4")),
       "the package contains h-good 0.1.4, not itch 0.1.4"},
      {"a git folder",
       package(hook_toml("itch", "0.1.4"), hook_toml("itch", "0.1.4"),
               {torvel::test::file(".git/config", "[core]\nfsmonitor = \"touch /tmp/zub-hook-git\"\n")}),
       "package entry .git/config: a package may not carry a .git folder"},
      {"a card the editor exports", package(hook_toml("linux", "0.1.4"), hook_toml("linux", "0.1.4")),
       "linux is a Hook that comes with Zub; a Hook from the store can't take its place"},
      {"the web card", package(hook_toml("web", "0.1.4"), hook_toml("web", "0.1.4")),
       "web is a Hook that comes with Zub; a Hook from the store can't take its place"},
  };
  for (const Row& r : rows) {
    auto ok = install(r.p);
    ASSERT_FALSE(ok) << r.name;
    EXPECT_EQ(ok.error().chain(), r.message) << r.name;
    EXPECT_TRUE(store_names().empty()) << r.name;
  }
}

// The hook.toml is written without a receipt, and that alone marks the folder as the user's own.
// Removal and install both refuse it in the same words. Once the user has deleted it, an install
// writes a receipt, and the Hook can then be removed again.
TEST_F(HookStoreTest, AHookPlacedByHandIsNeverRemoved) {
  fs::create_directories(store / "itch");
  std::ofstream(store / "itch" / "hook.toml") << hook_toml("itch", "0.1.0");
  auto refused = remove_hook(store, "itch");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain(), "itch was installed by hand; remove " + (store / "itch").string() + " yourself");
  EXPECT_TRUE(fs::exists(store / "itch" / "hook.toml"));
  auto listed = list_installed_hooks(store);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].receipt);

  // An id becomes a path part below the store, so one with a slash or made of two dots is refused
  // as an id, before the question whether it is installed.
  EXPECT_EQ(remove_hook(store, "a/b").error().chain(), "not a Hook id: a/b");
  EXPECT_EQ(remove_hook(store, "..").error().chain(), "must not use . or .. or a drive");
  EXPECT_EQ(remove_hook(store, "epic").error().chain(), "epic is not installed");

  // An install does not replace it either, in the removal's words, and leaves the store as it was.
  auto over = install(package("0.2.0"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().chain(), refused.error().chain());
  EXPECT_EQ(store_names(), std::vector<std::string>{"itch"});
  EXPECT_NE(slurp_file(store / "itch" / "hook.toml").find("0.1.0"), std::string::npos);

  fs::remove_all(store / "itch");  // the user removes it
  ASSERT_TRUE(install(package("0.2.0")));
  ASSERT_TRUE(remove_hook(store, "itch"));
  EXPECT_TRUE(store_names().empty());
}

TEST_F(HookStoreTest, ADotFolderThatIsALinkIsRefused) {
  fs::create_directories(root / "elsewhere");
  std::ofstream(root / "elsewhere" / "keep.txt") << "k";
  fs::create_directories(store);
  // The install's work folder already exists, as a link out of the store. Unpacking into it or
  // clearing it could change the folder elsewhere, so the install has to stop; the message gives
  // the link as written and its target resolved.
  fs::create_directory_symlink(root / "elsewhere", store / ".itch.partial");
  auto ok = install(package("0.1.4"));
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error().chain(), fmt::format("installing itch: {} leads to {}, outside {}",
                                           (store / ".itch.partial").string(),
                                           fs::canonical(root / "elsewhere").string(), fs::canonical(store).string()));
  EXPECT_TRUE(fs::exists(root / "elsewhere" / "keep.txt"));
  EXPECT_FALSE(fs::exists(store / "itch"));
}

// Where an install reads and writes in the store (an installed Hook's record, the
// work folders beside it): a link there that leads elsewhere is refused, and neither
// the store nor the place it leads to changes.
TEST_F(HookStoreTest, AnInstallNeverGoesThroughALinkLeavingTheStoreOrTheHooksFolder) {
  const fs::path outside = root / "outside";
  struct Place {
    std::string link;  // below the store
    bool record;       // the installed Hook's record: refused as a Hook put there by hand
  };
  // The places are paired with the kinds of link from outside_links(). A linked record makes the
  // Hook count as placed by hand and is refused in those words; a linked work folder is refused
  // for leading outside the store.
  const Place places[] = {{"itch/.zub-hook.json", true}, {".itch.partial", false}, {".itch.old", false}};
  for (const Place& place : places)
    for (const test_support::OutsideLink& kind : test_support::outside_links()) {
      SCOPED_TRACE(place.link + ", " + std::string(kind.kind));
      // remove_all deletes a link without following it, so clearing the store leaves the place
      // outside as it was, and that needs a call of its own.
      fs::remove_all(store);
      fs::remove_all(outside);
      ASSERT_TRUE(install(package("0.1.4")));
      // A record of the same Hook out there, copied from the one Zub wrote.
      const std::string record = slurp_file(store / "itch/.zub-hook.json");
      // The install has just written a real record under this name, which has to make room for the
      // link.
      if (place.record) fs::remove(store / place.link);
      const fs::path leads_to = kind.plant(store / place.link, outside);
      // Where the link ends at a file, that file gets a genuine record, so its place and not its
      // content has to be the reason for the refusal.
      if (fs::is_regular_file(leads_to)) std::ofstream(leads_to) << record;
      // Both snapshots are taken after the link is planted, so a later difference can only come
      // from the install.
      const auto before = test_support::folder_contents(outside);
      const auto store_before = test_support::folder_contents(store);
      auto ok = install(package("0.2.0"));
      ASSERT_FALSE(ok);
      EXPECT_EQ(ok.error().chain(),
                place.record ? fmt::format("itch was installed by hand; remove {} yourself", (store / "itch").string())
                             : fmt::format("installing itch: {} leads to {}, outside {}", (store / place.link).string(),
                                           leads_to.string(), fs::canonical(store).string()));
      EXPECT_EQ(test_support::folder_contents(outside), before);
      EXPECT_EQ(test_support::folder_contents(store), store_before);
      // For the two work folders the real record is still in place and readable, so this check
      // counts for the record row alone.
      EXPECT_FALSE(read_hook_receipt(store / "itch") && place.record) << "a record elsewhere is no record";
    }

  // The store spelled through a link above it is still the store.
  fs::remove_all(store);
  // The alias lies beside root, not in it, so TearDown would not remove it and the test does so at
  // the end. What counts as outside is judged from the resolved store, so a link above it gets in
  // the way of neither install nor update.
  fs::create_directory_symlink(root, root.parent_path() / (root.filename().string() + ".alias"));
  store = root.parent_path() / (root.filename().string() + ".alias") / "hook";
  EXPECT_TRUE(install(package("0.1.4")));
  EXPECT_TRUE(install(package("0.2.0")));
  EXPECT_EQ(read_hook_receipt(store / "itch")->version, "0.2.0");
  fs::remove(root.parent_path() / (root.filename().string() + ".alias"));
}

// The folder .itch.old is skipped for its leading dot, and other because its hook.toml says itch:
// a folder has to bear the id of its Hook. A store that doesn't exist lists as empty.
TEST_F(HookStoreTest, TheListingSkipsDotFoldersAndMisnamedHooks) {
  for (const char* name : {".itch.old", "other"}) {
    fs::create_directories(store / name);
    std::ofstream(store / name / "hook.toml") << hook_toml("itch", "0.1.0");
  }
  EXPECT_TRUE(list_installed_hooks(store).empty());
  EXPECT_TRUE(list_installed_hooks(root / "none").empty());
}

// Two editor processes installing one Hook, let go at the same moment: whatever
// reports success left the Hook whole, its manifest and its exporter in place.
TEST_F(HookStoreTest, TwoProcessesInstallingOneHookLoseNothing) {
  // permissions has to come before the [export] header, or it would become a key of that table.
  // The exporter file below lies where {target} becomes linux-x86_64.
  const std::string exporter =
      "permissions = [\"process.spawn\"]\n[export]\ncommand = \"bin/{target}/exporter\"\nprotocol = 1\n";
  std::vector<TarItem> files{torvel::test::file("bin/linux-x86_64/exporter", "#!/bin/sh\nexit 0\n")};
  // The two hundred small files make each unpacking take longer, which gives the two installs more
  // time to overlap.
  for (int i = 0; i < 200; ++i) files.push_back(torvel::test::file(fmt::format("data/{}.txt", i), std::string(512, 'x')));
  const HookPackage versions[] = {
      package(hook_toml("itch", "0.1.0", "s", exporter), hook_toml("itch", "0.1.0", "s", exporter), files),
      package(hook_toml("itch", "0.2.0", "s", exporter), hook_toml("itch", "0.2.0", "s", exporter), files)};
  for (int run = 0; run < 30; ++run) {
    fs::remove_all(store);
    // Runs 2, 5, 8 and so on start from an installed 0.1.0, the others from an empty store.
    // Whether run is even or odd decides which version is passed first: 0.1.0 in run 2, 0.2.0 in
    // run 5.
    if (run % 3 == 2) ASSERT_TRUE(install(versions[0]));  // an update of one installed
    const auto installs = [&](const HookPackage& p) {
      return [&] {
        auto ok = install(p);
        // Only a bool is handed back, so the reason for a failure has to be printed here.
        if (!ok) std::fprintf(stderr, "%s\n", ok.error().chain().c_str());
        return ok.has_value();
      };
    };
    const std::vector<bool> installed =
        test_support::in_processes_at_once({installs(versions[run % 2]), installs(versions[(run + 1) % 2])});
    // Which version ends up installed is left open, since either process may come first; both must
    // report success, and the Hook that remains must be whole.
    EXPECT_EQ(installed, std::vector<bool>(2, true)) << "run " << run << ": the second waits for the first";
    EXPECT_TRUE(fs::is_regular_file(store / "itch/hook.toml")) << "run " << run;
    EXPECT_TRUE(fs::is_regular_file(store / "itch/bin/linux-x86_64/exporter")) << "run " << run;
    EXPECT_TRUE(read_hook_receipt(store / "itch")) << "run " << run;
    EXPECT_EQ(store_names(), std::vector<std::string>{"itch"}) << "run " << run;
    // The first failing run ends the loop, so its messages aren't buried under those of later
    // runs.
    if (::testing::Test::HasFailure()) break;
  }
}

// An update stopped between its two moves leaves the old version aside and no Hook in
// its place: the next start of the editor puts it back, as it clears what a stopped
// install or removal left.
TEST_F(HookStoreTest, AnUpdateStoppedBetweenItsMovesIsPutBackAtTheNextStart) {
  // Has to be set before hook_store_dir() is asked, so that the store lies under root and
  // reload_hooks() further down works on that same folder.
  test_support::ScopedEnv appdata("APPDATA", root / "appdata");
  store = *hook_store_dir();
  ASSERT_TRUE(install(package("0.1.4")));
  // Where the update was killed: the installed version moved aside, the new one unpacked.
  fs::rename(store / "itch", store / ".itch.old");
  fs::create_directories(store / ".itch.partial/data");
  // The leftovers of a second Hook are cleared as well, though no folder named other exists to go
  // with them.
  fs::create_directories(store / ".other.removing/sub");
  fs::create_directories(store / ".other.partial");
  std::ofstream(store / ".notes.txt") << "mine";  // not a leftover's shape
  // The .old belongs to the folder inside; the outer name has no such ending, so it is no leftover
  // and stays.
  fs::create_directories(store / ".Bad Name/x.old");
  reload_hooks();
  const HookList list = installed_hooks();
  const auto it = std::find_if(list->begin(), list->end(), [](const HookEntry& e) { return e.id == "itch"; });
  ASSERT_NE(it, list->end()) << "the Hook is listed again";
  EXPECT_FALSE(it->refused);
  EXPECT_EQ(read_hook_receipt(store / "itch")->version, "0.1.4");
  EXPECT_EQ(store_names(), (std::vector<std::string>{".Bad Name", ".notes.txt", "itch"}));
  // The next update replaces it as any other.
  ASSERT_TRUE(install(package("0.2.0")));
  EXPECT_EQ(read_hook_receipt(store / "itch")->version, "0.2.0");
}

// No value means that nothing stands against the Hook. An empty list of architectures sets no
// limit, but an empty list of platforms allows none. A readable Hook Manager requirement is passed
// over when no installed version is given; an unreadable one is still reported. The expected texts
// contain engine version 0.1.5, linux and x86_64, so they change with the engine and the machine
// the test is built for.
TEST(HookRequirements, ReasonsInOrder) {
  auto manifest = [](std::string zub, std::string manager, std::vector<std::string> platforms,
                     std::vector<std::string> architectures) {
    hook::HookManifest m;
    m.zub = std::move(zub);
    m.hook_manager = std::move(manager);
    m.platforms = std::move(platforms);
    m.architectures = std::move(architectures);
    return m;
  };
  const auto engine = torvel::engine_version();
  const auto manager = resource::parse_version("1.0.0");
  struct Row {
    hook::HookManifest m;
    std::optional<resource::Version> manager;
    std::optional<std::string> reason;
  } rows[] = {
      {manifest(">=0.1.4, <0.2.0", "", {"linux"}, {}), std::nullopt, std::nullopt},
      {manifest("nonsense", "", {"linux"}, {}), std::nullopt, "has an unreadable Zub requirement `nonsense`"},
      {manifest(">=0.2", "", {"linux"}, {}), std::nullopt, "needs Zub >=0.2 (this is 0.1.5)"},
      {manifest("*", "what", {"linux"}, {}), std::nullopt, "has an unreadable Hook Manager requirement `what`"},
      {manifest("*", ">=2", {"linux"}, {}), manager, "needs Hook Manager >=2 (installed: 1.0.0)"},
      {manifest("*", ">=2", {"linux"}, {}), std::nullopt, std::nullopt},
      {manifest("*", "", {}, {}), std::nullopt, "doesn't run on linux (supports )"},
      {manifest("*", "", {"windows", "macos"}, {}), std::nullopt, "doesn't run on linux (supports windows, macos)"},
      {manifest("*", "", {"linux"}, {"aarch64"}), std::nullopt, "doesn't run on x86_64 (supports aarch64)"},
  };
  for (const Row& r : rows) EXPECT_EQ(check_hook_requirements(r.m, engine, r.manager), r.reason);
}

// The code is looked at before the status: too_large and network both come with status 0 yet get
// different texts. In these rows too_large passes its own message on, and the other messages give
// way to fixed words. 401 asks for a new sign-in, while 403 shares the general text with 500.
TEST(HookManagerTexts, TheOversizedPackageComesBeforeTheStatusRules) {
  struct Row {
    torvel::RegistryError error;
    std::string text;
  } rows[] = {
      {{"too_large", "The package is larger than Zub allows.", 0}, "The package is larger than Zub allows."},
      {{"network", "Couldn't reach the Torvel API: timeout", 0},
       "Zub couldn't connect. Check your internet connection and try again."},
      {{"not_found", "no such hook", 404}, "That Hook isn't available right now."},
      {{"http_401", "The Torvel API answered 401.", 401}, "Your Zub sign-in is missing or expired. Sign in and try again."},
      {{"download", "The download failed (500).", 500}, "Something went wrong on Zub's side. Try again in a moment."},
      {{"http_403", "The Torvel API answered 403.", 403}, "Something went wrong on Zub's side. Try again in a moment."},
  };
  for (const Row& r : rows) EXPECT_EQ(registry_error_text(r.error), r.text) << r.error.code;
}

}  // namespace
}  // namespace zub::editor
