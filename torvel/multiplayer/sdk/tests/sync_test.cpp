/*
 * Exercises both ends of transform sync. The sending side decides from its stored state whether an
 * update is due and which parts it carries; the receiving side collects samples and derives a pose
 * for a given time. State passes from call to call, so the order of calls within a case matters.
 */
#include "zub/realtime/sync.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace zub;
using namespace zub::realtime;

namespace {

TransformNow at(Vec3 p, Quat q = {0, 0, 0, 1}) { return TransformNow{p, q, {1, 1, 1}, {}}; }

TEST(OutgoingUpdate, FirstSendRateLimitAndThresholds) {
  RealtimeSync sync;  // position and rotation
  SyncSendState s;
  auto first = outgoing_transform_update(s, sync, 10.0, 20, at({1, 0, 0}));
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->position && first->rotation);
  EXPECT_FALSE(first->scale || first->velocity || first->second);
  EXPECT_EQ(s.sent_time, 10.0);
  // A large move still waits, because no time has passed since the last send.
  EXPECT_FALSE(outgoing_transform_update(s, sync, 10.0, 20, at({5, 0, 0})));   // rate limit
  EXPECT_FALSE(outgoing_transform_update(s, sync, 10.1, 20, at({1.0005f, 0, 0})));  // below threshold
  // Refused calls leave the state alone, so the next move is measured from the last sent value:
  // 1.0015 against 1, not against 1.0005.
  EXPECT_EQ(s.sent_time, 10.0);
  EXPECT_FALSE(outgoing_transform_update(s, sync, 10.2, 20, at({1, 0, 0}, {0, 0, 0, -1})));  // -q is q
  auto moved = outgoing_transform_update(s, sync, 10.3, 20, at({1.0015f, 0, 0}));
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->position);
  EXPECT_FALSE(moved->rotation);
}

TEST(OutgoingUpdate, RatesAndFlags) {
  struct Row {
    std::uint32_t rate;
    double gap;
    bool sends;
  };
  // Rate 0 falls back to the 20 passed in, a gap of 0.05 s; rate 5 needs 0.2 s. In doubles 1.2 -
  // 1.0 falls just under 0.2, so the last row would fail if that difference were compared without
  // any tolerance.
  const Row rows[] = {{0, 0.04999, false}, {0, 0.05, true}, {5, 0.1999, false}, {5, 0.2, true}};
  for (const Row& row : rows) {
    RealtimeSync sync;
    sync.rate = row.rate;
    SyncSendState s;
    ASSERT_TRUE(outgoing_transform_update(s, sync, 1.0, 20, at({0, 0, 0})));
    EXPECT_EQ(outgoing_transform_update(s, sync, 1.0 + row.gap, 20, at({1, 0, 0})).has_value(), row.sends) << row.gap;
  }
  RealtimeSync none;
  none.position = none.rotation = false;
  SyncSendState empty;
  EXPECT_FALSE(outgoing_transform_update(empty, none, 1.0, 20, at({0, 0, 0})));
  // With no part enabled the state stays unsent, rather than recording an empty send.
  EXPECT_FALSE(empty.sent || empty.sent_time);

  RealtimeSync vel;
  vel.velocity = true;
  SyncSendState s;
  TransformNow now = at({0, 0, 0});
  outgoing_transform_update(s, vel, 1.0, 20, now);
  now.velocity = {0.02f, 0, 0};
  auto only = outgoing_transform_update(s, vel, 2.0, 20, now);
  ASSERT_TRUE(only);
  EXPECT_TRUE(only->velocity && !only->position && !only->rotation);
}

// Pushes the samples in the order given, all with the same velocity.
SyncReceiveState history(std::initializer_list<std::pair<double, Vec3>> samples, Vec3 velocity = {}) {
  SyncReceiveState s;
  for (auto [t, p] : samples) {
    TransformUpdate u;
    u.position = p;
    u.velocity = velocity;
    push_transform_sample(s, t, u);
  }
  return s;
}

TEST(RemotePose, HoldsInterpolatesAndExtrapolates) {
  EXPECT_FALSE(sample_remote_pose(SyncReceiveState{}, 1.0, true));
  struct Row {
    SyncReceiveState state;
    double now;
    bool extrapolate;
    float x;
  };
  // Poses are shown 0.1 s behind now. In the last row 10.2 means 10.1, halfway between the
  // samples, so x is 1. Past the newest sample, velocity carries the pose on for at most 0.25 s:
  // at 10.5 the overshoot is 0.4 s, yet x stops at 1.25. A time before the first sample holds that
  // sample.
  const Row rows[] = {
      {history({{10.0, {1, 0, 0}}}), 10.05, false, 1.0f},
      {history({{10.0, {1, 0, 0}}}, {1, 0, 0}), 10.2, true, 1.1f},
      {history({{10.0, {1, 0, 0}}}, {1, 0, 0}), 10.5, true, 1.25f},
      {history({{10.0, {1, 0, 0}}}, {1, 0, 0}), 10.5, false, 1.0f},
      {history({{10.0, {0, 0, 0}}, {10.2, {2, 0, 0}}}), 10.2, false, 1.0f},
  };
  for (const Row& row : rows) {
    auto pose = sample_remote_pose(row.state, row.now, row.extrapolate);
    ASSERT_TRUE(pose);
    EXPECT_NEAR(pose->first.x, row.x, 1e-4) << row.now;
  }
}

TEST(RemotePose, HistoryKeepsTheNewest32AndLastKnownParts) {
  SyncReceiveState s;
  for (int i = 0; i < 33; ++i) {
    TransformUpdate u;
    u.position = Vec3{float(i), 0, 0};
    push_transform_sample(s, i, u);
  }
  // The 33rd push drops the oldest sample, x = 0.
  ASSERT_EQ(s.history.size(), 32u);
  EXPECT_EQ(s.history.front().position.x, 1.0f);

  SyncReceiveState r;
  TransformUpdate rot;
  rot.rotation = Quat{0, 1, 0, 0};
  push_transform_sample(r, 1, rot);
  TransformUpdate pos;
  pos.position = Vec3{3, 0, 0};
  push_transform_sample(r, 2, pos);
  // A sample with only a position takes over the last known rotation, so each history entry can be
  // shown by itself.
  EXPECT_EQ(r.history.back().rotation, (Quat{0, 1, 0, 0}));
  EXPECT_EQ(r.history.back().position.x, 3.0f);
  EXPECT_EQ(r.history.front().rotation, (Quat{0, 1, 0, 0}));
}

TEST(RemotePose, PartsThatCannotBeShownKeepTheLastGoodOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The last two are finite but too large, so a check for NaN and infinity alone would let them
  // through.
  const Vec3 bad[] = {{nan, 0, 0}, {0, inf, 0}, {0, 0, 1e38f}, {-2e12f, 0, 0}};
  for (Vec3 v : bad) {
    SyncReceiveState s;
    TransformUpdate good;
    good.position = Vec3{1, 2, 3};
    good.scale = Vec3{2, 2, 2};
    good.velocity = Vec3{1, 0, 0};
    push_transform_sample(s, 0, good);
    TransformUpdate next;
    next.position = v;
    next.scale = v;
    next.velocity = v;
    next.rotation = Quat{nan, 0, 0, 1};
    push_transform_sample(s, 0.05, next);
    EXPECT_EQ(s.position, (Vec3{1, 2, 3}));
    EXPECT_EQ(s.scale, (Vec3{2, 2, 2}));
    EXPECT_EQ(s.velocity, (Vec3{1, 0, 0}));
    // No good rotation ever came, so none is stored, yet the pose below must still hold a finite
    // one.
    EXPECT_FALSE(s.rotation);
    auto pose = sample_remote_pose(s, 0.5, true);
    ASSERT_TRUE(pose);
    EXPECT_TRUE(is_finite(pose->first));
    EXPECT_TRUE(is_finite(pose->second));
  }
}

TEST(RemotePose, SlerpTakesTheShorterArc) {
  Quat a{0, 0, 0, 1};
  Quat b{0, 0, -0.7071068f, -0.7071068f};  // 90 degrees about z, written with w < 0
  // The dot product of a and b is negative, so b has to be negated first. Halfway is then 45
  // degrees about z: z = sin 22.5° = 0.38268 and w = 0.924. Without the negation w would be about
  // 0.38.
  Quat m = slerp(a, b, 0.5f);
  EXPECT_GT(m.w, 0.9f);
  EXPECT_NEAR(m.z, 0.38268f, 1e-4);
  // Here the dot product rounds to 1, and dividing by the sine of a zero angle would give NaN.
  Quat near = slerp(a, Quat{0, 0, 1e-5f, 1}, 0.5f);
  EXPECT_NEAR(near.w, 1.0f, 1e-6);
}

}  // namespace
