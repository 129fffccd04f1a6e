/*
 * Builds the popup menus from two primitives: menu_entry draws a clickable row, menu_opener a row
 * or button that leads to further contents. The menu functions run each frame while their popup is
 * open and turn a click into a call on the editor state, a dialog or a queued request. Constant
 * tables drive the object and rig volume menus, while view_rows works out the View menu afresh
 * from the open flags on each call.
 */
#include "zub/editor/menus/menus.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "zub/editor/menus/buttons.hpp"
#include "zub/editor/new_asset.hpp"
#include "zub/editor/rig_volumes.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/panels.hpp"
#include "zub/gamesys/records/tables.hpp"

namespace zub::editor::menus {

namespace {

constexpr std::string_view mesh_name(gamesys::MeshShape shape) {
  return json::Enum<gamesys::MeshShape>::names[static_cast<std::size_t>(shape)];
}

// Looks only at the flags of the window being drawn into; menu_opener chooses between submenu and
// button by the result.
bool inside_menu() {
  return (ImGui::GetCurrentWindow()->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu)) != 0;
}

void refuse_without_project(EditorState& state) { state.set_status("Open or create a project first (Project menu)"); }

// "Script…" and "New script…": their own project check, then the dialog for a script.
void new_script(EditorState& state, EditorUi& ui) {
  if (!state.project) return refuse_without_project(state);
  open_new_asset_modal(state, ui, NewAssetKind::script);
}

}  // namespace

std::span<const ObjectKindEntry> object_kind_entries() {
  using gamesys::MeshShape;
  // The kind is stored in each row because the menu position does not give it: Pyramid is the
  // fourth row but kind 6. Static storage keeps the returned span valid after the call.
  static constexpr ObjectKindEntry entries[] = {
      {7, "Empty"},
      {0, mesh_name(MeshShape::Cube)},
      {1, mesh_name(MeshShape::Sphere)},
      {6, mesh_name(MeshShape::Pyramid)},
      {2, mesh_name(MeshShape::Plane)},
      {4, mesh_name(MeshShape::Cylinder)},
      {5, mesh_name(MeshShape::Torus)},
      {3, mesh_name(MeshShape::Quad)},
      {9, "Sprite"},
      {10, "Camera"},
      {11, "Camera (2D)"},
      {12, "Light"},
      {13, "Terrain"},
      {14, "Sound"},
  };
  return entries;
}

std::span<const RigVolumeTemplate> rig_volume_templates() {
  using namespace gamesys::rig;
  static const RigVolumeTemplate templates[] = {
      {"Sphere (joint)", RigSphere{0.08f}, "Sphere"},
      {"Capsule (limb)", RigCapsule{0.06f, 0.3f}, "Capsule"},
      {"Box (torso)", RigBox{{0.3f, 0.25f, 0.2f}}, "Box"},
  };
  return templates;
}

std::vector<ViewRow> view_rows(const EditorUi& ui, const EditorState& state) {
  const bool with_assistant = assistant_available(state);
  const bool friendly = !state.project || state.project->config.quib.friendly;
  // A list in a closed left column counts as hidden even if its own flag is still set.
  const bool left = ui.left_dock_open;
  std::vector<ViewRow> rows = {
      {View::objects, "Objects", left && ui.objects_open},
      {View::assets, "Assets", left && ui.assets_open},
      {View::inspector, "Inspector", ui.inspector_open},
      {View::diagram, "Diagram", state.diagram_open},
      {View::game_view, "Game View", ui.main_view_open},
      {View::console, "Console", state.console_open},
  };
  if (with_assistant) rows.push_back({View::quib, friendly ? "Quib" : "Editor Assistant", state.assistant_open});
  // Counted as toggle_view counts, so the menu and its refusal agree.
  const bool several = open_view_count(ui, state) >= 2;
  // With only the Inspector shown, its row is checked and greyed, so the last view can't be
  // switched off here, while the unchecked rows stay clickable.
  for (ViewRow& r : rows) r.enabled = !r.checked || several;
  return rows;
}

void restore_default_layout(EditorUi& ui, EditorState& state) {
  ui.left_dock_open = true;
  ui.objects_open = true;
  ui.assets_open = true;
  ui.left_dock_on_assets = false;
  ui.inspector_open = true;
  ui.main_view_open = true;
  state.diagram_open = false;
  state.console_open = false;
  state.assistant_open = false;
  for (const char* id : shell_panel_ids) ui::forget_panel_size(id);
}

bool menu_entry(std::string_view label, bool enabled) {
  std::string owned(label);
  bool clicked = ImGui::MenuItem(owned.c_str(), nullptr, false, enabled);
  // Has to follow the MenuItem directly, since it logs the last item's rectangle. The label is cut
  // at "##"; without one, find gives npos and substr keeps it whole.
  ui::log_drawn_text({std::string(label.substr(0, label.find("##"))), ui::DrawnKind::button, 13, 0,
                      ui::last_item_rect(), enabled});
  return clicked && enabled;
}

void menu_opener(const MenuOpener& opener, const std::function<void()>& contents) {
  std::string label(opener.label);
  const bool enabled = opener.look.enabled;
  auto describe = [&](ui::UiRect r) {
    ui::log_drawn_text({std::string(opener.label.substr(0, opener.label.find("##"))), ui::DrawnKind::button,
                        opener.look.text.points, opener.look.text.colour, r, enabled});
    if (!opener.mark.empty())
      if (ui::UiContext* ctx = ui::current_ui()) ui::record_ui_mark(*ctx, opener.mark, r);
  };
  if (inside_menu()) {
    // An open submenu has begun its own window, so the entry's rectangle is taken first.
    ImVec2 at = ImGui::GetCursorScreenPos();
    ui::UiRect entry{{at.x, at.y}, {at.x + ImGui::GetContentRegionAvail().x, at.y + ImGui::GetTextLineHeight()}};
    if (opener.look.text.colour) ImGui::PushStyleColor(ImGuiCol_Text, opener.look.text.colour);
    bool open = ImGui::BeginMenu(label.c_str(), enabled);
    // Popped before contents() runs, so that a coloured opener does not tint the submenu's
    // entries, and on both paths, so that the colour stack stays balanced.
    if (opener.look.text.colour) ImGui::PopStyleColor();
    if (!open) {
      describe(ui::last_item_rect());
      if (!opener.tooltip.empty()) ui::tooltip_on_hover(opener.tooltip);
      return;
    }
    // Logged before contents(), so the opener precedes its entries in the text log. EndMenu is
    // called only on this path, as ImGui requires.
    describe(entry);
    contents();
    ImGui::EndMenu();
    return;
  }
  bool clicked = ui::button(label, opener.look);
  ui::UiRect r = ui::last_item_rect();
  if (!opener.mark.empty()) ui::mark_last_item(opener.mark);
  if (!opener.tooltip.empty()) ui::tooltip_on_hover(opener.tooltip);
  // Built from the whole label, so "+##assets_plus" gives "+##assets_plus##menu". Openers with the
  // same visible text in one window need different parts after "##", or they would share a popup.
  const std::string popup = label + "##menu";
  if (clicked) ImGui::OpenPopup(popup.c_str());
  // Applies to the BeginPopup below, so it must come before it: a button whose bottom edge is at y
  // 20 gets its popup at y 24.
  ImGui::SetNextWindowPos({r.min.x, r.max.y + 4}, ImGuiCond_Appearing);
  if (ImGui::BeginPopup(popup.c_str())) {
    contents();
    ImGui::EndPopup();
  }
}

void header_new_menu(EditorState& state, EditorUi& ui) {
  // The click is kept until the entry is marked: mark_last_item refers to the last item, and
  // opening the dialog first could change which item that is.
  bool scene = menu_entry("Scene\xE2\x80\xA6");
  ui::mark_last_item("header_new_scene");
  if (scene) open_new_asset_modal(state, ui, NewAssetKind::scene);
  bool script = menu_entry("Script\xE2\x80\xA6");
  ui::mark_last_item("header_new_script");
  if (script) new_script(state, ui);
  if (menu_entry("Interface\xE2\x80\xA6")) open_new_asset_modal(state, ui, NewAssetKind::interface);
  ImGui::Separator();
  object_menu_button(!state.playing, [&] { add_object_menu(state); });
}

void add_object_menu(EditorState& state) {
  for (const ObjectKindEntry& e : object_kind_entries())
    if (menu_entry(e.name)) state.add_object(e.kind, std::nullopt);
}

void create_menu(EditorState& state, EditorUi& ui) {
  bool script = menu_entry("New script\xE2\x80\xA6");
  ui::mark_last_item("new_script_item");
  if (script) new_script(state, ui);
  bool scene = menu_entry("New scene\xE2\x80\xA6");
  ui::mark_last_item("new_scene_item");
  if (scene) open_new_asset_modal(state, ui, NewAssetKind::scene);
  bool interface = menu_entry("New Interface\xE2\x80\xA6");
  ui::mark_last_item("new_interface_item");
  if (interface) open_new_asset_modal(state, ui, NewAssetKind::interface);
  // Greyed without a project, whereas the three entries above stay clickable and answer with a
  // refusal in the status line.
  bool import = menu_entry("Import files\xE2\x80\xA6", state.project.has_value());
  ui::tooltip_on_hover("Sounds, sprites, 3D models, scripts, scenes and diagrams. You can also drag files onto Zub.");
  if (import) {
    EditorRequest request;
    request.kind = EditorRequest::Kind::import_files_dialog;
    ui.requests.push_back(std::move(request));
  }
}

void rig_volume_shape_menu(EditorState& state, Entity rig) {
  for (const RigVolumeTemplate& t : rig_volume_templates())
    if (menu_entry(t.label)) add_rig_volume(state, rig, t.shape, t.base_name);
}

void view_menu(EditorState& state, EditorUi& ui) {
  // The rows are a snapshot taken before the loop, so a toggle does not change the rows still to
  // be drawn; their checks and greying catch up in the next frame.
  for (const ViewRow& row : view_rows(ui, state)) {
    // The box shows a copy: only toggle_view shows or hides the view.
    bool checked = row.checked;
    if (ui::checkbox(row.label, checked, row.enabled)) toggle_view(ui, state, row.view);
  }
  ImGui::Separator();
  bool reset = menu_entry("Default");
  ui::tooltip_on_hover("Restore the default panel layout");
  if (reset) restore_default_layout(ui, state);
}

}  // namespace zub::editor::menus
