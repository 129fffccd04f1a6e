#pragma once
// Path following: entities with a PathFollow move along its points (world
// positions), by setting a dynamic body's velocity, by moving a solid collider with
// ray casts that stop it short of other colliders, or by moving the transform.
// Progress is kept per entity in a PathState.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/physics.hpp"

namespace zub::path {

inline constexpr float no_best_distance = std::numeric_limits<float>::max();

struct PathState {
  static constexpr std::string_view type_name = "zub_path::PathState";
  std::size_t index = 0;             // sampled point being approached
  std::uint64_t points_hash = 0;     // of the sampled list this progress belongs to
  std::int32_t direction = 1;        // +1 or -1 through the list
  float best_distance = no_best_distance;  // closest to the target since it became the target
  float stall_time = 0;              // seconds without coming closer
  bool finished = false;             // a Once path reached its end
  bool released = false;             // the idle branch let go of the body
  friend bool operator==(const PathState&, const PathState&) = default;
};

// The points actually followed: the raw points, or a uniform Catmull-Rom curve
// through them when `smooth` is set and there are more than two.
std::vector<Vec3> sample_path_curve(const gamesys::physics::PathFollow& path);

// FNV-1a over the 32-bit patterns of every coordinate.
std::uint64_t path_points_hash(const std::vector<Vec3>& points);

// The system (Update, pausable).
void follow_paths(ecs::World& world);

// Every path starts from its beginning again.
void reset_path_progress(ecs::World& world);

}  // namespace zub::path
