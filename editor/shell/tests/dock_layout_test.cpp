// The dock layout run headless in an ImGui context of its own: where the bars,
// docks and central panels land at the window sizes that matter.
#include <gtest/gtest.h>
#include <imgui.h>

#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor {
namespace {

class DockLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::install_fonts(1.0f);
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
  }

  FrameLayout frame(float width, float height, int frames = 2) {
    FrameLayout layout;
    ImGui::GetIO().DisplaySize = {width, height};
    for (int i = 0; i < frames; ++i) h_.frame([&] { build_editor_ui(state_, ui_, layout); });
    return layout;
  }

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
  EXPECT_FLOAT_EQ(l.left_dock->y1, 860);
  EXPECT_FLOAT_EQ(l.right_dock->width(), 300);
  EXPECT_FLOAT_EQ(l.right_dock->x1, 1480);
  // The central area lies between the docks, inside its margin.
  EXPECT_FLOAT_EQ(l.main_view->x0, 256);
  EXPECT_FLOAT_EQ(l.main_view->x1, 1174);
  EXPECT_FLOAT_EQ(l.main_view->y0, 64);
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
  ASSERT_EQ(ui_.requests.size(), 1u);
  EXPECT_EQ(ui_.requests[0].kind, EditorRequest::Kind::switch_project);
  EXPECT_EQ(ui_.requests[0].path, "/games/demo");
}

TEST_F(DockLayout, StatusNoticeLastsFourSeconds) {
  state_.set_status("Saved main.zscene");
  h_.advance(3.9);
  frame(1480, 900, 1);
  EXPECT_TRUE(state_.status);
  auto repaint = ui::take_repaint_request(h_.ui);
  ASSERT_TRUE(repaint);
  EXPECT_LE(*repaint, 0.25);
  h_.advance(0.2);
  frame(1480, 900, 1);
  EXPECT_FALSE(state_.status);
}

}  // namespace
}  // namespace zub::editor
