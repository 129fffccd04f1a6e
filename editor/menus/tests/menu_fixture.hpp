#pragma once
// Menus drawn as the content of an open popup in a headless ImGui frame, with a copy
// of a small project when a test needs one, and clicks aimed at the drawn texts.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::menus {

namespace fs = std::filesystem;

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::apply_theme(true); }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  EditorState& s() { return *h.state; }

  void open_project() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("zub_editor_menus_" + std::to_string(rd()) + std::to_string(rd()));
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/state/tests/projects/basic", dir_, fs::copy_options::recursive);
    auto opened = s().open_project(dir_);
    ASSERT_TRUE(opened) << opened.error().chain();
  }

  // One frame with `content` inside the popup "menu" (opened by `open_menu`), in a
  // host window at the top left; `outside` is drawn in the host window itself.
  void frame(const std::function<void()>& content, const std::function<void()>& outside = {}) {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({600, 500});
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      if (outside) outside();
      if (open_next_) ImGui::OpenPopup("menu");
      open_next_ = false;
      ImGui::SetNextWindowPos({40, 40}, ImGuiCond_Appearing);
      menu_open = ImGui::BeginPopup("menu");
      if (menu_open) {
        if (content) content();
        ImGui::EndPopup();
      }
      ImGui::End();
    });
  }
  // Opens the menu and draws it twice, so its entries have their places.
  void open_menu(const std::function<void()>& content) {
    open_next_ = true;
    frame(content);
    frame(content);
  }

  const ui::DrawnText* drawn(std::string_view text) const { return log.find(text); }
  Vec2 centre(std::string_view text) const {
    const ui::DrawnText* e = log.find(text);
    EXPECT_NE(e, nullptr) << "nothing drew " << text;
    return e ? e->rect.center() : Vec2{};
  }
  // Press and release on the text's centre, then one frame more to settle.
  void click(std::string_view text, const std::function<void()>& content,
             const std::function<void()>& outside = {}) {
    h.click_text(log, text, [&] { frame(content, outside); }, {.frames_after = 3});
  }
  void hover(std::string_view text, const std::function<void()>& content) {
    h.move(centre(text));
    for (int i = 0; i < 3; ++i) frame(content);
  }
  std::vector<std::string> texts_of(ui::DrawnKind kind) const {
    std::vector<std::string> out;
    for (const ui::DrawnText& e : log.entries)
      if (e.kind == kind) out.push_back(e.text);
    return out;
  }
  std::string status() const { return h.state->status ? h.state->status->text : std::string(); }

  ui::testing::UiHarness h;
  EditorUi eui = new_editor_ui({}, {});
  ui::DrawnTextLog log;
  bool menu_open = false;
  fs::path dir_;

 private:
  bool open_next_ = false;
};

}  // namespace zub::editor::menus
