#include "zub/editor/shell/tool_windows.hpp"

#include <imgui.h>

#include "zub/editor/new_asset.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor {

namespace {

constexpr std::array<ToolWindowInfo, tool_window_kind_count> infos{{
    {"Zub", 404, 220, 380, 190},
    {"Zub", 484, 250, 450, 220},
    {"Zub", 464, 220, 430, 190},
    {"Zub", 560, 720, 480, 600},
    {"Zub", 860, 620, 780, 520},
    {"Zub", 800, 580, 720, 480},
    {"Zub", 560, 600, 480, 500},
    {"Zub", 700, 760, 620, 640},
    {"Zub", 640, 700, 580, 600},
    {"Steam Export", 760, 820, 620, 600},
    {"Zub", 638, 620, 590, 520},
    {"Zub", 428, 520, 390, 460},
}};

bool is_open(const EditorUi& ui, ToolWindowKind kind) {
  switch (kind) {
    case ToolWindowKind::new_asset: return ui.new_asset.has_value();
    case ToolWindowKind::rename_asset: return ui.rename_request.has_value();
    case ToolWindowKind::delete_asset: return ui.delete_confirm_path.has_value();
    case ToolWindowKind::project_settings: return ui.project_settings_open;
    case ToolWindowKind::torvel_manager: return ui.torvel_manager_open;
    case ToolWindowKind::hook_manager: return ui.hook_manager_open;
    case ToolWindowKind::torvel_settings: return ui.torvel_settings_open;
    case ToolWindowKind::store_publishing: return ui.store_publishing_open;
    case ToolWindowKind::export_window: return ui.export_window_open;
    case ToolWindowKind::steam_export: return ui.steam_export_open;
    case ToolWindowKind::new_project_wizard: return ui.wizard_open;
    case ToolWindowKind::shortcut_help: return ui.help_open;
  }
  return false;
}

// The panels of later work: a heading and a close button, so the window can be left.
void stand_in(EditorUi& ui, ToolWindowKind kind, std::string_view heading) {
  ImGui::PushFont(ui::font(ui::TextStyle::heading));
  ImGui::TextUnformatted(heading.data(), heading.data() + heading.size());
  ImGui::PopFont();
  ImGui::Spacing();
  if (ImGui::Button("Close")) close_tool_window(ui, kind);
}

}  // namespace

const ToolWindowInfo& tool_window_info(ToolWindowKind kind) { return infos[static_cast<std::size_t>(kind)]; }

std::vector<ToolWindowKind> open_tool_windows(const EditorUi& ui) {
  std::vector<ToolWindowKind> out;
  for (std::size_t i = 0; i < tool_window_kind_count; ++i)
    if (is_open(ui, static_cast<ToolWindowKind>(i))) out.push_back(static_cast<ToolWindowKind>(i));
  return out;
}

void close_tool_window(EditorUi& ui, ToolWindowKind kind) {
  switch (kind) {
    case ToolWindowKind::new_asset: ui.new_asset.reset(); break;
    case ToolWindowKind::rename_asset: ui.rename_request.reset(); break;
    case ToolWindowKind::delete_asset: ui.delete_confirm_path.reset(); break;
    case ToolWindowKind::project_settings: ui.project_settings_open = false; break;
    case ToolWindowKind::torvel_manager: ui.torvel_manager_open = false; break;
    case ToolWindowKind::hook_manager: ui.hook_manager_open = false; break;
    case ToolWindowKind::torvel_settings: ui.torvel_settings_open = false; break;
    case ToolWindowKind::store_publishing: ui.store_publishing_open = false; break;
    case ToolWindowKind::export_window: ui.export_window_open = false; break;
    case ToolWindowKind::steam_export: ui.steam_export_open = false; break;
    case ToolWindowKind::new_project_wizard: ui.wizard_open = false; break;
    case ToolWindowKind::shortcut_help: ui.help_open = false; break;
  }
}

void tool_window_ui(EditorState& state, EditorUi& ui, ToolWindowKind kind) {
  switch (kind) {
    case ToolWindowKind::new_asset:
      new_asset_dialog(state, ui, ui.new_asset, !ui::light_theme());
      return;
    case ToolWindowKind::rename_asset: return stand_in(ui, kind, "Rename");
    case ToolWindowKind::delete_asset: return stand_in(ui, kind, "Delete");
    case ToolWindowKind::project_settings: return stand_in(ui, kind, "Project Settings");
    case ToolWindowKind::torvel_manager: return stand_in(ui, kind, "Torvels");
    case ToolWindowKind::hook_manager: return stand_in(ui, kind, "Hooks");
    case ToolWindowKind::torvel_settings: return stand_in(ui, kind, "Torvel Settings");
    case ToolWindowKind::store_publishing: return stand_in(ui, kind, "Publish");
    case ToolWindowKind::export_window: return stand_in(ui, kind, "Export");
    case ToolWindowKind::steam_export: return stand_in(ui, kind, "Steam Export");
    case ToolWindowKind::new_project_wizard: return stand_in(ui, kind, "New Project");
    case ToolWindowKind::shortcut_help: return stand_in(ui, kind, "Shortcuts");
  }
}

}  // namespace zub::editor
