// The Project Settings window's draft as an open document, through the whole editor,
// headless: an edited title marks the title, goes to zub.project when the window
// closes or the project switches, never reaches another project, asks before writing
// over another program's change, and keeps a rename of the main scene made meanwhile.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include "editor_frames.hpp"
#include "zub/editor/shell/editor_app.hpp"
#include "zub/editor/shell/recovery.hpp"
#include "zub/editor/shell/shell_helpers.hpp"
#include "zub/editor/shell/tool_windows.hpp"
#include "zub/resource/project_config.hpp"

namespace zub::editor::testing {
namespace {

resource::ProjectConfig config_of(const fs::path& project) {
  auto config = resource::read_project_config(project / "zub.project");
  EXPECT_TRUE(config) << config.error().chain();
  return config ? *config : resource::ProjectConfig{};
}

class SettingsDraft : public ScratchProjects {
 protected:
  void SetUp() override {
    ScratchProjects::SetUp();
    project_ = copy_sample("garden");
    ed_ = std::make_unique<EditorFrames>(root_ / "settings");
    ed_->open(project_);
    ed_->frame(3);
  }
  void TearDown() override {
    ed_.reset();
    project_settings_slot().reset();
    ScratchProjects::TearDown();
  }
  // The title typed over in the Project page, as a hand does it.
  void type_title(std::string_view title) {
    ed_->ui().project_settings_open = true;
    ed_->frame(3);
    ASSERT_TRUE(ed_->find("PROJECT")) << "the window is drawn";
    ed_->click_mark("settings_title");
    ed_->key("A", {.ctrl = true, .command = true});
    ed_->h.input([](ui::FrameInput& in) { in.set_modifiers({}); });  // Ctrl let go
    ed_->type(title);
    ed_->frame(2);
    ASSERT_TRUE(project_settings_slot());
    ASSERT_EQ(project_settings_slot()->config.project.title, title);
  }
  void click_save() {
    ed_->frame();
    const ui::DrawnText* save = nullptr;
    for (const ui::DrawnText& t : ed_->drawn)
      if (t.text == "Save") save = &t;
    ASSERT_NE(save, nullptr);
    ed_->click_at(save->rect.center());
  }
  // The × in the window's title bar, where the toolkit puts it: at the bar's right end,
  // one frame padding in, as large as the font and the padding around it.
  Vec2 close_button() {
    ed_->frame();
    const std::string name = fmt::format("Project Settings###tool{}", static_cast<int>(ToolWindowKind::ProjectSettings));
    const ImGuiWindow* w = ImGui::FindWindowByName(name.c_str());
    EXPECT_NE(w, nullptr) << name;
    if (!w) return {};
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = ImGui::GetFontSize();
    return {w->Pos.x + w->Size.x - style.FramePadding.x - size + (size + 2 * style.FramePadding.x) / 2,
            w->Pos.y + (size + 2 * style.FramePadding.y) / 2};
  }
  bool draft_differs() {
    for (const OpenDocumentKind& kind : open_document_kinds())
      if (kind.name == "project settings") return kind.differs(ed_->s(), &ed_->ui());
    ADD_FAILURE() << "no project settings kind";
    return false;
  }
  bool title_marked() { return editor_window_title(ed_->s(), &ed_->ui()).ends_with("\xE2\x80\xA2"); }

  fs::path project_;
  std::unique_ptr<EditorFrames> ed_;
};

TEST_F(SettingsDraft, AnEditedTitleIsMarkedAndSavedByTheClose) {
  EXPECT_FALSE(title_marked());
  type_title("Renamed garden");
  EXPECT_TRUE(title_marked());
  EXPECT_EQ(config_of(project_).project.title, "Garden");
  EditorApp& app = ed_->app();
  ASSERT_TRUE(close_requested(app));
  EXPECT_FALSE(app.exit_error);
  EXPECT_EQ(config_of(project_).project.title, "Renamed garden");
}

// The window's × with a draft not saved asks as every document with edits does, and
// the draft stays an open document until the answer ends it.
TEST_F(SettingsDraft, TheCloseButtonAsksBeforeDroppingTheDraft) {
  const struct {
    const char* answer;  // a mark, or the key pressed
    bool open;           // the window afterwards
    const char* title;   // in zub.project afterwards
  } rows[] = {
      {"settings_closing_save", false, "Renamed garden"},
      {"settings_closing_drop", false, "Garden"},
      {"settings_closing_keep", true, "Garden"},
      {"Escape", true, "Garden"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.answer);
    TearDown();
    SetUp();
    type_title("Renamed garden");
    ed_->click_at(close_button());
    ed_->frame();
    ASSERT_TRUE(ed_->find("zub.project has unsaved edits"));
    for (const char* button : {"Save", "Close without saving", "Keep editing"}) EXPECT_TRUE(ed_->find(button)) << button;
    EXPECT_TRUE(ed_->ui().project_settings_open);
    EXPECT_TRUE(draft_differs());
    if (std::string_view(row.answer) == "Escape") ed_->key("Escape");
    else ed_->click_mark(row.answer);
    ed_->frame();
    EXPECT_FALSE(ed_->find("zub.project has unsaved edits"));
    EXPECT_EQ(ed_->ui().project_settings_open, row.open);
    EXPECT_EQ(project_settings_slot().has_value(), row.open);
    EXPECT_EQ(config_of(project_).project.title, row.title);
    // The draft's entry answers for the window: kept while the window keeps it.
    EXPECT_EQ(draft_differs(), row.open);
    EXPECT_EQ(title_marked(), row.open);
    if (row.open) {
      EXPECT_EQ(project_settings_slot()->config.project.title, "Renamed garden");
      ASSERT_TRUE(close_requested(ed_->app()));
      EXPECT_EQ(config_of(project_).project.title, "Renamed garden");
    }
  }
}

// The draft is the project's it was opened in: a switch saves it there, and ends it.
TEST_F(SettingsDraft, ASwitchSavesTheDraftInItsOwnProjectAndEndsIt) {
  const fs::path other = copy_sample("courtyard");
  const std::string other_before = file_text(other / "zub.project");
  type_title("Renamed garden");
  ed_->open(other);
  ed_->frame(3);
  EXPECT_EQ(config_of(project_).project.title, "Renamed garden");
  EXPECT_FALSE(project_settings_slot());
  EXPECT_FALSE(ed_->ui().project_settings_open);
  EXPECT_FALSE(title_marked());
  ASSERT_TRUE(close_requested(ed_->app()));
  EXPECT_EQ(file_text(other / "zub.project"), other_before);
}

// Another program's change to zub.project is written over only on the user's word.
TEST_F(SettingsDraft, AChangeOnDiskIsAskedAbout) {
  struct Case {
    const char* answer;
    const char* title;    // on disk afterwards
    const char* version;  // on disk afterwards
  } cases[] = {
      {"settings_changed_overwrite", "Renamed garden", "1.0.0"},
      {"settings_changed_reload", "Garden", "9.9.9"},
      {"settings_changed_keep", "Garden", "9.9.9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    TearDown();
    SetUp();
    type_title("Renamed garden");
    resource::ProjectConfig theirs = config_of(project_);
    theirs.project.version = "9.9.9";
    ASSERT_TRUE(resource::write_project_config_file(theirs, project_ / "zub.project"));
    if (std::string_view(c.answer) == "settings_changed_keep") {
      // A file that no longer reads is asked about too, and kept as it is.
      const std::string written = file_text(project_ / "zub.project");
      std::ofstream(project_ / "zub.project", std::ios::binary) << "[project\n";
      click_save();
      ed_->frame();
      EXPECT_NE(ed_->find("zub.project changed on disk"), nullptr);
      EXPECT_EQ(file_text(project_ / "zub.project"), "[project\n");
      ed_->click_mark("settings_changed_keep");
      std::ofstream(project_ / "zub.project", std::ios::binary) << written;
    }
    click_save();
    EXPECT_EQ(config_of(project_).project.version, "9.9.9") << "nothing written without asking";
    ed_->frame();
    EXPECT_NE(ed_->find("zub.project changed on disk"), nullptr);
    ed_->click_mark(c.answer);
    const resource::ProjectConfig now = config_of(project_);
    EXPECT_EQ(now.project.title, c.title);
    EXPECT_EQ(now.project.version, c.version);
    // Kept editing, the close does not write over it either, and says why.
    const bool kept = std::string_view(c.answer) == "settings_changed_keep";
    EXPECT_EQ(close_requested(ed_->app()), !kept);
    if (kept) {
      ASSERT_TRUE(ed_->ui().close_refused);
      EXPECT_EQ(ed_->ui().close_refused->front(),
                "Couldn't save zub.project: zub.project changed on disk since Zub read it");
      EXPECT_EQ(config_of(project_).project.title, "Garden");
    }
  }
}

// The main scene renamed while the window is open: its save keeps the new name.
TEST_F(SettingsDraft, ASaveKeepsTheMainSceneRenamedMeanwhile) {
  type_title("Renamed garden");
  auto renamed = ed_->s().rename_file("main.zscene", "start");
  ASSERT_TRUE(renamed) << renamed.error().chain();
  click_save();
  const resource::ProjectConfig now = config_of(project_);
  EXPECT_EQ(now.project.title, "Renamed garden");
  EXPECT_EQ(now.project.main_scene, "start.zscene");
  EXPECT_FALSE(title_marked());
}

// A rename of the main scene changes that one field of the file as it is now.
TEST_F(SettingsDraft, RenamingTheMainSceneKeepsAnotherProgramsChange) {
  resource::ProjectConfig theirs = config_of(project_);
  theirs.project.version = "9.9.9";
  ASSERT_TRUE(resource::write_project_config_file(theirs, project_ / "zub.project"));
  ASSERT_TRUE(ed_->s().rename_file("main.zscene", "start"));
  const resource::ProjectConfig now = config_of(project_);
  EXPECT_EQ(now.project.version, "9.9.9");
  EXPECT_EQ(now.project.main_scene, "start.zscene");
  EXPECT_EQ(ed_->s().project->config, now);
}

}  // namespace
}  // namespace zub::editor::testing
