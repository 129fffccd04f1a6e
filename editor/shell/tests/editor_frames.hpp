#pragma once
// Test support: frames of the whole editor interface, headless, over an EditorApp
// without a window: each frame builds the interface, takes the history step and
// carries out the queued requests as the editor frame does, and a hand clicks,
// drags and types on what the last frame drew.

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <variant>

#include "zub/editor/shell/editor_app.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/shell/requests.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/io_setup.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/preview/content.hpp"

namespace zub::editor::testing {

namespace fs = std::filesystem;

inline std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One editor: its app (state and interface record) and its own UI context.
class EditorFrames {
 public:
  explicit EditorFrames(const fs::path& settings) {
    app_ = make_editor_app({}, std::nullopt, new_editor_world(), new_editor_ui({}, {}));
    app_->settings_folder = settings;
    ui::bind_ui_context(h.ui);
    ui::set_up_editor_io(ImGui::GetIO());  // as the editor's window sets its own up
    ui::apply_theme(true);
    ui::install_fonts(1.0f);
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
  }
  EditorApp& app() { return *app_; }
  EditorState& s() { return app_->state; }
  EditorUi& ui() { return app_->ui; }
  const EditorUi& app_ui() const { return app_->ui; }

  void open(const fs::path& project) { ASSERT_TRUE(switch_project(*app_, project)) << status(); }
  std::string status() const { return app_->state.status ? app_->state.status->text : std::string(); }

  // One frame as the editor frame runs it, minus the painting.
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      run_mcp_server(app_->state, app_->mcp, app_->mcp_services);  // as the frame starts
      ui::DrawnTextLog log;  // the texts of this frame only, also with another editor about
      h.frame([&] { build_editor_ui(app_->state, app_->ui, layout); });
      drawn = std::move(log.entries);
      app_->state.sync_history(ui::history_settled(h.ui));
      drain_editor_requests(*app_);
    }
  }
  const ui::DrawnText* find(std::string_view text) const {
    for (const ui::DrawnText& e : drawn)
      if (e.text == text) return &e;
    return nullptr;
  }
  // Moves there, then presses and releases, a frame each, as a hand would.
  void click_at(Vec2 at, int button = 0) {
    h.click_by_hand(at, [&] { frame(); }, button);
    frame();  // what a button did shows in the second frame
  }
  void click_mark(std::string_view mark) {
    auto r = ui::ui_mark(h.ui, mark);
    ASSERT_TRUE(r) << "no mark " << mark;
    click_at(r->center());
  }
  void click_text(std::string_view text) {
    frame();
    const ui::DrawnText* t = find(text);
    ASSERT_NE(t, nullptr) << "nothing drew " << text;
    click_at(t->rect.center());
  }
  // A shortcut as a hand presses it: the keys it held down are let go after it, so
  // that what is typed next is not taken for more shortcuts.
  void key(std::string_view name, KeyModifiers m = {}) {
    h.tap(name, m);
    if (m != KeyModifiers{}) h.input([](ui::FrameInput& in) { in.set_modifiers({}); });
    frame(2);
  }
  void type(std::string_view text) {
    h.type(text);
    frame(2);
  }

  ui::testing::UiHarness h;
  std::vector<ui::DrawnText> drawn;  // what the last frame drew
  FrameLayout layout;

 private:
  std::unique_ptr<EditorApp> app_;
};

// A scratch folder with copies of the samples and a settings folder of its own.
// Frames until the preview's thread has sent what the open tab shows.
inline void wait_for_preview(EditorFrames& ed) {
  for (int i = 0; i < 300 && ed.ui().open_tab &&
                  std::holds_alternative<preview::LoadingContent>(ed.ui().open_tab->content);
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ed.frame();
  }
  ed.frame(2);
}

class ScratchProjects : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("zub_editor_frames_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_ / "settings");
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  fs::path copy_sample(std::string_view name) {
    fs::path to = root_ / name;
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples" / name, to, fs::copy_options::recursive);
    return to;
  }
  static void read_only(const fs::path& file) {
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  static void writable(const fs::path& file) {
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  }

  fs::path root_;
};

}  // namespace zub::editor::testing
