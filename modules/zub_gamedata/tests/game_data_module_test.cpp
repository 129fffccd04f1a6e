/*
 * Runs the module's build step and the reload against a real directory and checks which GameData
 * the world holds afterwards. The longer test writes, damages and deletes `game.zdata` in turn,
 * and its steps rely on the data left by the ones before, so their order matters. The version
 * tells the outcomes apart: 0 when nothing was loaded, 1 for a missing file or one that says 0.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "zub/gamedata/gamedata.hpp"
#include "zub/gamedata/module.hpp"
#include "zub/resource/resources.hpp"

namespace zub::gamedata {
namespace {

namespace fs = std::filesystem;

// The process id and test name keep runs side by side apart. The name needs a running test, so
// this can't be a global.
struct TempProject {
  fs::path root = fs::temp_directory_path() / ("zub_gamedata_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  TempProject() { fs::create_directories(root); }
  ~TempProject() { fs::remove_all(root); }
  void write(const std::string& text) const { std::ofstream(root / "game.zdata", std::ios::binary) << text; }
};

TEST(GameDataModule, BuildWithoutResourcesInsertsVersionZero) {
  core::App app;
  gamedata_module_build(app);
  auto data = app.world.get_resource<GameData>();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->version, 0u);
  EXPECT_TRUE(data->datasets.empty());
}

TEST(GameDataModule, LoadAndReload) {
  TempProject project;
  core::App app;
  app.world.insert_resource(resource::Resources{project.root, nullptr});

  gamedata_module_build(app);  // no file yet
  EXPECT_EQ(app.world.get_resource<GameData>()->version, 1u);

  project.write(R"({"version": 0, "constants": [{"id": "c", "name": "C", "value": {"Int": 5}}]})");
  reload_game_data(app.world);
  EXPECT_EQ(app.world.get_resource<GameData>()->version, 1u);
  ASSERT_EQ(app.world.get_resource<GameData>()->constants.size(), 1u);

  project.write(R"({"constants": [)");  // damaged: the previous data stays
  reload_game_data(app.world);
  EXPECT_EQ(app.world.get_resource<GameData>()->constants.size(), 1u);

  auto damaged = load_game_data(*app.world.get_resource<resource::Resources>());
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().message(), "reading game.zdata");
  ASSERT_NE(damaged.error().cause(), nullptr);
  EXPECT_NE(damaged.error().cause()->message().find(" at line 1 column"), std::string::npos);

  gamedata_module_build(app);  // a broken file at build time gives the empty data
  EXPECT_EQ(app.world.get_resource<GameData>()->version, 0u);

  // A missing file counts as success, so this reload replaces the data.
  fs::remove(project.root / "game.zdata");
  reload_game_data(app.world);
  EXPECT_EQ(app.world.get_resource<GameData>()->version, 1u);
  EXPECT_TRUE(app.world.get_resource<GameData>()->constants.empty());
}

}  // namespace
}  // namespace zub::gamedata
