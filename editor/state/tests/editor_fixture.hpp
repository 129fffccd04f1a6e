#pragma once
// Test support: a copy of one of the small projects under tests/projects in a
// temporary folder, and an editor state with a fake monotonic clock.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::testing {

namespace fs = std::filesystem;

inline fs::path projects_dir() { return fs::path(ZUB_SOURCE_DIR) / "editor/state/tests/projects"; }

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("zub_editor_state_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    EditorHooks hooks;
    hooks.now = [t = now_] { return *t; };
    hooks.terrain_seed = [] { return 7u; };
    state_ = std::make_unique<EditorState>(new_editor_world(std::move(hooks)));
  }
  void TearDown() override {
    state_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Copies tests/projects/<name> into the temporary folder and returns the copy.
  fs::path copy_project(std::string_view name) {
    fs::path to = dir_ / name;
    fs::copy(projects_dir() / name, to, fs::copy_options::recursive);
    return to;
  }
  fs::path open(std::string_view name) {
    fs::path p = copy_project(name);
    auto opened = s().open_project(p);
    EXPECT_TRUE(opened) << opened.error().chain();
    return p;
  }
  void advance(std::chrono::milliseconds d) { *now_ += d; }

  EditorState& s() { return *state_; }
  // The scene's file read (again) as the editor's Reload does, whatever the world holds.
  Result<void> read_scene(std::string_view path) { return change_open_scene(s(), ui_, path, SceneChange::reload); }
  World& w() { return state_->world(); }

  fs::path dir_;
  std::shared_ptr<Clock::time_point> now_ = std::make_shared<Clock::time_point>(Clock::time_point{} + std::chrono::hours(1));
  std::unique_ptr<EditorState> state_;
  EditorUi ui_;
};

}  // namespace zub::editor::testing
