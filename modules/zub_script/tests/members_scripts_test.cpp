// Reaching other objects through feature values: built-in features act on that
// object, script features read and set fields of its script and call its methods.

#include <gtest/gtest.h>

#include "data/members/script_world.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/script/module.hpp"

namespace zub::script::test {
namespace {

// Script text and the text its run must return. A failure inside the script comes back as text
// too, starting with "error: ", so one string comparison covers both outcomes.
struct Row {
  const char* body;
  const char* expected;
};

// Self is the object whose script runs in each test and Guard is the one it reaches. Guard stands
// at x = 3, so a position read from it can't be confused with one read at the origin.
class OtherScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    self = w.spawn("Self");
    // Self gets only the component and no attach_script call. The rows that reach back to it rely
    // on that: its script counts as busy or not started.
    w.world().insert(self, gamesys::Script{"scripts/self.x", {}});
    guard = w.spawn("Guard", {3, 0, 0});
    w.attach_script(guard, "scripts/guard.x");
    // A guard script that failed to load would make the later rows fail with misleading messages,
    // so set-up stops here. `at` also throws if no instance was made.
    ASSERT_FALSE(w.instances.at(guard).failed);
  }
  void check(std::span<const Row> rows) {
    // The rows run in order in one world, so a field written by one row is still there for the
    // next.
    for (const Row& r : rows) EXPECT_EQ(w.run(self, "Transform", r.body), r.expected) << r.body;
  }
  ScriptWorld w;
  Entity self, guard;
};

// The names "guard", "Guard" and "script" all lead to the same instance. Its Health runs through
// the rows: it reads 10, is set to 4, Hurt(3) leaves 1 and the final Hurt(1) leaves 0. Reordering
// the rows changes the expected numbers.
TEST_F(OtherScripts, FieldsAndMethods) {
  const Row rows[] = {
      {"GIVE GetFeature(\"Guard\", \"guard\").Health", "10"},
      {"ANY g: GetFeature(\"Guard\", \"Guard\")\ng.Health: 4\nGIVE g.Health", "4"},
      {"GIVE GetFeature(\"Guard\", \"script\").Hurt(3)", "1"},
      {"GIVE GetFeature(\"Guard\", \"guard\").Mood", "calm"},
      {"GIVE GetFeature(\"Guard\", \"guard\").Hurt", "error: guard.Hurt: `Hurt` is a method; call it with Hurt(...)"},
      {"GIVE GetFeature(\"Guard\", \"guard\").Nope", "error: guard.Nope: `Guard` has no field `Nope`"},
      {"ANY g: GetFeature(\"Guard\", \"guard\")\ng.Health: \"lots\"\nGIVE 0",
       "error: guard.Health: Health is INTEGER but got STRING"},
      {"GIVE GetFeature(\"Guard\", \"guard\").Fail()", "error: guard.Fail: return value is STRING but got INTEGER (use STRING(x) to convert)"},
      // The callee keeps running after its error.
      {"GIVE GetFeature(\"Guard\", \"guard\").Hurt(1)", "0"},
  };
  check(rows);
  // The error from Fail is handed to the caller as a result and does not mark the guard's own
  // instance as failed.
  EXPECT_FALSE(w.instances.at(guard).failed);
}

// Self has a Transform as well, so a call that acted on the running object by mistake would still
// succeed. The checks after the rows tell the two objects apart.
TEST_F(OtherScripts, BuiltInFeaturesActOnThatObject) {
  const Row rows[] = {
      {"GIVE GetFeature(\"Guard\", \"Transform\").Position", "(3.0, 0.0, 0.0)"},
      {"ANY t: GetFeature(\"Guard\", \"Transform\")\nt.Scale: 2\nGIVE t.Scale", "(2.0, 2.0, 2.0)"},
      {"GIVE GetFeature(\"Guard\", \"Transform\").LookAt(VECTOR(3, 0, 5))", "NULL"},
      {"GIVE GetFeature(\"Guard\", \"Entity\").Name", "Guard"},
      {"ANY p: AddFeature(\"Guard\", \"Particles\")\nGIVE p.Rate", "error: Particles.Rate: unknown module `Particles`"},
  };
  check(rows);
  // Guard at (3, 0, 0) was told to look at (3, 0, 5), straight along +z. An unrotated object faces
  // -z, so turning (0, 0, -1) by its rotation must give z = 1, up to rounding.
  Vec3 forward = rotate(w.world().get<scene::Transform>(guard)->rotation, {0, 0, -1});
  EXPECT_NEAR(forward.z, 1, 1e-5);
  // The script set the scale to 2 on Guard's Transform; Self keeps 1, which shows the write went
  // to the other object.
  EXPECT_EQ(w.world().get<scene::Transform>(self)->scale, (Vec3{1, 1, 1}));
}

TEST_F(OtherScripts, TheCalleesRequests) {
  // The second argument is empty because this body uses no built-in module of its own object.
  EXPECT_EQ(w.run(self, "", "GIVE GetFeature(\"Guard\", \"guard\").Arm()"), "NULL");
  EXPECT_EQ(w.instances.at(guard).timers.size(), 1u);  // the timer is the callee's
  EXPECT_EQ(w.run(self, "", "GIVE GetFeature(\"Guard\", \"guard\").Vanish()"), "NULL");
  EXPECT_TRUE(w.world().is_alive(guard));  // after the caller's call
  // Vanish only queues the removal. Guard stays alive until the queue is applied, so the calling
  // script can finish without losing the object under it.
  w.apply_requests();
  EXPECT_FALSE(w.world().is_alive(guard));
}

// Each object stands for one reason a script can't be reached, or for a limit on what can be read
// from it. The messages name the object and the script, so the names given here are part of the
// expected text.
TEST_F(OtherScripts, UnreachableAndBusyScripts) {
  Entity echo = w.spawn("Echo");
  w.attach_script(echo, "scripts/echo.x");
  Entity bad = w.spawn("Bad");
  w.attach_script(bad, "scripts/bad.x");
  // The rows about Bad need an instance that exists but has stopped, so the failure is a
  // precondition here.
  ASSERT_TRUE(w.instances.at(bad).failed);
  Entity waiting = w.spawn("Waiting");
  // Only the component is inserted, so Waiting has a script but no instance that has started.
  w.world().insert(waiting, gamesys::Script{"scripts/guard.x", {}});
  Entity helper = w.spawn("Helper");
  w.attach_script(helper, "scripts/helper.zx");

  // Nested calls stack their prefixes: "echo.Back: script.Anything: " is the outer call followed
  // by the one that failed inside it. The row that removes Waiting's script must come after the
  // row that reads its Health, because it changes the message for that object.
  const Row rows[] = {
      {"GIVE GetFeature(\"Echo\", \"echo\").Back()",
       "error: echo.Back: script.Anything: Self's script script is busy (it's the one calling you) or hasn't started yet"},
      {"GIVE GetFeature(\"script\").Anything()",
       "error: script.Anything: this is the script that's running; use its fields and methods directly instead of through "
       "GetFeature"},
      {"GIVE GetFeature(\"script\").Field",
       "error: script.Field: this is the script that's running; use its fields and methods directly instead of through "
       "GetFeature"},
      {"GIVE GetFeature(\"Bad\", \"bad\").Go()", "error: bad.Go: Bad's script stopped after an error"},
      {"GIVE GetFeature(\"Bad\", \"bad\").Field", "error: bad.Field: this script has no class to read fields from"},
      {"GIVE GetFeature(\"Waiting\", \"guard\").Health",
       "error: guard.Health: Waiting's guard script is busy (it's the one calling you) or hasn't started yet"},
      {"ANY f: GetFeature(\"Waiting\", \"script\")\nRemoveFeature(\"Waiting\", \"script\")\nGIVE f.Health",
       "error: script.Health: Waiting has no script script"},
      {"GIVE GetFeature(\"Helper\", \"helper\").Twice(4)", "8"},
      {"GIVE GetFeature(\"Helper\", \"helper\").Field", "error: helper.Field: this script has no class to read fields from"},
  };
  check(rows);
  EXPECT_TRUE(w.instances.contains(echo));  // put back after its call

  // With the switch off, the running script's own feature gives this message too instead of the
  // "this is the script that's running" one, so reachability is checked first.
  w.scripts_reachable = false;
  EXPECT_EQ(w.run(self, "", "GIVE GetFeature(\"script\").Field"), "error: script.Field: scripts aren't reachable here");
  EXPECT_EQ(w.run(self, "", "GIVE GetFeature(\"Guard\", \"guard\").Hurt(1)"), "error: guard.Hurt: scripts aren't reachable here");

}

TEST_F(OtherScripts, ADestroyedObjectNoLongerExists) {
  // Both values hold only the entity's id and are made while Guard is alive, so they outlast it,
  // as a value kept in a script field would.
  XValue transform = x::x_value_feature("Transform", entity_id(guard));
  XValue script = x::x_value_feature("guard", entity_id(guard));
  scene::despawn_recursive(w.world(), guard);
  // The host is built by hand so that the four entry points below can be called directly, without
  // a script body around them.
  HostContext host(w.world(), self, w.resources, w.requests, &w.instances);
  const std::string gone = "that object no longer exists";
  EXPECT_EQ(feature_field_get(host, transform.as_feature(), "Position").error(), gone);
  EXPECT_EQ(feature_field_set(host, script.as_feature(), "Health", XValue::integer(1)).error(), gone);
  EXPECT_EQ(feature_method_call(host, script.as_feature(), "Hurt", {}).error(), gone);
  // This entry point takes the entity itself instead of a feature value and must refuse a dead one
  // in the same way.
  EXPECT_EQ(call_host_member(host, guard, "Transform", "Position", {}).error(), gone);
}

// The same reach through the running script systems, frame by frame.
TEST(ScriptSystems, OneScriptHurtsAnotherAndSpawns) {
  core::App app;
  app.world.insert_resource(resource::Resources{ZUB_TEST_DATA "/members", nullptr});
  script_module_build(app);
  Entity guard = scene::spawn_with_transform(app.world, "Guard", {});
  app.world.insert(guard, gamesys::Script{"scripts/guard.x", {}});
  Entity caller = scene::spawn_with_transform(app.world, "Caller", {});
  app.world.insert(caller, gamesys::Script{"scripts/caller.x", {}});
  // No call is made by hand here: starting the scripts, their calls and their requests must all
  // happen within these three frames.
  for (int i = 0; i < 3; ++i) core::run_frame(app, 1.0f / 60.0f);

  bool logged = false;
  for (const auto& line : app.world.resource<core::Console>()->lines) {
    EXPECT_NE(line.level, core::console_level::error) << line.text;
    // The flag is or-ed over the lines, so the message may stand anywhere in the log, while the
    // check above still looks at each line for errors.
    logged = logged || (line.source == "Caller" && line.text == "guard 6");
  }
  EXPECT_TRUE(logged);
  auto models = app.world.entities_with<gamesys::Model>();
  // Neither Guard nor Caller was given a Model, so the one found must come from a script. Exactly
  // one also means the spawn was not repeated in later frames.
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(app.world.get<scene::Transform>(models[0])->translation, (Vec3{0, 1, 0}));
}

}  // namespace
}  // namespace zub::script::test
