// A field still being typed into (an object's tags, its name, a number) through every
// path that ends or hides it, as a hand types and clicks in the editor's frames: the
// title shows the change at once, and each path keeps what was typed in the saved
// scene.
#include <gtest/gtest.h>

#include "editor_frames.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

enum class Field : std::uint8_t { tags, name, number };
// other_object, play_stop and undo only end the typing, so the test saves with Ctrl+S after them.
// close, open_project and new_project get no such help and must write the scene themselves.
enum class Ending : std::uint8_t {
  other_object, ctrl_s, save_button, close, unsavable_close, play_stop, open_project, new_project, undo
};

struct Row {
  const char* label;
  Field field;
  Ending ending;
};

// One row joins a field with an ending: type_field leaves text in a field that still has the
// focus, the ending takes the focus or the whole scene away, and spinner_on_disk reads back what
// reached the file for typed_kept to judge.
class TypedFieldPaths : public ScratchProjects {
 protected:
  // The Spinner record of the scene file as written.
  static std::optional<gamesys::EntityData> spinner_on_disk(const fs::path& project) {
    auto scene = gamesys::read_scene_file(file_text(project / "main.zscene"));
    if (!scene) return std::nullopt;
    // The name rows rename the object, so both names must find it. Its position would not do,
    // since the number rows change that.
    for (const gamesys::EntityData& e : scene->entities)
      if (e.name == "Spinner" || e.name == "SpinnerTwo") return e;
    return std::nullopt;
  }

  // Never confirms with Enter or a click elsewhere, so the step that follows in the test is what
  // has to commit the text.
  static void type_field(EditorFrames& ed, Field field) {
    switch (field) {
      case Field::tags:
        ed.click_mark("inspector_tags");
        ed.type("Enemy, Boss");
        return;
      case Field::name: {
        auto r = ui::ui_mark(ed.h.ui, "inspector_name");
        ASSERT_TRUE(r);
        // Clicks just inside the right edge, then End puts the caret after the last letter, so
        // typing Two appends to the name and gives SpinnerTwo.
        ed.click_at({r->max.x - 4, (r->min.y + r->max.y) / 2});
        ed.key("End");
        ed.type("Two");
        return;
      }
      case Field::number: {
        ed.frame();
        const ui::DrawnText* x = ed.find("Position X");
        ASSERT_TRUE(x);
        const Vec2 at = x->rect.center();
        ed.h.move(at);
        ed.frame();
        for (int i = 0; i < 2; ++i) {  // a double-click opens the number for typing, all selected
          // The last argument is the click count, 1 and then 2. Press and release each get a frame
          // of their own, so the UI sees two full clicks.
          ed.h.button_down(0, at, i + 1);
          ed.frame();
          ed.h.button_up(0, at);
          ed.frame();
        }
        ed.type("7.25");
        return;
      }
    }
  }

  static bool typed_kept(const gamesys::EntityData& spinner, Field field) {
    switch (field) {
      case Field::tags:
        // The one typed line is split at the comma and the space after it is dropped.
        return spinner.tags == std::vector<std::string>{"Enemy", "Boss"};
      case Field::name: return spinner.name == "SpinnerTwo";
      // 7.25 has an exact binary form, so comparing floats with == holds even after the trip
      // through the scene file.
      case Field::number: return spinner.transform.translation.x == 7.25f;
    }
    return false;
  }
};

TEST_F(TypedFieldPaths, WhatIsTypedShowsAsUnsavedAndEveryPathKeepsIt) {
  const Row rows[] = {
      {"tags, another object", Field::tags, Ending::other_object},
      {"tags, Ctrl+S", Field::tags, Ending::ctrl_s},
      {"tags, Save", Field::tags, Ending::save_button},
      {"tags, close", Field::tags, Ending::close},
      {"tags, close when the scene cannot be written", Field::tags, Ending::unsavable_close},
      {"tags, Play and Stop", Field::tags, Ending::play_stop},
      {"tags, Open or recent project", Field::tags, Ending::open_project},
      {"tags, a new project", Field::tags, Ending::new_project},
      {"tags, undo", Field::tags, Ending::undo},
      {"name, another object", Field::name, Ending::other_object},
      {"name, Ctrl+S", Field::name, Ending::ctrl_s},
      {"name, close", Field::name, Ending::close},
      {"name, Open or recent project", Field::name, Ending::open_project},
      {"number, another object", Field::number, Ending::other_object},
      {"number, Save", Field::number, Ending::save_button},
      {"number, close", Field::number, Ending::close},
      {"number, close when the scene cannot be written", Field::number, Ending::unsavable_close},
      {"number, Play and Stop", Field::number, Ending::play_stop},
      {"number, Open or recent project", Field::number, Ending::open_project},
      {"number, a new project", Field::number, Ending::new_project},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const fs::path project = root_ / fmt::format("garden{}", n++);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples" / "garden", project, fs::copy_options::recursive);
    // n has already been raised, so the first row uses garden0 with other1 and new1. Each row gets
    // fresh copies because the endings write to the project or make its scene read-only.
    const fs::path other = root_ / fmt::format("other{}", n);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples" / "garden", other, fs::copy_options::recursive);
    EditorFrames ed(root_ / "settings");
    ed.open(project);
    ed.frame(3);
    ed.click_text("Spinner");
    ASSERT_TRUE(ed.s().selected);
    // Typing goes to whatever is selected, so the row stops here if the click picked another
    // object.
    ASSERT_EQ(entity_display_name(ed.s().world(), *ed.s().selected), "Spinner");
    type_field(ed, row.field);
    // The field still has the focus here: the unsaved mark must not wait until it is left.
    EXPECT_TRUE(editor_window_title(ed.s()).ends_with("\xE2\x80\xA2")) << editor_window_title(ed.s());

    switch (row.ending) {
      case Ending::other_object:
        ed.click_text("Ball");
        ed.frame(2);
        // Selecting another object commits the text to the scene but does not save it, so the mark
        // stays until Ctrl+S.
        EXPECT_TRUE(editor_window_title(ed.s()).ends_with("\xE2\x80\xA2"));
        ed.key("S", {.ctrl = true, .command = true});
        break;
      case Ending::ctrl_s: ed.key("S", {.ctrl = true, .command = true}); break;
      case Ending::save_button: ed.click_mark("header_save"); break;
      case Ending::close:
        // Agreeing to close must include saving, as nothing else in this row writes the scene.
        EXPECT_TRUE(close_requested(ed.app()));
        EXPECT_FALSE(ed.app().exit_error);
        break;
      case Ending::unsavable_close:
        // The save that closing tries now fails, so the editor refuses to close rather than lose
        // the work.
        read_only(project / "main.zscene");
        EXPECT_FALSE(close_requested(ed.app()));
        ASSERT_TRUE(ed.ui().close_refused);
        // The refusal has to be drawn before its button can be clicked.
        ed.frame(2);
        ed.click_mark("close_without_saving");
        EXPECT_TRUE(ed.app().exit_requested);
        EXPECT_TRUE(ed.app().exit_error);  // the run says it did not keep the work
        break;
      case Ending::play_stop:
        ed.click_mark("header_play");
        ASSERT_TRUE(ed.s().playing);
        ed.frame(3);
        // The same button stops play. The typed value must survive the round trip without being
        // saved by it, hence the mark checked below.
        ed.click_mark("header_play");
        ASSERT_FALSE(ed.s().playing);
        EXPECT_TRUE(editor_window_title(ed.s()).ends_with("\xE2\x80\xA2"));
        ed.key("S", {.ctrl = true, .command = true});
        break;
      case Ending::open_project:
        // The request is only queued here and is carried out while a later frame runs, so the root
        // is checked after the frames.
        ed.ui().requests.push_back({EditorRequest::Kind::switch_project, other});
        ed.frame(2);
        EXPECT_EQ(ed.s().project->resources.root, other) << ed.status();
        break;
      case Ending::new_project: {
        projects::NewProjectRequest request;
        request.folder = root_ / fmt::format("new{}", n);
        request.name = "Game";
        auto made = create_new_project(ed.app(), request);
        ASSERT_TRUE(made) << made.error().chain();
        break;
      }
      case Ending::undo: {
        // The typed tags are the step Ctrl+Z takes back; Ctrl+Y brings them again.
        ed.click_text("Ball");
        // The field has lost the focus, so this reaches the scene's history. Both tags went in as
        // one step and selecting Ball added none, so a single undo takes them back.
        ed.key("Z", {.ctrl = true, .command = true});
        ed.frame(2);
        const auto spinner = scene::find_entity_by_name(ed.s().world(), "Spinner");
        ASSERT_TRUE(spinner);
        // Undo must remove the component itself, not leave an empty tag list behind.
        EXPECT_FALSE(ed.s().world().has<gamesys::Tags>(*spinner));
        ed.key("Y", {.ctrl = true, .command = true});
        ed.key("S", {.ctrl = true, .command = true});
        break;
      }
    }
    // The file could not be written, so it must still hold the old value; the checks below expect
    // the opposite and are skipped.
    if (row.ending == Ending::unsavable_close) {
      const std::optional<gamesys::EntityData> spinner = spinner_on_disk(project);
      ASSERT_TRUE(spinner);
      EXPECT_FALSE(typed_kept(*spinner, row.field));
      continue;
    }
    // After open_project the title describes the other project, while the typed value is still
    // looked for in the folder of the first.
    if (row.ending != Ending::close) {
      EXPECT_FALSE(editor_window_title(ed.s()).ends_with("\xE2\x80\xA2")) << editor_window_title(ed.s());
    }
    const std::optional<gamesys::EntityData> spinner = spinner_on_disk(project);
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(typed_kept(*spinner, row.field)) << file_text(project / "main.zscene");
  }
}

}  // namespace
}  // namespace zub::editor::testing
