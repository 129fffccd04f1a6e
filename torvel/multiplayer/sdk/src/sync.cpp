#include "zub/realtime/sync.hpp"

#include <algorithm>
#include <cmath>

namespace zub::realtime {
namespace {

float distance(Vec3 a, Vec3 b) { return length(a - b); }
float qdot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
Quat qscale(Quat q, float s) { return {q.x * s, q.y * s, q.z * s, q.w * s}; }
Quat qadd(Quat a, Quat b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Quat qnormalize(Quat q) { return qscale(q, 1.0f / std::sqrt(qdot(q, q))); }

}  // namespace

std::optional<TransformUpdate> outgoing_transform_update(SyncSendState& state, const RealtimeSync& sync, double now,
                                                         std::uint32_t default_rate, const TransformNow& cur) {
  if (state.sent_time) {
    std::uint32_t rate = sync.rate != 0 ? sync.rate : (default_rate != 0 ? default_rate : 1);
    if (1.0 / rate - 0.000001 > now - *state.sent_time) return std::nullopt;
  }
  bool pos = false, rot = false, scl = false, vel = false;
  if (!state.sent) {
    pos = sync.position, rot = sync.rotation, scl = sync.scale, vel = sync.velocity;
    if (!(pos || rot || scl || vel)) return std::nullopt;
    state.sent = SyncSnapshot{cur.rotation, cur.position, cur.scale, cur.velocity};
  } else {
    SyncSnapshot& s = *state.sent;
    pos = sync.position && distance(cur.position, s.position) > 0.001f;
    rot = sync.rotation && 1.0f - std::fabs(qdot(cur.rotation, s.rotation)) > 0.00005f;
    scl = sync.scale && distance(cur.scale, s.scale) > 0.001f;
    vel = sync.velocity && distance(cur.velocity, s.velocity) > 0.01f;
    if (!(pos || rot || scl || vel)) return std::nullopt;
    if (pos) s.position = cur.position;
    if (rot) s.rotation = cur.rotation;
    if (scl) s.scale = cur.scale;
    if (vel) s.velocity = cur.velocity;
  }
  state.sent_time = now;
  TransformUpdate u;
  if (rot) u.rotation = cur.rotation;
  if (pos) u.position = cur.position;
  if (scl) u.scale = cur.scale;
  if (vel) u.velocity = cur.velocity;
  return u;
}

bool usable_pose_part(Vec3 v) {
  auto ok = [](float c) { return std::fabs(c) <= kMaxPoseMagnitude; };  // false for NaN too
  return ok(v.x) && ok(v.y) && ok(v.z);
}

void push_transform_sample(SyncReceiveState& state, double time, const TransformUpdate& u) {
  // A part that is not finite, or too large to multiply, keeps the last good one.
  if (u.rotation && is_finite(*u.rotation)) state.rotation = u.rotation;
  if (u.position && usable_pose_part(*u.position)) state.position = u.position;
  if (u.scale && usable_pose_part(*u.scale)) state.scale = u.scale;
  if (u.velocity && usable_pose_part(*u.velocity)) state.velocity = u.velocity;
  if (u.second) state.second = u.second;
  state.history.push_back(TransformSample{state.rotation.value_or(Quat::identity()), time,
                                          state.position.value_or(Vec3{}), state.velocity.value_or(Vec3{})});
  while (state.history.size() > SyncReceiveState::max_history) state.history.pop_front();
}

Quat slerp(Quat a, Quat b, float s) {
  float d = qdot(a, b);
  if (d < 0) {
    b = qscale(b, -1);
    d = -d;
  }
  if (d > 1.0f - 1.1920929e-7f) return qnormalize(qadd(qscale(a, 1 - s), qscale(b, s)));
  float theta = std::acos(d);
  float sn = std::sin(theta);
  return qscale(qadd(qscale(a, std::sin((1 - s) * theta)), qscale(b, std::sin(s * theta))), 1.0f / sn);
}

std::optional<std::pair<Vec3, Quat>> sample_remote_pose(const SyncReceiveState& state, double now, bool extrapolate) {
  const auto& h = state.history;
  if (h.empty()) return std::nullopt;
  double t = now - 0.1;
  if (h.front().time >= t) return std::pair{h.front().position, h.front().rotation};
  const TransformSample& newest = h.back();
  if (t >= newest.time) {
    double dt = std::min(t - newest.time, extrapolate ? 0.25 : 0.0);
    return std::pair{newest.position + newest.velocity * float(dt), newest.rotation};
  }
  std::size_t bi = 1;
  while (bi < h.size() && !(h[bi].time > t)) ++bi;
  const TransformSample& a = h[bi - 1];
  const TransformSample& b = h[bi];
  double span = std::max(b.time - a.time, 0.000001);
  float s = float((t - a.time) / span);
  return std::pair{a.position * (1 - s) + b.position * s, slerp(a.rotation, b.rotation, s)};
}

}  // namespace zub::realtime
