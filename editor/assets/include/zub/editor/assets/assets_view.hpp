#pragma once
// The Assets view: the category list with its headers and tiles, the tiles' actions
// and menu, and the rename and delete windows. Drawn once per frame on the UI thread.
//
//   hierarchy::hierarchy_panel(ui, state, assets::assets_view);
//   assets::rename_asset_window(state, ui);   // the tool window's body

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/editor/asset_kinds.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::assets {

// The "+" of a category header; a click opens the new-asset window for the kind.
void asset_group_new_button(EditorState& state, EditorUi& ui, NewAssetKind kind);

// One category's header row: arrow, icon, name, count and (for a creatable kind) "+".
// True when the arrow was clicked this frame.
bool asset_category_header(const AssetKind& kind, std::size_t count, bool open, EditorState& state, EditorUi& ui);

// The body of the Assets view's scroll area.
void asset_category_list(EditorState& state, bool searching, std::string_view query, EditorUi& ui,
                         const std::optional<std::string>& scene_path);

// The tiles of one category, with everything a tile does.
void asset_browser(std::span<const std::string_view> files, const AssetKind& kind, EditorUi& ui,
                   const std::optional<std::string>& scene_path, EditorState& state);

// The entries of a tile's menu.
void asset_context_menu(std::string_view label, std::string_view path, EditorState& state, EditorUi& ui);

// The Assets view as the left panel draws it, searching by the header's search text.
void assets_view(EditorState& state, EditorUi& ui);

// --- what tiles do ---

// Opens the scene of a scene tile (saving the open one first when it changed).
void switch_scene(EditorState& state, EditorUi& ui, std::string_view path);
// Spawns the Fab at the editor camera's target and selects its first entity.
void place_fab(EditorState& state, std::string_view path);
// Adds a previewed sprite, sound or model to the scene.
void place_asset(EditorState& state, EditorUi& ui, std::string_view label, std::string_view path);
// Rasterises an SVG sprite into a PNG under sprites/ (an identical one is reused);
// the PNG's project path.
Result<std::string> rasterise_svg_sprite(EditorState& state, std::string_view path);
// After a scene switch or a placement: the interface document, the preview and the
// diagram take-over end.
void reset_views(EditorState& state, EditorUi& ui);

// --- windows ---

// The rename window's body while `ui.rename_request` is set; Enter in the name field
// confirms and Escape cancels when no popup is open over it.
void rename_asset_window(EditorState& state, EditorUi& ui);
// The delete window's body while `ui.delete_confirm_path` is set.
void delete_asset_window(EditorState& state, EditorUi& ui);

}  // namespace zub::editor::assets
