/*
 * Draws the row of chips that choose what the main view shows and turns clicks on them into
 * changes of EditorUi and EditorState. main_view_tabs draws the row from left to right: the two
 * scene views, the preview, the open script with its Edit chip, the script tabs, and a label for a
 * diagram or interface. Game View and Scene View lead to the same scene and differ in
 * state.game_camera. Closing a script tab goes through close_script_tab_of, except that unsaved
 * edits leave the path in ui.closing_script_tab instead.
 */
#include "zub/editor/shell/main_view_tabs.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include "zub/editor/asset_kinds.hpp"
#include "zub/editor/assets/preview_view.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/editor/installed_torvels_cache.hpp"
#include "zub/editor/viewport/cinematics.hpp"

namespace zub::editor {

namespace {

using ui::Role;

void return_to_scene(EditorUi& ui, EditorState& state, bool game_camera) {
  // Unsaved interface edits stop the switch before anything changes, so the view and the camera
  // both stay as they were.
  if (ui.interface_document && ui.interface_document->dirty()) {
    state.set_status("Save or revert the current interface before returning to the scene.");
    return;
  }
  // Its edits are already saved; closing writes nothing. The element tree's texts go with it.
  ui.interface_document.reset();
  show_scene_in_main_view(ui, state);
  state.game_camera = game_camera;
}

// A script tab's ×: one with unsaved edits is shown and the close asks first.
void close_from_strip(EditorUi& ui, EditorState& state, std::size_t index) {
  // Copied, since the calls below can change script_tabs and leave a reference into it dangling.
  const std::string path = state.script_tabs[index].path;
  if (!state.script_tabs[index].dirty()) return close_script_tab_of(ui, state, path);
  if (!(ui.preview_mode && ui.open_tab && ui.open_tab->path == path)) open_in_main_view(ui, state, path);
  ui.closing_script_tab = path;
}

// The open script tabs, as code editors show them: each selects its script, its ×
// (or the close gesture's button) closes it.
void script_tab_strip(EditorUi& ui, EditorState& state, const ui::TextSpec& spec) {
  // Clicks are noted by index and carried out after the loop, because closing a tab inside it
  // would shift the entries still to be drawn.
  std::optional<std::size_t> select, close;
  int close_button = ImGuiMouseButton_Middle;
  switch (state.controls.gestures.close_script_tab) {
    case GestureButton::left: close_button = ImGuiMouseButton_Left; break;  // the chip's own click selects
    case GestureButton::middle: close_button = ImGuiMouseButton_Middle; break;
    case GestureButton::right: close_button = ImGuiMouseButton_Right; break;
  }
  for (std::size_t i = 0; i < state.script_tabs.size(); ++i) {
    const ScriptTab& tab = state.script_tabs[i];
    // A script that is open for reading but not being edited lights no tab here.
    const bool shown = ui.preview_mode && ui.open_tab && ui.open_tab->path == tab.path && ui.open_tab->editing;
    // The chip shows the last path part, so "scripts/ai/patrol.txt" reads "patrol.txt"; the full
    // path is in the tooltip.
    const std::size_t slash = tab.path.rfind('/');
    std::string name = slash == std::string::npos ? tab.path : tab.path.substr(slash + 1);
    if (tab.dirty()) name += " \u2022";
    // ImGui derives ids from labels, so without the index two equal file names, and the × buttons,
    // would collide.
    ImGui::PushID(static_cast<int>(i));
    ImGui::SameLine();
    if (ui::choice_chip(name, shown, !state.playing, spec)) select = i;
    ui::mark_last_item(fmt::format("script_tab:{}", tab.path));
    ui::tooltip_on_hover(tab.path);
    // IsItemHovered asks about the item drawn last, so this test has to stay ahead of the ×
    // button.
    if (close_button != ImGuiMouseButton_Left && ImGui::IsItemHovered() && ImGui::IsMouseReleased(close_button))
      close = i;
    ImGui::SameLine(0, 2);
    if (ui::soft_button("\u00d7")) close = i;
    ui::mark_last_item(fmt::format("script_tab_close:{}", tab.path));
    ImGui::PopID();
  }
  // When one frame brings both, closing wins over selecting.
  if (close) close_from_strip(ui, state, *close);
  else if (select) open_in_main_view(ui, state, state.script_tabs[*select].path);
}

}  // namespace

// A script being edited in the open tab is closed by ending its editing; otherwise the stored tab
// is dropped. A path with no tab changes nothing.
void close_script_tab_of(EditorUi& ui, EditorState& state, std::string_view path) {
  if (ui.open_tab && ui.open_tab->path == path && ui.open_tab->editing)
    assets::set_text_editing(*ui.open_tab, state, false, true);
  else if (auto tab = state.script_tab_of(path))
    state.close_script_tab(*tab);
}

bool scene_shown(const EditorUi& ui) { return !ui.preview_mode && !ui.interface_document && !ui.diagram_in_main; }

void main_view_tabs(EditorUi& ui, EditorState& state) {
  // Read before any click is handled, so both scene chips are drawn from the same state and a
  // click on them shows there in the next frame.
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
    // The last previewed file is reopened while it still exists; otherwise preview mode starts
    // without opening a file.
    if (ui.preview_path && state.project && resource::resource_exists(state.project->resources, *ui.preview_path)) {
      // Copied because open_in_main_view could assign ui.preview_path while still reading its
      // argument.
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

  if (!state.script_tabs.empty()) {
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    script_tab_strip(ui, state, tab);
  }

  const ui::TextSpec strong{13, ui::role_colour(Role::scene_text), ui::FontFamily::semibold};
  // Diagram and interface have no chip in this row, so a label names them. A diagram goes first
  // when both are set.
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
