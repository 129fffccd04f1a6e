#pragma once
// What the rest of the engine sees of physics: the service interface held as a
// resource, the results of its queries, and the collision events of the last step.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"

namespace zub::collider {

class PhysicsState;

enum class BodyCommandKind : std::uint8_t {
  SetLinearVelocity = 0,
  SetAngularVelocity = 1,
  ApplyImpulse = 2,
  AddForce = 3,
};

struct BodyCommand {
  BodyCommandKind kind = BodyCommandKind::SetLinearVelocity;
  Vec3 vector;
  friend bool operator==(const BodyCommand&, const BodyCommand&) = default;
};

struct PhysicsHit {
  ecs::Entity entity;
  float distance = 0.0f;  // along the normalised direction
  Vec3 point;             // world space
  Vec3 normal;            // world space, away from the hit collider
};

inline constexpr std::uint32_t all_layers = 0xFFFFFFFFu;

// Scripts, diagrams, paths, fog and the editor reach physics only through this.
// Body requests for entities without engine objects yet are kept until the next
// synchronisation; queries answer nothing rather than fail.
class PhysicsService {
 public:
  virtual ~PhysicsService() = default;

  virtual std::optional<Vec3> linear_velocity(ecs::Entity e) const = 0;
  virtual void set_linear_velocity(ecs::Entity e, Vec3 v) = 0;
  virtual std::optional<Vec3> angular_velocity(ecs::Entity e) const = 0;
  virtual void set_angular_velocity(ecs::Entity e, Vec3 v) = 0;
  virtual void apply_impulse(ecs::Entity e, Vec3 impulse) = 0;
  virtual void add_force(ecs::Entity e, Vec3 force) = 0;
  virtual std::optional<PhysicsHit> raycast(Vec3 origin, Vec3 direction, float max_distance,
                                            std::optional<ecs::Entity> excluded) const = 0;
  virtual std::optional<PhysicsHit> raycast_layers(Vec3 origin, Vec3 direction, float max_distance,
                                                   std::optional<ecs::Entity> excluded,
                                                   std::uint32_t mask) const = 0;
  // Sorted by entity, each once; trigger colliders count.
  virtual std::vector<ecs::Entity> overlap_sphere(Vec3 centre, float radius, std::optional<ecs::Entity> excluded,
                                                  std::uint32_t mask) const = 0;
  virtual std::optional<PhysicsHit> sphere_cast(Vec3 origin, Vec3 direction, float radius, float max_distance,
                                                std::optional<ecs::Entity> excluded, std::uint32_t mask) const = 0;
  // Entities touching or overlapping `e`, sorted.
  virtual std::vector<ecs::Entity> contacts(ecs::Entity e) const = 0;
  virtual void suspend_gravity(ecs::Entity e, bool suspended) = 0;
  // A body request that waits for the next synchronisation even when the entity already
  // has its engine objects: scripts read the old velocities until the next step.
  virtual void queue_body_command(ecs::Entity e, const BodyCommand& command) {
    switch (command.kind) {
      case BodyCommandKind::SetLinearVelocity: set_linear_velocity(e, command.vector); break;
      case BodyCommandKind::SetAngularVelocity: set_angular_velocity(e, command.vector); break;
      case BodyCommandKind::ApplyImpulse: apply_impulse(e, command.vector); break;
      case BodyCommandKind::AddForce: add_force(e, command.vector); break;
    }
  }
  virtual Vec3 gravity() const = 0;
  virtual void set_gravity(Vec3 g) = 0;

  // The collision module's own implementation, or null for any other.
  virtual PhysicsState* as_physics_state() { return nullptr; }
  virtual const PhysicsState* as_physics_state() const { return nullptr; }
};

// The world's resource: owns the one service object.
struct Physics {
  static constexpr std::string_view type_name = "zub_collider::Physics";
  std::unique_ptr<PhysicsService> service;

  PhysicsService* operator->() const { return service.get(); }
};

struct CollisionEvent {
  ecs::Entity entity_a;
  ecs::Entity entity_b;
  Vec3 point;   // world space; zero without contact data
  Vec3 normal;  // from entity_a towards entity_b; zero without contact data
  float impulse = 0.0f;
  bool started = false;  // false: the contact or overlap ended
  bool trigger = false;  // at least one collider is a trigger
};

// The events of the last run of collision_step, replaced as a whole every run.
struct CollisionEvents {
  static constexpr std::string_view type_name = "zub_gamesys::physics::CollisionEvents";
  std::vector<CollisionEvent> events;
};

}  // namespace zub::collider
