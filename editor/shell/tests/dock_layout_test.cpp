// The dock layout run headless in an ImGui context of its own: where the bars,
// docks and central panels land at the window sizes that matter.
#include <gtest/gtest.h>
#include <imgui.h>

#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor {
namespace {

// Each test builds the editor's interface for a few frames and then reads the FrameLayout that
// build_editor_ui filled in. Tests set flags on state_ and ui_ first, call frame() with a window
// size, and compare the panel rectangles in points. An empty optional in the layout means that
// panel was not laid out.
class DockLayout : public ::testing::Test {
 protected:
  // GoogleTest calls this after the members are constructed, so h_ already exists when the fonts
  // go in. The texture id is just the number 1 cast to the type, as no texture is made here.
  void SetUp() override {
    ui::install_fonts(1.0f);
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
  }

  // The layout returned is the one left after the last pass. Panels that slide open need many
  // passes (the tests use 30) before their rectangles settle.
  FrameLayout frame(float width, float height, int frames = 2) {
    FrameLayout layout;
    ImGui::GetIO().DisplaySize = {width, height};
    for (int i = 0; i < frames; ++i) h_.frame([&] { build_editor_ui(state_, ui_, layout); });
    return layout;
  }

  // Must stay declared before state_, which binds to the harness's state during member
  // initialisation.
  ui::testing::UiHarness h_;
  EditorState& state_ = *h_.state;
  EditorUi ui_ = new_editor_ui({}, {});
};

TEST_F(DockLayout, BarsAndDocksAtTheDefaultWindowSize) {
  FrameLayout l = frame(1480, 900);
  ASSERT_TRUE(l.header && l.status_bar && l.left_dock && l.right_dock && l.main_view);
  EXPECT_FLOAT_EQ(l.header->y0, 0);
  EXPECT_FLOAT_EQ(l.header->height(), 64);
  EXPECT_FLOAT_EQ(l.header->width(), 1480);
  EXPECT_FLOAT_EQ(l.status_bar->height(), 40);
  EXPECT_FLOAT_EQ(l.status_bar->y1, 900);
  EXPECT_FLOAT_EQ(l.left_dock->width(), 250);
  EXPECT_FLOAT_EQ(l.left_dock->y0, 64);
  // The docks end where the status bar begins: 900 - 40 = 860.
  EXPECT_FLOAT_EQ(l.left_dock->y1, 860);
  EXPECT_FLOAT_EQ(l.right_dock->width(), 300);
  EXPECT_FLOAT_EQ(l.right_dock->x1, 1480);
  // The central area lies between the docks, inside its margin.
  EXPECT_FLOAT_EQ(l.main_view->x0, 256);
  // 1480 less the right dock's 300 and a margin of 6 gives 1174; on the left, 250 + 6 = 256.
  EXPECT_FLOAT_EQ(l.main_view->x1, 1174);
  EXPECT_FLOAT_EQ(l.main_view->y0, 64);
  // The margin below is 8, so 860 - 8 = 852, while the top edge meets the header with no gap.
  EXPECT_FLOAT_EQ(l.main_view->y1, 852);
}

TEST_F(DockLayout, BottomPanelsStackUpFromTheStatusBar) {
  state_.console_open = true;
  state_.diagram_open = true;
  FrameLayout l = frame(1480, 900, 30);  // past the slide
  ASSERT_TRUE(l.console && l.diagram && l.main_view);
  EXPECT_FLOAT_EQ(l.console->y1, 852);
  EXPECT_FLOAT_EQ(l.console->height(), 150);
  EXPECT_FLOAT_EQ(l.diagram->y1, l.console->y0);
  EXPECT_FLOAT_EQ(l.main_view->y1, l.diagram->y0);
  // The diagram's default: 0.6 of what was free when it was placed.
  EXPECT_NEAR(l.diagram->height(), 0.6f * (852 - 64 - 150), 0.01);
}

TEST_F(DockLayout, SmallWindowKeepsTheMainViewAt140) {
  state_.console_open = true;
  state_.diagram_open = true;
  // The area ends at 500 - 40 - 8 = 452, leaving 388 below the header. A console of 150 and a
  // diagram at 0.6 of the remaining 238 would leave the main view about 95, so the panels have to
  // give way.
  FrameLayout l = frame(1480, 500, 30);
  ASSERT_TRUE(l.main_view);
  EXPECT_GE(l.main_view->height(), 140);
}

TEST_F(DockLayout, InterfaceDocumentLeavesOnlyTheMainView) {
  state_.console_open = true;
  state_.diagram_open = true;
  state_.assistant_open = true;
  ui_.interface_document = InterfaceDocument{};
  FrameLayout l = frame(1480, 900, 30);
  // The open flags set above stay true; the interface document alone keeps these panels out.
  EXPECT_FALSE(l.console || l.diagram || l.assistant || l.rig_timeline);
  EXPECT_TRUE(l.main_view);
}

TEST_F(DockLayout, ClosedDocksGiveTheirSpaceToTheCentre) {
  ui_.left_dock_open = false;
  ui_.inspector_open = false;
  FrameLayout l = frame(1480, 900, 30);
  EXPECT_FALSE(l.left_dock || l.right_dock);
  ASSERT_TRUE(l.main_view);
  EXPECT_FLOAT_EQ(l.main_view->x0, 6);
  EXPECT_FLOAT_EQ(l.main_view->x1, 1474);
}

TEST_F(DockLayout, TypedPathCompletesTheRequest) {
  ui_.path_prompt = PathPrompt{"Open Project", {EditorRequest::Kind::switch_project}, {}, true};
  frame(1480, 900, 2);  // the field takes the focus
  h_.type("/games/demo");
  frame(1480, 900, 1);
  h_.tap("Enter");
  frame(1480, 900, 1);
  EXPECT_FALSE(ui_.path_prompt);
  // Stops the test before requests[0] is read from an empty list.
  ASSERT_EQ(ui_.requests.size(), 1u);
  EXPECT_EQ(ui_.requests[0].kind, EditorRequest::Kind::switch_project);
  EXPECT_EQ(ui_.requests[0].path, "/games/demo");
}

// Below 1250 points the search slot narrows into the room between the header's two
// groups and never covers one of their controls.
TEST_F(DockLayout, HeaderControlsStayVisibleInNarrowWindows) {
  auto opened = state_.open_project(std::filesystem::path(ZUB_SOURCE_DIR) / "samples/garden");
  ASSERT_TRUE(opened) << opened.error().chain();
  // Each size is paired with whether the search slot should be drawn; at 800 points it is dropped
  // altogether.
  const std::pair<Vec2, bool> sizes[] = {
      {{1480, 900}, true}, {{1100, 700}, true}, {{900, 560}, true}, {{800, 600}, false}};
  for (auto [size, search] : sizes) {
    SCOPED_TRACE(size.x);
    ui::DrawnTextLog log;
    // A mark is remembered between frames, so without this the rectangle from the 900 point pass
    // would make the search look drawn at 800.
    h_.ui.memory.remove<ui::UiRect>(ui::make_id("zub_mark", "header_search"));
    frame(size.x, size.y, 3);
    std::vector<std::pair<std::string, ui::UiRect>> controls;
    for (const char* mark :
         {"header_undo", "header_redo", "theme_toggle", "header_save", "header_new", "project_menu"}) {
      auto r = ui::ui_mark(h_.ui, mark);
      ASSERT_TRUE(r) << mark;
      controls.emplace_back(mark, *r);
    }
    // The scene name is located by its drawn text, unlike the controls above, which have marks.
    const ui::DrawnText* scene = log.find(state_.scene_display_path());
    ASSERT_NE(scene, nullptr);
    controls.emplace_back("scene name", scene->rect);
    auto search_rect = ui::ui_mark(h_.ui, "header_search");
    const bool search_drawn = search_rect.has_value();
    EXPECT_EQ(search_drawn, search);
    if (search_drawn) controls.emplace_back("search", *search_rect);
    // Strict comparisons let two rectangles share an edge without counting as overlapping.
    auto overlap = [](const ui::UiRect& a, const ui::UiRect& b) {
      return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
    };
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const auto& [name, r] = controls[i];
      EXPECT_GE(r.min.x, 0) << name;
      EXPECT_LE(r.max.x, size.x) << name;
      // Starting at i + 1 tests each pair once: 8 rectangles with the search make 28 pairs, 7
      // without it make 21.
      for (std::size_t j = i + 1; j < controls.size(); ++j)
        EXPECT_FALSE(overlap(r, controls[j].second)) << name << " and " << controls[j].first;
    }
    // Of the sizes above only 1480 gets here, where the slot has its full width.
    if (search_drawn && size.x >= 1250) {
      EXPECT_FLOAT_EQ(search_rect->max.x - search_rect->min.x, 440);
    }
  }
}

TEST_F(DockLayout, StatusNoticeLastsFourSeconds) {
  state_.set_status("Saved main.zscene");
  h_.advance(3.9);
  frame(1480, 900, 1);
  EXPECT_TRUE(state_.status);
  auto repaint = ui::take_repaint_request(h_.ui);
  ASSERT_TRUE(repaint);
  // With about 0.1 seconds left, the frame must ask for another one soon, or an idle window would
  // go on showing the expired notice.
  EXPECT_LE(*repaint, 0.25);
  // 3.9 + 0.2 takes the clock to 4.1, just past the limit.
  h_.advance(0.2);
  frame(1480, 900, 1);
  EXPECT_FALSE(state_.status);
}

}  // namespace
}  // namespace zub::editor
