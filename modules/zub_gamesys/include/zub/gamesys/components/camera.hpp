#pragma once
// Camera of a scene entity, with its projection (a tagged union in scene files).

#include <cstdint>
#include <string_view>
#include <variant>

#include "zub/core/math.hpp"

namespace zub::gamesys {

// Vertical field of view in degrees; near and far clip distances.
struct Perspective {
  float fov_y = 50.0f;
  float near = 0.05f;
  float far = 500.0f;
  friend bool operator==(const Perspective&, const Perspective&) = default;
};

// Full height of the view volume in world units; near and far clip distances.
struct Orthographic {
  float height = 10.0f;
  float near = 0.05f;
  float far = 500.0f;
  friend bool operator==(const Orthographic&, const Orthographic&) = default;
};

// Index 0 Perspective, 1 Orthographic.
using Projection = std::variant<Perspective, Orthographic>;

struct Camera {
  static constexpr std::string_view type_name = "zub_gamesys::Camera";
  Projection projection = Perspective{};
  Vec4 clear_color{0.063f, 0.063f, 0.09f, 1.0f};
  bool active = true;  // may be chosen as the scene's camera
  friend bool operator==(const Camera&, const Camera&) = default;
};

}  // namespace zub::gamesys
