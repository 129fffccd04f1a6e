/*
 * Exercises the path of input from raw events to the answers widgets get. Events are queued
 * through a harness or handed to a bare FrameInput, a frame then takes as many of them as it may,
 * and queries or ImGui widgets read the result inside the frame's callback. The early tests cover
 * the key and pointer queries and the frame clock. The later ones cover SDL events and the
 * backlog: when input arrives faster than frames, it must be spread over later frames without loss
 * or reordering. Tests that need a focused field draw two frames before they type.
 */
#include "zub/editor/ui/frame_input.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <functional>
#include <imgui_stdlib.h>
#include <string>
#include <utility>

#include "zub/editor/ui/code_views.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::ui {
namespace {

using testing::UiHarness;

// Both flags are set because a Ctrl press translated from SDL also carries command, as the SDL key
// test below checks.
constexpr KeyModifiers ctrl{.ctrl = true, .command = true};
constexpr KeyModifiers shift{.shift = true};

// The two functions differ on modifiers: escape_pressed accepts the press despite Ctrl, while
// consume_escape refuses it and must then leave the event list untouched.
TEST(KeyQueries, EscapeWithCtrlIsSeenButNotConsumed) {
  UiHarness h;
  h.press("Escape", ctrl);
  h.frame([&] {
    EXPECT_TRUE(escape_pressed(h.ui));
    EXPECT_FALSE(consume_escape(h.ui));
    EXPECT_TRUE(escape_pressed(h.ui));  // still in place for later widgets
  });
}

TEST(KeyQueries, ConsumeRemovesEveryPlainPressAndKeepsTheRest) {
  UiHarness h;
  h.frame([&] {
    // A frame of three presses, as one with a text field holding the focus may take them.
    h.ui.input.keys.events = {{"Escape"}, {"A"}, {"Escape", true, true, {.shift = true, .alt = true}}};  // Alt, Shift and repeats still match
    // One call takes both Escapes, the plain one and the repeat with Shift and Alt, so three
    // events shrink to the single A. A second call finds nothing and returns false.
    EXPECT_TRUE(consume_escape(h.ui));
    EXPECT_FALSE(escape_pressed(h.ui));
    ASSERT_EQ(h.ui.input.keys.events.size(), 1u);
    EXPECT_EQ(h.ui.input.keys.events[0].key, "A");
    EXPECT_FALSE(consume_escape(h.ui));
  });
}

TEST(KeyQueries, ShiftEnterThenEnterAreBothConsumed) {
  UiHarness h;
  h.press("Enter", shift);
  h.release("ShiftLeft");  // Shift no longer held when the second Enter comes
  h.press("Enter");
  h.frame([&] {
    // The query only looks, so the consume after it still finds a press to take. Once that is
    // done, the same query turns false.
    EXPECT_TRUE(enter_pressed_without_shift(h.ui));
    EXPECT_TRUE(consume_enter(h.ui));
    EXPECT_FALSE(enter_pressed_without_shift(h.ui));
  });
}

TEST(KeyQueries, EnterWhileShiftHeldIsNotEnterWithoutShift) {
  UiHarness h;
  h.press("Enter", shift);
  h.frame([&] { EXPECT_FALSE(enter_pressed_without_shift(h.ui)); });
}

// The answer comes from the events of the frame and not from the held state: the second frame has
// the key down but no event, so it says false.
TEST(KeyQueries, HeldEscapeCountsOnFramesWithARepeatOnly) {
  UiHarness h;
  h.press("Escape");
  h.frame([&] { EXPECT_TRUE(escape_pressed(h.ui)); });
  h.frame([&] { EXPECT_FALSE(escape_pressed(h.ui)); });  // held, no event
  h.press("Escape", {}, true);
  h.frame([&] { EXPECT_TRUE(escape_pressed(h.ui)); });
  h.release("Escape");
  h.frame([&] { EXPECT_FALSE(escape_pressed(h.ui)); });
}

TEST(KeyQueries, ConsumedEnterNeverReachesATextField) {
  UiHarness h;
  std::string text = "abc";
  bool focus = false;
  ImGuiID field_id = 0;
  auto field = [&] {
    ImGui::Begin("w");
    field_id = ImGui::GetID("##f");
    if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
    // The buffer is the string's own storage with its terminator, so it has no room to grow. That
    // is enough here because Enter commits without adding a character.
    bool committed = ImGui::InputText("##f", text.data(), text.size() + 1, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::End();
    return committed;
  };
  // Enter commits and leaves the field, so each round focuses it first.
  auto enter_commits = [&](bool consume_first) {
    // A focus request made in one frame takes effect in the next, hence two draws before the field
    // is expected to own the keyboard.
    focus = true;
    h.frame([&] { field(); });
    h.frame([&] { field(); });
    EXPECT_FALSE(no_widget_focused());
    EXPECT_TRUE(widget_has_focus(field_id));
    h.tap("Enter");
    bool committed = false;
    h.frame([&] {
      // Consuming has to come before the field is drawn, since InputText looks for Enter while it
      // is being drawn. Afterwards the commit would already have happened.
      if (consume_first) {
        EXPECT_TRUE(consume_enter(h.ui));
      }
      committed = field();
    });
    return committed;
  };
  EXPECT_TRUE(enter_commits(false));
  EXPECT_FALSE(enter_commits(true));
}

TEST(KeyQueries, AMaskedHeldKeyIsNotPressedAgainNextFrame) {
  UiHarness h;
  int presses = 0;
  h.press("Escape");
  h.frame([&] {
    EXPECT_TRUE(consume_escape(h.ui));
    // Passing false turns off ImGui's own key repeat, so only a fresh press could raise the count.
    // Hiding a key for one frame risks just that: when it shows again it can look newly pressed.
    presses += ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  });
  for (int i = 0; i < 3; ++i) h.frame([&] { presses += ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); });
  EXPECT_EQ(presses, 0);
  // Shows that the zero count is not due to a release: ImGui still has the key down after all
  // these frames.
  EXPECT_TRUE(ImGui::GetIO().KeysDown[SDL_SCANCODE_ESCAPE]);
}

TEST(PointerQueries, DoubleAndTripleClicks) {
  UiHarness h;
  struct Answer {
    bool clicked, doubled, tripled;
  };
  // All three queries are asked in the same frame, because a click is an event of one frame and
  // would be gone in the next.
  auto ask = [&] {
    Answer a{};
    h.frame([&] {
      a = {pointer_button_clicked(h.ui, 0), pointer_button_double_clicked(h.ui, 0),
           pointer_button_triple_clicked(h.ui, 0)};
    });
    return a;
  };
  h.click({100, 100}, 0, 1);
  Answer first = ask();
  h.click({100, 100}, 0, 2);
  Answer second = ask();
  h.click({100, 100}, 0, 3);
  Answer third = ask();
  // A second or third click still counts as a click, but the double and triple answers exclude
  // each other: the third click is tripled and not doubled.
  EXPECT_TRUE(first.clicked && !first.doubled && !first.tripled);
  EXPECT_TRUE(second.clicked && second.doubled && !second.tripled);
  EXPECT_TRUE(third.clicked && !third.doubled && third.tripled);
}

TEST(PointerQueries, ADragIsNoClick) {
  UiHarness h;
  h.button_down(0, {100, 100});
  h.frame();
  // The pointer travels 30 units between press and release, which is too far for a click even
  // though the button went down and up.
  h.move({130, 100});
  h.button_up(0, {130, 100});
  h.frame([&] {
    EXPECT_FALSE(pointer_button_clicked(h.ui, 0));
    EXPECT_FALSE(pointer_button_double_clicked(h.ui, 0));
    EXPECT_FALSE(any_pointer_click(h.ui));
  });
}

TEST(PointerQueries, AHeldPressIsNoClick) {
  UiHarness h;
  h.button_down(0, {10, 10});
  h.frame();
  // The pointer stays in place, so the second that passes while the button is held is the only
  // thing that rules out a click.
  h.advance(1.0);
  h.button_up(0, {10, 10});
  h.frame([&] { EXPECT_FALSE(any_pointer_click(h.ui)); });
}

TEST(PointerQueries, ClickOfAnotherButton) {
  UiHarness h;
  h.click({5, 5}, 1);
  h.frame([&] {
    // The pair holds the primary button first and the asked button second, so a click of button 1
    // gives false, true.
    EXPECT_EQ(primary_and_button_clicked(h.ui, 1), std::make_pair(false, true));
    EXPECT_TRUE(any_pointer_click(h.ui));
    // A button number outside the usual ones simply gets the answer false.
    EXPECT_FALSE(pointer_button_clicked(h.ui, 7));
  });
}

TEST(PointerQueries, HoverAndPressOriginAreAbsentWhenTheyDoNotExist) {
  UiHarness h;
  // Before any pointer event there is no position at all, which the queries report as an empty
  // optional and not as the point 0, 0.
  h.frame([&] {
    EXPECT_FALSE(pointer_hover_pos(h.ui));
    EXPECT_FALSE(pointer_press_origin(h.ui));
  });
  h.move({40, 50});
  h.button_down(2, {40, 50});
  h.frame([&] {
    EXPECT_EQ(pointer_hover_pos(h.ui), (Vec2{40, 50}));
    EXPECT_EQ(pointer_press_origin(h.ui), (Vec2{40, 50}));
    EXPECT_TRUE(pointer_button_down(h.ui, 2));
    EXPECT_FALSE(primary_button_down(h.ui));
    EXPECT_TRUE(any_pointer_button_down(h.ui));
  });
  h.move({70, 20});
  h.frame([&] {
    // The delta is the new position less the old: 70 - 40 = 30 and 20 - 50 = -30. The press origin
    // stays at 40, 50 for as long as the button is held.
    EXPECT_EQ(pointer_delta(h.ui), (Vec2{30, -30}));
    EXPECT_EQ(pointer_press_origin(h.ui), (Vec2{40, 50}));
  });
  h.button_up(2, {70, 20});
  // With the button up and the pointer gone, both optionals are empty again. The delta falls back
  // to zero and does not keep the last movement.
  h.input([](FrameInput& in) { in.pointer_left(); });
  h.frame([&] {
    EXPECT_FALSE(pointer_hover_pos(h.ui));
    EXPECT_FALSE(pointer_press_origin(h.ui));
    EXPECT_EQ(pointer_delta(h.ui), (Vec2{}));
  });
}

TEST(PointerQueries, ModifierChoices) {
  UiHarness h;
  h.input([](FrameInput& in) { in.set_modifiers({.shift = true, .alt = true, .ctrl = true, .command = true}); });
  h.frame([&] {
    // Choice 0 is false even with every modifier set here, so it stands for no modifier. Each of
    // the other three needs its modifier held and turns false once they are cleared.
    EXPECT_FALSE(modifier_held(h.ui, 0));
    EXPECT_TRUE(modifier_held(h.ui, 1));
    EXPECT_TRUE(modifier_held(h.ui, 2));
    EXPECT_TRUE(modifier_held(h.ui, 3));
  });
  h.input([](FrameInput& in) { in.set_modifiers({}); });
  h.frame([&] {
    for (std::uint8_t c = 0; c < 4; ++c) EXPECT_FALSE(modifier_held(h.ui, c));
  });
}

TEST(PointerQueries, ScrollIsSpreadOverFramesAndZeroWhileZooming) {
  UiHarness h;
  h.input([](FrameInput& in) { in.wheel(0, 1); });
  float total = 0;
  int frames_with_scroll = 0;
  for (int i = 0; i < 12; ++i)
    h.frame([&] {
      float y = scroll_delta_y(h.ui);
      total += y;
      frames_with_scroll += y != 0;
    });
  // One notch is smoothed over several frames, but the parts must add up to exactly the notch:
  // nothing is lost or added by the spreading.
  EXPECT_FLOAT_EQ(total, FrameInput::points_per_notch);
  EXPECT_GT(frames_with_scroll, 1);

  h.input([](FrameInput& in) {
    in.set_modifiers({.ctrl = true, .command = true});
    in.wheel(0, 1);
  });
  // With Ctrl held the wheel is meant for zooming, so the scroll query must give exactly zero for
  // the same notch.
  h.frame([&] { EXPECT_EQ(scroll_delta_y(h.ui), 0.0f); });
}

TEST(FrameTime, TheStepIsTheGapExceptAfterAnIdleWait) {
  FrameInput in;
  in.begin_frame(10.0);
  in.begin_frame(10.02);
  EXPECT_NEAR(in.stable_time_step(), 0.02, 1e-6);
  // The gap is 1.98 seconds, but the idle flag keeps the earlier step of 0.02 so that animations
  // do not jump on waking.
  in.begin_frame(12.0, true);  // woke after two seconds idle
  EXPECT_NEAR(in.stable_time_step(), 0.02, 1e-6);
  // The idle frame still moved the clock: the step is 12.5 - 12.0 = 0.5 and is not measured from
  // 10.02.
  in.begin_frame(12.5);  // a slow frame is a slow frame
  EXPECT_NEAR(in.stable_time_step(), 0.5, 1e-6);
}

TEST(SdlEvents, KeysButtonsAndClicksFromSdl) {
  FrameInput in;
  in.begin_frame(1.0);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_s;
  e.key.keysym.scancode = SDL_SCANCODE_S;
  e.key.keysym.mod = KMOD_LCTRL;
  in.handle_event(e);
  // The same event is sent again as a repeat while the first press is still in the current frame,
  // so it must queue behind it.
  e.key.repeat = 1;
  in.handle_event(e);
  ASSERT_EQ(in.keys.events.size(), 1u);
  EXPECT_EQ(in.keys.events[0].key, "S");
  EXPECT_TRUE(in.keys.events[0].modifiers.ctrl);
  EXPECT_TRUE(in.keys.events[0].modifiers.command);  // Command is Ctrl here
  EXPECT_FALSE(in.keys.events[0].repeat);
  // A repeat is a keystroke of its own: the second of the frame waits for the next one.
  in.begin_frame(1.02);
  ASSERT_EQ(in.keys.events.size(), 1u);
  EXPECT_TRUE(in.keys.events[0].repeat);
  EXPECT_EQ(in.keys.keys_down, std::vector<std::string>{"S"});

  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  // SDL numbers the right button 3, while FrameInput reports it as 1, so the expected value below
  // is a translated one.
  b.button.button = SDL_BUTTON_RIGHT;
  b.button.x = 20;
  b.button.y = 30;
  b.button.clicks = 2;
  b.button.timestamp = 1000;
  in.handle_event(b);
  b.type = SDL_MOUSEBUTTONUP;
  b.button.timestamp = 1100;
  in.handle_event(b);
  ASSERT_EQ(in.pointer_events.size(), 2u);
  EXPECT_EQ(in.pointer_events[1].button, 1);  // secondary
  // The click is attached to the release, the second of the two events, and its count is the one
  // SDL supplied.
  ASSERT_TRUE(in.pointer_events[1].click);
  EXPECT_EQ(in.pointer_events[1].click->count, 2);

  // S was never released here. Once the window loses focus its key-up may never arrive, so the
  // held keys must be dropped or S would stay down.
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  in.handle_event(focus);
  EXPECT_TRUE(in.keys.keys_down.empty());
}

TEST(SdlEvents, EventsOfAnotherWindowAreLeftAlone) {
  FrameInput in;
  in.set_window(2);
  in.begin_frame(1.0);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_ESCAPE;
  e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  // Only the window id differs between the two sends: 3 is ignored and 2, the id set above, is
  // accepted.
  e.key.windowID = 3;
  in.handle_event(e);
  EXPECT_TRUE(in.keys.events.empty());
  e.key.windowID = 2;
  in.handle_event(e);
  EXPECT_EQ(in.keys.events.size(), 1u);
}

TEST(SdlEvents, TextAndWheelReachImGui) {
  UiHarness h;
  char buffer[32] = "";
  bool focus = true;
  auto field = [&] {
    ImGui::Begin("w");
    if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##t", buffer, sizeof(buffer));
    ImGui::End();
  };
  h.frame(field);
  h.frame(field);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof(text.text.text), "%s", "hé");
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseY = 2.0f;
  // A flipped direction means the sign of the wheel value must be turned round, so 2.0 reaches
  // ImGui as -2.0.
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  h.input([&](FrameInput& in) {
    in.handle_event(text);
    in.handle_event(wheel);
  });
  h.frame([&] {
    field();
    EXPECT_EQ(ImGui::GetIO().MouseWheel, -2.0f);
    EXPECT_LT(scroll_delta_y(h.ui), 0.0f);
  });
  EXPECT_STREQ(buffer, "hé");
}

TEST(SdlEvents, AKeyTappedWithinOneFrameStillReachesImGui) {
  UiHarness h;
  h.tap("Escape");
  bool seen = false;
  // Press and release both arrive before the frame. ImGui samples key states once per frame, so
  // passing on just the final state would hide the tap. The key must show as down for this frame
  // and as up in the next.
  h.frame([&] { seen = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); });
  EXPECT_TRUE(seen);
  h.frame([&] { EXPECT_FALSE(ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Escape))); });
}

// A slow frame can hold many keystrokes; each one reaches the text field, in the order
// typed, however few frames there are.
TEST(SdlEvents, EveryKeystrokeOfASlowFrameReachesTheField) {
  struct Row {
    const char* what;
    std::string start;
    std::function<void(UiHarness&)> keys;  // all of it arrives before one frame
    std::string result;
  };
  auto backspaces = [](int n) {
    // The count is captured by value because the returned function is called long after this one
    // has returned.
    return [n](UiHarness& h) {
      for (int i = 0; i < n; ++i) h.tap("Backspace");
    };
  };
  const Row rows[] = {
      {"sixty BackSpaces", std::string(70, 'x'), backspaces(60), std::string(10, 'x')},
      // Quick taps of one key reach SDL as one press and repeats of it.
      {"a press and its repeats", std::string(10, 'x'),
       [](UiHarness& h) {
         // One press and six repeats delete seven characters, so ten x become three.
         h.press("Backspace");
         for (int i = 0; i < 6; ++i) h.press("Backspace", {}, true);
         h.release("Backspace");
       },
       std::string(3, 'x')},
      {"text, BackSpace, text", "", [](UiHarness& h) { h.type("ab"), h.tap("Backspace"), h.type("c"); }, "ac"},
      {"BackSpace, text, BackSpace", "abc",
       [](UiHarness& h) { h.tap("Backspace"), h.type("d"), h.tap("Backspace"), h.tap("Backspace"); }, "a"},
      {"Left and Delete", "abcd",
       [](UiHarness& h) { h.tap("Left"), h.tap("Left"), h.tap("Delete"), h.type("X"); }, "abXd"},
      {"Ctrl+A held through its release, then text", "old",
       [](UiHarness& h) {
         // Ctrl+A selects "old", and "new" then replaces it. This works only if the select-all is
         // handled with Ctrl still down and the text after Ctrl is up, although all of it is
         // queued before one frame.
         h.press("ControlLeft", ctrl);
         h.tap("A", ctrl);
         h.release("ControlLeft");
         h.type("new");
       },
       "new"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    UiHarness h;
    std::string text = row.start;
    bool focus = true;
    auto field = [&] {
      ImGui::Begin("w");
      if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
      ImGui::InputText("##f", &text);
      ImGui::End();
    };
    h.frame(field);
    h.frame(field);
    // End drops any selection made by focusing the field and puts the caret after the starting
    // text, which the editing rows count on.
    h.tap("End");
    h.frame(field);
    row.keys(h);
    int frames = 0;
    do {
      // Frames are drawn until the backlog is empty. The limit of 500 turns a backlog that never
      // drains into a failed check instead of an endless loop.
      h.frame(field, 0.25);  // four frames a second
      ++frames;
    } while (h.ui.input.has_backlog() && frames < 500);
    h.frame(field, 0.25);
    EXPECT_EQ(text, row.result);
    EXPECT_FALSE(h.ui.input.has_backlog());
  }
}

// A key pressed while no text field holds the focus may be a shortcut that opens one:
// the keys and text typed after it wait for the next frame, and its own text and release
// go with it. A modifier ends nothing, and in a focused field typing all fits one frame.
TEST(SdlEvents, WhatIsTypedAfterAKeyOutsideAFieldWaitsForTheNextFrame) {
  struct Row {
    const char* name;
    bool field;
    std::function<void(UiHarness&)> queue;
    std::vector<std::string> first_keys;  // pressed in the first frame, in order
    std::string first_text;
  };
  auto type_ro = [](UiHarness& h) {
    // The order is that of real typing: press, text, release. The text has to stay with the press
    // it belongs to when the queue is split between frames.
    h.press("R", shift);
    h.type("R");
    h.release("R", shift);
    h.press("O");
    h.type("o");
    h.release("O");
  };
  // In the F2 row, F2 fills the first frame alone and both letters wait. In the plain typing row,
  // R takes its text along and O waits. Shift in front does not use up the frame, so ShiftLeft and
  // R arrive together, and the focused field gets both letters at once.
  const Row rows[] = {
      {"F2, then typing", false, [&](UiHarness& h) { h.tap("F2"); type_ro(h); }, {"F2"}, ""},
      {"a letter and its text, then another", false, type_ro, {"R"}, "R"},
      {"Shift held first", false, [&](UiHarness& h) { h.press("ShiftLeft", shift); type_ro(h); }, {"ShiftLeft", "R"}, "R"},
      {"Ctrl+S, then typing", false, [&](UiHarness& h) { h.tap("S", ctrl); type_ro(h); }, {"S"}, ""},
      {"typing in a focused field", true, type_ro, {"R", "O"}, "Ro"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UiHarness h;
    std::string text;
    bool focus = true;
    auto body = [&] {
      ImGui::Begin("w");
      if (row.field) {
        if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##f", &text);
      }
      ImGui::End();
    };
    h.frame(body);
    h.frame(body);
    row.queue(h);
    h.frame([&] {
      std::vector<std::string> pressed;
      for (const KeyEvent& e : h.ui.input.keys.events)
        if (e.pressed) pressed.push_back(e.key);
      EXPECT_EQ(pressed, row.first_keys);
      // The characters are read before the body is drawn, since InputText empties this queue.
      // Narrowing each one to char is fine for the plain letters used here.
      const ImVector<ImWchar>& chars = ImGui::GetIO().InputQueueCharacters;
      EXPECT_EQ(std::string(chars.begin(), chars.end()), row.first_text);
      body();
    });
    // The later frames let the waiting keys through, one key a frame outside a field, after which
    // nothing may be left.
    for (int i = 0; i < 4; ++i) h.frame(body);
    EXPECT_FALSE(h.ui.input.has_backlog());
  }
}

// The events after one that waits wait too: a click that came after typing does not
// move the focus before the typed keys have reached the field.
TEST(SdlEvents, AClickWaitsForTheKeysTypedBeforeIt) {
  UiHarness h;
  std::string first, second;
  bool focus = true;
  Vec2 second_at;
  auto fields = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({300, 200});
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
    if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##first", &first);
    ImGui::InputText("##second", &second);
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    // The middle of the second field is taken from the layout just drawn, so the click below lands
    // on it whatever the font or style.
    second_at = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f};
    ImGui::End();
  };
  h.frame(fields);
  h.frame(fields);
  h.type("ab");
  h.tap("Backspace");
  h.type("c");
  // Should the click overtake the keys, "c" would land in the second field. In order, "ab" loses
  // its b and gains c before the focus moves, and only "z" goes to the second field.
  h.click(second_at);
  h.type("z");
  for (int i = 0; i < 6; ++i) h.frame(fields, 0.25);
  EXPECT_EQ(first, "ac");
  EXPECT_EQ(second, "z");
}

// Tab leaves a text field: to the next field of the window where there is one, and out
// of the field where it is the window's only one, so what is typed after it goes
// elsewhere.
TEST(SdlEvents, TabLeavesATextField) {
  for (int fields_in_window : {1, 2, 3}) {
    SCOPED_TRACE(fields_in_window);
    UiHarness h;
    std::vector<std::string> texts(static_cast<std::size_t>(fields_in_window));
    bool focus = true;
    auto draw = [&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({300, 200});
      ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
      if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
      for (std::size_t i = 0; i < texts.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        ImGui::InputText("##f", &texts[i]);
        ImGui::PopID();
      }
      ImGui::End();
    };
    h.frame(draw);
    h.frame(draw);
    h.type("door7");
    // The word is given a frame of its own, so it is already in the field when Tab arrives.
    h.frame(draw);
    h.tap("Tab");
    for (int i = 0; i < 3; ++i) h.frame(draw);
    h.type(" ");
    for (int i = 0; i < 3; ++i) h.frame(draw);
    EXPECT_EQ(texts[0], "door7");
    // With a single field no widget may be active afterwards, and the unchanged "door7" above
    // shows that the space did not land there.
    if (fields_in_window == 1) EXPECT_EQ(ImGui::GetActiveID(), 0u);
    else EXPECT_EQ(texts[1], " ");  // the next field took it
  }
}

SDL_Event sdl_key(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode) {
  // Zero initialisation leaves the modifiers, the repeat flag and the window id at 0, so this is a
  // plain first press or release.
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = scancode;
  return e;
}

SDL_Event sdl_text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The text goes into SDL's fixed array inside the event; snprintf cuts anything longer and
  // always ends it with a zero.
  std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
  return e;
}

SDL_Event sdl_button(Uint32 type, Vec2 at, int clicks, Uint32 ms) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  // SDL mouse positions are whole numbers here, so fractions are cut off. A target in the middle
  // of a widget leaves room for that.
  e.button.x = static_cast<Sint32>(at.x);
  e.button.y = static_cast<Sint32>(at.y);
  e.button.clicks = static_cast<Uint8>(clicks);
  e.button.timestamp = ms;
  return e;
}

// A script typed quickly, every Return pressed and released within one frame of four a
// second: each line reaches the code field, in order.
TEST(SdlEvents, EveryReturnOfAQuicklyTypedScriptReachesTheCodeField) {
  UiHarness h;
  DocumentText code;
  bool focus = true;
  auto view = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({900, 600});
    ImGui::Begin("w");
    if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere(1);  // past the line numbers
    code_field(code, true);
    ImGui::End();
  };
  h.frame(view);
  h.frame(view);
  std::vector<SDL_Event> events;
  // Return comes before each letter, so the expected text starts with an empty line. A Return
  // handled late or merged with another would change the order or the number of lines.
  for (const char* line : {"a", "b", "c"}) {
    events.push_back(sdl_key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN));
    events.push_back(sdl_key(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN));
    events.push_back(sdl_text(line));
  }
  h.input([&](FrameInput& in) {
    for (const SDL_Event& e : events) in.handle_event(e);
  });
  int frames = 0;
  do {
    h.frame(view, 0.25);
  } while (h.ui.input.has_backlog() && ++frames < 100);
  h.frame(view, 0.25);
  EXPECT_EQ(code.str(), "\na\nb\nc");
}

// Two clicks that both came within one frame are a double-click: on a number field it
// opens the number for typing.
TEST(SdlEvents, TwoClicksWithinOneFrameMakeADoubleClick) {
  UiHarness h;
  float value = 1.5f;
  Vec2 at;
  bool doubled = false;
  auto field = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({300, 200});
    ImGui::Begin("w");
    ImGui::DragFloat("##n", &value);
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    at = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f};
    // The flag gathers over all frames, since the double-click may be seen in any frame of the
    // loop below.
    doubled |= pointer_button_double_clicked(h.ui, 0);
    ImGui::End();
  };
  for (int i = 0; i < 3; ++i) h.frame(field);
  h.move(at);
  // The pointer rests on the field for a frame first, so that the field is hovered when the
  // presses arrive.
  h.frame(field, 0.25);
  h.input([&](FrameInput& in) {
    in.handle_event(sdl_button(SDL_MOUSEBUTTONDOWN, at, 1, 1000));
    in.handle_event(sdl_button(SDL_MOUSEBUTTONUP, at, 1, 1040));
    // SDL marks the second press with a click count of 2; it follows the first release by 80 ms,
    // and all four events are queued before one frame.
    in.handle_event(sdl_button(SDL_MOUSEBUTTONDOWN, at, 2, 1120));
    in.handle_event(sdl_button(SDL_MOUSEBUTTONUP, at, 2, 1160));
  });
  int frames = 0;
  do {
    h.frame(field, 0.25);
  } while (h.ui.input.has_backlog() && ++frames < 20);
  h.frame(field, 0.25);
  EXPECT_TRUE(doubled);
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // A DragFloat opened for typing turns into a text input under its own id, so the active widget
  // must be the one the text input state belongs to. A field merely being dragged would not pass.
  EXPECT_TRUE(g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID) << "the number is not open for typing";
}

}  // namespace
}  // namespace zub::editor::ui
