#pragma once
// Test support: the editor's diagram fixture project (an object "Logic" using
// diagrams/logic.zdiagram: three nodes, two wires) copied into a temporary folder and
// opened in a headless UI harness, with small helpers to read the files back.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "../../state/tests/editor_fixture.hpp"
#include "zub/editor/diagram_view_state.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::diagram_view::testing {

namespace fs = std::filesystem;

using editor::testing::read_file;
using editor::testing::write_file;

class DiagramProject : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("zub_diagram_view_" + std::to_string(rd()) + std::to_string(rd()));
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/shell/tests/projects/diagram", dir_, fs::copy_options::recursive);
    auto opened = s().open_project(dir_);
    ASSERT_TRUE(opened) << opened.error().chain();
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ / "diagrams", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  EditorState& s() { return *h.state; }
  World& w() { return s().world(); }
  fs::path file(std::string_view path) const { return dir_ / path; }
  std::string text(std::string_view path) const { return read_file(dir_ / path); }
  Entity logic() { return *scene::find_entity_by_name(w(), "Logic"); }

  ui::testing::UiHarness h;
  EditorUi ui = new_editor_ui({}, {});
  DiagramEditState& view = ui.diagram_view;
  fs::path dir_;
};

}  // namespace zub::editor::diagram_view::testing
