/*
 * Checks how post volumes in a world turn into an ordered list of passes and the uniform values
 * they read. Most tests spawn volumes with add_volume, let plan_at propagate transforms and build
 * the plan, then compare entries, slots and settings. The influence and blending tests skip the
 * world and call VolumeEntry::make, influence and Settings::apply directly, so their numbers
 * depend on one step alone. Each test builds its own worlds and shares no state with the others.
 */
#include "zub/post/plan.hpp"

#include <gtest/gtest.h>

#include "zub/gamesys/features.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::post {
namespace {

using gamesys::post::Override;
using gamesys::post::VolumeAffect;
using gamesys::post::VolumeShape;
using ecs::Entity;

// A volume with every group on Inherit.
PostVolume inherit_volume(VolumeShape shape, VolumeAffect affect = VolumeAffect::Camera) {
  // Weight and blend distance keep their defaults, which the sphere case below relies on.
  PostVolume v;
  v.shape = shape;
  v.affect = affect;
  return v;
}

Entity add_volume(ecs::World& world, const PostVolume& volume, Vec3 at = {}, Vec3 scale = {1, 1, 1}) {
  // {0, 0, 0, 1} is the identity rotation, so scale alone sets a shape's extent along the world
  // axes.
  Entity e = scene::spawn_with_transform(world, "volume", {at, {0, 0, 0, 1}, scale});
  world.insert(e, volume);
  return e;
}

std::optional<PostPlan> plan_at(ecs::World& world, Vec3 camera_position = {}, uint32_t w = 64, uint32_t h = 32) {
  // Runs on every call because tests add volumes between plans, and a new volume's world matrix
  // has to be current before planning.
  scene::propagate_transforms(world);
  PostCamera camera;
  camera.position = camera_position;
  return plan(world, camera, w, h);
}

std::vector<std::string_view> entries(const PostPlan& p) {
  std::vector<std::string_view> out;
  // Plan order is kept, so comparing this list checks the sequence as well as the presence of
  // passes.
  for (const PostPass& pass : p.passes) out.push_back(pass.entry);
  return out;
}

TEST(PostPlan, NoVolumesOrNoActiveEffectGivesNoPlan) {
  ecs::World world;
  EXPECT_FALSE(plan_at(world));
  add_volume(world, inherit_volume(VolumeShape::Global));
  EXPECT_FALSE(plan_at(world));
  // On is not enough to make a pass: an exposure of 2^0 multiplies by 1, so the group counts as
  // inactive.
  PostVolume neutral = inherit_volume(VolumeShape::Global);
  neutral.effects.exposure = {Override::On, 0.0f, Tonemap::None};
  add_volume(world, neutral);
  EXPECT_FALSE(plan_at(world)) << "ev 0 without tone mapping changes nothing";
}

TEST(PostPlan, SingleExposureVolumeIsOneFinalPass) {
  ecs::World world;
  PostVolume v = inherit_volume(VolumeShape::Global);
  v.effects.exposure = {Override::On, 1.0f, Tonemap::None};
  add_volume(world, v);
  auto p = plan_at(world);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->passes.size(), 1u);
  const PostPass& pass = p->passes[0];
  EXPECT_EQ(pass.entry, "fs_final");
  EXPECT_EQ(pass.target, PostSlot::output());
  EXPECT_EQ(pass.input_a, PostSlot::scene());
  EXPECT_EQ(pass.input_b, PostSlot::none());
  EXPECT_EQ(p->post.base.exposure.x, 1.0f);
  // z is 0 because there is no glow, so fs_final skips its second input. 64 and 32 are powers of
  // two, which makes the reciprocals exact and plain equality possible.
  EXPECT_EQ(pass.block.a, (Vec4{1.0f / 64, 1.0f / 32, 0, 1}));
  EXPECT_EQ(p->post.screen, (Vec4{64, 32, 1.0f / 64, 1.0f / 32}));
  EXPECT_EQ(p->post.shadow_view_proj, Mat4::identity());
}

TEST(PostPlan, InfluenceOfABoxWithBlendDistance) {
  struct Case {
    float blend;
    float outside;
    float expected;
  };
  // One unit outside with blend 2 gives 1 - 1/2 = 0.5, which the smooth curve leaves at 0.5, times
  // weight 0.8 is 0.4. Blend 0 is a hard edge: full weight on the surface, nothing 0.01 beyond it.
  for (Case c : {Case{2, 0, 0.8f}, {2, 1, 0.4f}, {2, 2, 0}, {2, 3, 0}, {0, 0, 0.8f}, {0, 0.01f, 0}}) {
    SCOPED_TRACE(testing::Message() << "blend " << c.blend << " outside " << c.outside);
    PostVolume v = inherit_volume(VolumeShape::Box);
    v.blend_distance = c.blend;
    v.weight = 0.8f;
    Mat4 world;
    world.at(0, 0) = 4, world.at(1, 1) = 4, world.at(2, 2) = 4;  // half extent 2
    VolumeEntry e = VolumeEntry::make(v, world, 0);
    EXPECT_NEAR(influence(e, {2 + c.outside, 0, 0}), c.expected, 1e-5f);
  }
  PostVolume sphere = inherit_volume(VolumeShape::Sphere);
  Mat4 world;
  // The largest scale, 6, is the diameter. The point at z = 4 is therefore 1 outside radius 3,
  // although the z scale is only 1.
  world.at(0, 0) = 2, world.at(1, 1) = 6, world.at(2, 2) = 1;
  VolumeEntry e = VolumeEntry::make(sphere, world, 0);
  EXPECT_EQ(e.radius, 3.0f) << "diameter of the largest scale";
  EXPECT_NEAR(influence(e, {0, 0, 4}), 0.5f, 1e-5f);  // 1 outside, blend 2
}

// 1e19 still fits when squared, but the product of three such axes, 1e57, does not; 1e20 and 1e30
// overflow already when squared.
TEST(PostPlan, HugeShapesStillHoldTheCamera) {
  // Axes past 1.8e19 overflow a float when squared; the shape must keep its extent.
  for (float side : {1e19f, 1e20f, 1e30f}) {
    SCOPED_TRACE(side);
    for (VolumeShape shape : {VolumeShape::Box, VolumeShape::Sphere}) {
      PostVolume v = inherit_volume(shape);
      v.weight = 0.8f;
      Mat4 world;
      world.at(0, 0) = side, world.at(1, 1) = side, world.at(2, 2) = -side;  // mirrored too
      world.at(0, 3) = 5;
      VolumeEntry e = VolumeEntry::make(v, world, 0);
      // The tolerance grows with the side, since neighbouring floats at this size lie far more
      // than 1e-5 apart.
      EXPECT_NEAR(e.half.x, side / 2, side * 1e-6f);
      EXPECT_NEAR(influence(e, {0, 0, 0}), 0.8f, 1e-5f);
      EXPECT_NEAR(influence(e, {1000, -3, 7}), 0.8f, 1e-5f);
    }
  }
}

TEST(PostPlan, ApplyBlendsByModeAndSwitchesAtHalf) {
  PostEffects fx;
  fx.exposure = {Override::On, 2.0f, Tonemap::Filmic};
  fx.glow = {Override::Off, 0.2f, 5, 0.1f};
  // Max distance -5, shadow strength 12 and shadow density -1 lie out of range on purpose. Limits
  // apply before blending: at t = 0.4 strength is 1 + 7 * 0.4 = 3.8, whereas blending towards 12
  // and clamping afterwards would give 5.4.
  fx.fog = {Override::On, 1.0f, {0, 0, 0}, 2.0f, -5.0f, 20, 12.0f, -1.0f};
  struct Case {
    float t;
    float ev;
    Tonemap tonemap;
  };
  for (Case c : {Case{0.4f, 0.8f, Tonemap::None}, {0.5f, 1.0f, Tonemap::Filmic}, {1.5f, 2.0f, Tonemap::Filmic},
                 {0.0f, 0.0f, Tonemap::None}}) {
    SCOPED_TRACE(c.t);
    Settings s;
    // A start above zero is needed for the fade of the Off group to show.
    s.glow_intensity = 1;
    s.apply(fx, c.t);
    // Mirrors the upper limit inside apply: t = 1.5 must give the same result as t = 1.
    float t = std::min(c.t, 1.0f);
    EXPECT_FLOAT_EQ(s.ev, c.ev);
    EXPECT_EQ(s.tonemap, c.tonemap);
    EXPECT_FLOAT_EQ(s.glow_intensity, 1 - t);
    EXPECT_FLOAT_EQ(s.glow_threshold, 1.0f) << "off touches only the intensity";
    EXPECT_FLOAT_EQ(s.fog_max_distance, 100 - 100 * t) << "max distance blends to max(value, 0)";
    EXPECT_FLOAT_EQ(s.fog_shadow_strength, 1 + 7 * t) << "clamped to 8";
    EXPECT_FLOAT_EQ(s.fog_shadow_density, 1 - t) << "clamped to 0";
    EXPECT_FLOAT_EQ(s.fog_tint.x, 1 - t);
  }
}

TEST(PostPlan, ApplicationOrder) {
  ecs::World world;
  PostVolume big = inherit_volume(VolumeShape::Box);
  big.effects.color = {Override::On, 0.2f, 1, 0};
  PostVolume small = big;
  small.effects.color.saturation = 0.6f;
  // The small box is added first, so hierarchy order alone would end at 0.2; 0.6 shows that size
  // decides before it. The camera at the origin is inside both boxes, and the last one applied
  // replaces the value fully.
  add_volume(world, small, {}, {2, 2, 2});
  add_volume(world, big, {}, {8, 8, 8});
  auto p = plan_at(world);
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->camera.saturation, 0.6f) << "the smaller box is applied last";

  ecs::World globals;
  PostVolume first = inherit_volume(VolumeShape::Global);
  first.effects.color = {Override::On, 0.3f, 1, 0};
  PostVolume second = first;
  second.effects.color.saturation = 0.7f;
  add_volume(globals, first);
  Entity later = add_volume(globals, second);
  EXPECT_FLOAT_EQ(plan_at(globals)->camera.saturation, 0.7f) << "hierarchy order";
  // The later volume now goes first, so the earlier one has the last word with 0.3.
  globals.get_mut<PostVolume>(later)->priority = -1;
  EXPECT_FLOAT_EQ(plan_at(globals)->camera.saturation, 0.3f) << "lower priority goes first";
}

TEST(PostPlan, ObjectVolumesKeepTheFirstEightInApplicationOrder) {
  ecs::World world;
  for (int i = 0; i < 9; ++i) {
    PostVolume v = inherit_volume(VolumeShape::Box, VolumeAffect::Objects);
    // Priorities run from 8 down to 0, so i = 8 lands in slot 0, i = 1 in slot 7, and i = 0 finds
    // no slot left.
    v.priority = 8 - i;  // the first added is applied last
    v.effects.color = {Override::On, float(i), 1, 0};
    add_volume(world, v, {float(i) * 10, 0, 0});
  }
  PostVolume as_camera = inherit_volume(VolumeShape::Global, VolumeAffect::Objects);
  as_camera.effects.exposure = {Override::On, 1, Tonemap::None};
  add_volume(world, as_camera);
  // The camera stands far from all nine boxes: object volumes are kept wherever it is, as the
  // shader tests them per pixel.
  auto p = plan_at(world, {500, 0, 0});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->post.info.x, 8.0f);
  EXPECT_EQ(p->post.objects[0].p.color.x, 8.0f) << "lowest priority first";
  EXPECT_EQ(p->post.objects[7].p.color.x, 1.0f) << "the highest priority is dropped";
  // 1 marks an On group and 0 an inherited one, as apply_volume in the shader reads them.
  EXPECT_EQ(p->post.objects[0].modes_a, (Vec4{1, 0, 0, 0}));
  EXPECT_EQ(p->camera.ev, 1.0f) << "a global Objects volume acts on the camera";
}

TEST(PostPlan, EveryEffectOnGivesEighteenPasses) {
  ecs::World world;
  PostVolume v = inherit_volume(VolumeShape::Global);
  v.effects.ambient.mode = Override::On;
  v.effects.focus.mode = Override::On;
  v.effects.fog = {Override::On, 0.2f};
  v.effects.glow.mode = Override::On;
  v.effects.image.mode = Override::On;
  add_volume(world, v);
  // A height of 1 cannot be halved, which tests that small bloom targets stop at one pixel.
  auto p = plan_at(world, {}, 100, 1);
  ASSERT_TRUE(p);
  // 3 ambient passes, focus, fog, prefilter, 5 down, 5 up, final and image add up to 18.
  const std::vector<std::string_view> expected{
      "fs_ao", "fs_ao_blur", "fs_ao_apply", "fs_dof", "fs_fog", "fs_bloom_prefilter", "fs_bloom_down",
      "fs_bloom_down", "fs_bloom_down", "fs_bloom_down", "fs_bloom_down", "fs_bloom_up", "fs_bloom_up",
      "fs_bloom_up", "fs_bloom_up", "fs_bloom_up", "fs_final", "fs_image"};
  EXPECT_EQ(entries(*p), expected);
  // The colour targets alternate A, B, A, so no pass reads the texture it is writing.
  EXPECT_EQ(p->passes[2].target, PostSlot::of(T_COLOR_A));
  EXPECT_EQ(p->passes[3].target, PostSlot::of(T_COLOR_B));
  EXPECT_EQ(p->passes[4].target, PostSlot::of(T_COLOR_A));
  EXPECT_EQ(p->passes[5].input_a, PostSlot::of(T_COLOR_A));
  // The first upsample filters the smallest level, 9, and adds the next larger one, 8.
  EXPECT_EQ(p->passes[11].input_a, PostSlot::of(9));
  EXPECT_EQ(p->passes[11].target, PostSlot::of(14));
  EXPECT_EQ(p->passes[11].input_b, PostSlot::of(8));
  EXPECT_EQ(p->passes[15].target, PostSlot::of(T_BLOOM_UP_1));
  // With an image pass following, the final pass writes to a colour target instead of the output.
  EXPECT_EQ(p->passes[16].target, PostSlot::of(T_COLOR_B));
  EXPECT_EQ(p->passes[16].input_b, PostSlot::of(T_BLOOM_UP_1));
  EXPECT_EQ(p->passes[16].block.a.z, 1.0f);
  EXPECT_EQ(p->passes[17].target, PostSlot::output());
  EXPECT_EQ(p->passes[17].input_a, PostSlot::of(T_COLOR_B));
  EXPECT_EQ(target_extent(9, 100, 1), (Extent{1, 1}));
  EXPECT_EQ(p->passes[10].block.dst.x, 1.0f);
}

TEST(PostPlan, IgnoresInactiveAndSwitchedOffVolumes) {
  PostVolume v = inherit_volume(VolumeShape::Global);
  v.effects.exposure = {Override::On, 1, Tonemap::None};
  for (const char* name : {"PostVolume", "postvolume", "inactive"}) {
    SCOPED_TRACE(name);
    ecs::World world;
    Entity e = add_volume(world, v);
    // string_view compares characters; == on the two char pointers would compare addresses.
    if (std::string_view(name) == "inactive") world.insert(e, scene::Inactive{});
    else gamesys::set_feature_disabled(world, e, name, true);
    EXPECT_FALSE(plan_at(world));
  }
}

}  // namespace
}  // namespace zub::post
