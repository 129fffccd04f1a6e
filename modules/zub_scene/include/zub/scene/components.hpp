#pragma once
// The seven hierarchy components. Parent and Children are written only by the
// hierarchy operations (hierarchy.hpp), which keep them consistent: c's Parent is p
// exactly when c is listed once in p's Children, a Children list is never empty, and
// Parent links never loop. A plain World::despawn does not keep this; every reader
// tolerates a Parent or a child entry naming a dead entity.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/entity.hpp"

namespace zub::scene {

using ecs::Entity;

// Placement relative to the parent (to the world for a root).
struct Transform {
  static constexpr std::string_view type_name = "zub_scene::Transform";
  Vec3 translation{0, 0, 0};
  Quat rotation{0, 0, 0, 1};
  Vec3 scale{1, 1, 1};
  friend bool operator==(const Transform&, const Transform&) = default;
};

// The world matrix: the ancestors' local matrices times the entity's own.
struct GlobalTransform {
  static constexpr std::string_view type_name = "zub_scene::GlobalTransform";
  Mat4 matrix;
  friend bool operator==(const GlobalTransform&, const GlobalTransform&) = default;
};

// Display name; need not be unique.
struct Name {
  static constexpr std::string_view type_name = "zub_scene::Name";
  std::string value;
  friend bool operator==(const Name&, const Name&) = default;
};

struct Parent {
  static constexpr std::string_view type_name = "zub_scene::Parent";
  Entity entity;
  friend bool operator==(const Parent&, const Parent&) = default;
};

// The children in sibling order.
struct Children {
  static constexpr std::string_view type_name = "zub_scene::Children";
  std::vector<Entity> entities;
  friend bool operator==(const Children&, const Children&) = default;
};

// The entity and its whole subtree are switched off.
struct Inactive {
  static constexpr std::string_view type_name = "zub_scene::Inactive";
  friend bool operator==(const Inactive&, const Inactive&) = default;
};

// Position among the roots; ignored on an entity with a Parent. Missing sorts last.
struct RootOrder {
  static constexpr std::string_view type_name = "zub_scene::RootOrder";
  std::uint32_t value = 0;
  friend bool operator==(const RootOrder&, const RootOrder&) = default;
};

}  // namespace zub::scene
