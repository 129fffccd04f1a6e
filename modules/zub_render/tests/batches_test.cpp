// Batching draw items into instanced draws.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zub/render/draw/batches.hpp"
#include "zub/render/frame.hpp"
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

// The camera at the origin looking along -Z through the default lens (25 degrees
// each side of the middle, near 0.05, far 500).
Mat4 lens() { return default_scene_view(1.0f).projection; }
constexpr float focal = 2.1445067f;

Mat4 moved(Vec3 t, float scale = 1) {
  Mat4 m;
  m.m[0] = m.m[5] = m.m[10] = scale;
  m.m[12] = t.x, m.m[13] = t.y, m.m[14] = t.z;
  return m;
}

TEST(DrawBatches, BoxOutsideViewOnlyWhenNoCornerCanRoundBackIn) {
  // A unit cube at z = -10 lies right of the view once its nearest-to-middle edge,
  // the far one at w = 10.5, is past x = w.
  const float edge = 0.5f + 10.5f / focal;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Mat4 not_finite = moved({0, 0, 5});
  not_finite.m[0] = nan;
  Mat4 endless = moved({0, 0, 5});
  endless.m[14] = inf;
  struct Row {
    const char* name;
    Mat4 model;
    bool outside;
  };
  const Row rows[] = {
      {"ahead", moved({0, 0, -10}), false},
      {"behind the eye", moved({0, 0, 5}), true},
      {"across the eye", moved({0, 0, 0}), false},
      // Depth near the far plane is so flat that a box just past it is within rounding.
      {"well past the far plane", moved({0, 0, -600}), true},
      {"just past the far plane", moved({0, 0, -501}), false},
      {"across the far plane", moved({0, 0, -500.2f}), false},
      {"right, clear of the edge", moved({edge * 1.001f, 0, -10}), true},
      {"right, reaching in", moved({edge * 0.999f, 0, -10}), false},
      {"right, out by rounding alone", moved({std::nextafter(std::nextafter(edge, inf), inf), 0, -10}), false},
      {"left, clear of the edge", moved({-edge * 1.001f, 0, -10}), true},
      {"above, clear", moved({0, edge * 1.001f, -10}), true},
      {"below, reaching in", moved({0, -edge * 0.999f, -10}), false},
      {"small and left", moved({-5, 0, -10}, 0.01f), true},
      {"mirrored and behind", moved({0, 0, 5}, -1), true},
      {"a matrix with NaN", not_finite, false},
      {"a matrix with infinity", endless, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(box_outside_view(lens(), row.model, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}), row.outside) << row.name;
  // The box is the shape's: a flat plane beside the view is out where a cube would reach in.
  EXPECT_TRUE(box_outside_view(lens(), moved({0, 0.75f, -1}), {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}));
  EXPECT_FALSE(box_outside_view(lens(), moved({0, 0.75f, -1}), {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}));
}

TEST(DrawBatches, InViewKeepsTheShapesThatMayShowAndEveryOtherKind) {
  auto at = [](DrawItem d, Vec3 t) {
    d.instance.model = moved(t);
    return d;
  };
  const Vec3 in{0, 0, -10}, out{0, 0, 5};
  const std::vector<DrawItem> items = {
      at(item("a", 1), in),  at(item("a", 2), out), at(item("a", 3), in),
      at(item("b", 4), out), at(item("b", 5), out),  // a batch all behind the eye goes
      at(item("c", 6), out), at(item("c", 7), in),   // one left of several
      // Only the boxes of built-in models are known: an imported mesh, a sprite's turned
      // quad, water and overlays are kept wherever they stand.
      at(item("d", 8, MeshKey::of_asset("m.zmodel")), out),
      at(item("e", 9, MeshKey::of_shape(gamesys::MeshShape::Quad), 0, DrawKind::Billboard), out),
      at(item("f", 10, MeshKey::water(), 0, DrawKind::WaterOrOverlay), out),
      at(item("g", 11, MeshKey::of_shape(gamesys::MeshShape::Sphere), 0, DrawKind::WaterOrOverlay), out),
  };
  const DrawBatches all = build_draw_batches(items, true);
  DrawBatches kept;
  kept.instances.push_back(Instance{});  // what `to` held stays in front
  append_batches_in_view(all, lens(), kept);
  EXPECT_EQ(tags(kept), (std::vector<float>{0, 1, 3, 7, 8, 9, 10, 11}));
  struct Expected {
    std::string texture;
    std::uint32_t first, count, gathered;
  };
  const Expected expected[] = {{"a", 1, 2, 3}, {"c", 3, 1, 2}, {"d", 4, 1, 1}, {"e", 5, 1, 1}, {"f", 6, 1, 1}, {"g", 7, 1, 1}};
  ASSERT_EQ(kept.batches.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const DrawBatch& b = kept.batches[i];
    EXPECT_EQ(b.item.texture, expected[i].texture) << i;
    EXPECT_EQ(b.first_instance, expected[i].first) << i;
    EXPECT_EQ(b.instance_count, expected[i].count) << i;
    EXPECT_EQ(b.gathered_count, expected[i].gathered) << i;
  }
  // Gathered with two, "c" is still drawn instanced with the one it keeps.
  EXPECT_TRUE(drawn_instanced(kept.batches[1]));
  EXPECT_FALSE(drawn_instanced(kept.batches[2]));
}

}  // namespace
}  // namespace zub::render
