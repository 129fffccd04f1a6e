// Every kind of open document through every path that ends or hides it, as a user
// meets them in the whole editor, headless: the scene edited before Play, a script
// typed in the Preview, a script tab opened from elsewhere (the inspector's Edit).
// Whatever the path, the typing reaches its file, or the editor keeps it and asks;
// a run that could not save ends with an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "editor_frames.hpp"
#include "zub/editor/assets/rules.hpp"
#include "zub/editor/projects/wizard.hpp"
#include "zub/editor/shell/new_project.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

// How the unsaved work comes about. The first kind is an edit to the scene; the other three type
// into a script and differ in how the code view was reached.
enum class Kind { scene_before_play, preview_text, script_tab, inspector_script };
// What happens to the document next. A new entry also needs its name in path_name, its case in
// ends_without_loss and its place in the list of ends_without_loss_on_every_path.
enum class Path {
  close,
  new_project,
  open_project,
  recent_project,
  other_file,
  other_view,
  play_stop,
  delete_file,
  rename_file,
  failed_save,
  changed_on_disk,
};

// The text that stands for the user's work: an entity's name in the scene, typed characters in a
// script. Finding it in a file shows that the work was saved there.
constexpr std::string_view marker = "typed_marker";
// Holds no marker, so a marker found in the file later can't have come from this text.
constexpr std::string_view outside = "# written by another program\n";

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::scene_before_play: return "scene before Play";
    case Kind::preview_text: return "Preview text";
    case Kind::script_tab: return "script tab";
    case Kind::inspector_script: return "the inspector's script";
  }
  return "";
}

const char* path_name(Path p) {
  switch (p) {
    case Path::close: return "close";
    case Path::new_project: return "New project";
    case Path::open_project: return "Open project";
    case Path::recent_project: return "recent project";
    case Path::other_file: return "another file in the view";
    case Path::other_view: return "the Scene View, then the Preview";
    case Path::play_stop: return "Play then Stop";
    case Path::delete_file: return "delete its file";
    case Path::rename_file: return "rename its file";
    case Path::failed_save: return "a failed save";
    case Path::changed_on_disk: return "a change on disk";
  }
  return "";
}

// Each row of a test starts its own editor on its own copy of a sample project, leaves one
// document unsaved and then takes it through a path.
class OpenDocuments : public ScratchProjects {
 protected:
  // Owns the editor of one row. When it goes out of scope the editor goes too, so a row that ends
  // early leaves nothing running for the next one.
  struct Run {
    fs::path base;  // a folder of the run's own
    fs::path project;
    std::unique_ptr<EditorFrames> ed;
    std::string file;  // the document's project path
  };

  // Copies the Garden sample, opens it and leaves the document of the given kind unsaved. The
  // extra scripts and the changed scene are written before the editor opens the project. The scene
  // kind returns while the game is playing; the script kinds return while editing.
  Run start(Kind kind) {
    Run r;
    // run0, run1 and so on: rows of one test share `root_`, and a second copy into the same folder
    // would fail.
    r.base = root_ / fmt::format("run{}", runs_++);
    r.project = copy_to(r.base, "garden");
    fs::create_directories(r.project / "scripts");
    std::ofstream(r.project / "scripts/notes.x", std::ios::binary) << "# notes";
    std::ofstream(r.project / "scripts/other.x", std::ios::binary) << "# other";
    if (kind == Kind::inspector_script) {
      // The Spinner's script is the one typed into.
      std::string scene = file_text(r.project / "main.zscene");
      // Needs the sample's scene to mention scripts/spin.zx: without it find returns npos and
      // replace throws. Only the first mention is changed.
      scene.replace(scene.find("scripts/spin.zx"), std::string_view("scripts/spin.zx").size(), "scripts/notes.x");
      std::ofstream(r.project / "main.zscene", std::ios::binary | std::ios::trunc) << scene;
    }
    r.ed = std::make_unique<EditorFrames>(root_ / "settings");
    r.ed->open(r.project);
    r.ed->frame(3);
    EditorFrames& ed = *r.ed;
    switch (kind) {
      case Kind::scene_before_play: {
        r.file = "main.zscene";
        EditorState& s = ed.s();
        s.selected = scene::find_entity_by_name(s.world(), "Spinner");
        // The panel rectangles are known only once frames have been drawn, hence the frames above.
        // The pointer is then put over the main view, 40 below its top edge, before the shortcut
        // is pressed.
        const PanelRect m = *ed.layout.main_view;
        ed.h.move({(m.x0 + m.x1) / 2, m.y0 + 40});
        ed.frame();
        ed.key("D", {.ctrl = true, .command = true});
        // The copy is renamed so the file tells it.
        for (Entity e : hierarchy_order(s.world()))
          if (auto name = s.world().get_mut<scene::Name>(e); name && name->value == "Spinner copy")
            name->value = std::string(marker);
        ed.frame(2);
        // Play starts with the edit still unsaved. A test that wants the edited scene rather than
        // the running game has to press F5 again first.
        ed.key("F5");  // Play
        EXPECT_TRUE(s.playing);
        break;
      }
      case Kind::preview_text:
        r.file = "scripts/notes.x";
        ed.click_text("Assets");
        open_tile(ed, "notes.x");
        ed.h.advance(1);
        ed.click_text("Edit");
        type_into_script(ed);
        break;
      case Kind::inspector_script:
        r.file = "scripts/notes.x";
        ed.s().selected = scene::find_entity_by_name(ed.s().world(), "Spinner");
        ed.frame(3);
        ed.click_text("Edit");  // the Script section's
        wait_for_preview(ed);
        type_into_script(ed);
        break;
      case Kind::script_tab:
        r.file = "scripts/notes.x";
        // Opens the script through the editor state, without a click in Assets, so the left panel
        // may be showing something else.
        ed.s().open_script("scripts/notes.x");  // what the inspector's Edit does
        ed.frame();
        wait_for_preview(ed);
        type_into_script(ed);
        break;
    }
    return r;
  }

  static void open_tile(EditorFrames& ed, std::string_view tile) {
    ed.click_text(tile);
    wait_for_preview(ed);
  }


  // Clicks into the code view, which must already be in editing, and types a space and the marker.
  // Nothing is saved here.
  static void type_into_script(EditorFrames& ed) {
    ed.click_mark("script_editor");
    ed.type(fmt::format(" {}", marker));
    ed.frame(2);
  }

  // Works on a copy, so the samples in the source tree are not written to. fs::copy is not told to
  // overwrite and throws on files that exist already, so a sample can be copied only once into the
  // same base.
  fs::path copy_to(const fs::path& base, std::string_view sample) {
    fs::create_directories(base);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples" / sample, base / sample, fs::copy_options::recursive);
    return base / sample;
  }

  int runs_ = 0;

  void ends_without_loss(Kind kind, Path path);
  void ends_without_loss_on_every_path(Kind kind);

  // Reads the file on disk and not the editor's buffer, so it is true only once the work has been
  // written.
  static bool holds_marker(const fs::path& file) { return file_text(file).find(marker) != std::string::npos; }
};

// One row: the document typed, then the path; a failed assertion ends only this row.
void OpenDocuments::ends_without_loss(Kind kind, Path path) {
  SCOPED_TRACE(fmt::format("{}, {}", kind_name(kind), path_name(path)));
  {
    {
      // Each row starts afresh, since the paths close, rename or replace what is open.
      Run r = start(kind);
      EditorFrames& ed = *r.ed;
      EditorApp& app = ed.app();
      const bool script = kind != Kind::scene_before_play;
      // Were the marker on disk already, the check at the end would pass without any save.
      ASSERT_FALSE(holds_marker(r.project / r.file));
      // The title tells of the change, also while playing.
      EXPECT_TRUE(editor_window_title(ed.s(), &ed.ui()).ends_with(" \xE2\x80\xA2"));
      // Where the marker has to be found at the end. Only the rename moves it; the paths that
      // leave the project still look in the old project's file.
      fs::path saved_at = r.project / r.file;
      switch (path) {
        case Path::close:
          // A close with unsaved work saves it and goes ahead; it is not refused and reports no
          // error.
          EXPECT_TRUE(close_requested(app));
          EXPECT_FALSE(app.exit_error);
          break;
        case Path::new_project: {
          projects::NewProjectRequest request;
          request.folder = r.base / "made";
          request.name = "Made";
          auto made = create_new_project(app, request);
          // The streamed text is evaluated only when the check fails, so error() isn't asked for
          // after a success.
          EXPECT_TRUE(made) << made.error().chain();
          EXPECT_EQ(ed.s().project->config.project.title, "Made");
          break;
        }
        case Path::open_project:
        case Path::recent_project: {
          fs::path other = copy_to(r.base, "courtyard");
          // Both paths send the same switch_project request; for a recent project the folder is
          // also put at the head of the recent list.
          if (path == Path::recent_project) ed.ui().recent_projects.insert(ed.ui().recent_projects.begin(), other);
          ed.ui().requests.push_back(EditorRequest{EditorRequest::Kind::switch_project, other, {}, false});
          ed.frame(2);
          EXPECT_EQ(ed.s().project->config.project.title, "Courtyard");
          break;
        }
        case Path::other_file:
          // Kinds that reached the script without going through Assets may have another panel on
          // the left, and the tile must be on screen to be clicked.
          if (!ed.ui().left_dock_on_assets) ed.click_text("Assets");
          open_tile(ed, "other.x");
          ASSERT_TRUE(ed.ui().open_tab);
          EXPECT_EQ(ed.ui().open_tab->path, "scripts/other.x");
          break;
        case Path::other_view:
          ed.click_mark("scene_view");
          EXPECT_FALSE(ed.ui().preview_mode);
          ed.click_mark("open_preview");
          wait_for_preview(ed);
          // Shown as it was left: still being edited, the typing there.
          ASSERT_TRUE(ed.ui().open_tab);
          EXPECT_TRUE(ed.ui().open_tab->editing);
          EXPECT_TRUE(ui::ui_mark(ed.h.ui, "script_editor"));
          // Coming back to the Preview saves nothing by itself; it is the close that writes the
          // typing checked below.
          EXPECT_TRUE(close_requested(app));
          break;
        case Path::play_stop:
          if (!ed.s().playing) ed.key("F5");  // the scene's run is playing already
          // Play saved the script it runs; the scene's edits come back with Stop, unsaved.
          if (script) EXPECT_TRUE(holds_marker(saved_at));
          ed.key("F5");
          EXPECT_FALSE(ed.s().playing);
          // The bullet marks unsaved work. After Stop it is gone for a script, which Play saved,
          // and still there for the scene, whose edit is then saved by the close.
          EXPECT_EQ(editor_window_title(ed.s(), &ed.ui()).ends_with(" \xE2\x80\xA2"), !script);
          EXPECT_TRUE(close_requested(app));
          break;
        case Path::delete_file:
          // Set directly, in place of the click that asks for the deletion. The deletion must then
          // be refused with an error while the file has unsaved typing.
          ed.ui().delete_confirm_path = r.file;
          assets::confirm_delete(ed.s(), ed.ui());
          EXPECT_TRUE(ed.ui().delete_error) << "deleting " << r.file << " dropped the typing";
          EXPECT_TRUE(fs::exists(saved_at));
          EXPECT_TRUE(close_requested(app));
          break;
        case Path::rename_file:
          // Only the scene kind arrives here playing; Stop brings its edited scene back before the
          // file is renamed.
          if (ed.s().playing) ed.key("F5");
          begin_asset_rename(ed.ui(), r.file);
          // Given without an extension; the file keeps its own, as the two expected names below
          // show.
          ed.ui().rename_request->name = "renamed";
          assets::confirm_rename(ed.s(), ed.ui());
          EXPECT_FALSE(ed.ui().rename_error) << *ed.ui().rename_error;
          saved_at = r.project / (script ? "scripts/renamed.x" : "renamed.zscene");
          // The open document must follow its file: the close has to write to the new name, not
          // bring back the old one.
          EXPECT_TRUE(close_requested(app));
          break;
        case Path::failed_save: {
          const std::string before = file_text(saved_at);
          read_only(saved_at);
          // A save that fails holds the close back: it returns false, no exit is requested, and
          // the refusal is kept for the card that the next frames draw.
          EXPECT_FALSE(close_requested(app));
          EXPECT_FALSE(app.exit_requested);
          ASSERT_TRUE(app.ui.close_refused);
          ed.frame(2);
          EXPECT_TRUE(ed.find("Some changes could not be saved"));
          ed.click_mark("close_without_saving");
          EXPECT_TRUE(app.exit_requested);
          EXPECT_TRUE(app.exit_error);  // the run's exit status says the work was lost
          // Closing without saving leaves the file as it was before, neither emptied nor half
          // written.
          EXPECT_EQ(file_text(saved_at), before);
          // Made writable again before leaving. The return skips the marker check at the end,
          // which can't hold here because the work was given up on purpose.
          writable(saved_at);
          return;
        }
        case Path::changed_on_disk: {
          // Written by another program; a script keeps its extension's kind of text.
          const std::string theirs = script ? std::string(outside) : file_text(saved_at) + "\n";
          std::ofstream(saved_at, std::ios::binary | std::ios::trunc) << theirs;
          // The close must not write over the other program's text: it is refused, and the file
          // still holds exactly that text.
          EXPECT_FALSE(close_requested(app));
          EXPECT_FALSE(app.exit_requested);
          EXPECT_EQ(file_text(saved_at), theirs);
          ed.frame(2);
          // Keep editing puts the close's card away first; the question about the changed file is
          // looked for after it.
          ed.click_mark("close_keep_editing");
          ed.frame(2);
          // The question names the file; Overwrite puts the typing there.
          EXPECT_TRUE(ed.find(fmt::format("{} changed on disk", r.file)));
          ed.click_mark("scene_changed_overwrite");
          EXPECT_TRUE(close_requested(app));
          break;
        }
      }
      EXPECT_TRUE(holds_marker(saved_at)) << saved_at << ":\n" << file_text(saved_at);
    }
  }
}

void OpenDocuments::ends_without_loss_on_every_path(Kind kind) {
  // All eleven paths. The script kinds take each of them and the scene takes nine, without the
  // other file and the other view.
  const Path paths[] = {Path::close,      Path::new_project, Path::open_project, Path::recent_project,
                        Path::other_file, Path::other_view,  Path::play_stop,    Path::delete_file,
                        Path::rename_file, Path::failed_save, Path::changed_on_disk};
  for (Path path : paths)
    // The scene has no other file in its view, and its other views are the playing game's.
    if (kind != Kind::scene_before_play || (path != Path::other_file && path != Path::other_view))
      ends_without_loss(kind, path);
}

// One test per kind, so they run side by side.
TEST_F(OpenDocuments, SceneEditedBeforePlay) { ends_without_loss_on_every_path(Kind::scene_before_play); }
TEST_F(OpenDocuments, ScriptTypedInThePreview) { ends_without_loss_on_every_path(Kind::preview_text); }
TEST_F(OpenDocuments, ScriptTabOpenedElsewhere) { ends_without_loss_on_every_path(Kind::script_tab); }
TEST_F(OpenDocuments, ScriptOfTheInspectorsEdit) { ends_without_loss_on_every_path(Kind::inspector_script); }

// The × of a script tab with typed text asks; each answer keeps or loses exactly what
// it says.
TEST_F(OpenDocuments, ClosingAScriptTabWithEditsAsks) {
  // `saved` says whether the file holds the marker afterwards, and `tab_open` whether the tab is
  // still there. Only Save writes the file, and only Keep leaves the tab.
  struct Row {
    const char* answer;
    bool saved;
    bool tab_open;
  };
  const Row rows[] = {{"closing_script_save", true, false},
                      {"closing_script_drop", false, false},
                      {"closing_script_keep", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    Run r = start(Kind::script_tab);
    EditorFrames& ed = *r.ed;
    ed.frame(2);
    // The mark carries the script's project path, so it names the close button of this tab alone.
    ed.click_mark("script_tab_close:scripts/notes.x");
    ed.frame(2);
    ASSERT_TRUE(ed.find("scripts/notes.x has unsaved edits"));
    ed.click_mark(row.answer);
    ed.frame(2);
    EXPECT_FALSE(ed.find("scripts/notes.x has unsaved edits"));
    EXPECT_EQ(holds_marker(r.project / "scripts/notes.x"), row.saved);
    // Looked up only after the answer, as a closed tab has no index. For Keep the typing is then
    // sought in the tab's own text, since the file doesn't have it.
    const auto tab = ed.s().script_tab_of("scripts/notes.x");
    ASSERT_EQ(tab.has_value(), row.tab_open);
    if (tab) EXPECT_NE(ed.s().script_tabs[*tab].text.str().find(marker), std::string::npos);
    // An open tab with unsaved typing shows the bullet after its name, so Keep must leave it
    // showing and the other two answers must not.
    EXPECT_EQ(ed.find("notes.x \u2022") != nullptr, row.tab_open);
  }
}

// A script longer than the Preview shows is edited and saved whole.
TEST_F(OpenDocuments, AScriptLongerThanThePreviewIsSavedWhole) {
  // The Preview shows 256 KiB, which is 262144 bytes. The sizes are well above that, one byte
  // above it, and far below it.
  const std::size_t sizes[] = {300094, 256 * 1024 + 1, 1000};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    Run r = start(Kind::script_tab);
    EditorFrames& ed = *r.ed;
    std::string text;
    while (text.size() + 17 < size) text += "# filler line 00\n";
    // The filler line and the end marker are 17 characters each. For 1000 the loop stops at 58
    // lines, 986 characters; the cut to 983 plus the marker gives exactly 1000.
    text.resize(size - 17, '#');
    text += "\n# THE END MARKER";
    ASSERT_EQ(text.size(), size);
    std::ofstream(r.project / "scripts/big.x", std::ios::binary) << text;
    // The file was written from outside the editor, so the project's list has to be refreshed
    // before its tile can be clicked.
    ed.s().refresh_project_files(true);
    ed.click_text("Assets");
    open_tile(ed, "big.x");
    // Only the first two sizes bring up the notice that the text is cut.
    EXPECT_EQ(ed.find("Showing the first 256 KiB") != nullptr, size > 256 * 1024);
    ed.h.advance(1);
    ed.click_text("Edit");
    ASSERT_TRUE(ed.ui().open_tab && ed.ui().open_tab->editing);
    // Editing works on the whole text, so the notice has to go. Were only the shown part loaded,
    // the save below would lose the end marker.
    EXPECT_FALSE(ed.find("Showing the first 256 KiB"));
    ed.key("S", {.ctrl = true, .command = true});
    EXPECT_EQ(file_text(r.project / "scripts/big.x"), text);
    // Closing may save once more, and that must not shorten the file either.
    EXPECT_TRUE(close_requested(ed.app()));
    EXPECT_EQ(file_text(r.project / "scripts/big.x"), text);
  }
}

// The --script start option shows the script in the code view, ready for typing.
TEST_F(OpenDocuments, TheScriptStartOptionShowsTheCodeView) {
  // Starts from the scene kind because no script is open in it yet, so a code view seen later
  // comes from the start option.
  Run r = start(Kind::scene_before_play);
  EditorFrames& ed = *r.ed;
  ed.key("F5");  // Stop
  // The option is set on an editor that already runs and applied by hand, in place of a start from
  // the command line.
  ed.app().options.script = "scripts/other.x";
  apply_start_options(ed.app());
  ed.frame();
  wait_for_preview(ed);
  ASSERT_TRUE(ed.ui().open_tab);
  EXPECT_EQ(ed.ui().open_tab->path, "scripts/other.x");
  EXPECT_TRUE(ed.ui().open_tab->editing);
  // Types without clicking Edit first, which works only if the option has opened the script in
  // editing.
  type_into_script(ed);
  EXPECT_TRUE(close_requested(ed.app()));
  EXPECT_TRUE(holds_marker(r.project / "scripts/other.x"));
}

// A switch of project or scene whose save fails asks with the close's card: Keep
// editing keeps the project, the world and the typing; "… without saving" goes on and
// says in the Console what was lost.
TEST_F(OpenDocuments, ASwitchThatCannotSaveAsksAsTheCloseDoes) {
  enum class To { open_project, recent_project, new_project, other_scene };
  // The card is shared with the close, but its button names the action that goes on: a new project
  // says Create where the others say Open.
  const struct {
    To to;
    const char* name;
    const char* go_on;  // the card's button
  } switches[] = {{To::open_project, "Open project", "Open without saving"},
                  {To::recent_project, "a recent project", "Open without saving"},
                  {To::new_project, "New project", "Create without saving"},
                  {To::other_scene, "another scene in Assets", "Open without saving"}};
  for (const auto& sw : switches) {
    // Both answers for each of the four switches, eight editors in all.
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(fmt::format("{}, {}", sw.name, keep ? "Keep editing" : sw.go_on));
      Run r = start(Kind::scene_before_play);
      EditorFrames& ed = *r.ed;
      EditorState& s = ed.s();
      ed.key("F5");  // Stop: the edit is back
      const fs::path file = r.project / r.file;
      // Copied from the file on disk, which lacks the marker; the edit exists only in the open
      // scene.
      std::ofstream(r.project / "other.zscene", std::ios::binary) << file_text(file);
      s.refresh_project_files(true);
      // Kept so that the answer without saving can be shown to leave the file as it was.
      const std::string before = file_text(file);
      read_only(file);
      fs::path other;
      // Makes the switch as the user would. The Keep editing rows call it twice, so it has to bear
      // repeating: the Courtyard is copied only if it isn't there yet.
      auto ask = [&] {
        switch (sw.to) {
          case To::open_project:
          case To::recent_project:
            other = r.base / "courtyard";
            if (!fs::exists(other)) copy_to(r.base, "courtyard");
            if (sw.to == To::recent_project) ed.ui().recent_projects.insert(ed.ui().recent_projects.begin(), other);
            ed.ui().requests.push_back(EditorRequest{EditorRequest::Kind::switch_project, other, {}, false});
            break;
          case To::new_project: {
            other = r.base / "made";
            // The create_project request carries no folder or name itself; both are put in the
            // wizard's slot, which is filled here without drawing the wizard.
            NewProjectWizardSlot& slot = new_project_wizard_slot();
            slot.wizard = projects::new_wizard_state(r.base);
            slot.request = projects::NewProjectRequest{};
            slot.request->folder = other;
            slot.request->name = "Made";
            ed.ui().requests.push_back(EditorRequest{EditorRequest::Kind::create_project, {}, {}, false});
            break;
          }
          case To::other_scene:
            if (!ed.ui().left_dock_on_assets) ed.click_text("Assets");
            ed.click_text("other.zscene");
            break;
        }
        // Frames carry out the queued request and draw the card that a refusal brings up.
        ed.frame(3);
      };
      ask();
      // Refused, and asked as closing asks: the old project and its unsaved edit stay.
      EXPECT_EQ(s.project->config.project.title, "Garden");
      EXPECT_EQ(s.scene_path, std::optional<std::string>("main.zscene"));
      EXPECT_TRUE(ed.find("Some changes could not be saved"));
      // Only the start of the message is compared, as the reason after the colon comes from the
      // failed save.
      EXPECT_TRUE(std::any_of(ed.drawn.begin(), ed.drawn.end(), [&](const ui::DrawnText& t) {
        return t.text.starts_with(fmt::format("Couldn't save {}: ", r.file));
      }));
      EXPECT_TRUE(ed.find(sw.go_on));
      EXPECT_FALSE(ed.find("Close without saving"));
      if (keep) {
        ed.click_mark("close_keep_editing");
        ed.frame(2);
        EXPECT_FALSE(ed.find("Some changes could not be saved"));
        EXPECT_EQ(s.project->config.project.title, "Garden");
        // The edit is still in the open world: the refused switch has neither reloaded the scene
        // nor dropped the renamed copy.
        EXPECT_TRUE(scene::find_entity_by_name(s.world(), std::string(marker)));
        // Fixed, the next try saves and switches.
        writable(file);
        // The same switch again, now that the file can be written: it saves the marker, asks
        // nothing and goes on.
        ask();
        EXPECT_TRUE(holds_marker(file));
        EXPECT_FALSE(ed.find("Some changes could not be saved"));
      } else {
        ed.click_mark("switch_without_saving");
        ed.frame(2);
        EXPECT_EQ(file_text(file), before);
        // Read after the switch, so the line has to be in the Console that the user sees next to
        // the newly opened project or scene.
        const auto& lines = s.log_console().lines;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const core::ConsoleLine& l) {
          return l.text.starts_with("switched without saving: Couldn't save main.zscene: ");
        }));
        writable(file);
      }
      // Another scene stays in the Garden project and changes only the scene path; the other three
      // switches change the project.
      if (sw.to == To::other_scene) EXPECT_EQ(s.scene_path, std::optional<std::string>("other.zscene"));
      else EXPECT_NE(s.project->config.project.title, "Garden");
      EXPECT_FALSE(ed.ui().close_refused);
      EXPECT_FALSE(ed.ui().refused_switch);
      // The wizard's slot is reached through a free function and not held by this row's editor, so
      // it is emptied before the next row. It runs for each switch, though only New project fills
      // it.
      close_new_project_wizard(ed.ui());
    }
  }
}

// While a question card waits for its answer, no shortcut acts behind it.
TEST_F(OpenDocuments, KeysGoNowhereBehindAQuestionCard) {
  // Each key would leave a trace that is checked below: Delete and the duplicate change the entity
  // count, undo the undo stack, F5 the playing state and F2 the rename text.
  const struct {
    const char* key;
    KeyModifiers mods;
  } keys[] = {{"Delete", {}}, {"Z", {.ctrl = true, .command = true}}, {"D", {.ctrl = true, .command = true}},
              {"F5", {}}, {"F2", {}}};
  // Part of the trace text, and also what decides below how the card is brought up.
  const char* cards[] = {"could not be saved", "changed on disk"};
  for (const char* card : cards) {
    for (const auto& k : keys) {
      SCOPED_TRACE(fmt::format("{} card, {}", card, k.key));
      Run r = start(Kind::scene_before_play);
      EditorFrames& ed = *r.ed;
      EditorState& s = ed.s();
      ed.key("F5");  // Stop: the edit is back
      const fs::path file = r.project / "main.zscene";
      if (std::string_view(card) == "changed on disk") {
        // One added line break makes the file differ from what the editor read, so the save stops
        // and asks instead of writing.
        std::ofstream(file, std::ios::binary | std::ios::app) << "\n";
        ed.key("S", {.ctrl = true, .command = true});
        ASSERT_TRUE(s.scene_changed_on_disk);
      } else {
        read_only(file);
        // The asserts make sure that a card is really waiting; without one the keys would rightly
        // act and the row would test nothing.
        ASSERT_FALSE(close_requested(ed.app()));
        ASSERT_TRUE(ed.ui().close_refused);
      }
      // With an entity selected, Delete, duplicate and F2 would have something to act on if they
      // got past the card.
      s.selected = scene::find_entity_by_name(s.world(), "Spinner");
      ed.frame(2);
      // Counted with the card already up, so only the key pressed next can change the numbers.
      const std::size_t entities = hierarchy_order(s.world()).size();
      const std::size_t undo = s.undo_stack.size();
      ed.key(k.key, k.mods);
      EXPECT_EQ(hierarchy_order(s.world()).size(), entities);
      EXPECT_EQ(s.undo_stack.size(), undo);
      EXPECT_FALSE(s.playing);
      EXPECT_FALSE(s.rename_text);
      // Undo could also take back the copied entity that carries the marker, so it is looked for
      // by name as well as by count.
      EXPECT_TRUE(scene::find_entity_by_name(s.world(), std::string(marker)));
      // Needed only after the read-only card, and done for both so that the scratch files end up
      // writable.
      writable(file);
    }
  }
}

}  // namespace
}  // namespace zub::editor::testing
