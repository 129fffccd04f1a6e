// The Frame and Instance layouts and how frame_lights fills the lights and sky.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "render_fixture.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/render/draw/frame_lights.hpp"
#include "zub/render/frame.hpp"
#include "zub/sky/sky.hpp"

namespace zub::render {
namespace {

using gamesys::Light;
using gamesys::LightKind;

// Pins the byte layout that the uniforms are read with. The eight extra lights begin at 192 and
// take 64 bytes each, so the next field must begin at 192 + 8 * 64 = 704. The sizeof rows catch a
// field added at the end, which would move no other offset.
TEST(GpuRecords, OffsetsOfFrameInstanceAndExtraLight) {
  const std::pair<std::size_t, std::size_t> rows[] = {
      {offsetof(Frame, view_proj), 0},        {offsetof(Frame, camera_pos), 64},
      {offsetof(Frame, light_dir), 80},       {offsetof(Frame, light_color), 96},
      {offsetof(Frame, params), 112},         {offsetof(Frame, inv_view_proj), 128},
      {offsetof(Frame, lights), 192},         {offsetof(Frame, shadow_view_proj), 704},
      {offsetof(Frame, sky_top), 768},        {offsetof(Frame, sky_horizon), 784},
      {offsetof(Frame, sky_bottom), 800},     {offsetof(Frame, sky_sun), 816},
      {offsetof(Frame, ray_flags), 832},      {offsetof(Frame, volumetric_flags), 848},
      {offsetof(Frame, volume), 864},         {sizeof(Frame), 880},
      {offsetof(ExtraLight, position_range), 0}, {offsetof(ExtraLight, direction_outer), 16},
      {offsetof(ExtraLight, color_kind), 32}, {offsetof(ExtraLight, shadow_params), 48},
      {sizeof(ExtraLight), 64},               {offsetof(Instance, model), 0},
      {offsetof(Instance, color), 64},        {offsetof(Instance, extra), 80},
      {offsetof(Instance, surface), 96},      {offsetof(Instance, emission), 112},
      {sizeof(Instance), 128},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i].first, rows[i].second) << "row " << i;
}

// Gives the light a 60 degree cone whatever its kind, so that the spot test can expect the cosine
// of half of it. The entity is returned so that a test can alter the light or assign it a volume
// channel afterwards.
ecs::Entity light(ecs::World& w, LightKind kind, Vec3 color = {1, 1, 1}, bool shadows = true) {
  Light l;
  l.kind = kind;
  l.color = color;
  l.cast_shadows = shadows;
  l.cone_angle = 60;
  ecs::Entity e = testing::placed(w, {1, 2, 3});
  w.insert(e, l);
  return e;
}

// What shade() can reach, read as the shader reads the uniforms (NaN included).
TEST(ShadeNeeds, FollowTheShadersOwnTests) {
  struct Row {
    const char* what;
    void (*change)(Frame&);
    ShadeNeeds needs;
  };
  // Light number 1 is the main light and 2 to 9 are the eight extra slots, so 10 and 1.5 match
  // nothing. The extra-light loop ends at the first slot whose kind is below 0.5. A NaN kind fails
  // that comparison and lets the loop go on, whereas a light in slot 1 behind an empty slot 0 is
  // never reached.
  const Row rows[] = {
      {"the stand-in sun alone", [](Frame&) {}, {false, false}},
      {"shadow map of the main light", [](Frame& f) { f.light_dir.w = 1; }, {true, false}},
      {"shadow map of the last extra slot", [](Frame& f) { f.light_dir.w = 9; }, {true, false}},
      {"a number no light has", [](Frame& f) { f.light_dir.w = 10; }, {false, false}},
      {"between light numbers", [](Frame& f) { f.light_dir.w = 1.5f; }, {false, false}},
      {"NaN light number", [](Frame& f) { f.light_dir.w = std::nanf(""); }, {false, false}},
      {"volume mask", [](Frame& f) { f.volume.x = 1; }, {true, false}},
      {"ray scene", [](Frame& f) { f.ray_flags.y = 1; }, {true, false}},
      {"rays asked for without a ray scene", [](Frame& f) { f.ray_flags.x = 1; }, {false, false}},
      {"a directional extra light", [](Frame& f) { f.lights[0].color_kind.w = 1; }, {false, true}},
      {"a spot casting rays", [](Frame& f) { f.lights[0].color_kind.w = 3.5f; }, {false, true}},
      {"kind below a half", [](Frame& f) { f.lights[0].color_kind.w = 0.4f; }, {false, false}},
      {"negative kind", [](Frame& f) { f.lights[0].color_kind.w = -1; }, {false, false}},
      {"NaN kind does not stop the loop", [](Frame& f) { f.lights[0].color_kind.w = std::nanf(""); }, {false, true}},
      {"only a later slot set", [](Frame& f) { f.lights[1].color_kind.w = 2; }, {false, false}},
  };
  ecs::World w;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The frame is rebuilt for every row, so one row's change cannot leak into the next.
    Frame f = frame_lights(w, SceneView{});
    row.change(f);
    ShadeNeeds needs = shade_needs(f);
    EXPECT_EQ(needs.shadows, row.needs.shadows);
    EXPECT_EQ(needs.extra_lights, row.needs.extra_lights);
  }
}

TEST(FrameLights, NoLightsGiveTheStandInSun) {
  ecs::World w;
  Frame f = frame_lights(w, SceneView{});
  EXPECT_EQ(f.light_dir, (Vec4{-0.44943854f, -0.79900187f, -0.39950094f, 0}));
  EXPECT_EQ(f.light_color, (Vec4{1.05f, 1.05f, 1.05f, 1}));
  EXPECT_EQ(f.ray_flags, (Vec4{0, 0, 0.02f, 1}));
  EXPECT_EQ(f.volumetric_flags, (Vec4{0, 1, 0, 0}));
  for (const ExtraLight& l : f.lights) EXPECT_EQ(l.color_kind, Vec4{});
  EXPECT_EQ(f.volume, (Vec4{0, -1, 0, 0}));
  EXPECT_EQ(f.sky_top, (Vec4{0.08f, 0.16f, 0.35f, 0}));
  EXPECT_EQ(f.sky_bottom.w, 1.0f);
  EXPECT_EQ(f.params, (Vec4{1, 0, 0, 80}));
  EXPECT_EQ(f.camera_pos.w, 1.0f);
}

TEST(FrameLights, MainLightRuleAndExtraSlots) {
  {  // One point light: no main light, black sun, the point light in slot 0.
    ecs::World w;
    light(w, LightKind::Point);
    Frame f = frame_lights(w, SceneView{});
    EXPECT_EQ(f.light_color, (Vec4{0, 0, 0, 1}));
    EXPECT_EQ(f.lights[0].color_kind.w, 2.0f);
  }
  {  // The shadowed directional light wins over an earlier unshadowed one.
    ecs::World w;
    light(w, LightKind::Directional, {0.1f, 0.1f, 0.1f}, false);
    light(w, LightKind::Directional, {0.5f, 0.4f, 0.3f}, true);
    Frame f = frame_lights(w, SceneView{});
    // The loser is not dropped: it moves to extra slot 0 with kind 1, and the kind of 0 in slot 1
    // ends the list.
    EXPECT_NEAR(f.light_color.x, 0.5f, 1e-6f);
    EXPECT_NEAR(f.lights[0].color_kind.x, 0.1f, 1e-6f);
    EXPECT_EQ(f.lights[0].color_kind.w, 1.0f);
    EXPECT_EQ(f.lights[1].color_kind.w, 0.0f);
  }
  {  // A black shadowed light, then an unshadowed one: the first directional one.
    ecs::World w;
    light(w, LightKind::Directional, {0, 0, 0}, true);
    light(w, LightKind::Directional, {1, 1, 1}, false);
    Frame f = frame_lights(w, SceneView{});
    // Black disqualifies the first light from winning by its shadows, so the choice falls back to
    // the first directional light, which is that same black one. The white light therefore ends up
    // in an extra slot.
    EXPECT_EQ(f.light_color, (Vec4{0, 0, 0, 1}));
    EXPECT_NEAR(f.lights[0].color_kind.x, 1, 1e-6f);
  }
  {  // Ten spots: eight slots, in list order; cone 60 degrees gives cos 30.
    ecs::World w;
    // Red counts from 1 to 10, so each slot shows which spot filled it. The spots with red 9 and
    // 10 find no slot and are left out.
    for (int i = 0; i < 10; ++i) light(w, LightKind::Spot, {float(i + 1), 0, 0});
    Frame f = frame_lights(w, SceneView{});
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(f.lights[i].color_kind.x, float(i + 1), 1e-5f);
    // The shader is given the cosine of half the cone angle: 60 / 2 = 30 degrees, and cos 30 =
    // 0.8660254.
    EXPECT_NEAR(f.lights[0].direction_outer.w, 0.8660254f, 1e-6f);
    EXPECT_EQ(f.lights[0].shadow_params.z, -1.0f);
  }
  {  // A ray-traced point light.
    ecs::World w;
    ecs::Entity e = light(w, LightKind::Point);
    w.get_mut<Light>(e)->cast_rays = true;
    // Casting rays adds a half to the kind, so a point light goes from 2 to 2.5. The fraction
    // leaves the whole part readable as the kind.
    EXPECT_EQ(frame_lights(w, SceneView{}).lights[0].color_kind.w, 2.5f);
  }
}

TEST(FrameLights, SkyAndVolumeChannels) {
  ecs::World w;
  sky::SkyFrame sky;
  sky.active = true;
  sky.stars = 0.5f;
  sky.intensity = 2;
  sky.mode = 2;
  w.insert_resource(sky);
  ecs::Entity sun = light(w, LightKind::Directional);
  ecs::Entity lamp = light(w, LightKind::Point);
  light(w, LightKind::Point);
  Frame f = frame_lights(w, SceneView{});
  EXPECT_EQ(f.sky_top.w, 1.0f);
  EXPECT_EQ(f.sky_horizon.w, 0.5f);
  EXPECT_EQ(f.sky_bottom.w, 2.0f);
  EXPECT_EQ(f.sky_sun.w, 2.0f);
  // The channels are listed in another order than the lights, so they must be matched by entity.
  // The sun is the main light and its channel goes to volume.y. The lamp is in extra slot 0 and
  // gets its channel in shadow_params.z, while the second point light keeps -1, meaning no
  // channel.
  const VolumeChannel channels[] = {{lamp, 2}, {sun, 1}};
  apply_volume_channels(f, w, channels);
  EXPECT_EQ(f.volume.x, 1.0f);
  EXPECT_EQ(f.volume.y, 1.0f);
  EXPECT_EQ(f.volume.z, 65535.0f);
  EXPECT_EQ(f.lights[0].shadow_params.z, 2.0f);
  EXPECT_EQ(f.lights[1].shadow_params.z, -1.0f);
}

TEST(FrameLights, ViewProjectionAndItsInverse) {
  SceneView v;
  // A scale of 2 in the projection and a shift of 5 in the view tell the order of multiplication:
  // projection times view gives 2 * 5 = 10, the reverse would give 5. The inverse undoes x' = 2x +
  // 10 as x = 0.5x' - 5.
  v.projection.at(0, 0) = 2;
  v.view.at(0, 3) = 5;
  Frame f = frame_lights(ecs::World{}, v);
  EXPECT_EQ(f.view_proj.at(0, 3), 10.0f);
  EXPECT_EQ(f.inv_view_proj.at(0, 0), 0.5f);
  EXPECT_EQ(f.inv_view_proj.at(0, 3), -5.0f);
}

TEST(FrameLights, SingularViewFallsBackToTheDefaultView) {
  SceneView v;
  // An all-zero projection makes the product impossible to invert. The matrix and the camera
  // position must then both come from the default view, since mixing the two would place the eye
  // wrongly for lighting.
  v.projection = Mat4{{0}};
  Frame f = frame_lights(ecs::World{}, v);
  EXPECT_EQ(f.view_proj, mat4_mul(default_scene_view(1)));
  EXPECT_EQ(f.camera_pos, (Vec4{0, 2, 8, 1}));
  for (float x : f.inv_view_proj.m) EXPECT_TRUE(std::isfinite(x));
}

}  // namespace
}  // namespace zub::render
