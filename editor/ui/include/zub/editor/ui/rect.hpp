#pragma once
// A screen rectangle in points by its corners, y growing downwards.

#include "zub/core/math.hpp"

namespace zub::editor::ui {

struct UiRect {
  Vec2 min;
  Vec2 max;
  Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  bool contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
  friend bool operator==(const UiRect&, const UiRect&) = default;
};

}  // namespace zub::editor::ui
