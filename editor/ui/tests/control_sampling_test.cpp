#include "zub/editor/ui/control_sampling.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::ui {
namespace {

using testing::UiHarness;

constexpr KeyModifiers ctrl{.ctrl = true, .command = true};
constexpr KeyModifiers shift{.shift = true};

TEST(CameraMoveInput, AxesFromHeldKeys) {
  struct Case {
    std::vector<std::string> held;
    KeyModifiers modifiers;
    float x, y, z;
    bool fast;
  };
  const Case cases[] = {
      {{"A", "D"}, {}, 0, 0, 0, false},         // left and right cancel
      {{"D"}, {}, 1, 0, 0, false},
      {{"A", "Q"}, {}, -1, -1, 0, false},
      {{"E", "W"}, {}, 0, 1, 1, false},
      {{"S"}, {}, 0, 0, -1, false},
      {{"W"}, shift, 0, 0, 1, true},           // the held fast key does not spoil plain W
      {{"W"}, ctrl, 0, 0, 0, false},           // Ctrl+W is another binding
  };
  Controls controls;  // fast_camera is Shift by default
  for (const Case& c : cases) {
    UiHarness h;
    for (const auto& k : c.held) h.press(k, c.modifiers);
    // Outside a text field the keys come a frame each; sampled once all are held.
    for (std::size_t i = 1; i < c.held.size(); ++i) h.frame();
    CameraMoveInput in;
    std::size_t events_before = 0;
    h.frame([&] {
      events_before = h.ui.input.keys.events.size();
      in = sample_camera_move_input(h.ui, controls);
    });
    SCOPED_TRACE(c.held.front());
    EXPECT_EQ(h.ui.input.keys.keys_down.size(), c.held.size());
    EXPECT_EQ(in.x, c.x);
    EXPECT_EQ(in.y, c.y);
    EXPECT_EQ(in.z, c.z);
    EXPECT_EQ(in.fast, c.fast);
    EXPECT_EQ(h.ui.input.keys.events.size(), events_before);  // reads only
  }
}

TEST(CameraMoveInput, FastFollowsTheChosenModifier) {
  Controls controls;
  controls.gestures.fast_camera = GestureModifier::alt;
  UiHarness h;
  h.press("W", {.alt = true});
  CameraMoveInput in;
  h.frame([&] { in = sample_camera_move_input(h.ui, controls); });
  EXPECT_TRUE(in.fast);
  EXPECT_EQ(in.z, 1);
  controls.gestures.fast_camera = GestureModifier::none;
  h.frame([&] { in = sample_camera_move_input(h.ui, controls); });
  EXPECT_FALSE(in.fast);
}

TEST(CameraMoveInput, TheStepIsCappedAtATenth) {
  const std::pair<float, float> cases[] = {{0.5f, 0.1f}, {0.02f, 0.02f}, {0.1f, 0.1f}, {NAN, 0.1f}};
  for (auto [step, dt] : cases) {
    UiHarness h;
    h.input([step = step](FrameInput& in) { in.set_time_step(step); });
    CameraMoveInput in;
    h.frame([&] { in = sample_camera_move_input(h.ui, Controls{}); });
    EXPECT_FLOAT_EQ(in.dt, dt) << step;
  }
}

TEST(ShellShortcuts, AHeldSaveKeyFiresOnce) {
  UiHarness h;
  Controls controls;
  int saves = 0;
  h.press("S", ctrl);
  h.frame([&] { saves += sample_shell_shortcuts(h.ui, controls, false, false, false, false).save; });
  for (int i = 0; i < 5; ++i) {
    h.press("S", ctrl, true);
    h.frame([&] {
      saves += sample_shell_shortcuts(h.ui, controls, false, false, false, false).save;
      EXPECT_EQ(h.ui.input.keys.events.size(), 1u);  // the repeat stays for others
    });
  }
  EXPECT_EQ(saves, 1);
}

TEST(ShellShortcuts, UndoRepeatsWhileHeld) {
  UiHarness h;
  Controls controls;
  int undos = 0;
  h.press("Z", ctrl);
  h.frame([&] { undos += shortcut_pressed(h.ui, controls, Shortcut::undo); });
  h.press("Z", ctrl, true);
  h.press("Z", ctrl, true);
  h.frame([&] { undos += shortcut_pressed(h.ui, controls, Shortcut::undo); });
  EXPECT_EQ(undos, 2);
}

TEST(ShellShortcuts, ReleaseOnlyWhenTheGameHoldsInputOrCanvasIsFree) {
  struct Case {
    bool canvas, game_input, over_diagram, focus_taken;
    bool release;
  };
  const Case cases[] = {
      {true, false, false, true, false},  // a text field has the focus: Escape is its own
      {true, false, true, false, false},  // over the diagram
      {true, false, false, false, true},
      {false, true, false, true, true},   // the game holds the input whatever the focus
      {false, false, false, false, false},
  };
  for (const Case& c : cases) {
    UiHarness h;
    h.press("Escape");
    ShellShortcuts s;
    h.frame([&] {
      s = sample_shell_shortcuts(h.ui, Controls{}, c.canvas, c.game_input, c.over_diagram, c.focus_taken);
      // A press it did not take stays for other widgets.
      EXPECT_EQ(escape_pressed(h.ui), !c.release);
    });
    EXPECT_EQ(s.release, c.release);
    EXPECT_FALSE(s.save || s.play || s.help);
  }
}

TEST(ShellShortcuts, EachFlagFromItsKey) {
  UiHarness h;
  h.press("F5");
  h.press("F1");
  h.press("S", ctrl);
  // Outside a text field one key a frame, in the order pressed.
  const ShellShortcuts frames[] = {{.play = true}, {.help = true}, {.save = true}, {}};
  for (const ShellShortcuts& expected : frames) {
    ShellShortcuts s;
    h.frame([&] { s = sample_shell_shortcuts(h.ui, Controls{}, false, false, false, false); });
    EXPECT_EQ(s, expected);
  }
}

TEST(ShellShortcuts, ATakenShortcutIsHiddenFromImGui) {
  UiHarness h;
  h.press("Z", ctrl);
  h.frame([&] {
    ASSERT_TRUE(ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Z)));
    EXPECT_TRUE(shortcut_pressed(h.ui, Controls{}, Shortcut::undo));
    EXPECT_FALSE(ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Z)));
    EXPECT_FALSE(ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Z)));
  });
}

// Super held makes a combination no binding has: Super+Z is not Z's undo, nor Super+S save.
TEST(ShellShortcuts, SuperHeldMatchesNoBinding) {
  const struct {
    const char* key;
    KeyModifiers held;
    Shortcut shortcut;
  } cases[] = {{"Z", {.ctrl = true, .super = true}, Shortcut::undo},
               {"S", {.ctrl = true, .super = true}, Shortcut::save},
               {"F5", {.super = true}, Shortcut::play}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    UiHarness h;
    h.press(c.key, c.held);
    h.frame([&] { EXPECT_FALSE(shortcut_pressed(h.ui, Controls{}, c.shortcut)); });
    KeyModifiers without = c.held;
    without.super = false;
    h.release(c.key, c.held);
    h.frame();
    h.press(c.key, without);
    h.frame([&] { EXPECT_TRUE(shortcut_pressed(h.ui, Controls{}, c.shortcut)); });
  }
}

TEST(CaptureBinding, CtrlSIsKeySWithCommand) {
  UiHarness h;
  h.press("ControlLeft", ctrl);
  h.press("S", ctrl);
  std::optional<Binding> first, second;
  h.frame([&] {
    first = capture_binding(h.ui);
    second = capture_binding(h.ui);
  });
  // Ctrl's own press is passed over: the combination is the S it was held for, and
  // nothing is left to take after it.
  EXPECT_EQ(first, (Binding{"S", false, false, true, false}));
  EXPECT_FALSE(second);
}

TEST(CaptureBinding, EscapeIsAKeyLikeAnyOther) {
  UiHarness h;
  h.press("Escape", {.shift = true, .alt = true});
  std::optional<Binding> b;
  h.frame([&] {
    b = capture_binding(h.ui);
    EXPECT_FALSE(escape_pressed(h.ui));
  });
  EXPECT_EQ(b, (Binding{"Escape", true, true, false, false}));
}

TEST(CaptureBinding, ReleasesAndRepeatsCaptureNothing) {
  UiHarness h;
  h.release("A");
  h.press("B", {}, true);
  std::optional<Binding> b;
  h.frame([&] {
    b = capture_binding(h.ui);
    EXPECT_EQ(h.ui.input.keys.events.size(), 2u);
  });
  EXPECT_FALSE(b);
}

}  // namespace
}  // namespace zub::editor::ui
