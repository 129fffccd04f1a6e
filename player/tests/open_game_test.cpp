// The Project of a sealed game's pack, and the folder search of an unsealed player.
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "player.hpp"

namespace zub::player {
namespace {
namespace fs = std::filesystem;

resource::GamePack pack_of(std::map<std::string, std::string> files) {
  resource::GamePack pack;
  for (auto& [name, text] : files) pack.files[name] = resource::Bytes(text.begin(), text.end());
  return pack;
}

TEST(OpenGame, ProjectFromAPack) {
  auto ok = load_project_config(pack_of({{"zub.project", "[project]\ntitle = \"Sealed\"\n"}}));
  ASSERT_TRUE(ok) << ok.error().chain();
  EXPECT_EQ(ok->config.project.title, "Sealed");
  EXPECT_EQ(ok->resources.root, fs::path("/game"));
  EXPECT_TRUE(ok->resources.holds_pack());

  auto missing = load_project_config(pack_of({{"main.zscene", "{}"}}));
  ASSERT_FALSE(missing);
  // The expected error comes from reading the same name out of an empty pack, so the loader must
  // pass the read error on unchanged, without context of its own.
  auto expected = resource::read_resource_text(resource::resources_from_pack(pack_of({})), "zub.project");
  EXPECT_EQ(missing.error(), expected.error());

  auto broken = load_project_config(pack_of({{"zub.project", "[display]\nwidth = 1.5\n"}}));
  ASSERT_FALSE(broken);
  // Only the outermost message is compared; the parser's own detail about the width is left out.
  EXPECT_EQ(broken.error().message(), "parsing zub.project");
}

TEST(OpenGame, FirstFolderHoldingAProjectFile) {
  std::random_device rd;
  fs::path root = fs::temp_directory_path() / ("zub_open_game_test_" + std::to_string(rd()));
  // A folder bearing the project file's name must not count as one, while the empty regular file
  // below is enough, since the search does not parse it.
  fs::create_directories(root / "folder_named/zub.project");
  fs::create_directories(root / "plain");
  std::ofstream(root / "plain/zub.project") << "";
  fs::create_directories(root / "second");
  std::ofstream(root / "second/zub.project") << "";
  const std::vector<fs::path> candidates = {root / "none", root / "folder_named", root / "plain", root / "second"};
  EXPECT_EQ(first_project_folder(candidates), root / "plain");
  // The first two candidates are the absent folder and the one holding only a folder of that name,
  // so nothing is found.
  EXPECT_EQ(first_project_folder(std::span(candidates).first(2)), std::nullopt);
  // The checks above are EXPECTs, which do not leave the test, so this cleanup runs even after one
  // fails.
  fs::remove_all(root);
}

}  // namespace
}  // namespace zub::player
