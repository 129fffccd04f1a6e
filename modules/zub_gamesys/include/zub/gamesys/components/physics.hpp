#pragma once
// Colliders, rigid bodies and paths of scene entities.

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "zub/core/math.hpp"

namespace zub::gamesys::physics {

struct BoxShape {
  Vec3 size{1.0f, 1.0f, 1.0f};  // edge lengths along x, y, z
  friend bool operator==(const BoxShape&, const BoxShape&) = default;
};
struct SphereShape {
  float radius = 0.5f;
  friend bool operator==(const SphereShape&, const SphereShape&) = default;
};
struct CapsuleShape {
  float height = 1.0f;
  float radius = 0.5f;
  friend bool operator==(const CapsuleShape&, const CapsuleShape&) = default;
};
struct CylinderShape {
  float height = 1.0f;
  float radius = 0.5f;
  friend bool operator==(const CylinderShape&, const CylinderShape&) = default;
};

// Index 0 Box, 1 Sphere, 2 Capsule, 3 Cylinder.
using ColliderShape = std::variant<BoxShape, SphereShape, CapsuleShape, CylinderShape>;

// Collision layers the physics bridge knows; layers read from files are clamped to it.
inline constexpr std::uint8_t max_collider_layer = 31;

struct Collider {
  static constexpr std::string_view type_name = "zub_gamesys::physics::Collider";
  ColliderShape shape = BoxShape{};
  Vec3 offset;  // of the shape from the entity's position
  bool trigger = false;
  float friction = 0.6f;
  float restitution = 0.1f;
  std::uint8_t layer = 0;  // 0 to max_collider_layer
  friend bool operator==(const Collider&, const Collider&) = default;
};

enum class BodyKind : std::uint8_t { Dynamic, Kinematic, Static };

struct RigidBody {
  static constexpr std::string_view type_name = "zub_gamesys::physics::RigidBody";
  BodyKind kind = BodyKind::Dynamic;
  float mass = 1.0f;
  float gravity_scale = 1.0f;
  float linear_damping = 0.0f;
  float angular_damping = 0.05f;
  bool lock_rotation = false;
  bool lock_2d = false;
  bool ccd = false;
  friend bool operator==(const RigidBody&, const RigidBody&) = default;
};

enum class PathLoop : std::uint8_t { Once, Loop, PingPong };

struct PathFollow {
  static constexpr std::string_view type_name = "zub_gamesys::physics::PathFollow";
  std::vector<Vec3> points;
  float speed = 3.0f;
  PathLoop mode = PathLoop::Once;
  bool playing = true;
  bool face_direction = true;
  bool smooth = true;
  friend bool operator==(const PathFollow&, const PathFollow&) = default;
};

}  // namespace zub::gamesys::physics
