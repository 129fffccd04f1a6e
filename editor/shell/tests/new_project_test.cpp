// The new-project wizard as a user reaches it: the welcome card's "New project…", the
// wizard's own window, "Browse…" through the file dialogs, and "Create Project" through
// the request queue into an open project.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <random>

#include "scoped_env.hpp"
#include "zub/editor/shell/editor_app.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/shell/new_project.hpp"
#include "zub/editor/shell/requests.hpp"
#include "zub/editor/shell/settings.hpp"
#include "zub/editor/shell/tool_windows.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
using projects::ProjectTemplate;

// Stands in for the native dialogs: it reports itself available, notes the title and start folder
// of each folder request, and replies with whatever `answer` holds at that moment. A test
// therefore sets `answer` before it drains the request; nullopt plays a cancelled dialog.
class FolderDialogs final : public FileDialogs {
 public:
  std::optional<fs::path> answer;
  std::vector<std::string> titles;
  std::vector<fs::path> starts;
  bool available() const override { return true; }
  std::optional<fs::path> pick_folder(std::string_view title, const fs::path& start) override {
    titles.emplace_back(title);
    starts.push_back(start);
    return answer;
  }
  std::optional<fs::path> pick_file(std::string_view, const std::vector<FileFilter>&) override { return {}; }
  std::vector<fs::path> pick_files(std::string_view, const std::vector<FileFilter>&) override { return {}; }
};

// Runs the whole editor headless on a scratch folder. `h_` plays the main window and `dialog_` the
// wizard's window, so a wizard mark is found in `dialog_` and not in `h_`. Clicks only draw frames
// here; the queued requests wait until a test calls drain_editor_requests.
class NewProject : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // Two random draws in the name keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("zub_new_project_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_ / "home");
    // The environment is changed before the app is made. The tests create projects under
    // default_projects_folder() and one expects that folder not to exist, so it must not be the
    // home folder of whoever runs them.
    env_.set("HOME", root_ / "home");
    env_.unset("XDG_DOCUMENTS_DIR");
    app_ = make_editor_app({}, std::nullopt, new_editor_world(), new_editor_ui({}, {}));
    dialogs_ = std::make_shared<FolderDialogs>();
    app_->file_dialogs = dialogs_;
    app_->settings_folder = root_ / "settings";
  }
  void TearDown() override {
    // The wizard's state is reached through new_project_wizard_slot(), not through `app_`, so
    // dropping the app is not relied on to clear it for the next test. It needs `app_->ui`, so it
    // comes before the reset.
    close_new_project_wizard(app_->ui);
    app_.reset();
    // With an error_code, remove_all reports a failed cleanup there instead of throwing out of
    // TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // The main window's frame, then the wizard's own window, each with its own UI
  // context as the frame loop does.
  void frame() {
    FrameLayout layout;
    h_.frame([&] { build_editor_ui(app_->state, app_->ui, layout); });
    // The list is read after the main window's frame, so a wizard which that frame opened is drawn
    // in the same call. Other tool windows are passed over.
    for (ToolWindowKind kind : open_tool_windows(app_->ui))
      if (kind == ToolWindowKind::NewProjectWizard) dialog_.frame([&] { tool_window_ui(app_->state, app_->ui, kind); });
  }
  // Clicks the centre of a named mark, which must already have been drawn in the harness given. A
  // missing mark ends only this helper, with a fatal failure recorded; the calling test goes on.
  // The frames afterwards draw both windows, whichever one was clicked.
  void click_mark(ui::testing::UiHarness& in, std::string_view mark) {
    auto rect = ui::ui_mark(in.ui, mark);
    ASSERT_TRUE(rect) << "no mark " << mark;
    in.click(rect->center());
    frame();
    frame();
  }
  // Asks about the window only. The wizard's state lives in the slot, and the tests check the two
  // separately because closing has to clear both.
  bool wizard_open() const {
    auto open = open_tool_windows(app_->ui);
    return std::find(open.begin(), open.end(), ToolWindowKind::NewProjectWizard) != open.end();
  }
  // Dereferences the slot unchecked, so call it only while a wizard exists: after
  // open_from_welcome, and not after a successful creation, which empties the slot.
  projects::NewProjectWizard& wizard() { return *new_project_wizard_slot().wizard; }
  // From the welcome card to the wizard, two frames in.
  void open_from_welcome() {
    // The welcome card has to be drawn before its mark can be looked up.
    frame();
    frame();
    click_mark(h_, "welcome_new_project");
    ASSERT_TRUE(wizard_open());
    ASSERT_TRUE(new_project_wizard_slot().wizard);
    frame();
  }

  ui::testing::UiHarness h_;
  ui::testing::UiHarness dialog_{{638, 620}};
  test_support::ScopedEnv env_;
  fs::path root_;
  std::unique_ptr<EditorApp> app_;
  std::shared_ptr<FolderDialogs> dialogs_;
};

TEST_F(NewProject, WelcomeCardOpensTheWizardAndCreateOpensTheProject) {
  open_from_welcome();
  EXPECT_EQ(wizard().template_, ProjectTemplate::starter_3d);
  EXPECT_EQ(fs::path(wizard().parent_folder), default_projects_folder());
  EXPECT_EQ(wizard().folder_name, "Zub Game");
  click_mark(dialog_, "create_project");
  // The click on Create only queues the work; the project is made and opened when the queue is
  // drained.
  drain_editor_requests(*app_);
  const fs::path folder = default_projects_folder() / "Zub Game";
  ASSERT_TRUE(app_->state.project) << (app_->state.status ? app_->state.status->text : "");
  EXPECT_EQ(fs::path(app_->state.project->resources.root), folder);
  EXPECT_TRUE(fs::is_regular_file(folder / "scripts/spinner.x"));
  EXPECT_FALSE(wizard_open());
  // Success clears the slot as well as the window, so wizard() must not be called from here on.
  EXPECT_FALSE(new_project_wizard_slot().wizard);
  ASSERT_FALSE(app_->ui.recent_projects.empty());
  EXPECT_EQ(app_->ui.recent_projects.front(), folder);
  EXPECT_FALSE(app_->state.editor_camera.is_2d);
}

TEST_F(NewProject, AFailedCreationKeepsTheValuesAndShowsTheErrorChain) {
  open_from_welcome();
  wizard().name = "Keep Me";
  // The name was assigned directly, not typed into the field, so the wizard has to be told. The
  // folder name follows from it: the project is expected in "Keep Me" below the default folder.
  projects::name_or_parent_changed(wizard());
  wizard().width = 800;
  frame();
  click_mark(dialog_, "create_project");
  // Something lands in the folder between the click and the request.
  const fs::path folder = default_projects_folder() / "Keep Me";
  fs::create_directories(folder);
  // One file is enough to make the folder non-empty. As it appears after the click, only a check
  // made while the request runs can find it.
  std::ofstream(folder / "late.txt") << "x";
  drain_editor_requests(*app_);
  EXPECT_FALSE(app_->state.project);
  ASSERT_TRUE(wizard_open());
  // The values are read back from the slot, which a failed creation must leave in place along with
  // the open window.
  EXPECT_EQ(wizard().name, "Keep Me");
  EXPECT_EQ(wizard().width, 800u);
  ASSERT_TRUE(wizard().error);
  // The chain is the outer step, then its cause, joined by ": ", so the folder appears twice in a
  // row.
  EXPECT_EQ(*wizard().error, "creating " + folder.string() + ": " + folder.string() +
                                 " isn't empty. Pick a new folder name.");
  // Drawing the wizard again must not wipe the error before the user has read it.
  frame();
  EXPECT_TRUE(wizard().error);
}

TEST_F(NewProject, BrowseSetsTheParentAndCancelChangesNothing) {
  open_from_welcome();
  const fs::path chosen = root_ / "games";
  // The default folder name is already taken inside the chosen parent. Picking that parent must
  // therefore change the proposal from "Zub Game" to "Zub Game 2".
  fs::create_directories(chosen / "Zub Game");
  struct Case {
    std::optional<fs::path> answer;
    fs::path parent;
    std::string folder;
  } cases[] = {{std::nullopt, default_projects_folder(), "Zub Game"}, {chosen, chosen, "Zub Game 2"}};
  // The order matters: the cancel runs first, while the parent is still the default one, and the
  // second row then moves it.
  for (const Case& c : cases) {
    dialogs_->answer = c.answer;
    // Taken before the drain, because an accepted answer replaces the wizard's parent folder.
    const fs::path before = wizard().parent_folder;
    app_->ui.requests.push_back(EditorRequest{EditorRequest::Kind::wizard_parent_dialog, {}, {}, false});
    drain_editor_requests(*app_);
    // The dialog opens in the parent folder the wizard shows.
    ASSERT_FALSE(dialogs_->starts.empty());
    EXPECT_EQ(dialogs_->starts.back(), before);
    EXPECT_EQ(fs::path(wizard().parent_folder), c.parent);
    EXPECT_EQ(wizard().folder_name, c.folder);
  }
  EXPECT_EQ(dialogs_->titles.back(), "Choose a parent folder for the Zub project");
}

// Without a native folder dialog "Browse…" asks for the folder in the wizard's own
// window, starting from the folder it shows.
TEST_F(NewProject, BrowseWithoutANativeDialogAsksForTheTypedPath) {
  // Reports no native dialogs and returns nothing from each pick, so a folder can reach the wizard
  // only through the typed prompt.
  class NoDialogs final : public FileDialogs {
   public:
    bool available() const override { return false; }
    std::optional<fs::path> pick_folder(std::string_view, const fs::path&) override { return std::nullopt; }
    std::optional<fs::path> pick_file(std::string_view, const std::vector<FileFilter>&) override { return {}; }
    std::vector<fs::path> pick_files(std::string_view, const std::vector<FileFilter>&) override { return {}; }
  };
  app_->file_dialogs = std::make_shared<NoDialogs>();
  open_from_welcome();
  const fs::path chosen = root_ / "games";
  fs::create_directories(chosen / "Zub Game");
  click_mark(dialog_, "wizard_browse");
  // The drained request finds no dialog available and raises the path prompt instead.
  drain_editor_requests(*app_);
  ASSERT_TRUE(app_->ui.path_prompt);
  EXPECT_EQ(app_->ui.path_prompt->title, "Choose a parent folder for the Zub project");
  EXPECT_EQ(fs::path(app_->ui.path_prompt->text), default_projects_folder());
  frame();  // the prompt's field takes the keys
  frame();
  // Both modifiers are set so that the shortcut means "select all" whichever of them the platform
  // uses. What is typed next then replaces the default path instead of adding to it.
  dialog_.tap("A", {.ctrl = true, .command = true});  // select what it holds
  dialog_.release("ControlLeft");
  frame();
  dialog_.type(chosen.string());
  frame();
  dialog_.tap("Enter");
  frame();
  // Enter closes the prompt during the frame, but the new parent is looked for only after one more
  // drain.
  EXPECT_FALSE(app_->ui.path_prompt);
  drain_editor_requests(*app_);
  EXPECT_EQ(fs::path(wizard().parent_folder), chosen);
  EXPECT_EQ(wizard().folder_name, "Zub Game 2");
  // The Enter that answered the prompt must not also act on the wizard behind it.
  EXPECT_TRUE(wizard_open());

}

TEST_F(NewProject, TheWizardFillsItsWindowSoAClickAtTheEdgeKeepsIt) {
  open_from_welcome();
  // A point three units in from the corner of the 638 by 620 window. It would miss the wizard if
  // the wizard were drawn as a smaller card with a margin around it.
  dialog_.click({3, 3});
  frame();
  frame();
  EXPECT_TRUE(wizard_open());
}

TEST_F(NewProject, EscapeClosesTheWizardWithoutCreating) {
  open_from_welcome();
  dialog_.tap("Escape");
  frame();
  frame();
  // Drained before the checks, so a creation that Escape had queued by mistake would show up as a
  // project or a folder.
  drain_editor_requests(*app_);
  EXPECT_FALSE(wizard_open());
  EXPECT_FALSE(app_->state.project);
  // Holds because the home folder is fresh for each test: neither opening the wizard nor leaving
  // it may create the default projects folder.
  EXPECT_FALSE(fs::exists(default_projects_folder()));
}

// Calls create_new_project directly, without the wizard, and checks the view and the selection
// each template starts with.
TEST_F(NewProject, TemplatesStartInTheirView) {
  struct Case {
    ProjectTemplate t;
    bool is_2d, diagram;
    std::optional<std::string> selected;
  } cases[] = {
      {ProjectTemplate::starter_2d, true, false, std::nullopt},
      {ProjectTemplate::empty_2d, true, false, std::nullopt},
      {ProjectTemplate::diagram_starter, false, true, "Lift"},
      {ProjectTemplate::explorer_3d, false, false, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    projects::NewProjectRequest r;
    // A folder for each row, p0 to p3, as creation refuses a folder that isn't empty.
    r.folder = root_ / ("p" + std::to_string(n++));
    r.name = "Game";
    r.template_ = c.t;
    auto made = create_new_project(*app_, r);
    ASSERT_TRUE(made) << made.error().chain();
    EXPECT_EQ(app_->state.editor_camera.is_2d, c.is_2d) << r.folder;
    EXPECT_EQ(app_->state.diagram_open, c.diagram) << r.folder;
    // Compared by name, since entity handles mean nothing across projects. It stays nullopt when
    // nothing is selected, which is what the rows without a name expect.
    std::optional<std::string> selected;
    if (app_->state.selected)
      if (auto name = app_->state.world().get<scene::Name>(*app_->state.selected)) selected = name->value;
    EXPECT_EQ(selected, c.selected) << r.folder;
    // Cleared by hand so the row after the Diagram Starter tests only its own template. Whether
    // creation itself leaves the Diagram view is the next test's matter.
    app_->state.diagram_open = false;
  }
}


// A project made from another template after the Diagram Starter starts without the
// Diagram view; a 2-D one starts in the 2-D view at 0.8 times the 3-D distance (the
// Empty 2D scene has nothing to frame), kept within 2 and 200.
TEST_F(NewProject, TheDiagramViewAndTheTwoDimensionalHeightFollowTheTemplate) {
  // The Diagram Starter comes before a 2-D and before a 3-D template, so a Diagram view left open
  // by mistake shows up in both.
  struct Case {
    const char* label;
    bool diagram, is_2d;
  } cases[] = {
      {"Diagram Starter", true, false},
      {"Empty 2D", false, true},
      {"Diagram Starter", true, false},
      {"3D Explorer", false, false},
      {"Empty 2D", false, true},
  };
  int n = 0;
  fs::path before;
  for (const Case& c : cases) {
    // Only the first row starts at the welcome card. Later rows have a project open and reach the
    // wizard through the project menu.
    if (app_->state.project) {
      frame();
      click_mark(h_, "project_menu");
      // A menu entry takes the release of a press made over it: move, press, release.
      auto entry = ui::ui_mark(h_.ui, "new_project_menu");
      ASSERT_TRUE(entry);
      h_.move(entry->center());
      frame();
      h_.button_down(0, entry->center());
      frame();
      h_.button_up(0, entry->center());
      frame();
      frame();
    } else {
      open_from_welcome();
    }
    ASSERT_TRUE(wizard_open()) << c.label;
    frame();
    click_mark(dialog_, std::string("template ") + c.label);
    // Odd rows start from a distance of 40 and even rows from 400, so the two Empty 2D rows, the
    // second and the fifth, meet different ends of the rule.
    ++n;
    // A 3-D distance left by the project before, from which the 2-D height follows.
    app_->state.editor_camera.distance = n % 2 ? 40.0f : 400.0f;
    // Kept before the click, as opening the new project may move the camera.
    const float distance = app_->state.editor_camera.distance;
    click_mark(dialog_, "create_project");
    drain_editor_requests(*app_);
    frame();
    frame();
    ASSERT_TRUE(app_->state.project) << c.label;
    const fs::path root = app_->state.project->resources.root;
    // If a creation failed, the previous project would still be open and could pass the checks
    // below; a changed root rules that out.
    EXPECT_NE(root, before) << c.label << ": no new project";
    before = root;
    EXPECT_EQ(app_->state.diagram_open, c.diagram) << c.label;
    EXPECT_EQ(app_->state.editor_camera.is_2d, c.is_2d) << c.label;
    if (c.is_2d) {
      // In row two 0.8 times 400 is 320, which is held at 200; in row five 0.8 times 40 gives 32,
      // inside the range.
      EXPECT_FLOAT_EQ(app_->state.editor_camera.height_2d, std::clamp(0.8f * distance, 2.0f, 200.0f)) << c.label;
    }
  }
}

}  // namespace
}  // namespace zub::editor
