/*
 * Undo and redo are drawn here directly and act on a click at once. The two menu buttons only fill
 * in a MenuOpener and hand it to menu_opener, which decides between popup and submenu. Menu
 * contents are passed as callbacks, which run only while the menu is open.
 */
#include "zub/editor/menus/buttons.hpp"

#include <fmt/format.h>

#include "zub/editor/menus/menus.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::menus {

void undo_button(bool enabled, EditorState& state, InterfaceDocument* document) {
  bool clicked = ui::soft_button("\xE2\x86\xB6", enabled);
  // Comes before the early return so that the tooltip shows on hover, not just in the frame of a
  // click.
  ui::tooltip_on_hover(fmt::format("Undo ({})", shortcut_text(state.controls, Shortcut::undo)));
  if (!clicked) return;
  if (document) interface_undo(*document);
  else state.undo();
}

void redo_button(bool enabled, EditorState& state, InterfaceDocument* document) {
  bool clicked = ui::soft_button("\xE2\x86\xB7", enabled);
  ui::tooltip_on_hover(fmt::format("Redo ({})", shortcut_text(state.controls, Shortcut::redo)));
  if (!clicked) return;
  if (document) interface_redo(*document);
  else state.redo();
}

void plus_menu_button(std::string_view id, std::string_view tooltip, std::string_view mark, bool enabled,
                      const std::function<void()>& contents) {
  // The id is also the label, and only the part before "##" is displayed: "+##assets_plus" shows
  // "+".
  MenuOpener plus{id, {}, tooltip, mark};
  plus.look.text = {14, ui::role_colour(ui::Role::accent)};
  plus.look.enabled = enabled;
  plus.look.frameless = true;
  plus.look.padding = ImGui::GetStyle().FramePadding;
  menu_opener(plus, contents);
}

void add_asset_button(EditorState& state, EditorUi& ui) {
  plus_menu_button("+##assets_plus", "Add an asset", "assets_plus", true, [&] { create_menu(state, ui); });
}

void object_menu_button(bool enabled, const std::function<void()>& contents) {
  MenuOpener opener{"Object", ui::soft_button_spec(enabled), {}, {}};
  opener.look.enabled = enabled;
  menu_opener(opener, contents);
}

}  // namespace zub::editor::menus
