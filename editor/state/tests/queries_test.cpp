// The list queries of the panels.

#include "editor_fixture.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

TEST_F(EditorTest, FrameFilterAndStitchGroups) {
  Entity plane_sprite = s().add_object(2, std::nullopt);
  w().insert(plane_sprite, gamesys::Sprite{});
  Entity sprite = s().add_object(9, std::nullopt);
  Entity cube = s().add_object(0, std::nullopt);
  Entity empty = s().add_object(7, std::nullopt);
  std::vector<Entity> all{plane_sprite, sprite, cube, empty};
  EXPECT_EQ(frame_filter(w(), all), (std::vector<Entity>{sprite, cube}));
  EXPECT_TRUE(frame_filter(w(), {}).empty());

  auto group = [&](Entity e, const char* g) {
    gamesys::scene_file::ExtraData extra;
    extra.values["terrain_stitch_group"] = json::Value(g);
    w().insert(e, std::move(extra));
  };
  group(sprite, "north");
  group(cube, "south");
  EXPECT_EQ(filter_by_stitch_groups(w(), all, {"north", "east"}), std::vector<Entity>{sprite});
  EXPECT_FALSE(stitch_group_in_use(w(), all, sprite, "north"));  // alone in its group
  EXPECT_TRUE(stitch_group_in_use(w(), all, cube, "north"));
  EXPECT_EQ(terrain_stitch_group_of(w(), empty), std::nullopt);
}

TEST(Queries, FileListsAndNames) {
  EXPECT_EQ(keep_asset_files({"b.png", "zub.project", "c.bin", "a.X", "README"}),
            (std::vector<std::string>{"b.png", "a.X"}));
  EXPECT_EQ(names_in_both({"a", "b", "c", "a"}, {"a", "c"}, {"c", "a", "z"}),
            (std::vector<std::string>{"a", "c", "a"}));
  struct Case {
    const char* path;
    std::optional<std::string_view> label;
  } cases[] = {{"s/x.zscene", "Scenes"}, {"f.ZFAB", "Fabs"}, {"m/a.glb", "Models"}, {"x.tar", std::nullopt},
               {"noext", std::nullopt},  {"v.webm", "Videos"}, {"font.otf", "Fonts"}};
  for (const auto& c : cases) EXPECT_EQ(asset_kind_label(c.path), c.label) << c.path;
}

}  // namespace
}  // namespace zub::editor::testing
