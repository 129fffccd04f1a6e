/*
 * Feeds window events into a world with the input module and checks the resulting input state,
 * then checks how that state drives the window's cursor. Events go through apply_window_event one
 * by one and no frame is run, so pressed keys, motion and scroll add up over a whole test. The
 * cursor tests go the other way: sync_window_cursor reads the wishes in Input and calls a fake
 * window that records what it was asked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zub/core/app.hpp"
#include "zub/engine/window_input.hpp"
#include "zub/input/input.hpp"
#include "zub/input/module.hpp"

namespace zub::engine {
namespace {

using input::Input;

struct WorldWithInput {
  core::App app;
  WorldWithInput() { core::add_module(app, input::input_module()); }
  void send(const WindowEvent& e) { apply_window_event(app.world, e); }
  // Returns a guard, so a test that keeps it must not need write access to Input meanwhile.
  ecs::SharedGuard<Input> in() const { return app.world.resource<Input>(); }
};

// Builds the event of an identified key; the second code value matters only for keys without a
// KeyCode.
KeyEvent key(KeyCode code, ElementState state = ElementState::Pressed) { return {{code, 0}, state}; }

// Left and right modifiers share one name, and letters and digits lose their prefix. A key known
// only by its native number has no name.
TEST(KeyCodeName, Table) {
  struct Row {
    KeyCode code;
    const char* name;
  };
  const Row rows[] = {
      {KeyCode::KeyW, "w"},           {KeyCode::Digit7, "7"},          {KeyCode::ArrowUp, "up"},
      {KeyCode::ShiftLeft, "shift"},  {KeyCode::ControlRight, "ctrl"}, {KeyCode::AltLeft, "alt"},
      {KeyCode::SuperRight, "super"}, {KeyCode::Meta, "super"},        {KeyCode::Space, "space"},
      {KeyCode::Enter, "enter"},      {KeyCode::Escape, "escape"},     {KeyCode::Numpad0, "numpad0"},
      {KeyCode::F35, "f35"},          {KeyCode::Backquote, "backquote"}, {KeyCode::Katakana, "katakana"},
  };
  for (const Row& r : rows) EXPECT_EQ(key_code_name({r.code, 0}), r.name) << key_code_text(r.code);
  EXPECT_EQ(key_code_text(KeyCode::NumpadMemorySubtract), "NumpadMemorySubtract");
  EXPECT_FALSE(key_code_name({std::nullopt, 0x1234}));
}

// Buttons without a name of their own use their number, so button 7 becomes "Mouse7".
TEST(MouseButtonName, Table) {
  struct Row {
    MouseButton button;
    const char* name;
  };
  const Row rows[] = {
      {{MouseButtonKind::Left, 0}, "MouseLeft"},     {{MouseButtonKind::Right, 0}, "MouseRight"},
      {{MouseButtonKind::Middle, 0}, "MouseMiddle"}, {{MouseButtonKind::Back, 0}, "MouseBack"},
      {{MouseButtonKind::Forward, 0}, "MouseForward"}, {{MouseButtonKind::Other, 7}, "Mouse7"},
  };
  for (const Row& r : rows) EXPECT_EQ(mouse_button_name(r.button), r.name);
}

TEST(WindowInput, KeysRepeatsAndButtons) {
  WorldWithInput w;
  w.send(key(KeyCode::KeyW));
  w.send(key(KeyCode::KeyW));  // auto-repeat
  w.send(KeyEvent{{std::nullopt, 99}, ElementState::Pressed});  // unidentified key
  w.send(MouseButtonEvent{{MouseButtonKind::Right, 0}, ElementState::Pressed});
  w.send(MouseButtonEvent{{MouseButtonKind::Other, 7}, ElementState::Pressed});
  {
    auto in = w.in();
    // Names are stored in lower case, while look-ups accept any case, as the "MouseRight" query
    // shows.
    EXPECT_EQ(in->keys_down, (std::unordered_set<std::string>{"w", "mouseright", "mouse7"}));
    // Five events leave three entries: the repeat and the unidentified key add nothing.
    EXPECT_EQ(in->keys_pressed.size(), 3u);
    EXPECT_TRUE(input::input_is_down(*in, "MouseRight"));
  }
  w.send(MouseButtonEvent{{MouseButtonKind::Right, 0}, ElementState::Released});
  w.send(key(KeyCode::KeyW, ElementState::Released));
  auto in = w.in();
  EXPECT_EQ(in->keys_down, (std::unordered_set<std::string>{"mouse7"}));
  EXPECT_EQ(in->keys_released, (std::unordered_set<std::string>{"w", "mouseright"}));
}

// Both keys are called "shift", so the state has to follow the physical keys. Tracking only the
// name would report shift as up after the first release, while the left key is still held.
TEST(WindowInput, OneOfTwoShiftKeysReleased) {
  WorldWithInput w;
  w.send(key(KeyCode::ShiftLeft));
  w.send(key(KeyCode::ShiftRight));
  w.send(key(KeyCode::ShiftRight, ElementState::Released));
  EXPECT_TRUE(input::input_is_down(*w.in(), "shift"));
  w.send(key(KeyCode::ShiftLeft, ElementState::Released));
  EXPECT_FALSE(input::input_is_down(*w.in(), "shift"));
  EXPECT_TRUE(input::input_was_released(*w.in(), "Shift"));
}

// The release of a key may go to another window once focus is lost, so without this the key would
// stay down. Gaining focus changes nothing.
TEST(WindowInput, FocusLossReleasesEverything) {
  WorldWithInput w;
  w.send(key(KeyCode::KeyA));
  w.send(key(KeyCode::KeyB));
  w.send(MouseButtonEvent{{MouseButtonKind::Left, 0}, ElementState::Pressed});
  w.send(FocusEvent{true});
  EXPECT_EQ(w.in()->keys_down.size(), 3u);
  w.send(FocusEvent{false});
  auto in = w.in();
  EXPECT_TRUE(in->keys_down.empty());
  EXPECT_EQ(in->keys_released, (std::unordered_set<std::string>{"a", "b", "mouseleft"}));
}

TEST(WindowInput, PointerWheelAndTouches) {
  WorldWithInput w;
  w.app.world.resource_mut<Input>()->screen_origin = {10, 20};
  w.send(CursorMovedEvent{110.0, 70.0});
  // Positions are relative to screen_origin: 110 - 10 = 100 and 70 - 20 = 50. The first delta
  // counts from (0, 0).
  EXPECT_EQ(w.in()->mouse_position, (Vec2{100, 50}));
  EXPECT_EQ(w.in()->mouse_delta, (Vec2{100, 50}));
  w.send(CursorMovedEvent{112.0, 71.0});
  // The delta accumulates: (100, 50) plus a move of (2, 1).
  EXPECT_EQ(w.in()->mouse_delta, (Vec2{102, 51}));
  w.send(MouseMotionEvent{5, 5});  // raw motion counts only while locked
  EXPECT_EQ(w.in()->mouse_delta, (Vec2{102, 51}));

  w.app.world.resource_mut<Input>()->cursor_locked = true;
  w.send(CursorMovedEvent{0.0, 0.0});
  // While locked, cursor events still move the position, 0 - 10 and 0 - 20, but leave the delta
  // alone. Otherwise motion would be counted twice, once here and once as raw motion.
  EXPECT_EQ(w.in()->mouse_position, (Vec2{-10, -20}));
  EXPECT_EQ(w.in()->mouse_delta, (Vec2{102, 51}));
  w.send(MouseMotionEvent{3, -4});
  EXPECT_EQ(w.in()->mouse_delta, (Vec2{105, 47}));

  w.send(MouseWheelEvent{PixelDelta{0, 120}});
  // Pixel scrolling is converted to lines at 40 pixels each, so 120 gives 3.
  EXPECT_EQ(w.in()->scroll, 3.0f);
  w.send(MouseWheelEvent{LineDelta{5, 1}});
  // Only the vertical part is added: 3 + 1, with the horizontal 5 ignored.
  EXPECT_EQ(w.in()->scroll, 4.0f);

  w.send(TouchEvent{4, TouchPhase::Started, 15, 25});
  w.send(TouchEvent{9, TouchPhase::Started, 50, 50});
  ASSERT_EQ(w.in()->touches.size(), 2u);
  // Touches use the same origin as the mouse: 15 - 10 and 25 - 20.
  EXPECT_EQ(w.in()->touches[0].position, (Vec2{5, 5}));
  w.send(TouchEvent{4, TouchPhase::Moved, 20, 30});
  ASSERT_EQ(w.in()->touches.size(), 2u);
  EXPECT_EQ(w.in()->touches[1].id, 4u);  // moved to the end
  EXPECT_EQ(w.in()->touches[1].position, (Vec2{10, 10}));
  w.send(TouchEvent{4, TouchPhase::Ended, 20, 30});
  w.send(TouchEvent{9, TouchPhase::Cancelled, 0, 0});
  // A cancelled touch is removed just like an ended one, or it would stay in the list for good.
  EXPECT_TRUE(w.in()->touches.empty());

  w.send(TextEvent{"a"});  // text input is not key state
  EXPECT_TRUE(w.in()->keys_down.empty());
}

// Events are dropped without an error, and the resource is not created on the way.
TEST(WindowInput, WorldWithoutInputIgnoresEvents) {
  core::App app;
  apply_window_event(app.world, key(KeyCode::KeyA));
  apply_window_event(app.world, CursorMovedEvent{1, 2});
  EXPECT_FALSE(app.world.has_resource<Input>());
}

// Records the calls in order and can refuse the locked mode, as some platforms do.
struct FakeWindow : CursorWindow {
  bool refuse_locked = false;
  std::vector<std::string> calls;
  bool set_cursor_grab(CursorGrabMode mode) override {
    // Indexed by the enum's value, so the names must stay in the order of CursorGrabMode.
    const char* names[] = {"grab none", "grab confined", "grab locked"};
    calls.push_back(names[static_cast<int>(mode)]);
    return !(refuse_locked && mode == CursorGrabMode::Locked);
  }
  bool set_cursor_visible(bool visible) override {
    calls.push_back(visible ? "show" : "hide");
    return true;
  }
};

// Locking also hides the cursor, and losing focus undoes both. A refused lock falls back to
// confining the cursor and still counts as locked in the final state. Hiding alone also sends
// "grab none", because a change applies both settings, while an unchanged wish makes no calls.
TEST(SyncWindowCursor, Table) {
  struct Row {
    bool locked, hidden, focused, refuse_locked;
    CursorState start;
    std::vector<std::string> calls;
    CursorState end;
  };
  const Row rows[] = {
      {false, false, true, false, {false, false}, {}, {false, false}},
      {false, true, true, false, {false, false}, {"grab none", "hide"}, {false, true}},
      {true, false, true, false, {false, false}, {"grab locked", "hide"}, {true, true}},
      {true, false, true, true, {false, false}, {"grab locked", "grab confined", "hide"}, {true, true}},
      {true, true, false, false, {true, true}, {"grab none", "show"}, {false, false}},
      {true, true, true, false, {true, true}, {}, {true, true}},
  };
  for (const Row& r : rows) {
    WorldWithInput w;
    {
      auto in = w.app.world.resource_mut<Input>();
      in->cursor_locked = r.locked;
      in->cursor_hidden = r.hidden;
    }
    FakeWindow window;
    window.refuse_locked = r.refuse_locked;
    CursorState state = r.start;
    sync_window_cursor(window, w.app.world, r.focused, state);
    EXPECT_EQ(window.calls, r.calls) << r.locked << r.hidden << r.focused;
    EXPECT_EQ(state, r.end);
  }
}

// The state keeps what was wished for, not which grab the window accepted. If it recorded the
// refusal, each of the five rounds would try the lock again.
TEST(SyncWindowCursor, CallsTheWindowOnlyWhenTheWishChanges) {
  WorldWithInput w;
  w.app.world.resource_mut<Input>()->cursor_locked = true;
  FakeWindow window;
  window.refuse_locked = true;
  CursorState state;
  for (int i = 0; i < 5; ++i) sync_window_cursor(window, w.app.world, true, state);
  EXPECT_EQ(window.calls.size(), 3u);  // locked refused, confined, hide: once

  // Input gone: the grab is released and the cursor shown.
  w.app.world.remove_resource<Input>();
  // Drops the earlier calls so that only the reaction to the missing Input is compared.
  window.calls.clear();
  sync_window_cursor(window, w.app.world, true, state);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"grab none", "show"}));
  EXPECT_EQ(state, (CursorState{false, false}));
}

}  // namespace
}  // namespace zub::engine
