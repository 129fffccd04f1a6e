/*
 * Runs plan_shadow_volumes on small hand-built scenes and checks which lights and casters it
 * keeps, why it drops the others, and what it stores for each light. Most scenes share one camera
 * at the origin looking down -Z, so positions with negative z are in view. The usual path is to
 * build lights and casters with the helpers, adjust a few settings, plan, then compare the light
 * plans and the statistics. The geometric steps (near rectangle, caps, scissor, far plane and
 * volume length) are also called directly, and the hasher behind the cache keys is held to fixed
 * values.
 */
#include "zub/shadow/plan.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "zub/shadow/siphash.hpp"

namespace zub::shadow {
namespace {

// Camera at the origin looking down -Z; 90 degrees, near 0.1, far 100, Vulkan clip.
Mat4 perspective_view_proj(Vec3 eye = {0, 0, 0}) {
  Mat4 p;
  // Cleared first because the lines below write just the non-zero entries of the projection.
  for (float& v : p.m) v = 0;
  const float n = 0.1f, f = 100.0f;
  p.at(0, 0) = 1;
  p.at(1, 1) = -1;
  // With the next two entries, view z = -0.1 maps to depth 0 and z = -100 to depth 1, since w is
  // -z.
  p.at(2, 2) = f / (n - f);
  p.at(2, 3) = n * f / (n - f);
  p.at(3, 2) = -1;
  // Just the translation is written, so the product relies on a default Mat4 being the identity.
  Mat4 view;
  view.at(0, 3) = -eye.x, view.at(1, 3) = -eye.y, view.at(2, 3) = -eye.z;
  return p * view;
}

// Fields not set here keep their defaults, and tests change their own copy. The 800 x 600 size
// matters to the scissor test, whose pixel values follow from it.
ShadowView camera() {
  ShadowView v;
  v.view_projection = perspective_view_proj();
  v.width = 800;
  v.height = 600;
  return v;
}

// The id becomes entity.index, which planned_ids and ids_of read back.
VolumeLight point_light(uint32_t id, Vec3 position, float range, float brightness) {
  VolumeLight l;
  l.entity = {id, 0};
  l.kind = VolumeLightKind::Point;
  l.position = position;
  l.range = range;
  l.brightness = brightness;
  return l;
}
// Shines straight down. Kind, position and range are left at their defaults, so tests that treat
// this as a directional light depend on those.
VolumeLight sun(uint32_t id, bool main, float brightness = 1) {
  VolumeLight l;
  l.entity = {id, 0};
  l.direction = {0, -1, 0};
  l.brightness = brightness;
  l.main_light = main;
  return l;
}

// A cube of the given edge length centred on the position. Its bounding sphere has radius 0.866 *
// size, half the cube's diagonal, and the distances in the culling cases are chosen with that in
// mind.
VolumeCaster cube_at(uint32_t id, Vec3 at, float size = 1) {
  VolumeCaster c;
  c.entity = {id, 0};
  c.world.at(0, 0) = c.world.at(1, 1) = c.world.at(2, 2) = size;
  c.world.at(0, 3) = at.x, c.world.at(1, 3) = at.y, c.world.at(2, 3) = at.z;
  c.bounds_min = {-0.5f, -0.5f, -0.5f};
  c.bounds_max = {0.5f, 0.5f, 0.5f};
  // The count must not be 0, because a caster without triangles is culled.
  c.triangle_count = 12;
  c.edge_count = 18;
  return c;
}

// Keeps the plan's order, so comparing the result also checks priority and not just membership.
std::vector<uint32_t> planned_ids(const ShadowPlan& plan) {
  std::vector<uint32_t> ids;
  for (const LightPlan& lp : plan.light_plans) ids.push_back(lp.entity.index);
  return ids;
}
std::vector<uint32_t> ids_of(const std::vector<Entity>& entities) {
  std::vector<uint32_t> ids;
  for (Entity e : entities) ids.push_back(e.index);
  return ids;
}

// Cache keys must not depend on how the bytes were fed: whole words and a
// partial tail against the same bytes given in pieces of 1, 3 and 5.
TEST(SipHash13, PiecesHashAsOneWriteAndKeepTheKeys) {
  // The lengths sit on both sides of multiples of 8, where a whole word is completed or a tail is
  // left over. At length 0 the vector's data pointer may be null, so write has to accept that with
  // a size of 0.
  const std::pair<size_t, uint64_t> cases[] = {
      {0, 0xd1fba762150c532cull},  {1, 0x26144e6cff3ac45cull},  {7, 0xdf736fc88c20792aull},
      {8, 0x13c8df4ec019b503ull},  {9, 0xdfb5eb7cc3223b49ull},  {15, 0xbeba3cf576457485ull},
      {16, 0x610125500b21b982ull}, {17, 0xfa02bdcf2ab24ba9ull}, {63, 0x539a364b1819300aull},
      {64, 0x1e7822224874b116ull}, {100, 0xb9942dc417fefd64ull}};
  for (auto [size, expected] : cases) {
    std::vector<uint8_t> bytes(size);
    // 37 is odd, so the values do not repeat within 256 bytes and a dropped or swapped byte
    // changes the input: 11, 48, 85 and so on.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    SipHasher13 whole;
    whole.write(bytes.data(), size);
    EXPECT_EQ(whole.finish(), expected) << size << " bytes";
    SipHasher13 pieces;
    // Cycling through 1, 3 and 5 makes the pieces end at 1, 4, 9, 10, 13, 18, so writes start at
    // varying offsets within a word and some cross a word boundary.
    const size_t steps[] = {1, 3, 5};
    for (size_t at = 0, k = 0; at < size; ++k) {
      const size_t n = std::min(steps[k % 3], size - at);
      pieces.write(bytes.data() + at, n);
      at += n;
    }
    EXPECT_EQ(pieces.finish(), expected) << size << " bytes in pieces";
  }
}

TEST(ShadowPlan, LightPriorityAndLimit) {
  gamesys::shadow::ShadowSettings settings;
  struct Case {
    const char* name;
    std::vector<VolumeLight> lights;
    uint32_t max_lights;
    std::vector<uint32_t> planned;
    std::vector<uint32_t> skipped;
  };
  // Same place and range for all seven, so brightness alone decides the order: 2, 4, 6, 7, 3, 5,
  // 1.
  const std::vector<VolumeLight> seven{point_light(1, {0, 0, -5}, 3, 1), point_light(2, {0, 0, -5}, 3, 7),
                                       point_light(3, {0, 0, -5}, 3, 3), point_light(4, {0, 0, -5}, 3, 6),
                                       point_light(5, {0, 0, -5}, 3, 2), point_light(6, {0, 0, -5}, 3, 5),
                                       point_light(7, {0, 0, -5}, 3, 4)};
  // The limit is held between 1 and 4, which is why 0 still plans one light and 7 plans four.
  // Lights over the limit are listed as skipped in priority order, but a light outside the frustum
  // appears in neither list.
  const Case cases[] = {
      {"limit 0 plans one", seven, 0, {2}, {4, 6, 7, 3, 5, 1}},
      {"limit 7 plans four", seven, 7, {2, 4, 6, 7}, {3, 5, 1}},
      {"main light first", {point_light(1, {0, 0, -5}, 3, 50), sun(2, true, 0.1f)}, 4, {2, 1}, {}},
      {"ties keep input order", {sun(1, false), sun(2, false), sun(3, false)}, 2, {1, 2}, {3}},
      // 15 from the camera, range 5: factor 2, priority 1.5 against a 1.6 sun
      {"distance divides brightness", {point_light(1, {0, 0, -15}, 5, 3), sun(2, false, 1.6f)}, 4, {2, 1}, {}},
      {"outside the frustum is dropped", {point_light(1, {0, 0, 50}, 5, 9), sun(2, false)}, 1, {2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.max_volume_lights = c.max_lights;
    ShadowVolumeStats stats;
    // No casters are passed: a light is planned and counted even when nothing casts a shadow from
    // it.
    ShadowPlan plan = plan_shadow_volumes(camera(), c.lights, {}, settings, {}, stats);
    EXPECT_EQ(planned_ids(plan), c.planned);
    EXPECT_EQ(ids_of(plan.skipped_lights), c.skipped);
    // Channels follow plan order, so the light with the highest priority gets channel 0.
    for (size_t i = 0; i < plan.light_plans.size(); ++i) EXPECT_EQ(plan.light_plans[i].channel, i);
    EXPECT_EQ(stats.lights, c.planned.size());
  }
}

TEST(ShadowPlan, CasterCullingCounters) {
  struct Case {
    const char* name;
    VolumeCaster caster;
    gamesys::LightShadow shadow;
    VolumeLight light;
    uint32_t ShadowVolumeStats::*counter;  // nullptr: kept
  };
  // Both helpers change a copy, so near and the default shadow settings stay the same for the
  // other rows.
  auto with = [](VolumeCaster c, auto f) { f(c); return c; };
  auto shadow_with = [](auto f) { gamesys::LightShadow s; f(s); return s; };
  // Five units above near and well inside its range of 20. The caster at z = -40 is about 30.4
  // away, which is too far even with its radius added.
  const VolumeLight overhead = point_light(1, {0, 5, -10}, 20, 1);
  const VolumeCaster near = cube_at(10, {0, 0, -10});
  // Each row breaks one rule. Behind the camera the outcome depends on where the shadow falls: a
  // light at z = 5 throws it from a caster at z = 10 further back, so a moving caster is culled,
  // while a light at z = 12 throws it forward into view. A static caster in the first position is
  // kept all the same, and so is a moving one that has the light inside it.
  const Case cases[] = {
      {"kept", near, {}, overhead, nullptr},
      {"no shared layer", with(near, [](auto& c) { c.layers = 2; }), shadow_with([](auto& s) { s.caster_layers = 1; }),
       overhead, &ShadowVolumeStats::culled_layer},
      {"no triangles", with(near, [](auto& c) { c.triangle_count = 0; }), {}, overhead,
       &ShadowVolumeStats::culled_layer},
      {"dynamic without updates", with(near, [](auto& c) { c.dynamic = true; }),
       shadow_with([](auto& s) { s.dynamic_updates = false; }), overhead, &ShadowVolumeStats::static_only},
      {"NaN matrix", with(near, [](auto& c) { c.world.at(0, 3) = NAN; }), {}, overhead,
       &ShadowVolumeStats::fallback_invalid},
      {"beyond point range", cube_at(10, {0, 0, -40}), {}, overhead, &ShadowVolumeStats::culled_range},
      {"beyond max distance", near, shadow_with([](auto& s) { s.max_distance = 5; }), overhead,
       &ShadowVolumeStats::culled_distance},
      {"max distance 0 never culls", cube_at(10, {0, 0, -90}), shadow_with([](auto& s) { s.max_distance = 0; }),
       sun(1, true), nullptr},
      // radius ~0.866 * 0.577 = 0.5: culled at 50 (0.5 < 0.6), kept at 40
      {"small at 50, low", cube_at(10, {0, 0, -50}, 0.57735f), shadow_with([](auto& s) {
         s.quality = gamesys::ShadowQuality::Low;
       }), sun(1, true), &ShadowVolumeStats::culled_small},
      {"small at 40, low", cube_at(10, {0, 0, -40}, 0.57735f), shadow_with([](auto& s) {
         s.quality = gamesys::ShadowQuality::Low;
       }), sun(1, true), nullptr},
      {"high never culls for size", cube_at(10, {0, 0, -90}, 0.1f), {}, sun(1, true), nullptr},
      {"behind the camera, moving", with(cube_at(10, {0, 0, 10}), [](auto& c) { c.dynamic = true; }), {},
       point_light(1, {0, 0, 5}, 30, 1), &ShadowVolumeStats::culled_frustum},
      {"behind the camera, settled static", cube_at(10, {0, 0, 10}), {}, point_light(1, {0, 0, 5}, 30, 1), nullptr},
      {"behind the camera, shadow into view", with(cube_at(10, {0, 0, 10}), [](auto& c) { c.dynamic = true; }), {},
       point_light(1, {0, 0, 12}, 30, 1), nullptr},
      {"light inside the caster", with(cube_at(10, {0, 0, 10}, 4), [](auto& c) { c.dynamic = true; }), {},
       point_light(1, {0, 0, 10}, 30, 1), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VolumeLight light = c.light;
    light.shadow = c.shadow;
    ShadowVolumeStats stats;
    ShadowPlan plan = plan_shadow_volumes(camera(), std::span(&light, 1), std::span(&c.caster, 1), {}, {}, stats);
    // Stops the test here because the lines below index the first light plan. The light stays
    // planned even if its one caster was culled.
    ASSERT_EQ(plan.light_plans.size(), 1u);
    // Checking the whole set shows that a culled caster is counted under one reason and not under
    // a second as well. For a kept caster the expected counter is nullptr, which equals none of
    // these, so all must be 0.
    const uint32_t ShadowVolumeStats::*all[] = {
        &ShadowVolumeStats::culled_layer,    &ShadowVolumeStats::culled_range,  &ShadowVolumeStats::culled_distance,
        &ShadowVolumeStats::culled_frustum,  &ShadowVolumeStats::culled_small,  &ShadowVolumeStats::static_only,
        &ShadowVolumeStats::fallback_invalid};
    for (auto counter : all) EXPECT_EQ(stats.*counter, counter == c.counter ? 1u : 0u);
    EXPECT_EQ(plan.light_plans[0].casters.size(), c.counter ? 0u : 1u);
    EXPECT_EQ(stats.casters, c.counter ? 0u : 1u);
  }
}

TEST(ShadowPlan, SpotReachUsesTheConeWidenedByTheSphere) {
  VolumeLight spot = point_light(1, {0, 0, -10}, 20, 1);
  spot.kind = VolumeLightKind::Spot;
  spot.direction = {0, -1, 0};
  spot.cone_angle = 60;
  // At x = 9 the caster is about 10.3 away, inside the range of 20, so the cone has to reject it.
  // It lies about 61 degrees off the axis, against half the cone angle, 30, plus about 5 for its
  // sphere. At x = 2 it is about 22 degrees off and kept.
  for (auto [x, kept] : {std::pair{2.0f, true}, {9.0f, false}}) {
    VolumeCaster c = cube_at(10, {x, -5, -10});
    ShadowVolumeStats stats;
    ShadowPlan plan = plan_shadow_volumes(camera(), std::span(&spot, 1), std::span(&c, 1), {}, {}, stats);
    EXPECT_EQ(plan.light_plans[0].casters.size(), kept ? 1u : 0u) << x;
    EXPECT_EQ(stats.culled_range, kept ? 0u : 1u);
  }
}

TEST(ShadowPlan, BudgetKeepsTheNearest) {
  std::vector<VolumeCaster> casters;
  // 7 and 10 share no factor, so the casters take each distance from 3 to 12 once, in shuffled
  // order: caster 0 is at 3, caster 1 at 10, caster 3 at 4. Keeping the first few of the input
  // would fail.
  for (uint32_t i = 0; i < 10; ++i) casters.push_back(cube_at(i, {0, 0, -3.0f - float((i * 7) % 10)}));
  VolumeLight light = sun(1, true);
  gamesys::shadow::ShadowSettings settings;
  // A budget of 0 still keeps one caster, and one above the caster count keeps all ten.
  for (auto [budget, kept] : {std::pair{4u, 4u}, {0u, 1u}, {20u, 10u}}) {
    settings.caster_budget = budget;
    ShadowVolumeStats stats;
    ShadowPlan plan = plan_shadow_volumes(camera(), std::span(&light, 1), casters, settings, {}, stats);
    const std::vector<uint64_t>& got = plan.light_plans[0].casters;
    ASSERT_EQ(got.size(), kept);
    EXPECT_EQ(stats.fallback_budget, 10 - kept);
    // Caster i was placed at 3 + (i * 7) % 10, so the same formula turns a caster back into its
    // distance rank.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ((got[i] * 7) % 10, i) << "nearest first";
  }
}

TEST(ShadowPlan, LightConstants) {
  struct Case {
    const char* name;
    bool perspective;
    float extrusion;
    gamesys::SoftShadow soft;
    float intensity;
    float length;
    size_t samples;
    float weight;
  };
  // A length of 0 stands for an infinite volume. An orthographic view replaces it with its own
  // length, and an explicit distance is used as given. Each sample weighs intensity / samples with
  // intensity capped at 1: 0.8 over two samples gives 0.4, and 2 over one gives 1.
  const Case cases[] = {
      {"perspective, infinite", true, 0, {}, 1, 0, 1, 1},
      {"orthographic falls back", false, 0, {}, 1, 30, 1, 1},
      {"explicit length", true, 12, {}, 1, 12, 1, 1},
      {"soft with one sample gives two", true, 0, {true, 0.5f, 1}, 0.8f, 0, 2, 0.4f},
      {"soft samples capped at eight", true, 0, {true, 0.5f, 20}, 1, 0, 8, 0.125f},
      {"no light size, one sample", true, 0, {true, 0, 6}, 2, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShadowView view = camera();
    view.perspective = c.perspective;
    view.orthographic_length = 30;
    VolumeLight light = point_light(1, {0, 3, -5}, 10, 1);
    light.shadow.extrusion_distance = c.extrusion;
    light.shadow.soft = c.soft;
    light.shadow.intensity = c.intensity;
    // Above the allowed range on purpose: the plan must hold it at 1.
    light.shadow.volume_bias = 3;
    ShadowVolumeStats stats;
    ShadowPlan plan = plan_shadow_volumes(view, std::span(&light, 1), {}, {}, {}, stats);
    const LightPlan& lp = plan.light_plans[0];
    EXPECT_FLOAT_EQ(lp.extrusion_length, c.length);
    EXPECT_EQ(lp.samples.size(), c.samples);
    EXPECT_FLOAT_EQ(lp.samples[0].weight, c.weight);
    EXPECT_EQ(lp.bias, 1.0f);
    if (c.samples > 1) {
      EXPECT_NE(lp.samples[0].light.value, lp.samples[1].light.value);
      // Samples spread over a disc whose radius is half the light size, 0.25 here. The first lies
      // at sqrt(0.5 / samples) of that radius: 0.125 for two samples, 0.0625 for eight.
      EXPECT_NEAR(length(lp.samples[0].light.value - light.position), 0.25f * std::sqrt(0.5f / c.samples), 1e-4f);
    }
  }
}

TEST(ShadowPlan, CachedGroupsSettleAfterThirtyFramesAndKeysFollowMatrices) {
  VolumeLight light = sun(1, true);
  std::vector<VolumeCaster> casters{cube_at(10, {0, 0, -10}), cube_at(11, {2, 0, -10})};
  casters[1].dynamic = true;
  PlanHistory history;
  history.frame_number = 100;
  // Captures by reference, so each call sees the changes made to the light, the casters and the
  // history since the last one.
  auto plan = [&] {
    ShadowVolumeStats stats;
    return plan_shadow_volumes(camera(), std::span(&light, 1), casters, {}, history, stats);
  };
  ShadowPlan first = plan();
  // Refers into first, which has to stay alive because its keys are compared throughout the test.
  const SamplePlan& s = first.light_plans[0].samples[0];
  ASSERT_EQ(s.cached.casters.size(), 1u);
  // This is the position in casters, not the entity id, which is 10.
  EXPECT_EQ(s.cached.casters[0].index, 0u);
  EXPECT_TRUE(s.cached.cacheable);
  ASSERT_EQ(s.regenerated.casters.size(), 1u);
  EXPECT_FALSE(s.regenerated.cacheable);
  EXPECT_EQ(plan().light_plans[0].samples[0].cached.key, s.cached.key) << "nothing changed";

  // Frame 100 - 71 = 29, one frame short of the 30 a caster must have been still for before it
  // joins the cached group.
  history.caster_changes[{10, 0}] = {casters[0].world, 71, 100};  // moved 29 frames ago
  EXPECT_TRUE(plan().light_plans[0].samples[0].cached.casters.empty());
  history.caster_changes[{10, 0}].changed_frame = 70;  // 30 frames ago
  EXPECT_EQ(plan().light_plans[0].samples[0].cached.casters.size(), 1u);

  casters[0].world.at(0, 3) = 0.5f;
  // Copied, since the plan it comes from is destroyed at the end of the statement.
  const SamplePlan moved = plan().light_plans[0].samples[0];
  EXPECT_NE(moved.cached.key, s.cached.key);
  // The regenerated group holds just the second caster, so moving the first leaves its key alone.
  EXPECT_EQ(moved.regenerated.key, s.regenerated.key);

  light.shadow.static_caching = false;
  EXPECT_TRUE(plan().light_plans[0].samples[0].cached.casters.empty());
}

TEST(ShadowPlan, CapsWhereTheVolumeMayCutTheNearPlane) {
  const NearRect near = near_rectangle(perspective_view_proj(), false);
  EXPECT_NEAR(near[0].z, -0.1f, 1e-5f);
  EXPECT_NEAR(std::fabs(near[0].x), 0.1f, 1e-5f);
  // The first value tells the kinds apart: 1 with a position, 0 with a direction, as for the suns
  // below.
  const LightVector behind{1, {0, 0, 5}};
  struct Case {
    const char* name;
    LightVector light;
    Vec3 center;
    float radius;
    bool caps;
  };
  // Caps are needed when the caster's sphere can reach the space between the light and the near
  // rectangle. From (0, 3, 2.9) the slanted sun carries the shadow through (0, 0, -0.1), the
  // centre of the near rectangle, whereas (0, -5, -5.1) is on the same line but already beyond it.
  // With a zero direction nothing can be ruled out, so the answer is yes.
  const Case cases[] = {
      {"contains the near centre", behind, {0, 0, -0.3f}, 0.5f, true},
      {"far ahead, light behind the camera", behind, {0, 0, -20}, 1, false},
      {"between light and camera", behind, {0, 0, 2.5f}, 0.5f, true},
      {"beside the light's pyramid", behind, {5, 0, 2.5f}, 0.5f, false},
      {"slanted sun, caster towards the light", {0, {0, -1, -1}}, {0, 3, 2.9f}, 0.5f, true},
      {"slanted sun, caster away from it", {0, {0, -1, -1}}, {0, -5, -5.1f}, 0.5f, false},
      {"zero direction", {0, {0, 0, 0}}, {0, -5, -20}, 0.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(needs_caps(near, c.light, c.center, c.radius, 0.01f), c.caps);
  }
}

TEST(ShadowPlan, ScissorOfPositionalLights) {
  ShadowView view = camera();
  // Bounds are rounded outwards to whole pixels: 355.6 to 444.4 becomes 355 to 445, and 266.7 to
  // 333.3 becomes 266 to 334.
  auto in_front = light_scissor(view, {0, 0, -20}, 2, VolumeLightKind::Spot);
  ASSERT_TRUE(in_front);
  // corners at z -18 .. -22: x/w up to 2/18 -> pixels 400 +- 44.4
  EXPECT_EQ(*in_front, (ScissorRect{355, 266, 90, 68}));
  // The nearest x/w is 28/22, about 1.27, past the right edge at 1. A rectangle is still returned,
  // with its right side pulled in to 800.
  auto edge = light_scissor(view, {30, 0, -20}, 2, VolumeLightKind::Point);
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->x + int32_t(edge->width), 800) << "clamped to the view";
  // Some corners are at or behind the camera plane, where dividing by w gives no usable bound, so
  // there is no rectangle.
  EXPECT_FALSE(light_scissor(view, {0, 0, 0}, 2, VolumeLightKind::Point)) << "around the camera";
  EXPECT_FALSE(light_scissor(view, {0, 0, -20}, 2, VolumeLightKind::Directional));
}

// The plane a sun's volumes may end at: a face of the receivers' box the light leaves
// through, a little outside it, with the camera inside; the face that ends the casters'
// volumes soonest.
TEST(ShadowPlan, FarPlaneIsTheFaceOfTheReceiversBoxThatEndsTheVolumesSoonest) {
  using Box = std::array<Vec3, 2>;
  // All three casters are at height 0 and depth -10, so the distance to a floor or far side is the
  // same for each.
  const std::vector<Sphere> row{{{-4, 0, -10}, 0.9f}, {{0, 0, -10}, 0.9f}, {{4, 0, -10}, 0.9f}};
  struct Case {
    const char* name;
    std::optional<Box> box;
    Vec3 direction;
    bool perspective;
    std::optional<Vec3> normal;  // inward
  };
  const Box floor_below{Vec3{-10, -2, -40}, Vec3{10, 1, -2}};
  // Among the faces the light leaves through, the one reached first wins. In the low sun row the
  // far side is 2 / 0.98, about 2, along the light, and the floor 2 / 0.2 = 10. With floor_below
  // and the slanted sun the floor comes first, 2.5 against 50. With the box above the camera, the
  // floor plane would leave the camera outside, so there is no plane.
  const Case cases[] = {
      {"no box", std::nullopt, {0, -1, 0}, true, std::nullopt},
      {"sun straight down", floor_below, {0, -1, 0}, true, Vec3{0, 1, 0}},
      {"slanted sun leaves through the floor", floor_below, {0, -0.8f, -0.6f}, true, Vec3{0, 1, 0}},
      {"low sun leaves through the far side", Box{Vec3{-10, -2, -12}, Vec3{10, 1, -2}}, {0, -0.2f, -0.98f}, true,
       Vec3{0, 0, 1}},
      {"sun along the floor", floor_below, {1, 0, 0}, true, Vec3{-1, 0, 0}},
      {"camera below the box", Box{Vec3{-10, 1, -30}, Vec3{10, 3, -2}}, {0, -1, 0}, true, std::nullopt},
      {"orthographic", floor_below, {0, -1, 0}, false, std::nullopt},
      {"box turned inside out", Box{Vec3{10, 1, -2}, Vec3{-10, -2, -40}}, {0, -1, 0}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShadowView view = camera();
    view.receivers = c.box;
    view.perspective = c.perspective;
    const NearRect near = near_rectangle(view.view_projection, false);
    const std::optional<Plane> plane = volume_far_plane(view, near, c.direction, row);
    ASSERT_EQ(plane.has_value(), c.normal.has_value());
    if (!plane) continue;
    EXPECT_EQ(plane->n, *c.normal);
    // Every corner of the box inside, the nearest by no more than the step.
    float nearest = 1e9f;
    // The bits of n choose the larger or smaller bound per axis, so n = 5 is large x, small y,
    // large z.
    for (int n = 0; n < 8; ++n) {
      const Box& b = *c.box;
      const Vec3 corner{n & 1 ? b[1].x : b[0].x, n & 2 ? b[1].y : b[0].y, n & 4 ? b[1].z : b[0].z};
      nearest = std::min(nearest, dot(plane->n, corner) + plane->d);
    }
    EXPECT_GT(nearest, 0);
    // The plane may lie outside the box by at most 1/128 of its diagonal, about 0.34 for
    // floor_below.
    EXPECT_LE(nearest, length((*c.box)[1] - (*c.box)[0]) / 128);
    EXPECT_GT(dot(plane->n, view.camera_position) + plane->d, 0);
  }
}

// With the plane each volume is just long enough to carry its caster past it; a caster
// already past it, a positional light and a view without a box keep infinite volumes.
// The plane is part of the cached groups' key, and moves inside the box keep it.
TEST(ShadowPlan, VolumesOfASunEndPastTheFarPlane) {
  VolumeLight light = sun(1, true);
  // Unit length, so that the volume length found below can be used as a distance along it.
  light.direction = normalize(Vec3{0, -0.8f, -0.6f});
  // The third caster is far below the box's floor at -1, so its volume starts beyond the plane.
  std::vector<VolumeCaster> casters{cube_at(10, {0, 0, -10}), cube_at(11, {3, 2, -20}), cube_at(12, {0, -9, -10})};
  auto plan = [&](std::optional<std::array<Vec3, 2>> box, const VolumeLight& l) {
    ShadowView view = camera();
    view.receivers = box;
    ShadowVolumeStats stats;
    return plan_shadow_volumes(view, std::span(&l, 1), casters, {}, {}, stats);
  };
  const std::array<Vec3, 2> box{Vec3{-10, -1, -30}, Vec3{10, 3, -5}};
  // Kept in a variable because lp and sample refer into it until the end of the test.
  const ShadowPlan with_box = plan(box, light);
  const LightPlan& lp = with_box.light_plans[0];
  ASSERT_TRUE(lp.far_plane);
  EXPECT_EQ(lp.far_plane->n, (Vec3{0, 1, 0}));
  const LightVector& sample = lp.samples[0].light;
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Vec3 center = transform_point(casters[i].world, {0, 0, 0});
    const float radius = length(Vec3{1, 1, 1}) * 0.5f;
    const float along = volume_length(lp, sample, center, radius);
    EXPECT_GT(along, 0);
    const Vec3 end = center + light.direction * along;
    // At the end of the volume the sphere's centre is one radius behind the plane, so the sphere
    // just touches it from outside. For the first caster that takes at least (1 + 0.866) / 0.8,
    // about 2.33.
    EXPECT_NEAR(dot(lp.far_plane->n, end) + lp.far_plane->d + radius, 0, 1e-4f) << "wholly past, and no further";
  }
  // Here 0 means an infinite volume, not an empty one.
  EXPECT_EQ(volume_length(lp, sample, transform_point(casters[2].world, {0, 0, 0}), 0.87f), 0) << "already past";
  EXPECT_EQ(volume_length(plan(std::nullopt, light).light_plans[0], sample, {0, 0, -10}, 0.87f), 0) << "no box";
  const VolumeLight point = point_light(2, {0, 5, -10}, 50, 1);
  EXPECT_FALSE(plan(box, point).light_plans[0].far_plane);

  const uint64_t key = lp.samples[0].cached.key;
  EXPECT_NE(plan(std::nullopt, light).light_plans[0].samples[0].cached.key, key);
  // The floor drops by 0.01, while 1/128 of the box's diagonal is about 0.25, so the plane and
  // with it the key stay the same.
  EXPECT_EQ(plan(std::array<Vec3, 2>{Vec3{-10, -1.01f, -30}, Vec3{10, 3, -5}}, light).light_plans[0].samples[0].cached.key,
            key)
      << "a small move inside the step";
}

}  // namespace
}  // namespace zub::shadow
