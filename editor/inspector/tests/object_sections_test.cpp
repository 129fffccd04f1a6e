/*
 * Checks the inspector's object sections on two levels: small rules, such as angle conversion,
 * budget rounding and shadow row layout, are called directly, and complete panels are drawn and
 * operated through the InspectorFrames fixture. A panel test puts components on the fixture's
 * entity e, draws with frame(), then finds texts or marks on screen, clicks, drags or types there,
 * and reads the component back from world(). The drawn texts are collected in log, so components
 * set up by a test need a frame before they can be searched for or clicked. Two rules run through
 * the panel tests: drawing alone must not write a component, except to pull a shown value into its
 * row's range, and an edit must leave the fields beside it intact.
 */
#include "zub/editor/inspector/object_sections.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <limits>
#include <numbers>

#include "zub/editor/inspector/inspector.hpp"
#include "inspector_frames.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/gamesys/components/audio.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/post.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/particles/particles.hpp"
#include "zub/resource/resources.hpp"

namespace zub::editor::inspector {
namespace {

using namespace gamesys;
using namespace gamesys::physics;
using ui::testing::UiHarness;

// Compares bit patterns instead of values, so 0.0 and -0.0 differ and a NaN equals an identical
// NaN. That is stricter than asking for the same rotation: q and -q turn an object alike but fail
// here. The tests need this strictness to notice a rotation that was rebuilt from displayed
// degrees and came back slightly rounded.
bool same_bits(Quat a, Quat b) {
  return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
         std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
         std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z) &&
         std::bit_cast<std::uint32_t>(a.w) == std::bit_cast<std::uint32_t>(b.w);
}

// Checks quaternion to degrees with a tolerance of 0.002 degrees, since the values pass through
// float trigonometry. With Y at 90 the X and Z turns act about the same axis, so a quaternion
// cannot tell them apart; the two lock cases fix which split of the angles is shown.
TEST(EulerDegrees, AnglesOfRotations) {
  struct Case {
    const char* name;
    Quat q;
    Vec3 degrees;
  };
  // Half of pi is a quarter turn: quat_from_axis_angle takes radians, while the expected values
  // are in degrees.
  const float half = std::numbers::pi_v<float> / 2;
  const Case cases[] = {
      {"identity", Quat::identity(), {0, 0, 0}},
      {"quarter turn about X", quat_from_axis_angle({1, 0, 0}, half), {90, 0, 0}},
      {"quarter turn about Z", quat_from_axis_angle({0, 0, 1}, -half), {0, 0, -90}},
      {"lock: quarter turn about Y", quat_from_axis_angle({0, 1, 0}, half), {0, 90, 0}},
      {"lock keeps the X turn", quat_from_euler_degrees({30, 90, 0}), {30, 90, 0}},
      {"general", quat_from_euler_degrees({30, 20, 10}), {30, 20, 10}},
      {"negative", quat_from_euler_degrees({-150, -45, 120}), {-150, -45, 120}},
  };
  for (const Case& c : cases) {
    Vec3 d = euler_degrees(c.q);
    EXPECT_NEAR(d.x, c.degrees.x, 2e-3) << c.name;
    EXPECT_NEAR(d.y, c.degrees.y, 2e-3) << c.name;
    EXPECT_NEAR(d.z, c.degrees.z, 2e-3) << c.name;
  }
  // Compared exactly, unlike the cases above: in the lock Z has to be a true zero, not a small
  // remainder, even though 25 degrees were put in.
  EXPECT_EQ(euler_degrees(quat_from_euler_degrees({10, 90, 25})).z, 0.0f);  // Y at 90 shows Z 0
}

// One displayed megabyte stands for 65536 units of vertex budget, rounded to the nearest: 4200000
// / 65536 is about 64.09 and shows 64. The largest 32-bit value gives 65535.99998 and must show
// 65536, which truncation would miss and which a rounding offset added in 32 bits would wrap to 0.
TEST(ShadowRules, BudgetInMegabytesAndLayerToggles) {
  EXPECT_EQ(budget_megabytes(4194304), 64u);
  EXPECT_EQ(budget_megabytes(4200000), 64u);
  EXPECT_EQ(budget_megabytes(4294967295u), 65536u);
  EXPECT_EQ(vertex_budget_of(65), 4259840u);
  // Layers are numbered from 1, so layer 2 is bit 1 and turns 0xFFFF0001 into 0xFFFF0003. Only the
  // low 16 bits can be toggled: layer 17 returns the mask unchanged, and high bits that are
  // already set survive.
  EXPECT_EQ(toggle_layer(0xFFFF0001u, 2), 0xFFFF0003u);
  EXPECT_EQ(toggle_layer(0xFFFF0003u, 1), 0xFFFF0002u);
  EXPECT_EQ(toggle_layer(0x1u, 17), 0x1u);
}

// Fixes which rows the shadow block shows for a light's technique, the scene's technique and the
// cast switch. The first layout member is true exactly in the Inherit rows. A light with a
// technique of its own ignores the scene's: RayTraced under a Disabled scene still offers the cast
// row when its switch is off, and Volume under PerLight still shows the volume rows.
TEST(ShadowRules, TechniqueTable) {
  using T = ShadowTechnique;
  using S = SceneShadowTechnique;
  using R = ShadowRows;
  struct Case {
    T light;
    S scene;
    ShadowBlockLayout on, off;  // cast switch on, off
  };
  // The cast row mostly appears when the switch is off, as the way to turn it on again. The
  // exceptions are a Disabled light and Inherit under PerLight, which show no rows either way, and
  // Inherit under a Disabled scene, which shows the cast row in both states.
  const Case cases[] = {
      {T::Disabled, S::Volume, {false, R::nothing}, {false, R::nothing}},
      {T::Inherit, S::PerLight, {true, R::nothing}, {true, R::nothing}},
      {T::Inherit, S::Disabled, {true, R::cast_row}, {true, R::cast_row}},
      {T::Inherit, S::ShadowMap, {true, R::nothing}, {true, R::cast_row}},
      {T::Inherit, S::RayTraced, {true, R::nothing}, {true, R::cast_row}},
      {T::Inherit, S::Volume, {true, R::volume_rows}, {true, R::cast_row}},
      {T::ShadowMap, S::Volume, {false, R::nothing}, {false, R::cast_row}},
      {T::RayTraced, S::Disabled, {false, R::nothing}, {false, R::cast_row}},
      {T::Volume, S::PerLight, {false, R::volume_rows}, {false, R::cast_row}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shadow_block_layout(c.light, c.scene, true), c.on) << int(c.light) << " " << int(c.scene);
    EXPECT_EQ(shadow_block_layout(c.light, c.scene, false), c.off) << int(c.light) << " " << int(c.scene);
  }
}

// The object's own state outranks its parent's. At the end both carry Inactive and the notice
// speaks of the object itself; with only the parent inactive it names the parent, and with neither
// there is no notice at all.
TEST(ObjectHeaderRules, NoticeOfTheObjectOrItsParent) {
  World world;
  Entity parent = scene::spawn_with_transform(world, "Parent", scene::Transform{});
  Entity child = scene::spawn_with_transform(world, "Child", scene::Transform{});
  scene::set_parent(world, child, parent, 0);
  EXPECT_FALSE(switched_off_notice(world, child));
  world.insert(parent, scene::Inactive{});
  EXPECT_EQ(switched_off_notice(world, child), "Off because a parent object is disabled.");
  world.insert(child, scene::Inactive{});
  EXPECT_EQ(switched_off_notice(world, child), "Disabled: this object, its components and its children are off.");
}

// Guards against sections that write back what they merely displayed. The components carry values
// that expose such a write: a NaN is unequal to itself, so a plain before and after comparison
// would see a change in every frame, and an arbitrary rotation rarely survives the trip through
// degrees bit for bit.
TEST_F(InspectorFrames, UntouchedSectionsNeverTakeWriteAccess) {
  scene::Transform t;
  t.rotation = quat_from_axis_angle(normalize(Vec3{0.3f, 0.5f, 0.81f}), 0.1234f);
  t.translation = {1.25f, -3, 0.5f};
  world().insert(e, t);
  Model m;
  m.mesh = MeshShape::Torus;
  world().insert(e, m);
  Sprite s;
  s.size = {std::numeric_limits<float>::quiet_NaN(), 2};  // a NaN still counts as unchanged
  world().insert(e, s);
  Camera c;
  c.projection = Perspective{70, 0.1f, 800};
  world().insert(e, c);
  world().insert(e, InterfaceAttachment{"ui/hud.xui"});
  Light l;
  l.kind = LightKind::Spot;
  l.cast_volumetric_shadows = true;
  l.shadow.technique = ShadowTechnique::Volume;  // every row of the shadow block
  l.shadow.soft.enabled = true;
  l.shadow.caster_layers = 0xFFFF0003u;
  world().insert(e, l);
  world().insert(e, Tags{{"Enemy", "Boss"}});
  world().insert(e, gamesys::particles::ParticleEmitter{});
  world().insert(e, gamesys::fog::FogEmitter{});
  world().insert(e, shadow::ShadowCaster{true, false, 5});
  world().insert(e, shadow::ShadowSettings{});
  // The panel's own sections, each with a NaN somewhere: still unchanged.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  gamesys::terrain::Terrain ground;
  ground.heights[3] = nan;
  world().insert(e, ground);
  Collider collider;
  collider.offset = {nan, 0, 0};
  world().insert(e, collider);
  RigidBody rigid;
  rigid.gravity_scale = nan;
  world().insert(e, rigid);
  PathFollow path;
  path.points = {{0, 0, 0}, {1, nan, 0}};
  world().insert(e, path);
  gamesys::audio::AudioSource sound;
  sound.clip = "sounds/beep.wav";
  world().insert(e, sound);
  gamesys::post::PostVolume volume;
  volume.effects.glow.radius = nan;
  world().insert(e, volume);
  world().insert(e, gamesys::bridge::Diagram{});
  gamesys::Script script;
  script.path = "scripts/enemy.x";
  script.values["Speed"] = gamesys::FieldValue(std::numeric_limits<double>::quiet_NaN());
  world().insert(e, script);
  world().insert(e, gamesys::scene_file::ExtraData{{{"weather", json::Object{{"drops", json::Value(3)}}}}});
  // This frame comes before the counter is read because the first drawing may legitimately write,
  // pulling stored values into their rows' ranges. The frames after it have no such excuse.
  frame();
  const std::uint64_t before = world().component_changes();
  // A second witness beside the change counter: the scene as it would be saved must also be the
  // same after the 100 frames.
  const SceneFile capture = capture_editor_scene(world());
  for (int i = 0; i < 100; ++i) frame();
  EXPECT_EQ(world().component_changes(), before);
  EXPECT_TRUE(same_document(capture_editor_scene(world()), capture));
  EXPECT_TRUE(same_bits(world().get<scene::Transform>(e)->rotation, t.rotation));
  // Without this check a panel that drew nothing would pass the test, as it would not write
  // anything either. The entries "64 MB" and "Soft (area light)" show that the rows inside the
  // shadow sections were reached, not just their titles.
  for (const char* title : {"Transform", "Model", "Sprite", "Particle Emitter", "Fog Emitter", "Camera", "Interface",
                            "Light", "Shadows", "Shadow Settings", "64 MB", "Soft (area light)"})
    EXPECT_TRUE(log.contains(title)) << title;
  EXPECT_TRUE(log.contains("Enemy, Boss"));
}

// Inserts a C with its defaults as `set` changes them.
template <class C>
std::function<void(World&, Entity)> inserting(std::function<void(C&)> set) {
  // set is captured by value because the case table calls the returned function long after
  // inserting() has returned. Each call starts from a newly built C, so nothing carries over
  // between uses.
  return [set](World& w, Entity x) {
    C c;
    set(c);
    w.insert(x, c);
  };
}

// Only a row that is drawn corrects its value. A spot's cone angle of 175 becomes 170, while the
// same 175 on a point light stays, because a point light has no cone row. Hidden values therefore
// survive until a change of kind or a switch brings their row back.
TEST_F(InspectorFrames, StoredValuesOutsideARowsRangeArePulledInOnTheFirstFrame) {
  struct Case {
    const char* name;
    std::function<void(World&, Entity)> setup;
    // Reads the one field a case is about. Integer fields are converted to float so that a single
    // table and a single comparison serve them all.
    std::function<float(const World&, Entity)> read;
    float expected;
  };
  // Returns a setup function that holds copies of the four arguments; references would dangle once
  // this outer call ends.
  auto light = [](LightKind kind, float range, float cone, float intensity) {
    return [=](World& w, Entity x) {
      Light l;
      l.kind = kind;
      l.range = range;
      l.cone_angle = cone;
      l.intensity = intensity;
      w.insert(x, l);
    };
  };
  auto camera = [](Projection p) { return [=](World& w, Entity x) { w.insert(x, Camera{p, {}, true}); }; };
  // std::get throws when the camera is not a Perspective, so this reader may be paired only with
  // perspective cases.
  auto fov = [](const World& w, Entity x) { return std::get<Perspective>(w.get<Camera>(x)->projection).fov_y; };
  auto near = [](const World& w, Entity x) {
    // Both projections have a near member, so visiting reads it from whichever one is stored.
    return std::visit([](const auto& p) { return p.near; }, w.get<Camera>(x)->projection);
  };
  auto range = [](const World& w, Entity x) { return w.get<Light>(x)->range; };
  // The Volume technique is what brings up the volume rows; the soft switch then decides whether
  // the samples row is among them. Both have to be on for 12 samples to be reduced to 8.
  auto soft_samples = [](bool soft, std::uint32_t n) {
    return [=](World& w, Entity x) {
      Light l;
      l.shadow.technique = ShadowTechnique::Volume;
      l.shadow.soft.enabled = soft;
      l.shadow.soft.samples = n;
      w.insert(x, l);
    };
  };
  auto read_soft_samples = [](const World& w, Entity x) {
    return static_cast<float>(w.get<Light>(x)->shadow.soft.samples);
  };
  auto fog_samples = [](std::uint32_t n) {
    return [=](World& w, Entity x) {
      gamesys::fog::FogEmitter f;
      f.shadow_samples = n;
      w.insert(x, f);
    };
  };
  auto read_fog_samples = [](const World& w, Entity x) {
    return static_cast<float>(w.get<gamesys::fog::FogEmitter>(x)->shadow_samples);
  };
  auto settings = [](std::uint32_t lights, std::uint32_t casters) {
    return [=](World& w, Entity x) {
      shadow::ShadowSettings s;
      s.max_volume_lights = lights;
      s.caster_budget = casters;
      w.insert(x, s);
    };
  };
  auto caster_budget = [](const World& w, Entity x) {
    return static_cast<float>(w.get<shadow::ShadowSettings>(x)->caster_budget);
  };
  auto volume_lights = [](const World& w, Entity x) {
    return static_cast<float>(w.get<shadow::ShadowSettings>(x)->max_volume_lights);
  };
  auto read_pitch = [](const World& w, Entity x) { return w.get<gamesys::audio::AudioSource>(x)->pitch; };
  auto mass = [](const World& w, Entity x) { return w.get<RigidBody>(x)->mass; };
  auto friction = [](const World& w, Entity x) { return w.get<Collider>(x)->friction; };
  auto read_path_speed = [](const World& w, Entity x) { return w.get<PathFollow>(x)->speed; };
  auto cone = [](const World& w, Entity x) { return w.get<Light>(x)->cone_angle; };
  auto intensity = [](const World& w, Entity x) { return w.get<Light>(x)->intensity; };
  // For a shown row the expected number is the end of the range that the stored value overshot: a
  // fov_y of 5 rises to 10, fog samples of 0 and 40 go to 1 and 16, a pitch of 4 drops to 3. For a
  // hidden row it simply repeats the stored value, as with the near of -100.
  const Case cases[] = {
      {"fov_y", camera(Perspective{5, 0.05f, 500}), fov, 10},
      {"near of a perspective camera", camera(Perspective{50, 0, 500}), near, 0.001f},
      {"near of an orthographic camera is not shown", camera(Orthographic{10, -100, 100}), near, -100},
      {"cone_angle of a spot", light(LightKind::Spot, 5, 175, 1), cone, 170},
      {"cone_angle of a point is hidden", light(LightKind::Point, 5, 175, 1), cone, 175},
      {"range of a point", light(LightKind::Point, 0, 45, 1), range, 0.1f},
      {"range of a directional light is hidden", light(LightKind::Directional, 0, 45, 1), range, 0},
      {"intensity", light(LightKind::Directional, 5, 45, 9), intensity, 4},
      {"soft samples with soft on", soft_samples(true, 12), read_soft_samples, 8},
      {"soft samples with soft off are hidden", soft_samples(false, 12), read_soft_samples, 12},
      {"fog shadow_samples 0", fog_samples(0), read_fog_samples, 1},
      {"fog shadow_samples 40", fog_samples(40), read_fog_samples, 16},
      {"caster_budget", settings(4, 0), caster_budget, 1},
      {"max_volume_lights", settings(6, 2048), volume_lights, 4},
      {"pitch", inserting<gamesys::audio::AudioSource>([](auto& a) { a.pitch = 4; }), read_pitch, 3},
      {"mass of a dynamic body", inserting<RigidBody>([](auto& b) { b.mass = 0; }), mass, 0.001f},
      {"mass of a kinematic body is hidden",
       inserting<RigidBody>([](auto& b) { b.kind = BodyKind::Kinematic; b.mass = 0; }), mass, 0},
      {"friction", inserting<Collider>([](auto& c) { c.friction = 3; }), friction, 2},
      {"path speed", inserting<PathFollow>([](auto& p) { p.speed = 0; }), read_path_speed, 0.01f},
  };
  for (const Case& c : cases) {
    // Every case gets its own entity, so no component of an earlier case adds rows to the panel.
    // The fixture's e has to be moved along before frame(), since the entity it named is despawned
    // at the end of each round.
    Entity x = scene::spawn_with_transform(world(), "Case", scene::Transform{});
    c.setup(world(), x);
    e = x;
    frame();
    EXPECT_FLOAT_EQ(c.read(world(), x), c.expected) << c.name;
    world().despawn(x);
  }
}

// The slider works in whole megabytes while the component holds a finer number, so showing 4200000
// as 64 MB loses precision. The loss may reach the component only when the user really moves or
// types a value.
TEST_F(InspectorFrames, BudgetInWholeMegabytesStoresOnlyWhenMoved) {
  shadow::ShadowSettings settings;
  settings.vertex_budget = 4200000;  // no whole number of megabytes
  world().insert(e, settings);
  frame();
  const ui::DrawnText* shown = log.find("64 MB");
  ASSERT_TRUE(shown);
  for (int i = 0; i < 10; ++i) frame();
  // Writing back the displayed 64 would have stored 4194304 and silently taken 5696 off the
  // budget.
  EXPECT_EQ(world().get<shadow::ShadowSettings>(e)->vertex_budget, 4200000u);
  // A typed 65 (Ctrl and a click make the slider a text field) stores 65 x 65536.
  const Vec2 at = centre(log.find("64 MB")->rect);
  // The key is held through a frame of its own so that Ctrl already counts as down when the click
  // arrives. The click position was copied out of log beforehand, since drawing another frame
  // replaces the entries.
  h.press("Left Ctrl", {.ctrl = true});
  frame();
  click_at(at);
  h.release("Left Ctrl");
  frame();
  h.type("65");
  frame();
  h.tap("Enter");
  frame();
  frame();
  EXPECT_EQ(world().get<shadow::ShadowSettings>(e)->vertex_budget, 4259840u);
  EXPECT_TRUE(log.contains("65 MB"));
}

// Disabling leaves the Light component in place and records its title in the entity's list of
// disabled features, which the saved scene then carries. The same button takes the entry out
// again.
TEST_F(InspectorFrames, TickingDisabledListsTheLightAndTheSavedSceneCarriesIt) {
  world().insert(e, Light{});
  frame();
  press("Disabled");
  EXPECT_TRUE(feature_disabled(world(), e, "Light"));
  const SceneFile saved = capture_editor_scene(world());
  // Stops the test here if the count is wrong, because the next line indexes the first entity.
  ASSERT_EQ(saved.entities.size(), 1u);
  EXPECT_EQ(saved.entities[0].disabled, (std::vector<std::string>{"Light"}));
  press("Disabled");
  EXPECT_FALSE(feature_disabled(world(), e, "Light"));
}

// The switch works through the Inactive component: turning the object off inserts it and turning
// it on removes it. The notice is looked for after one more frame, drawn from the new state.
TEST_F(InspectorFrames, EnabledSwitchAndTheNotice) {
  frame();
  press_mark("inspector_enabled");
  EXPECT_TRUE(world().has<scene::Inactive>(e));
  frame();
  EXPECT_TRUE(log.contains("Disabled: this object, its components and its children are off."));
  press_mark("inspector_enabled");
  EXPECT_FALSE(world().has<scene::Inactive>(e));
  frame();
  EXPECT_FALSE(log.contains("Disabled: this object, its components and its children are off."));
}

TEST_F(InspectorFrames, NameIsEditedInPlace) {
  frame();
  auto r = ui::ui_mark(h.ui, "inspector_name");
  ASSERT_TRUE(r);
  // Clicks 4 pixels inside the right edge, beyond the end of the text, so the cursor lands after
  // the last letter and the X is appended. A click in the middle could put the X inside the name.
  click_at({r->max.x - 4, (r->min.y + r->max.y) / 2});
  h.type("X");
  frame();
  EXPECT_EQ(world().get<scene::Name>(e)->value, "Big EnemyX");
}

// The typed text becomes tags only when the field loses focus. It is then split at commas,
// trimmed, and cleared of empty parts, so "Enemy,, Boss " gives Enemy and Boss. An emptied field
// removes the Tags component instead of storing an empty list.
TEST_F(InspectorFrames, TagsAreCommittedWhenTheFieldLosesFocus) {
  frame();
  press_mark("inspector_tags");
  h.type("Enemy,, Boss ");
  frame();
  EXPECT_FALSE(world().has<Tags>(e));  // still being typed
  click_at({410, 3980});                // elsewhere
  ASSERT_TRUE(world().has<Tags>(e));
  EXPECT_EQ(world().get<Tags>(e)->tags, (std::vector<std::string>{"Enemy", "Boss"}));
  frame();
  EXPECT_TRUE(log.contains("Enemy, Boss"));

  auto r = ui::ui_mark(h.ui, "inspector_tags");
  ASSERT_TRUE(r);
  click_at(centre(*r));
  // "Enemy, Boss" has 11 characters, one Backspace for each. Press and release get a frame each so
  // that every round counts as a separate key stroke.
  for (int i = 0; i < 11; ++i) {  // the click put the cursor after the text
    h.press("Backspace");
    frame();
    h.release("Backspace");
    frame();
  }
  EXPECT_TRUE(world().has<Tags>(e));  // the field still holds the focus
  click_at({410, 3980});
  // The streamed size is evaluated only if the expectation fails, which is exactly when Tags still
  // exists, so get has something to return.
  EXPECT_FALSE(world().has<Tags>(e)) << world().get<Tags>(e)->tags.size();
}

// Plays one row of the technique table through the panel: ShadowMap with casting off offers the
// cast row, pressing it stores true, and the row then disappears because casting is on.
TEST_F(InspectorFrames, ShadowBlockOffersTheCastSwitchOfAPointLight) {
  Light l;
  l.kind = LightKind::Point;
  l.cast_shadows = false;
  l.shadow.technique = ShadowTechnique::ShadowMap;
  world().insert(e, l);
  frame();
  press("Cast shadows");
  EXPECT_TRUE(world().get<Light>(e)->cast_shadows);
  frame();
  EXPECT_FALSE(log.contains("Cast shadows"));  // the technique casts now; the Light rows have none for a point
}

// Disabling and removing are separate steps. A disabled light keeps its component and its
// settings; removing it must also clear its entry in the disabled list, or a Light added later
// would start switched off.
TEST_F(InspectorFrames, LightSwitchedOffThenRemoved) {
  world().insert(e, Light{});
  frame();
  // A fatal assertion inside a helper returns only from that helper. This wrapper ends the test
  // too, so the next press does not run without the menu.
  ASSERT_NO_FATAL_FAILURE(press("Light", 1));  // the header's menu
  press("Disable component");
  EXPECT_TRUE(feature_disabled(world(), e, "Light"));
  EXPECT_TRUE(world().has<Light>(e));
  const SceneFile saved = capture_editor_scene(world());
  ASSERT_EQ(saved.entities.size(), 1u);
  EXPECT_EQ(saved.entities[0].disabled, (std::vector<std::string>{"Light"}));
  frame();
  press("✖");
  EXPECT_FALSE(world().has<Light>(e));
  EXPECT_FALSE(feature_disabled(world(), e, "Light"));
}

// The projection is replaced as a whole, not converted. After a trip to Orthographic and back the
// original 70, 0.2 and 300 are gone and the defaults 50, 0.05 and 500 stand in their place.
TEST_F(InspectorFrames, CameraTypeSwitchTakesTheKindsDefaults) {
  world().insert(e, Camera{Perspective{70, 0.2f, 300}, {}, true});
  frame();
  press("2D / Ortho");
  EXPECT_EQ(world().get<Camera>(e)->projection, (Projection{Orthographic{10, -100, 100}}));
  press("Perspective");
  EXPECT_EQ(world().get<Camera>(e)->projection, (Projection{Perspective{50, 0.05f, 500}}));
}

// File names are shown whole in a picker's list and face, "##" and all, and each entry
// picks its own file.
TEST_F(InspectorFrames, PickerShowsFileNamesWhole) {
  world().insert(e, Sprite{});
  const std::vector<std::string> images = {"sprites/a##b.png", "sprites/a###c.png", "sprites/d.png"};
  // Draws the panel with its own image list, which the tests need to hand to inspector_panel
  // directly. The log is cleared first, so it holds the texts of this frame alone, and the fixed
  // window position keeps click positions the same between frames.
  auto picker_frame = [&] {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({420, panel_height});
      ImGui::Begin("inspector", nullptr, ImGuiWindowFlags_NoDecoration);
      inspector_panel(*h.state, e, images, {}, false);
      ImGui::End();
    });
  };
  // ImGui hides whatever follows "##" in a label, and "###" changes how the widget's ID is formed,
  // so raw file names could be cut short or confused. Picking the "###" name first means the
  // second round has to open the picker by a face that contains it.
  for (const std::string& image : {images[1], images[0]}) {
    picker_frame();
    // An empty texture path is shown as "None", so that is the text to click in the first round.
    const std::string face = world().get<Sprite>(e)->texture.empty() ? "None" : world().get<Sprite>(e)->texture;
    h.click_text(log, face, picker_frame, {.draw_first = true, .by_hand = true, .frames_after = 1});
    picker_frame();
    for (const std::string& listed : images) EXPECT_TRUE(log.contains(listed)) << listed;
    h.click_text(log, image, picker_frame, {.by_hand = true, .frames_after = 1});
    EXPECT_EQ(world().get<Sprite>(e)->texture, image);
    picker_frame();
    EXPECT_TRUE(log.contains(image));  // the face
  }
}

// Choosing None removes the component instead of storing an empty path. The Interface row is drawn
// along with the Camera: once the camera is removed the row goes, but the attachment stays on the
// entity.
TEST_F(InspectorFrames, InterfaceNoneRemovesTheAttachmentAndRemovingTheCameraKeepsIt) {
  world().insert(e, Camera{});
  world().insert(e, InterfaceAttachment{"ui/hud.xui"});
  frame();
  press("ui/hud.xui");
  press("None");
  EXPECT_FALSE(world().has<InterfaceAttachment>(e));

  world().insert(e, InterfaceAttachment{"ui/hud.xui"});
  frame();
  press("✖");  // the Camera's
  EXPECT_FALSE(world().has<Camera>(e));
  EXPECT_TRUE(world().has<InterfaceAttachment>(e));
  frame();
  EXPECT_FALSE(log.contains("Interface"));
}

// A built-in shape and a model file exclude each other, so picking Sphere must empty the file path
// and also the clip, which belonged to that file. The picker's face shows only the file name,
// without its folder.
TEST_F(InspectorFrames, ChoosingAShapeDropsTheModelFileAndClip) {
  Model m;
  m.mesh_asset = "models/ship.obj";
  m.animation = "walk";
  world().insert(e, m);
  frame();
  press("ship.obj");
  press("Sphere");
  // Takes a raw pointer to the stored component. It is used only for the checks below, with no
  // frame or insertion in between that could move or replace the component.
  const Model* stored = world().get<Model>(e).operator->();
  EXPECT_EQ(stored->mesh, MeshShape::Sphere);
  EXPECT_EQ(stored->mesh_asset, "");
  EXPECT_EQ(stored->animation, "");
}

// The clip rows depend on what the mesh file is: a manifest provides named clips, and switching to
// an .obj path makes the rows vanish again.
TEST_F(InspectorFrames, AnimationRowsOfAModelManifest) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps test processes running at the same time from sharing,
  // or deleting, each other's files.
  const fs::path root = fs::temp_directory_path() / ("zub_inspector_zmodel_" + std::to_string(::getpid()));
  fs::create_directories(root / "models");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a frame can read it. The manifest holds two meshes and two clips of one frame each,
  // Idle starting at 0 and Run at 1.
  std::ofstream(root / "models/ship.ZMODEL")
      << R"({"materials": [{"color": [1, 1, 1, 1], "roughness": 0.5, "metallic": 0, "emission": [0, 0, 0]}], )"
         R"("frames": [["f.mesh"], ["g.mesh"]], "clips": [{"name": "Idle", "fps": 24.0, "first": 0, "count": 1}, )"
         R"({"name": "Run", "fps": 24.0, "first": 1, "count": 1}], "bounds": [[0, 0, 0], [1, 1, 1]]})";
  world().insert_resource(resource::Resources{root, nullptr});
  Model m;
  m.mesh_asset = "models/ship.ZMODEL";
  m.animation_speed = 12;
  world().insert(e, m);
  frame();
  EXPECT_TRUE(log.contains("Animate in play mode"));
  EXPECT_TRUE(log.contains("Idle"));  // the first clip while none is chosen
  // Showing Idle as the face must not choose it: the stored name stays empty until a clip is
  // picked. The speed on the next line is different, as its row pulls 12 down to 10.
  EXPECT_EQ(world().get<Model>(e)->animation, "");
  EXPECT_FLOAT_EQ(world().get<Model>(e)->animation_speed, 10);
  press("Idle");
  press("Run");
  EXPECT_EQ(world().get<Model>(e)->animation, "Run");

  world().get_mut<Model>(e)->mesh_asset = "models/ship.obj";
  frame();
  EXPECT_FALSE(log.contains("Animate in play mode"));
  // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
  std::error_code ec;
  fs::remove_all(root, ec);
}

// Position and rotation live in the same Transform, so an edit of one writes the component that
// holds both. The rotation has to be carried over untouched, not rebuilt from its displayed
// degrees.
TEST_F(InspectorFrames, DraggingPositionKeepsTheRotationBits) {
  scene::Transform t;
  t.rotation = quat_from_axis_angle(normalize(Vec3{1, 2, 3}), 0.777f);
  world().insert(e, t);
  frame();
  drag("Position X", 40);
  const scene::Transform stored = *world().get<scene::Transform>(e);
  EXPECT_GT(stored.translation.x, 0.1f);
  EXPECT_EQ(stored.translation.y, 0);
  EXPECT_TRUE(same_bits(stored.rotation, t.rotation));
}

// Here rebuilding is wanted, and a turn about Y alone must not leak into X beyond rounding.
TEST_F(InspectorFrames, DraggingRotationRebuildsTheQuaternion) {
  frame();
  drag("Rotation Y", 40);
  const Quat q = world().get<scene::Transform>(e)->rotation;
  EXPECT_GT(euler_degrees(q).y, 1.0f);
  EXPECT_NEAR(euler_degrees(q).x, 0, 1e-4);
}

// A model gets a Shadows section before it has a ShadowCaster. With no component to switch off,
// drawing drops a leftover disabled mark, and the first edit in the section is what inserts the
// caster.
TEST_F(InspectorFrames, ShadowsOfAModelWithoutACaster) {
  world().insert(e, Model{});
  set_feature_disabled(world(), e, "Shadows", true);
  frame();
  EXPECT_FALSE(feature_disabled(world(), e, "Shadows"));  // nothing to switch off yet
  EXPECT_FALSE(log.contains("Cast box"));                 // starts closed
  // The section is found by its icon; the arrow that opens it lies 10 pixels to the left of the
  // icon's edge.
  const ui::DrawnText* icon = log.find("◐");
  ASSERT_TRUE(icon);
  click_at({icon->rect.min.x - 10, (icon->rect.min.y + icon->rect.max.y) / 2});  // the arrow
  press("Cast box");
  ASSERT_TRUE(world().has<shadow::ShadowCaster>(e));
  EXPECT_EQ(*world().get<shadow::ShadowCaster>(e), (shadow::ShadowCaster{false, true, 1}));
}

TEST_F(InspectorFrames, LayerToggleKeepsTheHighBits) {
  world().insert(e, shadow::ShadowCaster{true, true, 0xFFFF0001u});
  frame();
  const ui::DrawnText* icon = log.find("◐");
  ASSERT_TRUE(icon);
  // Clicks the arrow only if the section is closed, since a click on an open one would close it
  // and hide the layer buttons.
  if (!log.contains("Cast box")) click_at({icon->rect.min.x - 10, (icon->rect.min.y + icon->rect.max.y) / 2});
  press("2");
  EXPECT_EQ(world().get<shadow::ShadowCaster>(e)->layers, 0xFFFF0003u);
}

// Restarting removes the running ParticleState and nothing else. The emitter is compared as a
// whole, with its changed rate of 7, to show that its settings were not reset along the way.
TEST_F(InspectorFrames, RestartDropsOnlyTheParticleState) {
  gamesys::particles::ParticleEmitter emitter;
  emitter.rate = 7;
  world().insert(e, emitter);
  world().insert(e, ::zub::particles::ParticleState{});
  frame();
  EXPECT_TRUE(log.contains("0 live (at most 1024)"));
  press_mark("particles_restart");
  EXPECT_FALSE(world().has<::zub::particles::ParticleState>(e));
  EXPECT_EQ(*world().get<gamesys::particles::ParticleEmitter>(e), emitter);
}

}  // namespace
}  // namespace zub::editor::inspector
