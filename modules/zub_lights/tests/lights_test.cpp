/*
 * Checks how lights become scene records and which one is taken as the sun. The SceneLight tests
 * convert single lights and compare clamps, placement and the shadow technique against worked
 * values. The CollectLights and MainDirectionalLight tests fill a world instead, where the order
 * in which Light components are inserted decides the result. Shadow strengths double as labels
 * there: each candidate gets its own number, which tells which light was chosen.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zub/gamesys/features.hpp"
#include "zub/lights/lights.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::lights {
namespace {

using gamesys::Light;
using gamesys::LightKind;
using gamesys::SceneShadowTechnique;
using gamesys::ShadowTechnique;
using gamesys::shadow::ShadowSettings;

void expect_near(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-6f);
  EXPECT_NEAR(a.y, b.y, 1e-6f);
  EXPECT_NEAR(a.z, b.z, 1e-6f);
}

TEST(SceneLight, DefaultsAndClamps) {
  ecs::World w;
  ecs::Entity e = w.spawn();
  Light l;
  // Zeros and the negative intensity rise to the lower bounds, while 10 and 9 drop to the upper
  // ones, 4 and 8. With no GlobalTransform the light sits at the origin and shines along -Z.
  l.intensity = -2;
  l.range = 0;
  l.cone_angle = 0;
  l.shadow_bias = 0;
  l.shadow_strength = 10;
  l.volumetric_shadow_strength = 9;
  l.shadow.soft.enabled = true;
  auto s = light_to_scene_light(w, ShadowSettings{}, e, l);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->entity, e);
  EXPECT_EQ(s->position, (Vec3{0, 0, 0}));
  EXPECT_EQ(s->direction, (Vec3{0, 0, -1}));
  EXPECT_EQ(s->color, (Vec3{0, 0, 0}));
  EXPECT_EQ(s->range, 0.1f);
  EXPECT_EQ(s->cone_angle, 1.0f);
  EXPECT_EQ(s->shadow_bias, 0.001f);
  EXPECT_EQ(s->shadow_strength, 4.0f);
  EXPECT_EQ(s->volumetric_shadow_strength, 8.0f);
  EXPECT_EQ(s->shadow, l.shadow);

  l = Light{};
  l.cone_angle = 180;
  // Doubling the intensity doubles the default colour (1, 0.97, 0.94). Range and bias are defaults
  // within their limits and pass through unchanged.
  l.intensity = 2;
  s = light_to_scene_light(w, ShadowSettings{}, e, l);
  EXPECT_EQ(s->cone_angle, 170.0f);
  expect_near(s->color, Vec3{2.0f, 1.94f, 1.88f});
  EXPECT_EQ(s->range, 12.0f);
  EXPECT_EQ(s->shadow_bias, 0.02f);
}

TEST(SceneLight, PlacedByTheWorldMatrix) {
  ecs::World w;
  ecs::Entity e = w.spawn();
  scene::GlobalTransform g;
  // Column 3 holds the position and column 2 the local Z axis, which is negated to give the
  // direction.
  g.matrix.at(0, 3) = 1;
  g.matrix.at(1, 3) = 2;
  g.matrix.at(2, 3) = 3;
  g.matrix.at(2, 2) = 5;  // local Z scaled: the direction is still unit length
  w.insert(e, g);
  auto s = light_to_scene_light(w, ShadowSettings{}, e, Light{});
  EXPECT_EQ(s->position, (Vec3{1, 2, 3}));
  expect_near(s->direction, Vec3{0, 0, -1});

  // The Z axis now has length 0, so its inverse is infinite and the fallback direction is used.
  g.matrix.at(2, 2) = 0;  // scaled to nothing along Z
  g.matrix.at(0, 2) = 0;
  w.insert(e, g);
  EXPECT_EQ(light_to_scene_light(w, ShadowSettings{}, e, Light{})->direction, (Vec3{0, 0, -1}));

  // Turned to look along +X: the light shines along +X.
  scene::GlobalTransform turned;
  // The Z axis becomes (-1, 0, 0), whose negative is +X.
  turned.matrix.at(0, 2) = -1;
  turned.matrix.at(2, 2) = 0;
  w.insert(e, turned);
  expect_near(light_to_scene_light(w, ShadowSettings{}, e, Light{})->direction, Vec3{1, 0, 0});
}

TEST(SceneLight, ResolveShadowTable) {
  struct Row {
    ShadowTechnique own;
    SceneShadowTechnique scene;
    bool cs, cr, cv;
    ShadowMode mode;
    bool casts, rays;
  };
  using ST = ShadowTechnique;
  using SST = SceneShadowTechnique;
  using M = ShadowMode;
  // A light's own technique wins over the scene's: row 0 stays off under a scene shadow map, and
  // row 1 casts under a disabled scene. Rays without shadows come through in row 7 alone, where
  // the scene leaves the choice to the light's flags.
  const Row rows[] = {
      {ST::Disabled, SST::ShadowMap, true, true, true, M::None, false, false},
      {ST::ShadowMap, SST::Disabled, true, false, false, M::ShadowMap, true, false},
      {ST::Volume, SST::PerLight, true, false, false, M::Volume, false, false},
      {ST::Volume, SST::PerLight, true, false, true, M::Volume, true, false},
      {ST::RayTraced, SST::PerLight, true, false, false, M::RayTraced, true, true},
      {ST::ShadowMap, SST::PerLight, false, true, true, M::None, false, false},
      {ST::RayTraced, SST::PerLight, false, true, true, M::None, false, false},
      {ST::Inherit, SST::PerLight, false, true, false, M::PerLight, false, true},
      {ST::Inherit, SST::PerLight, true, false, false, M::PerLight, true, false},
      {ST::Inherit, SST::Disabled, true, true, true, M::None, false, false},
      {ST::Inherit, SST::ShadowMap, true, false, false, M::ShadowMap, true, false},
      {ST::Inherit, SST::Volume, true, false, true, M::Volume, true, false},
      {ST::Inherit, SST::RayTraced, true, false, false, M::RayTraced, true, true},
      {ST::Inherit, SST::Volume, false, false, true, M::None, false, false},
  };
  // The rows have no names, so the index tells which one failed.
  int i = 0;
  for (const Row& r : rows) {
    Light l;
    l.shadow.technique = r.own;
    l.cast_shadows = r.cs;
    l.cast_rays = r.cr;
    l.cast_volumetric_shadows = r.cv;
    ResolvedShadow got = resolve_shadow(l, r.scene);
    EXPECT_EQ(got.mode, r.mode) << "row " << i;
    EXPECT_EQ(got.casts_shadows, r.casts) << "row " << i;
    EXPECT_EQ(got.casts_rays, r.rays) << "row " << i;
    ++i;
  }
}

TEST(CollectLights, FiltersInStorageOrder) {
  ecs::World w;
  EXPECT_TRUE(collect_lights(w, ShadowSettings{}).empty());
  ecs::Entity parent = scene::spawn_with_transform(w, "parent", {});
  ecs::Entity under_inactive = scene::spawn_with_transform(w, "child", {});
  scene::set_parent(w, under_inactive, parent, scene::append_position);
  // Marking the parent alone shows that the child is dropped because of its ancestor.
  w.insert(parent, scene::Inactive{});
  ecs::Entity second = w.spawn();
  ecs::Entity switched_off = w.spawn();
  ecs::Entity first = w.spawn();
  w.insert(first, Light{});  // dense order, not handle order
  w.insert(under_inactive, Light{});
  w.insert(switched_off, Light{});
  // Lower case here against "Light" in the lookup: the light must be dropped all the same, so the
  // match may not depend on case.
  w.insert(switched_off, gamesys::DisabledFeatures{{"light"}});
  w.insert(second, Light{});
  std::vector<ecs::Entity> got;
  for (const SceneLight& l : collect_lights(w, ShadowSettings{})) got.push_back(l.entity);
  EXPECT_EQ(got, (std::vector<ecs::Entity>{first, second}));
}

TEST(MainDirectionalLight, Choice) {
  // Lights pile up in this one world and each step relies on those before it, so the order of the
  // inserts matters.
  ecs::World w;
  SunLight none = main_directional_light(w);
  expect_near(none.direction, kDefaultSunDirection);
  EXPECT_EQ(none.color, (Vec3{1.05f, 1.05f, 1.05f}));
  EXPECT_EQ(none.shadow_strength, 1.0f);
  EXPECT_FALSE(none.volumetric);

  Light point;
  point.kind = LightKind::Point;
  w.insert(w.spawn(), point);
  SunLight no_sun = main_directional_light(w);
  expect_near(no_sun.direction, kDefaultSunDirection);
  EXPECT_EQ(no_sun.color, (Vec3{0, 0, 0}));

  // Black fails the colour test of the first pass, so this light is chosen by the second, as the
  // first directional one.
  Light black;
  black.color = {0, 0, 0};
  black.shadow_strength = 0.5f;
  ecs::Entity black_e = w.spawn();
  w.insert(black_e, black);
  EXPECT_EQ(main_directional_light(w).shadow_strength, 0.5f);  // the only directional one

  // This one has colour but casts nothing, so the first pass still finds no light and storage
  // order keeps the black one.
  Light no_shadows;
  no_shadows.cast_shadows = false;
  no_shadows.shadow_strength = 2.0f;
  w.insert(w.spawn(), no_shadows);
  EXPECT_EQ(main_directional_light(w).shadow_strength, 0.5f);  // first directional still

  Light sun;
  sun.shadow_strength = 3.0f;
  sun.cast_volumetric_shadows = true;
  sun.volumetric_shadow_strength = 6.0f;
  w.insert(w.spawn(), sun);
  // Equal to sun in all that the choice looks at, so getting 3.0 rather than 1.5 shows that the
  // earlier one wins.
  Light later = sun;
  later.shadow_strength = 1.5f;
  w.insert(w.spawn(), later);
  SunLight chosen = main_directional_light(w);
  EXPECT_EQ(chosen.shadow_strength, 3.0f);  // casts shadows and has colour; first of those
  EXPECT_EQ(chosen.volumetric_shadow_strength, 6.0f);
  EXPECT_TRUE(chosen.volumetric);
  expect_near(chosen.color, Vec3{1.0f, 0.97f, 0.94f});
}

TEST(MainDirectionalLight, SceneTechniqueApplies) {
  ecs::World w;
  ecs::Entity holder = scene::spawn_with_transform(w, "settings", {});
  w.insert(holder, ShadowSettings{SceneShadowTechnique::Disabled, 4, 4194304, 2048});
  // Inherits the disabled technique and so casts nothing; otherwise it would be the sun, being
  // first in storage.
  Light first;
  first.shadow_strength = 2.0f;
  w.insert(w.spawn(), first);
  Light own_map;
  own_map.shadow.technique = ShadowTechnique::ShadowMap;
  own_map.shadow_strength = 3.0f;
  w.insert(w.spawn(), own_map);
  // The scene switches inheriting lights off, so only the light with its own technique casts.
  EXPECT_EQ(main_directional_light(w).shadow_strength, 3.0f);
}

}  // namespace
}  // namespace zub::lights
