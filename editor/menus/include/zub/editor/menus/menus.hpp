#pragma once
// The editor's popup menus. Each function is the content of an open menu popup,
// drawn every frame while it is open; an entry acts in the frame it is clicked and
// closes its menu, also when the action is refused (the refusal goes to the status
// line). The panels own the buttons that open them.
//
//   if (ImGui::BeginPopup("header_new_popup")) {
//     menus::header_new_menu(state, ui);
//     ImGui::EndPopup();
//   }

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/gamesys/components/rig.hpp"

namespace zub::editor::menus {

// --- data ---

// A kind of new object (the `add_object` numbering) and its label.
struct ObjectKindEntry {
  std::uint8_t kind;
  std::string_view name;
};
// The fourteen kinds of the add-object menus in menu order: "Empty", the built-in
// meshes Cube, Sphere, Pyramid, Plane, Cylinder, Torus, Quad, then Sprite to Sound.
std::span<const ObjectKindEntry> object_kind_entries();

struct RigVolumeTemplate {
  std::string_view label;
  gamesys::rig::RigShape shape;
  std::string_view base_name;
};
std::span<const RigVolumeTemplate> rig_volume_templates();

// One row of the View menu as it shows this frame.
struct ViewRow {
  View view;
  std::string_view label;
  bool checked = false;
  bool enabled = true;
};
// Objects to the assistant; the assistant is left out while the open project has it
// switched off. A checked row is enabled only while two or more views are shown.
std::vector<ViewRow> view_rows(const EditorUi& ui, const EditorState& state);

// The panels whose dragged sizes "Default" forgets, in that order.
inline constexpr std::array<const char*, 6> shell_panel_ids = {"hierarchy", "inspector", "diagram",
                                                               "console",   "game_view", "quib"};
// "Default" of the View menu: the left column with both lists, the Inspector and the
// Game View shown, the rest hidden, every shell panel back at its default size.
void restore_default_layout(EditorUi& ui, EditorState& state);

// --- entries ---

// A menu entry; true in the frame it is clicked (never while disabled). Clicking
// closes the menu and every menu it sits in.
bool menu_entry(std::string_view label, bool enabled = true);

// A menu opener: inside a menu a submenu that opens to the side, elsewhere a button
// that opens its popup below it. `label` may carry an "##id".
struct MenuOpener {
  std::string_view label;
  ui::ButtonSpec look;  // the button's text style and frame; `enabled` greys it
  std::string_view tooltip;
  std::string_view mark;  // UI mark of the opener, if any
};
void menu_opener(const MenuOpener& opener, const std::function<void()>& contents);

// --- menus ---

// "Scene…", "Script…", "Interface…", then the "Object" submenu (greyed while playing).
void header_new_menu(EditorState& state, EditorUi& ui);
// The fourteen kinds; a click adds the object to the open scene in front of the view.
void add_object_menu(EditorState& state);
// "New script…", "New scene…", "New Interface…", "Import files…" (only with a project).
void create_menu(EditorState& state, EditorUi& ui);
// One entry per rig volume template; a click adds the volume to the rig and selects it.
void rig_volume_shape_menu(EditorState& state, Entity rig);
// A checkbox per view row, then "Default".
void view_menu(EditorState& state, EditorUi& ui);

}  // namespace zub::editor::menus
