#pragma once
// A thin owner of one Bullet dynamics world, speaking in the engine's own value
// types. Every body carries exactly one collider, so one handle names both.
// Nothing here knows entities: the bridge maps handles to them.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "handle_table.hpp"
#include "room.hpp"
#include "zub/core/math.hpp"

class btCollisionObject;
class btCollisionShape;
class btRigidBody;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btDbvtBroadphase;
class btOverlappingPairCache;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;
class btPersistentManifold;
struct btDbvt;

namespace zub::collider::engine {

class Broadphase;
class Dispatcher;
struct ShapeKey;
struct SharedShape;
class DynamicsWorld;
class PairCache;
struct PairLook;

// 0 is never handed out; handles are not reused, so a stale one finds nothing.
using Handle = std::uint32_t;

enum class BodyType : std::uint8_t { Dynamic, Kinematic, Fixed };

struct Pose {
  Vec3 translation;
  Quat rotation;
};

struct BodyDesc {
  BodyType type = BodyType::Kinematic;
  Pose pose;
  std::uint32_t user_index = 0;
  std::uint32_t user_generation = 0;
  float gravity_scale = 1.0f;
  float linear_damping = 0.0f;
  float angular_damping = 0.0f;
  bool lock_rotation = false;
  bool lock_2d = false;
  bool ccd = false;
};

struct Cuboid {
  Vec3 half_extents;
};
struct Ball {
  float radius = 0.5f;
};
// Segment along local y from -half_height to +half_height, swept by radius.
struct CapsuleY {
  float half_height = 0.0f;
  float radius = 0.5f;
};
struct CylinderY {
  float half_height = 0.5f;
  float radius = 0.5f;
};
// n x n samples in row order (row along z); spans extent_x by extent_z around the
// origin, heights multiplied by height_scale. `heights` holds exactly n * n finite values.
struct Heightfield {
  std::uint32_t n = 2;
  std::vector<float> heights;
  float extent_x = 1.0f;
  float extent_z = 1.0f;
  float height_scale = 1.0f;
};
using Shape = std::variant<Cuboid, Ball, CapsuleY, CylinderY, Heightfield>;

struct ColliderDesc {
  Shape shape;
  Vec3 offset;
  float friction = 0.5f;
  float restitution = 0.0f;
  bool sensor = false;
  std::uint32_t membership = 0xFFFFFFFFu;
  std::optional<float> mass;  // total mass of a dynamic body; density 1 otherwise
};

// One begin or end of a touch between two colliders; `first` < `second`. Where they
// touch is read once the frame's steps are done (Engine::contacts_of).
struct Event {
  Handle first = 0;
  Handle second = 0;
  bool started = false;
  bool sensor = false;
  std::uint32_t pair_at = 0xFFFFFFFFu;  // where the engine kept the pair then: tried first for its contact
};

// A step's events: appended to by each step, so only what a step adds is unwritten
// (Unset).
using EventLog = std::vector<Event, Unset<Event>>;

// Where the two colliders of a started solid event touch, as their contacts are now:
// the deepest point, the normal from the first towards the second, and the pair's
// impulse; all zero where there is none (an end, a trigger, a removed collider).
struct Contact {
  Vec3 point;
  Vec3 normal;
  float impulse = 0.0f;
};

struct QueryFilter {
  std::uint32_t mask = 0xFFFFFFFFu;
  bool include_sensors = false;
  Handle excluded = 0;
};

struct Hit {
  Handle handle = 0;
  float distance = 0.0f;
  Vec3 point;
  Vec3 normal;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Handle create(const BodyDesc& body, ColliderDesc collider);
  // Makes a body for each bodies[i] with colliders[i] (moved from) and puts its handle
  // in handles[i]: the handles, order and state that creating them one after another
  // gives. A start's many are built on threads. If it fails, none is made.
  void create_many(std::span<const BodyDesc> bodies, std::span<ColliderDesc> colliders, std::span<Handle> handles);
  void remove(Handle handle);
  bool contains(Handle handle) const { return objects_.contains(handle); }
  std::size_t body_count() const { return objects_.size(); }
  // The user data the body was made with (BodyDesc's), found without hashing.
  struct User {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
  };
  std::optional<User> user(Handle handle) const {
    const Slot* slot = objects_.find(handle);
    return slot ? std::optional<User>(slot->user) : std::nullopt;
  }

  std::optional<BodyType> type(Handle handle) const;
  std::optional<Pose> pose(Handle handle) const;
  // Teleports; velocities stay.
  void set_pose(Handle handle, const Pose& pose, bool wake);
  void set_next_kinematic_pose(Handle handle, const Pose& pose);

  std::optional<Vec3> linear_velocity(Handle handle) const;
  std::optional<Vec3> angular_velocity(Handle handle) const;
  void set_linear_velocity(Handle handle, Vec3 v, bool wake);
  void set_angular_velocity(Handle handle, Vec3 v, bool wake);
  // Velocity change of an impulse: per axis inverse mass, zero on locked axes.
  std::optional<Vec3> effective_inverse_mass(Handle handle) const;
  void wake(Handle handle);
  bool sleeping(Handle handle) const;

  std::optional<Vec3> user_force(Handle handle) const;
  void add_user_force(Handle handle, Vec3 force);
  void reset_user_force(Handle handle);

  std::optional<float> gravity_scale(Handle handle) const;
  void set_gravity_scale(Handle handle, float scale);

  // One fixed step; begin and end events of the step are appended to `events`.
  void step(float dt, Vec3 gravity, EventLog& events);
  // Appends the handle of every collider that touches `handle` as of the last step: the
  // pairs whose last event was a begin.
  void touching(Handle handle, std::vector<Handle>& out) const;
  // What the world is told of an event: the user data of its two colliders, or that one
  // of them was removed since, and the contact of a started solid one.
  struct Told {
    User first;
    User second;
    bool gone = false;
    Contact contact;
  };
  // Hands take(i, told) what each events[i] tells, once per index: a start's many on
  // several threads at once, so that each is written straight into its place. Each
  // collider is looked up once, and `take` is called directly, not through a function
  // object per event.
  template <class Take>
  void tell(std::span<const Event> events, Take&& take) const;
  // The contact of each event, in their order.
  std::vector<Contact> contacts(std::span<const Event> events) const;

  std::optional<Hit> cast_ray(Vec3 origin, Vec3 unit_direction, float max_distance,
                              const QueryFilter& filter) const;
  std::optional<Hit> cast_sphere(Vec3 origin, Vec3 unit_direction, float radius, float max_distance,
                                 const QueryFilter& filter) const;
  // Handles of every collider that meets the ball, unordered, possibly repeated.
  void overlap_sphere(Vec3 centre, float radius, const QueryFilter& filter,
                      std::vector<Handle>& out) const;

  // A dynamic body that was awake in a step: its user data and its pose now.
  struct Awake {
    Handle handle = 0;
    std::uint32_t user_index = 0;
    std::uint32_t user_generation = 0;
    Pose pose;
  };
  // Hands over the dynamic bodies that were awake in a step since the last call (each
  // once): a body that slept through every step cannot have moved. The list lives
  // until the next call.
  const std::vector<Awake>& take_moved();

  // From how many pairs to look at in one step the narrow phase of the fixed and
  // kinematic pairs is spread over threads; the events are the same either way.
  void set_narrow_phase_split(std::size_t minimum);

  // Seconds spent inside Bullet's own step since creation.
  double engine_seconds() const { return engine_seconds_; }

 private:
  struct Object;
  struct Store;

  Object* find(Handle handle) const;
  static void build(Object& object, Handle handle, const BodyDesc& desc, ColliderDesc& collider,
                    std::pair<const ShapeKey, SharedShape>* shared);
  void place(Object& placed, const ColliderDesc& collider);
  static constexpr std::uint8_t dynamic = 4;  // beside DynamicsWorld's kinds
  void place_together(std::span<Object* const> made, std::span<const ColliderDesc> colliders,
                      std::span<const std::uint8_t> kinds, Handle first, std::span<Handle> handles);
  void destroy(Object* object);
  void apply_gravity(Object& object) const;
  void note_awake();
  void drop_forced(Object& object);
  void wake_for_step(Object& object);
  void rest_woken();
  void find_new_pairs();
  void resolve_woken();
  // What the event tells, or false for a pair of Bullet's when `bullet_pairs` is not set:
  // a pair of fixed bodies reads only what the pair kept, so it may be told on any thread.
  bool tell_one(const Event& e, Told& told, bool bullet_pairs) const;
  static void keep_balanced(btDbvt& tree, int& leaves_at_rebuild);

  std::unique_ptr<Store> store_;  // the objects and their shared shapes; outlives the rest
  std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::unique_ptr<PairCache> pair_cache_;  // outlives the broadphase and the world
  std::unique_ptr<Broadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<DynamicsWorld> world_;

  struct Slot {
    Object* object = nullptr;  // in store_, freed by destroy
    User user;  // beside the pointer: an event's look-up reads no object
  };
  HandleTable<Slot> objects_;
  std::vector<Object*> dynamic_objects_;  // for gravity changes
  std::vector<Object*> forced_;           // objects with a non-zero user force
  std::vector<Object*> moved_;            // awake in a step since take_moved; null once removed
  std::vector<Awake> awake_;              // handed out by take_moved
  std::vector<Object*> fresh_;            // created since the last step; null once removed
  int fresh_above_ = 0;                   // the broadphase ids of fresh_ are all greater
  std::vector<Object*> woken_;            // fixed and kinematic bodies awake for the next step; null once removed
  std::vector<PairLook> looks_;           // resolve_woken's, kept for its room
  std::vector<std::vector<PairLook>> looks_of_runs_;  // the same per run of the bodies
  std::size_t split_minimum_ = 4096;      // see set_narrow_phase_split
  Handle next_handle_ = 1;
  Vec3 applied_gravity_;

  double engine_seconds_ = 0.0;
};

template <class Take>
void Engine::tell(std::span<const Event> events, Take&& take) const {
  // On this thread, Bullet's pairs included.
  auto tell_here = [&](std::size_t i) {
    Told told;
    tell_one(events[i], told, true);
    take(i, static_cast<const Told&>(told));
  };
  const std::size_t threads = split_threads();
  if (events.size() < split_minimum_ || threads == 1) {
    for (std::size_t i = 0; i < events.size(); ++i) tell_here(i);
    return;
  }
  // A start's many events are spread over threads; Bullet's pairs come back here.
  std::vector<std::vector<std::size_t>> rest(threads);
  split_chunks(events.size(), threads, [&](std::size_t t, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      Told told;
      if (tell_one(events[i], told, false)) take(i, static_cast<const Told&>(told));
      else rest[t].push_back(i);
    }
  });
  for (const std::vector<std::size_t>& run : rest)
    for (std::size_t i : run) tell_here(i);
}

}  // namespace zub::collider::engine
