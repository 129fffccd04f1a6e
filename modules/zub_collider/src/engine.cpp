#include "engine.hpp"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include "bullet_world.hpp"
#include "pool.hpp"
#include "room.hpp"
#include "terrain_shape.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace zub::collider::engine {
namespace {

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 zv(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btTransform bt(const Pose& p) {
  return btTransform(btQuaternion(p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w),
                     bt(p.translation));
}

// Materials combine by their mean, so a collider's friction and restitution read
// as the values of the contact rather than shrinking when multiplied.
btScalar mean_friction(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}
btScalar mean_restitution(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getRestitution() + b->getRestitution()) * btScalar(0.5);
}

// Bullet damps by a fraction per second; the components give a rate (v' = v / (1 + dt * d)).
// 1 - exp(-d) gives the same decay for small steps.
btScalar damping_fraction(float rate) { return btScalar(1.0) - std::exp(-std::max(rate, 0.0f)); }

float volume_of(const Shape& shape) {
  constexpr float pi = std::numbers::pi_v<float>;
  struct V {
    float operator()(const Cuboid& c) const {
      return 8.0f * c.half_extents.x * c.half_extents.y * c.half_extents.z;
    }
    float operator()(const Ball& b) const { return 4.0f / 3.0f * pi * b.radius * b.radius * b.radius; }
    float operator()(const CapsuleY& c) const {
      return pi * c.radius * c.radius * (2.0f * c.half_height) + 4.0f / 3.0f * pi * c.radius * c.radius * c.radius;
    }
    float operator()(const CylinderY& c) const { return pi * c.radius * c.radius * 2.0f * c.half_height; }
    float operator()(const Heightfield&) const { return 0.0f; }
  };
  return std::visit(V{}, shape);
}

// Point (in the collider's own frame) inside a solid shape; heightfields are surfaces.
bool contains_point(const Shape& shape, Vec3 p) {
  struct C {
    Vec3 p;
    bool operator()(const Cuboid& c) const {
      return std::abs(p.x) <= c.half_extents.x && std::abs(p.y) <= c.half_extents.y &&
             std::abs(p.z) <= c.half_extents.z;
    }
    bool operator()(const Ball& b) const { return length(p) <= b.radius; }
    bool operator()(const CapsuleY& c) const {
      float h = std::clamp(p.y, -c.half_height, c.half_height);
      return length(Vec3{p.x, p.y - h, p.z}) <= c.radius;
    }
    bool operator()(const CylinderY& c) const {
      return std::abs(p.y) <= c.half_height && std::sqrt(p.x * p.x + p.z * p.z) <= c.radius;
    }
    bool operator()(const Heightfield&) const { return false; }
  };
  return std::visit(C{p}, shape);
}

// The event's point on the manifold's first body, and its normal turned to point from
// the event's first collider to its second (Bullet's points from body 1 to body 0).
// `second` is the event's second body.
void set_deepest(Contact& c, const btCollisionObject* second, const btCollisionObject* body0,
                 const btVector3& local_a, const btVector3& normal_on_b) {
  c.point = zv(body0->getWorldTransform() * local_a);
  Vec3 normal = -zv(normal_on_b);
  if (body0 == second) normal = -normal;
  c.normal = normal;
}

}  // namespace

// What a shape with its offset is made from, bit for bit.
struct ShapeKey {
  std::array<std::uint32_t, 7> bits{};  // kind, three numbers, offset
  bool operator==(const ShapeKey&) const = default;
};
struct ShapeKeyHash {
  std::size_t operator()(const ShapeKey& k) const {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

static ShapeKey shape_key(const Shape& shape, Vec3 offset) {
  struct Numbers {
    std::array<float, 3> operator()(const Cuboid& c) const { return {c.half_extents.x, c.half_extents.y, c.half_extents.z}; }
    std::array<float, 3> operator()(const Ball& b) const { return {b.radius, 0, 0}; }
    std::array<float, 3> operator()(const CapsuleY& c) const { return {c.half_height, c.radius, 0}; }
    std::array<float, 3> operator()(const CylinderY& c) const { return {c.half_height, c.radius, 0}; }
    std::array<float, 3> operator()(const Heightfield&) const { return {0, 0, 0}; }
  };
  std::array<float, 3> n = std::visit(Numbers{}, shape);
  ShapeKey key;
  key.bits = {static_cast<std::uint32_t>(shape.index()), std::bit_cast<std::uint32_t>(n[0]),
              std::bit_cast<std::uint32_t>(n[1]),           std::bit_cast<std::uint32_t>(n[2]),
              std::bit_cast<std::uint32_t>(offset.x),       std::bit_cast<std::uint32_t>(offset.y),
              std::bit_cast<std::uint32_t>(offset.z)};
  return key;
}

// One Bullet shape (under its offset) for every collider made from the same numbers: a
// shape is never changed once made, and a scene's many alike colliders then cost one.
struct SharedShape {
  std::unique_ptr<btCollisionShape> child;
  std::unique_ptr<btCompoundShape> compound;  // the child under a non-zero offset
  std::size_t users = 0;
  btCollisionShape* top() const { return compound ? compound.get() : child.get(); }
};
using SharedShapes = std::unordered_map<ShapeKey, SharedShape, ShapeKeyHash>;

namespace {

std::unique_ptr<btCompoundShape> under_offset(btCollisionShape& child, Vec3 offset) {
  if (offset.x == 0.0f && offset.y == 0.0f && offset.z == 0.0f) return nullptr;
  auto compound = std::make_unique<btCompoundShape>(false, 1);
  compound->addChildShape(btTransform(btQuaternion::getIdentity(), bt(offset)), &child);
  return compound;
}

}  // namespace

struct Engine::Object {
  Handle handle = 0;
  BodyType type = BodyType::Kinematic;
  Shape shape;  // a heightfield keeps its samples in `heights` instead
  Vec3 offset;
  std::vector<float> heights;  // read in place by Bullet's heightfield
  SharedShapes::value_type* shared = nullptr;  // the shape, unless it is a heightfield
  std::unique_ptr<btCollisionShape> own_child;  // a heightfield's
  std::unique_ptr<btCompoundShape> own_compound;
  btCollisionShape* child = nullptr;  // one of the above
  std::optional<btRigidBody> body;
  float gravity_scale = 1.0f;
  Vec3 user_force;
  bool forced = false;
  bool moved = false;  // listed in moved_
  std::size_t dynamic_slot = 0;
  std::size_t forced_slot = 0;  // in forced_ while `forced`
  std::size_t moved_slot = 0;   // in moved_ while `moved`
  bool woken = false;           // a fixed or kinematic body awake for the next step, listed in woken_
  std::size_t woken_slot = 0;
  bool fresh = false;           // created since the last step, listed in fresh_
  std::size_t fresh_slot = 0;
  BodyNode node;                // the body's user pointer
};

struct Engine::Store {
  SharedShapes shapes;
  Pool<Object> objects;
};

Engine::Engine() {
  store_ = std::make_unique<Store>();
  gCalculateCombinedFrictionCallback = &mean_friction;
  gCalculateCombinedRestitutionCallback = &mean_restitution;
  configuration_ = std::make_unique<btDefaultCollisionConfiguration>();
  pair_cache_ = std::make_unique<PairCache>();
  dispatcher_ = std::make_unique<Dispatcher>(configuration_.get(), pair_cache_.get());
  // Fixed and kinematic colliders report contacts among themselves too; the flag
  // only silences Bullet's debug warning about such pairs.
  dispatcher_->setDispatcherFlags(dispatcher_->getDispatcherFlags() |
                                  btCollisionDispatcher::CD_STATIC_STATIC_REPORTED);
  register_terrain_contacts(*dispatcher_);
  broadphase_ = std::make_unique<Broadphase>(pair_cache_.get());
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<DynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), configuration_.get());
  world_->setGravity(btVector3(0, 0, 0));
  world_->setForceUpdateAllAabbs(false);
}

Engine::~Engine() {
  pair_cache_->resolved().clear();  // no touch ends for a world that goes
  objects_.for_each([&](Handle, Slot& slot) { world_->removeRigidBody(&*slot.object->body); });
  objects_.for_each([&](Handle, Slot& slot) { destroy(slot.object); });
}

Engine::Object* Engine::find(Handle handle) const {
  const Slot* slot = objects_.find(handle);
  return slot ? slot->object : nullptr;
}

// The object's body is out of the world (or never went in).
void Engine::destroy(Object* object) {
  SharedShapes::value_type* shared = object->shared;
  store_->objects.free(object);
  if (shared && --shared->second.users == 0) store_->shapes.erase(shared->first);
}

void Engine::apply_gravity(Object& object) const {
  object.body->setGravity(bt(applied_gravity_ * object.gravity_scale));
}

Handle Engine::create(const BodyDesc& desc, ColliderDesc collider) {
  Handle handle = 0;
  create_many({&desc, 1}, {&collider, 1}, {&handle, 1});
  return handle;
}

namespace {

std::unique_ptr<btCollisionShape> make_shape(const Shape& shape) {
  struct Make {
    std::unique_ptr<btCollisionShape> operator()(const Cuboid& c) const {
      return std::make_unique<btBoxShape>(bt(c.half_extents));
    }
    std::unique_ptr<btCollisionShape> operator()(const Ball& b) const {
      return std::make_unique<btSphereShape>(b.radius);
    }
    std::unique_ptr<btCollisionShape> operator()(const CapsuleY& c) const {
      return std::make_unique<btCapsuleShape>(c.radius, 2.0f * c.half_height);
    }
    std::unique_ptr<btCollisionShape> operator()(const CylinderY& c) const {
      return std::make_unique<btCylinderShape>(btVector3(c.radius, c.half_height, c.radius));
    }
    std::unique_ptr<btCollisionShape> operator()(const Heightfield&) const { return nullptr; }
  };
  return std::visit(Make{}, shape);
}

// From how many bodies at once they are built on threads.
constexpr std::size_t create_split_minimum = 2048;

}  // namespace

// Everything of a new body that touches nothing shared: its own memory only, so a
// batch's bodies are built on threads. `shared` is its shape, unless a heightfield.
void Engine::build(Object& object, Handle handle, const BodyDesc& desc, ColliderDesc& collider,
                   SharedShapes::value_type* shared) {
  object.handle = handle;
  object.type = desc.type;
  object.offset = collider.offset;
  object.gravity_scale = desc.gravity_scale;

  Vec3 offset = collider.offset;
  if (auto* hf = std::get_if<Heightfield>(&collider.shape)) {
    object.heights = std::move(hf->heights);
    auto [lo, hi] = std::minmax_element(object.heights.begin(), object.heights.end());
    float min_h = object.heights.empty() ? 0.0f : *lo;
    float max_h = object.heights.empty() ? 0.0f : *hi;
    int n = static_cast<int>(hf->n);
    auto shape = std::make_unique<TerrainShape>(n, object.heights.data(), min_h, max_h);
    float cells = static_cast<float>(hf->n - 1);
    shape->setLocalScaling(btVector3(hf->extent_x / cells, hf->height_scale, hf->extent_z / cells));
    // Bullet centres a heightfield on the middle of its height range.
    offset.y += (min_h + max_h) * 0.5f * hf->height_scale;
    object.child = shape.get();
    object.own_child = std::move(shape);
    object.own_compound = under_offset(*object.child, offset);
    object.shape = Heightfield{hf->n, {}, hf->extent_x, hf->extent_z, hf->height_scale};
  } else {
    object.shape = collider.shape;
    object.shared = shared;
    object.child = shared->second.child.get();
  }

  btCollisionShape* top = object.shared ? object.shared->second.top()
                          : object.own_compound ? object.own_compound.get()
                                                : object.own_child.get();

  float mass = 0.0f;
  btVector3 inertia(0, 0, 0);
  if (desc.type == BodyType::Dynamic) {
    mass = std::max(collider.mass.value_or(volume_of(object.shape)), 0.001f);
    object.child->calculateLocalInertia(mass, inertia);
    // Parallel axes for an offset shape; the body turns about its own origin.
    Vec3 d = collider.offset;
    inertia += btVector3(mass * (d.y * d.y + d.z * d.z), mass * (d.x * d.x + d.z * d.z),
                         mass * (d.x * d.x + d.y * d.y));
  }

  btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, top, inertia);
  info.m_startWorldTransform = bt(desc.pose);
  info.m_friction = collider.friction;
  info.m_restitution = collider.restitution;
  info.m_linearDamping = damping_fraction(desc.linear_damping);
  info.m_angularDamping = damping_fraction(desc.angular_damping);
  object.body.emplace(info);
  btRigidBody& body = *object.body;
  body.setUserIndex(static_cast<int>(object.handle));
  body.setUserIndex2(static_cast<int>(desc.user_index));
  body.setUserIndex3(static_cast<int>(desc.user_generation));
  // Sphere sweeps meet heightfields through their own triangle test (cast_sphere).
  if (std::holds_alternative<Heightfield>(object.shape))
    object.node.heightfield = static_cast<const btHeightfieldTerrainShape*>(object.child);
  body.setUserPointer(&object.node);
  object.node.breaking_threshold = top->getContactBreakingThreshold(gContactBreakingThreshold);
  body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);

  int flags = body.getCollisionFlags();
  if (desc.type == BodyType::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  if (collider.sensor) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body.setCollisionFlags(flags);

  btVector3 linear_factor(1, 1, 1), angular_factor(1, 1, 1);
  if (desc.lock_rotation) angular_factor = btVector3(0, 0, 0);
  if (desc.lock_2d) {
    linear_factor.setZ(0);
    angular_factor.setX(0);
    angular_factor.setY(0);
  }
  body.setLinearFactor(linear_factor);
  body.setAngularFactor(angular_factor);

  if (desc.ccd) {
    btVector3 centre;
    btScalar radius;
    object.child->getBoundingSphere(centre, radius);
    body.setCcdMotionThreshold(radius * 0.5f);
    body.setCcdSweptSphereRadius(radius * 0.5f);
  }
}

// The world's part of a new body, in the order of making: its place in Bullet's lists,
// its proxy (whose id is its place in the broadphase's order) and the engine's lists.
void Engine::place(Object& placed, const ColliderDesc& collider) {
  btRigidBody& body = *placed.body;
  // Membership is the layer bit; every collider collides with every layer. The new
  // proxy's leaf waits for the next use of the tree, with the bounds a step gives (they
  // take Bullet's contact margin); its pairs are found before the next step.
  world_->addRigidBody(&body, static_cast<int>(collider.membership), -1);
  world_->place_bounds(&body);
  if (placed.type == BodyType::Dynamic) {
    apply_gravity(placed);
    placed.dynamic_slot = dynamic_objects_.size();
    dynamic_objects_.push_back(&placed);
  }

  // Its pairs with resting bodies are tested in the next step.
  if (placed.type != BodyType::Dynamic) wake_for_step(placed);
  placed.fresh = true;
  placed.fresh_slot = fresh_.size();
  fresh_.push_back(&placed);
}

// place of each of a batch in turn, parted: every list's part first, in their order,
// then each body's own on threads (the misses of touching each body and proxy overlap).
// kinds[i] holds DynamicsWorld's kinds of the i-th body, and `dynamic` for a dynamic one.
void Engine::place_together(std::span<Object* const> made, std::span<const ColliderDesc> colliders,
                            std::span<const std::uint8_t> kinds, Handle first, std::span<Handle> handles) {
  const std::size_t n = made.size();
  // Runs of a fixed length, each starting from the places the ones before it took.
  const std::size_t threads = split_threads();
  const std::size_t length = std::max<std::size_t>(256, (n + threads * runs_per_thread - 1) / (threads * runs_per_thread));
  const std::size_t runs = (n + length - 1) / length;
  struct Start {
    int moving = 0;
    std::size_t kinematic = 0, dynamic = 0, woken = 0;
  };
  // A body lies at a fixed place in its object: no need to read the object for it.
  auto body_of = [&](std::size_t i) { return &*made[i]->body; };
  try {
    std::vector<Start> starts(runs);
    const Broadphase::Taken taken = broadphase_->take_proxies(n);
    // Nothing below throws: every list has its room.
    const DynamicsWorld::Places at = world_->add_lists(body_of, kinds);
    const std::size_t fresh = fresh_.size();
    Start next{at.moving, at.kinematic, dynamic_objects_.size(), woken_.size()};
    for (std::size_t i = 0; i < n; ++i) {
      if (i % length == 0) starts[i / length] = next;
      const std::uint8_t kind = kinds[i];
      next.moving += kind & DynamicsWorld::moving ? 1 : 0;
      next.kinematic += kind & DynamicsWorld::kinematic ? 1 : 0;
      ++(kind & dynamic ? next.dynamic : next.woken);
      (kind & dynamic ? dynamic_objects_ : woken_).push_back(made[i]);
      fresh_.push_back(made[i]);
    }
    auto place_run = [&](std::size_t, std::size_t run) {
      Start s = starts[run];
      for (std::size_t i = run * length, to = std::min(n, i + length); i < to; ++i) {
        Object& o = *made[i];
        const std::uint8_t kind = kinds[i];
        world_->add_taken(body_of(i), at.objects + static_cast<int>(i), kind & DynamicsWorld::moving ? s.moving++ : -1,
                          kind & DynamicsWorld::kinematic ? static_cast<int>(s.kinematic++) : -1, taken, i,
                          static_cast<int>(colliders[i].membership));
        if (kind & dynamic) {
          apply_gravity(o);
          o.dynamic_slot = s.dynamic++;
        } else {
          // wake_for_step of a body not yet woken.
          o.body->forceActivationState(DISABLE_DEACTIVATION);
          o.woken = true;
          o.woken_slot = s.woken++;
        }
        o.fresh = true;
        o.fresh_slot = fresh + i;
        handles[i] = first + static_cast<Handle>(i);
      }
    };
    try {
      split_takes(runs, threads, place_run);
    } catch (...) {  // only the split's own room can fail, before any run
      for (std::size_t run = 0; run < runs; ++run) place_run(0, run);
    }
  } catch (...) {
    // Only making room can fail, before anything is placed: the batch goes as a whole.
    for (std::size_t i = 0; i < n; ++i) {
      objects_.erase(made[i]->handle);
      destroy(made[i]);
    }
    throw;
  }
}

void Engine::create_many(std::span<const BodyDesc> bodies, std::span<ColliderDesc> colliders,
                         std::span<Handle> handles) {
  const std::size_t n = std::min({bodies.size(), colliders.size(), handles.size()});
  if (n == 0) return;
  // Shapes first, one after another: alike colliders share one, made by the first.
  std::vector<SharedShapes::value_type*> shared(n, nullptr);
  auto drop_shapes = [&] {
    for (SharedShapes::value_type* s : shared)
      if (s && --s->second.users == 0) store_->shapes.erase(s->first);
  };
  std::vector<void*> rooms;
  std::vector<Object*> made(n, nullptr);
  std::vector<std::uint8_t> kinds;
  const std::size_t threads = split_threads();
  const bool together = n >= create_split_minimum && threads > 1 && !within_split;
  // Until every body is filed nothing else holds them: a failure takes them all back.
  auto drop_made = [&] {
    for (std::size_t i = 0; i < rooms.size(); ++i) {
      if (made[i]) {
        made[i]->shared = nullptr;
        store_->objects.free(made[i]);
      } else {
        store_->objects.give_back(rooms[i]);
      }
    }
    drop_shapes();
  };
  try {
    // A scene's alike colliders mostly come one after another: the last one's shape is
    // tried before the table (its entry stays put, as nothing is erased here).
    SharedShapes::value_type* last = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
      if (std::holds_alternative<Heightfield>(colliders[i].shape)) continue;
      const ShapeKey key = shape_key(colliders[i].shape, colliders[i].offset);
      if (last && last->first == key) {
        ++last->second.users;
        shared[i] = last;
        continue;
      }
      auto [found, added] = store_->shapes.try_emplace(key);
      ++found->second.users;
      shared[i] = last = &*found;
      if (added) {
        found->second.child = make_shape(colliders[i].shape);
        found->second.compound = under_offset(*found->second.child, colliders[i].offset);
      }
    }
    rooms.reserve(n);
    for (std::size_t i = 0; i < n; ++i) rooms.push_back(store_->objects.take_room());
    // Each body in its own room, so that their first-touch faults are spread too; in
    // runs taken as threads come free, as those faults take very unequal times.
    // What Bullet's lists take each body as, read while it is at hand, for placing together.
    if (together) kinds.resize(n);
    auto build_run = [&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        made[i] = ::new (rooms[i]) Object();
        build(*made[i], next_handle_ + static_cast<Handle>(i), bodies[i], colliders[i], shared[i]);
        if (!together) continue;
        const btRigidBody& body = *made[i]->body;
        const bool is_dynamic = made[i]->type == BodyType::Dynamic;
        kinds[i] = static_cast<std::uint8_t>((body.isStaticObject() ? 0 : DynamicsWorld::moving) |
                                             (!is_dynamic && body.isKinematicObject() ? DynamicsWorld::kinematic : 0) |
                                             (is_dynamic ? dynamic : 0));
      }
    };
    if (together) split_chunks(n, threads, build_run);
    else build_run(0, 0, n);
    world_->reserve(static_cast<int>(n));
    broadphase_->reserve(n);
    // Room in the lists at once; grown by doubling over bodies made one at a time.
    for (std::vector<Object*>* list : {&fresh_, &woken_, &dynamic_objects_})
      if (list->capacity() - list->size() < n) reserve_room(*list, std::max(list->size() + n, 2 * list->capacity()));
  } catch (...) {
    drop_made();
    throw;
  }
  const Handle first = next_handle_;
  next_handle_ += static_cast<Handle>(n);

  // Filed before anything else holds the bodies: running out of room here leaves
  // nothing pointing at a freed one, and once filed the world's teardown finds them.
  try {
    // The handle as it was given, not read back from the body (one miss each).
    objects_.insert_run(
        first, n, [&](std::size_t i) { return Slot{made[i], User{bodies[i].user_index, bodies[i].user_generation}}; },
        [&](std::size_t pages, auto&& part) {
          if (together) split_chunks(pages, threads, [&](std::size_t, std::size_t a, std::size_t b) { part(a, b); });
          else part(std::size_t{0}, pages);
        });
  } catch (...) {
    drop_made();
    throw;
  }
  if (!kinds.empty()) {
    place_together(made, colliders, kinds, first, handles);
    return;
  }
  std::size_t placed = 0;
  try {
    for (; placed < n; ++placed) {
      // Each body was built elsewhere and lies out of cache: fetched a few ahead, so
      // that the misses of its placing overlap instead of coming one by one.
      if (placed + 4 < n) {
        const char* ahead = reinterpret_cast<const char*>(made[placed + 4]);
        for (std::size_t at = 0; at < sizeof(Object); at += 64) __builtin_prefetch(ahead + at, 1);
        __builtin_prefetch(&colliders[placed + 4].membership);  // all its placing reads of the collider
      }
      place(*made[placed], colliders[placed]);
      handles[placed] = made[placed]->handle;
    }
  } catch (...) {
    // The one that failed stays filed, as a body made alone would; those after it go.
    for (std::size_t i = placed + 1; i < n; ++i) {
      objects_.erase(made[i]->handle);
      destroy(made[i]);
    }
    throw;
  }
}

void Engine::remove(Handle handle) {
  Object* found = find(handle);
  if (!found) return;
  Object& object = *found;
  pair_cache_->remove_resolved(&*object.body);
  world_->removeRigidBody(&*object.body);
  if (object.type == BodyType::Dynamic) {
    Object* last = dynamic_objects_.back();
    dynamic_objects_[object.dynamic_slot] = last;
    last->dynamic_slot = object.dynamic_slot;
    dynamic_objects_.pop_back();
  }
  if (object.forced) drop_forced(object);
  // A hole keeps the order of the others; take_moved skips it.
  if (object.moved) moved_[object.moved_slot] = nullptr;
  if (object.woken) woken_[object.woken_slot] = nullptr;
  if (object.fresh) fresh_[object.fresh_slot] = nullptr;
  objects_.erase(handle);
  destroy(&object);
}

std::optional<BodyType> Engine::type(Handle handle) const {
  if (Object* o = find(handle)) return o->type;
  return std::nullopt;
}

std::optional<Pose> Engine::pose(Handle handle) const {
  Object* o = find(handle);
  if (!o) return std::nullopt;
  const btTransform& t = o->body->getWorldTransform();
  btQuaternion q = t.getRotation();
  return Pose{zv(t.getOrigin()), Quat{q.x(), q.y(), q.z(), q.w()}};
}

void Engine::set_pose(Handle handle, const Pose& pose, bool wake) {
  Object* o = find(handle);
  if (!o) return;
  btTransform t = bt(pose);
  o->body->setWorldTransform(t);
  o->body->setInterpolationWorldTransform(t);
  DynamicsWorld::note_moved(&*o->body);
  if (o->type != BodyType::Dynamic) wake_for_step(*o);  // its bounds and pairs follow
  else if (wake) o->body->activate(true);
}

void Engine::set_next_kinematic_pose(Handle handle, const Pose& pose) {
  Object* o = find(handle);
  if (!o) return;
  // Bullet derives the kinematic velocity from the last and the new transform in its next step.
  btTransform t = bt(pose);
  if (t == o->body->getWorldTransform()) return;  // the same transform: nothing to look at again
  o->body->setWorldTransform(t);
  DynamicsWorld::note_moved(&*o->body);
  if (o->type != BodyType::Dynamic) wake_for_step(*o);
}

// Fixed and kinematic bodies rest between the steps that follow their creation or a
// move: Bullet tests no pair of two resting bodies and updates no resting bounds, and
// neither can have changed. Resting is Bullet's DISABLE_SIMULATION, which (unlike its
// sleep) still counts as awake for its islands, so a resting kinematic body goes on
// waking the bodies on it and contacts with it are solved as before; both that and
// DISABLE_DEACTIVATION for the step are states that Bullet itself never changes.
void Engine::wake_for_step(Object& object) {
  object.body->forceActivationState(DISABLE_DEACTIVATION);
  world_->note_placed(&*object.body);
  if (object.woken) return;
  object.woken = true;
  object.woken_slot = woken_.size();
  woken_.push_back(&object);
}

void Engine::rest_woken() {
  // Each body once, and a start's many each out of cache: on threads.
  split_when_many(woken_.size(), split_minimum_, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      Object* o = woken_[i];
      if (!o) continue;  // removed since
      o->body->forceActivationState(DISABLE_SIMULATION);
      o->woken = false;
    }
  });
  woken_.clear();
}

std::optional<Vec3> Engine::linear_velocity(Handle handle) const {
  if (Object* o = find(handle)) return zv(o->body->getLinearVelocity());
  return std::nullopt;
}

std::optional<Vec3> Engine::angular_velocity(Handle handle) const {
  if (Object* o = find(handle)) return zv(o->body->getAngularVelocity());
  return std::nullopt;
}

void Engine::set_linear_velocity(Handle handle, Vec3 v, bool wake) {
  Object* o = find(handle);
  if (!o) return;
  o->body->setLinearVelocity(bt(v));
  if (wake) o->body->activate();
}

void Engine::set_angular_velocity(Handle handle, Vec3 v, bool wake) {
  Object* o = find(handle);
  if (!o) return;
  o->body->setAngularVelocity(bt(v));
  if (wake) o->body->activate();
}

std::optional<Vec3> Engine::effective_inverse_mass(Handle handle) const {
  Object* o = find(handle);
  if (!o) return std::nullopt;
  return zv(o->body->getLinearFactor() * o->body->getInvMass());
}

void Engine::wake(Handle handle) {
  if (Object* o = find(handle)) o->body->activate();
}

bool Engine::sleeping(Handle handle) const {
  Object* o = find(handle);
  return o && o->body->getActivationState() == ISLAND_SLEEPING;
}

std::optional<Vec3> Engine::user_force(Handle handle) const {
  if (Object* o = find(handle)) return o->user_force;
  return std::nullopt;
}

void Engine::add_user_force(Handle handle, Vec3 force) {
  Object* o = find(handle);
  if (!o) return;
  o->user_force += force;
  if (!o->forced) {
    o->forced = true;
    o->forced_slot = forced_.size();
    forced_.push_back(o);
  }
}

void Engine::drop_forced(Object& object) {
  Object* last = forced_.back();
  forced_[object.forced_slot] = last;
  last->forced_slot = object.forced_slot;
  forced_.pop_back();
  object.forced = false;
}

void Engine::reset_user_force(Handle handle) {
  Object* o = find(handle);
  if (!o || !o->forced) return;
  o->user_force = {};
  drop_forced(*o);
}

std::optional<float> Engine::gravity_scale(Handle handle) const {
  if (Object* o = find(handle)) return o->gravity_scale;
  return std::nullopt;
}

void Engine::set_gravity_scale(Handle handle, float scale) {
  Object* o = find(handle);
  if (!o) return;
  o->gravity_scale = scale;
  if (o->type == BodyType::Dynamic) apply_gravity(*o);
}

void Engine::step(float dt, Vec3 gravity, EventLog& events) {
  if (!(gravity == applied_gravity_)) {
    applied_gravity_ = gravity;
    for (Object* o : dynamic_objects_) apply_gravity(*o);
  }
  // Bullet clears forces after every step; ours last for all steps of a frame.
  for (Object* o : forced_)
    if (o->type == BodyType::Dynamic) o->body->applyCentralForce(bt(o->user_force));

  find_new_pairs();
  // Before and after: a body may fall asleep at the end of the step it still moved in.
  note_awake();
  auto started_at = std::chrono::steady_clock::now();
  world_->stepSimulation(dt, 0, dt);
  resolve_woken();
  engine_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started_at).count();
  note_awake();
  rest_woken();
  keep_balanced(broadphase_->m_sets[1], broadphase_->leaves_at_rebuild[1]);

  // A pair touches while its manifolds hold a contact point. Bullet keeps a point until
  // the shapes drift apart by more than its contact-breaking threshold (about 2 cm for
  // unit shapes), so a resting contact does not flicker. Each pair that changed since
  // the last step gives one event when its state now differs from its state then: in
  // pair order, so that the events do not depend on Bullet's order of work.
  TouchLog& log = pair_cache_->touches();
  fold_touches(log, events, split_threads(), split_minimum_, [](const TouchChange& change) {
    Event e;
    e.first = static_cast<Handle>(change.key >> 32);
    e.second = static_cast<Handle>(change.key & 0xFFFFFFFFu);
    e.started = change.started;
    e.sensor = change.sensor;
    e.pair_at = change.slot;
    return e;
  });
  log.clear();
}

namespace {

// Bullet's own query of a new proxy: every leaf whose bounds meet it becomes a pair.
// Two new proxies find each other (meeting is symmetric: each leaf carries the same
// margin), so the pair is added by the one with the smaller id only.
struct NewPairs : btDbvt::ICollide {
  PairCache* cache = nullptr;
  btBroadphaseProxy* proxy = nullptr;
  int fresh_above = 0;  // proxies with a greater id are new since the last search
  void Process(const btDbvtNode* leaf) override {
    auto* other = static_cast<btBroadphaseProxy*>(leaf->data);
    if (other == proxy) return;
    if (other->m_uniqueId > fresh_above && other->m_uniqueId < proxy->m_uniqueId) return;
    cache->add_new_pair(proxy, other);
  }
};

// The same pairs for a batch of new bodies that are most of the world (a scene's
// start), from one walk of the moving tree against itself and the resting tree: a
// query per body walked the tree from its root each time. A pair counts as the query of
// its new body (the older of two new ones) would have found it: that body's own bounds
// against the other's leaf.
// Of the querying body only its place is kept (its proxy is found by it): a start's
// many pairs are written, moved and sorted a few times over.
// The other body's proxy id is its place above the new ids where it is new (a start's
// pairs nearly all are), so only an older one's is read when sorting: 16 bytes a pair.
struct FoundPair {
  btBroadphaseProxy* b;
  std::uint32_t new_a;       // their places among the new ids, from 1; 0 for an old one
  std::uint32_t new_b : 30;  // ids are ints: a place fits
  enum class Kind : std::uint8_t { bullet, resolved, filtered } kind : 2;  // resolved: neither is moved by the solver
  int b_id(int fresh_above) const { return new_b ? fresh_above + static_cast<int>(new_b) : b->m_uniqueId; }
};
static_assert(sizeof(FoundPair) == 16);

// `still` tells for each new body (by its place) whether the solver leaves it unmoved,
// read once per body in the order of their making instead of from both scattered
// bodies for every pair.
void consider_leaves(const btDbvtNode* na, const btDbvtNode* nb, int fresh_above, const std::uint8_t* still,
                     std::vector<FoundPair>& found) {
  auto* a = static_cast<btDbvtProxy*>(na->data);
  auto* b = static_cast<btDbvtProxy*>(nb->data);
  bool fresh_a = a->m_uniqueId > fresh_above, fresh_b = b->m_uniqueId > fresh_above;
  if (!fresh_a && !fresh_b) return;  // an old pair
  if (!fresh_a || (fresh_b && b->m_uniqueId < a->m_uniqueId)) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  if (!Intersect(btDbvtVolume::FromMM(a->m_aabbMin, a->m_aabbMax), nb->volume)) return;  // nb is b's leaf
  const std::uint32_t place_a = static_cast<std::uint32_t>(a->m_uniqueId - fresh_above);
  const std::uint32_t place_b = b->m_uniqueId > fresh_above ? static_cast<std::uint32_t>(b->m_uniqueId - fresh_above) : 0u;
  bool resolved = still[place_a] &&
                  (place_b ? still[place_b] != 0
                           : static_cast<const btCollisionObject*>(b->m_clientObject)->isStaticOrKinematicObject());
  FoundPair& f = found.emplace_back();
  f.b = b;
  f.new_a = place_a;
  f.new_b = place_b & 0x3FFFFFFFu;
  f.kind = resolved ? FoundPair::Kind::resolved : FoundPair::Kind::bullet;
}

}  // namespace

// Bullet grows its two trees of bounds (the moving and the resting proxies) leaf by
// leaf and barely rebalances them; bodies made one after another in rows (a scene's
// start), or coming to rest together, grew them deep, and every insertion and query
// walked that depth. A tree is rebuilt whenever it has grown by half since it last
// was (more often cost more than it saved): n log n over a start, nothing for the few
// bodies of a frame. (Bullet's default rebuild ends in an exhaustive pairing of up to
// 128 leaves; 8 keeps it fast.)
void Engine::keep_balanced(btDbvt& tree, int& leaves_at_rebuild) {
  int grown = tree.m_leaves - leaves_at_rebuild;
  if (grown < 256 || grown * 2 < tree.m_leaves) {
    leaves_at_rebuild = std::min(leaves_at_rebuild, tree.m_leaves);
    return;
  }
  tree.optimizeTopDown(8);
  leaves_at_rebuild = tree.m_leaves;
}

// The narrow phase of the resolved pairs of the fixed and kinematic bodies placed since
// the last step, once per pair, after the step's broadphase has found their new pairs.
// A pair whose bounds (with the tree's margin) no longer meet goes, as it would from
// Bullet's cache; the broadphase adds it again when they meet again.
void Engine::resolve_woken() {
  ResolvedPairs& resolved = pair_cache_->resolved();
  enum class Visit { skip, part, look };
  auto visit = [&](const btCollisionObject* body, const ResolvedPairs::Pair& pair) {
    const btCollisionObject* other = pair.body[pair.body[0] == body ? 1 : 0];
    auto* pa = static_cast<const btDbvtProxy*>(body->getBroadphaseHandle());
    auto* pb = static_cast<const btDbvtProxy*>(other->getBroadphaseHandle());
    // A pair of two placed bodies is looked at from its first body only.
    if (other->getActivationState() == DISABLE_DEACTIVATION && pair.body[0] != body) return Visit::skip;
    if (pa->leaf && pb->leaf && !Intersect(pa->leaf->volume, pb->leaf->volume)) return Visit::part;
    return dispatcher_->looks_at(pair) ? Visit::look : Visit::skip;
  };
  std::vector<PairLook>& looks = looks_;
  looks.clear();
  std::size_t listed = 0;
  // Counted only as far as it decides: each body is a miss, and a start's are many.
  for (auto o = woken_.begin(); o != woken_.end() && listed < split_minimum_; ++o)
    listed += *o ? (*o)->node.resolved.size() : 0;
  const std::size_t threads = split_threads();
  if (listed >= split_minimum_ && threads > 1) {
    // A start's many pairs are listed on threads, in runs of the bodies that the threads
    // take as they come free, each into a list of its own, as long as none parts: a
    // parting changes the lists, so then this thread lists them.
    std::vector<std::vector<PairLook>>& runs = looks_of_runs_;
    const std::size_t length = (woken_.size() + threads * runs_per_thread - 1) / (threads * runs_per_thread);
    runs.resize((woken_.size() + length - 1) / length);
    std::vector<char> parted(runs.size(), 0);
    split_takes(runs.size(), threads, [&](std::size_t, std::size_t r) {
      const std::size_t from = r * length, to = std::min(woken_.size(), from + length);
      // Filled in this thread's own frame (see walk_tree_pairs), then put back.
      std::vector<PairLook> run = std::move(runs[r]);
      run.clear();
      // Room for a look at every pair of the run's bodies at once, not grown by doubling.
      std::size_t pairs = 0;
      for (std::size_t w = from; w < to; ++w) pairs += woken_[w] ? woken_[w]->node.resolved.size() : 0;
      reserve_room(run, pairs);
      bool parts = false;
      for (std::size_t w = from; w < to && !parts; ++w) {
        if (!woken_[w]) continue;
        const btCollisionObject* body = &*woken_[w]->body;
        for (std::uint32_t slot : woken_[w]->node.resolved) {
          Visit v = visit(body, resolved[slot]);
          if (v == Visit::part) {
            parts = true;
            break;
          }
          if (v == Visit::look) run.push_back(Dispatcher::look(slot, resolved[slot]));
        }
      }
      parted[r] = parts ? 1 : 0;
      runs[r] = std::move(run);
    });
    if (std::find(parted.begin(), parted.end(), 1) == parted.end()) {
      std::vector<std::span<const PairLook>> lists(runs.begin(), runs.end());
      dispatcher_->resolve_looks(resolved, lists, world_->getDispatchInfo(), split_minimum_);
      return;
    }
  }
  for (Object* o : woken_) {
    if (!o) continue;  // removed since
    const btCollisionObject* body = &*o->body;
    std::vector<std::uint32_t>& list = o->node.resolved;
    // In list order; a removal moves the last pair into the place, which is looked at next.
    for (std::size_t i = 0; i < list.size();) {
      std::uint32_t slot = list[i];
      ResolvedPairs::Pair& pair = resolved[slot];
      Visit v = visit(body, pair);
      if (v == Visit::part) {
        if (pair.touching) looks.push_back(dispatcher_->parted(pair));
        pair.touching = false;
        resolved.remove(slot);
        continue;
      }
      if (v == Visit::look) looks.push_back(Dispatcher::look(slot, pair));
      ++i;
    }
  }
  dispatcher_->resolve_looks(resolved, looks, world_->getDispatchInfo(), split_minimum_);
}

void Engine::set_narrow_phase_split(std::size_t minimum) { split_minimum_ = std::max<std::size_t>(minimum, 1); }

// The pairs of new bodies, found once before the step with the bounds it will use.
void Engine::find_new_pairs() {
  if (fresh_.empty()) return;
  broadphase_->place_waiting();
  keep_balanced(broadphase_->m_sets[0], broadphase_->leaves_at_rebuild[0]);
  btDbvt* trees = broadphase_->m_sets;
  std::size_t fresh = 0;
  for (Object* o : fresh_) fresh += o ? 1 : 0;
  if (fresh >= Broadphase::bulk_minimum &&
      2 * fresh >= static_cast<std::size_t>(trees[0].m_leaves) + static_cast<std::size_t>(trees[1].m_leaves)) {
    using Found = FoundPair;
    std::vector<NodePair> roots;
    if (trees[0].m_root) roots.push_back({trees[0].m_root, trees[0].m_root});
    if (trees[0].m_root && trees[1].m_root) roots.push_back({trees[0].m_root, trees[1].m_root});
    const int fresh_above = fresh_above_;
    const std::size_t threads = split_threads();
    const std::size_t bodies = static_cast<std::size_t>(broadphase_->m_gid - fresh_above_) + 1;  // by place, from 1
    // Each new body is looked at on threads: one miss each, which a scene's worth of
    // bodies without a pair would otherwise pay one after another.
    auto on_fresh = [&](auto&& run) {
      if (fresh_.size() >= split_minimum_ && threads > 1) split_chunks(fresh_.size(), threads, run);
      else run(0, 0, fresh_.size());
    };
    std::vector<Object*> object_at(bodies, nullptr);
    std::vector<btCollisionObject*> body_at(bodies, nullptr);
    std::vector<btBroadphaseProxy*> proxy_at(bodies, nullptr);
    std::vector<std::uint8_t> still(bodies, 0);
    on_fresh([&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k)
        if (Object* o = fresh_[k]) {
          auto at = static_cast<std::size_t>(o->body->getBroadphaseHandle()->m_uniqueId - fresh_above_);
          object_at[at] = o;
          body_at[at] = &*o->body;
          proxy_at[at] = o->body->getBroadphaseHandle();
          still[at] = o->body->isStaticOrKinematicObject() ? 1 : 0;
        }
    });
    // Each querying body's pairs are counted as they are found, for the sort below.
    std::vector<std::atomic<std::uint32_t>> next(bodies + 1);
    std::vector<std::vector<Found>> parts = walk_tree_pairs<std::vector<Found>>(
        roots, threads, [fresh_above, &still, &next](std::vector<Found>& out, const btDbvtNode* a, const btDbvtNode* b) {
          const std::size_t before = out.size();
          consider_leaves(a, b, fresh_above, still.data(), out);
          if (out.size() != before) next[out.back().new_a + 1].fetch_add(1, std::memory_order_relaxed);
        });
    // In pair order: by the querying body in the order of their making (a counting sort:
    // ids are dense), then by the other body's id, so that they are tested, and their
    // touches logged, in the order the step sorts them in.
    // The counting sort runs on threads: where a pair lands within its body's run does
    // not matter, as each run is sorted next by a key that is unique within it.
    std::size_t found = 0;
    for (const std::vector<Found>& part : parts) found += part.size();
    auto on_parts = [&](auto&& run) {
      if (found >= split_minimum_ && threads > 1) split_chunks_apart(parts.size(), threads, run);
      else run(0, 0, parts.size());
    };
    std::vector<std::uint32_t> starts(next.size(), 0);
    for (std::size_t i = 1; i < starts.size(); ++i) starts[i] = starts[i - 1] + next[i].load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < starts.size(); ++i) next[i].store(starts[i], std::memory_order_relaxed);
    std::vector<Found, Unwritten<Found>> ordered;
    reserve_room(ordered, starts.back());
    ordered.resize(starts.back());
    on_parts([&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t p = from; p < to; ++p)
        for (const Found& f : parts[p]) ordered[next[f.new_a].fetch_add(1, std::memory_order_relaxed)] = f;
    });
    parts.clear();
    auto on_bodies = [&](auto&& run) {
      if (ordered.size() >= split_minimum_ && threads > 1) split_chunks_apart(bodies, threads, run);
      else run(0, 0, bodies);
    };
    // A body's pairs are a dozen or so: sorted in place. Then which of them are resolved
    // pairs to add, counted by body, as the querying one and as the other.
    std::vector<std::uint32_t> own(bodies, 0);
    std::vector<std::atomic<std::uint32_t>> as_other(bodies);
    std::vector<std::vector<BodyNode*>> older_of(threads);  // older bodies, once per pair
    std::atomic<bool> bullet_pairs{false};                  // whether any pair is Bullet's
    on_bodies([&](std::size_t t, std::size_t from, std::size_t to) {
      bool bullets = false;
      for (std::size_t i = from; i < to; ++i) {
        std::sort(ordered.begin() + starts[i], ordered.begin() + starts[i + 1],
                  [fresh_above](const Found& x, const Found& y) { return x.b_id(fresh_above) < y.b_id(fresh_above); });
        for (std::size_t k = starts[i]; k < starts[i + 1]; ++k) {
          Found& f = ordered[k];
          bullets = bullets || f.kind == Found::Kind::bullet;
          if (f.kind != Found::Kind::resolved) continue;
          if (!pair_cache_->needsBroadphaseCollision(proxy_at[f.new_a], f.b)) {
            f.kind = Found::Kind::filtered;
            continue;
          }
          ++own[i];
          if (f.new_b) as_other[f.new_b].fetch_add(1, std::memory_order_relaxed);
          else older_of[t].push_back(&node_of(static_cast<btCollisionObject*>(f.b->m_clientObject)));
        }
      }
      if (bullets) bullet_pairs.store(true, std::memory_order_relaxed);
    });
    // The added pairs in pair order: the slots they take, and where each sits in its
    // other body's list. A body's list takes, after what it had, its pairs as the other
    // body (their querying bodies are older, so they come first) and then its own.
    std::vector<std::uint32_t> first_own(bodies + 1, 0);
    for (std::size_t i = 0; i < bodies; ++i) first_own[i + 1] = first_own[i] + own[i];
    const std::size_t added = first_own[bodies];
    std::vector<std::uint32_t, Unwritten<std::uint32_t>> slots(added), at_other(added);
    std::vector<std::uint32_t> next_other(bodies, 0);  // each body's first place for its pairs as the other
    ResolvedPairs& resolved = pair_cache_->resolved();
    resolved.reserve(added);
    // Each new body's pairs as the other, by pair (below): a run per body.
    std::vector<std::uint32_t> other_from(added > 0 ? bodies + 1 : 1, 0);
    for (std::size_t i = 0; added > 0 && i < bodies; ++i)
      other_from[i + 1] = other_from[i] + as_other[i].load(std::memory_order_relaxed);
    std::vector<std::uint32_t, Unwritten<std::uint32_t>> by_other(other_from.back());
    // The slots the pairs will take, read before anything changes (taken below).
    auto on_added = [&](auto&& run) {
      if (added >= split_minimum_ && threads > 1) split_chunks(added, threads, run);
      else run(0, 0, added);
    };
    on_added([&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t j = from; j < to; ++j) slots[j] = resolved.slot_to_take(j, added);
    });
    // All room first, in the older bodies' lists too: from here on nothing runs out of
    // it before every resolved pair is placed. A new body's list takes its places for
    // its new pairs at once; they are written where the pairs are placed.
    on_bodies([&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i)  // a body without pairs is not even looked at
        if (Object* o = object_at[i]; o && as_other[i] + own[i] > 0) {
          BodyNode* node = &o->node;
          next_other[i] = static_cast<std::uint32_t>(node->resolved.size());
          node->resolved.reserve(node->resolved.size() + as_other[i] + own[i]);
          node->resolved.resize(node->resolved.size() + as_other[i] + own[i]);
        }
    });
    {
      std::vector<BodyNode*> older;
      for (const std::vector<BodyNode*>& run : older_of) older.insert(older.end(), run.begin(), run.end());
      std::sort(older.begin(), older.end());
      for (std::size_t i = 0, k = 0; i < older.size(); i = k) {
        while (k < older.size() && older[k] == older[i]) ++k;
        older[i]->resolved.reserve(older[i]->resolved.size() + (k - i));
      }
    }
    resolved.take_slots(added);
    // A new body takes its pairs as the other in pair order (from the small arrays alone:
    // the pairs' other bodies lie scattered). On threads: each body's gathered into its
    // run in any order, then each run put in pair order, which is their order there.
    if (added > 0) {
      for (std::size_t i = 0; i < bodies; ++i) as_other[i].store(other_from[i], std::memory_order_relaxed);
      on_bodies([&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
          for (std::size_t k = starts[i], j = first_own[i]; k < starts[i + 1]; ++k) {
            const Found& f = ordered[k];
            if (f.kind != Found::Kind::resolved) continue;
            if (f.new_b) by_other[as_other[f.new_b].fetch_add(1, std::memory_order_relaxed)] = static_cast<std::uint32_t>(j);
            ++j;
          }
      });
      on_bodies([&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
          auto first = by_other.begin() + other_from[i], last = by_other.begin() + other_from[i + 1];
          std::sort(first, last);
          for (auto at = first; at != last; ++at) at_other[*at] = next_other[i] + static_cast<std::uint32_t>(at - first);
        }
      });
    }
    // An older body's list is grown here within its room, in pair order.
    if (std::any_of(older_of.begin(), older_of.end(), [](const auto& run) { return !run.empty(); }))
      for (std::size_t k = 0, j = 0; k < ordered.size(); ++k) {
        const Found& f = ordered[k];
        if (f.kind != Found::Kind::resolved) continue;
        if (!f.new_b) {
          std::vector<std::uint32_t>& list = node_of(static_cast<btCollisionObject*>(f.b->m_clientObject)).resolved;
          at_other[j] = static_cast<std::uint32_t>(list.size());
          list.push_back(slots[j]);
        }
        ++j;
      }
    // The new bodies stop being new in the same batch (it cannot fail): on threads for
    // a start's many bodies even where they have no pairs.
    auto on_placed = [&](auto&& run) {
      if ((ordered.size() >= split_minimum_ || fresh_.size() >= split_minimum_) && threads > 1)
        split_chunks_apart(bodies, threads, run);
      else run(0, 0, bodies);
    };
    on_placed([&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        if (object_at[i]) object_at[i]->fresh = false;
        if (!own[i]) continue;
        BodyNode& node = object_at[i]->node;
        std::uint32_t at = static_cast<std::uint32_t>(node.resolved.size()) - own[i];
        for (std::size_t k = starts[i], j = first_own[i]; k < starts[i + 1]; ++k) {
          const Found& f = ordered[k];
          if (f.kind != Found::Kind::resolved) continue;
          // The querying body is the older of two new ones, so it comes first in
          // Bullet's order, unless the other is older still. Both are found in the small
          // arrays where they are new.
          if (f.new_b) {
            resolved.place(slots[j], body_at[i], body_at[f.new_b], node, object_at[f.new_b]->node, at++, at_other[j]);
          } else {
            auto* other = static_cast<btCollisionObject*>(f.b->m_clientObject);
            resolved.place(slots[j], other, body_at[i], node_of(other), node, at_other[j], at++);
          }
          ++j;
        }
      }
    });
    fresh_.clear();
    fresh_above_ = broadphase_->m_gid;
    // Bullet's own pairs last, in the same order: running out of memory in its cache
    // then leaves every resolved pair whole, and none is searched for and added twice.
    if (bullet_pairs.load())
      for (const Found& f : ordered)
        if (f.kind == Found::Kind::bullet) pair_cache_->add_new_pair(proxy_at[f.new_a], f.b);
    return;
  }
  NewPairs pairs;
  pairs.cache = pair_cache_.get();
  pairs.fresh_above = fresh_above_;
  for (Object* o : fresh_) {
    if (!o) continue;  // removed since
    o->fresh = false;
    btBroadphaseProxy* proxy = o->body->getBroadphaseHandle();
    pairs.proxy = proxy;
    btDbvtVolume bounds = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
    broadphase_->m_sets[0].collideTV(broadphase_->m_sets[0].m_root, bounds, pairs);
    broadphase_->m_sets[1].collideTV(broadphase_->m_sets[1].m_root, bounds, pairs);
  }
  fresh_.clear();
  fresh_above_ = broadphase_->m_gid;
}

void Engine::note_awake() {
  for (Object* o : dynamic_objects_)
    if (!o->moved && o->body->isActive()) {
      o->moved = true;
      o->moved_slot = moved_.size();
      moved_.push_back(o);
    }
}

const std::vector<Engine::Awake>& Engine::take_moved() {
  std::vector<Awake>& out = awake_;
  out.clear();
  for (Object* o : moved_) {
    if (!o) continue;  // removed since
    o->moved = false;
    const btTransform& t = o->body->getWorldTransform();
    btQuaternion q = t.getRotation();
    out.push_back({o->handle, static_cast<std::uint32_t>(o->body->getUserIndex2()),
                   static_cast<std::uint32_t>(o->body->getUserIndex3()),
                   Pose{zv(t.getOrigin()), Quat{q.x(), q.y(), q.z(), q.w()}}});
  }
  moved_.clear();
  return out;
}

void Engine::touching(Handle handle, std::vector<Handle>& out) const {
  Object* o = find(handle);
  if (!o) return;
  pair_cache_->for_each_touching(&*o->body, [&](const btCollisionObject* other) {
    out.push_back(static_cast<Handle>(other->getUserIndex()));
  });
}

bool Engine::tell_one(const Event& e, Told& told, bool bullet_pairs) const {
  const Slot* first = objects_.find(e.first);
  const Slot* second = objects_.find(e.second);
  // A pair with a removed body has no contacts left to read (its manifolds are freed).
  if (!first || !second) {
    told.gone = true;
    return true;
  }
  told.first = first->user;
  told.second = second->user;
  if (!e.started || e.sensor) return true;
  const btCollisionObject* a = &*first->object->body;
  const btCollisionObject* b = &*second->object->body;
  Contact& c = told.contact;
  // Neither body moves by the solver: the pair kept its deepest point and no impulse.
  // Only such pairs have a place there, so one found where the event says needs
  // neither body read to tell (a start's second bodies lie scattered).
  const ResolvedPairs& resolved = pair_cache_->resolved();
  std::uint32_t slot = resolved.kept_at(a, b, e.pair_at);
  if (slot != ResolvedPairs::none || resolved_pair(a, b)) {
    if (slot == ResolvedPairs::none) slot = resolved.find(a, b);
    if (slot == ResolvedPairs::none || !resolved[slot].touching) return true;
    const ResolvedPairs::Pair& p = resolved[slot];
    set_deepest(c, b, p.body[0], btVector3(p.local_point[0], p.local_point[1], p.local_point[2]),
                btVector3(p.normal_on_b[0], p.normal_on_b[1], p.normal_on_b[2]));
    return true;
  }
  if (!bullet_pairs) return false;
  const btBroadphasePair* pair =
      pair_cache_->findPair(first->object->body->getBroadphaseHandle(), second->object->body->getBroadphaseHandle());
  if (!pair || !pair->m_algorithm) return true;
  // This thread's, kept: Bullet's pairs are told on the engine's thread alone.
  static thread_local btManifoldArray manifolds;
  manifolds.resize(0);
  pair->m_algorithm->getAllContactManifolds(manifolds);
  // In Bullet's manifold order, which is their place in the dispatcher's list.
  std::sort(&manifolds[0], &manifolds[0] + manifolds.size(),
            [](const btPersistentManifold* x, const btPersistentManifold* y) { return x->m_index1a < y->m_index1a; });
  float impulse = 0.0f;
  const btPersistentManifold* deepest_manifold = nullptr;
  int deepest = -1;
  for (int k = 0; k < manifolds.size(); ++k) {
    const btPersistentManifold* m = manifolds[k];
    for (int p = 0; p < m->getNumContacts(); ++p) {
      const btManifoldPoint& pt = m->getContactPoint(p);
      impulse += pt.getAppliedImpulse();
      if (!deepest_manifold || pt.getDistance() < deepest_manifold->getContactPoint(deepest).getDistance()) {
        deepest_manifold = m;
        deepest = p;
      }
    }
  }
  c.impulse = impulse;
  if (!deepest_manifold) return true;
  const btManifoldPoint& pt = deepest_manifold->getContactPoint(deepest);
  set_deepest(c, b, deepest_manifold->getBody0(), pt.m_localPointA, pt.m_normalWorldOnB);
  return true;
}

std::vector<Contact> Engine::contacts(std::span<const Event> events) const {
  std::vector<Contact> out(events.size());
  tell(events, [&](std::size_t i, const Told& told) { out[i] = told.contact; });
  return out;
}

namespace {

bool accepts(const QueryFilter& filter, const btBroadphaseProxy* proxy) {
  auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
  if ((static_cast<std::uint32_t>(proxy->m_collisionFilterGroup) & filter.mask) == 0) return false;
  if (!filter.include_sensors && !object->hasContactResponse()) return false;
  int handle = object->getUserIndex();
  if (handle <= 0) return false;
  return filter.excluded == 0 || static_cast<Handle>(handle) != filter.excluded;
}

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  const QueryFilter* filter;
  RayCallback(const btVector3& from, const btVector3& to, const QueryFilter* f)
      : ClosestRayResultCallback(from, to), filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return accepts(*filter, proxy); }
};

// Heightfields carry their terrain shape as user pointer; everything else none.
const btHeightfieldTerrainShape* heightfield_of(const btCollisionObject* object) {
  return node_of(object).heightfield;
}

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  const QueryFilter* filter;
  SweepCallback(const btVector3& from, const btVector3& to, const QueryFilter* f)
      : ClosestConvexResultCallback(from, to), filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return accepts(*filter, proxy) && !heightfield_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
};

// First touch of a ball moving from `p` along the unit direction `d` with one triangle,
// found exactly: Bullet's general convex cast costs a GJK run per triangle, which a
// large ball over a fine heightfield pays for hundreds of triangles per query.
struct BallSweep {
  btVector3 p, d;
  float r;
  float best;  // distance of the nearest touch so far; starts at the query's maximum
  btVector3 point, normal;
  bool found = false;

  void take(float t, const btVector3& at) {
    btVector3 n = p + d * t - at;
    if (n.length2() < 1e-12f) return;
    best = t;
    point = at;
    normal = n.normalized();
    found = true;
  }

  void vertex(const btVector3& v) {
    btVector3 m = p - v;
    float b = m.dot(d), c = m.length2() - r * r;
    if (c > 0 && b > 0) return;
    float disc = b * b - c;
    if (disc < 0) return;
    float t = std::max(-b - std::sqrt(disc), 0.0f);
    if (t < best) take(t, v);
  }

  void edge(const btVector3& a, const btVector3& b) {
    btVector3 e = b - a, m = p - a;
    float ee = e.length2(), ed = e.dot(d), em = e.dot(m);
    float qa = ee - ed * ed;
    if (!(qa > 1e-12f * ee)) return;  // moving along the edge: its end balls answer
    float qb = ee * m.dot(d) - em * ed;
    float qc = ee * m.length2() - em * em - r * r * ee;
    float disc = qb * qb - qa * qc;
    if (disc < 0) return;
    float t = std::max((-qb - std::sqrt(disc)) / qa, 0.0f);
    if (!(t < best)) return;
    float s = (em + t * ed) / ee;
    if (s < 0 || s > 1) return;
    take(t, a + e * s);
  }

  void triangle(const btVector3* v) {
    // Bounds first: most triangles lie beyond the reach of what is left of the sweep.
    btVector3 end = p + d * best;
    for (int k = 0; k < 3; ++k) {
      float lo = std::min({v[0][k], v[1][k], v[2][k]}) - r, hi = std::max({v[0][k], v[1][k], v[2][k]}) + r;
      if (std::max(p[k], end[k]) < lo || std::min(p[k], end[k]) > hi) return;
    }
    // Then a ball around the triangle against the swept segment.
    btVector3 centre = (v[0] + v[1] + v[2]) / 3.0f;
    float reach = r + std::sqrt(std::max({(v[0] - centre).length2(), (v[1] - centre).length2(),
                                          (v[2] - centre).length2()}));
    float along = std::clamp((centre - p).dot(d), 0.0f, best);
    if ((p + d * along - centre).length2() > reach * reach) return;
    btVector3 n = (v[1] - v[0]).cross(v[2] - v[0]);
    float len = n.length();
    if (len > 1e-12f) {
      n /= len;
      float s0 = (p - v[0]).dot(n), dn = d.dot(n);
      if (s0 < 0) n = -n, s0 = -s0, dn = -dn;
      if (s0 >= r && s0 + dn * best >= r) return;  // stays beyond reach of the triangle's plane
      float t = s0 >= r ? (dn < 0 ? (s0 - r) / -dn : best) : 0.0f;
      if (t < best) {
        btVector3 q = s0 >= r ? p + d * t - n * r : p - n * s0;
        // Inside when q lies on the inner side of all three edges.
        bool inside = true;
        for (int i = 0; i < 3 && inside; ++i)
          inside = (v[(i + 1) % 3] - v[i]).cross(q - v[i]).dot(n) >= 0;
        if (inside) {
          take(t, q);
          return;  // the face is touched before any of its edges
        }
      }
    }
    for (int i = 0; i < 3; ++i) edge(v[i], v[(i + 1) % 3]);
    for (int i = 0; i < 3; ++i) vertex(v[i]);
  }
};

struct BallSweepTriangles : btTriangleCallback {
  BallSweep* sweep;
  void processTriangle(btVector3* triangle, int, int) override { sweep->triangle(triangle); }
};

// Heightfields that the sweep's bounds meet and the filter lets through.
struct HeightfieldsInBounds : btBroadphaseAabbCallback {
  const QueryFilter* filter;
  BallSweep* sweep;
  const btCollisionObject* hit = nullptr;
  bool process(const btBroadphaseProxy* proxy) override {
    auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const btHeightfieldTerrainShape* shape = heightfield_of(object);
    if (!shape || !accepts(*filter, proxy)) return true;
    btTransform frame = object->getWorldTransform();
    const btCollisionShape* top = object->getCollisionShape();
    if (top->getShapeType() == COMPOUND_SHAPE_PROXYTYPE)
      frame = frame * static_cast<const btCompoundShape*>(top)->getChildTransform(0);
    // Work in the shape's frame; the frame is rigid, so distances stay.
    BallSweep local = *sweep;
    local.p = frame.invXform(sweep->p);
    local.d = frame.getBasis().transpose() * sweep->d;
    local.found = false;
    btVector3 end = local.p + local.d * local.best;
    btVector3 lo = local.p, hi = local.p;
    lo.setMin(end);
    hi.setMax(end);
    btVector3 pad(local.r, local.r, local.r);
    BallSweepTriangles triangles;
    triangles.sweep = &local;
    shape->processAllTriangles(&triangles, lo - pad, hi + pad);
    if (local.found) {
      sweep->best = local.best;
      sweep->point = frame * local.point;
      sweep->normal = frame.getBasis() * local.normal;
      sweep->found = true;
      hit = object;
    }
    return true;
  }
};

// Contacts of a probe ball against the world; only real overlaps (distance <= 0) count.
struct BallContacts : btCollisionWorld::ContactResultCallback {
  const QueryFilter* filter;
  const btCollisionObject* probe;
  std::vector<Handle>* all = nullptr;  // overlap: every hit collider
  Hit deepest;                         // cast start: the deepest contact
  float deepest_distance = 0.0f;
  bool found = false;

  BallContacts(const QueryFilter* f, const btCollisionObject* p) : filter(f), probe(p) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return accepts(*filter, proxy); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() > 0) return 0;
    bool hit_is_b = w0->getCollisionObject() == probe;
    const btCollisionObject* hit = hit_is_b ? w1->getCollisionObject() : w0->getCollisionObject();
    Handle handle = static_cast<Handle>(hit->getUserIndex());
    if (all) {
      all->push_back(handle);
      return 0;
    }
    if (!found || cp.getDistance() < deepest_distance) {
      found = true;
      deepest_distance = cp.getDistance();
      deepest.handle = handle;
      deepest.distance = 0.0f;
      deepest.point = zv(hit_is_b ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA());
      deepest.normal = hit_is_b ? zv(cp.m_normalWorldOnB) : -zv(cp.m_normalWorldOnB);
    }
    return 0;
  }
};

}  // namespace

std::optional<Hit> Engine::cast_ray(Vec3 origin, Vec3 dir, float max_distance, const QueryFilter& filter) const {
  if (!(max_distance >= 0.0f)) return std::nullopt;
  max_distance = std::min(max_distance, 1.0e7f);

  // A ray that starts inside a solid collider hits it at once.
  struct Inside : btBroadphaseAabbCallback {
    const Engine* engine;
    const QueryFilter* filter;
    btVector3 point;
    Handle found = 0;
    bool process(const btBroadphaseProxy* proxy) override {
      if (found || !accepts(*filter, proxy)) return true;
      auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      Object* o = engine->find(static_cast<Handle>(object->getUserIndex()));
      if (!o) return true;
      btVector3 local = object->getWorldTransform().invXform(point);
      if (contains_point(o->shape, zv(local) - o->offset)) found = o->handle;
      return true;
    }
  } inside;
  inside.engine = this;
  inside.filter = &filter;
  inside.point = bt(origin);
  broadphase_->aabbTest(inside.point, inside.point, inside);
  if (inside.found) return Hit{inside.found, 0.0f, origin, Vec3{}};

  btVector3 from = bt(origin);
  btVector3 to = bt(origin + dir * max_distance);
  RayCallback callback(from, to, &filter);
  world_->rayTest(from, to, callback);
  if (!callback.hasHit()) return std::nullopt;
  float t = callback.m_closestHitFraction * max_distance;
  Vec3 normal = zv(callback.m_hitNormalWorld.normalized());
  return Hit{static_cast<Handle>(callback.m_collisionObject->getUserIndex()), t, origin + dir * t, normal};
}

std::optional<Hit> Engine::cast_sphere(Vec3 origin, Vec3 dir, float radius, float max_distance,
                                       const QueryFilter& filter) const {
  if (!(max_distance >= 0.0f)) return std::nullopt;
  max_distance = std::min(max_distance, 1.0e7f);
  btSphereShape ball(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&ball);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(origin)));
  BallContacts start(&filter, &probe);
  world_->contactTest(&probe, start);
  if (start.found) return start.deepest;

  if (max_distance == 0.0f) return std::nullopt;
  btVector3 from = bt(origin);
  btVector3 to = bt(origin + dir * max_distance);
  SweepCallback callback(from, to, &filter);
  world_->convexSweepTest(&ball, btTransform(btQuaternion::getIdentity(), from),
                          btTransform(btQuaternion::getIdentity(), to), callback);

  BallSweep sweep{from, bt(dir), radius, max_distance, {}, {}};
  if (callback.hasHit()) sweep.best = callback.m_closestHitFraction * max_distance;
  HeightfieldsInBounds fields;
  fields.filter = &filter;
  fields.sweep = &sweep;
  btVector3 lo = from, hi = from;
  lo.setMin(to);
  hi.setMax(to);
  btVector3 pad(radius, radius, radius);
  broadphase_->aabbTest(lo - pad, hi + pad, fields);
  if (fields.hit)
    return Hit{static_cast<Handle>(fields.hit->getUserIndex()), sweep.best, zv(sweep.point), zv(sweep.normal)};

  if (!callback.hasHit()) return std::nullopt;
  float t = callback.m_closestHitFraction * max_distance;
  return Hit{static_cast<Handle>(callback.m_hitCollisionObject->getUserIndex()), t,
             zv(callback.m_hitPointWorld), zv(callback.m_hitNormalWorld.normalized())};
}

void Engine::overlap_sphere(Vec3 centre, float radius, const QueryFilter& filter, std::vector<Handle>& out) const {
  btSphereShape ball(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&ball);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(centre)));
  BallContacts contacts(&filter, &probe);
  contacts.all = &out;
  world_->contactTest(&probe, contacts);
}

}  // namespace zub::collider::engine
