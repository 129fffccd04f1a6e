// The rename and delete tool windows show the Assets view's forms and close with them.

#include "panel_fixture.hpp"
#include "zub/editor/shell/tool_windows.hpp"

namespace zub::editor::testing {
namespace {

class AssetWindows : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    size = {484, 300};
  }
};

TEST_F(AssetWindows, RenameAndDeleteWindowsShowTheirForms) {
  fs::path p = open_project();
  EditorUi eui = new_editor_ui({}, {});
  begin_asset_rename(eui, "sprites/hero.png");
  eui.rename_error = "old failure";
  auto rename = [&] { tool_window_ui(s(), eui, ToolWindowKind::RenameAsset); };
  draw(rename);
  draw(rename);  // the name field takes the focus
  EXPECT_TRUE(log.contains("In sprites/"));
  EXPECT_TRUE(log.contains("old failure"));
  click_mark("rename_asset_ok", rename);  // the same name: nothing to do, and the window closes
  draw(rename);
  EXPECT_FALSE(eui.rename_request);
  EXPECT_FALSE(eui.rename_error);

  eui.delete_confirm_path = "sprites/hero.png";
  auto del = [&] { tool_window_ui(s(), eui, ToolWindowKind::DeleteAsset); };
  draw(del);
  EXPECT_TRUE(log.contains("Delete asset?"));
  // Closing the window from its frame forgets a failure too.
  eui.delete_error = "x";
  close_tool_window(eui, ToolWindowKind::DeleteAsset);
  EXPECT_FALSE(eui.delete_confirm_path);
  EXPECT_FALSE(eui.delete_error);
  EXPECT_TRUE(fs::exists(p / "sprites/hero.png"));
}

}  // namespace
}  // namespace zub::editor::testing
