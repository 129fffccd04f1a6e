#pragma once
// What the central pane shows, by priority: a diagram file picked in the asset
// browser, the selected asset's preview, the preview hint, else the viewport. Only the
// viewport routes input; every other content resets it.

#include <cstdint>

#include "zub/editor/editor_ui.hpp"

namespace zub::editor {

enum class CentralContent : std::uint8_t { diagram, preview, preview_hint, viewport };

CentralContent central_content(const EditorUi& ui);
// No input reaches a viewport that was not drawn this frame.
void reset_view_input(EditorUi& ui);

}  // namespace zub::editor
