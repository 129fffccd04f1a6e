// Log, Time, Input, Path, Sprite, Model and Light members run from scripts.

#include <gtest/gtest.h>

#include "data/members/script_world.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/input/input.hpp"

namespace zub::script::test {
namespace {

// Runs short script snippets against a fresh ScriptWorld and compares the text each one returns
// with the text expected. A test spawns an entity, puts in place the resources or components a
// module needs, then feeds a table of rows through check. Rows share one world and run from top to
// bottom, so a setting made by one row is still there for the next, and reordering them can change
// results. Script failures come back as text starting with "error:", so results and errors fit the
// same table. Effects that a script result doesn't show are read from the resource or component
// afterwards.
struct Row {
  const char* body;
  const char* expected;
};

// The takes string names the modules the snippet uses, separated by spaces. EXPECT_EQ lets the
// loop go on after a mismatch, and streaming r.body shows which snippet failed.
void check(ScriptWorld& w, Entity self, std::string_view takes, std::span<const Row> rows) {
  for (const Row& r : rows) EXPECT_EQ(w.run(self, takes, r.body), r.expected) << r.body;
}

TEST(BasicMembers, LogWritesConsoleLines) {
  ScriptWorld w;
  Entity hero = w.spawn("Hero");
  const Row rows[] = {
      {"GIVE Log.Info(\"hp\", 3, VECTOR(1, 2, 3))", "NULL"},
      {"GIVE Log.Warn()", "NULL"},
      {"GIVE Log.Error(2.5)", "NULL"},
      {"GIVE Log.Debug(1)", "error: Log.Debug: unknown member `Debug`"},
  };
  // Three of the four rows write a line. The refused Debug call writes none, and Warn without
  // arguments still writes one, so the count below is exactly 3. ASSERT_EQ then stops the test
  // before lines[0] to lines[2] are indexed on a shorter list.
  check(w, hero, "Log", rows);
  auto console = w.world().resource<core::Console>();
  ASSERT_EQ(console->lines.size(), 3u);
  // The arguments are joined with single spaces. The integer 3 keeps no decimals, while the
  // vector's parts are printed with one.
  EXPECT_EQ(console->lines[0].text, "hp 3 (1.0, 2.0, 3.0)");
  // The source is the name of the entity that ran the script, not the module.
  EXPECT_EQ(console->lines[0].source, "Hero");
  EXPECT_EQ(console->lines[0].level, 0);
  EXPECT_EQ(console->lines[1].text, "");
  EXPECT_EQ(console->lines[1].level, 1);
  // Info, Warn and Error map to levels 0, 1 and 2, in that order.
  EXPECT_EQ(console->lines[2].level, 2);
}

TEST(BasicMembers, TimeReadsTheClockAndSetsTheScale) {
  ScriptWorld w;
  Entity hero = w.spawn("Hero");
  {
    // The braces end the life of this mutable handle before any script runs and asks for the same
    // resource.
    auto t = w.world().resource_mut<core::Time>();
    t->delta = 0.5f;
    t->frame = 7;
    t->elapsed = 3.25;
  }
  // A scale of -1 is kept, not clamped to 0. Setting the scale to 0.5 doesn't touch the current
  // frame's delta: it still reads 0.5, where rescaling at once would give 0.25.
  const Row rows[] = {
      {"GIVE Time.Delta", "0.5"},
      {"GIVE Time.Frame", "7"},
      {"GIVE Time.Elapsed", "3.25"},
      {"Time.SetScale(-1)\nGIVE Time.Scale", "-1.0"},
      {"Time.Scale: 0.5\nGIVE Time.Delta", "0.5"},
      {"GIVE Time.SetScale(\"fast\")", "error: Time.SetScale: SetScale(scale) expects a number"},
      {"GIVE Time.Lap", "error: Time.Lap: unknown member `Lap`"},
  };
  check(w, hero, "Time", rows);
  // The last accepted write was 0.5. The later SetScale("fast") is refused and leaves that value
  // alone.
  EXPECT_EQ(w.world().resource<core::Time>()->time_scale, 0.5f);
}

TEST(BasicMembers, InputAsksTheInputState) {
  ScriptWorld w;
  Entity hero = w.spawn("Hero");
  // These two calls must come before insert_resource below, because they cover the case where no
  // Input resource exists.
  EXPECT_EQ(w.run(hero, "Input", "GIVE Input.Down(\"W\")"), "error: Input.Down: input is not available");
  EXPECT_EQ(w.run(hero, "Input", "GIVE Input.Bind(\"jump\")"), "error: Input.Bind: input is not available");
  input::Input in;
  in.mouse_position = {10, 20};
  in.mouse_delta = {1, -1};
  in.scroll = 2;
  in.screen_size = {800, 600};
  // Only the x half of the right stick is set, so Stick("Right") reads (0.5, 0, 0) with the absent
  // half as 0. Trigger() without a name reads the left trigger, 0.25.
  in.analog["rightx"] = 0.5f;
  in.analog["lefttrigger"] = 0.25f;
  in.touches.push_back({1, {3, 4}});
  // The local is moved from here, so later changes have to go through the stored resource, as the
  // key press below does.
  w.world().insert_resource(std::move(in));
  input::input_key_down(*w.world().resource_mut<input::Input>(), "KeyW");
  // The key went in as "KeyW" but scripts ask for "w". Axis gives 1.0 because only its positive
  // key is held. Bind accepts strings and lists together and flattens them to x, y, z, and turns
  // the number 1 into the key "1". Unbind leaves a list with nothing in it, not NULL.
  const Row rows[] = {
      {"GIVE Input.Down(\"w\")", "TRUE"},
      {"GIVE Input.Pressed(\"w\")", "TRUE"},
      {"GIVE Input.Released(\"w\")", "FALSE"},
      {"GIVE Input.Down(3, \"w\")", "error: Input.Down: Down(\"Key\") expects a key name"},
      {"GIVE Input.Axis(\"s\", \"w\")", "1.0"},
      {"GIVE Input.Axis(\"s\")", "error: Input.Axis: Axis(\"Negative\", \"Positive\") expects two key names"},
      {"GIVE Input.Mouse", "(10.0, 20.0, 0.0)"},
      {"GIVE Input.MouseDelta", "(1.0, -1.0, 0.0)"},
      {"GIVE Input.Scroll", "2.0"},
      {"GIVE Input.Stick(\"Right\")", "(0.5, 0.0, 0.0)"},
      {"GIVE Input.Stick(3)", "(0.0, 0.0, 0.0)"},
      {"GIVE Input.Trigger()", "0.25"},
      {"GIVE Input.Touches", "[(3.0, 4.0, 0.0)]"},
      {"GIVE Input.TouchCount", "1"},
      {"GIVE Input.ScreenSize", "(800.0, 600.0, 0.0)"},
      {"GIVE Input.AnyPressed", "w"},
      {"Input.Bind(\"fire\", [\"x\", \"y\"], \"z\")\nGIVE Input.Bound(\"fire\")", "[\"x\", \"y\", \"z\"]"},
      {"Input.Bind(\"one\", 1)\nGIVE Input.Bound(\"one\")", "[\"1\"]"},
      {"Input.Unbind(\"fire\")\nGIVE Input.Bound(\"fire\")", "[]"},
      {"GIVE Input.Bind(1)", "error: Input.Bind: Bind(\"Action\", \"Key\", ...)"},
      {"GIVE Input.Unbind()", "error: Input.Unbind: Unbind(\"Action\")"},
      {"Input.LockMouse()\nGIVE Input.MouseLocked", "TRUE"},
      {"GIVE Input.Shake()", "error: Input.Shake: unknown member `Shake`"},
  };
  check(w, hero, "Input", rows);
  w.run(hero, "Input", "Input.ShowMouse(FALSE)");
  EXPECT_TRUE(w.world().resource<input::Input>()->cursor_hidden);
  // Without an argument ShowMouse means show, so it undoes the hiding done just before.
  w.run(hero, "Input", "Input.ShowMouse()");
  EXPECT_FALSE(w.world().resource<input::Input>()->cursor_hidden);
  // Ending the frame clears the keys pressed in it, so AnyPressed goes from "w" to NULL although
  // no key was released.
  input::input_end_frame_state(*w.world().resource_mut<input::Input>());
  EXPECT_EQ(w.run(hero, "Input", "GIVE Input.AnyPressed"), "NULL");
}

TEST(BasicMembers, PathSpriteAndModel) {
  ScriptWorld w;
  Entity hero = w.spawn("Hero");
  // These rows must run before the components are inserted. Path.Nope shows that the missing
  // component is reported ahead of the unknown member name.
  const Row missing[] = {
      {"GIVE Path.Play()", "error: Path.Play: entity has no sketched path"},
      {"GIVE Path.Nope()", "error: Path.Nope: entity has no sketched path"},
      {"GIVE Sprite.Color", "error: Sprite.Color: entity has no sprite"},
      {"GIVE Model.SetColor(1, 0, 0)", "error: Model.SetColor: entity has no model"},
      {"GIVE Model.Play()", "error: Model.Play: this object has no Model"},
  };
  check(w, hero, "Path Sprite Model", missing);

  w.world().insert(hero, gamesys::physics::PathFollow{});
  w.world().insert(hero, gamesys::Sprite{});
  w.world().insert(hero, gamesys::Model{});
  // Sprite.Color reads as a list, which SetColor doesn't take back: it wants separate numbers or a
  // VECTOR. Three numbers give alpha 1.0, and a channel of 2 is kept above 1. A speed of -2 is
  // kept too.
  const Row rows[] = {
      {"Path.Pause()\nGIVE Path.Playing", "FALSE"},
      {"Path.Play()\nGIVE Path.Playing", "TRUE"},
      {"GIVE Path.Points", "0"},
      {"Path.SetSpeed(-2)\nGIVE Path.Speed", "-2.0"},
      {"GIVE Path.SetSpeed()", "error: Path.SetSpeed: SetSpeed(speed)"},
      {"GIVE Path.SetSpeed(\"x\")", "error: Path.SetSpeed: speed must be a number, got STRING"},
      {"Sprite.SetSize(2, 3)\nGIVE Sprite.Color", "[1.0, 1.0, 1.0, 1.0]"},
      {"GIVE Sprite.SetColor(Sprite.Color)", "error: Sprite.SetColor: expected (r, g, b), (r, g, b, a) or a VECTOR"},
      {"GIVE Sprite.SetColor(VECTOR(1, 0, 0), \"a\")", "error: Sprite.SetColor: alpha must be a number, got STRING"},
      {"Sprite.SetColor(2, 0.5, 0)\nGIVE Sprite.Color", "[2.0, 0.5, 0.0, 1.0]"},
      {"GIVE Sprite.SetFlipX(1)", "NULL"},
      {"GIVE Sprite.SetVisible()", "NULL"},
      {"Model.SetColor(VECTOR(0, 1, 0), 0.5)\nGIVE Model.Color", "[0.0, 1.0, 0.0, 0.5]"},
      {"Model.SetVisible(0)\nGIVE Model.Visible", "FALSE"},
      {"GIVE Model.Spin()", "error: Model.Spin: unknown member `Spin`"},
  };
  check(w, hero, "Path Sprite Model", rows);
  // SetSize, SetFlipX and SetVisible have no readback in the table, so the component is checked.
  // SetVisible() without an argument switches the sprite off, unlike Input.ShowMouse().
  auto sprite = w.world().get<gamesys::Sprite>(hero);
  EXPECT_EQ(sprite->size, (Vec2{2, 3}));
  EXPECT_TRUE(sprite->flip_x);
  EXPECT_FALSE(sprite->visible);
}

TEST(BasicMembers, ModelAnimation) {
  ScriptWorld w;
  Entity hero = w.spawn("Hero");
  w.world().insert(hero, gamesys::Model{});
  // The order matters, as the clock carries over from row to row. A time of -3 is raised to 0.0
  // and so is a speed of -1. Pause followed by Resume keeps the time at 2.0 and doesn't rewind it.
  // SetLoop() without an argument means FALSE.
  const Row rows[] = {
      {"Model.Pause()\nGIVE Model.AnimationTime", "0.0"},
      {"GIVE Model.Playing", "FALSE"},
      {"Model.Play()\nGIVE Model.Animation", ""},
      {"Model.Play(\"Run\")\nGIVE Model.Animation", "Run"},
      {"Model.SetAnimationTime(-3)\nGIVE Model.AnimationTime", "0.0"},
      {"Model.SetAnimationTime(2)\nModel.Pause()\nModel.Resume()\nGIVE Model.AnimationTime", "2.0"},
      {"Model.SetAnimationSpeed(-1)\nGIVE Model.AnimationSpeed", "0.0"},
      {"GIVE Model.SetAnimationSpeed(\"x\")", "error: Model.SetAnimationSpeed: the speed must be a number"},
      {"Model.SetLoop()\nGIVE Model.Loop", "FALSE"},
      {"GIVE Model.SetAnimationTime()", "error: Model.SetAnimationTime: the time must be a number"},
  };
  check(w, hero, "Model", rows);
  // A refused speed still starts an absent clock.
  Entity fresh = w.spawn("Fresh");
  // A second entity is needed because the rows above have already given hero's model a clock.
  w.world().insert(fresh, gamesys::Model{});
  w.run(fresh, "Model", "Model.SetAnimationSpeed(\"x\")");
  // Comparing with an optional holding 0.0 tells a started clock from an absent one, since an
  // optional without a value is not equal to it.
  EXPECT_EQ(w.world().get<gamesys::Model>(fresh)->animation_time, std::optional<double>(0.0));
}

TEST(BasicMembers, Lights) {
  ScriptWorld w;
  Entity hero = w.spawn("Hero");
  // Before the Light is inserted, the missing component hides the bad member name. The same call
  // at the end of the table, with a Light present, reports the unknown member.
  EXPECT_EQ(w.run(hero, "Light", "GIVE Light.Glow()"), "error: Light.Glow: this object has no Light");
  w.world().insert(hero, gamesys::Light{});
  // SetColor takes a fourth number, but Color reads back as three parts. Brightness has a floor of
  // 0 and shadow intensity a ceiling of 1, so -2 reads 0.0 and 2 reads 1.0. SetCastShadows()
  // without an argument means TRUE. Technique names match without their hyphen or space: "Ray
  // Traced" becomes RayTraced.
  const Row rows[] = {
      {"Light.SetColor(1, 0, 0, 0.5)\nGIVE Light.Color", "(1.0, 0.0, 0.0)"},
      {"GIVE Light.SetColor()", "error: Light.SetColor: expected (r, g, b), (r, g, b, a) or a VECTOR"},
      {"Light.SetBrightness(-2)\nGIVE Light.Brightness", "0.0"},
      {"GIVE Light.SetBrightness(\"x\")", "error: Light.SetBrightness: brightness must be a number"},
      {"Light.SetCastShadows(FALSE)\nGIVE Light.CastShadows", "FALSE"},
      {"Light.SetCastShadows()\nGIVE Light.CastShadows", "TRUE"},
      {"GIVE Light.SetSoftShadows(TRUE, \"big\")", "error: Light.SetSoftShadows: light size must be a number"},
      {"GIVE Light.SoftShadows", "TRUE"},
      {"Light.SetShadowTechnique(\"Shadow-Map\")\nGIVE Light.ShadowTechnique", "ShadowMap"},
      {"Light.SetShadowTechnique(\"Ray Traced\")\nGIVE Light.ShadowTechnique", "RayTraced"},
      {"GIVE Light.SetShadowTechnique(\"fancy\")", "error: Light.SetShadowTechnique: unknown shadow technique \"fancy\""},
      {"GIVE Light.SetShadowTechnique(1)",
       "error: Light.SetShadowTechnique: SetShadowTechnique(\"Inherit\" | \"Disabled\" | \"ShadowMap\" | \"Volume\" | "
       "\"RayTraced\")"},
      {"Light.SetShadowIntensity(2)\nGIVE Light.ShadowIntensity", "1.0"},
      {"GIVE Light.Glow()", "error: Light.Glow: unknown member `Glow`"},
  };
  check(w, hero, "Light", rows);
}

}  // namespace
}  // namespace zub::script::test
