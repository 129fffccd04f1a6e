// The left panel: Objects/Assets tabs and the scene hierarchy.

#include <imgui.h>

#include <algorithm>
#include <unordered_set>

#include "zub/editor/hierarchy/hierarchy.hpp"
#include "zub/editor/interface_editor/panels.hpp"
#include "zub/editor/menus/buttons.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/kept_value.hpp"
#include "zub/editor/ui/search.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::hierarchy {
namespace {

// The rows of the last frame and what they were made from; an idle frame reuses them.
struct RowsCache {
  const World* world = nullptr;
  std::uint64_t serial = 0, changes = 0, entities = 0;
  std::unordered_set<Entity> collapsed;
  std::string query;
  std::vector<HierarchyRow> rows;
};

// Any inserted, removed or mutably reached component anywhere makes the rows anew.
const std::vector<HierarchyRow>& rows_of(EditorState& state, const EditorUi& ui, const std::string& query) {
  static const ImGuiID cache_id = ui::make_id("hierarchy_rows_cache", std::string_view{});
  const World& world = state.world();
  RowsCache& c = ui::kept_value<RowsCache>(cache_id);
  if (c.world != &world || c.serial != state.world_serial || c.changes != world.component_changes() ||
      c.entities != world.entity_count() || c.query != query || c.collapsed != ui.collapsed_entities) {
    c.rows = hierarchy_rows(world, ui.collapsed_entities, query);
    c.world = &world;
    c.serial = state.world_serial;
    c.changes = world.component_changes();
    c.entities = world.entity_count();
    c.query = query;
    c.collapsed = ui.collapsed_entities;
  }
  return c.rows;
}

void scene_hierarchy(EditorUi& ui, EditorState& state) {
  std::vector<HierarchyAction> actions;
  objects_panel_header(state.playing, actions);
  ui::vspace(4);
  std::string query = ui::search_query_lower(ui.search_query);
  const std::vector<HierarchyRow>& rows = rows_of(state, ui, query);
  if (!query.empty() && rows.empty()) ui::label("No matching objects.", {13, ui::role_colour(ui::Role::muted_text)});
  ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::SetNextWindowContentSize({std::max(avail.x, 64.0f), 0});
  if (ImGui::BeginChild("##hierarchy_scroll", {std::max(avail.x, 64.0f), std::max(avail.y, 64.0f)}, false))
    hierarchy_tree(rows, state, ui, actions);
  ImGui::EndChild();
  apply_hierarchy_actions(state, ui, actions);
}

}  // namespace

void hierarchy_panel(EditorUi& ui, EditorState& state, void (*assets_view)(EditorState&, EditorUi&)) {
  const bool show_objects = ui.objects_open;
  const bool show_assets = ui.assets_open;
  if (show_objects && show_assets) {
    if (ui::choice_chip("Objects", !ui.left_dock_on_assets)) ui.left_dock_on_assets = false;
    // A sound dragged over the tab opens the Objects view so it can land on an object.
    if (const ImGuiPayload* p = ImGui::GetDragDropPayload();
        p && p->IsDataType("zub_sound") && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
      ui.left_dock_on_assets = false;
    ImGui::SameLine();
    if (ui::choice_chip("Assets", ui.left_dock_on_assets)) ui.left_dock_on_assets = true;
    ImGui::Separator();
  }
  if (show_assets && (ui.left_dock_on_assets || !show_objects)) {
    ui::panel_caption("ASSETS");
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - ImGui::GetFrameHeight(), 0.0f));
    menus::add_asset_button(state, ui);
    ui::vspace(2);
    if (ImGui::BeginChild("assets", {0, 0}, false) && assets_view) assets_view(state, ui);
    ImGui::EndChild();
    return;
  }
  if (!show_objects) return;
  // An open interface document lists its elements here (the interface editor's part).
  if (ui.interface_document) {
    interface_editor::interface_element_list(ui, state);
    return;
  }
  scene_hierarchy(ui, state);
}

}  // namespace zub::editor::hierarchy
