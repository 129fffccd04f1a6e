#pragma once
// The interface editor's panels around the canvas: the toolbar, the header with the
// path and the latest error, the source view, the editing surface that the main view
// shows while a document is open, the INTERFACE PROPERTIES form of the right panel,
// and the element list with its palette in the left panel.
//
//   if (ui.interface_document) interface_editing_surface(state, ui, main_view_rect);

#include <string>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/ui/rect.hpp"

namespace zub::editor::interface_editor {

// Canvas / Source, Live Preview, Undo (mark "interface_undo"), Redo and Revert; an item
// that would pass `right_edge` (screen x) starts a new line.
void interface_toolbar(InterfaceDocument& doc, EditorState& state, float right_edge = 1e30f);
// The path (with " *" while edited), the toolbar and one line of the latest error.
void interface_editor_header(InterfaceDocument& doc, EditorState& state, ui::UiRect rect);
// The markup in a multi-line field in a scroll area clipped to `rect`; true when changed.
bool interface_source_view(std::string& source, ui::UiRect rect);
// The whole editing surface in `rect`: header, then the source view or the canvas.
void interface_editing_surface(EditorState& state, EditorUi& ui, ui::UiRect rect);

// The right panel's INTERFACE PROPERTIES side for the open document.
void interface_properties_panel(EditorUi& ui, EditorState& state);
// The five "+ ..." buttons; `editable` comes from the element list.
void interface_palette(bool editable, std::set<std::string, std::less<>>& collapsed, InterfaceDocument& doc);
// The left panel's INTERFACE view: caption, palette, "Remove selected" and the tree.
void interface_element_list(EditorUi& ui, EditorState& state);

}  // namespace zub::editor::interface_editor
