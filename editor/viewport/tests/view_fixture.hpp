#pragma once
// Views for the viewport tests: the editor camera looking at the origin along −z.

#include "zub/editor/state.hpp"
#include "zub/editor/viewport/view_input.hpp"

namespace zub::editor::viewport::testing {

inline const UiRect test_rect{{0, 0}, {800, 600}};

inline EditorCamera front_camera(float distance = 10, Vec3 target = {}) {
  EditorCamera c;
  c.target = target;
  c.yaw = 0;
  c.pitch = 0;
  c.distance = distance;
  return c;
}

inline ViewContext view_of(const EditorCamera& camera, const UiRect& rect = test_rect) {
  float w = rect.max.x - rect.min.x, h = rect.max.y - rect.min.y;
  return make_view_context(rect, editor_scene_view(camera, w / std::max(h, 1.0f)));
}

}  // namespace zub::editor::viewport::testing
