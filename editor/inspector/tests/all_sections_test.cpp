// Every section of an entity that carries every built-in component, drawn for 100
// frames without input on in-range values: no write access, the capture unchanged.
#include <gtest/gtest.h>

#include <bit>

#include "inspector_frames.hpp"
#include "zub/editor/inspector/component_menu.hpp"
#include "zub/editor/inspector/object_sections.hpp"
#include "zub/gamesys/components/all.hpp"

namespace zub::editor::inspector {
namespace {

using namespace gamesys;

// A display tall enough for every open section.
struct AllSections : InspectorFrames {
  AllSections() : InspectorFrames(12000) {}
  // Stored values must already be in range: a section that pulls a value in would write to the
  // world and fail the test.
  void carry_everything(Entity x) {
    World& w = world();
    scene::Transform t;
    // If the section turned this into rounded angles and stored them again, the quaternion would
    // come back with different bits.
    t.rotation = quat_from_axis_angle(normalize(Vec3{0.2f, 0.7f, 0.4f}), 0.777f);  // no whole degrees
    t.translation = {0.5f, 1.25f, -2};
    w.insert(x, t);
    w.insert(x, Tags{{"Enemy", "Boss"}});
    w.insert(x, Model{});
    w.insert(x, Sprite{});
    w.insert(x, particles::ParticleEmitter{});
    w.insert(x, fog::FogEmitter{});
    w.insert(x, Camera{});
    w.insert(x, InterfaceAttachment{"ui/hud.xui"});
    Light light;
    light.kind = LightKind::Spot;
    light.cast_volumetric_shadows = true;
    light.shadow.technique = ShadowTechnique::Volume;
    light.shadow.soft.enabled = true;
    w.insert(x, light);
    w.insert(x, shadow::ShadowCaster{});
    w.insert(x, shadow::ShadowSettings{});
    terrain::Terrain land = new_terrain();
    land.resolution = 100;  // not in the list: kept as it is
    // One height per grid point, 100 × 100 = 10,000, to match the resolution above.
    land.heights.assign(100 * 100, 0.5f);
    w.insert(x, land);
    w.insert(x, fitted_collider(0));
    w.insert(x, physics::RigidBody{});
    physics::PathFollow path;
    path.points = {{0, 0, 0}, {1, 0, 1}};
    w.insert(x, path);
    w.insert(x, audio::AudioSource{});
    post::PostVolume volume;
    // These modes live in separate structs, so a list of pointers lets one loop switch them all
    // on.
    for (post::Override* mode : {&volume.effects.color.mode, &volume.effects.exposure.mode, &volume.effects.glow.mode,
                                 &volume.effects.focus.mode, &volume.effects.ambient.mode, &volume.effects.image.mode,
                                 &volume.effects.fog.mode})
      *mode = post::Override::On;  // every row drawn
    w.insert(x, volume);
    w.insert(x, bridge::Diagram{"diagrams/logic.zdiagram"});
    w.insert(x, Script{"scripts/missing.x", {{"Speed", 3.0}}});
    rig::Rig rig;
    rig.clips = {rig::RigClip{}};
    rig.autoplay = "Idle";
    rig.poses = {rig::RigPose{.name = "Rest"}};
    w.insert(x, rig);
  }
};

// Compares bit patterns because float equality treats 0.0 and -0.0 as the same, which would let a
// rewritten rotation pass.
bool same_bits(Quat a, Quat b) {
  return std::bit_cast<std::array<std::uint32_t, 4>>(a) == std::bit_cast<std::array<std::uint32_t, 4>>(b);
}

TEST_F(AllSections, HundredFramesWithoutInputWriteNothing) {
  // The loop below reassigns e, so the entity is kept under a name of its own.
  const Entity owner = e;
  carry_everything(owner);
  const Entity arm = scene::spawn_with_transform(world(), "Arm", scene::Transform{});
  scene::set_parent(world(), arm, owner, 0);
  world().insert(arm, rig::RigVolume{});
  // Read before the first frame, so a change made by that frame is caught as well.
  const Quat rotation = world().get<scene::Transform>(owner)->rotation;

  for (Entity shown : {owner, arm}) {
    SCOPED_TRACE(shown == owner ? "every component" : "rig volume");
    h.state->selected = e = shown;
    // One frame is drawn before the capture and the count, so both start from a section that has
    // been shown once.
    frame();
    const SceneFile capture = capture_editor_scene(world());
    // Catches a write that stores an equal value, which the comparison of captures would let
    // through.
    EXPECT_EQ(writes_over(100), 0u);
    EXPECT_TRUE(capture_editor_scene(world()) == capture);
    if (shown == arm) {
      EXPECT_TRUE(log.contains("Rig volume"));
    }
  }
  h.state->selected = e = owner;
  // The loop ended on the arm, so the owner is drawn again before its titles are looked up.
  frame();
  EXPECT_TRUE(same_bits(world().get<scene::Transform>(owner)->rotation, rotation));
  // "100 × 100" shows that a resolution missing from the drop-down list is displayed as it is. A
  // component added to carry_everything needs its title here, or its section could vanish
  // unnoticed.
  for (const char* title : {"Transform", "Model", "Sprite", "Particle Emitter", "Fog Emitter", "Camera", "Interface",
                            "Light", "Shadows", "Shadow Settings", "Terrain", "Collider", "Physics", "Path",
                            "Audio Source", "Post-Processing Volume", "Diagram", "Script", "Rig", "100 × 100",
                            "Shadow density", "POSES", "Rest"})
    EXPECT_TRUE(log.contains(title)) << title;
}

}  // namespace
}  // namespace zub::editor::inspector
