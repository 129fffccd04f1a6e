/*
 * Drives the controls page as a user would: a click on a binding cell starts a capture, and the
 * next drawn frame takes the key pressed meanwhile and either stores it, refuses it or goes on
 * waiting. The page state holds the pending capture and the message, while the bindings lie in a
 * separate Controls value. The later tests run the same section inside the project settings
 * window, where edits stay in the window's copy until Save.
 */
#include "panel_fixture.hpp"
#include "scoped_env.hpp"
#include "zub/editor/shell/controls_tab.hpp"
#include "zub/editor/shell/shell_helpers.hpp"

namespace zub::editor::testing {
namespace {

class ControlsTabTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    size = {900, 880};
  }
  void tab() { controls_section(page, h.ui, controls); }
  void draw_tab() { draw([&] { tab(); }); }
  // The grids without the scroll area around them, so every row can be clicked.
  void grids() { controls_grids(controls, page); }
  // Draws once before clicking, so that the cell's mark has a place on the screen.
  void click_cell(std::string_view mark) {
    draw([&] { grids(); });
    click_mark(mark, [&] { grids(); });
  }
  // Both start from their defaults in every test, which is why the expected conflicts can be
  // written out as fixed texts.
  ControlsEditorState page;
  Controls controls;
};

TEST_F(ControlsTabTest, ConflictingCaptureShowsTheMessageInRedAndKeepsTheBinding) {
  click_cell("binding_delete_alternate");
  ASSERT_TRUE(page.capture);
  EXPECT_EQ(page.capture->first, Shortcut::delete_);
  EXPECT_EQ(page.capture->second, BindingSlot::alternate);
  draw_tab();
  EXPECT_TRUE(log.contains("Press a key combination for Delete selection."));
  // The press only queues the key; the draw that follows handles it.
  h.press("D", {.ctrl = true});
  draw_tab();
  EXPECT_FALSE(page.capture);
  ASSERT_TRUE(page.message);
  const std::string message = "Ctrl+D is already assigned to Duplicate selection. Clear that binding first.";
  EXPECT_EQ(*page.message, message);
  EXPECT_EQ(bindings_for(controls, Shortcut::delete_).alternate->key, "Backspace");
  // The message was set while the last frame was being drawn, so its text and colour are looked up
  // in a new one.
  draw_tab();
  ASSERT_TRUE(log.contains(message));
  EXPECT_EQ(log.find(message)->colour, ui::role_colour(ui::Role::error, true));
}

TEST_F(ControlsTabTest, CapturedKeysOfOtherActionsAreRefused) {
  struct Case {
    const char* cell;
    const char* key;
    // The modifier is part of what conflicts: S with Ctrl belongs to saving, S alone to the
    // camera.
    bool ctrl;
    Shortcut action;
    const char* message;
  } cases[] = {
      {"binding_undo_primary", "S", true, Shortcut::undo,
       "Ctrl+S is already assigned to Save scene or script. Clear that binding first."},
      {"binding_left_primary", "S", false, Shortcut::left,
       "S is already assigned to Camera back / zoom out. Clear that binding first."},
      {"binding_right_alternate", "D", true, Shortcut::right,
       "Ctrl+D is already assigned to Duplicate selection. Clear that binding first."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    // The controls are not reset between cases, since a refused key must leave them as they were.
    const Controls before = controls;
    click_cell(c.cell);
    ASSERT_TRUE(page.capture);
    draw_tab();
    h.press(c.key, {.ctrl = c.ctrl});
    draw_tab();
    EXPECT_FALSE(page.capture);
    ASSERT_TRUE(page.message);
    EXPECT_EQ(*page.message, c.message);
    EXPECT_EQ(controls, before);
    // Compared with the defaults as well, so a change slipping in from an earlier case would show.
    EXPECT_EQ(bindings_for(controls, c.action), bindings_for(Controls{}, c.action));
  }
}

TEST_F(ControlsTabTest, CancelCaptureChangesNoBinding) {
  click_cell("binding_play_primary");
  ASSERT_TRUE(page.capture);
  draw_tab();
  click_mark("cancel_capture", [&] { tab(); });
  EXPECT_FALSE(page.capture);
  EXPECT_EQ(controls, Controls{});
  // A key pressed after cancelling binds nothing.
  h.press("K");
  // With no capture pending the key must pass by, so the controls still equal the defaults.
  draw_tab();
  EXPECT_EQ(controls, Controls{});
}

TEST_F(ControlsTabTest, SuccessfulCaptureStoresTheBinding) {
  click_cell("binding_play_primary");
  h.press("F6");
  draw_tab();
  EXPECT_FALSE(page.message);
  EXPECT_EQ(shortcut_text(controls, Shortcut::play), "F6");
}

// The modifier goes down a frame before the key, as a hand presses them: its own press
// waits, and the key's press carries it.
TEST_F(ControlsTabTest, AModifierPressedFirstWaitsForItsKey) {
  struct Case {
    const char* modifier;
    // What the event reports as held. Ctrl comes with command set too, as in the other tests that
    // hold it.
    KeyModifiers held;
    const char* key;
    const char* text;
  } cases[] = {
      {"ControlLeft", {.ctrl = true, .command = true}, "K", "Ctrl+K"},
      {"ShiftLeft", {.shift = true}, "F", "Shift+F"},
      {"AltRight", {.alt = true}, "G", "Alt+G"},
      {"ControlRight", {.shift = true, .ctrl = true, .command = true}, "J", "Ctrl+Shift+J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The case before bound its own combination to Play, and the check for F5 below needs the
    // default back.
    controls = Controls{};
    click_cell("binding_play_primary");
    ASSERT_TRUE(page.capture);
    h.press(c.modifier, c.held);
    draw_tab();
    draw_tab();  // held down over several frames, still waiting
    EXPECT_TRUE(page.capture);
    EXPECT_TRUE(log.contains("Press a key combination for Play / stop."));
    EXPECT_EQ(shortcut_text(controls, Shortcut::play), "F5");
    h.press(c.key, c.held);
    draw_tab();
    EXPECT_FALSE(page.capture);
    EXPECT_FALSE(page.message);
    EXPECT_EQ(shortcut_text(controls, Shortcut::play), c.text);
    // Key first, then modifier, so the next case starts with nothing held down.
    h.release(c.key, c.held);
    h.release(c.modifier);
    draw_tab();
  }
}

// No binding holds Super: Super+K is refused with a word and the capture keeps waiting,
// whether the key's event or only the Super key's own press says it is held.
TEST_F(ControlsTabTest, SuperCombinationsAreRefusedAndTheCaptureWaits) {
  const std::string refused = "Super can't be part of a shortcut. Press another combination.";
  struct Case {
    const char* modifier;
    KeyModifiers held;
    const char* key;
  } cases[] = {
      {"SuperLeft", {.super = true}, "K"},
      {"SuperRight", {.shift = true, .super = true}, "L"},
      {"SuperLeft", {}, "K"},  // the key's event carries no Super flag
      {"SuperRight", {.ctrl = true, .command = true, .super = true}, "S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modifier + std::string("+") + c.key);
    controls = Controls{};
    // Clears the message and any capture left by the case before.
    page = ControlsEditorState{};
    click_cell("binding_play_primary");
    ASSERT_TRUE(page.capture);
    h.press(c.modifier, c.held);
    draw_tab();
    h.press(c.key, c.held);
    draw_tab();
    // Unlike a conflict, which ends the capture, this refusal leaves it open.
    EXPECT_TRUE(page.capture) << "the capture stopped waiting";
    EXPECT_EQ(controls, Controls{});
    ASSERT_TRUE(page.message);
    EXPECT_EQ(*page.message, refused);
    draw_tab();
    EXPECT_TRUE(log.contains(refused));
    h.release(c.key, c.held);
    h.release(c.modifier);
    draw_tab();
    // Still waiting: the next combination without Super is taken.
    h.press("F6");
    draw_tab();
    EXPECT_FALSE(page.capture);
    // Taking a valid key also clears the refusal shown before.
    EXPECT_FALSE(page.message);
    EXPECT_EQ(shortcut_text(controls, Shortcut::play), "F6");
    h.release("F6");
    draw_tab();
  }
}

TEST_F(ControlsTabTest, ResetAllControlsTouchesOnlyTheWorkingCopy) {
  open_project();
  // Set to something the test can recognise later, to prove that the reset did not reach the live
  // controls.
  s().controls.gestures.pan = GestureButton::middle;
  std::optional<ProjectSettingsWindow> window;
  open_project_settings(window, s());
  ASSERT_TRUE(window);
  auto settings_tab = [&] { controls_section(window->controls_state, h.ui, window->controls); };
  draw(settings_tab);
  click_mark("reset_controls", settings_tab);
  EXPECT_EQ(window->controls, Controls{});
  // Closing without Save: the live controls stay as they were, nothing is written.
  window.reset();
  EXPECT_EQ(s().controls.gestures.pan, GestureButton::middle);
}

TEST_F(ControlsTabTest, SettingsWindowSavesChangedControlsOnlyOnSave) {
  // Sends the settings file into the test's own folder, so that the user's real one is neither
  // read nor written.
  test_support::ScopedEnv env("XDG_CONFIG_HOME", dir_ / "config");
  const fs::path file = dir_ / "config" / "Zub" / "controls.toml";
  open_project();
  std::optional<ProjectSettingsWindow> window;
  open_project_settings(window, s());
  window->tab = 1;
  // The body returns whether the window stays open; Cancel and Save both turn this false.
  bool open = true;
  auto body = [&] { open = project_settings_body(s(), h.ui, *window); };
  draw(body);
  click_mark("reset_controls", body);
  window->controls.gestures.invert_scroll = true;
  // Cancel: nothing written, the live controls unchanged.
  click_text("Cancel", body);
  EXPECT_FALSE(open);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(s().controls.gestures.invert_scroll);
  // The window object outlives Cancel here and still holds the inverted scroll, so Save stores
  // that same edit.
  open = true;
  draw(body);
  click_text("Save", body);
  EXPECT_FALSE(open);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(s().controls.gestures.invert_scroll);
}

TEST_F(ControlsTabTest, InvertScrollIsGreyedWhileZoomIsOffAndKeepsItsValue) {
  controls.gestures.scroll_zoom = false;
  controls.gestures.invert_scroll = true;
  draw_tab();
  const ui::DrawnText* invert = log.find("Invert scroll zoom");
  ASSERT_NE(invert, nullptr);
  EXPECT_FALSE(invert->enabled);
  // Greyed but still ticked: turning zoom off must not lose the choice.
  EXPECT_TRUE(invert->selected);
}

// The content height less 260, held between 100 and 420: 500 gives 240, 300 gives 40 and is raised
// to 100, 900 gives 640 and is cut to 420.
TEST(ControlsScrollHeight, WindowHeightLess260Within100To420) {
  struct Row {
    float content, height;
  };
  for (Row r : {Row{300, 100}, Row{500, 240}, Row{900, 420}, Row{0, 100}})
    EXPECT_FLOAT_EQ(controls_scroll_height(r.content), r.height);
}

// With no project the window stays unset, and the status line tells the user what to do first.
TEST(OpenProjectSettings, WithoutProjectOnlyTheStatusLine) {
  ui::testing::UiHarness h;
  std::optional<ProjectSettingsWindow> window;
  open_project_settings(window, *h.state);
  EXPECT_FALSE(window);
  ASSERT_TRUE(h.state->status);
  EXPECT_EQ(h.state->status->text, "Open or create a project first (Project menu)");
}

}  // namespace
}  // namespace zub::editor::testing
