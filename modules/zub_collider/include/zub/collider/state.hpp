#pragma once
// The collision module's physics state: the Bullet world plus the bookkeeping that
// ties its bodies to entities, and the per-frame operations on it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zub/collider/service.hpp"
#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/resource/project_config.hpp"

namespace zub::collider {

namespace engine {
class Engine;
}

// Names one body and its one collider in the engine; 0 is never used.
using EngineHandle = std::uint32_t;

struct BodyPose {
  Vec3 translation;
  Quat rotation;
};

struct PhysicsEntry {
  std::optional<std::uint64_t> heightfield_hash;  // terrain colliders: the terrain's hash at creation
  BodyPose pose;                                  // last pose given to or read from the body
  gamesys::physics::Collider collider_snapshot;
  EngineHandle body = 0;
  EngineHandle collider_handle = 0;
  std::optional<gamesys::physics::RigidBody> body_snapshot;
  Vec3 world_scale;  // at creation; x carries the determinant's sign
  bool write_back = false;
  // The world matrix `pose` was last taken from or written as: while the entity's
  // GlobalTransform still holds it, its body needs no look.
  Mat4 matrix;
};

// Change counts of the storages that decide which entities are wanted and what their
// snapshots hold, as a full synchronisation last saw them.
struct SyncMark {
  const ecs::World* world = nullptr;
  std::array<std::uint64_t, 6> changes{};
  std::size_t entries = 0;
  bool enabled = false;
  bool complete = false;  // every wanted entity got its engine objects
};

struct EntityHasher {
  std::size_t operator()(const ecs::Entity& e) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t{e.generation} << 32) | e.index);
  }
};

bool entity_less(const ecs::Entity& a, const ecs::Entity& b);

class PhysicsState final : public PhysicsService {
 public:
  PhysicsState();
  ~PhysicsState() override;

  std::optional<Vec3> linear_velocity(ecs::Entity e) const override;
  void set_linear_velocity(ecs::Entity e, Vec3 v) override;
  std::optional<Vec3> angular_velocity(ecs::Entity e) const override;
  void set_angular_velocity(ecs::Entity e, Vec3 v) override;
  void apply_impulse(ecs::Entity e, Vec3 impulse) override;
  void add_force(ecs::Entity e, Vec3 force) override;
  std::optional<PhysicsHit> raycast(Vec3 origin, Vec3 direction, float max_distance,
                                    std::optional<ecs::Entity> excluded) const override;
  std::optional<PhysicsHit> raycast_layers(Vec3 origin, Vec3 direction, float max_distance,
                                           std::optional<ecs::Entity> excluded, std::uint32_t mask) const override;
  std::vector<ecs::Entity> overlap_sphere(Vec3 centre, float radius, std::optional<ecs::Entity> excluded,
                                          std::uint32_t mask) const override;
  std::optional<PhysicsHit> sphere_cast(Vec3 origin, Vec3 direction, float radius, float max_distance,
                                        std::optional<ecs::Entity> excluded, std::uint32_t mask) const override;
  std::vector<ecs::Entity> contacts(ecs::Entity e) const override;
  // overlap_sphere into a list the caller keeps, so that a query per particle allocates nothing once warm.
  void overlap_sphere_into(Vec3 centre, float radius, std::optional<ecs::Entity> excluded, std::uint32_t mask,
                           std::vector<ecs::Entity>& out) const;
  void suspend_gravity(ecs::Entity e, bool suspended) override;
  void queue_body_command(ecs::Entity e, const BodyCommand& command) override { pending.emplace_back(e, command); }
  Vec3 gravity() const override { return gravity_setting; }
  void set_gravity(Vec3 g) override { gravity_setting = g; }

  PhysicsState* as_physics_state() override { return this; }
  const PhysicsState* as_physics_state() const override { return this; }

  // Seconds spent inside Bullet's own step since creation (for measurements).
  double engine_seconds() const;
  // Bodies in the engine: one per collider.
  std::size_t body_count() const;

  std::unique_ptr<engine::Engine> engine;
  // By entity through a sparse index, the entries themselves in one dense array: a
  // frame walks them in order and finds an entity's entry without hashing.
  ecs::SparseSet<PhysicsEntry> entries;
  std::unordered_set<ecs::Entity, EntityHasher> forced;  // received add_force since the last step
  std::vector<std::pair<ecs::Entity, BodyCommand>> pending;
  Vec3 gravity_setting{0.0f, -9.81f, 0.0f};
  Vec3 step_gravity{0.0f, -9.81f, 0.0f};
  float accumulator = 0.0f;
  float fixed_dt = 1.0f / 60.0f;
  bool enabled = false;
  std::uint64_t steps_run = 0;  // fixed steps since creation

  SyncMark sync_mark;
  std::vector<ecs::Entity> unwritten;  // moved bodies whose entity could not take the pose yet

  // Reused by step_physics so that a frame allocates nothing once warm.
  std::vector<ecs::Entity> scratch_entities;
  struct PoseWrite {
    ecs::Entity entity;
    PhysicsEntry* entry = nullptr;
    BodyPose pose;
  };
  std::vector<PoseWrite> scratch_writes;
  mutable std::vector<EngineHandle> scratch_handles;  // for overlap queries
};

std::unique_ptr<PhysicsState> new_physics_state();

// Sets `enabled`, `gravity` and `fixed_dt` (rate kept within 10..1000 steps a second).
void apply_physics_settings(PhysicsState& state, const resource::PhysicsSection& section);

// Removes every engine object and empties CollisionEvents; settings stay.
void reset_physics(ecs::World& world);

void remove_physics_objects(PhysicsState& state, ecs::Entity e);

// Creates, updates and removes engine objects to match the store, then applies the
// pending body commands.
void sync_physics(PhysicsState& state, ecs::World& world);

// Copies changed simulated poses of dynamic bodies into the entities' transforms.
void write_back_poses(PhysicsState& state, ecs::World& world);

// Runs whole fixed steps covering `delta` (at most five) and returns their events.
std::vector<CollisionEvent> step_physics(PhysicsState& state, float delta);
// Takes a frame's events list that is done with: the largest is kept (within a bound)
// for a later step_physics to fill, of any world, instead of new room.
void keep_spare_events(std::vector<CollisionEvent>&& events);

void apply_body_command(PhysicsState& state, ecs::Entity e, const BodyCommand& command);

// The body of the system "collision_step".
void collision_step_run(ecs::World& world);

}  // namespace zub::collider
