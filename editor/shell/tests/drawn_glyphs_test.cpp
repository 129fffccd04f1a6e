// The whole editor drawn with its real fonts, reached the way a user reaches each view:
// no text of these frames is drawn with a font's fallback glyph (the "?" or "�" of a
// character the font has no glyph for).

#include <thread>

#include "panel_fixture.hpp"
#include "zub/editor/export/export_window.hpp"
#include "zub/editor/hook_host/hook_registry.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/ui/drawn_glyphs.hpp"

namespace zub::editor::testing {
namespace {

class DrawnGlyphs : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    ui::install_fonts(1.0f);
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
    project_ = dir_ / "garden";
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project_, fs::copy_options::recursive);
    // A code span (padded with thin spaces) and an emoji the view draws as a simpler one.
    std::ofstream(project_ / "notes.md") << "# Notes\n\nCall `spin()` to turn it \xF0\x9F\x98\x80\n";
    auto opened = s().open_project(project_);
    ASSERT_TRUE(opened) << opened.error().chain();
    frames(3);
  }
  void TearDown() override {
    export_window_state() = {};
    provide_export_hooks({});
    PanelTest::TearDown();
  }
  void frames(int n = 3) { editor_frames(eui, n); }
  void click(Vec2 at) {
    h.move(at);
    frames(1);
    h.click(at);
    frames(3);
  }
  void click_text(std::string_view text) {
    const ui::DrawnText* t = log.find(text);
    ASSERT_TRUE(t) << "nothing drew " << text;
    click(t->rect.center());
  }
  // Every glyph of the last frame, with the text around a fallback one when it was logged.
  void expect_no_fallback_glyph() {
    for (Vec2 at : ui::testing::fallback_glyphs_drawn()) {
      std::string in = "(not logged)";
      for (const ui::DrawnText& e : log.entries)
        if (e.rect.min.x - 1 <= at.x && at.x <= e.rect.max.x && e.rect.min.y - 1 <= at.y && at.y <= e.rect.max.y)
          in = "\"" + e.text + "\"";
      ADD_FAILURE() << "a glyph drawn as the fallback at " << at.x << ", " << at.y << " in " << in;
    }
  }

  EditorUi eui = new_editor_ui({}, {});
  fs::path project_;
};

TEST_F(DrawnGlyphs, TheMainWindowAndTheInspectorOfACamera) {
  expect_no_fallback_glyph();
  // The camera's inset in the view is titled with its icon.
  click_text("Camera");
  ASSERT_TRUE(s().selected);
  EXPECT_TRUE(log.contains("\xF0\x9F\x8E\xA5  Camera"));
  expect_no_fallback_glyph();
}

TEST_F(DrawnGlyphs, AutoRotateOn) {
  click_text("\xE2\x86\xBB");  // ↻
  ASSERT_TRUE(s().editor_camera.auto_rotate);
  EXPECT_TRUE(log.contains("\xE2\x9F\xB3"));  // ⟳
  expect_no_fallback_glyph();
}

TEST_F(DrawnGlyphs, TheExportWindowsCards) {
  // The Hooks the editor ships, as the program provides them.
  provide_export_hooks({[] {
                          reload_hooks();
                          return *installed_hooks();
                        },
                        {}});
  click(ui::ui_mark(h.ui, "header_export").value_or(ui::UiRect{}).center());
  ASSERT_TRUE(log.contains("Windows"));
  expect_no_fallback_glyph();
}

TEST_F(DrawnGlyphs, AMarkdownFilesPreview) {
  eui.left_dock_on_assets = true;
  frames();
  click_text("notes.md");
  for (int i = 0; i < 300 && eui.open_tab && std::holds_alternative<preview::LoadingContent>(eui.open_tab->content);
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frames(1);
  }
  frames();
  EXPECT_TRUE(log.contains("Notes"));
  expect_no_fallback_glyph();
}

}  // namespace
}  // namespace zub::editor::testing
