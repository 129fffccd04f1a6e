#pragma once
// The Assets view's rules as plain functions: which categories show with which files,
// what a tile says, the texture action, and the texts of the rename and delete windows.
// Drawing is in assets_view.hpp; these never touch the UI toolkit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/editor/asset_kinds.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::assets {

// --- categories ---

// The kind the category's "+" creates: Scripts, Scenes and Interface; none elsewhere.
std::optional<NewAssetKind> category_create_kind(std::string_view label);
// "script", "scene", "Interface": the word after "New " in the "+" hover text.
std::string_view new_asset_word(NewAssetKind kind);
// "group_new_script", "group_new_scene", "group_new_interface".
std::string_view new_asset_mark(NewAssetKind kind);

struct CategoryFiles {
  const AssetKind* kind = nullptr;
  // In the project list's order; views into the list handed to shown_categories.
  std::vector<std::string_view> files;
};
// The categories the list shows, in table order, with their files. While searching,
// only files that match (on the path or the category's label) and only categories
// that keep some; otherwise every category with files, and Scenes, Scripts,
// Interface and Models always.
std::vector<CategoryFiles> shown_categories(const std::vector<std::string>& project_files, bool searching,
                                            std::string_view query);
// The toolkit memory key of a category's open state: one while searching, one otherwise.
std::string category_state_key(std::string_view label, bool searching);

// --- tiles ---

// The text after the last "/" (the whole path when there is none).
std::string_view display_name(std::string_view path);
// A model placed directly (.obj or .zmodel, any letter case); others are imported.
bool placeable_model(std::string_view path);
// Scenes keep paths as JSON text, which holds only UTF-8: a file whose name is not
// UTF-8 is renamed before a scene can use it. Reports that and answers false for such
// a path.
bool usable_in_scene(EditorState& state, std::string_view path);
// The tile's hover text for its category.
std::string tile_tooltip(std::string_view label, std::string_view path);

// --- the tile menu ---

// "Use as selected object's texture" is offered only for non-SVG sprites.
bool texture_entry_shown(std::string_view label, std::string_view path);
// Puts the path on the selected object's Sprite, else its Model, with the status line
// saying what happened.
void use_as_texture(EditorState& state, std::string_view path);
// Opens the rename window on the path (the name field holds the file stem, selected)
// and clears an earlier failure.
void request_rename(EditorUi& ui, std::string_view path);
void request_delete(EditorUi& ui, std::string_view path);

// --- rename and delete windows ---

struct RenameParts {
  std::string folder_label;  // "sprites/ui/", or empty at the project root
  std::string suffix;        // ".png" with its letter case, or empty
};
RenameParts rename_parts(std::string_view path);
// "In sprites/ui/" or "In the project folder".
std::string location_line(std::string_view folder_label);
// "", " · 1 reference updated" or " · N references updated".
std::string references_note(std::uint64_t count);
// "Renamed to villain.png · 3 references updated", and how many documents kept
// their old references because they could not be read back.
std::string rename_status(std::string_view new_path, std::uint64_t references, std::size_t not_updated);

// What the rename window does on confirm: the checks, `rename_file`, and the updates
// of the open interface document, the preview and the status line. A failure stays
// in `ui.rename_error` with the name selected again.
void confirm_rename(EditorState& state, EditorUi& ui);
// What the delete window does on confirm.
void confirm_delete(EditorState& state, EditorUi& ui);
// Closing either window without acting.
void cancel_rename(EditorUi& ui);
void cancel_delete(EditorUi& ui);


}  // namespace zub::editor::assets
