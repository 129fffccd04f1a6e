/*
 * Draws the project menu and acts on the entry clicked in that same pass. The wizard, settings,
 * manager and publish entries change their windows' state directly, while opening or switching a
 * project is only queued in ui.requests. The Hook Manager and Publish entries are drawn only while
 * their Torvels are active, and the recent projects come last.
 */
#include <imgui.h>

#include <algorithm>

#include "zub/editor/hook_host/hook_manager_window.hpp"
#include "zub/editor/hook_host/store_publish.hpp"
#include "zub/editor/torvel_manager/torvel_manager.hpp"
#include "zub/editor/torvel_manager/torvel_settings.hpp"
#include "zub/editor/menus/menus.hpp"
#include "zub/editor/shell/form_pieces.hpp"
#include "zub/editor/shell/new_project.hpp"
#include "zub/editor/shell/settings.hpp"
#include "zub/editor/shell/shell_helpers.hpp"
#include "zub/editor/shell/standins.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor {

namespace {

// Matches the whole ID against the active list on each call, so an entry follows the list at the
// next draw.
bool has_torvel(std::string_view id) {
  const auto& torvels = active_torvels();
  return std::any_of(torvels.begin(), torvels.end(), [&](const TorvelInfo& t) { return t.id == id; });
}

}  // namespace

void project_menu(EditorState& state, EditorUi& ui) {
  const bool project = state.project.has_value();
  if (menus::menu_entry("New project\xE2\x80\xA6")) open_new_project_wizard(ui, default_projects_folder());
  ui::mark_last_item("new_project_menu");
  if (menus::menu_entry("Open project\xE2\x80\xA6"))
    ui.requests.push_back(EditorRequest{EditorRequest::Kind::open_project_dialog, {}, {}, false});
  ImGui::Separator();
  menus::menu_opener(menus::MenuOpener{"View", ui::soft_button_spec(), {}, {}}, [&] { menus::view_menu(state, ui); });
  if (menus::menu_entry("Project settings\xE2\x80\xA6", project)) {
    open_project_settings(project_settings_slot(), state);
    // Taken from the slot, not from the click: if opening leaves the slot empty, the window is not
    // marked open.
    ui.project_settings_open = project_settings_slot().has_value();
  }
  // The click is held so that the tooltip call directly follows its entry, before the manager
  // opens.
  const bool torvels = menus::menu_entry("Torvel Manager\xE2\x80\xA6", project);
  ui::tooltip_on_hover("Install and update Torvels (extensions) for this project");
  // The open routines refuse without a project themselves.
  if (torvels) open_torvel_manager(torvel_manager_state(), state);
  if (has_torvel("zub.hook-manager")) {
    const bool hooks = menus::menu_entry("Hook Manager\xE2\x80\xA6", project);
    ui::mark_last_item("project_hook_manager");
    ui::tooltip_on_hover("Install and update platform Hooks such as Steam");
    if (hooks) open_hook_manager(hook_manager_window_state(), state);
  }
  if (has_torvel("zub.publish") && menus::menu_entry("Publish\xE2\x80\xA6", project)) store_publish_form().open = true;
  torvel_settings_entries(state, torvel_settings_slot(), manifests_of(active_torvels()));
  // Leaving here also skips the separator, which would otherwise end the menu with nothing below
  // it.
  if (ui.recent_projects.empty()) return;
  ImGui::Separator();
  const std::size_t shown = std::min(ui.recent_projects.size(), welcome_recent_shown);
  for (std::size_t i = 0; i < shown; ++i) {
    const std::filesystem::path folder = ui.recent_projects[i];
    // Two folders can have the same display name; the index keeps their ImGui IDs apart.
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = menus::menu_entry(project_display_name(folder));
    ImGui::PopID();
    ui::tooltip_on_hover(folder.string());
    // Only queued, so the list is not changed by this click while the loop still walks it.
    if (clicked) ui.requests.push_back(EditorRequest{EditorRequest::Kind::switch_project, folder, {}, false});
  }
}

}  // namespace zub::editor
