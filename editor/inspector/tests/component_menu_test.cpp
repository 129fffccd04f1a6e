/*
 * Checks the values new components start with, the menu that adds them and the physics and path
 * rows that edit them. The plain tests feed tables of inputs to the helper functions. The
 * MenuFrames tests draw the inspector for entity e, press controls by visible text or by mark, and
 * read the result back from the world. Torvel entries are drawn in a body of their own, with
 * manifests made by the test.
 */
#include "zub/editor/inspector/component_menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "inspector_frames.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/features.hpp"

namespace zub::editor::inspector {
namespace {

using namespace gamesys;
using namespace gamesys::physics;

TEST(StartingValues, ColliderFittedToThePrimitive) {
  struct Case {
    std::uint8_t mesh;
    ColliderShape shape;
  };
  // The flat primitives get a thin box, 0.02 along y for mesh 2 and along z for mesh 3, rather
  // than one without thickness. The value 255, used for an entity without a model, falls back to
  // the unit box.
  const Case cases[] = {
      {0, BoxShape{{1, 1, 1}}},         {1, SphereShape{0.5f}},           {2, BoxShape{{1, 0.02f, 1}}},
      {3, BoxShape{{1, 1, 0.02f}}},     {4, CylinderShape{1.0f, 0.5f}},   {5, CylinderShape{0.3f, 0.5f}},
      {6, BoxShape{{1, 1, 1}}},         {255, BoxShape{{1, 1, 1}}},
  };
  // The cast makes a failure print a number, since a std::uint8_t would be streamed as a
  // character.
  for (const Case& c : cases) EXPECT_EQ(fitted_collider_shape(c.mesh), c.shape) << int(c.mesh);
  const Collider fitted = fitted_collider(1);
  EXPECT_EQ(fitted.offset, (Vec3{0, 0, 0}));
  EXPECT_FLOAT_EQ(fitted.friction, 0.6f);
  EXPECT_FLOAT_EQ(fitted.restitution, 0.1f);
  EXPECT_FALSE(fitted.trigger);
  // The menu passes the same choice on: a source added to a camera starts non-spatial, one added
  // elsewhere starts spatial.
  EXPECT_FALSE(new_audio_source(true).spatial);
  EXPECT_TRUE(new_audio_source(false).spatial);
  const terrain::Terrain t = new_terrain();
  EXPECT_EQ(t.resolution, 129u);
  // One height per grid point: 129 × 129 = 16,641.
  EXPECT_EQ(t.heights.size(), 129u * 129u);
  EXPECT_NE(*std::max_element(t.heights.begin(), t.heights.end()), 0.0f);  // generated, not flat
  EXPECT_EQ(starting_shape(2), (ColliderShape{CapsuleShape{2.0f, 0.5f}}));
}

TEST(StartingValues, RigShapeKeepsItsSize) {
  struct Case {
    rig::RigShape from;
    std::size_t kind;
    rig::RigShape to;
  };
  // Kinds 0, 1 and 2 ask for a sphere, a capsule and a box. A box turns into a radius of half its
  // smallest side, so 0.4 × 1.0 × 0.2 gives 0.1, and a new capsule gets three times the radius as
  // its second value. A sphere of 0.25 becomes a box with sides of 0.5. A zero radius is raised to
  // 0.001 so the shape doesn't vanish, and a capsule turned into a sphere keeps its radius and
  // drops its length.
  const Case cases[] = {
      {rig::RigBox{{0.4f, 1.0f, 0.2f}}, 0, rig::RigSphere{0.1f}},
      {rig::RigBox{{0.4f, 1.0f, 0.2f}}, 1, rig::RigCapsule{0.1f, 3 * 0.1f}},
      {rig::RigSphere{0.25f}, 2, rig::RigBox{{0.5f, 0.5f, 0.5f}}},
      {rig::RigSphere{0}, 1, rig::RigCapsule{0.001f, 0.003f}},
      {rig::RigBox{{1.0f, 0.4f, 2.0f}}, 1, rig::RigCapsule{0.2f, 0.6f}},
      {rig::RigCapsule{0.2f, 5}, 0, rig::RigSphere{0.2f}},
  };
  for (const Case& c : cases) EXPECT_EQ(converted_rig_shape(c.from, c.kind), c.to) << c.from.index() << c.kind;
}

// Digits compare as characters, so "Shot 10" comes before "Shot 2", and the UTF-8 bytes of É sort
// after every ASCII letter. "Intro" and "intro" count as equal, so the stable sort leaves them in
// input order.
TEST(NameOrder, LowerCaseFormsByteByByte) {
  std::vector<std::string> names = {"Zeta", "alpha", "Beta", "Intro", "intro", "Shot 2", "Shot", "Shot 10", "ÉCLAIR"};
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return lowercase_name_order(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "Intro", "intro", "Shot", "Shot 10", "Shot 2", "Zeta",
                                             "ÉCLAIR"}));
  // Neither name may come before the other; an order that said yes both ways would break std::sort
  // and its relatives.
  EXPECT_FALSE(lowercase_name_order("Intro", "intro"));
  EXPECT_FALSE(lowercase_name_order("intro", "Intro"));
  EXPECT_TRUE(lowercase_name_order("ÉCLAIR", "éclairs"));  // the full mapping, not ASCII only
}

// The field gets no default value; a test that needs one sets it afterwards.
torvel::NamedField field(std::string name, std::string type, std::vector<std::string> options = {}) {
  torvel::NamedField f;
  f.key = std::move(name);
  f.field.type = std::move(type);
  f.field.options = std::move(options);
  return f;
}

// Without a declared default the type decides: white for a colour, the first option for a choice,
// and zero, false or empty text for the rest.
TEST(StartingValues, TorvelComponentDefaults) {
  torvel::ComponentDef c;
  c.id = "weather";
  c.fields = {field("tint", "color"), field("mode", "choice", {"rain", "snow"}), field("count", "integer"),
              field("wet", "boolean"), field("label", "string"), field("strength", "number")};
  c.fields.push_back(field("gusts", "integer"));
  // A declared default wins over the one from the type, so gusts starts at 5 and not at 0.
  c.fields.back().field.default_value = torvel::TomlValue(toml::value<std::int64_t>(5));
  const json::Object values = torvel_component_defaults(c);
  const json::Object expected = {{"tint", json::Value("#ffffff")}, {"mode", json::Value("rain")},
                                 {"count", json::Value(0)},        {"wet", json::Value(false)},
                                 {"label", json::Value("")},       {"strength", json::Value(0.0)},
                                 {"gusts", json::Value(5)}};
  EXPECT_EQ(values, expected);
  EXPECT_FALSE(values.at("strength").is_integer());  // a number starts as a float

  torvel::Manifest m;
  m.torvel.id = "zub.cinematics";
  m.component = {c};
  const std::vector<torvel::Manifest> manifests{m};
  // The lookup goes by Torvel id and then by component id. If either is unknown the result is an
  // empty object, not an error.
  EXPECT_EQ(torvel_component_defaults(manifests, "zub.cinematics", "weather"), json::Value(expected));
  EXPECT_EQ(torvel_component_defaults(manifests, "zub.cinematics", "cinematic"), json::Value(json::Object{}));
  EXPECT_EQ(torvel_component_defaults(manifests, "acme.other", "weather"), json::Value(json::Object{}));
}

struct MenuFrames : InspectorFrames {
  // The entries can be pressed only while the popup is open, so the menu button comes first.
  void choose(std::string_view entry) {
    press_mark("add_component_menu");
    press(entry);
  }
};

TEST_F(MenuFrames, PhysicsOnASphereAddsABodyAndAFittedCollider) {
  Model sphere;
  sphere.mesh = MeshShape::Sphere;
  world().insert(e, sphere);
  frame();
  choose("⚛ Physics (rigid body + collider)");
  ASSERT_TRUE(world().has<RigidBody>(e));
  EXPECT_EQ(world().get<RigidBody>(e)->kind, BodyKind::Dynamic);
  EXPECT_FLOAT_EQ(world().get<RigidBody>(e)->mass, 1.0f);
  ASSERT_TRUE(world().has<Collider>(e));
  // The fitted shape follows the mesh; without a model the collider would be a unit box.
  EXPECT_EQ(world().get<Collider>(e)->shape, (ColliderShape{SphereShape{0.5f}}));
  frame();
  EXPECT_TRUE(log.contains("Physics"));
  // This button is offered for a collider that has no body, so it must be gone once both exist.
  EXPECT_FALSE(log.contains("⚛ Add Physics"));
}

TEST_F(MenuFrames, PhysicsKeepsAnExistingCollider) {
  Collider box;
  box.shape = BoxShape{{4, 1, 2}};
  // A size and a layer set by hand make the comparison of the whole collider fail if the entry
  // replaces it or resets a field.
  box.layer = 7;
  world().insert(e, box);
  frame();
  choose("⚛ Physics (rigid body + collider)");
  EXPECT_TRUE(world().has<RigidBody>(e));
  EXPECT_EQ(*world().get<Collider>(e), box);
}

TEST_F(MenuFrames, StartingValuesFollowTheEntity) {
  struct Case {
    const char* name;
    bool camera;
    std::uint8_t mesh;  // 255: no Model
    const char* entry;
    std::function<void(MenuFrames&)> check;
  };
  // The checks capture nothing and get the fixture as an argument, so they read the entity e of
  // the case being run.
  const Case cases[] = {
      {"audio on a camera", true, 255, "♪ Audio Source",
       [](MenuFrames& f) { EXPECT_FALSE(f.world().get<audio::AudioSource>(f.e)->spatial); }},
      {"audio elsewhere", false, 255, "♪ Audio Source",
       [](MenuFrames& f) { EXPECT_TRUE(f.world().get<audio::AudioSource>(f.e)->spatial); }},
      {"collider on a torus", false, 5, "⬚ Collider only (touch / trigger)",
       [](MenuFrames& f) {
         EXPECT_EQ(f.world().get<Collider>(f.e)->shape, (ColliderShape{CylinderShape{0.3f, 0.5f}}));
       }},
      {"collider on a quad", false, 3, "⬚ Collider only (touch / trigger)",
       [](MenuFrames& f) { EXPECT_EQ(f.world().get<Collider>(f.e)->shape, (ColliderShape{BoxShape{{1, 1, 0.02f}}})); }},
      {"collider without a model", false, 255, "⬚ Collider only (touch / trigger)",
       [](MenuFrames& f) {
         EXPECT_EQ(f.world().get<Collider>(f.e)->shape, (ColliderShape{BoxShape{{1, 1, 1}}}));
         EXPECT_FALSE(f.world().get<Collider>(f.e)->trigger);
       }},
      {"path", false, 255, "✏ Path (sketch in Canvas)",
       [](MenuFrames& f) {
         EXPECT_TRUE(f.world().get<PathFollow>(f.e)->points.empty());
         EXPECT_TRUE(f.h.state->canvas_mode);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new entity for each case, despawned at the end, keeps components of one case from greying
    // out entries in the next.
    e = scene::spawn_with_transform(world(), "Case", scene::Transform{});
    // Reset so that only the path entry of the current case can have switched it on.
    h.state->canvas_mode = false;
    if (c.camera) world().insert(e, Camera{});
    if (c.mesh != 255) {
      Model m;
      m.mesh = static_cast<MeshShape>(c.mesh);
      world().insert(e, m);
    }
    frame();
    choose(c.entry);
    c.check(*this);
    world().despawn(e);
  }
}

TEST_F(MenuFrames, AnEntryIsGreyedWhileTheEntityHasTheComponent) {
  world().insert(e, Model{});
  frame();
  press_mark("add_component_menu");
  frame();
  const ui::DrawnText* model = log.find("Model");  // the section's title comes first
  ASSERT_TRUE(model);
  bool greyed = false;
  // The section title has the same text, so the kind is checked to find the menu entry.
  for (const ui::DrawnText& t : log.entries)
    if (t.text == "Model" && t.kind == ui::DrawnKind::button) greyed = !t.enabled;
  EXPECT_TRUE(greyed);
  EXPECT_TRUE(ui::ui_mark(h.ui, "add_particle_emitter"));
}

// An interface shows over a camera's picture only, and starts with the project's first document.
TEST_F(MenuFrames, InterfaceGoesOnACameraWithTheFirstDocument) {
  // The script must be passed over. The entry picks ui/hud.xui because it is the first interface
  // document in the list.
  h.state->project_files = {"scripts/a.x", "ui/hud.xui", "ui/menu.XUI"};
  struct Case {
    const char* name;
    bool camera;
    std::optional<std::string> attached;
    bool offered;
  };
  // The attached document differs from the one the entry would pick, so replacing it by mistake
  // would show.
  const Case cases[] = {
      {"a camera without one", true, std::nullopt, true},
      {"no camera", false, std::nullopt, false},
      {"a camera with one", true, "ui/menu.XUI", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e = scene::spawn_with_transform(world(), "Case", scene::Transform{});
    h.state->selected = e;
    if (c.camera) world().insert(e, Camera{});
    if (c.attached) world().insert(e, InterfaceAttachment{*c.attached});
    frame();
    press_mark("add_component_menu");
    frame();
    const ui::DrawnText* button = nullptr;
    for (const ui::DrawnText& t : log.entries)
      if (t.text == "Interface" && t.kind == ui::DrawnKind::button) button = &t;
    // The pointer leads into the log's entries, so it has to be used before another frame changes
    // the log.
    ASSERT_TRUE(button);
    EXPECT_EQ(button->enabled, c.offered);
    // Greyed entries are clicked as well, to show that the click neither adds nor replaces an
    // attachment.
    click_at(button->rect.center());
    frame();
    if (c.offered) {
      ASSERT_TRUE(world().has<InterfaceAttachment>(e));
      EXPECT_EQ(world().get<InterfaceAttachment>(e)->asset, "ui/hud.xui");
      EXPECT_TRUE(log.contains("ui/hud.xui")) << "the Interface section shows the new document";
    } else if (c.attached) {
      EXPECT_EQ(world().get<InterfaceAttachment>(e)->asset, *c.attached);
    } else {
      EXPECT_FALSE(world().has<InterfaceAttachment>(e));
    }
    // A click on a greyed entry can leave the popup open, and the next case would then close it
    // instead of opening it. The flag makes ImGui ignore the id, which would depend on the window
    // the call is made from.
    if (ImGui::IsPopupOpen("add_component_popup", ImGuiPopupFlags_AnyPopupId)) press_mark("add_component_menu");
    world().despawn(e);
  }
}

// Drawing the rows is enough to pull values in: friction 3 becomes 2, restitution -1 becomes 0,
// mass 0 becomes 0.001 and gravity scale 25 becomes 10. The layer of 9 is left alone.
TEST_F(MenuFrames, PhysicsRowsPullStoredValuesIntoRange) {
  Collider c;
  c.friction = 3;
  c.restitution = -1;
  c.layer = 9;
  world().insert(e, c);
  RigidBody b;
  b.mass = 0;
  b.gravity_scale = 25;
  world().insert(e, b);
  frame();
  EXPECT_FLOAT_EQ(world().get<Collider>(e)->friction, 2);
  EXPECT_FLOAT_EQ(world().get<Collider>(e)->restitution, 0);
  EXPECT_EQ(world().get<Collider>(e)->layer, 9);
  EXPECT_FLOAT_EQ(world().get<RigidBody>(e)->mass, 0.001f);
  EXPECT_FLOAT_EQ(world().get<RigidBody>(e)->gravity_scale, 10);

  // A static body has no mass row, so nothing pulls its zero mass up to 0.001.
  Entity still = scene::spawn_with_transform(world(), "Static", scene::Transform{});
  RigidBody fixed;
  fixed.kind = BodyKind::Static;
  fixed.mass = 0;
  world().insert(still, fixed);
  e = still;
  frame();
  EXPECT_FLOAT_EQ(world().get<RigidBody>(still)->mass, 0);  // hidden rows keep their fields
  EXPECT_TRUE(log.contains("Needs a Collider to take part in physics."));
  EXPECT_FALSE(log.contains("Mass"));
}

TEST_F(MenuFrames, ShapeChoiceFitAndAddPhysics) {
  Model plane;
  plane.mesh = MeshShape::Plane;
  world().insert(e, plane);
  Collider c;
  c.shape = BoxShape{{4, 1, 2}};
  c.offset = {1, 2, 3};
  world().insert(e, c);
  frame();
  // The shape control shows the current shape, so pressing "Box" opens the choice and "Capsule"
  // picks from it. The capsule takes its own starting size and nothing from the 4 × 1 × 2 box.
  press("Box");
  press("Capsule");
  EXPECT_EQ(world().get<Collider>(e)->shape, (ColliderShape{CapsuleShape{2.0f, 0.5f}}));
  // Fitting replaces the offset as well as the shape, so the earlier {1, 2, 3} goes back to zero.
  press("Fit to mesh");
  EXPECT_EQ(world().get<Collider>(e)->shape, (ColliderShape{BoxShape{{1, 0.02f, 1}}}));
  EXPECT_EQ(world().get<Collider>(e)->offset, (Vec3{0, 0, 0}));
  press("⚛ Add Physics");
  EXPECT_TRUE(world().has<RigidBody>(e));
  press("Static");
  EXPECT_EQ(world().get<RigidBody>(e)->kind, BodyKind::Static);
}

TEST_F(MenuFrames, TorvelEntryAddsTheDefaultsToExtraData) {
  torvel::Manifest m;
  m.torvel.name = "Weather Kit";
  torvel::ComponentDef c;
  c.id = "weather";
  c.name = "Weather";
  c.description = "Rain and snow";
  c.fields = {field("tint", "color"), field("mode", "choice", {"rain", "snow"})};
  m.component = {c};
  std::vector<torvel::Manifest> manifests{m};
  // The manifests are captured by reference, so clearing their components further down changes
  // what the next draw shows.
  auto body = [&] { torvel_component_entries(world(), e, manifests); };
  auto draw = [&] { body_frame(body); };
  draw();
  EXPECT_TRUE(log.contains("TORVELS"));
  // A fatal failure inside a helper only leaves that helper; the macro ends the test too, before
  // the missing data is read.
  ASSERT_NO_FATAL_FAILURE(press_in_body("⚡ Weather", body));
  ASSERT_TRUE(world().has<scene_file::ExtraData>(e));
  const json::Value& stored = world().get<scene_file::ExtraData>(e)->values.at("weather");
  EXPECT_EQ(stored, json::Value(json::Object{{"tint", json::Value("#ffffff")}, {"mode", json::Value("rain")}}));
  // Drawn again so that the entry reflects the data just added.
  draw();
  bool greyed = false;
  for (const ui::DrawnText& t : log.entries)
    if (t.text == "⚡ Weather") greyed = !t.enabled;
  EXPECT_TRUE(greyed);

  manifests.front().component.clear();
  draw();
  EXPECT_FALSE(log.contains("TORVELS"));  // no declared component, no heading
}

TEST_F(MenuFrames, PathRows) {
  PathFollow p;
  p.speed = 0;
  p.points = {{0, 0, 0}, {1, 0, 0}};
  world().insert(e, p);
  frame();
  // A speed of zero is pulled up to 0.01 by drawing the row.
  EXPECT_FLOAT_EQ(world().get<PathFollow>(e)->speed, 0.01f);
  EXPECT_TRUE(log.contains("2"));
  press("Loop");
  EXPECT_EQ(world().get<PathFollow>(e)->mode, PathLoop::Loop);
  press("✏ Sketch");
  EXPECT_TRUE(h.state->canvas_mode);
  press("Clear");
  EXPECT_TRUE(world().get<PathFollow>(e)->points.empty());
  // The count is taken after the first clear, so it isolates the second press on an empty path.
  const std::uint64_t before = world().component_changes();
  press("Clear");  // nothing left to clear: nothing written
  EXPECT_EQ(world().component_changes(), before);
}

}  // namespace
}  // namespace zub::editor::inspector
