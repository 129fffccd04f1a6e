// Every kind of text field, holding characters the UI toolkit cannot hold itself, as a
// hand focuses it in the editor's frames: left without typing it writes nothing, and a
// typed character leaves the rest of the text as it was, byte for byte.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <chrono>
#include <thread>

#include "editor_frames.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/editor/assets/rules.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

constexpr KeyModifiers ctrl{.ctrl = true, .command = true};
// Characters above U+FFFF: one the fonts draw an icon for, one they do not.
const std::string held_back = "Statue \xF0\x9F\x98\x80 gold";
const std::string clef = "\xF0\x9D\x84\x9E";
const std::string held_clef = "Statue " + clef + " gold";
// Longer than the room the field's buffer had.
const std::string mixed = "a" + clef + "b and then typing that runs on past the end";

enum class Field : std::uint8_t { name, tag, script_code, interface_text };

struct Row {
  const char* label;
  Field field;
  std::string held = held_back;  // the text the field shows
  std::string typed = "!";
};

class TextFields : public ScratchProjects {
 protected:
  static std::optional<gamesys::EntityData> spinner_on_disk(const fs::path& project) {
    auto scene = gamesys::read_scene_file(file_text(project / "main.zscene"));
    if (!scene) return std::nullopt;
    for (const gamesys::EntityData& e : scene->entities)
      if (e.transform.translation.x == -2.0f) return e;  // the Spinner, whatever its name
    return std::nullopt;
  }

  static void prepare(const fs::path& project, Field field, const std::string& held) {
    std::string scene = file_text(project / "main.zscene");
    switch (field) {
      case Field::name:
        scene.replace(scene.find("\"Spinner\""), 9, "\"" + held + "\"");
        break;
      case Field::tag:
      {
        const std::string name = "\"name\": \"Spinner\",";
        scene.replace(scene.find(name), name.size(), name + " \"tags\": [\"" + held + "\"],");
      }
        break;
      case Field::script_code:
        std::ofstream(project / "scripts/notes.x", std::ios::binary) << "# " << held << "\n";
        break;
      case Field::interface_text: {
        std::string hud = file_text(project / "ui/hud.xui");
        hud.replace(hud.find("text=\"Garden\""), 13, "text=\"" + held + "\"");
        std::ofstream(project / "ui/hud.xui", std::ios::binary | std::ios::trunc) << hud;
        break;
      }
    }
    std::ofstream(project / "main.zscene", std::ios::binary | std::ios::trunc) << scene;
  }

  static void select_spinner(EditorFrames& ed) {
    for (Entity e : hierarchy_order(ed.s().world()))
      if (auto t = ed.s().world().get<scene::Transform>(e); t && t->translation.x == -2.0f) ed.s().selected = e;
    ed.frame(3);
  }


  // Gives the field the focus with its caret at the end of the text.
  static void focus(EditorFrames& ed, Field field) {
    switch (field) {
      case Field::name:
      case Field::tag: {
        select_spinner(ed);
        auto r = ui::ui_mark(ed.h.ui, field == Field::name ? "inspector_name" : "inspector_tags");
        ASSERT_TRUE(r);
        ed.click_at({r->max.x - 4, (r->min.y + r->max.y) / 2});
        ed.key("End");
        return;
      }
      case Field::script_code:
      case Field::interface_text:
        if (field == Field::script_code) {
          ed.s().open_script("scripts/notes.x");
          ed.frame();
          wait_for_preview(ed);
        } else {
          if (!ed.ui().interface_document) open_interface_document(ed.s(), ed.ui(), "ui/hud.xui");
          ed.frame(2);
          ASSERT_TRUE(ed.ui().interface_document);
          ed.ui().interface_document->source_tab = true;
          ed.frame(2);
        }
        if (field == Field::script_code) {
          ed.click_mark("script_editor");
        } else {
          auto r = ui::ui_mark(ed.h.ui, "interface_source");  // the field is as tall as its text
          ASSERT_TRUE(r);
          ed.click_at({r->min.x + 40, r->min.y + 12});
        }
        EXPECT_NE(ImGui::GetActiveID(), 0u) << "the field has no focus";
        ed.h.press("ControlLeft", ctrl);
        ed.h.tap("End", ctrl);
        ed.h.release("ControlLeft");
        ed.frame(2);
        return;
    }
  }

  static void leave(EditorFrames& ed, Field field) {
    if (field == Field::interface_text) ed.key("Escape");  // leaves the field as it is
    else if (field == Field::script_code) ed.click_mark("scene_view");
    else ed.click_text("Ball");
    ed.frame(3);
  }
};

TEST_F(TextFields, FocusWritesNothingAndTypingKeepsTheRest) {
  const Row rows[] = {{"object name", Field::name},
                      {"tag", Field::tag},
                      {"script code", Field::script_code},
                      {"interface text", Field::interface_text},
                      {"script code holding U+1D11E", Field::script_code, held_clef},
                      {"name typed with U+1D11E", Field::name, held_back, mixed},
                      {"tag typed with U+1D11E", Field::tag, held_back, mixed},
                      {"script code typed with U+1D11E", Field::script_code, held_clef, mixed}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const fs::path project = root_ / fmt::format("garden{}", n++);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples" / "garden", project, fs::copy_options::recursive);
    prepare(project, row.field, row.held);
    const std::string script_before = file_text(project / "scripts/notes.x");
    const std::string hud_before = file_text(project / "ui/hud.xui");
    EditorFrames ed(root_ / "settings");
    ed.open(project);
    ed.frame(3);
    ed.key("S", ctrl);  // the scene as the editor writes it
    const std::string scene_before = file_text(project / "main.zscene");

    focus(ed, row.field);
    ed.frame(6);
    leave(ed, row.field);
    EXPECT_FALSE(editor_window_title(ed.s()).ends_with("\xE2\x80\xA2")) << editor_window_title(ed.s());
    ed.key("S", ctrl);
    EXPECT_EQ(file_text(project / "main.zscene"), scene_before);
    EXPECT_EQ(file_text(project / "scripts/notes.x"), script_before);
    EXPECT_EQ(file_text(project / "ui/hud.xui"), hud_before);
    if (auto& doc = ed.ui().interface_document) EXPECT_FALSE(doc->dirty());

    const std::string& typed = row.typed;
    focus(ed, row.field);
    if (row.field == Field::interface_text) {
      // Into the label's text: the source shows its parsed form again once left.
      ed.h.press("ControlLeft", ctrl);
      ed.h.tap("Home", ctrl);
      ed.h.release("ControlLeft");
      ed.frame(2);
      for (const char* key : {"Down", "Down", "Home"}) ed.key(key);
      for (int i = 0; i < 28; ++i) ed.key("Right");  // past `    <label id="title" text="`
    }
    ed.type(typed);
    if (row.field == Field::script_code) ed.key("Escape");  // leaves the code keeping what was typed
    else leave(ed, row.field);
    ed.key("S", ctrl);
    switch (row.field) {
      case Field::name: {
        auto spinner = spinner_on_disk(project);
        ASSERT_TRUE(spinner);
        EXPECT_EQ(spinner->name, row.held + typed);
        break;
      }
      case Field::tag: {
        auto spinner = spinner_on_disk(project);
        ASSERT_TRUE(spinner);
        EXPECT_EQ(spinner->tags, std::vector<std::string>{row.held + typed});
        break;
      }
      case Field::script_code:
        EXPECT_EQ(file_text(project / "scripts/notes.x"), script_before + typed);
        break;
      case Field::interface_text:
        ASSERT_TRUE(ed.ui().interface_document);
        {
        std::string expected = hud_before;
        expected.insert(expected.find(row.held), typed);
        EXPECT_EQ(file_text(project / "ui/hud.xui"), expected);
      }
        break;
    }
  }
}

// A 30 MB script in its tab, as a hand edits it: typed into at its end and its start,
// saved, undone back to the file's text and saved again, each save the text exactly.
TEST_F(TextFields, ALongScriptIsEditedAndSavedWhole) {
  std::string script;
  for (int i = 0; i < 720000; ++i) script += "  LOG " + std::to_string(i) + (i % 1000 == 0 ? " " + clef : "") + "\n";
  const fs::path project = root_ / "long";
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples" / "garden", project, fs::copy_options::recursive);
  std::ofstream(project / "scripts/notes.x", std::ios::binary | std::ios::trunc) << script;
  EditorFrames ed(root_ / "settings");
  ed.open(project);
  ed.frame(3);
  ed.s().open_script("scripts/notes.x");
  ed.frame();
  wait_for_preview(ed);
  auto r = ui::ui_mark(ed.h.ui, "script_editor");
  ASSERT_TRUE(r);
  ed.click_at({r->min.x + 60, r->min.y + 12});
  ASSERT_NE(ImGui::GetActiveID(), 0u) << "the field has no focus";
  auto with_ctrl = [&](const char* key) {
    ed.h.press("ControlLeft", ctrl);
    ed.h.tap(key, ctrl);
    ed.h.release("ControlLeft");
    ed.frame(3);
  };
  with_ctrl("End");
  ed.type("# end " + clef);
  with_ctrl("Home");
  ed.type("# start");
  ed.key("Enter");
  const std::string edited = "# start\n" + script + "# end " + clef;
  with_ctrl("S");
  // Compared by hand: gtest's diff of two 9 MB texts would not end.
  EXPECT_TRUE(file_text(project / "scripts/notes.x") == edited);
  for (int i = 0; i < 8 && ed.s().script_tabs.front().text.str() != script; ++i) with_ctrl("Z");
  with_ctrl("S");
  EXPECT_TRUE(file_text(project / "scripts/notes.x") == script);
  ASSERT_FALSE(ed.s().script_tabs.empty());
  EXPECT_FALSE(ed.s().script_tabs.front().dirty());
}

}  // namespace
}  // namespace zub::editor::testing
