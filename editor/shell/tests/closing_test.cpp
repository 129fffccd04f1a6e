// Closing the window after saves that failed, as a user meets it: a diagram node
// added and an object duplicated while their files cannot be written, then the
// window's close. The window stays with the reasons; closing without saving ends the
// run with an error, so its exit status says the work was not kept.
#include <gtest/gtest.h>

#include "editor_frames.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

class Closing : public ScratchProjects {
 protected:
  void SetUp() override {
    ScratchProjects::SetUp();
    project_ = copy_sample("garden");
    ed_ = std::make_unique<EditorFrames>(root_ / "settings");
    ed_->open(project_);
    EditorState& s = ed_->s();
    s.selected = scene::find_entity_by_name(s.world(), "Spinner");
    s.diagram_open = true;
    ed_->frame(30);  // the Diagram view slides open
    ed_->click_text("+ Add Diagram to Spinner");
    ASSERT_TRUE(fs::exists(project_ / "diagrams/spinner.zdiagram")) << ed_->status();
    scene_before_ = file_text(project_ / "main.zscene");
    diagram_before_ = file_text(project_ / "diagrams/spinner.zdiagram");
    // From here on neither file can be written.
    read_only(project_ / "main.zscene");
    read_only(project_ / "diagrams/spinner.zdiagram");
    // A node from the canvas's palette: right-click, a search, Enter.
    ASSERT_TRUE(ed_->layout.diagram);
    const PanelRect d = *ed_->layout.diagram;
    ed_->click_at({(d.x0 + d.x1) / 2, d.y0 + d.height() * 0.4f}, 1);
    ed_->type("visible");
    ed_->key("Enter");
    ASSERT_TRUE(ed_->ui().diagram_view.save_error) << ed_->status();
    // An object duplicated with the pointer over the scene.
    ASSERT_TRUE(ed_->layout.main_view);
    const PanelRect m = *ed_->layout.main_view;
    ed_->h.move({(m.x0 + m.x1) / 2, m.y0 + 40});
    ed_->frame();
    ed_->key("D", {.ctrl = true, .command = true});
    ASSERT_TRUE(s.scene_is_dirty());
  }

  fs::path project_;
  std::unique_ptr<EditorFrames> ed_;
  std::string scene_before_, diagram_before_;
};

TEST_F(Closing, UnsavableWorkKeepsTheWindowUntilClosedWithoutSaving) {
  EditorApp& app = ed_->app();
  EXPECT_FALSE(close_requested(app));
  EXPECT_FALSE(app.exit_requested);
  ASSERT_TRUE(app.ui.close_refused);
  ASSERT_EQ(app.ui.close_refused->size(), 2u);
  EXPECT_TRUE((*app.ui.close_refused)[0].starts_with("Couldn't save main.zscene: ")) << (*app.ui.close_refused)[0];
  EXPECT_TRUE((*app.ui.close_refused)[1].starts_with("Couldn't save diagrams/spinner.zdiagram: "))
      << (*app.ui.close_refused)[1];
  ed_->frame(2);
  EXPECT_TRUE(ed_->find("Some changes could not be saved"));
  for (const std::string& line : *app.ui.close_refused) EXPECT_TRUE(ed_->find(line)) << line;

  // Keep editing: nothing is lost, and closing asks again.
  ed_->click_mark("close_keep_editing");
  EXPECT_FALSE(app.ui.close_refused);
  EXPECT_FALSE(app.exit_requested);
  ed_->frame();
  EXPECT_FALSE(ed_->find("Some changes could not be saved"));
  EXPECT_FALSE(close_requested(app));
  ed_->frame(2);

  ed_->click_mark("close_without_saving");
  EXPECT_TRUE(app.exit_requested);
  ASSERT_TRUE(app.exit_error);
  const std::string why = app.exit_error->chain();
  EXPECT_TRUE(why.starts_with("closed without saving: Couldn't save main.zscene: ")) << why;
  EXPECT_NE(why.find("Couldn't save diagrams/spinner.zdiagram: "), std::string::npos) << why;
  EXPECT_EQ(file_text(project_ / "main.zscene"), scene_before_);
  EXPECT_EQ(file_text(project_ / "diagrams/spinner.zdiagram"), diagram_before_);
}

TEST_F(Closing, OnceTheFilesCanBeWrittenTheCloseSavesBoth) {
  EditorApp& app = ed_->app();
  EXPECT_FALSE(close_requested(app));
  writable(project_ / "main.zscene");
  writable(project_ / "diagrams/spinner.zdiagram");
  EXPECT_TRUE(close_requested(app));
  EXPECT_TRUE(app.exit_requested);
  EXPECT_FALSE(app.exit_error);
  EXPECT_FALSE(app.ui.close_refused);
  EXPECT_NE(file_text(project_ / "main.zscene").find("\"name\": \"Spinner copy\""), std::string::npos)
      << file_text(project_ / "main.zscene");
  EXPECT_NE(file_text(project_ / "diagrams/spinner.zdiagram").find("SetVisible"), std::string::npos)
      << file_text(project_ / "diagrams/spinner.zdiagram");
}

// The delete dialog of a diagram whose save failed says its changes go with it; that
// of a file with nothing unsaved does not.
TEST_F(Closing, DeletingADiagramWithUnsavedChangesSaysSo) {
  const std::pair<const char*, bool> rows[] = {{"diagrams/spinner.zdiagram", true}, {"scripts/spin.zx", false}};
  for (auto [path, warned] : rows) {
    ed_->ui().delete_confirm_path = path;
    ed_->frame(3);
    EXPECT_TRUE(ed_->find(fmt::format("This will delete {}.", path))) << path;  // kept aside for Ctrl+Z
    EXPECT_EQ(ed_->find(fmt::format("{} has unsaved changes; they are deleted with it.", path)) != nullptr, warned)
        << path;
    ed_->ui().delete_confirm_path.reset();
    ed_->frame(2);
  }
}

}  // namespace
}  // namespace zub::editor::testing
