#pragma once
// What to send of a local entity's transform, and how a remote object's received
// poses are played back 100 ms late, interpolated, held or carried forward.

#include <deque>
#include <optional>
#include <utility>

#include "zub/core/math.hpp"
#include "zub/realtime/protocol.hpp"
#include "zub/realtime/realtime_sync.hpp"

namespace zub::realtime {

struct SyncSnapshot {
  Quat rotation;
  Vec3 position;
  Vec3 scale{1, 1, 1};
  Vec3 velocity;
};

struct SyncSendState {
  std::optional<SyncSnapshot> sent;
  std::optional<double> sent_time;
};

struct TransformSample {
  Quat rotation;
  double time = 0;
  Vec3 position;
  Vec3 velocity;
};

struct SyncReceiveState {
  static constexpr std::size_t max_history = 32;
  std::optional<Quat> rotation;
  std::optional<Vec3> position;
  std::optional<Vec3> scale;
  std::optional<Vec3> velocity;
  std::optional<Vec3> second;
  std::deque<TransformSample> history;  // oldest first
};

struct TransformNow {
  Vec3 position;
  Quat rotation;
  Vec3 scale{1, 1, 1};
  Vec3 velocity;
};

// None: nothing worth sending now (rate limit, or nothing moved beyond its threshold).
std::optional<TransformUpdate> outgoing_transform_update(SyncSendState& state, const RealtimeSync& sync, double now,
                                                         std::uint32_t default_rate, const TransformNow& current);
// Beyond this a coordinate or scale overflows the products made of it (a matrix's
// determinant, a squared distance), so a remote pose never takes it.
inline constexpr float kMaxPoseMagnitude = 1e12f;
bool usable_pose_part(Vec3 v);
// Parts that are not usable (NaN, infinite, beyond kMaxPoseMagnitude) are left out:
// the object keeps its last usable pose.
void push_transform_sample(SyncReceiveState& state, double time, const TransformUpdate& update);
std::optional<std::pair<Vec3, Quat>> sample_remote_pose(const SyncReceiveState& state, double now, bool extrapolate);

Quat slerp(Quat a, Quat b, float s);

}  // namespace zub::realtime
