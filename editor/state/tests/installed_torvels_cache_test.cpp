// The installed-list cache: rebuilt when the project or its torvels.lock changes, kept otherwise.

#include "editor_fixture.hpp"
#include "zub/editor/installed_torvels_cache.hpp"

namespace zub::editor::testing {
namespace {

void write_torvel(const fs::path& project, std::string_view id, std::string_view name) {
  write_file(project / "torvels" / std::string(id) / "torvel.toml",
             fmt::format("schema = 1\n[torvel]\nid = \"{}\"\nname = \"{}\"\npublisher = \"{}\"\ndescription = \"d\"\n"
                         "version = \"1.0.0\"\nlicense = \"MIT\"\nzub = \"*\"\nplatforms = [\"windows\"]\n",
                         id, name, id.substr(0, id.find('.'))));
}

void write_lock(const fs::path& project, std::vector<std::string> ids) {
  std::vector<torvel::Locked> entries;
  for (std::string& id : ids) entries.push_back({std::move(id), "1.0.0", "00", "test", true});
  ASSERT_TRUE(torvel::write_lock(entries, project).has_value());
}

std::vector<std::string> cached_ids() {
  std::vector<std::string> ids;
  for (const torvel::Manifest& m : installed_torvel_manifests()) ids.push_back(m.torvel.id);
  return ids;
}

TEST_F(EditorTest, InstalledTorvelsCacheFollowsTheLockAndTheProject) {
  installed_torvels_cache() = {};
  EXPECT_TRUE(refresh_installed_torvels_cache(s()));  // the first refresh builds, even without a project
  EXPECT_FALSE(refresh_installed_torvels_cache(s()));
  EXPECT_TRUE(cached_ids().empty());

  fs::path p = open("basic");
  write_torvel(p, "acme.rain", "Rain");
  write_torvel(p, "acme.snow", "Snow");
  EXPECT_TRUE(refresh_installed_torvels_cache(s()));  // another project
  EXPECT_TRUE(cached_ids().empty());                  // no lock yet
  EXPECT_FALSE(refresh_installed_torvels_cache(s()));

  write_lock(p, {"acme.rain"});  // created
  EXPECT_TRUE(refresh_installed_torvels_cache(s()));
  EXPECT_EQ(cached_ids(), std::vector<std::string>{"acme.rain"});
  EXPECT_FALSE(refresh_installed_torvels_cache(s()));  // unchanged

  write_lock(p, {"acme.rain", "acme.snow"});  // rewritten, another size
  EXPECT_TRUE(refresh_installed_torvels_cache(s()));
  EXPECT_EQ(cached_ids(), (std::vector<std::string>{"acme.rain", "acme.snow"}));

  // Same size, later time.
  write_lock(p, {"acme.snow", "acme.rain"});
  fs::last_write_time(p / "torvels.lock", fs::last_write_time(p / "torvels.lock") + std::chrono::seconds(5));
  EXPECT_TRUE(refresh_installed_torvels_cache(s()));

  // A damaged lock lists nothing; so does a deleted one.
  write_file(p / "torvels.lock", "version = [");
  EXPECT_TRUE(refresh_installed_torvels_cache(s()));
  EXPECT_TRUE(cached_ids().empty());
  write_lock(p, {"acme.rain"});
  EXPECT_TRUE(refresh_installed_torvels_cache(s()));
  EXPECT_EQ(cached_ids().size(), 1u);
  fs::remove(p / "torvels.lock");
  EXPECT_TRUE(refresh_installed_torvels_cache(s()));
  EXPECT_TRUE(cached_ids().empty());
  installed_torvels_cache() = {};
}

// torvels.lock planted as a link to a lock outside the project: no reader of the
// editor's takes that lock for the project's.
TEST_F(EditorTest, ALockLinkedOutOfTheProjectListsNothing) {
  installed_torvels_cache() = {};
  fs::path p = open("basic");
  write_torvel(p, "acme.rain", "Rain");
  const fs::path elsewhere = p.parent_path() / (p.filename().string() + "_elsewhere");
  fs::create_directories(elsewhere);
  write_lock(elsewhere, {"acme.rain"});
  fs::create_symlink(elsewhere / "torvels.lock", p / "torvels.lock");
  refresh_installed_torvels_cache(s());
  EXPECT_TRUE(cached_ids().empty());
  EXPECT_TRUE(lock_enabled_torvel_ids(s()).empty());
  fs::remove(p / "torvels.lock");
  write_lock(p, {"acme.rain"});  // the project's own is read
  refresh_installed_torvels_cache(s());
  EXPECT_EQ(cached_ids(), std::vector<std::string>{"acme.rain"});
  EXPECT_EQ(std::vector<std::string>(lock_enabled_torvel_ids(s()).begin(), lock_enabled_torvel_ids(s()).end()),
            std::vector<std::string>{"acme.rain"});
  fs::remove_all(elsewhere);
  installed_torvels_cache() = {};
}

}  // namespace
}  // namespace zub::editor::testing
