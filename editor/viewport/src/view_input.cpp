/*
 * Pairs a view rectangle with its combined camera matrix and turns gesture settings into numbers
 * for pointer queries.
 */
#include "zub/editor/viewport/view_input.hpp"

namespace zub::editor::viewport {

ViewContext make_view_context(const UiRect& rect, render::SceneView view) {
  ViewContext c{rect, std::move(view), {}};
  c.view_proj = c.view.projection * c.view.view;
  return c;
}

int gesture_button_index(GestureButton b) {
  switch (b) {
    // ImGui's numbering puts right at 1 and middle at 2.
    case GestureButton::left: return 0;
    case GestureButton::middle: return 2;
    case GestureButton::right: return 1;
  }
  return 0;
}

std::uint8_t gesture_modifier_choice(GestureModifier m) { return static_cast<std::uint8_t>(m); }

}  // namespace zub::editor::viewport
