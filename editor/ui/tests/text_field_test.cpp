#include "zub/editor/ui/text_field.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::ui {
namespace {

using namespace std::string_literals;
using testing::UiHarness;

constexpr KeyModifiers ctrl{.ctrl = true, .command = true};

// A key with Ctrl held around it, so Ctrl is up again for what is typed next.
void tap_with(UiHarness& h, std::string_view key, KeyModifiers m) {
  if (m.ctrl) h.press("ControlLeft", m);
  h.tap(key, m);
  if (m.ctrl) h.release("ControlLeft");
}

enum class Kind : std::uint8_t { line, hint, multiline };

// One field of the kind, focused on the first frame, and a button beside it.
struct FieldWindow {
  UiHarness& h;
  Kind kind;
  std::string text;
  bool focus = true;
  ImGuiInputTextFlags flags = 0;
  int changes = 0;
  Vec2 button{};

  void frame() {
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({600, 400});
      ImGui::Begin("w");
      if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
      bool changed = false;
      switch (kind) {
        case Kind::line: changed = text_input("##f", text, flags); break;
        case Kind::hint: changed = text_input_with_hint("##f", "Name", text, flags); break;
        case Kind::multiline: changed = text_input_multiline("##f", text, {400, 200}, flags); break;
      }
      changes += changed ? 1 : 0;
      ImGui::Button("Other");
      button = {(ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2};
      ImGui::End();
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  bool active() const { return ImGui::GetActiveID() != 0; }
};

// Characters the toolkit cannot hold keep their bytes: focusing and leaving writes
// nothing, and typing changes only what was typed.
TEST(TextField, WhatTheToolkitCannotHoldKeepsItsBytes) {
  struct Row {
    const char* what;
    std::string text;
  };
  const Row rows[] = {
      {"a character above U+FFFF", "Statue \xF0\x9F\x98\x80 gold"},
      {"one the fonts draw as an icon", "Smile \xF0\x9F\x98\x8A"},
      {"a NUL", "before\0after"s},
      {"a byte that is no UTF-8", "bad \xFF byte"},
      {"a cut sequence", "cut \xE2\x82"},
      {"an overlong NUL", "over\xC0\x80long"},
      {"a surrogate", "half \xED\xA0\x80 pair"},
      {"private use beside the icon that uses it", "\xEE\x80\x80 and \xF0\x9F\x8E\xA5 and \xEE\xA0\x80 \xF0\x9F\x98\x80"},
      {"two of one and one of another", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x90\xB1"},
      {"plain text", "Plain text"},
  };
  for (Kind kind : {Kind::line, Kind::hint, Kind::multiline}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + " in field kind " + std::to_string(static_cast<int>(kind)));
      UiHarness h;
      FieldWindow w{h, kind, row.text};
      w.frames(6);
      EXPECT_TRUE(w.active());
      h.click(w.button);
      w.frames(3);
      EXPECT_FALSE(w.active());
      EXPECT_EQ(w.changes, 0);
      EXPECT_EQ(w.text, row.text);

      w.focus = true;
      w.frames(2);
      // Ctrl takes the caret to the end of the whole text in a multi-line field.
      const KeyModifiers whole = kind == Kind::multiline ? ctrl : KeyModifiers{};
      tap_with(h, "End", whole);
      w.frames(2);
      h.type("!");
      w.frames(3);
      EXPECT_EQ(w.text, row.text + "!");
      tap_with(h, "Home", whole);
      w.frames(2);
      h.type("#");
      w.frames(3);
      EXPECT_EQ(w.text, "#" + row.text + "!");
    }
  }
}

// An edit between the pieces the toolkit cannot hold lands where the caret stood, and
// deleting one of them deletes all its bytes.
TEST(TextField, EditsBetweenStandInsLandInPlace) {
  UiHarness h;
  FieldWindow w{h, Kind::line, "a\xF0\x9F\x98\x80" "b\xFF" "c"};
  w.frames(2);
  h.tap("Home");
  w.frames(2);
  h.tap("Right");
  w.frames(1);
  h.tap("Right");
  w.frames(1);
  h.type("X");
  w.frames(2);
  EXPECT_EQ(w.text, "a\xF0\x9F\x98\x80Xb\xFF" "c");
  h.tap("End");
  w.frames(1);
  h.tap("Left");
  w.frames(1);
  h.tap("Backspace");
  w.frames(2);
  EXPECT_EQ(w.text, "a\xF0\x9F\x98\x80Xbc");
}

// Typed and pasted text the toolkit cannot hold goes in whole, and a copy takes the
// bytes the field stands for.
TEST(TextField, TypedPastedAndCopiedTextKeepsItsBytes) {
  const std::string cat = " \xF0\x9F\x90\xB1", smile = " \xF0\x9F\x98\x80", rainbow = " \xF0\x9F\x8C\x88";
  for (Kind kind : {Kind::line, Kind::multiline}) {
    for (const std::string start : {"plain"s, "cat" + cat}) {
      SCOPED_TRACE(start + " in field kind " + std::to_string(static_cast<int>(kind)));
      UiHarness h;
      FieldWindow w{h, kind, start};
      w.frames(2);
      tap_with(h, "End", ctrl);
      w.frames(2);
      h.type(smile + "!");
      w.frames(2);
      EXPECT_EQ(w.text, start + smile + "!");
      ImGui::SetClipboardText((rainbow + cat).c_str());
      tap_with(h, "V", ctrl);
      w.frames(2);
      EXPECT_EQ(w.text, start + smile + "!" + rainbow + cat);
      tap_with(h, "A", ctrl);
      w.frames(1);
      tap_with(h, "C", ctrl);
      w.frames(2);
      EXPECT_STREQ(ImGui::GetClipboardText(), w.text.c_str());
    }
  }
}

// A focused read-only field whose text is replaced in place by another of the same size
// shows the new one, however little of it differs and wherever: a copy takes its bytes.
TEST(TextField, ATextReplacedInPlaceIsShownAnew) {
  // Long, with a character the field stands in for, so it keeps what it showed.
  std::string text = "\xF0\x9F\x98\x80";
  while (text.size() < 640) text += "0123456789";
  text.resize(640);
  for (Kind kind : {Kind::line, Kind::multiline}) {
    for (std::size_t at : {std::size_t{98}, std::size_t{5}, std::size_t{639}}) {
      SCOPED_TRACE(fmt::format("field kind {}, byte {}", static_cast<int>(kind), at));
      UiHarness h;
      FieldWindow w{h, kind, text};
      w.flags = ImGuiInputTextFlags_ReadOnly;
      w.frames(3);
      ASSERT_TRUE(w.active());
      const char* buffer = w.text.data();
      w.text[at] = w.text[at] == 'x' ? 'y' : 'x';
      ASSERT_EQ(w.text.data(), buffer);
      w.frames(2);
      tap_with(h, "A", ctrl);
      w.frames(1);
      tap_with(h, "C", ctrl);
      w.frames(2);
      EXPECT_EQ(std::string(ImGui::GetClipboardText()), w.text);
    }
  }
}

// Escape leaves a multi-line field keeping what was typed, and its undo history stays.
TEST(TextField, EscapeLeavesAMultiLineFieldKeepingTheText) {
  UiHarness h;
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;  // as the editor's windows have it
  FieldWindow w{h, Kind::multiline, "line \xF0\x9F\x98\x80\n"};
  w.frames(2);
  tap_with(h, "End", ctrl);
  w.frames(2);
  h.type("typed");
  w.frames(2);
  h.tap("Escape");
  w.frames(3);
  EXPECT_FALSE(w.active());
  EXPECT_EQ(w.text, "line \xF0\x9F\x98\x80\ntyped");
  w.focus = true;
  w.frames(2);
  tap_with(h, "Z", ctrl);  // takes back the last character typed
  w.frames(3);
  EXPECT_EQ(w.text, "line \xF0\x9F\x98\x80\ntype");
}

// Every text field of the editor goes through these: a field of the toolkit's own would
// rewrite what it cannot hold as soon as it took the focus.
TEST(TextField, NoEditorCodeCallsTheToolkitsFieldsItself) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZUB_SOURCE_DIR) / "editor")) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".hpp")) continue;
    if (path.parent_path().filename() == "tests" || path.filename() == "text_field.cpp") continue;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("ImGui::InputText"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace zub::editor::ui
