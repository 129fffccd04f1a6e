/*
 * Exercises the input functions on plain Input values, without an app or a world. Each test about
 * state feeds key events or sets fields on a fresh Input, then reads the result through the
 * queries or straight from the sets. Frames exist only where a test calls input_end_frame_state,
 * so edges gather until that call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zub/input/input.hpp"

namespace zub::input {
namespace {

TEST(NormalizeKeyName, Table) {
  struct Row {
    const char* in;
    const char* out;
  };
  // The rows sit on the borders of the rules: "Key" and "Digit12" have the wrong length to lose a
  // prefix, and "  " is trimmed to nothing while " " is a key. U+2010 shares its first two bytes
  // (e2 80) with several spaces, but its third, 0x90, is outside their range, so it stays.
  const Row rows[] = {
      {"KeyW", "w"},          {"w", "w"},           {"W", "w"},
      {"  W\t", "w"},         {" ", "space"},       {"Space", "space"},
      {"Keyboard", "keyboard"}, {"Key", "key"},     {"Digit7", "7"},
      {"Digit12", "digit12"}, {"ArrowLeft", "left"}, {"Left", "left"},
      {"Arrow", ""},          {"ArrowUpX", "upx"},  {"keyW", "keyw"},
      {"Esc", "escape"},      {"RETURN", "enter"},  {"ControlLeft", "ctrl"},
      {"control", "ctrl"},    {"AltRight", "alt"},  {"ShiftLeft", "shift"},
      {"Shift", "shift"},     {"Cmd", "super"},     {"Meta", "super"},
      {"SuperRight", "super"}, {"MouseRight", "mouseright"}, {"F12", "f12"},
      {"Numpad5", "numpad5"}, {"", ""},             {"  ", ""},
      {" KeyA ", "a"},        {"Ünï", "Ünï"},      {"\u00a0KeyQ\u3000", "q"},
      {"\u2003Tab\n", "tab"}, {"\u00e9", "\u00e9"}, {"\u2010x", "\u2010x"},
  };
  for (const Row& r : rows) EXPECT_EQ(normalize_key_name(r.in), r.out) << "input: '" << r.in << "'";
}

TEST(InputKeys, PressRepeatRelease) {
  Input in;
  input_key_down(in, "KeyW");
  input_key_down(in, "KeyW");  // auto-repeat
  EXPECT_EQ(in.keys_down.size(), 1u);
  EXPECT_EQ(in.keys_pressed.size(), 1u);
  EXPECT_TRUE(input_is_down(in, "w"));
  EXPECT_TRUE(input_was_pressed(in, " W "));
  // The press came in as "KeyW". Both forms are spelled "w", so the release finds its holder.
  input_key_up(in, "w");
  EXPECT_FALSE(input_is_down(in, "KeyW"));
  EXPECT_TRUE(input_was_released(in, "KeyW"));
  // Down and up within one frame: pressed and released, not down.
  EXPECT_TRUE(input_was_pressed(in, "w"));
  input_end_frame_state(in);
  EXPECT_FALSE(input_was_pressed(in, "w"));
  EXPECT_FALSE(input_was_released(in, "w"));
  input_key_up(in, "KeyQ");  // never held: nothing
  EXPECT_TRUE(in.keys_released.empty());
}

TEST(InputKeys, MouseButtonsShareTheSets) {
  Input in;
  // Button names match no prefix rule or alias; they are just lower-cased and held like keys.
  input_key_down(in, "MouseRight");
  EXPECT_TRUE(input_is_down(in, "mouseright"));
  EXPECT_TRUE(input_is_down(in, "MouseRight"));
}

// Both keys of a folded pair are held: letting go of one keeps the name down.
TEST(InputKeys, FoldedPairsStayDownWhileOneKeyIsHeld) {
  const char* pairs[][3] = {
      {"ShiftLeft", "ShiftRight", "shift"},
      {"ControlLeft", "ControlRight", "ctrl"},
      {"AltLeft", "AltRight", "alt"},
      {"SuperLeft", "SuperRight", "super"},
  };
  for (auto& p : pairs) {
    Input in;
    input_key_down(in, p[0]);
    input_key_down(in, p[1]);
    // The second key joins the holders, but the name is already down, so no second press edge
    // arises.
    EXPECT_EQ(in.keys_pressed.size(), 1u) << p[2];
    input_key_up(in, p[0]);
    EXPECT_TRUE(input_is_down(in, p[2])) << p[2];
    EXPECT_FALSE(input_was_released(in, p[2])) << p[2];
    input_key_up(in, p[0]);  // a second release of the same key changes nothing
    EXPECT_TRUE(input_is_down(in, p[2])) << p[2];
    // This removes the last holder, and only now does the name go up.
    input_key_up(in, p[1]);
    EXPECT_FALSE(input_is_down(in, p[2])) << p[2];
    EXPECT_TRUE(input_was_released(in, p[2])) << p[2];
    // Pressed again later: a fresh press.
    input_end_frame_state(in);
    input_key_down(in, p[1]);
    EXPECT_TRUE(input_was_pressed(in, p[2])) << p[2];
  }
}

TEST(InputKeys, ReleasingTheFoldedNameLetsGoOfAllItsKeys) {
  Input in;
  input_key_down(in, "ShiftLeft");
  input_key_down(in, "ShiftRight");
  // "shift" is its own spelling and not among the holders "shiftleft" and "shiftright", so the
  // release drops the whole list instead of one entry.
  input_key_up(in, "shift");
  EXPECT_FALSE(input_is_down(in, "shift"));
  // The holders are gone with it: a new press of one key is held on its own.
  input_key_down(in, "ShiftLeft");
  input_key_up(in, "ShiftLeft");
  EXPECT_FALSE(input_is_down(in, "shift"));
}

TEST(InputKeys, ReleaseAll) {
  Input in;
  input_key_down(in, "KeyA");
  input_key_down(in, "ShiftLeft");
  input_key_down(in, "MouseLeft");
  // Ends a frame so that the first three keys are held from before, while "b" is pressed in the
  // frame of the release.
  input_end_frame_state(in);
  input_key_down(in, "KeyB");
  input_release_all(in);
  EXPECT_TRUE(in.keys_down.empty());
  // Released names are the folded ones: "shift", not "shiftleft".
  EXPECT_EQ(in.keys_released, (std::unordered_set<std::string>{"a", "shift", "mouseleft", "b"}));
  EXPECT_TRUE(in.keys_pressed.contains("b"));  // pressed stays
  input_key_down(in, "ShiftRight");
  // Had "shiftleft" survived as a holder from before input_release_all, "shift" would still be
  // down here.
  input_key_up(in, "ShiftRight");
  EXPECT_FALSE(input_is_down(in, "shift"));
}

TEST(InputBindings, ActionsResolveToTheirKeys) {
  Input in;
  input_bind(in, "Jump", {"Space", "KeyW"});
  EXPECT_EQ(input_bound_keys(in, "JUMP"), (std::vector<std::string>{"space", "w"}));
  // Once bound, "jump" stands for its keys; either of the two being down is enough.
  EXPECT_FALSE(input_is_down(in, "jump"));
  input_key_down(in, "KeyW");
  EXPECT_TRUE(input_is_down(in, "jump"));
  EXPECT_TRUE(input_is_down(in, "JuMp"));
  // The binding leads from action to keys only: "w" holds "jump" but not "space".
  EXPECT_FALSE(input_is_down(in, "Space"));
  input_key_down(in, "Space");
  EXPECT_TRUE(input_is_down(in, "Space"));
  input_unbind(in, "jump");
  EXPECT_TRUE(input_bound_keys(in, "jump").empty());
  // With the binding gone, the name falls back to itself, normalised.
  EXPECT_EQ(resolve_action_keys(in, "Jump"), (std::vector<std::string>{"jump"}));
}

TEST(InputBindings, EmptyBindingHidesTheKeyOfTheSameName) {
  Input in;
  input_key_down(in, "KeyE");
  EXPECT_TRUE(input_is_down(in, "e"));
  // The key remains in keys_down and keys_pressed; only the lookup of "e" now leads to an empty
  // list.
  input_bind(in, "E", {});
  EXPECT_FALSE(input_is_down(in, "e"));
  EXPECT_FALSE(input_was_pressed(in, "e"));
}

TEST(InputAxis, Table) {
  struct Row {
    std::vector<const char*> held;
    float expected;
  };
  // The keys are held by their physical codes and asked for as "S" and "W", which normalise to the
  // same names. Opposite keys cancel out to 0.
  const Row rows[] = {{{}, 0.0f}, {{"KeyW"}, 1.0f}, {{"KeyS"}, -1.0f}, {{"KeyW", "KeyS"}, 0.0f}};
  for (const Row& r : rows) {
    Input in;
    for (const char* k : r.held) input_key_down(in, k);
    EXPECT_EQ(input_axis(in, "S", "W"), r.expected);
  }
}

TEST(InputState, AnalogAnyPressedAndEndFrame) {
  Input in;
  EXPECT_EQ(input_analog(in, "leftx"), 0.0f);
  // Written straight into the map, hence already in lower case; input_analog normalises just the
  // name it is asked for.
  in.analog["leftx"] = 0.5f;
  EXPECT_EQ(input_analog(in, "LeftX"), 0.5f);
  EXPECT_FALSE(input_any_pressed(in));
  input_key_down(in, "KeyQ");
  // With a single press the answer is definite, although the set has no order.
  EXPECT_EQ(input_any_pressed(in), "q");

  in.mouse_delta = {3, 4};
  in.scroll = 2;
  in.mouse_position = {10, 20};
  in.cursor_locked = true;
  input_bind(in, "fire", {"MouseLeft"});
  // Separates what lasts one frame (motion, scroll, edges) from what lasts longer: pointer, cursor
  // wish, held keys, bindings and analog values.
  input_end_frame_state(in);
  EXPECT_EQ(in.mouse_delta, (Vec2{0, 0}));
  EXPECT_EQ(in.scroll, 0.0f);
  EXPECT_EQ(in.mouse_position, (Vec2{10, 20}));
  EXPECT_TRUE(in.cursor_locked);
  EXPECT_TRUE(in.keys_down.contains("q"));
  EXPECT_EQ(in.bindings.size(), 1u);
  EXPECT_EQ(in.analog.size(), 1u);

  // Gives the fields still at their defaults other values, so that the checks after the reset can
  // tell kept from cleared.
  in.screen_size = {800, 600};
  in.screen_origin = {5, 5};
  in.touches.push_back({1, {2, 3}});
  in.cursor_hidden = true;
  in.mouse_delta = {1, 1};
  input_reset(in);
  EXPECT_TRUE(in.keys_down.empty());
  EXPECT_TRUE(in.bindings.empty());
  EXPECT_TRUE(in.analog.empty());
  EXPECT_TRUE(in.touches.empty());
  EXPECT_TRUE(in.key_holders.empty());
  EXPECT_FALSE(in.cursor_locked);
  EXPECT_FALSE(in.cursor_hidden);
  EXPECT_EQ(in.mouse_delta, (Vec2{0, 0}));
  EXPECT_EQ(in.mouse_position, (Vec2{10, 20}));
  EXPECT_EQ(in.screen_size, (Vec2{800, 600}));
  EXPECT_EQ(in.screen_origin, (Vec2{5, 5}));
}

}  // namespace
}  // namespace zub::input
