#pragma once
// What the Scene View panel hands every tool each frame: the pointer response of the
// whole view, its rectangle and the editor camera's view record.

#include <cstdint>
#include <optional>

#include "zub/core/math.hpp"
#include "zub/editor/controls.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/viewport/view_math.hpp"

namespace zub::editor::viewport {

struct ViewResponse {
  bool hovered = false;
  bool clicked = false;       // a click completed over the view this frame
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  std::optional<Vec2> pointer;  // the interaction position
};

struct ViewContext {
  UiRect rect;
  render::SceneView view;
  Mat4 view_proj;  // projection × view
};
ViewContext make_view_context(const UiRect& rect, render::SceneView view);

// FrameInput's button number of a gesture button: left 0, right 1, middle 2.
int gesture_button_index(GestureButton button);
std::uint8_t gesture_modifier_choice(GestureModifier modifier);

}  // namespace zub::editor::viewport
