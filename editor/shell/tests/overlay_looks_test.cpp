// The shortcuts list in a dialog window of its own, and hover texts while a dialog
// window is open, through frames of the real interface with the editor's fonts.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "editor_frames.hpp"
#include "zub/editor/export/export_window.hpp"
#include "zub/editor/hook_host/hook_registry.hpp"
#include "zub/editor/shell/tool_windows.hpp"

namespace zub::editor::testing {
namespace {

class DialogLooks : public ScratchProjects {};

// The harness's context set up as a window of the editor sets up its own.
void use_editor_fonts() {
  ui::set_up_editor_io(ImGui::GetIO());
  ui::apply_theme(true);
  ui::install_fonts(1.0f);
  ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
}

bool drew_a_tooltip() {
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data && i < data->CmdListsCount; ++i) {
    const char* owner = data->CmdLists[i]->_OwnerName;  // none for the viewport's own lists
    if (owner && std::string_view(owner).starts_with("##Tooltip")) return true;
  }
  return false;
}

// The native window is as large as the tool window's table says (428 x 520 points).
TEST_F(DialogLooks, TheShortcutsWindowScrollsOnlyItsListAndClosesOnEscape) {
  ui::testing::UiHarness h({428, 520});
  use_editor_fonts();
  EditorUi editor_ui;
  editor_ui.help_open = true;
  auto frame = [&] { h.frame([&] { dialog_window_ui(*h.state, editor_ui, ToolWindowKind::Shortcuts); }); };
  for (int i = 0; i < 4; ++i) frame();
  ImGuiWindow* outer = ImGui::FindWindowByName("Zub###dialog");
  ASSERT_NE(outer, nullptr);
  ImGuiWindow* list = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (w->ParentWindow == outer && std::string_view(w->Name).find("shortcuts_scroll") != std::string_view::npos) list = w;
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(outer->ScrollbarY) << "the window scrolls as well as its list";
  EXPECT_TRUE(list->ScrollbarY);
  auto got_it = ui::ui_mark(h.ui, "shortcuts_got_it");
  ASSERT_TRUE(got_it);
  EXPECT_LE(got_it->max.y, 520.0f);
  h.tap("Escape");
  frame();
  EXPECT_FALSE(editor_ui.help_open);
}

// The export window at its own size: the body reaches down to the footer, so nothing
// is left empty under Close while the body has more to show.
TEST_F(DialogLooks, TheExportBodyTakesTheRoomAboveClose) {
  ui::testing::UiHarness h({640, 700});
  use_editor_fonts();
  ASSERT_TRUE(h.state->open_project(copy_sample("garden")));
  EditorUi editor_ui = new_editor_ui({}, {});
  open_export_window(export_window_state(), *h.state);
  for (int i = 0; i < 4; ++i) h.frame([&] { dialog_window_ui(*h.state, editor_ui, ToolWindowKind::Export); });
  export_window_state().open = false;
  auto close = ui::ui_mark(h.ui, "export_close");
  ASSERT_TRUE(close);
  ImGuiWindow* outer = ImGui::FindWindowByName("Zub###dialog");
  ASSERT_NE(outer, nullptr);
  EXPECT_FALSE(outer->ScrollbarY);
  const float under_close = outer->Pos.y + outer->Size.y - close->max.y;
  EXPECT_LE(under_close, outer->WindowPadding.y + ImGui::GetStyle().ItemSpacing.y + 1) << "empty under Close";
}

// Opened at its own size, the window shows its export button without scrolling, for
// every platform it offers, and the button starts the export.
TEST_F(DialogLooks, TheExportButtonIsInViewWhenTheExportWindowOpens) {
  ui::testing::UiHarness h({640, 700});
  use_editor_fonts();
  ASSERT_TRUE(h.state->open_project(copy_sample("garden")));
  EditorUi editor_ui = new_editor_ui({}, {});
  // The Hooks the editor ships, as the program provides them.
  provide_export_hooks({[] {
                          reload_hooks();
                          return *installed_hooks();
                        },
                        {}});
  struct Reset {
    ~Reset() {
      export_window_state() = {};
      provide_export_hooks({});
    }
  } reset;
  ExportWindowState& window = export_window_state();
  std::vector<std::string> exported;
  window.hooks.find_player = [](const HookEntry&, const fs::path&, const std::optional<fs::path>&) {
    return PlayerLookup{PlayerFound{"/opt/zub/zub-player"}};
  };
  window.hooks.export_game = [&](const ExportOptions& o) -> Result<fs::path> {
    exported.push_back(o.target.id);
    return o.output_folder;
  };
  auto frame = [&] {
    h.frame([&] {
      h.state->poll_export_result();
      dialog_window_ui(*h.state, editor_ui, ToolWindowKind::Export);
    });
  };
  open_export_window(window, *h.state);
  std::vector<std::string> offered;
  for (const auto& [id, lookup] : window.platforms) offered.push_back(id);
  ASSERT_FALSE(offered.empty());
  for (const std::string& id : offered) {
    SCOPED_TRACE(id);
    open_export_window(window, *h.state);
    window.selected_platform = id;
    frame();
    ImGuiWindow* outer = ImGui::FindWindowByName("Zub###dialog");
    ASSERT_NE(outer, nullptr);
    auto go = ui::ui_mark(h.ui, "export_go");
    ASSERT_TRUE(go);
    EXPECT_GE(go->min.y, outer->Pos.y);
    EXPECT_LE(go->max.y, outer->Pos.y + outer->Size.y - outer->WindowPadding.y);
    h.click(go->center());
    frame();
    frame();
    for (int i = 0; i < 400 && h.state->export_job; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      frame();
    }
    ASSERT_FALSE(exported.empty()) << (h.state->status ? h.state->status->text : "");
    EXPECT_EQ(exported.back(), id);
    exported.clear();
  }
}

TEST_F(DialogLooks, NoHoverTextShowsWhileADialogWindowIsOpen) {
  EditorFrames ed(root_ / "settings");
  ed.open(copy_sample("garden"));
  ed.frame(2);
  auto tab = ui::ui_mark(ed.h.ui, "scene_view");
  ASSERT_TRUE(tab);
  ed.h.move(tab->center());
  ed.frame(2);
  ASSERT_TRUE(drew_a_tooltip());
  ed.ui().windows_suppressed = true;  // as the editor frame sets it while a dialog window exists
  ed.frame(2);
  EXPECT_FALSE(drew_a_tooltip());
  ed.ui().windows_suppressed = false;
  ed.frame(2);
  EXPECT_TRUE(drew_a_tooltip());
}

}  // namespace
}  // namespace zub::editor::testing
