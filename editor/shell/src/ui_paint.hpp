#pragma once
// Dear ImGui's frame output handed to a window's interface painter.

#include <imgui.h>

#include "zub/core/error.hpp"
#include "zub/editor/shell/editor_app.hpp"
#include "zub/render/ui_painter.hpp"

namespace zub::editor {

inline constexpr std::uint64_t font_texture_id = 1;

void gather_meshes(const ImDrawData& data, PaintScratch& out);
// A hash of everything a frame's draw lists paint: display rectangle and scale, every
// list's vertices and indices, and each command's clip rectangle, texture and range.
// Two frames with the same fingerprint (and the same textures) paint the same picture.
std::uint64_t draw_data_fingerprint(const ImDrawData& data);
// The current context's font atlas and the logo, uploaded when the painter lacks them.
Result<void> upload_ui_textures(render::UiPainter& painter);

}  // namespace zub::editor
