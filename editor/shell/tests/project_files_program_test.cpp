// The real editor program on project folders that hold what a crash or a hostile
// project leaves: temporary files of saves that never finished, and links that lead
// out of the project.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "editor_window.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
using player::testing::Launch;
using player::testing::Outcome;

class ProjectFilesProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("zub_editor_project_files_" + std::to_string(rd()));
    project_ = folder_ / "garden";
    fs::create_directories(folder_);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project_, fs::copy_options::recursive);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // The editor opens the project, draws a few frames and ends.
  Outcome open_project() {
    return testing::run_on_own_display(Launch{ZUB_EDITOR,
                                              {project_.string(), "--screenshot", (folder_ / "s.png").string(),
                                               "--frames", "3"},
                                              folder_,
                                              {{"SDL_VIDEODRIVER", "x11"}, {"HOME", folder_.string()}}});
  }
  void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  static void age(const fs::path& file, std::chrono::seconds by) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - by);
  }

  fs::path folder_, project_;
};

// A save killed half-way leaves its hidden temporary sibling; the next open removes it,
// and only it.
TEST_F(ProjectFilesProgram, TemporaryFilesOfUnfinishedSavesGoWhenTheProjectOpens) {
  struct Row {
    const char* file;
    std::chrono::seconds age;
    bool stays;
  };
  const Row rows[] = {
      {".main.zscene.3f9a0c1d2e4b5a6f.tmp", std::chrono::hours(2), false},
      {"diagrams/.logic.zdiagram.00a1b2c3d4e5f617.tmp", std::chrono::minutes(5), false},
      {".main.zscene.7c0de5f9a2b31d48.tmp", std::chrono::seconds(0), true},  // a save still writing
      {".notes.txt.tmp", std::chrono::hours(2), true},                      // not the writer's naming
      {".main.zscene.3f9a-0.tmp", std::chrono::hours(2), true},             // nor this
      {"main.zscene.3f9a0c1d2e4b5a6f.tmp", std::chrono::hours(2), true},    // not hidden
      {".git/.config.ab12cd34ef56ab78.tmp", std::chrono::hours(2), true},   // inside a dot folder
  };
  for (const Row& r : rows) {
    write(project_ / r.file, std::string(4096, 'x'));
    age(project_ / r.file, r.age);
  }
  // A link of that naming is not the editor's file either: the link stays, and so does its target.
  write(folder_ / "victim.txt", "keep");
  fs::create_symlink(folder_ / "victim.txt", project_ / ".hud.xui.ffffffffffffff02.tmp");
  Outcome o = open_project();
  ASSERT_EQ(o.exit_code, 0) << o.err;
  for (const Row& r : rows) EXPECT_EQ(fs::exists(project_ / r.file), r.stays) << r.file;
  EXPECT_TRUE(fs::is_symlink(project_ / ".hud.xui.ffffffffffffff02.tmp"));
  EXPECT_TRUE(fs::exists(folder_ / "victim.txt"));
}

// A project file that is a link to a file outside the project is not read.
TEST_F(ProjectFilesProgram, AMainSceneLinkedFromOutsideIsNotRead) {
  fs::copy_file(project_ / "main.zscene", folder_ / "elsewhere.zscene");
  fs::remove(project_ / "main.zscene");
  fs::create_symlink(folder_ / "elsewhere.zscene", project_ / "main.zscene");
  const auto before = fs::last_write_time(folder_ / "elsewhere.zscene");
  Outcome o = open_project();
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_NE(o.err.find("reading main.zscene: the link points outside the project"), std::string::npos) << o.err;
  EXPECT_EQ(fs::last_write_time(folder_ / "elsewhere.zscene"), before);
  EXPECT_TRUE(fs::is_symlink(project_ / "main.zscene"));
}

}  // namespace
}  // namespace zub::editor
