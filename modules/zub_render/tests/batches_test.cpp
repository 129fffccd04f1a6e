// Batching draw items into instanced draws.
#include <gtest/gtest.h>

#include "zub/render/draw/batches.hpp"
#include "zub/render/renderer_services.hpp"

namespace zub::render {
namespace {

DrawItem item(std::string texture, float tag, MeshKey mesh = MeshKey::of_shape(gamesys::MeshShape::Cube),
              std::uint32_t first = 0, DrawKind kind = DrawKind::Model) {
  DrawItem d;
  d.texture = std::move(texture);
  d.mesh = std::move(mesh);
  d.first_index = first;
  d.kind = kind;
  d.instance.color = {tag, 0, 0, 1};
  return d;
}

std::vector<float> tags(const DrawBatches& b) {
  std::vector<float> out;
  for (const Instance& i : b.instances) out.push_back(i.color.x);
  return out;
}

TEST(DrawBatches, MergeAnywhereOrOnlyNeighbours) {
  std::vector<DrawItem> items = {item("a", 1), item("b", 2), item("a", 3)};
  DrawBatches opaque = build_draw_batches(items, true);
  ASSERT_EQ(opaque.batches.size(), 2u);
  EXPECT_EQ(opaque.batches[0].item.texture, "a");
  EXPECT_EQ(opaque.batches[0].first_instance, 0u);
  EXPECT_EQ(opaque.batches[0].instance_count, 2u);
  EXPECT_EQ(opaque.batches[1].first_instance, 2u);
  EXPECT_EQ(tags(opaque), (std::vector<float>{1, 3, 2}));

  DrawBatches blended = build_draw_batches(items, false);
  ASSERT_EQ(blended.batches.size(), 3u);
  EXPECT_EQ(tags(blended), (std::vector<float>{1, 2, 3}));

  std::vector<DrawItem> runs = {item("a", 1), item("a", 2), item("b", 3)};
  EXPECT_EQ(build_draw_batches(runs, false).batches.size(), 2u);
  EXPECT_TRUE(build_draw_batches({}, true).batches.empty());
  EXPECT_TRUE(build_draw_batches({}, false).instances.empty());
}

TEST(DrawBatches, KeyFields) {
  struct Row {
    DrawItem a, b;
    bool same;
  };
  DrawItem with_count = item("", 1, MeshKey::of_asset("m.zmodel"), 0);
  with_count.index_count = 6;
  DrawItem other_count = with_count;
  other_count.index_count = 9;
  DrawItem shader = item("", 1);
  shader.fragment_shader = "s.spv";
  // Paths are equal by their text, wherever each was made.
  DrawItem same_shader = item("", 2);
  same_shader.fragment_shader = std::string("s") + ".spv";
  const std::string crate = std::string("textures/") + "crate.png";
  const Row rows[] = {
      {item("", 1, MeshKey::of_asset("m.zmodel"), 0), item("", 2, MeshKey::of_asset("m.zmodel"), 0), true},
      {item("", 1, MeshKey::of_asset("m.zmodel"), 0), item("", 1, MeshKey::of_asset("m.zmodel"), 6), false},
      {item("", 1, MeshKey::of_asset("m.zmodel")), item("", 1, MeshKey::of_asset("n.zmodel")), false},
      {item("", 1, MeshKey::of_shape(gamesys::MeshShape::Quad), 0, DrawKind::Billboard),
       item("", 1, MeshKey::of_shape(gamesys::MeshShape::Quad), 0, DrawKind::WaterOrOverlay), false},
      {item("", 1, MeshKey::of_deformed({1, 0})), item("", 1, MeshKey::of_deformed({1, 1})), false},
      {item("", 1, MeshKey::water()), item("", 5, MeshKey::water()), true},
      {with_count, other_count, false},
      {with_count, item("", 1, MeshKey::of_asset("m.zmodel"), 0), false},
      {shader, item("", 1), false},
      {shader, same_shader, true},
      {item(crate, 1), item("textures/crate.png", 2), true},
      {item(crate, 1), item("textures/crate.png ", 2), false},
      {item(crate, 1, MeshKey::of_asset(std::string("m") + ".zmodel")), item(crate, 2, MeshKey::of_asset("m.zmodel")), true},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    auto batches = build_draw_batches({rows[i].a, rows[i].b}, true);
    EXPECT_EQ(batches.batches.size(), rows[i].same ? 1u : 2u) << "row " << i;
  }
}

}  // namespace
}  // namespace zub::render
