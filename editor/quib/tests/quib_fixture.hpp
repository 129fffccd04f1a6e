#pragma once
// Test support: the diagram fixture project copied into a temporary folder and opened
// in a headless UI harness; `plain()` switches its quib table to the neutral style.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "../../state/tests/editor_fixture.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::quib::testing {

namespace fs = std::filesystem;
using editor::testing::read_file;
using editor::testing::write_file;

class QuibProject : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("zub_quib_" + std::to_string(rd()) + std::to_string(rd()));
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/shell/tests/projects/diagram", dir_, fs::copy_options::recursive);
    auto opened = s().open_project(dir_);
    ASSERT_TRUE(opened) << opened.error().chain();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void plain() { s().project->config.quib.friendly = false; }

  EditorState& s() { return *h.state; }
  World& w() { return s().world(); }
  fs::path file(std::string_view path) const { return dir_ / path; }
  std::string text(std::string_view path) const { return read_file(dir_ / path); }

  ui::testing::UiHarness h;
  fs::path dir_;
};

}  // namespace zub::editor::quib::testing
