// Keeping the engine in line with the store, and copying simulated poses back.
#include <algorithm>
#include <cstddef>
#include <cmath>
#include <span>
#include <utility>

#include "convert.hpp"
#include "engine.hpp"
#include "room.hpp"
#include "zub/collider/state.hpp"
#include "zub/ecs/changes_of.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"
#include "zub/gamesys/components/entity_data.hpp"

namespace zub::collider {
namespace {

using gamesys::physics::BodyKind;
using gamesys::physics::BoxShape;
using gamesys::physics::Collider;
using gamesys::physics::RigidBody;
using gamesys::terrain::Terrain;

constexpr float position_tolerance = 1e-4f;
constexpr float rotation_tolerance = 0.999999f;

bool moved(const BodyPose& a, Vec3 translation, Quat rotation) {
  Vec3 d = translation - a.translation;
  if (!(std::abs(d.x) <= position_tolerance && std::abs(d.y) <= position_tolerance &&
        std::abs(d.z) <= position_tolerance))
    return true;
  float q = rotation.x * a.rotation.x + rotation.y * a.rotation.y + rotation.z * a.rotation.z +
            rotation.w * a.rotation.w;
  return !(std::abs(q) > rotation_tolerance);
}

bool scale_matches(Vec3 a, Vec3 b) {
  return std::abs(a.x - b.x) <= 1e-4f && std::abs(a.y - b.y) <= 1e-4f && std::abs(a.z - b.z) <= 1e-4f;
}

// The description given to a terrain collider, which has no Collider of its own.
Collider terrain_collider_snapshot() {
  Collider c;
  c.shape = BoxShape{{1, 1, 1}};
  c.offset = {};
  c.trigger = false;
  c.friction = 0.6f;
  c.restitution = 0.1f;
  c.layer = 0;
  return c;
}

RigidBody terrain_body_snapshot() {
  RigidBody b;
  b.kind = BodyKind::Static;
  b.mass = 1.0f;
  b.gravity_scale = 1.0f;
  b.linear_damping = 0.0f;
  b.angular_damping = 0.05f;
  b.lock_rotation = b.lock_2d = b.ccd = false;
  return b;
}

// Snapshot comparison: exact, except that a NaN matches a NaN. Otherwise a NaN size
// set by a script would rebuild the body (and zero its velocity) every frame.
bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }
bool same(Vec3 a, Vec3 b) { return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z); }

Vec3 shape_numbers(const gamesys::physics::ColliderShape& shape) {
  using namespace gamesys::physics;
  struct N {
    Vec3 operator()(const BoxShape& b) const { return b.size; }
    Vec3 operator()(const SphereShape& b) const { return {b.radius, 0, 0}; }
    Vec3 operator()(const CapsuleShape& b) const { return {b.height, b.radius, 0}; }
    Vec3 operator()(const CylinderShape& b) const { return {b.height, b.radius, 0}; }
  };
  return std::visit(N{}, shape);
}

bool same_collider(const Collider& a, const Collider& b) {
  return a.shape.index() == b.shape.index() && same(shape_numbers(a.shape), shape_numbers(b.shape)) &&
         same(a.offset, b.offset) && a.trigger == b.trigger && same(a.friction, b.friction) &&
         same(a.restitution, b.restitution) && a.layer == b.layer;
}

bool same_body(const std::optional<RigidBody>& a, const std::optional<RigidBody>& b) {
  if (!a || !b) return !a && !b;
  return a->kind == b->kind && same(a->mass, b->mass) && same(a->gravity_scale, b->gravity_scale) &&
         same(a->linear_damping, b->linear_damping) && same(a->angular_damping, b->angular_damping) &&
         a->lock_rotation == b->lock_rotation && a->lock_2d == b->lock_2d && a->ccd == b->ccd;
}

bool in_sorted(const std::vector<ecs::Entity>& sorted, ecs::Entity e) {
  return std::binary_search(sorted.begin(), sorted.end(), e, entity_less);
}

// From how many new bodies at once their handles are written into their entries on threads.
constexpr std::size_t handles_split_minimum = 4096;

// Bodies a synchronisation makes, gathered and made together when it is done or before
// anything else changes the engine or the entries: in the same order, with the same
// handles, as made one by one, and a start's many built at once. Their entries are
// stored as they are gathered and take their handles then.
struct NewBodies {
  std::vector<std::uint32_t> slots;  // of their entries, in gathering order
  std::vector<engine::BodyDesc> bodies;
  std::vector<engine::ColliderDesc> colliders;

  void reserve(std::size_t n) {
    engine::reserve_room(slots, n);
    engine::reserve_room(bodies, n);
    engine::reserve_room(colliders, n);
  }

  void add(PhysicsState& state, ecs::Entity e, const engine::BodyDesc& body, engine::ColliderDesc&& collider,
           PhysicsEntry entry) {
    if (slots.size() == slots.capacity()) reserve(std::max<std::size_t>(16, 2 * slots.capacity()));
    state.entries.insert(e, std::move(entry));
    slots.push_back(state.entries.sparse()[e.index]);
    bodies.push_back(body);
    colliders.push_back(std::move(collider));
  }

  void make(PhysicsState& state) {
    if (slots.empty()) return;
    std::vector<EngineHandle> handles(slots.size(), 0);
    try {
      state.engine->create_many(bodies, colliders, handles);
    } catch (...) {
      // No entry without its body: the gathered ones are the last, taken from the end.
      for (std::size_t i = slots.size(); i-- > 0;) state.entries.remove(state.entries.dense()[slots[i]]);
      clear();
      throw;
    }
    // Each entry once: a start's many, each out of cache, written on threads.
    std::span<PhysicsEntry> entries = state.entries.values();
    engine::split_when_many(slots.size(), handles_split_minimum, [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) entries[slots[i]].body = entries[slots[i]].collider_handle = handles[i];
    });
    clear();
  }

  void clear() {
    slots.clear();
    bodies.clear();
    colliders.clear();
  }
};

// The storages a look reads, each borrowed once on the world's thread; the looks read
// their sets directly, so that a start's many can be taken on threads.
struct LookedAt {
  ecs::SharedGuard<ecs::SparseSet<scene::GlobalTransform>> globals;
  ecs::SharedGuard<ecs::SparseSet<Terrain>> terrains;
  ecs::SharedGuard<ecs::SparseSet<Collider>> colliders;
  ecs::SharedGuard<ecs::SparseSet<RigidBody>> bodies;
  ecs::SharedGuard<ecs::SparseSet<gamesys::DisabledFeatures>> disabled;

  explicit LookedAt(const ecs::World& world)
      : globals(world.storage_ref<scene::GlobalTransform>()),
        terrains(world.storage_ref<Terrain>()),
        colliders(world.storage_ref<Collider>()),
        bodies(world.storage_ref<RigidBody>()),
        disabled(world.storage_ref<gamesys::DisabledFeatures>()) {}

  const ecs::SparseSet<gamesys::DisabledFeatures>* off() const { return disabled ? &*disabled : nullptr; }

  template <class T>
  static const T* in(const ecs::SharedGuard<ecs::SparseSet<T>>& set, ecs::Entity e) {
    return set ? set->get(e) : nullptr;
  }
};

// What an entity's body is made from: its world matrix and the snapshots it is compared by.
struct Look {
  bool usable = false;  // a finite matrix, and a collider or a colliding terrain
  Mat4 matrix;
  Decomposed d;
  const Terrain* terrain = nullptr;
  std::optional<std::uint64_t> hash;
  Collider collider_snapshot;
  std::optional<RigidBody> body_snapshot;
  // The descriptions of the body of a collider without an entry, made with the look on
  // its thread: they follow from the look alone.
  struct Made {
    engine::ColliderDesc collider;
    engine::BodyDesc body;
  };
  std::optional<Made> made;
};

engine::ColliderDesc collider_desc_of(const Look& look, Vec3 floored) {
  bool dynamic = look.body_snapshot && look.body_snapshot->kind == BodyKind::Dynamic;
  return collider_desc(look.collider_snapshot, floored,
                       dynamic ? std::optional<float>(look.body_snapshot->mass) : std::nullopt);
}

// A terrain's description copies its grid: made in turn, where it is used.
void make_descriptions(Look& look) {
  if (!look.usable || look.terrain) return;
  look.made = Look::Made{collider_desc_of(look, floored_scale(look.d.scale)),
                         body_desc(look.body_snapshot, {look.d.translation, look.d.rotation})};
}

Look look_at(const LookedAt& at, bool enabled, ecs::Entity e) {
  Look l;
  const scene::GlobalTransform* gt = LookedAt::in(at.globals, e);
  if (!gt) return l;
  l.matrix = gt->matrix;
  l.d = decompose(l.matrix);
  if (!is_finite(l.d.translation)) return l;

  const Terrain* terrain = LookedAt::in(at.terrains, e);
  if (terrain && terrain->collide) {
    l.terrain = terrain;
    l.hash = gamesys::terrain::terrain_hash(*terrain);
  }
  if (const Collider* c = LookedAt::in(at.colliders, e))
    l.collider_snapshot = *c;
  else if (!l.terrain)
    return l;
  else
    l.collider_snapshot = terrain_collider_snapshot();

  if (l.terrain) {
    l.body_snapshot = terrain_body_snapshot();
  } else if (enabled && !gamesys::feature_disabled(at.off(), e, "Physics")) {
    if (const RigidBody* rb = LookedAt::in(at.bodies, e)) l.body_snapshot = *rb;
  }
  l.usable = true;
  return l;
}

PhysicsEntry entry_of(const Look& look) {
  PhysicsEntry entry;
  entry.heightfield_hash = look.hash;
  entry.pose = {look.d.translation, look.d.rotation};
  entry.collider_snapshot = look.collider_snapshot;
  entry.body_snapshot = look.body_snapshot;
  entry.world_scale = look.d.scale;
  entry.write_back = look.body_snapshot && look.body_snapshot->kind == BodyKind::Dynamic;
  entry.matrix = look.matrix;
  return entry;
}

// From how many new entities at once their entries are stored on threads.
constexpr std::size_t gather_split_minimum = 2048;

void sync_entity(PhysicsState& state, ecs::Entity e, Look& look, NewBodies& made) {
  if (!look.usable) return;
  const Decomposed& d = look.d;

  if (PhysicsEntry* found = state.entries.get_mut(e)) {
    bool matches = same_collider(look.collider_snapshot, found->collider_snapshot) &&
                   same_body(look.body_snapshot, found->body_snapshot) &&
                   look.hash == found->heightfield_hash && scale_matches(d.scale, found->world_scale);
    if (matches) {
      std::optional<engine::BodyType> type = state.engine->type(found->body);
      if (!type) return;
      engine::Pose pose{d.translation, d.rotation};
      bool kinematic = *type == engine::BodyType::Kinematic;
      if (kinematic || moved(found->pose, d.translation, d.rotation)) {
        // The bodies gathered so far come first, as they would have been made first.
        made.make(state);
        found = state.entries.get_mut(e);
        if (kinematic)
          state.engine->set_next_kinematic_pose(found->body, pose);
        else
          state.engine->set_pose(found->body, pose, true);
      }
      found->pose = {d.translation, d.rotation};
      found->matrix = look.matrix;
      return;
    }
  }

  // An entry of e, or one left under e's index by an older generation, goes with its
  // objects (so that storing e's entry in that slot loses no body): after the bodies
  // gathered so far are made, as they were made before.
  if (e.index < state.entries.sparse().size())
    if (std::uint32_t at = state.entries.sparse()[e.index]; at != ecs::SparseSet<PhysicsEntry>::empty_slot) {
      made.make(state);
      remove_physics_objects(state, e);
      if (e.index < state.entries.sparse().size())
        if (std::uint32_t left = state.entries.sparse()[e.index]; left != ecs::SparseSet<PhysicsEntry>::empty_slot)
          remove_physics_objects(state, state.entries.dense()[left]);
    }
  // Moved from where it was made straight into the gathered ones.
  std::optional<engine::ColliderDesc> collider;
  std::optional<engine::BodyDesc> body;
  if (look.made) {
    body = look.made->body;
  } else if (look.terrain) {
    collider = terrain_collider_desc(*look.terrain, floored_scale(d.scale));
    if (!collider) return;  // no usable grid: no ground to collide with
  } else {
    collider = collider_desc_of(look, floored_scale(d.scale));
  }
  if (!body) body = body_desc(look.body_snapshot, {d.translation, d.rotation});
  body->user_index = e.index;
  body->user_generation = e.generation;

  made.add(state, e, *body, std::move(look.made ? look.made->collider : *collider), entry_of(look));
}

// A new entity whose body follows from its look alone, with nothing under its index:
// what sync_entity does for it is only gathering.
bool gathers_only(const PhysicsState& state, ecs::Entity e, const Look& look) {
  const std::span<const std::uint32_t> slots = state.entries.sparse();
  return look.made && (e.index >= slots.size() || slots[e.index] == ecs::SparseSet<PhysicsEntry>::empty_slot);
}

// sync_entity of each of a run of entities that gathers_only holds for (their indices
// rising), their entries stored at once and, for many, on threads.
void gather_run(PhysicsState& state, std::span<const ecs::Entity> entities, std::span<Look* const> looks,
                NewBodies& made) {
  const std::size_t n = entities.size(), had = made.slots.size();
  if (made.slots.capacity() - had < n) made.reserve(std::max(had + n, 2 * made.slots.capacity()));
  // Within the room just made: nothing here throws.
  made.bodies.resize(had + n);
  made.colliders.resize(had + n);
  auto make = [&](std::size_t i) {
    Look& look = *looks[i];
    engine::BodyDesc& body = made.bodies[had + i];
    body = look.made->body;
    body.user_index = entities[i].index;
    body.user_generation = entities[i].generation;
    made.colliders[had + i] = std::move(look.made->collider);
    return entry_of(look);
  };
  auto run = [&](std::size_t count, auto&& part) { engine::split_when_many(count, gather_split_minimum, part); };
  const std::size_t base = state.entries.len();
  bool together;
  try {
    together = state.entries.insert_many(entities, make, run);
  } catch (...) {
    made.bodies.resize(had);
    made.colliders.resize(had);
    throw;
  }
  made.slots.resize(had + n);
  for (std::size_t i = 0; i < n; ++i)
    made.slots[had + i] = together ? std::uint32_t(base + i) : state.entries.sparse()[entities[i].index];
}

// From how many entities at once their looks are taken on threads, and how many are
// looked at before their bodies are gathered (a block the caches hold).
constexpr std::size_t look_split_minimum = 2048;
constexpr std::size_t look_block = 8192;

// sync_entity of each entity in turn. The looks only read the world, which nothing
// changes meanwhile; the gathering after them goes in the entities' order.
void sync_entities(PhysicsState& state, const LookedAt& at, std::span<const ecs::Entity> entities,
                   NewBodies& made) {
  if (entities.empty()) return;
  std::vector<Look> looks(std::min(entities.size(), look_block));
  std::vector<ecs::Entity> run;
  std::vector<Look*> run_looks;
  run.reserve(looks.size());
  run_looks.reserve(looks.size());
  const std::size_t threads = engine::split_threads();
  for (std::size_t from = 0; from < entities.size(); from += look_block) {
    const std::size_t n = std::min(look_block, entities.size() - from);
    // Whether an entity has an entry is only read here: its entries change after the looks.
    const std::span<const std::uint32_t> slots = state.entries.sparse();
    auto look = [&](std::size_t, std::size_t a, std::size_t b) {
      for (std::size_t i = a; i < b; ++i) {
        const ecs::Entity e = entities[from + i];
        looks[i] = look_at(at, state.enabled, e);
        if (e.index >= slots.size() || slots[e.index] == ecs::SparseSet<PhysicsEntry>::empty_slot) make_descriptions(looks[i]);
      }
    };
    if (n >= look_split_minimum && threads > 1)
      engine::split_chunks(n, threads, look);
    else
      look(0, 0, n);
    for (std::size_t i = 0; i < n;) {
      // New entities whose bodies follow from their looks, passing over those that get none.
      run.clear();
      run_looks.clear();
      for (; i < n; ++i) {
        const ecs::Entity e = entities[from + i];
        if (!looks[i].usable) continue;
        if (!gathers_only(state, e, looks[i]) || (!run.empty() && run.back().index >= e.index)) break;
        run.push_back(e);
        run_looks.push_back(&looks[i]);
      }
      if (!run.empty()) gather_run(state, run, run_looks, made);
      if (i < n) sync_entity(state, entities[from + i], looks[i], made), ++i;
    }
  }
}

// The entries' fresh room is tens of megabytes at a start, which the one thread that
// stores them would fault in page by page: it is faulted in on threads first.
void fault_in_room(std::span<std::byte> room) {
  constexpr std::size_t large = std::size_t{4} << 20;
  if (room.size() < large || engine::within_split) return;
  engine::fault_in_side_by_side(room.data(), room.size());
}

bool transform_finite(const scene::Transform& t) {
  return is_finite(t.translation) && is_finite(t.rotation) && is_finite(t.scale);
}

// Everything the wanted set and the snapshots are read from, besides the world matrices.
std::array<std::uint64_t, 6> storage_changes(const ecs::World& world) {
  return {ecs::changes_of<Collider>(world),          ecs::changes_of<RigidBody>(world),
          ecs::changes_of<Terrain>(world),           ecs::changes_of<gamesys::DisabledFeatures>(world),
          ecs::changes_of<scene::Inactive>(world),   ecs::changes_of<scene::Parent>(world)};
}

// Nothing but world matrices can have changed: only entities whose matrix is not the
// one their pose was taken from or written as need the full look.
void sync_moved(PhysicsState& state, ecs::World& world) {
  std::vector<ecs::Entity>& changed = state.scratch_entities;
  changed.clear();
  if (auto globals = world.storage_ref<scene::GlobalTransform>()) {
    std::span<const ecs::Entity> entities = state.entries.dense();
    std::span<const PhysicsEntry> entries = std::as_const(state.entries).values();
    for (std::size_t i = 0; i < entities.size(); ++i) {
      const scene::GlobalTransform* g = globals->get(entities[i]);
      if (g && !(g->matrix == entries[i].matrix)) changed.push_back(entities[i]);
    }
  }
  if (changed.empty()) return;
  NewBodies made;
  sync_entities(state, LookedAt(world), changed, made);
  made.make(state);
}

void sync_all(PhysicsState& state, ecs::World& world) {
  std::vector<ecs::Entity>& wanted = state.scratch_entities;
  wanted.clear();
  const LookedAt at(world);
  const ecs::SparseSet<gamesys::DisabledFeatures>* off = at.off();
  if (at.colliders)
    for (ecs::Entity e : at.colliders->dense())
      if (scene::is_active_in_hierarchy(world, e) && !gamesys::feature_disabled(off, e, "Collider"))
        wanted.push_back(e);
  if (const auto& terrains = at.terrains) {
    for (std::size_t i = 0; i < terrains->len(); ++i) {
      ecs::Entity e = terrains->dense()[i];
      if (terrains->values()[i].collide && scene::is_active_in_hierarchy(world, e) &&
          !gamesys::feature_disabled(off, e, "Terrain"))
        wanted.push_back(e);
    }
  }
  // Colliders of a scene placed in order are already in entity order: then only checked.
  if (!std::is_sorted(wanted.begin(), wanted.end(), entity_less)) std::sort(wanted.begin(), wanted.end(), entity_less);
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

  std::vector<ecs::Entity> stale;
  for (ecs::Entity e : state.entries.dense())
    if (!in_sorted(wanted, e)) stale.push_back(e);
  for (ecs::Entity e : stale) remove_physics_objects(state, e);

  // The entries of a start's many new colliders in one move of the arrays at most.
  const std::size_t more = wanted.size() - std::min(wanted.size(), state.entries.len());
  state.entries.reserve(more);
  fault_in_room(state.entries.value_room().first(std::min(state.entries.value_room().size(), more * sizeof(PhysicsEntry))));
  NewBodies made;
  made.reserve(more);
  sync_entities(state, at, wanted, made);
  made.make(state);
  state.sync_mark.complete = state.entries.len() == wanted.size();
}

}  // namespace

void sync_physics(PhysicsState& state, ecs::World& world) {
  std::array<std::uint64_t, 6> changes = storage_changes(world);
  SyncMark& mark = state.sync_mark;
  if (mark.complete && mark.world == &world && mark.changes == changes && mark.enabled == state.enabled &&
      mark.entries == state.entries.len()) {
    sync_moved(state, world);
    // An entity that lost its objects in a rebuild is wanted without them: look again next time.
    if (state.entries.len() != mark.entries) mark.complete = false;
  } else {
    sync_all(state, world);
    mark.world = &world;
    mark.changes = changes;
    mark.enabled = state.enabled;
  }
  mark.entries = state.entries.len();

  std::vector<std::pair<ecs::Entity, BodyCommand>> commands;
  commands.swap(state.pending);
  for (const auto& [e, command] : commands)
    if (state.entries.contains(e)) apply_body_command(state, e, command);
}

void write_back_poses(PhysicsState& state, ecs::World& world) {
  // Only bodies that were awake in a step can have moved, and those whose entity could
  // not take its pose last time.
  using Write = PhysicsState::PoseWrite;
  std::vector<Write>& writes = state.scratch_writes;
  writes.clear();
  auto consider = [&](ecs::Entity e, EngineHandle body, const engine::Pose& pose) {
    PhysicsEntry* found = state.entries.get_mut(e);
    if (!found || found->body != body) return;
    PhysicsEntry& entry = *found;
    if (!entry.write_back || !world.is_alive(e) || !moved(entry.pose, pose.translation, pose.rotation)) return;
    writes.push_back({e, &entry, {pose.translation, pose.rotation}});
  };
  for (const engine::Engine::Awake& a : state.engine->take_moved())
    consider({a.user_index, a.user_generation}, a.handle, a.pose);
  std::size_t awake_writes = writes.size();
  for (ecs::Entity e : state.unwritten) {
    auto end = writes.begin() + static_cast<std::ptrdiff_t>(awake_writes);
    if (std::find_if(writes.begin(), end, [&](const Write& w) { return w.entity == e; }) != end) continue;
    if (const PhysicsEntry* entry = state.entries.get(e))
      if (auto pose = state.engine->pose(entry->body)) consider(e, entry->body, *pose);
  }
  state.unwritten.clear();
  if (writes.empty()) return;

  // Roots with a positive scale take the pose as their local transform, and without
  // children their world matrix is that transform's matrix, as the full walk would
  // compute it. Everything else goes through set_world_matrix and the full walk.
  std::size_t others = 0;
  bool whole_propagation = false;
  {
    auto transforms = world.storage_mut<scene::Transform>();
    auto parents = world.storage_ref<scene::Parent>();
    auto children = world.storage_ref<scene::Children>();
    auto globals = world.storage_mut<scene::GlobalTransform>();
    for (Write& w : writes) {
      scene::Transform* t = transforms ? transforms->get_mut(w.entity) : nullptr;
      if (!t) {
        state.unwritten.push_back(w.entity);
        continue;
      }
      bool plain = !(parents && parents->contains(w.entity)) && t->scale.x > 0 && t->scale.y > 0 &&
                   t->scale.z > 0 && scale_matches(w.entry->world_scale, t->scale);
      if (!plain) {
        writes[others++] = w;
        continue;
      }
      if (is_finite(w.pose.translation) && is_finite(w.pose.rotation)) {
        t->translation = w.pose.translation;
        t->rotation = w.pose.rotation;
      }
      w.entry->pose = {w.pose.translation, w.pose.rotation};
      scene::GlobalTransform* g = globals ? globals->get_mut(w.entity) : nullptr;
      if (g && !(children && children->contains(w.entity))) {
        g->matrix = scene::transform_matrix(*t);
        w.entry->matrix = g->matrix;
      } else {
        whole_propagation = true;
      }
    }
  }
  writes.resize(others);

  for (Write& w : writes) {
    std::optional<scene::Transform> before;
    if (auto t = world.get<scene::Transform>(w.entity)) before = *t;
    // A zero world scale has no inverse: place the entity with a tiny stand-in
    // scale and give it its own scale back afterwards.
    Vec3 s = w.entry->world_scale;
    auto flat = [](float v) { return !(std::abs(v) > 1e-12f) || !std::isfinite(v); };
    bool degenerate = flat(s.x) || flat(s.y) || flat(s.z);
    if (degenerate) {
      Vec3 f = floored_scale(s);
      s = {std::signbit(s.x) ? -f.x : f.x, f.y, f.z};
    }
    scene::set_world_matrix(world, w.entity, compose(w.pose.translation, w.pose.rotation, s));
    if (auto t = world.get_mut<scene::Transform>(w.entity)) {
      if (degenerate) t->scale = before->scale;
      // Under a parent without an inverse the local transform is undefined; keep the old one.
      if (!transform_finite(*t)) *t = *before;
    }
    w.entry->pose = {w.pose.translation, w.pose.rotation};
    whole_propagation = true;
  }
  if (!whole_propagation) return;
  scene::propagate_transforms(world);
  // The matrices the walk gave: poses read from them next time need no look.
  if (auto globals = world.storage_ref<scene::GlobalTransform>()) {
    std::span<const ecs::Entity> entities = state.entries.dense();
    std::span<PhysicsEntry> entries = state.entries.values();
    for (std::size_t i = 0; i < entities.size(); ++i)
      if (entries[i].write_back)
        if (const scene::GlobalTransform* g = globals->get(entities[i])) entries[i].matrix = g->matrix;
  }
}

}  // namespace zub::collider
