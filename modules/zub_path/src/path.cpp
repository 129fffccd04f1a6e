/*
 * Moves entities along lists of points, one step per frame. follow_paths refreshes the world
 * matrices and calls follow_one for each follower, which samples the points, reloads its
 * PathState, picks the target by arrival or by giving up, and then moves. A dynamic body with a
 * velocity is steered through the physics service; other entities get a new world matrix, with
 * guarded_step limiting the move when they own a solid collider. Progress stays valid while the
 * hash of the sampled points matches; otherwise fresh_state starts over.
 */
#include "zub/path/path.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "zub/collider/service.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::path {
namespace {

using gamesys::physics::BodyKind;
using gamesys::physics::Collider;
using gamesys::physics::PathFollow;
using gamesys::physics::PathLoop;
using gamesys::physics::RigidBody;

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr float kArriveBody = 0.08f;   // bodies overshoot; they count as arrived this close
constexpr float kArriveMove = 0.001f;
constexpr float kProgressStep = 0.02f;  // closer by less than this is no progress
constexpr float kGiveUpAfter = 1.2f;    // seconds without progress
// Share of the unit direction that must be horizontal; steeper than about 72 degrees the entity
// keeps its rotation, as yaw would be ill-defined straight up or down.
constexpr float kFaceMinHorizontal = 0.3f;
constexpr float kWallGap = 0.01f;
constexpr float kMinStep = 1e-6f;

Quat quat_scale(Quat q, float s) { return {q.x * s, q.y * s, q.z * s, q.w * s}; }
Quat quat_add(Quat a, Quat b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
float quat_dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Negating q1 keeps the rotation but picks the shorter arc. Nearly equal inputs are mixed linearly
// and renormalised, because sin(theta) would go to 0 in the divisor.
Quat slerp(Quat q0, Quat q1, float b) {
  float d = quat_dot(q0, q1);
  if (d < 0.0f) {
    q1 = quat_scale(q1, -1.0f);
    d = -d;
  }
  if (d > 1.0f - 1.0f / 8388608.0f) {
    Quat r = quat_add(quat_scale(q0, 1.0f - b), quat_scale(q1, b));
    const float len = std::sqrt(quat_dot(r, r));
    return quat_scale(r, 1.0f / len);
  }
  const float theta = std::acos(d);
  return quat_scale(quat_add(quat_scale(q0, std::sin((1.0f - b) * theta)), quat_scale(q1, std::sin(b * theta))),
                    1.0f / std::sin(theta));
}

// Half extent that keeps a moved collider off the walls; the offset is not used.
float guard_radius(const Collider& c, Vec3 scale) {
  const Vec3 s{std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)};
  struct Radius {
    Vec3 s;
    float operator()(const gamesys::physics::BoxShape& b) const {
      // Half the longest side, whatever the direction of travel: a 1 x 2 x 4 box gives 2.
      return 0.5f * std::max({b.size.x * s.x, b.size.y * s.y, b.size.z * s.z});
    }
    float operator()(const gamesys::physics::SphereShape& sp) const { return sp.radius * std::max({s.x, s.y, s.z}); }
    float operator()(const gamesys::physics::CapsuleShape& cp) const { return cp.radius * std::max(s.x, s.z); }
    float operator()(const gamesys::physics::CylinderShape& cy) const { return cy.radius * std::max(s.x, s.z); }
  };
  return std::visit(Radius{s}, c.shape);
}

PathState fresh_state(const std::vector<Vec3>& points, Vec3 position, std::uint64_t hash) {
  PathState s;
  // Already within 0.25 of the first point, an entity heads for the second instead of turning
  // back. A single point leaves only index 0.
  s.index = points.size() >= 2 && length(position - points[0]) <= 0.25f ? 1 : 0;
  s.points_hash = hash;
  return s;
}

// Each call borrows the physics resource only for itself.
struct PhysicsAccess {
  ecs::World& world;

  bool present() const {
    auto p = world.get_resource<collider::Physics>();
    return p && p->service;
  }
  std::optional<Vec3> linear_velocity(ecs::Entity e) const {
    auto p = world.get_resource<collider::Physics>();
    if (!p || !p->service) return std::nullopt;
    return p->service->linear_velocity(e);
  }
  void set_linear_velocity(ecs::Entity e, Vec3 v) {
    auto p = world.get_resource_mut<collider::Physics>();
    if (p && p->service) p->service->set_linear_velocity(e, v);
  }
  void suspend_gravity(ecs::Entity e, bool suspended) {
    auto p = world.get_resource_mut<collider::Physics>();
    if (p && p->service) p->service->suspend_gravity(e, suspended);
  }
  std::optional<collider::PhysicsHit> cast_ray(Vec3 origin, Vec3 direction, float max_distance,
                                               ecs::Entity excluded) const {
    auto p = world.get_resource<collider::Physics>();
    if (!p || !p->service) return std::nullopt;
    return p->service->raycast(origin, direction, max_distance, excluded);
  }
};

// Moves up to |s| from `from` without entering a collider: stops short of a hit,
// or slides along it (twice at most).
Vec3 guarded_step(const PhysicsAccess& physics, ecs::Entity e, Vec3 from, Vec3 s, float r) {
  auto shorten_or_slide = [&](Vec3 step, bool& slid) -> Vec3 {
    slid = false;
    const float len = length(step);
    // The ray starts at the centre, so it reaches r beyond the step. With r 0.5, step 0.2 and a
    // hit at 0.6 the room is 0.6 - 0.5 - 0.01 = 0.09, and the step shrinks to that.
    auto hit = physics.cast_ray(from, step / len, r + len, e);
    if (!hit) return step;
    const float room = std::max(hit->distance - r - kWallGap, 0.0f);
    if (room > kArriveMove) return step / len * std::min(room, len);
    slid = true;
    // Removes just the part of the step that goes into the surface; the minimum leaves a step
    // pointing away from it unchanged.
    return step - hit->normal * std::min(dot(step, hit->normal), 0.0f);
  };
  // Also keeps the division by the step length from meeting zero, which happens when the target
  // direction is zero.
  if (length(s) < kMinStep) return s;
  bool slid = false;
  s = shorten_or_slide(s, slid);
  if (slid && length(s) >= kMinStep) s = shorten_or_slide(s, slid);
  return s;
}

std::int64_t clamp_index(std::int64_t i, std::int64_t last) { return std::clamp<std::int64_t>(i, 0, last); }

// Decides one follower's target and moves it. Components are copied out before use, so no borrow
// is open when the state or transform is written back.
void follow_one(ecs::World& world, PhysicsAccess& physics, ecs::Entity e, float dt, float blend) {
  if (!scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, "Path")) return;
  std::optional<PathFollow> path;
  if (auto p = world.get<PathFollow>(e)) path = *p;
  if (!path || path->points.empty()) return;
  const std::vector<Vec3> points = sample_path_curve(*path);
  const std::size_t n = points.size();
  const std::int64_t last = std::int64_t(n) - 1;

  Mat4 world_matrix;
  if (auto gt = world.get<scene::GlobalTransform>(e))
    world_matrix = gt->matrix;
  else
    return;
  const scene::Transform current = scene::transform_from_matrix(world_matrix);
  const Vec3 position = current.translation;

  const std::uint64_t hash = path_points_hash(points);
  PathState st;
  // Changed points discard progress, including finished; a changed speed keeps it.
  if (auto old = world.get<PathState>(e); old && old->points_hash == hash)
    st = *old;
  else
    st = fresh_state(points, position, hash);

  std::optional<RigidBody> body;
  if (auto b = world.get<RigidBody>(e)) body = *b;
  std::optional<Collider> collider;
  if (auto c = world.get<Collider>(e)) collider = *c;
  const bool has_physics = physics.present();
  const bool drive = has_physics && body && body->kind == BodyKind::Dynamic && physics.linear_velocity(e).has_value();
  const bool guarded = !drive && has_physics && collider && !collider->trigger;

  // Idling releases a body once; released stops later frames from cancelling the velocity that
  // physics gives it.
  if (!path->playing || st.finished) {
    if (has_physics && drive && !st.released) {
      // Let go: the body falls again, keeping only a downward speed.
      physics.suspend_gravity(e, false);
      const std::optional<Vec3> v = physics.linear_velocity(e);
      physics.set_linear_velocity(e, {0.0f, std::min(v ? v->y : 0.0f, 0.0f), 0.0f});
    }
    st.released = true;
    world.insert(e, st);
    return;
  }
  if (drive) physics.suspend_gravity(e, true);

  // A body covers speed * dt per frame, so the reach grows with it: speed 10 at dt 0.02 gives 0.3,
  // while speed 2 falls back to 0.08.
  const float reach = drive ? std::max(path->speed * dt * 1.5f, kArriveBody) : kArriveMove;
  std::int64_t index = std::int64_t(st.index);
  Vec3 target = points[std::size_t(std::min(index, last))];
  Vec3 d = target - position;
  float dist = length(d);

  std::size_t arrivals = 0;
  // Skips points already in reach within one frame. The limit ends the loop when a looping path
  // lies wholly within reach.
  while (dist <= reach && arrivals < n + 1) {
    std::int64_t next = index + st.direction;
    bool stop_after = false;
    if (next < 0 || next > last) {
      if (path->mode == PathLoop::Loop) {
        next = 0;
      } else if (path->mode == PathLoop::PingPong) {
        st.direction = -st.direction;
        // Turns without visiting the end twice: with three points, index 2 goes to 1. A single
        // point clamps back to 0 and stop_after ends the loop.
        next = clamp_index(index + st.direction, last);
        stop_after = n == 1;
      } else {
        st.finished = true;
        st.released = false;
        st.best_distance = no_best_distance;
        st.stall_time = 0.0f;
        st.index = std::size_t(index);
        world.insert(e, st);  // not moved this frame; the next one idles
        return;
      }
    }
    index = next;
    ++arrivals;
    target = points[std::size_t(std::min(index, last))];
    d = target - position;
    dist = length(d);
    if (stop_after) break;
  }
  if (arrivals > 0) {
    st.best_distance = no_best_distance;
    st.stall_time = dt;
  } else {
    st.stall_time += dt;
  }

  // A new target's best distance is the largest float, so its first frame counts as progress. From
  // a best of 5, 4.99 does not count and 4.97 does. Small gains add up, since best_distance
  // changes only when progress counts.
  if (dist < st.best_distance - kProgressStep) {
    st.best_distance = dist;
    st.stall_time = 0.0f;
  } else if (st.stall_time > kGiveUpAfter) {
    // Give this target up; the move below still heads for it, the new one counts next frame.
    const std::int64_t next = index + st.direction;
    if (next >= 0 && next <= last)
      index = next;
    else if (path->mode == PathLoop::Once)
      st.finished = true;
    else if (path->mode == PathLoop::PingPong) {
      st.direction = -st.direction;
      index = clamp_index(index + st.direction, last);
    } else
      index = 0;
    st.best_distance = no_best_distance;
    st.stall_time = 0.0f;
  }
  st.index = std::size_t(index);

  // A distance of 0 gives infinity and NaN fails the test too; both end as no movement.
  const float inv = 1.0f / dist;
  const Vec3 u = std::isfinite(inv) && inv > 0.0f ? d * inv : Vec3{};

  if (drive) {
    // Limited so one frame's motion does not pass the target.
    physics.set_linear_velocity(e, u * std::min(path->speed, dist / dt));
  } else {
    Quat rotation = current.rotation;
    if (path->face_direction && std::sqrt(u.x * u.x + u.z * u.z) > kFaceMinHorizontal) {
      const float yaw = std::atan2(-u.x, -u.z);  // -Z along the horizontal travel
      // The goal is a pure yaw, so pitch and roll fade out as well. Travel along +X gives a yaw of
      // -90 degrees.
      rotation = slerp(current.rotation, Quat{0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)}, blend);
    }
    const float step = std::min(path->speed * dt, dist);
    Vec3 moved;
    if (guarded)
      moved = position + guarded_step(physics, e, position, u * step, guard_radius(*collider, current.scale));
    else
      moved = position + u * step;
    const Mat4 m = scene::transform_matrix(scene::Transform{moved, rotation, current.scale});
    scene::set_world_matrix(world, e, m);
    world.insert(e, scene::GlobalTransform{m});  // later systems see the new place this frame
  }

  // Needed so that a later stop or finish lets the body go again.
  st.released = false;
  world.insert(e, st);
}

}  // namespace

std::vector<Vec3> sample_path_curve(const PathFollow& path) {
  const std::vector<Vec3>& p = path.points;
  const std::size_t n = p.size();
  if (!path.smooth || n <= 2) return p;

  // A closed loop repeats its first point last; the wrap skips that copy.
  const bool closed = path.mode == PathLoop::Loop && length(p[0] - p[n - 1]) < 0.001f;
  // Closed with 5 points, m is 4: index -1 gives p[3] and 5 gives p[1], the added m making up for
  // a negative remainder. An open path repeats its end points.
  auto at = [&](std::int64_t i) -> Vec3 {
    if (closed) {
      const std::int64_t m = std::int64_t(n) - 1;
      return p[std::size_t(((i % m) + m) % m)];
    }
    return p[std::size_t(std::clamp<std::int64_t>(i, 0, std::int64_t(n) - 1))];
  };

  std::vector<Vec3> out;
  out.reserve(1 + (n - 1) * 8);
  out.push_back(p[0]);
  for (std::int64_t i = 0; i + 1 < std::int64_t(n); ++i) {
    const Vec3 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    // Four samples per unit of length, from 2 to 32: 1.1 units give 5, 0.1 gives 2 and 20 give 32.
    const float want = std::ceil(4.0f * length(p2 - p1));
    std::uint32_t samples = want > 0.0f ? std::uint32_t(std::min(want, 32.0f)) : 0;  // NaN gives 0
    samples = std::clamp<std::uint32_t>(samples, 2, 32);
    // Starts at 1 because t = 0 would repeat the sample before; t = 1 lands on p2, so the curve
    // passes through the given points.
    for (std::uint32_t j = 1; j <= samples; ++j) {
      const float t = float(j) / float(samples);
      const float t2 = t * t, t3 = t2 * t;
      Vec3 q;
      for (int k = 0; k < 3; ++k)
        q[k] = 0.5f * (2.0f * p1[k] + (p2[k] - p0[k]) * t + (2.0f * p0[k] - 5.0f * p1[k] + 4.0f * p2[k] - p3[k]) * t2 +
                       (3.0f * p1[k] - p0[k] - 3.0f * p2[k] + p3[k]) * t3);
      out.push_back(q);
    }
  }
  return out;
}

std::uint64_t path_points_hash(const std::vector<Vec3>& points) {
  std::uint64_t h = kFnvOffset;
  for (const Vec3& v : points)
    for (float c : {v.x, v.y, v.z}) h = (h ^ std::uint64_t(std::bit_cast<std::uint32_t>(c))) * kFnvPrime;
  return h;
}

void follow_paths(ecs::World& world) {
  const float dt = world.resource<core::Time>()->delta;
  if (!(dt > 0.0f)) return;
  // follow_one reads positions from GlobalTransform, which must reflect transforms changed earlier
  // in the frame.
  scene::propagate_transforms(world);
  const std::vector<ecs::Entity> followers = world.entities_with<PathFollow>();
  const float blend = std::min(10.0f * dt, 1.0f);
  PhysicsAccess physics{world};
  for (ecs::Entity e : followers) follow_one(world, physics, e, dt, blend);
}

// With the state gone, follow_one builds a fresh one on its next run, so finished paths run again
// too.
void reset_path_progress(ecs::World& world) {
  for (ecs::Entity e : world.entities_with<PathState>()) world.remove<PathState>(e);
}

}  // namespace zub::path
