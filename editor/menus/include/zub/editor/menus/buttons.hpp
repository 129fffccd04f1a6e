#pragma once
// Small buttons of the header bar and the panel captions: undo and redo, the assets
// caption's "+" and the New menu's "Object" opener. Each draws at the cursor.

#include <functional>
#include <string_view>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::menus {

// "↶" / "↷": the open interface document's text history when there is one, else the
// scene history. Greyed while `enabled` is false.
void undo_button(bool enabled, EditorState& state, InterfaceDocument* document);
void redo_button(bool enabled, EditorState& state, InterfaceDocument* document);

// The accent, frameless "+" of a panel caption, opening `contents`.
void plus_menu_button(std::string_view id, std::string_view tooltip, std::string_view mark, bool enabled,
                      const std::function<void()>& contents);

// The accent "+" of the ASSETS caption (mark "assets_plus"); it opens `create_menu`.
void add_asset_button(EditorState& state, EditorUi& ui);

// "Object": a submenu inside a menu, else a menu button; greyed while `enabled` is false.
void object_menu_button(bool enabled, const std::function<void()>& contents);

}  // namespace zub::editor::menus
