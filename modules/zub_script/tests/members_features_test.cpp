// The feature functions and the Enabled switch, run from scripts: built-in
// features, .x and .zx scripts, and the DisabledFeatures list.

#include <gtest/gtest.h>

#include "data/members/script_world.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/gamesys/resources.hpp"

namespace zub::script::test {
namespace {

using namespace gamesys;

// Checks how scripts find, add, remove and switch features on their own object or on a named one.
// Snippets run as an entity of the fixture or of the test, and the results are compared as text,
// then against the components left in the store. Adding or removing a feature changes components
// directly, while stopping sounds goes through the SoundCommands queue. Switching a feature off is
// recorded by name in DisabledFeatures, or for a Model in its visible flag.
struct Row {
  const char* body;
  const char* expected;
};

// Self carries a script, Other a Model, and the third object nothing but a name. GoogleTest builds
// a new fixture for each test, so features removed in one test are back in the next.
class Features : public ::testing::Test {
 protected:
  void SetUp() override {
    self = w.spawn("Self");
    w.world().insert(self, Script{"scripts/self.x", {}});
    other = w.spawn("Other");
    w.world().insert(other, Model{});
    // This object is named like a feature. GetFeature("Camera") must still read its single
    // argument as a feature of the caller, which has none, and so gives NULL.
    camera_named = w.spawn("Camera");
  }
  // No modules are requested here, as the feature functions are called without one.
  void check(std::span<const Row> rows) {
    for (const Row& r : rows) EXPECT_EQ(w.run(self, "", r.body), r.expected) << r.body;
  }
  ScriptWorld w;
  Entity self, other, camera_named;
};

TEST_F(Features, AskingForFeatures) {
  // With two arguments the object comes first and the feature second. A script counts as a feature
  // under its file stem or its whole path, in any letter case, so both "self" and "SCRIPTS/SELF.X"
  // match scripts/self.x. Adding a Transform that is already there hands back the existing kind of
  // feature and gives no error.
  const Row rows[] = {
      {"GIVE TYPEOF(GetFeature(\"Other\", \"model\"))", "Model"},
      {"GIVE GetFeature(\"Model\")", "NULL"},
      {"GIVE TYPEOF(GetFeature(\"Transform\")) + TYPEOF(GetFeature(\"entity\"))", "TransformEntity"},
      {"GIVE HasFeature(\"Other\", \"Model\")", "TRUE"},
      {"GIVE HasFeature(\"Model\", \"Other\")", "FALSE"},
      {"GIVE HasFeature(\"Nobody\", \"Model\")", "error: HasFeature: no object named \"Nobody\""},
      {"GIVE GetFeature(\"Camera\")", "NULL"},
      {"GIVE GetFeature(42)", "error: GetFeature: GetFeature(\"Feature\") or GetFeature(object, \"Feature\")"},
      {"GIVE HasFeature()", "error: HasFeature: HasFeature(\"Feature\") or HasFeature(object, \"Feature\")"},
      {"GIVE HasFeature(\"Other\", 3)", "error: HasFeature: the feature's name must be a STRING"},
      {"GIVE HasFeature(\"self\")", "TRUE"},
      {"GIVE HasFeature(\"SCRIPTS/SELF.X\")", "TRUE"},
      {"GIVE HasFeature(\"Self\")", "TRUE"},
      {"GIVE HasFeature(\"Other\", \"script\")", "FALSE"},
      {"GIVE RemoveFeature(\"Transform\")", "error: RemoveFeature: every object has a Transform; destroy the object instead"},
      {"GIVE AddFeature(\"Terrain\")",
       "error: AddFeature: add terrain in the editor; scripts can sculpt it with the Terrain module"},
      {"GIVE TYPEOF(AddFeature(\"Transform\"))", "Transform"},
      {"GIVE AddFeature(\"Wings\")",
       "error: AddFeature: unknown feature \"Wings\": use one of Transform, Entity, Model, Sprite, Physics, Collider, "
       "Audio, Path, Light, Camera, Terrain, Diagram, Particles or a script (\"scripts/Name.x\")"},
      {"GIVE AddFeature(\"scripts/guard.x\")",
       "error: AddFeature: an object runs one script; this one already runs this script"},
  };
  check(rows);
  // A script path that leaves the project is refused and attaches nothing.
  std::string outside = w.run(self, "", "GIVE AddFeature(\"Other\", \"../../../secret.x\")");
  // Only the start of the message is fixed, so the reason that follows may change its wording.
  EXPECT_TRUE(outside.starts_with("error: AddFeature: ")) << outside;
  EXPECT_FALSE(w.world().has<Script>(other));
  EXPECT_EQ(w.run(self, "", "GIVE IsActive(\"Nobody\")"), "error: IsActive: no object named \"Nobody\"");
  EXPECT_EQ(w.run(self, "", "GIVE IsActive(1, 2)"), "error: IsActive: IsActive() or IsActive(object)");
  EXPECT_EQ(w.run(self, "", "GIVE BeActive()"),
            "error: BeActive: BeActive(TRUE/FALSE) or BeActive(object, TRUE/FALSE)");
}

TEST_F(Features, AddingBuiltInFeatures) {
  Entity a = w.spawn("A");
  EXPECT_EQ(w.run(a, "", "GIVE TYPEOF(AddFeature(\"Model\", \"Sphere\"))"), "Model");
  EXPECT_EQ(w.world().get<Model>(a)->mesh, MeshShape::Sphere);
  w.run(a, "", "AddFeature(\"Physics\", \"STATIC\")");
  // Physics brings a collider along with the body. After the sphere model added above it is a
  // sphere of radius 0.5, so the Model has to be added first. std::get throws if the collider
  // holds another shape.
  EXPECT_EQ(std::get<physics::SphereShape>(w.world().get<physics::Collider>(a)->shape).radius, 0.5f);
  EXPECT_EQ(w.world().get<physics::RigidBody>(a)->kind, physics::BodyKind::Static);
  // Adding Physics again changes the kind of the body already there. The kind is matched in any
  // letter case.
  w.run(a, "", "AddFeature(\"Physics\", \"dynamic\")");
  EXPECT_EQ(w.world().get<physics::RigidBody>(a)->kind, physics::BodyKind::Dynamic);

  // A second argument that is a model file sets mesh_asset, where a shape name such as "Sphere"
  // sets mesh.
  w.run(a, "", "AddFeature(\"Model\", \"ships/boat.zmodel\")");
  EXPECT_EQ(w.world().get<Model>(a)->mesh_asset, "ships/boat.zmodel");
  EXPECT_EQ(w.world().get<Model>(a)->color, (Vec4{1, 1, 1, 1}));
  Entity b = w.spawn("B");
  // The 5 names no shape, so the model falls back to a cube. The "plane" collider is a box only
  // 0.02 high.
  w.run(b, "", "AddFeature(\"Model\", 5)\nAddFeature(\"Collider\", \"plane\")\nAddFeature(\"Audio\", \"sounds/hum.wav\")");
  EXPECT_EQ(w.world().get<Model>(b)->mesh, MeshShape::Cube);
  EXPECT_EQ(std::get<physics::BoxShape>(w.world().get<physics::Collider>(b)->shape).size, (Vec3{1, 0.02f, 1}));
  EXPECT_EQ(w.world().get<audio::AudioSource>(b)->clip, "sounds/hum.wav");
  // A lone file path is enough: the .zdiagram ending selects the Diagram feature and the path
  // becomes its graph.
  EXPECT_EQ(w.run(b, "", "GIVE TYPEOF(AddFeature(\"maps/level.zdiagram\"))"), "Diagram");
  EXPECT_EQ(w.world().get<bridge::Diagram>(b)->graph, "maps/level.zdiagram");
  EXPECT_EQ(w.run(b, "", "GIVE RemoveFeature(\"Model\")"), "TRUE");
  // The second removal finds nothing and says so with FALSE, not with an error.
  EXPECT_EQ(w.run(b, "", "GIVE RemoveFeature(\"Model\")"), "FALSE");
  // The queue is inserted right before the audio is removed, so the one command counted below can
  // only come from that removal.
  w.world().insert_resource(SoundCommands{});
  EXPECT_EQ(w.run(b, "", "GIVE RemoveFeature(\"audio\")"), "TRUE");
  ASSERT_EQ(w.world().resource<SoundCommands>()->commands.size(), 1u);
  EXPECT_EQ(std::get<StopEntitySound>(w.world().resource<SoundCommands>()->commands[0]).entity, b);
}

TEST_F(Features, ScriptFeaturesOnOtherObjects) {
  // .x and .zx scripts are both taken as scripts; the new instance joins the map.
  EXPECT_EQ(w.run(self, "", "GIVE TYPEOF(AddFeature(\"Other\", \"scripts/guard.x\"))"), "Guard");
  EXPECT_EQ(w.world().get<Script>(other)->path, "scripts/guard.x");
  // ASSERT_TRUE ends the test here if the instance is absent, before at() on the next line would
  // throw.
  ASSERT_TRUE(w.instances.contains(other));
  EXPECT_FALSE(w.instances.at(other).failed);
  EXPECT_EQ(w.run(self, "", "GIVE HasFeature(\"Other\", \"GUARD\")"), "TRUE");

  // Other already runs guard.x. Adding a second script to it replaces the first, so one Script
  // component remains, now with the new path.
  EXPECT_EQ(w.run(self, "", "GIVE TYPEOF(AddFeature(\"Other\", \"scripts/helper.zx\"))"), "helper");
  EXPECT_EQ(w.world().get<Script>(other)->path, "scripts/helper.zx");

  // On the calling object only its own script's names remove it.
  EXPECT_EQ(w.run(self, "", "GIVE RemoveFeature(\"guard\")"), "FALSE");
  // For another object the given name isn't compared with the script: "anything" removes
  // helper.zx.
  EXPECT_EQ(w.run(self, "", "GIVE RemoveFeature(\"Other\", \"anything\")"), "TRUE");
  EXPECT_FALSE(w.world().has<Script>(other));
  // The caller removes the script it is registered with, and the running snippet still finishes
  // and returns TRUE.
  EXPECT_EQ(w.run(self, "", "GIVE RemoveFeature(\"self\")"), "TRUE");
  EXPECT_FALSE(w.world().has<Script>(self));
}

TEST_F(Features, ActivityOfASubtree) {
  Entity parent = w.spawn("Parent");
  Entity a = w.spawn("KidA");
  Entity b = w.spawn("KidB");
  scene::set_parent(w.world(), a, parent, scene::append_position);
  scene::set_parent(w.world(), b, parent, scene::append_position);
  w.world().insert_resource(SoundCommands{});
  EXPECT_EQ(w.run(self, "", "GIVE BeActive(\"Parent\", FALSE)"), "NULL");
  // This is a copy, so the later BeActive calls in this test don't alter it. It holds one stop for
  // the parent and one for each of its two children, with the parent first.
  auto commands = w.world().resource<SoundCommands>()->commands;
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(std::get<StopEntitySound>(commands[0]).entity, parent);
  EXPECT_EQ(w.run(self, "", "GIVE IsActive(\"KidA\")"), "FALSE");
  // KidA's own switch is on, but an object counts as active only if its parent is active too.
  EXPECT_EQ(w.run(self, "", "BeActive(\"KidA\", TRUE)\nGIVE IsActive(\"KidA\")"), "FALSE");
  EXPECT_EQ(w.run(self, "", "BeActive(\"Parent\", 1)\nGIVE IsActive(\"KidB\")"), "TRUE");
  // With one argument BeActive acts on the caller, here KidA, whose parent is active again by now.
  EXPECT_EQ(w.run(a, "", "BeActive(\"\")\nGIVE IsActive()"), "FALSE");
}

TEST_F(Features, EnabledSwitch) {
  Entity lamp = w.spawn("Lamp");
  w.world().insert(lamp, Light{});
  // The entry is written in lower case on purpose: it must still switch off the Light feature.
  w.world().insert(lamp, DisabledFeatures{{"light", "Audio"}});
  EXPECT_EQ(w.run(self, "", "GIVE GetFeature(\"Lamp\", \"Light\").Enabled"), "FALSE");
  // Switching off twice leaves one entry. The old "light" is replaced by "Light" at the end of the
  // list, which gives Audio, Light.
  w.run(self, "", "ANY f: GetFeature(\"Lamp\", \"Light\")\nf.Enabled: FALSE\nf.Enabled: FALSE");
  EXPECT_EQ(w.world().get<DisabledFeatures>(lamp)->names, (std::vector<std::string>{"Audio", "Light"}));
  // Switching on takes out just this feature's entry and leaves Audio disabled.
  w.run(self, "", "ANY f: GetFeature(\"Lamp\", \"Light\")\nf.Enabled: TRUE");
  EXPECT_EQ(w.world().get<DisabledFeatures>(lamp)->names, (std::vector<std::string>{"Audio"}));
  EXPECT_EQ(w.run(self, "", "GIVE GetFeature(\"Lamp\", \"Light\").Enabled"), "TRUE");

  EXPECT_EQ(w.run(self, "", "ANY f: GetFeature(\"Other\", \"Model\")\nf.Enabled: 0\nGIVE f.Enabled"), "FALSE");
  EXPECT_FALSE(w.world().get<Model>(other)->visible);
  // The variable f outlives the component it stands for. Reading Enabled after the removal gives
  // FALSE and no error.
  EXPECT_EQ(w.run(self, "", "ANY f: GetFeature(\"Other\", \"Model\")\nRemoveFeature(\"Other\", \"Model\")\nGIVE f.Enabled"),
            "FALSE");
  // The refusal ends the snippet before GIVE 1. Only the end of the text is compared, as the error
  // puts other words in front.
  std::string refused = w.run(self, "", "ANY f: GetFeature(\"Other\", \"Transform\")\nf.Enabled: FALSE\nGIVE 1");
  EXPECT_TRUE(refused.ends_with("Transform can't be switched off; use BeActive(FALSE) for the whole object")) << refused;
  // Self had no DisabledFeatures until now, so the switch adds the component and stores the name
  // as "Script", whatever case was used.
  w.run(self, "", "ANY f: GetFeature(\"script\")\nf.Enabled: FALSE");
  EXPECT_EQ(w.world().get<DisabledFeatures>(self)->names, (std::vector<std::string>{"Script"}));
}

}  // namespace
}  // namespace zub::script::test
