#include "zub/editor/controls.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

KeyEvent press(std::string key, KeyModifiers m = {}, bool repeat = false) { return {std::move(key), true, repeat, m}; }
constexpr KeyModifiers ctrl{.ctrl = true};
constexpr KeyModifiers shift{.shift = true};

TEST(Controls, DefaultTexts) {
  Controls c;
  struct Case {
    Shortcut s;
    std::string_view text;
  } cases[] = {
      {Shortcut::redo, "Ctrl+Shift+Z / Ctrl+Y"},
      {Shortcut::delete_, "Delete / Backspace"},
      {Shortcut::save, "Ctrl+S"},
      {Shortcut::forward, "W"},
      {Shortcut::console, "Backtick"},
  };
  for (const auto& row : cases) EXPECT_EQ(shortcut_text(c, row.s), row.text) << shortcut_file_name(row.s);
  EXPECT_EQ(binding_text({"Q", true, true, true, true}), "Ctrl+Ctrl+Alt+Shift+Q");
}

TEST(Controls, FileRules) {
  struct Case {
    const char* what;
    const char* text;
    bool accepted;
  } cases[] = {
      {"only gestures", "[gestures]\npan = \"middle\"\n", true},
      {"unknown shortcut", "[bindings.jump]\n[gestures]\npan = \"middle\"\n", false},
      {"binding without key", "[bindings.save.primary]\nshift = true\n", false},
      {"unknown gesture value", "[gestures]\npan = \"top\"\n", false},
      {"gesture of the wrong type", "[gestures]\nscroll_zoom = \"yes\"\n", false},
      {"flag of the wrong type", "[bindings.save.primary]\nkey = \"S\"\nshift = 1\n", false},
      {"unknown keys ignored", "extra = 1\n[bindings.save]\nnote = 2\n[bindings.save.primary]\nkey = \"S\"\nx = 3\n", true},
      {"not TOML", "[bindings\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_controls_toml(c.text).has_value(), c.accepted) << c.what;

  Controls pan = *parse_controls_toml("[gestures]\npan = \"middle\"\n");
  Controls expected;
  expected.gestures.pan = GestureButton::middle;
  EXPECT_EQ(pan, expected);

  Controls unbound = *parse_controls_toml("[bindings.save]\n");
  EXPECT_EQ(shortcut_text(unbound, Shortcut::save), "Unbound");
  FrameInput input{{press("S", ctrl)}};
  EXPECT_FALSE(consume_shortcut(unbound, input, Shortcut::save));
}

TEST(Controls, MatchingKeyPresses) {
  Controls c;
  FrameInput input{{press("Z", ctrl, true), press("S", ctrl, true), press("S", ctrl), press("W")}};
  EXPECT_TRUE(consume_shortcut(c, input, Shortcut::undo));  // repeats count for undo
  EXPECT_TRUE(consume_shortcut(c, input, Shortcut::save));
  ASSERT_EQ(input.events.size(), 2u);  // the repeated Ctrl+S stays, and W
  EXPECT_FALSE(consume_shortcut(c, input, Shortcut::save));
  EXPECT_TRUE(consume_shortcut(c, input, Shortcut::forward));

  FrameInput command{{press("D", {.command = true})}};
  EXPECT_TRUE(consume_shortcut(c, command, Shortcut::duplicate));

  Controls odd = *parse_controls_toml(
      "[bindings.save.primary]\nkey = \"s\"\ncommand = true\n[bindings.play.primary]\nkey = \"F5\"\nctrl = true\n");
  FrameInput lower{{press("s", ctrl), press("S", ctrl), press("F5", ctrl), press("F5")}};
  EXPECT_FALSE(consume_shortcut(odd, lower, Shortcut::save));
  EXPECT_FALSE(consume_shortcut(odd, lower, Shortcut::play));
}

TEST(Controls, HeldKeysIgnoreTheFastCameraModifier) {
  Controls c;
  FrameInput input{{}, shift, {"W"}};
  EXPECT_EQ(shortcut_held(c, input, Shortcut::forward), 1.0f);
  EXPECT_EQ(shortcut_held(c, input, Shortcut::back), 0.0f);
  c.gestures.fast_camera = GestureModifier::none;
  EXPECT_EQ(shortcut_held(c, input, Shortcut::forward), 0.0f);
}

TEST(Controls, SetBindingRefusesConflicts) {
  Controls c;
  auto taken = set_binding(c, Shortcut::play, BindingSlot::primary, Binding{"S"});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().chain(), "S is already assigned to Camera back / zoom out. Clear that binding first.");
  EXPECT_EQ(c, Controls{});
  ASSERT_TRUE(set_binding(c, Shortcut::back, BindingSlot::alternate, Binding{"S"}));  // its own other slot
  ASSERT_TRUE(set_binding(c, Shortcut::play, BindingSlot::alternate, Binding{"P", false, false, true}));
  EXPECT_EQ(shortcut_text(c, Shortcut::play), "F5 / Ctrl+P");
  ASSERT_TRUE(set_binding(c, Shortcut::play, BindingSlot::primary, std::nullopt));
  EXPECT_EQ(shortcut_text(c, Shortcut::play), "Ctrl+P");
}

TEST(Controls, SaveAndLoadRoundTrip) {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("zub_controls_" + std::to_string(rd()));
  ::setenv("APPDATA", dir.c_str(), 1);
  EXPECT_EQ(load_controls(), Controls{});  // no file yet

  Controls c;
  ASSERT_TRUE(set_binding(c, Shortcut::play, BindingSlot::primary, Binding{"P", true, true, true}));
  ASSERT_TRUE(set_binding(c, Shortcut::save, BindingSlot::primary, std::nullopt));
  ASSERT_TRUE(set_binding(c, Shortcut::save, BindingSlot::alternate, std::nullopt));
  c.bindings[Shortcut::rename].primary = Binding{"odd \"key\"\\", false, false, false, true};
  c.gestures.fast_camera = GestureModifier::alt;
  c.gestures.invert_scroll = true;
  auto saved = save_controls(c);
  ASSERT_TRUE(saved) << saved.error().chain();
  EXPECT_EQ(load_controls(), c);
  for (const auto& entry : fs::directory_iterator(dir / "Zub"))
    EXPECT_EQ(entry.path().filename(), "controls.toml");  // no temporary file left

  std::ofstream(dir / "Zub/controls.toml") << "[bindings.jump]\n";
  EXPECT_EQ(load_controls(), Controls{});
  // A FIFO or a device in its place gives the defaults at once.
  fs::remove(dir / "Zub/controls.toml");
  ASSERT_EQ(::mkfifo((dir / "Zub/controls.toml").c_str(), 0600), 0);
  EXPECT_EQ(load_controls(), Controls{});
  fs::remove(dir / "Zub/controls.toml");
  fs::create_symlink("/dev/zero", dir / "Zub/controls.toml");
  EXPECT_EQ(load_controls(), Controls{});
  ::unsetenv("APPDATA");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zub::editor
