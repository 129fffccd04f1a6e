// Two editors on one project: what one saved is never written over silently by the
// other. The second save asks, and each answer does what it says.
#include <gtest/gtest.h>

#include "editor_frames.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

constexpr KeyModifiers ctrl{.ctrl = true, .command = true};

class TwoEditors : public ScratchProjects {
 protected:
  // Selects the object and puts the pointer over the scene, where the shortcuts act on it.
  static void select(EditorFrames& ed, std::string_view name) {
    ed.s().selected = scene::find_entity_by_name(ed.s().world(), name);
    ed.frame(2);
    ASSERT_TRUE(ed.layout.main_view);
    const PanelRect m = *ed.layout.main_view;
    ed.h.move({(m.x0 + m.x1) / 2, m.y0 + 40});
    ed.frame();
  }
};

TEST_F(TwoEditors, ASceneChangedOnDiskIsNeverOverwrittenWithoutAsking) {
  enum class Answer { overwrite, reload, cancel };
  struct Row {
    Answer answer;
    const char* mark;
  };
  const Row rows[] = {{Answer::overwrite, "scene_changed_overwrite"},
                      {Answer::reload, "scene_changed_reload"},
                      {Answer::cancel, "scene_changed_keep"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mark);
    const fs::path project = copy_sample("garden");
    EditorFrames a(root_ / "settings"), b(root_ / "settings");
    a.open(project);
    b.open(project);
    a.frame(3);
    b.frame(3);

    // A renames the Spinner and saves.
    select(a, "Spinner");
    a.key("F2");
    a.type("Wheel");
    a.key("Enter");
    a.key("S", ctrl);
    const std::string saved_by_a = file_text(project / "main.zscene");
    ASSERT_NE(saved_by_a.find("\"name\": \"Wheel\""), std::string::npos) << a.status();

    // B, which read the file before, duplicates the Spinner and saves.
    select(b, "Spinner");
    b.key("D", ctrl);
    b.key("S", ctrl);
    EXPECT_EQ(b.status(), "main.zscene changed on disk since Zub read it");
    EXPECT_EQ(file_text(project / "main.zscene"), saved_by_a);
    b.frame(2);
    EXPECT_TRUE(b.find("main.zscene changed on disk"));

    b.click_mark(row.mark);
    b.frame();
    EXPECT_FALSE(b.find("main.zscene changed on disk"));
    const std::string now = file_text(project / "main.zscene");
    World& w = b.s().world();
    switch (row.answer) {
      case Answer::overwrite:
        EXPECT_NE(now.find("\"name\": \"Spinner copy\""), std::string::npos);
        EXPECT_EQ(now.find("\"name\": \"Wheel\""), std::string::npos);
        EXPECT_FALSE(b.s().scene_is_dirty());
        break;
      case Answer::reload:
        EXPECT_EQ(now, saved_by_a);
        EXPECT_TRUE(scene::find_entity_by_name(w, "Wheel"));
        EXPECT_FALSE(scene::find_entity_by_name(w, "Spinner copy"));
        EXPECT_FALSE(b.s().scene_is_dirty());
        break;
      case Answer::cancel:
        EXPECT_EQ(now, saved_by_a);
        EXPECT_TRUE(scene::find_entity_by_name(w, "Spinner copy"));
        EXPECT_TRUE(b.s().scene_is_dirty());
        // Saving again asks again.
        b.key("S", ctrl);
        EXPECT_EQ(file_text(project / "main.zscene"), saved_by_a);
        b.frame();
        EXPECT_TRUE(b.find("main.zscene changed on disk"));
        break;
    }
    std::error_code ec;
    fs::permissions(project, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(project, ec);
  }
}

// An editor's own saves, and a file nobody else touched, never ask.
TEST_F(TwoEditors, OwnSavesNeverAsk) {
  const fs::path project = copy_sample("garden");
  EditorFrames a(root_ / "settings");
  a.open(project);
  select(a, "Spinner");
  for (int i = 0; i < 3; ++i) {
    a.key("D", ctrl);
    a.key("S", ctrl);
    EXPECT_EQ(a.status(), "Saved main.zscene");
    EXPECT_FALSE(a.s().scene_changed_on_disk);
  }
}

// The project folder moved while open: the card names the scene as removed, and
// Overwrite refuses to make the old folder again around the scene alone.
TEST_F(TwoEditors, AMovedProjectFolderIsNeverMadeAgain) {
  const fs::path project = copy_sample("garden");
  EditorFrames ed(root_ / "settings");
  ed.open(project);
  ed.frame(3);
  select(ed, "Spinner");
  ed.key("D", ctrl);
  ASSERT_TRUE(ed.s().scene_is_dirty());
  fs::rename(project, root_ / "moved");
  ed.key("S", ctrl);
  ed.frame(2);
  EXPECT_TRUE(ed.find("main.zscene was removed")) << ed.status();
  EXPECT_FALSE(ed.find("main.zscene changed on disk"));
  ed.click_mark("scene_changed_overwrite");
  EXPECT_NE(ed.status().find("the project folder " + project.string() + " is gone"), std::string::npos)
      << ed.status();
  EXPECT_FALSE(fs::exists(project));
  EXPECT_TRUE(ed.s().scene_is_dirty());
  EXPECT_FALSE(close_requested(ed.app())) << "the close keeps the window, and the work";
  EXPECT_FALSE(fs::exists(project));
}

// A rename rewrites an open script's file with another program's change in it: the
// tab's save still asks before writing over that change.
TEST_F(TwoEditors, ARenameKeepsAskingAboutAScriptChangedOnDisk) {
  const fs::path project = copy_sample("garden");
  std::ofstream(project / "scripts/notes.x", std::ios::binary) << "let m = \"models/pyramid.obj\"\n";
  EditorFrames ed(root_ / "settings");
  ed.open(project);
  ed.frame(3);
  ed.s().open_script("scripts/notes.x");
  ed.frame(3);
  std::ofstream(project / "scripts/notes.x", std::ios::binary | std::ios::app) << "# theirs\n";
  auto renamed = ed.s().rename_file("models/pyramid.obj", "cone");
  ASSERT_TRUE(renamed) << renamed.error().chain();
  const std::string rewritten = file_text(project / "scripts/notes.x");
  EXPECT_EQ(rewritten, "let m = \"models/cone.obj\"\n# theirs\n");
  EXPECT_FALSE(close_requested(ed.app()));
  ASSERT_TRUE(ed.ui().close_refused);
  EXPECT_TRUE(ed.ui().close_refused->front().starts_with("Couldn't save scripts/notes.x: ")) << ed.ui().close_refused->front();
  EXPECT_EQ(file_text(project / "scripts/notes.x"), rewritten);
}

}  // namespace
}  // namespace zub::editor::testing
