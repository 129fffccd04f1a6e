// The new-project wizard's rules on a temporary folder, and its dialog clicked.

#include "zub/editor/projects/wizard.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <random>

#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::projects {
namespace {
namespace fs = std::filesystem;

struct Wizard : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("zub_wizard_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST(WizardRules, FolderNamesWindowsAccepts) {
  struct Case {
    std::string_view name, folder;
  } cases[] = {{"con.txt", "Zub Game"}, {"lpt1", "Zub Game"}, {"COM0", "COM0"},   {"LPT10", "LPT10"},
               {"a:b?c", "a-b-c"},      {"My Game.. ", "My Game"}, {"  ", "Zub Game"}, {"nul.tar.gz", "Zub Game"},
               {"tab\there", "tab-here"}, {"Ünïcode", "Ünïcode"}};
  for (const Case& c : cases) EXPECT_EQ(sanitize_folder_name(c.name), c.folder) << c.name;
}

TEST_F(Wizard, TheFolderFollowsTheNameUntilTyped) {
  fs::create_directory(dir / "Zub Game");
  fs::create_directory(dir / "Zub Game 2");
  NewProjectWizard w = new_wizard_state(dir);
  EXPECT_EQ(w.folder_name, "Zub Game 3");
  w.name = "Ember";
  name_or_parent_changed(w);
  EXPECT_EQ(w.folder_name, "Ember");
  w.folder_follows_name = false;  // the folder field was typed in
  w.folder_name = "mine";
  w.name = "Other";
  name_or_parent_changed(w);
  EXPECT_EQ(w.folder_name, "mine");
}

TEST_F(Wizard, SuggestionsCycleAndRestartWithATemplate) {
  NewProjectWizard w = new_wizard_state(dir);
  suggest_name(w);
  EXPECT_EQ(w.name, "Violet Run");
  EXPECT_EQ(w.folder_name, "Violet Run");
  suggest_name(w);
  EXPECT_EQ(w.name, "Starlight Drift");
  for (int i = 0; i < 4; ++i) suggest_name(w);
  suggest_name(w);
  EXPECT_EQ(w.name, "Violet Run");  // after "Orbit Garden" it begins again
  choose_template(w, ProjectTemplate::explorer_3d);
  suggest_name(w);
  EXPECT_EQ(w.name, "Skyward Isles");
}

TEST_F(Wizard, ValidationInOrder) {
  NewProjectWizard w = new_wizard_state(dir);
  auto message = [&] {
    auto r = validate_new_project(w);
    return r ? std::string("ok") : r.error();
  };
  const std::string bad_folder = "Use a single folder name without slashes, reserved names, or special characters.";
  w.folder_name = "sub/dir";
  EXPECT_EQ(message(), bad_folder);
  w.folder_name = "bad.";
  EXPECT_EQ(message(), bad_folder);
  w.folder_name = "..";
  EXPECT_EQ(message(), bad_folder);
  w.folder_name = ".git";
  EXPECT_EQ(message(), "ok");
  fs::create_directory(dir / "full");
  std::ofstream(dir / "full" / ".hidden") << "x";
  w.folder_name = "full";
  EXPECT_EQ(message(), "The project folder must be empty.");
  fs::create_directory(dir / "empty");
  w.folder_name = "empty";
  EXPECT_EQ(validate_new_project(w).value(), dir / "empty");
  std::ofstream(dir / "file") << "x";
  w.parent_folder = (dir / "file").string();
  EXPECT_EQ(message(), "The parent location is a file.");
  w.parent_folder = (dir / "not" / "yet").string();  // made by the writer
  EXPECT_EQ(message(), "ok");
  w.name = "   ";
  EXPECT_EQ(message(), "Enter a project name.");
  w.name = "x";
  w.parent_folder = " ";
  EXPECT_EQ(message(), "Choose a parent folder.");
}

TEST_F(Wizard, CreateHandsOnTheValidatedFolder) {
  ui::testing::UiHarness h;
  NewProjectWizard w = new_wizard_state(dir);
  w.name = "  Moon Base ";
  name_or_parent_changed(w);
  WizardOutcome out;
  auto draw = [&] { h.frame([&] { out = new_project_wizard(h.ui, w); }); };
  draw();
  draw();
  auto create = ui::ui_mark(h.ui, "create_project");
  ASSERT_TRUE(create);
  h.click(create->center());
  WizardOutcome seen;
  for (int i = 0; i < 3 && seen.kind != WizardOutcome::Kind::create; ++i) {
    draw();
    if (out.kind != WizardOutcome::Kind::nothing) seen = out;
  }
  ASSERT_EQ(seen.kind, WizardOutcome::Kind::create);
  EXPECT_EQ(seen.request->folder, dir / "Moon Base");
  EXPECT_EQ(seen.request->name, "  Moon Base ");  // as typed; the writer trims
  EXPECT_EQ(seen.request->template_, ProjectTemplate::starter_3d);

  // Escape closes without creating anything.
  h.tap("Escape");
  draw();
  EXPECT_EQ(out.kind, WizardOutcome::Kind::close);
}

}  // namespace
}  // namespace zub::editor::projects
