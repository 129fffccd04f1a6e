#pragma once
// The Scene View and Game View panel: the picture, its captions and the camera
// inset, and the host of every viewport tool. It hands the tools the pointer in a
// fixed order and paints their overlays in a fixed order.

#include <cstdint>
#include <optional>

#include "zub/editor/terrain_tools/sculpt.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/viewport/move_gizmo.hpp"
#include "zub/editor/viewport/path_sketch.hpp"

namespace zub::editor::viewport {

// What the tools keep between frames, in the window's UI memory.
struct ViewportTools {
  GizmoDrag gizmo;
  CanvasSketch sketch;
  std::optional<std::uint8_t> pending_placement;  // an object waiting for its placing click
  float drag_distance = 0;
  bool was_dragged = false;
  terrain_tools::SculptLatch sculpt;  // the flatten height of the stroke under way
};
ViewportTools& viewport_tools(ui::UiContext& ui);

// The light-viewport flag: overlays take their light colours over a light picture.
bool light_viewport(const EditorState& state);

// The camera inset's picture size for a view width: 0.3 of it within 180..420, at 16:9.
Vec2 camera_inset_size(float view_width);

// Fills the space left in the current window (ImGui, one UiContext bound).
void viewport_panel(EditorState& state, EditorUi& ui, float pixels_per_point);

}  // namespace zub::editor::viewport
