#pragma once
// Model and sprite of a scene entity, and the interface document attached to one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zub/core/math.hpp"

namespace zub::gamesys {

// Built-in meshes, in declaration order.
enum class MeshShape : std::uint8_t { Cube, Sphere, Plane, Quad, Cylinder, Torus, Pyramid };
using MeshKind = MeshShape;

struct Model {
  static constexpr std::string_view type_name = "zub_gamesys::Model";
  MeshShape mesh = MeshShape::Cube;  // used when mesh_asset is empty
  std::string mesh_asset;            // project path of a model asset
  std::string animation;             // clip of the model asset to play
  float animation_speed = 1.0f;      // a negative rate counts as 0
  bool animation_loop = true;
  bool animation_enabled = true;
  Vec4 color{0.76f, 0.66f, 1.0f, 1.0f};
  std::string texture;
  std::string fragment_shader;  // compiled ".spv" replacing the built-in shading
  bool unlit = false;
  bool visible = true;
  // The animation clock in seconds; no record carries it (none after reading).
  std::optional<double> animation_time;
  friend bool operator==(const Model&, const Model&) = default;
};

struct Sprite {
  static constexpr std::string_view type_name = "zub_gamesys::Sprite";
  Vec2 size{1.0f, 1.0f};
  Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
  std::string texture;
  bool flip_x = false;
  bool flip_y = false;
  bool visible = true;
  friend bool operator==(const Sprite&, const Sprite&) = default;
};

struct InterfaceAttachment {
  static constexpr std::string_view type_name = "zub_gamesys::InterfaceAttachment";
  std::string asset;  // project path of the interface document
  friend bool operator==(const InterfaceAttachment&, const InterfaceAttachment&) = default;
};

}  // namespace zub::gamesys
