/*
 * Checks the shadow volume helpers against tables of inputs and expected results, then the GPU
 * side with one real ShadowVolumes object. The helper tests for pool sizing, projection, scissors,
 * free ranges and debug lines need no device. The GPU test is one long sequence: it sets
 * frame_counter by hand and calls trim_shadow_caches, so that the caches empty in a known order
 * before the memory total is compared.
 */
#include "zub/shadow/vulkan.hpp"

#include <gtest/gtest.h>

#include "zub/graphics/test_device.hpp"

namespace zub::shadow {
namespace {

TEST(ShadowPool, BudgetIsClampedToTheRangeAndTheDevice) {
  constexpr uint64_t lavapipe_range = 128ull << 20;
  struct Case {
    uint32_t budget;
    uint64_t range;
    uint64_t vertices;
    bool clamped;
  };
  // A vertex takes 16 bytes, so a range of 128 MiB holds 134217728 / 16 = 8388608 vertices. A
  // budget outside 65536 to 67108864 is moved to the nearer limit, and that alone does not count
  // as clamped: the flag tells that the device range made the cut.
  const Case cases[] = {
      {0, lavapipe_range, 65536, false},
      {65536, lavapipe_range, 65536, false},
      {4194304, lavapipe_range, 4194304, false},
      {67108864, lavapipe_range, 8388608, true},
      {0xFFFFFFFFu, lavapipe_range, 8388608, true},
      {0xFFFFFFFFu, 1ull << 40, 67108864, false},
      {100000, 1ull << 20, 65536, true},  // a device smaller than the lowest budget
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.budget << " within " << c.range);
    PoolSize size = shadow_pool_size(c.budget, c.range);
    EXPECT_EQ(size.vertices, c.vertices);
    EXPECT_EQ(size.clamped_to_device, c.clamped);
    EXPECT_LE(size.vertices * 16, std::max<uint64_t>(c.range, 16));
  }
  EXPECT_EQ(clamped_vertex_budget(10), clamped_vertex_budget(20));
  EXPECT_NE(clamped_vertex_budget(100000), clamped_vertex_budget(200000));
}

TEST(InfiniteViewProj, MovesOnlyAPerspectiveFarPlane) {
  Mat4 p;
  for (float& v : p.m) v = 0;
  p.at(0, 0) = 1, p.at(1, 1) = -1, p.at(2, 2) = 100 / (0.1f - 100), p.at(2, 3) = 0.1f * 100 / (0.1f - 100);
  p.at(3, 2) = -1;
  Mat4 inf = infinite_view_proj(p, Mat4{});
  // With near 0.1 and far 100, p holds -1.001001 and -0.1001001 here. The replaced entries give a
  // depth of 0.999999 - 0.0999999 / d at distance d, which stays below 1 however far away a point
  // is.
  EXPECT_FLOAT_EQ(inf.at(2, 2), -0.999999f);
  EXPECT_NEAR(inf.at(2, 3), -0.1f * 0.999999f, 1e-6f);
  Mat4 ortho;
  ortho.at(2, 2) = -0.01f;
  EXPECT_EQ(infinite_view_proj(ortho, Mat4{}), ortho);
}

TEST(ReceiverScissor, KeepsInsideTheReceiversAndNeverEmptiesAnArea) {
  struct Case {
    const char* name;
    ScissorRect area;
    std::optional<ScissorRect> receivers;
    ScissorRect expected;
  };
  // A missing receivers value means no limit, while a rectangle of size 0 means that nothing
  // receives. The overlapping row covers x from 250 to 300 and y from 100 to 150, hence {250, 100,
  // 50, 50}. Without overlap one pixel at the area's corner is left, but an area that was empty
  // from the start is not enlarged.
  const Case cases[] = {
      {"anywhere", {0, 0, 640, 480}, std::nullopt, {0, 0, 640, 480}},
      {"a band", {0, 0, 640, 480}, ScissorRect{0, 200, 640, 80}, {0, 200, 640, 80}},
      {"overlapping a light's area", {100, 100, 200, 200}, ScissorRect{250, 0, 640, 150}, {250, 100, 50, 50}},
      {"apart from the area: its first pixel", {100, 100, 20, 20}, ScissorRect{300, 300, 10, 10}, {100, 100, 1, 1}},
      {"nothing receives", {0, 0, 640, 480}, ScissorRect{0, 0, 0, 0}, {0, 0, 1, 1}},
      {"an empty area stays empty", {5, 5, 0, 10}, ScissorRect{0, 0, 640, 480}, {5, 5, 0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(receiver_scissor(c.area, c.receivers), c.expected);
  }
}

TEST(PoolRanges, FreeMergesNeighboursAndTakeIsFirstFit) {
  // Pairs are first position and length. Freeing 10 to 19 touches both neighbours, so three pieces
  // become one.
  PoolRanges ranges{{0, 10}, {20, 10}};
  free_pool_range(ranges, 10, 10);
  EXPECT_EQ(ranges, (PoolRanges{{0, 30}})) << "between two free neighbours: one range";
  free_pool_range(ranges, 40, 0);
  EXPECT_EQ(ranges.size(), 1u) << "length 0 does nothing";
  free_pool_range(ranges, 50, 5);
  EXPECT_EQ(take_pool_range(ranges, 4), std::optional<uint64_t>{0});
  EXPECT_EQ(ranges, (PoolRanges{{4, 26}, {50, 5}}));
  EXPECT_EQ(take_pool_range(ranges, 26), std::optional<uint64_t>{4});
  EXPECT_EQ(ranges, (PoolRanges{{50, 5}})) << "a range used up is removed";
  // The longest free piece is 5, so 6 fails. A request for 0 succeeds with position 0, although
  // that position is taken.
  EXPECT_EQ(take_pool_range(ranges, 6), std::nullopt);
  EXPECT_EQ(take_pool_range(ranges, 0), std::optional<uint64_t>{0});
}

TEST(DebugLines, BoundsFollowTheCasterMatrix) {
  VolumeCasterJob still;
  still.bounds_min = {-1, -1, -1};
  still.bounds_max = {1, 1, 1};
  // Element 12 is the x translation, so the box from -1 to 1 lands between x 9 and 11.
  still.world.m[12] = 10;
  VolumeCasterJob moving = still;
  moving.animated = true;
  LightPlan lp;
  lp.shadow.debug = gamesys::ShadowDebug::Bounds;
  lp.casters = {1, 0, 9};  // an index past the list draws nothing
  const VolumeCasterJob casters[] = {still, moving};
  auto lines = debug_line_vertices(lp, casters);
  ASSERT_EQ(lines.size(), 48u) << "12 edges per listed caster";
  EXPECT_EQ(lines[0].r, 1.0f) << "the animated caster first, in orange";
  EXPECT_EQ(lines[24].r, 0.3f);
  for (const DebugLineVertex& v : lines) {
    EXPECT_TRUE(v.x == 9 || v.x == 11) << v.x;
    EXPECT_TRUE(std::fabs(v.y) == 1 && std::fabs(v.z) == 1);
    EXPECT_EQ(v.w, 1.0f);
  }
  // Corner 0 to corner 1 is the first edge: only x changes.
  EXPECT_EQ(lines[0].x, 9);
  EXPECT_EQ(lines[1].x, 11);
  EXPECT_EQ(lines[0].y, lines[1].y);
}

TEST(DebugLines, LightGizmoByKind) {
  struct Case {
    VolumeLightKind kind;
    float range;
    size_t vertices;
  };
  // The round gizmo is three circles of 48 segments with two vertices each, 288 in total, and a
  // spot adds eight cone lines for 304. Parallel lines are five segments, 10 vertices.
  const Case cases[] = {
      {VolumeLightKind::Point, 5, 3 * 48 * 2},
      {VolumeLightKind::Spot, 5, 3 * 48 * 2 + 8 * 2},
      {VolumeLightKind::Directional, 0, 5 * 2},
      {VolumeLightKind::Point, 0, 5 * 2},  // no range: drawn as parallel lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " range " << c.range);
    LightPlan lp;
    lp.shadow.debug = gamesys::ShadowDebug::Influence;
    lp.kind = c.kind;
    lp.range = c.range;
    lp.cone_angle = 60;
    lp.position = {1, 2, 3};
    lp.direction = {0, -2, 0};
    auto lines = debug_line_vertices(lp, {});
    ASSERT_EQ(lines.size(), c.vertices);
    EXPECT_EQ(lines[0].g, 0.9f);
    if (c.range > 0) {
      // Circles lie on the range sphere; cone lines run from the light to it.
      for (const DebugLineVertex& v : lines) {
        const float d = length(Vec3{v.x, v.y, v.z} - lp.position);
        EXPECT_TRUE(std::fabs(d - c.range) < 1e-4f || d < 1e-6f) << d;
      }
    }
    if (c.kind == VolumeLightKind::Spot) {
      const DebugLineVertex& tip = lines.back();
      EXPECT_NEAR(std::acos((lp.position.y - tip.y) / c.range), 30 * 3.14159265f / 180, 1e-4f)
          << "the cone's half angle about the direction";
    }
  }
  LightPlan off;
  EXPECT_TRUE(debug_line_vertices(off, {}).empty());
}

class ShadowVolumesTest : public graphics::testing::GpuTest {};

TEST_F(ShadowVolumesTest, CreatesWithinTheDeviceAndCachesGeometry) {
  gamesys::shadow::ShadowSettings settings;
  settings.vertex_budget = 67108864;
  auto made = create_shadow_volumes(gfx(), settings);
  ASSERT_TRUE(made) << made.error().chain();
  ShadowVolumes& s = *made;
  VkPhysicalDeviceProperties properties;
  vkGetPhysicalDeviceProperties(gfx().physical_device, &properties);
  EXPECT_LE(s.pool.size, properties.limits.maxStorageBufferRange);
  EXPECT_EQ(s.arena_first, s.pool_vertices / 2);
  EXPECT_EQ(s.free_commands.back(), 2u);

  const std::vector<Vec3> quad{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<uint32_t> indices{0, 1, 2, 0, 2, 3};
  // The two triangles share the edge from 0 to 2, which leaves 5 distinct edges. The outer four
  // belong to one triangle each, so the mesh is open.
  CasterGeometry open = prepare_caster_geometry(s, gfx(), 7, quad, indices, 0, std::nullopt);
  EXPECT_EQ(open.state, CasterState::Open);
  EXPECT_EQ(open.triangle_count, 2u);
  EXPECT_EQ(open.edge_count, 5u);
  s.frame_counter = 5;
  // Key 7 is answered from the cache, so the empty spans do not replace its geometry.
  prepare_caster_geometry(s, gfx(), 7, {}, {}, 0, std::nullopt);
  EXPECT_EQ(s.caster_geometry.at(7).last_used, 5u) << "a hit only moves the stamp";
  EXPECT_EQ(prepare_caster_geometry(s, gfx(), 8, quad, indices, 3, 6).state, CasterState::Unusable)
      << "range past the end";
  trim_shadow_caches(s, gfx());
  EXPECT_FALSE(s.caster_geometry.contains(8)) << "unusable entries go at the next trim";
  // Key 7 was last used at frame 5 and has now been idle for 601 frames. Its buffers wait in
  // retired_buffers first, because the GPU may still read them for frames in flight; by frame 610
  // they are gone.
  s.frame_counter = 606;
  trim_shadow_caches(s, gfx());
  EXPECT_FALSE(s.caster_geometry.contains(7));
  EXPECT_EQ(s.retired_buffers.size(), 3u) << "positions, triangles and edges";
  s.frame_counter = 610;
  trim_shadow_caches(s, gfx());
  EXPECT_TRUE(s.retired_buffers.empty());

  // Only the kept triangles' vertices go up, renumbered: the extrusion never reads
  // a vertex the triangles do not name.
  std::vector<Vec3> spread(10, Vec3{5, 5, 5});
  // The quad sits at places 1, 3, 5 and 7. The indices name none of the other six points, so 4 of
  // 10 vertices are kept.
  for (uint32_t i = 0; i < 4; ++i) spread[2 * i + 1] = quad[i];
  const std::vector<uint32_t> odd{1, 3, 5, 1, 5, 7};
  EXPECT_EQ(prepare_caster_geometry(s, gfx(), 9, spread, odd, 0, std::nullopt).triangle_count, 2u);
  const CasterGeometryEntry& kept = s.caster_geometry.at(9);
  ASSERT_TRUE(kept.positions && kept.triangles && kept.edges);
  EXPECT_EQ(kept.positions->size, 4 * caster_position_stride * sizeof(float));
  // Geometry that one storage binding of the device cannot hold casts nothing.
  const uint64_t device_range = s.max_storage_range;
  EXPECT_EQ(device_range, properties.limits.maxStorageBufferRange);
  s.max_storage_range = 40;  // the quad's edges take 80 bytes
  EXPECT_EQ(prepare_caster_geometry(s, gfx(), 10, quad, indices, 0, std::nullopt).state, CasterState::Unusable);
  s.max_storage_range = device_range;
  // Two trims are needed: the first drops the entries and retires their buffers, the second frees
  // those buffers, so that no geometry counts in the memory total below.
  s.frame_counter = 1300;
  trim_shadow_caches(s, gfx());
  s.frame_counter = 1310;
  trim_shadow_caches(s, gfx());
  EXPECT_TRUE(s.caster_geometry.empty());

  auto targets = view_targets_for(s, gfx(), 32, 16);
  ASSERT_TRUE(targets) << targets.error().chain();
  EXPECT_EQ((*targets)->generation, 1u);
  const uint64_t per_pixel = s.depth_stencil_format == VK_FORMAT_D32_SFLOAT_S8_UINT ? 12 : 8;
  EXPECT_EQ(shadow_memory_bytes(s), s.pool.size + s.indirect.size + s.alloc.size + s.debug.size +
                                        2 * s.frame_slots[0].readback->size + 32 * 16 * per_pixel)
      << "one 32 x 16 view, no geometry left";
  destroy_shadow_volumes(s, gfx());
}

}  // namespace
}  // namespace zub::shadow
