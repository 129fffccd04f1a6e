/*
 * Checks the torvels.lock file from its text up to the list of installed Torvels built on it. The
 * LockTest cases work in a folder of their own, where they place manifests and a lock and then
 * read both back through the library. The dependency order is compared with a slow, literal
 * version of the rule on many generated graphs. The LockText cases need no disk: they fix which
 * texts are accepted, the messages for the rest and the exact output. The last test forks a
 * process to hold the project lock and then puts links and a pipe in its place.
 */
#include "zub/torvel/lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "file_size_limit.hpp"
#include "outside_links.hpp"

namespace zub::torvel {
namespace {
namespace fs = std::filesystem;

// Gives each test an empty folder `dir` that plays the project. The helpers take paths relative to
// it.
class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process number and test name keep test programs that run side by side out of each other's
    // folders.
    dir = fs::temp_directory_path() /
          ("zub_torvel_lock_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that crashed may have left a folder of the same name, as process numbers come round
    // again.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Creates missing parent folders and replaces the whole file, so a test can call it again to
  // change a file in place.
  void write(const fs::path& rel, std::string_view text) {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel, std::ios::binary) << text;
  }
  // A missing file reads as an empty string.
  std::string read(const fs::path& rel) {
    std::ifstream in(dir / rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A valid torvels/<id>/torvel.toml.
  void torvel(std::string_view id, std::string_view version, std::string_view deps = "") {
    // The part before the first dot: "acme.good" gives "acme". An id without a dot would be used
    // whole.
    std::string publisher(id.substr(0, id.find('.')));
    // [dependencies] comes last, so `deps` can be any number of raw lines without ending up in
    // another section.
    write(fs::path("torvels") / std::string(id) / "torvel.toml",
          fmt::format("schema = 1\n[torvel]\nid = \"{}\"\nname = \"N {}\"\npublisher = \"{}\"\ndescription = \"d\"\n"
                      "version = \"{}\"\nlicense = \"MIT\"\nzub = \"*\"\nplatforms = [\"windows\"]\n"
                      "[dependencies]\n{}\n",
                      id, id, publisher, version, deps));
  }
  // A lock entry that agrees with a manifest from torvel() as long as both are given the same
  // version.
  static Locked entry(std::string id, std::string version = "1.0.0", bool enabled = true) {
    return Locked{std::move(id), std::move(version), "ab12", "registry", enabled};
  }

  fs::path dir;
};

TEST_F(LockTest, ReadingTheFile) {
  // A project without a lock is not an error: it reads as format 1 with no entries, and reading
  // doesn't create the file.
  auto none = read_lock(dir);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, (Lock{1, {}}));
  EXPECT_FALSE(fs::exists(dir / "torvels.lock"));

  const std::string path = (dir / "torvels.lock").string();
  struct Row {
    std::string text;
    std::string message;
  };
  // The messages are beginnings, since the rest quotes the faulty line. A number that fits but
  // isn't 1 is "format 2", not damage, whereas 4294967296 is 2^32, one more than a u32 can hold,
  // and counts as damage. An empty file is damaged too, unlike a missing one.
  const Row rows[] = {
      {"", path + " is damaged: TOML parse error at line 1, column 1\n  |\n1 | \n  | ^\nmissing field `version`"},
      {std::string(lock_header) + "\n", path + " is damaged: TOML parse error at line 1, column 1"},
      {"version = 2\n", path + " is format 2; this Zub reads format 1"},
      {"version = 4294967296\n", path + " is damaged: TOML parse error at line 1, column 11"},
      {"version = \"1\"\n", path + " is damaged: TOML parse error at line 1, column 11\n  |\n1 | version = \"1\"\n"
                              "  |           ^^^\ninvalid type: string \"1\", expected u32"},
      {"version = 1\n[[torvel]]\nid = \"a.b\"\nversion = \"1\"\nsha256 = \"x\"\n",
       path + " is damaged: TOML parse error at line 2, column 1"},
      {"version = 1\n[[torvel]]\nid = \"a.b\"\nversion = \"1\"\nsha256 = \"x\"\nsource = \"s\"\nenabled = \"no\"\n",
       path + " is damaged: TOML parse error at line 7, column 11\n  |\n7 | enabled = \"no\"\n  |           ^^^^\n"
              "invalid type: string \"no\", expected a boolean"},
      {"version = 1\ntorvel = [[\"a\", \"b\"]]\n",
       path + " is damaged: TOML parse error at line 2, column 11"},
      {"version = 1\ntorvel = [1979-05-27]\n", path + " is damaged: TOML parse error at line 2, column 11"},
      {"version = [", path + " is damaged: TOML parse error at line 1, column "},
      {"version = 1\n# \xff\n", "stream did not contain valid UTF-8"},
  };
  for (const Row& r : rows) {
    write("torvels.lock", r.text);
    auto lock = read_lock(dir);
    ASSERT_FALSE(lock.has_value()) << r.text;
    EXPECT_TRUE(lock.error().chain().starts_with(r.message)) << lock.error().chain();
    EXPECT_EQ(read("torvels.lock"), r.text);  // a read never rewrites
  }

  // The ids stand in reverse order to show that reading doesn't sort; that is done when writing.
  write("torvels.lock",
        "version = 1\n[[torvel]]\nid = \"b.b\"\nversion = \"1\"\nsha256 = \"x\"\nsource = \"s\"\n"
        "[[torvel]]\nid = \"a.a\"\nversion = \"2\"\nsha256 = \"y\"\nsource = \"t\"\nenabled = false\n");
  auto lock = read_lock(dir);
  ASSERT_TRUE(lock.has_value()) << lock.error().chain();
  ASSERT_EQ(lock->torvel.size(), 2u);
  EXPECT_EQ(lock->torvel[0], (Locked{"b.b", "1", "x", "s", true}));  // no `enabled`: on
  EXPECT_EQ(lock->torvel[1], (Locked{"a.a", "2", "y", "t", false}));  // file order kept
}

TEST_F(LockTest, WritingSortsStablyAndRoundTrips) {
  // Two entries share the id a.a. A stable sort must keep version 1 before version 2, as they were
  // given.
  std::vector<Locked> entries{entry("c.c"), entry("a.a", "1"), entry("b.b"), entry("a.a", "2", false)};
  const std::vector<Locked> before = entries;
  ASSERT_TRUE(write_lock(entries, dir).has_value());
  // The sorting works on a copy, so the caller's list keeps its order.
  EXPECT_EQ(entries, before);
  EXPECT_FALSE(fs::exists(dir / "torvels.lock.tmp"));
  auto back = read_lock(dir);
  ASSERT_TRUE(back.has_value()) << back.error().chain();
  std::vector<std::string> order;
  for (const Locked& e : back->torvel) order.push_back(e.id + "@" + e.version);
  EXPECT_EQ(order, (std::vector<std::string>{"a.a@1", "a.a@2", "b.b@1.0.0", "c.c@1.0.0"}));
  // Index 1 is a.a@2, the one entry that was switched off: the switch moved along with its entry.
  EXPECT_FALSE(back->torvel[1].enabled);

  ASSERT_TRUE(write_lock(std::vector<Locked>{entry("a.a")}, dir).has_value());
  // Compares the whole file byte for byte, including the heading and the blank line, because the
  // file is committed with the project and any change of layout would show up there.
  EXPECT_EQ(read("torvels.lock"),
            "# Torvels this project uses. Zub writes this file; commit it with the project.\n"
            "version = 1\n\n[[torvel]]\nid = \"a.a\"\nversion = \"1.0.0\"\nsha256 = \"ab12\"\nsource = \"registry\"\n"
            "enabled = true\n");

  // With no entries there is no [[torvel]] table to write, so the key is written as an empty
  // array.
  ASSERT_TRUE(write_lock({}, dir).has_value());
  EXPECT_EQ(read("torvels.lock"), std::string(lock_header) + "\nversion = 1\ntorvel = []\n");
  EXPECT_EQ(read_lock(dir)->torvel.size(), 0u);

  // Texts that need escaping survive the round trip.
  Locked odd = entry("a.a");
  // Holds a backslash, quotes, a line break, a tab and a control character. Written raw, several
  // of these would end the TOML string early or make it invalid.
  odd.source = "C:\\cache\\\"x\"\n\ttab\x01";
  ASSERT_TRUE(write_lock(std::vector<Locked>{odd}, dir).has_value());
  ASSERT_TRUE(read_lock(dir).has_value());
  EXPECT_EQ(read_lock(dir)->torvel.at(0), odd);
}

TEST_F(LockTest, ATemporaryFileThatCannotBeWrittenLeavesTheOldLock) {
  ASSERT_TRUE(write_lock(std::vector<Locked>{entry("a.a")}, dir).has_value());
  const std::string before = read("torvels.lock");
  {
    // The limit is 8 bytes above the old lock's size, while the new entry's source alone is 512
    // characters. So the write breaks off partway and not at the start.
    test_support::ScopedFileSizeLimit full_disk(before.size() + 8);
    Locked longer = entry("b.b");
    longer.source = std::string(512, 's');
    EXPECT_FALSE(write_lock(std::vector<Locked>{longer}, dir).has_value());
  }
  EXPECT_EQ(read("torvels.lock"), before);
  // Exactly one entry in the folder: torvels.lock itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file is left";
}

TEST_F(LockTest, WhatLiesAtTheOldTemporaryNameIsNeitherFollowedNorReplaced) {
  write("outside/victim.txt", "mine");
  // A writer that simply opened torvels.lock.tmp would go through this link and overwrite the
  // victim file.
  fs::create_symlink(dir / "outside/victim.txt", dir / "torvels.lock.tmp");
  ASSERT_TRUE(write_lock(std::vector<Locked>{entry("a.a")}, dir).has_value());
  EXPECT_EQ(read("outside/victim.txt"), "mine");
  EXPECT_TRUE(fs::is_symlink(dir / "torvels.lock.tmp"));
  // Had the link been renamed over the lock, the lock would now be a link itself.
  EXPECT_FALSE(fs::is_symlink(dir / "torvels.lock"));
  ASSERT_TRUE(read_lock(dir).has_value());
  EXPECT_EQ(read_lock(dir)->torvel.size(), 1u);
}

// Reading fills in the missing switch as on, and writing spells it out, so an old entry gains the
// line at the next write.
TEST_F(LockTest, AnEntryWithoutEnabledIsWrittenBackEnabled) {
  write("torvels.lock", "version = 1\n[[torvel]]\nid = \"a.a\"\nversion = \"1\"\nsha256 = \"x\"\nsource = \"s\"\n");
  auto lock = read_lock(dir);
  ASSERT_TRUE(lock.has_value());
  ASSERT_TRUE(write_lock(lock->torvel, dir).has_value());
  EXPECT_NE(read("torvels.lock").find("enabled = true\n"), std::string::npos);
}

TEST_F(LockTest, UpsertReplacesInPlaceOrAppends) {
  std::vector<Locked> list{entry("b.b"), entry("a.a"), entry("c.c")};
  // Replaces the entry at its place, index 1, without sorting the list again.
  lock_upsert(list, entry("a.a", "2.0.0", false));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1], entry("a.a", "2.0.0", false));
  lock_upsert(list, entry("A.a"));  // ids compare byte for byte
  ASSERT_EQ(list.size(), 4u);
  // A new id goes to the end, although "A.a" would sort before the others.
  EXPECT_EQ(list[3].id, "A.a");
}

TEST_F(LockTest, InstalledTorvelsTellTheirProblems) {
  torvel("acme.good", "1.0.0");
  torvel("acme.newer", "1.2.0");
  // Writing sorts the entries to gone, good, newer, which is the order of the references taken
  // below.
  ASSERT_TRUE(write_lock(std::vector<Locked>{entry("acme.good"), entry("acme.newer", "1.1.0"), entry("acme.gone")}, dir));
  auto list = installed_torvels(dir);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 3u);  // the lock's order, which writing sorted
  const InstalledTorvel &gone = (*list)[0], &good = (*list)[1], &newer = (*list)[2];
  EXPECT_EQ(good.entry.id, "acme.good");
  EXPECT_FALSE(good.problem);
  EXPECT_TRUE(good.manifest);
  // A version mismatch keeps the manifest and adds a problem, while the folder that doesn't exist
  // gives a problem and no manifest.
  EXPECT_EQ(newer.problem, "folder has 1.2.0 but torvels.lock says 1.1.0");
  EXPECT_TRUE(newer.manifest);
  EXPECT_FALSE(gone.manifest);
  ASSERT_TRUE(gone.problem);
  EXPECT_TRUE(gone.problem->starts_with("reading " + (dir / "torvels" / "acme.gone" / "torvel.toml").string() + ": "))
      << *gone.problem;
  EXPECT_EQ(torvels_dir(dir, "acme.good"), dir / "torvels" / "acme.good");

  // One bad Torvel is only a problem in its own row, but an unreadable lock makes the whole list
  // fail.
  write("torvels.lock", "not toml [");
  EXPECT_FALSE(installed_torvels(dir).has_value());
  EXPECT_FALSE(installed_torvel_list(dir).has_value());
}

// A manifest whose version was asked is kept for the next read, which takes it only
// while the file is as it was; any change on the way is read anew.
TEST_F(LockTest, AVersionAskedFirstServesTheNextReadOnlyWhileTheFileIsUnchanged) {
  const fs::path file = dir / "torvels/acme.rain/torvel.toml";
  // "1.0.0" and "1.0.1" have the same length, so comparing sizes alone would miss the first
  // change. The rename puts a different file under the same path, and an empty `listed` means that
  // the read must fail.
  const struct {
    const char* change;
    std::function<void()> make;
    std::string listed;  // the version the list then gives
  } rows[] = {
      {"none", [] {}, "1.0.0"},
      {"rewritten in place, same size", [&] { torvel("acme.rain", "1.0.1"); }, "1.0.1"},
      {"replaced by another file",
       [&] {
         torvel("acme.other", "1.0.2");
         fs::rename(dir / "torvels/acme.other/torvel.toml", file);
       },
       "1.0.2"},
      {"removed", [&] { fs::remove(file); }, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.change);
    torvel("acme.rain", "1.0.0");
    // This question is what puts the manifest aside; the change comes between it and the read that
    // might use it.
    ASSERT_EQ(installed_manifest_version(dir, "acme.rain"), "1.0.0");
    row.make();
    auto m = installed_manifest(dir, "acme.rain");
    if (row.listed.empty()) {
      EXPECT_FALSE(m);
      continue;
    }
    ASSERT_TRUE(m) << m.error().chain();
    EXPECT_EQ(m->torvel.version, row.listed);
    // And after it, what the file says then.
    torvel("acme.rain", "1.0.3");
    // The file changed again after a read had been served, so an old copy must not be handed out a
    // second time.
    EXPECT_EQ(installed_manifest(dir, "acme.rain")->torvel.version, "1.0.3");
  }
}

// An installed Torvel's folder that leads out of the project loads no manifest from
// out there: it is listed with where it leads, and nothing of it is used.
TEST_F(LockTest, AnInstalledFolderLinkedOutOfTheProjectLoadsNothing) {
  const fs::path project = dir / "project";
  const fs::path outside = dir / "outside";
  // outside_links() supplies the different ways in which a folder can lead out. Project and
  // outside folder are rebuilt for each of them.
  for (const test_support::OutsideLink& kind : test_support::outside_links()) {
    SCOPED_TRACE(kind.kind);
    fs::remove_all(project);
    fs::remove_all(outside);
    fs::create_directories(project / "torvels");
    ASSERT_TRUE(write_lock(std::vector<Locked>{entry("acme.far")}, project));
    // Replaces the installed folder by a link and returns where it ends up, which the message
    // below must name.
    const fs::path leads_to = kind.plant(project / "torvels/acme.far", outside);
    // A manifest of that id out there, which the project must not get loaded.
    torvel("acme.far", "1.0.0");
    // Copies a valid manifest to the far end where that is a folder, so that a load from there
    // would succeed and be noticed. The root folder is left out, as a test must not write there.
    if (fs::is_directory(leads_to) && leads_to != "/") fs::copy_file(dir / "torvels/acme.far/torvel.toml", leads_to / "torvel.toml");
    auto list = installed_torvels(project);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_FALSE((*list)[0].manifest);
    const fs::path file = project / "torvels/acme.far/torvel.toml";
    // The path appears twice: once for the read that failed and once in the reason. The project is
    // named by its resolved path.
    EXPECT_EQ((*list)[0].problem, fmt::format("reading {}: {} leads to {}, outside {}", file.string(), file.string(),
                                              (leads_to / "torvel.toml").string(), fs::canonical(project).string()));
    // The entry is still listed with its problem above, but it is left out of the list of usable
    // manifests.
    EXPECT_TRUE(installed_torvel_list(project)->empty());
  }
}

TEST_F(LockTest, ListInDependencyOrder) {
  struct Row {
    const char* what;
    std::vector<Locked> lock;
    std::vector<std::pair<std::string, std::string>> torvels;  // id, dependencies
    std::vector<std::string> expected;
  };
  // Dependencies come before what needs them, otherwise lock order holds. In the chain x.a needs
  // x.b and x.b needs x.c, so the result is c, b, a. A cycle can't satisfy the rule and starts
  // with its first entry in the lock. x.old drops out because the lock says 0.9.0 while its folder
  // is written as 1.0.0, and x.gone because it has no folder.
  const Row rows[] = {
      {"dependency first", {entry("x.a"), entry("x.b")}, {{"x.a", "\"x.b\" = \"*\""}, {"x.b", ""}}, {"x.b", "x.a"}},
      {"cycle in lock order", {entry("x.a"), entry("x.b")},
       {{"x.a", "\"x.b\" = \"*\""}, {"x.b", "\"x.a\" = \"*\""}}, {"x.a", "x.b"}},
      {"outside dependency ignored", {entry("x.a"), entry("x.b")}, {{"x.a", "\"y.z\" = \"1\""}, {"x.b", ""}}, {"x.a", "x.b"}},
      {"chain", {entry("x.a"), entry("x.b"), entry("x.c")},
       {{"x.a", "\"x.b\" = \"*\""}, {"x.b", "\"x.c\" = \"*\""}, {"x.c", ""}}, {"x.c", "x.b", "x.a"}},
      {"disabled, broken and stale left out",
       {entry("x.a"), entry("x.off", "1.0.0", false), entry("x.gone"), entry("x.old", "0.9.0")},
       {{"x.a", ""}, {"x.off", ""}, {"x.old", ""}}, {"x.a"}},
  };
  for (const Row& r : rows) {
    // Folders of the row before would otherwise still be there for entries that are meant to lack
    // one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& [id, deps] : r.torvels) torvel(id, "1.0.0", deps);
    ASSERT_TRUE(write_lock(r.lock, dir).has_value());
    // write_lock sorts; put the file back in the row's order for the lock-order cases.
    std::string text = "version = 1\n";
    for (const Locked& e : r.lock)
      text += fmt::format("[[torvel]]\nid = \"{}\"\nversion = \"{}\"\nsha256 = \"x\"\nsource = \"s\"\nenabled = {}\n",
                          e.id, e.version, e.enabled);
    write("torvels.lock", text);
    auto list = installed_torvel_list(dir);
    ASSERT_TRUE(list.has_value()) << r.what;
    std::vector<std::string> ids;
    for (const Manifest& m : *list) ids.push_back(m.torvel.id);
    EXPECT_EQ(ids, r.expected) << r.what;
  }
}

// The rule read as written: scan for the first manifest whose needs among those left
// are all taken; the first left when there is none.
std::vector<std::string> order_by_the_rule(std::vector<Manifest> left) {
  std::vector<std::string> out;
  while (!left.empty()) {
    // True while a manifest of that id is still waiting. With an id present twice, both copies
    // must be out before anything that needs it may follow.
    auto pending = [&](const std::string& id) {
      return std::any_of(left.begin(), left.end(), [&](const Manifest& m) { return m.torvel.id == id; });
    };
    // Needs that no waiting manifest provides don't count, which covers those already taken and
    // those outside the list alike. A manifest that needs itself stays pending and gets out only
    // through the fallback.
    auto next = std::find_if(left.begin(), left.end(), [&](const Manifest& m) {
      return std::none_of(m.dependencies.begin(), m.dependencies.end(), [&](const auto& d) { return pending(d.first); });
    });
    // Only cycles lead here. Taking the first one left guarantees that each turn removes a
    // manifest, so the loop ends.
    if (next == left.end()) next = left.begin();
    out.push_back(next->torvel.id);
    // erase keeps the rest in order, which "the first one left" relies on.
    left.erase(next);
  }
  return out;
}

TEST(DependencyOrder, AgreesWithTheRuleOnManyGraphs) {
  // Small graphs of every shape: cycles, needs on oneself, ids twice, needs outside.
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    // 0 to 8 manifests share 1 to 8 ids, so the empty list occurs and ids are often repeated. The
    // fixed seed gives the same graphs on each run, and the round number is enough to find a
    // failing one again.
    const int n = int(random() % 9), ids = 1 + int(random() % 8);
    std::vector<Manifest> list(static_cast<std::size_t>(n));
    for (Manifest& m : list) {
      m.torvel.id = "x." + std::to_string(random() % ids);
      // Up to three needs are drawn from two more names than there are ids. With ids = 3 the
      // manifests are x.0 to x.2, while needs may also name x.3 and x.4, which nothing provides.
      for (int d = int(random() % 4); d > 0; --d) m.dependencies["x." + std::to_string(random() % (ids + 2))] = "*";
    }
    std::vector<std::string> got;
    for (const Manifest& m : in_dependency_order(list)) got.push_back(m.torvel.id);
    ASSERT_EQ(got, order_by_the_rule(list)) << "round " << round;
  }
}

// Here the file already lists the dependency first. Together with the "dependency first" row
// above, where it comes second, this shows that the result doesn't hang on the file's order.
TEST_F(LockTest, ReorderedLockStillPutsDependenciesFirst) {
  torvel("x.a", "1.0.0", "\"x.b\" = \"*\"");
  torvel("x.b", "1.0.0");
  write("torvels.lock",
        "version = 1\n[[torvel]]\nid = \"x.b\"\nversion = \"1.0.0\"\nsha256 = \"x\"\nsource = \"s\"\n"
        "[[torvel]]\nid = \"x.a\"\nversion = \"1.0.0\"\nsha256 = \"x\"\nsource = \"s\"\n");
  auto list = installed_torvel_list(dir);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].torvel.id, "x.b");
}

}  // namespace
}  // namespace zub::torvel

namespace zub::torvel {
namespace {

// The last line of a read error's display: the message itself.
std::string message_of(const Error& e) {
  const std::string text = e.chain();
  // If the text has no line break, rfind gives npos, and adding 1 wraps to 0, so the whole text is
  // returned.
  return text.substr(text.rfind('\n') + 1);
}

TEST(LockText, RecordRulesAndMessages) {
  const std::string entry = "id = \"a\"\nversion = \"1\"\nsha256 = \"x\"\nsource = \"s\"\n";
  struct Row {
    std::string text;
    std::string message;  // empty: reads
  };
  // An entry may be a table or a plain array in field order. Four elements are enough, as
  // `enabled` defaults to on, and a sixth is ignored, but two are too few. Unknown keys are
  // ignored as well. Missing fields are reported in the order id, version, sha256, source: an
  // entry lacking both id and source complains about the id.
  const Row rows[] = {
      {"", "missing field `version`"},
      {"version = -1\n", "invalid value: integer `-1`, expected u32"},
      {"version = 1\n", ""},
      {"version = 1\ntorvel = []\n", ""},
      {"version = 1\nnote = { deep = [[1]] }\n[[torvel]]\n" + entry + "comment = \"kept nowhere\"\n", ""},
      {"version = 1\ntorvel = [{ id = \"a\", version = \"1\", sha256 = \"x\", source = \"s\" }]\n", ""},
      {"version = 1\ntorvel = [[\"a\", \"b\"]]\n", "invalid length 2, expected struct Locked with 5 elements"},
      {"version = 1\ntorvel = [[\"a\", \"1\", \"x\", \"s\"]]\n", ""},
      {"version = 1\ntorvel = [[\"a\", \"1\", \"x\", \"s\", false, 7]]\n", ""},
      {"version = 1\ntorvel = [1979-05-27]\n", "missing field `id`"},
      {"version = 1\ntorvel = [\"x\"]\n", "invalid type: string \"x\", expected struct Locked"},
      {"version = 1\ntorvel = \"x\"\n", "invalid type: string \"x\", expected a sequence"},
      {"version = 1\n[[torvel]]\nid = \"a\"\nversion = \"1\"\n", "missing field `sha256`"},
      {"version = 1\n[[torvel]]\nversion = \"1\"\nsha256 = \"x\"\n", "missing field `id`"},
      {"version = 1\n[[torvel]]\nid = \"a\"\nversion = 1\nsha256 = \"x\"\nsource = \"s\"\n",
       "invalid type: integer `1`, expected a string"},
      // Keys are visited in byte order: `enabled` before `source`.
      {"version = 1\n[[torvel]]\nid = \"a\"\nversion = \"1\"\nsha256 = \"x\"\nsource = 5\nenabled = \"false\"\n",
       "invalid type: string \"false\", expected a boolean"},
  };
  for (const Row& r : rows) {
    auto lock = read_lock_text(r.text);
    if (r.message.empty()) {
      EXPECT_TRUE(lock.has_value()) << r.text << "\n" << lock.error().chain();
    } else {
      ASSERT_FALSE(lock.has_value()) << r.text;
      EXPECT_EQ(message_of(lock.error()), r.message) << r.text;
    }
  }
  // Shows which field each position fills, and that the absent fifth one reads as enabled.
  auto four = read_lock_text("version = 1\ntorvel = [[\"a\", \"1\", \"x\", \"s\"]]\n");
  ASSERT_TRUE(four.has_value());
  EXPECT_EQ(four->torvel.at(0), (Locked{"a", "1", "x", "s", true}));
}

TEST(LockText, WrittenTextIsExact) {
  // The 7 is not written out: the text says version = 1 whatever the struct holds. The entries are
  // given in the wrong order to show that the sorting happens here too.
  const Lock lock{7, {Locked{"b.two", "2.0.0", "bb", "src-b", false}, Locked{"a.one", "1.0.0", "aa", "src-a", true}}};
  const std::string text = lock_toml_text(lock);
  EXPECT_EQ(text,
            "version = 1\n"
            "\n[[torvel]]\nid = \"a.one\"\nversion = \"1.0.0\"\nsha256 = \"aa\"\nsource = \"src-a\"\nenabled = true\n"
            "\n[[torvel]]\nid = \"b.two\"\nversion = \"2.0.0\"\nsha256 = \"bb\"\nsource = \"src-b\"\nenabled = false\n");
  // lock_toml_text leaves out the heading comment, so it is put in front as in the real file; the
  // reader must skip it.
  auto back = read_lock_text(std::string(lock_header) + "\n" + text);
  ASSERT_TRUE(back.has_value()) << back.error().chain();
  // Writing what was read gives the same text, so a lock that is rewritten without a change stays
  // identical.
  EXPECT_EQ(lock_toml_text(*back), text);
  EXPECT_EQ(back->torvel.at(0).id, "a.one");
  // Byte order puts capitals first.
  const Lock named{1, {Locked{"zeta", "1", "x", "s", true}, Locked{"alpha", "1", "x", "s", true},
                       Locked{"Alpha", "1", "x", "s", true}}};
  // Capital letters have smaller byte values than small ones, so the order is Alpha, alpha, zeta.
  auto sorted = read_lock_text(lock_toml_text(named));
  ASSERT_TRUE(sorted.has_value());
  EXPECT_EQ(sorted->torvel[0].id, "Alpha");
  EXPECT_EQ(sorted->torvel[2].id, "zeta");
}

TEST_F(LockTest, TheProjectLockWaitsForAnotherProcessAndRefusesWhatIsNoLockFile) {
  // The child reports through this pipe once it has the lock. Without that signal the parent might
  // ask first and get the lock itself.
  int held[2];
  ASSERT_EQ(::pipe(held), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The guard is held while the child sleeps and is let go by the process ending. _exit also
    // keeps the child from running TearDown, which would delete the folder under the parent.
    auto guard = lock_project_torvels(dir);
    (void)!::write(held[1], guard ? "y" : "n", 1);
    ::usleep(400'000);
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has answered, so the short attempt below falls within the 400 ms during
  // which the lock is held.
  ASSERT_EQ(::read(held[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  // 50 ms is well below the child's 400 ms, so this attempt must run out and name the lock file.
  auto busy = lock_project_torvels(dir, std::chrono::milliseconds(50));
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().chain(), "another Zub is changing the Torvels of this project (" +
                                      (dir / "torvels/.zub-lock").string() +
                                      " is held); try again when it is done");
  // 5000 ms leaves ample room for the child to finish; the call should return soon after that and
  // not use up the time.
  auto waited = lock_project_torvels(dir, std::chrono::milliseconds(5000));  // the child lets go
  EXPECT_TRUE(waited) << waited.error().chain();
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(held[0]);
  ::close(held[1]);

  // What lies at the name and is not a file of ours is never opened through.
  const fs::path other = dir / "other";
  fs::create_directories(dir / "outside");
  fs::create_directories(other / "torvels");
  // The link's target doesn't exist. Opening the name with the create flag would make the file
  // outside the project, which the check for outside/x below would reveal.
  fs::create_symlink(dir / "outside/x", other / "torvels/.zub-lock");
  auto linked = lock_project_torvels(other);
  ASSERT_FALSE(linked);
  // weakly_canonical is needed for the target, since canonical fails on a path that doesn't exist.
  EXPECT_EQ(linked.error().chain(), fmt::format("locking {0}: {0} leads to {1}, outside {2}",
                                               (other / "torvels/.zub-lock").string(),
                                               fs::weakly_canonical(dir / "outside/x").string(), fs::canonical(other).string()));
  EXPECT_FALSE(fs::exists(dir / "outside/x"));
  fs::remove(other / "torvels/.zub-lock");
  // Opening a named pipe can block until another process opens the other end, so the call has to
  // refuse it and not hang.
  ASSERT_EQ(::mkfifo((other / "torvels/.zub-lock").c_str(), 0600), 0);
  auto fifo = lock_project_torvels(other);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().chain(), (other / "torvels/.zub-lock").string() + " is not a regular file");
  const fs::path linked_folder = dir / "linked";
  fs::create_directories(linked_folder);
  // Now the folder above the lock file is the link, while the name .zub-lock itself is free. The
  // check must cover the whole path.
  fs::create_directory_symlink(dir / "outside", linked_folder / "torvels");
  auto folder = lock_project_torvels(linked_folder);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().chain(), fmt::format("locking {0}: {0} leads to {1}, outside {2}",
                                               (linked_folder / "torvels/.zub-lock").string(),
                                               fs::weakly_canonical(dir / "outside/.zub-lock").string(),
                                               fs::canonical(linked_folder).string()));
  // A `torvels` that is a link inside the project is refused as a link.
  fs::remove(linked_folder / "torvels");
  fs::create_directories(linked_folder / "mine");
  // A relative target is resolved from the link's own folder, so this leads to linked/mine, inside
  // the project. The outside rule doesn't apply, and the message is a different one.
  fs::create_directory_symlink("mine", linked_folder / "torvels");
  auto inside = lock_project_torvels(linked_folder);
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.error().chain(), (linked_folder / "torvels").string() + " is a symbolic link");
  // Covers the attempts above in one go: nothing was created behind the links that led out.
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
}

}  // namespace
}  // namespace zub::torvel
