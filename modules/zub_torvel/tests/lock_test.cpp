#include "zub/torvel/lock.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace zub::torvel {
namespace {
namespace fs = std::filesystem;

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("zub_torvel_lock_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  void write(const fs::path& rel, std::string_view text) {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel, std::ios::binary) << text;
  }
  std::string read(const fs::path& rel) {
    std::ifstream in(dir / rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A valid torvels/<id>/torvel.toml.
  void torvel(std::string_view id, std::string_view version, std::string_view deps = "") {
    std::string publisher(id.substr(0, id.find('.')));
    write(fs::path("torvels") / std::string(id) / "torvel.toml",
          fmt::format("schema = 1\n[torvel]\nid = \"{}\"\nname = \"N {}\"\npublisher = \"{}\"\ndescription = \"d\"\n"
                      "version = \"{}\"\nlicense = \"MIT\"\nzub = \"*\"\nplatforms = [\"windows\"]\n"
                      "[dependencies]\n{}\n",
                      id, id, publisher, version, deps));
  }
  static Locked entry(std::string id, std::string version = "1.0.0", bool enabled = true) {
    return Locked{std::move(id), std::move(version), "ab12", "registry", enabled};
  }

  fs::path dir;
};

TEST_F(LockTest, ReadingTheFile) {
  auto none = read_lock(dir);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, (Lock{1, {}}));
  EXPECT_FALSE(fs::exists(dir / "torvels.lock"));

  const std::string path = (dir / "torvels.lock").string();
  struct Row {
    std::string text;
    std::string message;
  };
  const Row rows[] = {
      {"", path + " is damaged: missing field version"},
      {"version = 2\n", path + " is format 2; this Zub reads format 1"},
      {"version = 1\n[[torvel]]\nid = \"a.b\"\nversion = \"1\"\nsha256 = \"x\"\n",
       path + " is damaged: missing field torvel[0].source"},
      {"version = 1\n[[torvel]]\nid = \"a.b\"\nversion = \"1\"\nsha256 = \"x\"\nsource = \"s\"\nenabled = \"no\"\n",
       path + " is damaged: torvel[0].enabled: expected a boolean at line 7 column 11"},
      {"version = [", path + " is damaged: "},
  };
  for (const Row& r : rows) {
    write("torvels.lock", r.text);
    auto lock = read_lock(dir);
    ASSERT_FALSE(lock.has_value()) << r.text;
    EXPECT_TRUE(lock.error().chain().starts_with(r.message)) << lock.error().chain();
    EXPECT_EQ(read("torvels.lock"), r.text);  // a read never rewrites
  }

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
  std::vector<Locked> entries{entry("c.c"), entry("a.a", "1"), entry("b.b"), entry("a.a", "2", false)};
  const std::vector<Locked> before = entries;
  ASSERT_TRUE(write_lock(entries, dir).has_value());
  EXPECT_EQ(entries, before);
  EXPECT_FALSE(fs::exists(dir / "torvels.lock.tmp"));
  auto back = read_lock(dir);
  ASSERT_TRUE(back.has_value()) << back.error().chain();
  std::vector<std::string> order;
  for (const Locked& e : back->torvel) order.push_back(e.id + "@" + e.version);
  EXPECT_EQ(order, (std::vector<std::string>{"a.a@1", "a.a@2", "b.b@1.0.0", "c.c@1.0.0"}));
  EXPECT_FALSE(back->torvel[1].enabled);

  ASSERT_TRUE(write_lock(std::vector<Locked>{entry("a.a")}, dir).has_value());
  EXPECT_EQ(read("torvels.lock"),
            "# Torvels this project uses. Zub writes this file; commit it with the project.\n"
            "version = 1\n\n[[torvel]]\nid = \"a.a\"\nversion = \"1.0.0\"\nsha256 = \"ab12\"\nsource = \"registry\"\n"
            "enabled = true\n");

  ASSERT_TRUE(write_lock({}, dir).has_value());
  EXPECT_EQ(read("torvels.lock"), std::string(lock_header) + "\nversion = 1\ntorvel = []\n");
  EXPECT_EQ(read_lock(dir)->torvel.size(), 0u);

  // Texts that need escaping survive the round trip.
  Locked odd = entry("a.a");
  odd.source = "C:\\cache\\\"x\"\n\ttab\x01";
  ASSERT_TRUE(write_lock(std::vector<Locked>{odd}, dir).has_value());
  ASSERT_TRUE(read_lock(dir).has_value());
  EXPECT_EQ(read_lock(dir)->torvel.at(0), odd);
}

TEST_F(LockTest, AnEntryWithoutEnabledIsWrittenBackEnabled) {
  write("torvels.lock", "version = 1\n[[torvel]]\nid = \"a.a\"\nversion = \"1\"\nsha256 = \"x\"\nsource = \"s\"\n");
  auto lock = read_lock(dir);
  ASSERT_TRUE(lock.has_value());
  ASSERT_TRUE(write_lock(lock->torvel, dir).has_value());
  EXPECT_NE(read("torvels.lock").find("enabled = true\n"), std::string::npos);
}

TEST_F(LockTest, UpsertReplacesInPlaceOrAppends) {
  std::vector<Locked> list{entry("b.b"), entry("a.a"), entry("c.c")};
  lock_upsert(list, entry("a.a", "2.0.0", false));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1], entry("a.a", "2.0.0", false));
  lock_upsert(list, entry("A.a"));  // ids compare byte for byte
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3].id, "A.a");
}

TEST_F(LockTest, InstalledTorvelsTellTheirProblems) {
  torvel("acme.good", "1.0.0");
  torvel("acme.newer", "1.2.0");
  ASSERT_TRUE(write_lock(std::vector<Locked>{entry("acme.good"), entry("acme.newer", "1.1.0"), entry("acme.gone")}, dir));
  auto list = installed_torvels(dir);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 3u);  // the lock's order, which writing sorted
  const InstalledTorvel &gone = (*list)[0], &good = (*list)[1], &newer = (*list)[2];
  EXPECT_EQ(good.entry.id, "acme.good");
  EXPECT_FALSE(good.problem);
  EXPECT_TRUE(good.manifest);
  EXPECT_EQ(newer.problem, "folder has 1.2.0 but torvels.lock says 1.1.0");
  EXPECT_TRUE(newer.manifest);
  EXPECT_FALSE(gone.manifest);
  ASSERT_TRUE(gone.problem);
  EXPECT_TRUE(gone.problem->starts_with("reading " + (dir / "torvels" / "acme.gone" / "torvel.toml").string() + ": "))
      << *gone.problem;
  EXPECT_EQ(torvels_dir(dir, "acme.good"), dir / "torvels" / "acme.good");

  write("torvels.lock", "not toml [");
  EXPECT_FALSE(installed_torvels(dir).has_value());
  EXPECT_FALSE(installed_torvel_list(dir).has_value());
}

TEST_F(LockTest, ListInDependencyOrder) {
  struct Row {
    const char* what;
    std::vector<Locked> lock;
    std::vector<std::pair<std::string, std::string>> torvels;  // id, dependencies
    std::vector<std::string> expected;
  };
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
