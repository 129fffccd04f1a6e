#pragma once
// Test support for the shell's panels: a headless ImGui context with an editor state,
// a copy of a small project, a panel drawn inside a fixed window each frame, the texts
// it drew, and clicks on the centre of a control's mark.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/shell/standins.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::testing {

namespace fs = std::filesystem;

// An active Torvel record with only its id and display name.
inline TorvelInfo torvel_record(std::string id, std::string name) {
  TorvelInfo t;
  t.id = std::move(id);
  t.name = std::move(name);
  t.manifest.torvel.id = t.id;
  t.manifest.torvel.name = t.name;
  return t;
}

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("zub_editor_shell_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    ui::apply_theme(true);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  EditorState& s() { return *h.state; }

  fs::path open_project(std::string_view name = "basic", std::string_view config = {}) {
    fs::path to = dir_ / name;
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/state/tests/projects" / name, to, fs::copy_options::recursive);
    if (!config.empty()) std::ofstream(to / "zub.project", std::ios::binary) << config;
    auto opened = s().open_project(to);
    EXPECT_TRUE(opened) << opened.error().chain();
    return to;
  }

  // One frame with the panel drawn in a window of that size at the top left; the
  // log holds what this frame drew.
  void draw(const std::function<void()>& panel) {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({size.x, size.y});
      ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      panel();
      ImGui::End();
    });
  }

  // Whole editor frames, as the main window draws them; the log holds the last one.
  void editor_frames(EditorUi& ui, int n) {
    for (int i = 0; i < n; ++i) {
      log.clear();
      h.frame([&] {
        FrameLayout layout;
        build_editor_ui(s(), ui, layout);
      });
    }
  }

  // Presses and releases the primary button on the mark's centre: two frames.
  void click_mark(std::string_view mark, const std::function<void()>& panel) {
    auto rect = ui::ui_mark(h.ui, mark);
    ASSERT_TRUE(rect) << "no mark " << mark;
    click_at(rect->center(), panel);
  }
  void click_at(Vec2 at, const std::function<void()>& panel) {
    h.click(at);
    draw(panel);
    draw(panel);
  }
  void click_text(std::string_view text, const std::function<void()>& panel) {
    h.click_text(log, text, [&] { draw(panel); });
  }

  std::vector<std::string> texts_of(ui::DrawnKind kind) const {
    std::vector<std::string> out;
    for (const ui::DrawnText& e : log.entries)
      if (e.kind == kind) out.push_back(e.text);
    return out;
  }

  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
  ImVec2 size{1480, 64};
  fs::path dir_;
};

}  // namespace zub::editor::testing
