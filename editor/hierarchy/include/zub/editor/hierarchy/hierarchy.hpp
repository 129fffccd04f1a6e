#pragma once
// The Objects view: the scene as a tree of rows. The panel builds the rows, the tree
// draws them and collects HierarchyAction records, and the panel applies the records
// after the whole tree is drawn, in the order pushed (a committed rename is the one
// direct write).
//
//   std::vector<HierarchyRow> rows = hierarchy_rows(world, ui.collapsed_entities, query);
//   std::vector<HierarchyAction> actions;
//   hierarchy_tree(rows, state, ui, actions);
//   apply_hierarchy_actions(state, ui, actions);

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include <imgui.h>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/menus/menus.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::hierarchy {

struct HierarchyRow {
  std::string name;
  std::string_view icon;
  Entity entity;
  std::uint64_t depth = 0;
  std::uint64_t sibling_index = 0;
  std::optional<Entity> parent;
  bool has_children = false;
};

// The index of a Move that means "after the last one".
inline constexpr std::uint64_t after_last = std::numeric_limits<std::uint64_t>::max();

namespace action {
struct Select { std::optional<Entity> entity; };
struct AddChild { std::uint8_t kind = 0; std::optional<Entity> parent; };
struct Delete { Entity entity; };
struct Duplicate { Entity entity; };
struct Move { Entity entity; std::optional<Entity> parent; std::uint64_t index = after_last; };
struct BeginRename { Entity entity; };
struct SelectAndFrame { Entity entity; };
struct ToggleExpanded { Entity entity; };
struct DropAsset { Entity entity; std::string path; };
struct SaveAsFab { Entity entity; };
struct SetEnabled { Entity entity; bool enabled = true; };
}  // namespace action

// The variant index is the action's tag (Select 0 ... SetEnabled 10).
using HierarchyAction =
    std::variant<action::Select, action::AddChild, action::Delete, action::Duplicate, action::Move,
                 action::BeginRename, action::SelectAndFrame, action::ToggleExpanded, action::DropAsset,
                 action::SaveAsFab, action::SetEnabled>;

// --- rules ---

// The row glyph of the object's kind label ("CAMERA" 🎥 ... "EMPTY" ○).
std::string_view kind_icon(std::string_view kind_label);

// The rows in pre-order: roots in root order, each followed by its visible subtree.
// `query` is trimmed and lower-cased; when it is not empty the rows are filtered (each
// match keeps its ancestors) and folded rows are opened.
std::vector<HierarchyRow> hierarchy_rows(const World& world, const std::unordered_set<Entity>& collapsed,
                                         std::string_view query);

// 0.45 when the entity or an ancestor carries Inactive, else 1.
float row_dim_factor(const World& world, Entity entity);

// Where in the row a drop lands: f = (pointer y - top) / max(height, 1).
float drop_fraction(float pointer_y, float row_top, float row_height);
// The Move for an entity dropped on a row at fraction f; none when it is the row's
// own entity or the editor is playing.
std::optional<action::Move> drop_on_row(const World& world, const HierarchyRow& row, Entity dragged, float f,
                                        bool playing);

// The actions of a primary click on a row at pointer x (x0 is the row's indented left).
void row_click_actions(const HierarchyRow& row, float pointer_x, float x0, bool searching, bool double_click,
                       bool playing, std::vector<HierarchyAction>& out);

// Takes the open rename and writes its trimmed text as the Name; blank text, or an
// object without a Name, keeps what it had.
// Opens the rename field on the entity with its display name; a rename already open
// is dropped, and the field asks for the focus again.
void begin_rename(EditorState& state, Entity entity);
void commit_rename(EditorState& state);
void cancel_rename(EditorState& state);

// The fourteen kinds of the add-object menus, in menu order.
using AddObjectEntry = menus::ObjectKindEntry;
inline std::span<const AddObjectEntry> add_object_entries() { return menus::object_kind_entries(); }
// "Add " + name, the label in the hierarchy's own add menu.
std::string add_root_label(const AddObjectEntry& entry);

// Applies the actions in the order pushed.
void apply_hierarchy_actions(EditorState& state, EditorUi& ui, std::span<const HierarchyAction> actions);

// --- drawing (ImGui, one UiContext bound) ---

void hierarchy_tree(std::span<const HierarchyRow> rows, EditorState& state, EditorUi& ui,
                    std::vector<HierarchyAction>& actions);
void object_context_menu(std::vector<HierarchyAction>& actions, Entity entity, EditorState& state);
// The row's object edit items: Add child, Rename, Duplicate, Save as Fab, Delete.
void hierarchy_object_menu(bool enabled, std::vector<HierarchyAction>& actions, Entity entity,
                           const Controls& controls);
// The fourteen kinds as entries; a click pushes AddChild with the kind and the parent
// (none from the panel's "+").
void new_object_kind_menu(std::vector<HierarchyAction>& actions, std::optional<Entity> parent = std::nullopt);
void add_child_menu(std::vector<HierarchyAction>& actions, Entity entity);
// The empty area's menu: the same kinds labelled "Add ...", adding roots.
void add_root_menu(std::vector<HierarchyAction>& actions);
// The accent "+" at the right of the OBJECTS caption: the new-object kinds menu as a
// menu button, or as a submenu inside another menu.
void add_object_button(bool enabled, std::vector<HierarchyAction>& actions);
// The add-object button inside an id scope of its own, so that it can sit in another
// panel beside the Objects view's; enabled while `playing` is false.
void add_object_scope(bool playing, std::vector<HierarchyAction>& actions);
void objects_panel_header(bool playing, std::vector<HierarchyAction>& actions);
// The left panel: tabs, then the Objects view (or the element list of an open
// interface document) or the Assets view. `assets_view` draws the Assets view's body.
void hierarchy_panel(EditorUi& ui, EditorState& state, void (*assets_view)(EditorState&, EditorUi&) = nullptr);

// Colours of the tree, by theme.
struct TreeColours {
  ImU32 arrow, icon, icon_selected, name, name_selected, drag_fill;
};
const TreeColours& tree_colours(bool light);

}  // namespace zub::editor::hierarchy
