#include "zub/editor/shell/main_view_tabs.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "zub/editor/asset_kinds.hpp"
#include "zub/editor/assets/preview_view.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/installed_torvels_cache.hpp"
#include "zub/editor/viewport/cinematics.hpp"

namespace zub::editor {

namespace {

using ui::Role;

void return_to_scene(EditorUi& ui, EditorState& state, bool game_camera) {
  if (ui.interface_document && ui.interface_document->dirty()) {
    state.set_status("Save or revert the current interface before returning to the scene.");
    return;
  }
  // Its edits are already saved; closing writes nothing. The element tree's texts go with it.
  ui.interface_document.reset();
  show_scene_in_main_view(ui, state);
  state.game_camera = game_camera;
}

}  // namespace

bool scene_shown(const EditorUi& ui) { return !ui.preview_mode && !ui.interface_document && !ui.diagram_in_main; }

void main_view_tabs(EditorUi& ui, EditorState& state) {
  const bool shown = scene_shown(ui);
  const ui::TextSpec tab{13};
  bool game = ui::choice_chip("Game View", shown && state.game_camera, true, tab);
  ui::tooltip_on_hover("What the game's camera sees");
  ui::mark_last_item("return_game_view");
  ImGui::SameLine();
  bool scene = ui::choice_chip("Scene View", shown && !state.game_camera, true, tab);
  ui::tooltip_on_hover("The editor: free camera, selection and gizmos (also while playing)");
  ui::mark_last_item("scene_view");
  if (game) return_to_scene(ui, state, true);
  if (scene) return_to_scene(ui, state, false);

  ImGui::SameLine();
  bool preview = ui::choice_chip("Preview", ui.preview_mode, !state.playing, tab);
  ui::mark_last_item("open_preview");
  if (preview && !ui.preview_mode) {
    if (ui.preview_path && state.project && resource::resource_exists(state.project->resources, *ui.preview_path)) {
      std::string path = *ui.preview_path;
      open_in_main_view(ui, state, path);
    } else {
      ui.preview_mode = true;
      ui.game_input_captured = false;
    }
  }

  if (ui.open_tab && is_script_path(ui.open_tab->path)) {
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    ui::label(ui.open_tab->path, {12, ui::role_colour(Role::muted_text)});
    ImGui::SameLine();
    if (ui::choice_chip("Edit", ui.open_tab->editing, true, tab))
      assets::set_text_editing(*ui.open_tab, state, !ui.open_tab->editing);
  }

  const ui::TextSpec strong{13, ui::role_colour(Role::scene_text), ui::FontFamily::semibold};
  if (ui.diagram_in_main) {
    ImGui::SameLine();
    ui::label("Diagram View", strong);
  } else if (!ui.preview_mode && ui.interface_document) {
    ImGui::SameLine();
    ui::label("Interface", strong);
  }
  if (const auto listed = lock_enabled_torvel_ids(state); viewport::cinematics_available(listed)) {
    ImGui::SameLine();
    viewport::show_cinematic_menu(state, ui, listed, installed_torvel_manifests());
  }
}

}  // namespace zub::editor
