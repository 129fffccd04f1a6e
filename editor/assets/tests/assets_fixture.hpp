#pragma once
// Test support for the Assets view: a headless ImGui context with an editor state on a
// copy of a small project, a body drawn in a fixed window each frame, the texts it drew,
// and clicks on the centre of a mark or of a drawn text.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::testing {

namespace fs = std::filesystem;

class AssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("zub_editor_assets_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    ui::apply_theme(true);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  EditorState& s() { return *h.state; }

  // A copy of the state tests' "basic" project (scenes/main.zscene, scripts/notes.x,
  // sprites/hero.png) with the extra files given.
  fs::path open_project(std::initializer_list<std::pair<const char*, std::string>> extra = {}) {
    fs::path to = dir_ / "project";
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/state/tests/projects/basic", to, fs::copy_options::recursive);
    for (const auto& [path, text] : extra) write(to / path, text);
    auto opened = s().open_project(to);
    EXPECT_TRUE(opened) << opened.error().chain();
    s().refresh_project_files(true);
    return to;
  }
  static void write(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // One frame with the body drawn in a window at the top left; the log holds what this
  // frame drew.
  void draw(const std::function<void()>& body) {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({size.x, size.y});
      ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      body();
      ImGui::End();
    });
  }
  void frames(int n, const std::function<void()>& body) {
    for (int i = 0; i < n; ++i) draw(body);
  }
  void click_mark(std::string_view mark, const std::function<void()>& body, int clicks = 1) {
    auto rect = ui::ui_mark(h.ui, mark);
    ASSERT_TRUE(rect) << "no mark " << mark;
    click_at(rect->center(), body, clicks);
  }
  void click_at(Vec2 at, const std::function<void()>& body, int clicks = 1) {
    h.click(at, 0, clicks);
    // The toolkit's button answers in the second frame; the third shows what it did.
    frames(3, body);
  }
  const ui::DrawnText* find(std::string_view text) const { return log.find(text); }
  void click_text(std::string_view text, const std::function<void()>& body, int clicks = 1) {
    h.click_text(log, text, [&] { draw(body); }, {.frames_after = 3, .clicks = clicks});
  }
  std::vector<std::string> texts_of(ui::DrawnKind kind) const {
    std::vector<std::string> out;
    for (const ui::DrawnText& e : log.entries)
      if (e.kind == kind) out.push_back(e.text);
    return out;
  }

  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
  EditorUi eui = new_editor_ui({}, {});
  ImVec2 size{420, 860};
  fs::path dir_;
};

}  // namespace zub::editor::testing
