// The physics state, its settings, the fixed-step scheme and the service operations.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "engine.hpp"
#include "room.hpp"
#include "zub/collider/state.hpp"

namespace zub::collider {
namespace {

using engine::BodyType;

std::optional<Vec3> unit_direction(Vec3 d) {
  float len = length(d);
  if (!(len > 0.0f) || !std::isfinite(len)) return std::nullopt;
  return d / len;
}

float at_least_tiny(float r) { return r >= 1e-4f ? r : 1e-4f; }

// The entity a collider was made for, or none once it is gone: the engine keeps it
// beside the body's slot, so a start's many events cost no hashing.
std::optional<ecs::Entity> entity_of(const PhysicsState& state, EngineHandle handle) {
  std::optional<engine::Engine::User> user = state.engine->user(handle);
  if (!user) return std::nullopt;
  return ecs::Entity{user->index, user->generation};
}

// The largest events list of a frame gone by, of any world, kept for a later frame to
// fill: a start's run to megabytes, and their fresh pages cost far more than the writes
// into them (a list handed out each frame was one such allocation a frame).
struct SpareEvents {
  static constexpr std::size_t most = std::size_t{64} << 20;  // bytes kept at most
  std::mutex mutex;
  std::vector<CollisionEvent> events;
};
SpareEvents& spare_events() {
  static SpareEvents* spare = new SpareEvents;  // never taken down: lists may come back while statics go
  return *spare;
}

// The spare list where it has room for `n`, its old events still in it: the caller writes
// every event it keeps whole, so only what lies beyond the old ones is value-initialised
// first. Else an empty list.
std::vector<CollisionEvent> events_with_room(std::size_t n) {
  std::vector<CollisionEvent> events;
  if (n == 0) return events;
  SpareEvents& spare = spare_events();
  std::lock_guard lock(spare.mutex);
  if (spare.events.capacity() >= n) events.swap(spare.events);
  return events;
}

}  // namespace

void keep_spare_events(std::vector<CollisionEvent>&& events) {
  if (events.capacity() == 0 || events.capacity() > SpareEvents::most / sizeof(CollisionEvent)) return;
  SpareEvents& spare = spare_events();
  std::lock_guard lock(spare.mutex);
  // The smaller one goes with `events`, freed by the caller.
  if (events.capacity() > spare.events.capacity()) spare.events.swap(events);
}

namespace {

// The engine's events as the world's, in their order, leaving out those of a collider
// removed since. Each is written once, with its colliders' entities and its contact, into
// its place: a start's many on the engine's threads.
std::vector<CollisionEvent> collision_events(const PhysicsState& state, const engine::EventLog& raw) {
  std::vector<CollisionEvent> events = events_with_room(raw.size());
  engine::reserve_room(events, raw.size());
  events.resize(raw.size());
  std::atomic<bool> gone{false};
  state.engine->tell(raw, [&](std::size_t i, const engine::Engine::Told& told) {
    if (told.gone) {
      gone.store(true, std::memory_order_relaxed);
      return;
    }
    const engine::Event& r = raw[i];
    // Every field, over whatever the list held (a contact is all zero where there is none).
    CollisionEvent& ev = events[i];
    ev.entity_a = ecs::Entity{told.first.index, told.first.generation};
    ev.entity_b = ecs::Entity{told.second.index, told.second.generation};
    ev.point = told.contact.point;
    ev.normal = told.contact.normal;
    ev.impulse = told.contact.impulse;
    ev.started = r.started;
    ev.trigger = r.sensor;
  });
  if (gone.load(std::memory_order_relaxed)) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < raw.size(); ++i)
      if (entity_of(state, raw[i].first) && entity_of(state, raw[i].second)) events[kept++] = events[i];
    events.resize(kept);
  }
  return events;
}

}  // namespace

bool entity_less(const ecs::Entity& a, const ecs::Entity& b) {
  return a.index != b.index ? a.index < b.index : a.generation < b.generation;
}

PhysicsState::PhysicsState() : engine(std::make_unique<engine::Engine>()) {}
PhysicsState::~PhysicsState() = default;

double PhysicsState::engine_seconds() const { return engine->engine_seconds(); }

std::size_t PhysicsState::body_count() const { return engine->body_count(); }

std::unique_ptr<PhysicsState> new_physics_state() { return std::make_unique<PhysicsState>(); }

void apply_physics_settings(PhysicsState& state, const resource::PhysicsSection& section) {
  state.enabled = section.enabled;
  // A rate of 0 would make the step infinitely long; keep it within 10..1000.
  std::uint32_t rate = std::min<std::uint32_t>(std::max<std::uint32_t>(section.rate, 10), 1000);
  state.fixed_dt = 1.0f / static_cast<float>(rate);
  state.gravity_setting = section.gravity;
}

void remove_physics_objects(PhysicsState& state, ecs::Entity e) {
  if (const PhysicsEntry* entry = state.entries.get(e)) {
    state.engine->remove(entry->body);
    state.entries.remove(e);
  }
}

void apply_body_command(PhysicsState& state, ecs::Entity e, const BodyCommand& command) {
  const PhysicsEntry* entry = state.entries.get(e);
  if (!entry) {
    state.pending.emplace_back(e, command);
    return;
  }
  engine::Engine& eng = *state.engine;
  EngineHandle body = entry->body;
  std::optional<BodyType> type = eng.type(body);
  if (!type) return;
  Vec3 v = command.vector;
  bool zero = v == Vec3{};
  switch (command.kind) {
    case BodyCommandKind::SetLinearVelocity:
      if (*type == BodyType::Dynamic && !(v == *eng.linear_velocity(body))) eng.set_linear_velocity(body, v, true);
      break;
    case BodyCommandKind::SetAngularVelocity:
      if (*type == BodyType::Dynamic && !(v == *eng.angular_velocity(body))) eng.set_angular_velocity(body, v, true);
      break;
    case BodyCommandKind::ApplyImpulse:
      if (*type == BodyType::Dynamic && !zero)
        eng.set_linear_velocity(body, *eng.linear_velocity(body) + v * *eng.effective_inverse_mass(body), true);
      break;
    case BodyCommandKind::AddForce:
      if (*type == BodyType::Dynamic && !zero) {
        eng.add_user_force(body, v);
        eng.wake(body);
      }
      state.forced.insert(e);
      break;
  }
}

std::vector<CollisionEvent> step_physics(PhysicsState& state, float delta) {
  state.step_gravity = state.enabled ? state.gravity_setting : Vec3{};
  float dt = state.fixed_dt;
  if (!(delta > 0.0f)) delta = 0.0f;  // a NaN would stall the accumulator for good
  state.accumulator = std::min(state.accumulator + delta, 5.0f * dt);

  engine::EventLog raw;
  while (state.accumulator >= dt) {
    state.accumulator -= dt;
    state.engine->step(dt, state.step_gravity, raw);
    ++state.steps_run;
  }

  for (ecs::Entity e : state.forced)
    if (const PhysicsEntry* entry = state.entries.get(e)) {
      std::optional<Vec3> force = state.engine->user_force(entry->body);
      if (force) state.engine->reset_user_force(entry->body);
    }
  state.forced.clear();

  return collision_events(state, raw);
}

std::optional<Vec3> PhysicsState::linear_velocity(ecs::Entity e) const {
  const PhysicsEntry* entry = entries.get(e);
  return entry ? engine->linear_velocity(entry->body) : std::nullopt;
}

std::optional<Vec3> PhysicsState::angular_velocity(ecs::Entity e) const {
  const PhysicsEntry* entry = entries.get(e);
  return entry ? engine->angular_velocity(entry->body) : std::nullopt;
}

void PhysicsState::set_linear_velocity(ecs::Entity e, Vec3 v) {
  apply_body_command(*this, e, {BodyCommandKind::SetLinearVelocity, v});
}
void PhysicsState::set_angular_velocity(ecs::Entity e, Vec3 v) {
  apply_body_command(*this, e, {BodyCommandKind::SetAngularVelocity, v});
}
void PhysicsState::apply_impulse(ecs::Entity e, Vec3 impulse) {
  apply_body_command(*this, e, {BodyCommandKind::ApplyImpulse, impulse});
}
void PhysicsState::add_force(ecs::Entity e, Vec3 force) {
  apply_body_command(*this, e, {BodyCommandKind::AddForce, force});
}

namespace {

engine::QueryFilter make_filter(const PhysicsState& state, std::optional<ecs::Entity> excluded, std::uint32_t mask,
                                bool include_sensors) {
  engine::QueryFilter filter;
  filter.mask = mask;
  filter.include_sensors = include_sensors;
  if (excluded)
    if (const PhysicsEntry* entry = state.entries.get(*excluded)) filter.excluded = entry->body;
  return filter;
}

std::optional<PhysicsHit> to_hit(const PhysicsState& state, const std::optional<engine::Hit>& hit) {
  if (!hit) return std::nullopt;
  std::optional<ecs::Entity> entity = entity_of(state, hit->handle);
  if (!entity) return std::nullopt;
  return PhysicsHit{*entity, hit->distance, hit->point, hit->normal};
}

}  // namespace

std::optional<PhysicsHit> PhysicsState::raycast(Vec3 origin, Vec3 direction, float max_distance,
                                                std::optional<ecs::Entity> excluded) const {
  return raycast_layers(origin, direction, max_distance, excluded, all_layers);
}

std::optional<PhysicsHit> PhysicsState::raycast_layers(Vec3 origin, Vec3 direction, float max_distance,
                                                       std::optional<ecs::Entity> excluded, std::uint32_t mask) const {
  std::optional<Vec3> dir = unit_direction(direction);
  if (!dir || !is_finite(origin)) return std::nullopt;
  auto hit = engine->cast_ray(origin, *dir, max_distance, make_filter(*this, excluded, mask, false));
  if (hit) hit->point = origin + *dir * hit->distance;
  return to_hit(*this, hit);
}

std::vector<ecs::Entity> PhysicsState::overlap_sphere(Vec3 centre, float radius, std::optional<ecs::Entity> excluded,
                                                      std::uint32_t mask) const {
  std::vector<ecs::Entity> out;
  overlap_sphere_into(centre, radius, excluded, mask, out);
  return out;
}

void PhysicsState::overlap_sphere_into(Vec3 centre, float radius, std::optional<ecs::Entity> excluded,
                                       std::uint32_t mask, std::vector<ecs::Entity>& out) const {
  out.clear();
  if (!is_finite(centre)) return;
  std::vector<EngineHandle>& handles = scratch_handles;
  handles.clear();
  engine->overlap_sphere(centre, std::min(at_least_tiny(radius), 1.0e6f), make_filter(*this, excluded, mask, true),
                         handles);
  for (EngineHandle h : handles)
    if (std::optional<ecs::Entity> entity = entity_of(*this, h)) out.push_back(*entity);
  std::sort(out.begin(), out.end(), entity_less);
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::optional<PhysicsHit> PhysicsState::sphere_cast(Vec3 origin, Vec3 direction, float radius, float max_distance,
                                                    std::optional<ecs::Entity> excluded, std::uint32_t mask) const {
  std::optional<Vec3> dir = unit_direction(direction);
  if (!dir || !is_finite(origin)) return std::nullopt;
  float r = std::min(at_least_tiny(radius), 1.0e6f);
  return to_hit(*this, engine->cast_sphere(origin, *dir, r, max_distance, make_filter(*this, excluded, mask, false)));
}

// The engine's own pairs: the touches that the events delivered so far began and did not end.
std::vector<ecs::Entity> PhysicsState::contacts(ecs::Entity e) const {
  std::vector<ecs::Entity> out;
  const PhysicsEntry* entry = entries.get(e);
  if (!entry) return out;
  std::vector<EngineHandle>& handles = scratch_handles;
  handles.clear();
  engine->touching(entry->collider_handle, handles);
  for (EngineHandle h : handles)
    if (std::optional<ecs::Entity> entity = entity_of(*this, h)) out.push_back(*entity);
  std::sort(out.begin(), out.end(), entity_less);
  return out;
}

void PhysicsState::suspend_gravity(ecs::Entity e, bool suspended) {
  const PhysicsEntry* entry = entries.get(e);
  if (!entry) return;
  std::optional<float> current = engine->gravity_scale(entry->body);
  if (!current) return;
  float g = suspended ? 0.0f : (entry->body_snapshot ? entry->body_snapshot->gravity_scale : 1.0f);
  if (std::abs(*current - g) > 0.000001f) {
    engine->set_gravity_scale(entry->body, g);
    engine->wake(entry->body);
  }
}

}  // namespace zub::collider
