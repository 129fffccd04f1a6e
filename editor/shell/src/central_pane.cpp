/*
 * Picks what fills the centre of the main window: a diagram wins over preview mode, and preview
 * mode without an open tab gives only its hint.
 */
#include "zub/editor/shell/central_pane.hpp"

namespace zub::editor {

CentralContent central_content(const EditorUi& ui) {
  if (ui.diagram_in_main) return CentralContent::diagram;
  if (ui.preview_mode && ui.open_tab) return CentralContent::preview;
  if (ui.preview_mode) return CentralContent::preview_hint;
  return CentralContent::viewport;
}

void reset_view_input(EditorUi& ui) {
  ui.main_view_rect = Rect{};
  ui.main_view_hovered = false;
  ui.main_view_dragging = false;
  ui.game_input_captured = false;
}

}  // namespace zub::editor
