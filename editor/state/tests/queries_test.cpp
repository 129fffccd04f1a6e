// The list queries of the panels.

#include "editor_fixture.hpp"
#include "zub/editor/terrain_pick.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/scene/components.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

// The frame filter returns a subset in the order of its input, and the stitch group queries read
// the group name from ExtraData.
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
  // A requested name that no entity carries, here "east", adds nothing, and entities without a
  // group are left out.
  EXPECT_EQ(filter_by_stitch_groups(w(), all, {"north", "east"}), std::vector<Entity>{sprite});
  // The entity passed in is not counted, so the answer tells whether some other entity holds the
  // name.
  EXPECT_FALSE(stitch_group_in_use(w(), all, sprite, "north"));  // alone in its group
  EXPECT_TRUE(stitch_group_in_use(w(), all, cube, "north"));
  EXPECT_EQ(terrain_stitch_group_of(w(), empty), std::nullopt);
}

TEST(Queries, FileListsAndNames) {
  // Input order is kept. The upper-case extension of a.X passes, while a name without an extension
  // is dropped.
  EXPECT_EQ(keep_asset_files({"b.png", "zub.project", "c.bin", "a.X", "README"}),
            (std::vector<std::string>{"b.png", "a.X"}));
  // The first list decides order and repeats: its "a" comes back twice, although the last list
  // puts "c" before "a".
  EXPECT_EQ(names_in_both({"a", "b", "c", "a"}, {"a", "c"}, {"c", "a", "z"}),
            (std::vector<std::string>{"a", "c", "a"}));
  struct Case {
    const char* path;
    std::optional<std::string_view> label;
  } cases[] = {{"s/x.zscene", "Scenes"}, {"f.ZFAB", "Fabs"}, {"m/a.glb", "Models"}, {"x.tar", std::nullopt},
               {"noext", std::nullopt},  {"v.webm", "Videos"}, {"font.otf", "Fonts"}};
  // Extensions match regardless of case, as f.ZFAB shows; an unknown or absent one gives no label.
  for (const auto& c : cases) EXPECT_EQ(asset_kind_label(c.path), c.label) << c.path;
}

TEST_F(EditorTest, FirstRecordOfAnotherEntity) {
  Entity a = w().spawn(), b = w().spawn(), c = w().spawn();
  std::vector<std::pair<Entity, std::optional<int>>> records = {{a, 1}, {b, std::nullopt}, {a, 2}, {c, 3}, {b, 4}};
  // For a, its own records and the valueless one of b are passed over, which leaves {c, 3}.
  EXPECT_EQ(first_record_of_other_entity(records, a), (std::pair<Entity, int>{c, 3}));
  EXPECT_EQ(first_record_of_other_entity(records, b), (std::pair<Entity, int>{a, 1}));
  records.resize(2);
  EXPECT_EQ(first_record_of_other_entity(records, a), std::nullopt);
}

TEST_F(EditorTest, TerrainPickStaysInsideTheStitchGroup) {
  // Flat tiles stacked at heights 0, 5 and 10; a ray straight down from 100.
  auto tile = [&](float y, const char* group) {
    Entity e = w().spawn();
    w().insert(e, gamesys::terrain::Terrain{});
    Mat4 m = Mat4::identity();
    // Element 13 holds the y translation. The world matrix is inserted directly, so no propagation
    // pass is needed.
    m.m[13] = y;
    w().insert(e, scene::GlobalTransform{m});
    if (group) {
      gamesys::scene_file::ExtraData extra;
      extra.values["terrain_stitch_group"] = json::Value(group);
      w().insert(e, std::move(extra));
    }
    return e;
  };
  Entity low = tile(0, "a"), mid = tile(5, "a"), high = tile(10, "b"), lone = tile(20, nullptr);
  std::vector<Entity> all{low, mid, high, lone};
  render::Ray ray{{1, 100, 1}, {0, -1, 0}};
  // With a distance of 1e30 this starting pick loses to any real hit.
  TerrainPick none{Entity{}, 1e30f, {}, {}};
  // The tiles at 10 and 20 are nearer to the ray's origin but not in group "a", so mid wins at 100
  // - 5 = 95.
  auto hit = nearest_stitched_terrain_hit(w(), all, low, ray, none);
  EXPECT_EQ(hit.entity, mid);
  EXPECT_NEAR(hit.distance, 95.0f, 1e-3f);
  EXPECT_EQ(nearest_stitched_terrain_hit(w(), all, high, ray, none).entity, high);
  EXPECT_EQ(nearest_stitched_terrain_hit(w(), {low, mid}, lone, ray, none).entity, Entity{});  // no group: alone
  // A pick already at distance 1 beats the 95 of mid and is handed back, even though its entity is
  // outside the group.
  TerrainPick nearer{lone, 1.0f, {}, {}};
  EXPECT_EQ(nearest_stitched_terrain_hit(w(), all, low, ray, nearer).entity, lone);
}

}  // namespace
}  // namespace zub::editor::testing
