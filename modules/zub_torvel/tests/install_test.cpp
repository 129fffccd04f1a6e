/*
 * Runs installs, updates, switches and uninstalls against a real project folder and checks what is
 * left on disk. A package is built and signed in memory, handed to install_package, and the
 * outcome is then read from three places that must agree: the folder torvels/<id>, the entries of
 * torvels.lock, and torvels/.staging, which must be gone after a finished change. Broken-off work
 * is produced by a file size limit, a killed process, or folders laid out by hand. Refusals are
 * mostly compared as full message texts, so rewording an error means changing its expectation
 * here.
 */
#include "zub/torvel/install.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "at_once.hpp"
#include "file_size_limit.hpp"
#include "package_fixture.hpp"
#include "zub/resource/export_mark.hpp"
#include "zub/torvel/lock.hpp"

namespace zub::torvel {
namespace {
namespace fs = std::filesystem;
using testing::signed_package;
using testing::SignedPackage;
using testing::manifest_text;

// The project folder is a member of the base class. The helpers below read it afresh at each call,
// so they show the state on disk at that moment and not a remembered one.
class InstallTest : public testing::ProjectTest {
 protected:
  // Looks at the name itself and not through a link, so a dangling link counts as present where
  // fs::exists would say no. An error other than "not found" also counts as present, so a test
  // can't mistake an unreadable path for a removed one.
  static bool exists_on_disk(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
  }

  Result<void> install(const SignedPackage& p, std::string_view source = "src") { return install_package(p, source); }
  // Signs with the fixture's key. `extra` and `deps` are raw TOML lines passed on to
  // manifest_text, so callers write the quotes themselves, as in "\"acme.base\" = \"^1\"".
  SignedPackage package(std::string_view id, std::string_view version, std::string_view extra = "",
                        std::string_view deps = "", std::vector<testing::TarItem> files = {}) {
    return signed_package(key, manifest_text(id, version, extra, deps), std::move(files));
  }
  // A file that can't be opened reads as an empty string. Comparing with a non-empty text
  // therefore also proves that the file exists.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The lock's entries in file order. An unreadable lock is recorded as a failure and then given
  // as an empty list, because ASSERT macros can't be used in a function that returns a value.
  std::vector<Locked> entries() {
    auto lock = read_lock(project);
    // The streamed part is evaluated only when the expectation fails, so error() is not called on
    // a good result. The same holds for the many `<< ok.error().chain()` below.
    EXPECT_TRUE(lock) << lock.error().chain();
    return lock ? lock->torvel : std::vector<Locked>{};
  }

};

TEST_F(InstallTest, AFirstInstallIsInPlaceAndLockedEnabled) {
  SignedPackage p = package("acme.weather", "1.0.0", "", "", {test::file("data/a.txt", "A")});
  auto ok = install(p, "https://r/api/v1/torvels/acme.weather/releases/1.0.0/download");
  ASSERT_TRUE(ok) << ok.error().chain();
  EXPECT_EQ(read(project / "torvels/acme.weather/data/a.txt"), "A");
  EXPECT_FALSE(fs::exists(project / "torvels/.staging"));
  // This package asks for nothing native, so no receipt folder may appear.
  // ANativeReleaseKeepsItsReceiptAndPackage covers the other case.
  EXPECT_FALSE(fs::exists(project / "torvels/acme.weather/.zub-native"));
  // Order of the fields: id, version, hash of the released package, source, enabled. The source is
  // stored just as the caller gave it, and a first install is switched on.
  EXPECT_EQ(entries(), (std::vector<Locked>{{"acme.weather", "1.0.0", p.release.package.sha256,
                                             "https://r/api/v1/torvels/acme.weather/releases/1.0.0/download", true}}));
}

// The folder exists but no lock entry names it, which is what makes it the user's. The refusal
// must come before any lasting change: no lock file appears and no unpacked copy stays in staging.
TEST_F(InstallTest, AFolderZubDidNotInstallIsNeverReplaced) {
  fs::create_directories(project / "torvels/acme.weather");
  std::ofstream(project / "torvels/acme.weather/mine.txt") << "hand made";
  auto ok = install(package("acme.weather", "1.0.0"));
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error().chain(), (project / "torvels/acme.weather").string() +
                                    " exists but Zub didn't install it, so Zub won't replace it. Move that folder first.");
  EXPECT_EQ(read(project / "torvels/acme.weather/mine.txt"), "hand made");
  EXPECT_FALSE(fs::exists(project / "torvels.lock"));
  EXPECT_FALSE(fs::exists(project / "torvels/.staging/acme.weather.new"));
}

// Two editor processes on one project, let go at the same moment: every install that
// reports success is in the lock and on disk, for two ids and for one id twice.
TEST_F(InstallTest, TwoProcessesInstallingTogetherLoseNothing) {
  const SignedPackage one = package("acme.one", "1.0.0", "", "", {test::file("a.txt", "1")});
  const SignedPackage two = package("acme.two", "1.0.0", "", "", {test::file("a.txt", "2")});
  // A race shows only now and then, hence 30 runs. Even runs install two ids and odd runs install
  // one id twice, where the later install finds the earlier one's folder and must take it as Zub's
  // own.
  for (int run = 0; run < 30; ++run) {
    // Folder and lock go together, so both installs start from an empty project. A lock left from
    // the run before would hide a lost entry.
    fs::remove_all(project / "torvels");
    fs::remove(project / "torvels.lock");
    const bool same_id = run % 2 == 1;
    const SignedPackage* packages[] = {&one, same_id ? &one : &two};
    const std::vector<bool> installed = test_support::in_processes_at_once(
        {[&] { return install(*packages[0]).has_value(); }, [&] { return install(*packages[1]).has_value(); }});
    const std::vector<Locked> locked = entries();
    for (int i = 0; i < 2; ++i) {
      const std::string& id = packages[i]->release.manifest.torvel.id;
      EXPECT_TRUE(installed[i]) << "run " << run << " " << id;
      const bool in_lock = std::any_of(locked.begin(), locked.end(), [&](const Locked& e) { return e.id == id; });
      EXPECT_TRUE(in_lock) << "run " << run << " " << id;
      EXPECT_TRUE(fs::is_regular_file(project / "torvels" / id / "torvel.toml")) << "run " << run << " " << id;
      // The marker stands in a folder while its install is unfinished. One still there after
      // success would make the folder look half-installed.
      EXPECT_FALSE(fs::exists(project / "torvels" / id / ".zub-installing")) << "run " << run << " " << id;
    }
    // Catches an id entered twice, which the search by id above would not notice.
    EXPECT_EQ(locked.size(), same_id ? 1u : 2u) << "run " << run;
    // One broken run is enough to report; the remaining runs would mostly repeat it.
    if (::testing::Test::HasFailure()) break;
  }
}

TEST_F(InstallTest, StagingLeftoversOfZubGoOrComeBackAndNothingElseIsTouched) {
  // What must become of the entry: deleted, moved to torvels/<id>, or left alone. Suffixes decide
  // first: `.new` is an unpacked package and can go, while `.removed` and `.previous` hold a
  // version set aside. That version goes back if the lock names the id and torvels/<id> is
  // missing, and is deleted otherwise. Anything that is no folder, has no valid id or has another
  // suffix stays.
  enum class After : std::uint8_t { gone, back_in_place, stays };
  const struct {
    std::string entry;  // in torvels/.staging
    bool folder;        // else a file
    bool locked;        // the lock names the id
    bool installed;     // torvels/<id> exists
    After after;
  } rows[] = {
      {"bomb.many.new", true, false, false, After::gone},
      {"good.ok.new", true, true, true, After::gone},
      {"good.ok.removed", true, false, false, After::gone},           // the uninstall had written the lock
      {"good.ok.removed", true, true, false, After::back_in_place},   // it had not
      {"good.ok.previous", true, true, true, After::gone},            // the update had finished
      {"good.ok.previous", true, true, false, After::back_in_place},  // it had not
      {"notes.txt", false, false, false, After::stays},
      {"good.ok.new", false, false, false, After::stays},  // no folder of ours
      {"Bad Name.new", true, false, false, After::stays},
      {"good.ok.old", true, false, false, After::stays},
  };
  for (const auto& r : rows) {
    // Each row starts without the folders and the lock of the row before, since both take part in
    // the decision.
    fs::remove_all(project / "torvels");
    fs::remove(project / "torvels.lock");
    // Cuts at the last dot, because an id has a dot of its own: "good.ok.removed" gives "good.ok".
    const std::string id = r.entry.substr(0, r.entry.rfind('.'));
    const fs::path at = project / "torvels/.staging" / r.entry;
    fs::create_directories(project / "torvels/.staging");
    if (r.folder) {
      // A nested file makes the folder non-empty, so deleting has to go down the tree, and a
      // restored folder can be told from one freshly created.
      fs::create_directories(at / "sub");
      std::ofstream(at / "sub/big.bin") << std::string(4096, 'x');
    } else {
      std::ofstream(at) << "mine";
    }
    if (r.locked) {
      // The hash "ab" belongs to no package. Putting a folder back depends on the lock naming the
      // id, not on checking its contents.
      ASSERT_TRUE(write_lock(std::vector<Locked>{{id, "1.0.0", "ab", "src", true}}, project));
    }
    if (r.installed) fs::create_directories(project / "torvels" / id);
    auto cleared = clear_staging_leftovers(project);
    ASSERT_TRUE(cleared) << r.entry << ": " << cleared.error().chain();
    EXPECT_EQ(exists_on_disk(at), r.after == After::stays) << r.entry;
    if (r.after == After::back_in_place) {
      EXPECT_TRUE(fs::exists(project / "torvels" / id / "sub/big.bin")) << r.entry;
    }
    // The staging folder itself goes once it is empty, and stays as long as it holds something
    // that isn't Zub's.
    EXPECT_EQ(fs::exists(project / "torvels/.staging"), r.after == After::stays) << r.entry;
    // The returned list covers restored folders as well as deleted ones; it is empty when nothing
    // was touched.
    EXPECT_EQ(cleared->empty(), r.after == After::stays) << r.entry;
  }
  // A link there is left alone, and what it leads to too.
  fs::remove_all(project / "torvels");
  fs::create_directories(project / "outside/keep");
  fs::create_directories(project / "torvels/.staging");
  // The name fits the `.new` pattern and the target is a folder, so only a check of the link
  // itself keeps it from being taken for a leftover.
  fs::create_directory_symlink(project / "outside", project / "torvels/.staging/good.ok.new");
  ASSERT_TRUE(clear_staging_leftovers(project));
  EXPECT_TRUE(fs::is_symlink(project / "torvels/.staging/good.ok.new"));
  EXPECT_TRUE(fs::exists(project / "outside/keep"));
}

// Neither leftover belongs to the id being installed, and no lock names them, so both must be
// deleted. That the whole staging folder is gone shows that the install cleaned up more than its
// own entry.
TEST_F(InstallTest, AnInstallClearsTheLeftoversOfOthersFirst) {
  fs::create_directories(project / "torvels/.staging/bomb.many.new/data");
  std::ofstream(project / "torvels/.staging/bomb.many.new/data/zeros") << std::string(1 << 16, '\0');
  fs::create_directories(project / "torvels/.staging/good.ok.removed");
  ASSERT_TRUE(install(package("acme.weather", "1.0.0")));
  EXPECT_FALSE(fs::exists(project / "torvels/.staging"));
}

// Id and version are compared before the publisher: in the second row all but the version differ,
// and the message is about the id. Comparison is exact, so Good.OK is not good.ok. An absent
// publisher skips that check, while an empty one in the manifest is still a mismatch.
TEST(ChosenRelease, TheManifestMustNameTheEntryTheUserChose) {
  const struct {
    ChosenRelease chosen;
    std::string id, version, publisher, refusal;  // no refusal: accepted
  } rows[] = {
      {{"good.ok", "1.0.0", "good"}, "good.ok", "1.0.0", "good", ""},
      {{"evil.tool", "1.1.0", "evil"}, "good.ok", "1.1.0", "good", "the package contains good.ok 1.1.0, not evil.tool 1.1.0"},
      {{"evil.tool", "1.1.0", "evil"}, "evil.tool", "1.1.0", "good", "the package is published by good, not evil"},
      {{"evil.tool", "1.1.0", "evil"}, "evil.tool", "1.1.0", "", "the package is published by , not evil"},
      {{"good.ok", "1.1.0", "good"}, "good.ok", "1.0.0", "good", "the package contains good.ok 1.0.0, not good.ok 1.1.0"},
      {{"good.ok", "1.0.0", "good"}, "Good.OK", "1.0.0", "good", "the package contains Good.OK 1.0.0, not good.ok 1.0.0"},
      {{"good.ok", "1.0.0", "good"}, "good.ok", "1.0.0", "Good", "the package is published by Good, not good"},
      {{"h-good", "0.1.0", std::nullopt}, "h-good", "0.1.0", "anyone", ""},  // Hooks name no publisher
      {{"h-evil", "0.1.0", std::nullopt}, "h-good", "0.1.0", "", "the package contains h-good 0.1.0, not h-evil 0.1.0"},
  };
  for (const auto& r : rows) {
    auto ok = check_chosen_release(r.chosen, r.id, r.version, r.publisher);
    // Success is turned into an empty string so that accepted and refused rows share one
    // comparison.
    EXPECT_EQ(ok ? std::string() : ok.error().chain(), r.refusal) << r.chosen.id << " " << r.id;
  }
}

// An update moves the old folder aside before it writes the lock. If that write fails, the old
// folder must return and the lock must be unchanged byte for byte, or the two would name different
// versions.
TEST_F(InstallTest, AFailedLockWriteDuringAnUpdateKeepsThePreviousVersion) {
  ASSERT_TRUE(install(package("acme.weather", "1.0.0", "", "", {test::file("v.txt", "one")})));
  const std::string lock_before = read(project / "torvels.lock");
  // The disk fills up: the package's files still fit, the lock with its long source does not.
  const SignedPackage update = package("acme.weather", "2.0.0", "", "", {test::file("v.txt", "two")});
  Result<void> ok;
  {
    // The source is copied into the lock, so its 8192 characters push that file past 4096 bytes,
    // while the small package files stay below. The block ends the limit before the checks.
    test_support::ScopedFileSizeLimit full_disk(4096);
    ok = install(update, std::string(8192, 's'));
  }
  ASSERT_FALSE(ok);
  // Only the start is fixed; what follows depends on the system's error.
  EXPECT_TRUE(ok.error().chain().starts_with("writing torvels.lock: ")) << ok.error().chain();
  EXPECT_EQ(read(project / "torvels/acme.weather/v.txt"), "one");
  EXPECT_EQ(read(project / "torvels.lock"), lock_before);
  EXPECT_FALSE(fs::exists(project / "torvels/.staging/acme.weather.previous"));
}

// Follows one project through three states: killed halfway, rolled back by an install that fails
// as well, then updated for good. The switch is turned off at the start to show that it outlives
// all of them.
TEST_F(InstallTest, AnUpdateInterruptedBeforeTheLockIsRolledBackByTheNextInstall) {
  ASSERT_TRUE(install(package("acme.weather", "1.0.0", "", "", {test::file("v.txt", "one")})));
  ASSERT_TRUE(set_torvel_enabled(project, "acme.weather", false));
  const SignedPackage update = package("acme.weather", "2.0.0", "", "", {test::file("v.txt", "two")});
  // Killed as it writes the lock: the new version is in place, the old one aside, the lock old.
  const int status = test_support::run_killed_at_file_size(4096, [&] { (void)install(update, std::string(8192, 's')); });
  // SIGXFSZ is what the kernel sends when a write passes the file size limit. Any other end would
  // mean that the process didn't stop at the lock, and the checks below would prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  // Pins down the half-done state: the folder already holds 2.0.0 while the lock still says 1.0.0.
  ASSERT_EQ(read(project / "torvels/acme.weather/v.txt"), "two");
  ASSERT_EQ(entries().at(0).version, "1.0.0");

  // The next install first puts the version the lock names back: when it fails in turn,
  // the project is at that version again, not at the half-installed one.
  {
    test_support::ScopedFileSizeLimit full_disk(4096);
    ASSERT_FALSE(install(update, std::string(8192, 's')));
  }
  EXPECT_EQ(read(project / "torvels/acme.weather/v.txt"), "one");
  // No problem reported means that the folder's version and the lock's agree again.
  EXPECT_FALSE(installed_torvels(project)->at(0).problem) << *installed_torvels(project)->at(0).problem;
  // Uses the short default source and no limit, so this time the lock can be written.
  ASSERT_TRUE(install(update));
  EXPECT_EQ(read(project / "torvels/acme.weather/v.txt"), "two");
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0].version, "2.0.0");
  EXPECT_FALSE(entries()[0].enabled) << "the switch of the version before is kept";
  EXPECT_FALSE(fs::exists(project / "torvels/acme.weather/.zub-installing"));
  EXPECT_FALSE(fs::exists(project / "torvels/.staging"));
}

TEST_F(InstallTest, AFolderWithoutOurMarkerIsStillNeverReplaced) {
  // A marker names what an install of ours was writing; a folder without one, or whose
  // marker names another Torvel, is the user's.
  for (std::string_view marker : {"", "version = 1\n[[torvel]]\nid = \"acme.other\"\nversion = \"1\"\nsha256 = \"x\"\nsource = \"\"\n"}) {
    // The second round must not find the marker or folder of the first.
    fs::remove_all(project / "torvels");
    fs::create_directories(project / "torvels/acme.weather");
    std::ofstream(project / "torvels/acme.weather/mine.txt") << "hand made";
    // The empty text stands for "no marker file at all". The other marker is well formed but names
    // acme.other, so it gives no claim to the folder acme.weather.
    if (!marker.empty()) std::ofstream(project / "torvels/acme.weather/.zub-installing") << marker;
    auto ok = install(package("acme.weather", "1.0.0"));
    ASSERT_FALSE(ok);
    EXPECT_TRUE(ok.error().chain().ends_with("Move that folder first.")) << ok.error().chain();
    EXPECT_EQ(read(project / "torvels/acme.weather/mine.txt"), "hand made");
  }
}

// The new package has no old.txt, so that file disappears only if the folder is replaced as a
// whole; unpacking over the old one would leave it behind.
TEST_F(InstallTest, AnUpdateKeepsTheSwitchAndReplacesTheFolder) {
  ASSERT_TRUE(install(package("acme.weather", "1.0.0", "", "", {test::file("old.txt", "x")})));
  ASSERT_TRUE(set_torvel_enabled(project, "acme.weather", false));
  // Leftovers of an interrupted install are cleared first.
  fs::create_directories(project / "torvels/.staging/acme.weather.new/junk");
  auto ok = install(package("acme.weather", "1.1.0"));
  ASSERT_TRUE(ok) << ok.error().chain();
  EXPECT_FALSE(fs::exists(project / "torvels/acme.weather/old.txt"));
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0].version, "1.1.0");
  // Version and switch come from different places: the version from the new package, the switch
  // from the entry that was there.
  EXPECT_FALSE(entries()[0].enabled);
  EXPECT_FALSE(fs::exists(project / "torvels/.staging"));
}

// Messages name a Torvel by its display name where a manifest is at hand ("N acme.sky") and by its
// id otherwise. All four refusals are made against acme.base 1.1.0 and must leave no folder.
TEST_F(InstallTest, RequirementMessages) {
  ASSERT_TRUE(install(package("acme.base", "1.1.0")));
  // A missing dependency and one at the wrong version have different messages. A bare "1.2" is
  // reported as ^1.2, which 1.1.0 doesn't meet. The last row swaps the 9 characters `zub = "*"`
  // for a newer requirement; its message contains the running version, 0.1.5, and has to follow
  // when that changes.
  struct Row {
    SignedPackage p;
    std::string message;
  } rows[] = {
      {package("acme.sky", "1.0.0", "", "\"acme.rain\" = \">=1.2\""),
       "N acme.sky needs the Torvel acme.rain (>=1.2). Install it first."},
      {package("acme.sky", "1.0.0", "", "\"acme.base\" = \">=1.2\""),
       "N acme.sky needs acme.base >=1.2, but the project has 1.1.0"},
      {package("acme.sky", "1.0.0", "", "\"acme.base\" = \"1.2\""),
       "N acme.sky needs acme.base ^1.2, but the project has 1.1.0"},
      {signed_package(key, manifest_text("acme.sky", "1.0.0").replace(manifest_text("acme.sky", "1.0.0").find("zub = \"*\""), 9,
                                                                     "zub = \">=0.2.0\"")),
       "N acme.sky 1.0.0 needs Zub >=0.2.0 (this is 0.1.5)"},
  };
  for (const Row& r : rows) {
    auto ok = install(r.p);
    ASSERT_FALSE(ok) << r.message;
    EXPECT_EQ(ok.error().chain(), r.message);
  }
  EXPECT_FALSE(fs::exists(project / "torvels/acme.sky"));

  // A disabled dependency at a fitting version counts; an update that breaks a dependant does not pass.
  ASSERT_TRUE(install(package("acme.base", "1.3.0")));
  ASSERT_TRUE(set_torvel_enabled(project, "acme.base", false));
  // ^1 admits 1.3.0, and the dependency being switched off doesn't matter: being installed is
  // enough.
  ASSERT_TRUE(install(package("acme.sky", "1.0.0", "", "\"acme.base\" = \"^1\"")));
  // The check runs in the other direction too: acme.base has no needs of its own, but the
  // installed acme.sky asks for ^1, and 2.0.0 lies outside it.
  auto breaking = install(package("acme.base", "2.0.0"));
  ASSERT_FALSE(breaking);
  EXPECT_EQ(breaking.error().chain(), "N acme.sky needs acme.base ^1; 2.0.0 would break it");
  // The lock is sorted by id, so acme.base stands before acme.sky.
  EXPECT_EQ(entries()[0].version, "1.3.0");
}

TEST_F(InstallTest, UninstallFollowsTheLockAndItsDependants) {
  ASSERT_TRUE(install(package("acme.base", "1.0.0")));
  ASSERT_TRUE(install(package("acme.sky", "1.0.0", "", "\"acme.base\" = \"^1\"")));
  // The message names the dependant to remove first, and nothing may have moved by then.
  auto refused = uninstall_torvel(project, "acme.base");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain(), "N acme.sky needs acme.base. Uninstall N acme.sky first.");
  EXPECT_TRUE(fs::exists(project / "torvels/acme.base/torvel.toml"));

  // With the dependant gone, nothing blocks acme.base any more. The second uninstall of acme.sky
  // below is an error, not a silent success.
  ASSERT_TRUE(uninstall_torvel(project, "acme.sky"));
  EXPECT_FALSE(fs::exists(project / "torvels/acme.sky"));
  EXPECT_FALSE(fs::exists(project / "torvels/.staging"));
  EXPECT_EQ(uninstall_torvel(project, "acme.sky").error().chain(), "acme.sky isn't installed");
  EXPECT_EQ(set_torvel_enabled(project, "acme.sky", true).error().chain(), "acme.sky isn't installed");

  // A folder already gone only loses its lock entry.
  fs::remove_all(project / "torvels/acme.base");
  // The lock decides what is installed, so an entry without a folder can still be taken out.
  ASSERT_TRUE(uninstall_torvel(project, "acme.base"));
  EXPECT_TRUE(entries().empty());
}

// Loops that came into the project from elsewhere (new ones are refused at install).
TEST_F(InstallTest, ALoopAlreadyInTheProjectComesOffWhenItsOtherMembersAreDisabledOrGoToo) {
  struct Torvel {
    std::string id, needs;  // needs: the [dependencies] lines
    bool enabled;
  };
  // A dependant blocks a removal unless it is removed in the same call, or it is disabled and
  // itself part of a loop with the Torvel being removed. So loop.a goes while loop.b is disabled,
  // whatever the state of loop.a, but stays while loop.b is enabled. A disabled dependant outside
  // the loop still blocks.
  const struct {
    std::vector<Torvel> installed;
    std::vector<std::string> remove;
    std::string refusal;  // none: removed
  } rows[] = {
      {{{"loop.a", "\"loop.b\" = \"*\"", false}, {"loop.b", "\"loop.a\" = \"*\"", false}}, {"loop.a"}, ""},
      {{{"loop.a", "\"loop.b\" = \"*\"", true}, {"loop.b", "\"loop.a\" = \"*\"", false}}, {"loop.a"}, ""},
      {{{"loop.a", "\"loop.b\" = \"*\"", false}, {"loop.b", "\"loop.a\" = \"*\"", true}},
       {"loop.a"},
       "N loop.b needs loop.a. Uninstall N loop.b first."},
      {{{"loop.a", "\"loop.b\" = \"*\"", true}, {"loop.b", "\"loop.a\" = \"*\"", true}}, {"loop.a", "loop.b"}, ""},
      {{{"loop.a", "\"loop.b\" = \"*\"", false}, {"loop.b", "\"loop.c\" = \"*\"", false},
        {"loop.c", "\"loop.a\" = \"*\"", false}},
       {"loop.a"},
       ""},
      // Disabled but outside the loop: it would lose what it needs.
      {{{"loop.a", "", false}, {"acme.user", "\"loop.a\" = \"*\"", false}},
       {"loop.a"},
       "N acme.user needs loop.a. Uninstall N acme.user first."},
      {{{"loop.a", "\"loop.b\" = \"*\"", false}, {"loop.b", "\"loop.a\" = \"*\"", false},
        {"acme.user", "\"loop.a\" = \"*\"", false}},
       {"loop.a"},
       "N acme.user needs loop.a. Uninstall N acme.user first."},
      {{{"loop.a", "", true}, {"acme.user", "\"loop.a\" = \"*\"", true}}, {"acme.user", "loop.a"}, ""},
  };
  for (const auto& r : rows) {
    fs::remove_all(project / "torvels");
    std::vector<Locked> lock;
    // Folder, manifest, export mark and lock entry are laid down by hand, because an install would
    // refuse to close the loop.
    for (const Torvel& t : r.installed) {
      fs::create_directories(project / "torvels" / t.id);
      std::ofstream(project / "torvels" / t.id / "torvel.toml") << manifest_text(t.id, "1.0.0", "", t.needs);
      ASSERT_TRUE(resource::write_export_mark(project / "torvels" / t.id));  // as its install left it
      lock.push_back({t.id, "1.0.0", "ab", "src", t.enabled});
    }
    ASSERT_TRUE(write_lock(lock, project));
    auto removed = uninstall_torvels(project, r.remove);
    EXPECT_EQ(removed ? std::string() : removed.error().chain(), r.refusal) << r.remove.front();
    const std::vector<Locked> after = entries();
    for (const std::string& id : r.remove) {
      const bool gone = std::none_of(after.begin(), after.end(), [&](const Locked& e) { return e.id == id; });
      // All or nothing: without a refusal each named id loses both entry and folder, with one it
      // keeps both.
      EXPECT_EQ(gone, r.refusal.empty()) << id;
      EXPECT_EQ(fs::exists(project / "torvels" / id), !r.refusal.empty()) << id;
    }
    // Entries that weren't named must survive. For the loop of three, 3 - 1 leaves 2; after a
    // refusal the count is unchanged.
    EXPECT_EQ(after.size(), r.installed.size() - (r.refusal.empty() ? r.remove.size() : 0));
  }
}

TEST_F(InstallTest, AnIdFromTheLockMustBeAnIdBeforeItNamesAFolder) {
  fs::create_directories(project / "torvels");
  // Seen from torvels, "../x" is this folder, so the file in it shows whether a bad id was
  // followed.
  fs::create_directories(project / "x");
  std::ofstream(project / "x/keep.txt") << "k";
  ASSERT_TRUE(write_lock(std::vector<Locked>{{"../x", "1.0.0", "ab", "src", true}}, project));
  // The installed list does not read the folder.
  std::ofstream(project / "x/torvel.toml") << manifest_text("acme.x", "1.0.0");
  // The manifest in x is a valid one, so the missing manifest here comes from refusing the id and
  // not from a failed read.
  InstalledTorvel listed = installed_torvel_entry(project, entries()[0]);
  EXPECT_FALSE(listed.manifest);
  ASSERT_TRUE(listed.problem);
  EXPECT_NE(listed.problem->find("must be an official zub_* ID"), std::string::npos) << *listed.problem;

  // An uninstall takes the entry out and never moves the folder it seems to name.
  for (const std::string id : {"../x", "../../x", "/x", "x/..", "acme.x/../../x"}) {
    // The ids go wrong in different ways: climbing out by one or two levels, an absolute path
    // (which replaces everything before it when joined), one ending in "..", and one that begins
    // like a real id. The uninstall still succeeds, since otherwise the bad entry could not be got
    // rid of.
    ASSERT_TRUE(write_lock(std::vector<Locked>{{id, "1.0.0", "ab", "src", true}}, project));
    auto removed = uninstall_torvel(project, id);
    ASSERT_TRUE(removed) << id << ": " << removed.error().chain();
    EXPECT_TRUE(entries().empty()) << id;
    EXPECT_TRUE(fs::exists(project / "x/keep.txt")) << id;
    EXPECT_FALSE(fs::exists(project / "torvels/.staging")) << id;
  }
}

// The target folder is inside the project, so what is refused is the link as such, not where it
// leads.
TEST_F(InstallTest, LinkedTorvelsOrStagingFoldersAreRefused) {
  fs::create_directories(project / "elsewhere");
  struct Row {
    const char* name;
    fs::path link;
  } rows[] = {{"torvels", project / "torvels"}, {"staging", project / "torvels/.staging"}};
  for (const Row& r : rows) {
    // Removes the link of the row before without following it, so `elsewhere` stays.
    fs::remove_all(project / "torvels");
    // For the staging row this creates a real torvels folder to hold the link; for the other row
    // the parent is the project itself.
    fs::create_directories(r.link.parent_path());
    fs::create_directory_symlink(project / "elsewhere", r.link);
    auto ok = install(package("acme.weather", "1.0.0"));
    ASSERT_FALSE(ok) << r.name;
    EXPECT_EQ(ok.error().chain(), r.link.string() + " is a symbolic link") << r.name;
    // The refusal must come before the first write, or files would have landed behind the link.
    EXPECT_TRUE(fs::is_empty(project / "elsewhere")) << r.name;
  }
}

TEST_F(InstallTest, ThePackageMustBeThePublishedRelease) {
  SignedPackage p = signed_package(key, manifest_text("acme.weather", "1.0.0"));
  // The same package released with another description.
  std::string other = manifest_text("acme.weather", "1.0.0");
  other.replace(other.find("description = \"d\""), 17, "description = \"e\"");
  SignedPackage changed = signed_package(key, other);
  // Bytes and package record are both taken from the first package, so they still agree with each
  // other. Only the manifest in the release differs, which makes the comparison of manifests the
  // check that fails.
  changed.bytes = p.bytes;
  changed.release.package = p.release.package;
  auto ok = install(changed);
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error().chain(), "the package's torvel.toml doesn't match the published release");
  EXPECT_FALSE(fs::exists(project / "torvels/.staging/acme.weather.new"));
  EXPECT_FALSE(fs::exists(project / "torvels/acme.weather"));
}

// The library path must match the file that the native tests pack, lib/editor.so.
constexpr std::string_view native_extra =
    "permissions = [\"native\", \"editor.ui\"]\narchitectures = [\"x86_64\"]\n"
    "[entry.native]\nlinux-x86_64 = \"lib/editor.so\"\n";

// Installing a native release adds a .zub-native folder with the receipt and the whole package.
// The receipt must read back to the same release and key, and the package must be kept byte for
// byte.
TEST_F(InstallTest, ANativeReleaseKeepsItsReceiptAndPackage) {
  SignedPackage p = package("acme.fx", "1.0.0", native_extra, "", {test::file("lib/editor.so", "ELF")});
  ASSERT_TRUE(install(p));
  const fs::path kept = project / "torvels/acme.fx/.zub-native";
  const std::string receipt_text = read(kept / "receipt.json");
  auto receipt = read_receipt(test::bytes_of(receipt_text));
  ASSERT_TRUE(receipt) << receipt.error().chain();
  EXPECT_EQ(receipt->release, p.release);
  EXPECT_EQ(receipt->keys, std::vector<PublisherKey>{key.publisher_key()});
  const std::string kept_package = read(kept / "package.zubtorvel");
  EXPECT_EQ(kept_package, p.bytes);

  // The folder name is reserved for what the install itself writes, so a package that brings such
  // a file is refused rather than merged.
  SignedPackage own = package("acme.fy", "1.0.0", native_extra, "",
                              {test::file("lib/editor.so", "ELF"), test::file(".zub-native/receipt.json", "{}")});
  auto refused = install(own);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain(),
            "saving native package verification data: package contains the reserved native receipt directory");
}

// Each switch reads the whole lock, changes one entry and writes the file back. Without a lock
// around all three steps, two threads could start from the same text and the later write would
// undo the earlier one.
TEST_F(InstallTest, SwitchesOfOneLockFromManyThreadsAreAllKept) {
  std::vector<Locked> many;
  for (int i = 0; i < 24; ++i) many.push_back({fmt::format("acme.t{}", i), "1.0.0", "ab", "src", true});
  ASSERT_TRUE(write_lock(many, project));
  std::vector<std::thread> threads;
  // `i` is captured by value, since the loop goes on counting while the threads run.
  for (int i = 0; i < 24; ++i)
    threads.emplace_back([this, i] { EXPECT_TRUE(set_torvel_enabled(project, fmt::format("acme.t{}", i), false)); });
  for (std::thread& t : threads) t.join();
  for (const Locked& e : entries()) EXPECT_FALSE(e.enabled) << e.id << " lost its switch";
}

}  // namespace
}  // namespace zub::torvel
