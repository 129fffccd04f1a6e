/*
 * Tests the per-entity feature switches, the searches for the active camera and the scene's shadow
 * settings, and three helpers that need no world. The world tests build a small hierarchy, then
 * switch off one entity after another, so each expectation depends on the changes made above it.
 * The helpers are checked with tables of input and expected answer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::gamesys {
namespace {

using ecs::Entity;
using shadow::ShadowCaster;
using shadow::ShadowSettings;

Entity root(ecs::World& w, const char* name) { return scene::spawn_with_transform(w, name, {}); }
// Appends after the existing children, so the order of the calls is the sibling order that the
// camera test relies on.
Entity child(ecs::World& w, Entity parent, const char* name) {
  Entity e = root(w, name);
  scene::set_parent(w, e, parent, scene::append_position);
  return e;
}
// Writes the names as given, without going through set_feature_disabled, so tests can plant odd
// entries such as an empty name or one with a trailing space.
void disable(ecs::World& w, Entity e, std::vector<std::string> names) { w.insert(e, DisabledFeatures{std::move(names)}); }

TEST(FeatureNames, MatchIgnoringAsciiCase) {
  struct Row {
    const char* listed;
    const char* asked;
    bool match;
  };
  // The whole name has to match: a shorter name or an extra space fails. Only ASCII letters are
  // folded, so "ü" and "Ü" stay different.
  const Row rows[] = {
      {"physics", "Physics", true}, {"PHYSICS", "physics", true}, {"physic", "Physics", false},
      {"physics ", "Physics", false}, {"Ünï", "Ünï", true}, {"ü", "Ü", false}, {"", "", true},
  };
  for (const Row& r : rows) {
    ecs::World w;
    Entity e = w.spawn();
    // "Fog" comes first so that a match has to be found beyond the first entry.
    disable(w, e, {"Fog", r.listed});
    EXPECT_EQ(feature_disabled(w, e, r.asked), r.match) << r.listed << " / " << r.asked;
  }
  ecs::World w;
  // An entity without the component has nothing disabled.
  EXPECT_FALSE(feature_disabled(w, w.spawn(), "Physics"));
}

TEST(FeatureNames, SetFeatureDisabled) {
  ecs::World w;
  Entity e = w.spawn();
  disable(w, e, {"Audio", "Fog"});
  set_feature_disabled(w, e, "audio", true);
  // "Audio" is gone and "audio" stands at the end: disabling again replaces the old spelling
  // instead of leaving the list as it was.
  EXPECT_EQ(w.get<DisabledFeatures>(e)->names, (std::vector<std::string>{"Fog", "audio"}));
  set_feature_disabled(w, e, "AUDIO", false);
  set_feature_disabled(w, e, "FOG", false);
  // Removing the last name removes the component too, so no empty list stays behind.
  EXPECT_FALSE(w.has<DisabledFeatures>(e));
  set_feature_disabled(w, e, "Model", false);  // nothing to remove, nothing added
  EXPECT_FALSE(w.has<DisabledFeatures>(e));
  set_feature_disabled(w, e, "Model", true);
  set_feature_disabled(w, e, "model", true);  // no duplicate
  EXPECT_EQ(w.get<DisabledFeatures>(e)->names, (std::vector<std::string>{"model"}));
}

TEST(ActiveCamera, HierarchyOrderAndSkips) {
  ecs::World w;
  EXPECT_FALSE(find_active_camera(w));
  Entity a = root(w, "a");
  Entity b = root(w, "b");
  // The root order is the reverse of the spawn order, so a search that merely followed creation
  // would find the wrong camera.
  w.insert(a, scene::RootOrder{1});
  w.insert(b, scene::RootOrder{0});
  Entity a_cam = child(w, a, "a cam");
  Entity b_first = child(w, b, "b first");
  Entity b_first_cam = child(w, b_first, "b first cam");
  Entity b_second_cam = child(w, b, "b second cam");
  for (Entity e : {a_cam, b_first_cam, b_second_cam}) w.insert(e, Camera{});
  Entity loose = w.spawn();  // no Transform, no Parent: never visited
  w.insert(loose, Camera{});

  // b comes first in root order; within b an earlier child's subtree wins.
  EXPECT_EQ(find_active_camera(w), b_first_cam);
  // The camera's own entity is untouched; being below an inactive parent is enough to skip it.
  w.insert(b_first, scene::Inactive{});
  EXPECT_EQ(find_active_camera(w), b_second_cam);
  // Disabling the feature by name, in any case, passes the camera over, and the search moves on to
  // the next root.
  disable(w, b_second_cam, {"CAMERA"});
  EXPECT_EQ(find_active_camera(w), a_cam);
  w.get_mut<Camera>(a_cam)->active = false;
  EXPECT_FALSE(find_active_camera(w));
  // Switched back on so that the last result can only come from the Inactive put on its root. The
  // loose camera is still there and still not found.
  w.get_mut<Camera>(a_cam)->active = true;
  w.insert(a, scene::Inactive{});  // grandparent-level switch-off
  EXPECT_FALSE(find_active_camera(w));
}

TEST(ShadowQueries, EffectiveCaster) {
  ecs::World w;
  Entity plain = w.spawn();
  // Without a component the default caster is the answer.
  EXPECT_EQ(effective_shadow_caster(w, plain), ShadowCaster{});
  Entity own = w.spawn();
  w.insert(own, ShadowCaster{false, true, 6});
  EXPECT_EQ(effective_shadow_caster(w, own), (ShadowCaster{false, true, 6}));
  disable(w, own, {"Shadows"});
  // Disabling the feature discards the entity's own values and brings back the defaults; it
  // doesn't mean "no shadow".
  EXPECT_EQ(effective_shadow_caster(w, own), ShadowCaster{});  // still casts
}

TEST(ShadowQueries, SceneSettings) {
  ecs::World w;
  const ShadowSettings defaults;
  EXPECT_EQ(find_scene_shadow_settings(w), defaults);
  // Pins the default values, so changing one of them has to be a deliberate edit here as well.
  EXPECT_EQ(defaults.technique, SceneShadowTechnique::PerLight);
  EXPECT_EQ(defaults.max_volume_lights, 4u);
  EXPECT_EQ(defaults.vertex_budget, 4194304u);
  EXPECT_EQ(defaults.caster_budget, 2048u);

  Entity first = root(w, "first");
  Entity second = root(w, "second");
  Entity inner = child(w, second, "inner");
  ShadowSettings volume{SceneShadowTechnique::Volume, 2, 10, 20};
  ShadowSettings map{SceneShadowTechnique::ShadowMap, 8, 10, 20};
  w.insert(first, volume);
  w.insert(inner, map);
  // The first settings found are taken whole; nothing is merged from the second entity.
  EXPECT_EQ(find_scene_shadow_settings(w), volume);
  w.insert(first, scene::Inactive{});
  // With the first root inactive, the search goes down into the second root's child.
  EXPECT_EQ(find_scene_shadow_settings(w), map);
  // This feature name is separate from the "Shadows" one that EffectiveCaster disables.
  disable(w, inner, {"shadowSettings"});
  EXPECT_EQ(find_scene_shadow_settings(w), defaults);
}

TEST(ParseShadowTechnique, Table) {
  struct Row {
    const char* text;
    std::optional<ShadowTechnique> expected;
  };
  // Case, spaces, underscores and hyphens make no difference. Non-ASCII letters are ignored, so
  // "mapé" reads as "map", while a digit counts and makes "map2" unknown. Unknown text gives no
  // value instead of a default.
  const Row rows[] = {
      {"Shadow Map", ShadowTechnique::ShadowMap}, {"shadow_map", ShadowTechnique::ShadowMap},
      {"ShadowMap", ShadowTechnique::ShadowMap},  {"map", ShadowTechnique::ShadowMap},
      {"shadow-mapping", ShadowTechnique::ShadowMap}, {"Ray-Traced", ShadowTechnique::RayTraced},
      {"rays", ShadowTechnique::RayTraced},       {"radiant", ShadowTechnique::RayTraced},
      {"Volumetric", ShadowTechnique::Volume},    {"stencil", ShadowTechnique::Volume},
      {"Shadow Volume", ShadowTechnique::Volume}, {"OFF", ShadowTechnique::Disabled},
      {"none", ShadowTechnique::Disabled},        {"Scene Default", ShadowTechnique::Inherit},
      {"inherit", ShadowTechnique::Inherit},      {"per_light", std::nullopt},
      {"", std::nullopt},                         {"mapé", ShadowTechnique::ShadowMap},
      {"map2", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(parse_shadow_technique(r.text), r.expected) << r.text;
}

TEST(RigShapeDistance, Table) {
  struct Row {
    rig::RigShape shape;
    Vec3 point;
    float expected;
  };
  // Distances are negative inside a shape. The capsule's second number is the length of its inner
  // segment, without the caps: 2 puts the segment's ends at y = 1 and -1, so with radius 0.5 the
  // top is at 1.5. The box takes full sizes, so its faces lie at 1, and the point (2, 2, 1) is 1
  // away on two axes, hence the square root of 2.
  const Row rows[] = {
      {rig::RigSphere{1.0f}, {0, 2, 0}, 1.0f},
      {rig::RigSphere{1.0f}, {0, 0, 0}, -1.0f},
      {rig::RigCapsule{0.5f, 2.0f}, {0, 1.5f, 0}, 0.0f},
      {rig::RigCapsule{0.5f, 2.0f}, {1, 0.5f, 0}, 0.5f},
      {rig::RigBox{{2, 2, 2}}, {0, 0, 0}, -1.0f},
      {rig::RigBox{{2, 2, 2}}, {2, 0, 0}, 1.0f},
      {rig::RigBox{{2, 2, 2}}, {2, 2, 1}, std::sqrt(2.0f)},
      {rig::RigBox{{2, 2, 2}}, {0.5f, 0, 0}, -0.5f},
  };
  for (const Row& r : rows) EXPECT_NEAR(rig_shape_distance(r.shape, r.point), r.expected, 1e-6f);
  // A capsule without a valid segment answers without stopping the program.
  float negative = rig_shape_distance(rig::RigCapsule{0.5f, -2.0f}, {0, 3, 0});
  // The negative length acts like a segment of length 0, leaving a sphere of radius 0.5: 3 - 0.5 =
  // 2.5.
  EXPECT_NEAR(negative, 2.5f, 1e-6f);
  (void)rig_shape_distance(rig::RigCapsule{0.5f, std::nanf("")}, {0, 3, 0});
}

TEST(IsSoundFile, Table) {
  struct Row {
    const char* path;
    bool sound;
  };
  // None of these files is created, so the answer rests on the text alone. Only the last extension
  // counts and something must stand before its dot: ".wav" fails, while "..wav" passes because its
  // stem is a single dot.
  const Row rows[] = {
      {"music/theme.OGG", true}, {"a.flac", true},   {"a.mp3", true},     {"a.oga", true},
      {"a.m4a", true},           {"a.aac", true},    {"dir\\hit.Wav", true}, {"clip.mp4", false},
      {".wav", false},           {"a.wav.zip", false}, {"wav", false},    {"", false},
      {"..", false},             {"sounds/..", false}, {"..wav", true},   {"sounds/", false},
  };
  for (const Row& r : rows) EXPECT_EQ(is_sound_file(r.path), r.sound) << r.path;
}

}  // namespace
}  // namespace zub::gamesys
