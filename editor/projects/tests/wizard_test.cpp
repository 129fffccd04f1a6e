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

// Unlike a project folder, this one must exist: it serves as the parent in which the wizard looks
// for names already taken.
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
    // A reserved device name falls back to the default whatever its extension, as with con.txt and
    // nul.tar.gz, while COM0 and LPT10 are not reserved. Characters that aren't allowed become
    // dashes, and trailing dots and blanks are dropped. FF FE gives two dashes, but the cut-off
    // sequence E2 82 gives only one.
    std::string_view name, folder;
  } cases[] = {{"con.txt", "Zub Game"}, {"lpt1", "Zub Game"}, {"COM0", "COM0"},   {"LPT10", "LPT10"},
               {"a:b?c", "a-b-c"},      {"My Game.. ", "My Game"}, {"  ", "Zub Game"}, {"nul.tar.gz", "Zub Game"},
               {"tab\there", "tab-here"}, {"Ünïcode", "Ünïcode"},
               // Bytes that are no UTF-8 never reach a folder name.
               {"caf\xe9", "caf-"},     {"\xff\xfe", "--"}, {"cut\xe2\x82", "cut-"}};
  for (const Case& c : cases) EXPECT_EQ(sanitize_folder_name(c.name), c.folder) << c.name;
}

TEST_F(Wizard, TheFolderFollowsTheNameUntilTyped) {
  fs::create_directory(dir / "Zub Game");
  fs::create_directory(dir / "Zub Game 2");
  NewProjectWizard w = new_wizard_state(dir);
  // "Zub Game" and "Zub Game 2" are taken, so the first free number is 3.
  EXPECT_EQ(w.folder_name, "Zub Game 3");
  w.name = "Ember";
  name_or_parent_changed(w);
  EXPECT_EQ(w.folder_name, "Ember");
  // Once this is false, name_or_parent_changed must leave the folder name alone, whatever the
  // project is called.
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
  // Two suggestions have been taken already, so these four bring the count to six, and the next
  // call is the seventh.
  for (int i = 0; i < 4; ++i) suggest_name(w);
  suggest_name(w);
  EXPECT_EQ(w.name, "Violet Run");  // after "Orbit Garden" it begins again
  // Choosing a template starts its own list at the first name, although the position in the old
  // list had moved on.
  choose_template(w, ProjectTemplate::explorer_3d);
  suggest_name(w);
  EXPECT_EQ(w.name, "Skyward Isles");
}

// One wizard is edited step by step and each change stays for the next check, so a field has to be
// mended before another can be tested. Moving a step can change which message comes first.
TEST_F(Wizard, ValidationInOrder) {
  NewProjectWizard w = new_wizard_state(dir);
  // Folds the result into one string, so that success and each refusal can be compared in the same
  // way.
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
  w.folder_name = "caf\xe9";  // not UTF-8
  EXPECT_EQ(message(), bad_folder);
  // A leading dot is allowed; it is the trailing one and the bare ".." that are refused.
  w.folder_name = ".git";
  EXPECT_EQ(message(), "ok");
  fs::create_directory(dir / "full");
  std::ofstream(dir / "full" / ".hidden") << "x";
  w.folder_name = "full";
  EXPECT_EQ(message(), "The project folder must be empty.");
  fs::create_directory(dir / "empty");
  w.folder_name = "empty";
  // A folder that exists but is empty is accepted, and the value is the parent joined with the
  // folder name.
  EXPECT_EQ(validate_new_project(w).value(), dir / "empty");
  std::ofstream(dir / "file") << "x";
  w.parent_folder = (dir / "file").string();
  EXPECT_EQ(message(), "The parent location is a file.");
  w.parent_folder = (dir / "not" / "yet").string();  // made by the writer
  EXPECT_EQ(message(), "ok");
  w.name = "   ";
  EXPECT_EQ(message(), "Enter a project name.");
  // The name is made valid again, so that the blank parent is the only thing left to refuse.
  w.name = "x";
  w.parent_folder = " ";
  EXPECT_EQ(message(), "Choose a parent folder.");
}

// A name too long for the system is refused in the dialog, before Create is offered.
TEST_F(Wizard, LongNamesAreRefusedUpFront) {
  const std::string too_long_folder = "The folder name is too long: a folder name may have at most 255 bytes.";
  // The limit for one name counts bytes: 255 pass and 256 don't. In the last row each name has
  // only 250 bytes, but sixteen of them with fifteen slashes make 4015, and another slash and the
  // project folder make 4266 before the temporary folder is added, which is over 4031.
  const struct {
    std::string name;
    std::string parent_part;  // a folder under the temporary one, "" for none
    std::string message;
  } cases[] = {
      {std::string(255, 'a'), "", "ok"},
      {std::string(256, 'a'), "", too_long_folder},
      {std::string(300, 'x'), "", too_long_folder},
      {"Game", std::string(256, 'p'), "A folder name in the parent folder is too long: a folder name may have at most 255 bytes."},
      {std::string(250, 'g'), std::string(250, 'p') + "/" + std::string(250, 'q') + "/" + std::string(250, 'r') + "/" +
           std::string(250, 's') + "/" + std::string(250, 't') + "/" + std::string(250, 'u') + "/" +
           std::string(250, 'v') + "/" + std::string(250, 'w') + "/" + std::string(250, 'x') + "/" +
           std::string(250, 'y') + "/" + std::string(250, 'z') + "/" + std::string(250, 'o') + "/" +
           std::string(250, 'n') + "/" + std::string(250, 'm') + "/" + std::string(250, 'l') + "/" +
           std::string(250, 'k'),
       "The project folder's path is too long: it may have at most 4031 bytes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    // The long parents are never created on disk, so the refusal must come from measuring the path
    // and not from a failed system call.
    NewProjectWizard w = new_wizard_state(c.parent_part.empty() ? dir : dir / c.parent_part);
    w.name = c.name;
    name_or_parent_changed(w);
    auto r = validate_new_project(w);
    EXPECT_EQ(r ? std::string("ok") : r.error(), c.message);
    if (c.message == "ok") continue;
    // The dialog does not offer to create it.
    ui::testing::UiHarness h;
    WizardOutcome out;
    auto draw = [&] { h.frame([&] { out = new_project_wizard(h.ui, w); }); };
    draw();
    draw();
    auto create = ui::ui_mark(h.ui, "create_project");
    ASSERT_TRUE(create);
    // The button is still drawn when the input is refused, so it can be clicked; what matters is
    // that no create outcome follows.
    h.click(create->center());
    // out is overwritten in every frame, so it is checked after each one and not just at the end.
    for (int i = 0; i < 3; ++i) {
      draw();
      EXPECT_NE(out.kind, WizardOutcome::Kind::create);
    }
  }
}

// A click beside the wizard closes it; the folder field it leaves keeps what was typed.
TEST_F(Wizard, AClickBesideItClosesIt) {
  NewProjectWizard w = new_wizard_state(dir);
  ui::testing::UiHarness h;
  WizardOutcome out;
  auto draw = [&] { h.frame([&] { out = new_project_wizard(h.ui, w); }); };
  draw();
  draw();
  // A point near the window's top left corner, outside the dialog.
  h.click({4, 4});
  bool closed = false;
  for (int i = 0; i < 3; ++i) {
    draw();
    // The close outcome may show in any one of the three frames and be replaced in the next, so it
    // is collected across them.
    closed |= out.kind == WizardOutcome::Kind::close;
  }
  EXPECT_TRUE(closed);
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
  // Keeps the last outcome other than nothing, since out is replaced on each draw. The loop stops
  // at the first create, so no later frame can overwrite it.
  WizardOutcome seen;
  for (int i = 0; i < 3 && seen.kind != WizardOutcome::Kind::create; ++i) {
    draw();
    if (out.kind != WizardOutcome::Kind::nothing) seen = out;
  }
  ASSERT_EQ(seen.kind, WizardOutcome::Kind::create);
  // The folder is made from the cleaned name, so it has no outer blanks, while the name beside it
  // is passed on unchanged.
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
