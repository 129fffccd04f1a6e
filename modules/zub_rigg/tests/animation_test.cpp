// Clip sampling, playback timing, autoplay and the clip-editing helpers.

#include "zub/rigg/animation.hpp"

#include <gtest/gtest.h>

#include "rig_fixture.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/module.hpp"
#include "zub/rigg/module.hpp"
#include "zub/rigg/runtime.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/module.hpp"

namespace {

using namespace zub;
using namespace zub::rigg;
using namespace rig_test;
using gamesys::rig::Rig;
using gamesys::rig::RigKey;
using gamesys::rig::RigVolume;

// Scale stays at one, so a test built on these keys varies only time, translation and rotation.
RigKey key_at(float time, Vec3 translation, Quat rotation = Quat::identity()) {
  return RigKey{time, translation, rotation, {1, 1, 1}};
}

TEST(SampleRigTrack, HoldsEndsAndEasesBetweenKeys) {
  // Between two keys the fraction t is eased as s = t * t * (3 - 2 * t). At time 0.25 this gives
  // 0.0625 * 2.5 = 0.15625, so x is 1.5625 rather than the linear 2.5. Halfway the eased and
  // linear values agree, which is why 0.5 gives 5. Times outside the keys take the nearest end
  // key.
  RigTrack track{"Arm", {key_at(0, {0, 0, 0}), key_at(1, {10, 0, 0}), key_at(2, {10, 10, 0})}};
  struct Row {
    float x;
    Vec3 expected;
  };
  const Row rows[] = {
      {-1, {0, 0, 0}},  {0, {0, 0, 0}},      {0.5f, {5, 0, 0}}, {0.25f, {1.5625f, 0, 0}},
      {1, {10, 0, 0}},  {1.5f, {10, 5, 0}},  {2, {10, 10, 0}},  {7, {10, 10, 0}},
  };
  for (const Row& row : rows) {
    auto t = sample_rig_track(track, row.x);
    ASSERT_TRUE(t) << row.x;
    expect_near(t->translation, row.expected, 1e-5f, "at key time");
  }
  // A track without keys has no value to give, so the result is empty instead of an identity
  // transform. With one key there is nothing to blend, and its values come back exactly at any
  // time, hence the zero tolerance.
  EXPECT_FALSE(sample_rig_track(RigTrack{"Arm", {}}, 0.5f));
  RigTrack one{"Arm", {key_at(3, {1, 2, 3})}};
  for (float x : {-5.0f, 3.0f, 100.0f}) expect_near(sample_rig_track(one, x)->translation, {1, 2, 3}, 0);
}

// Blending with an infinite or NaN time would spread NaN into the transform, so the sample has to
// be the plain value of one key. For times 0, 1, NaN sampled at 1.5 that is key 1, the last one
// with a usable time before the sample.
TEST(SampleRigTrack, NonFiniteTimesGiveAKeyOfTheTrack) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Quat turned = quat_from_axis_angle({0, 1, 0}, 1.0f);
  struct Row {
    std::vector<float> times;  // keys k0, k1, ... at these times, k_i at translation (i, 0, 0)
    float x;
    std::size_t expected;  // the key whose values the sample gives
  };
  const Row rows[] = {
      {{-inf, 1}, 0.5f, 1},  // a key time of -1e39 in a file reads as minus infinity
      {{-inf, 1}, -inf, 0},
      {{0, inf}, 0.5f, 0},
      {{0, 1}, nan, 0},
      {{0, nan}, 0.5f, 0},
      {{0, 1, nan}, 1.5f, 1},
  };
  for (const Row& row : rows) {
    RigTrack track{"Arm", {}};
    // Odd keys are turned and even keys are not, so a result that took its translation from one
    // key and its rotation from another would fail.
    for (std::size_t i = 0; i < row.times.size(); ++i)
      track.keys.push_back(key_at(row.times[i], {float(i), 0, 0}, i % 2 ? turned : Quat::identity()));
    // A key left in the memory just past the end, which a read beyond the list would meet.
    track.keys.push_back(key_at(0.75f, {99, 99, 99}, Quat::identity()));
    track.keys.pop_back();
    auto t = sample_rig_track(track, row.x);
    ASSERT_TRUE(t);
    const RigKey& k = track.keys[row.expected];
    expect_near(t->translation, k.translation, 1e-6f, "translation of the expected key");
    // The absolute dot product of two unit quaternions is 1 when they describe the same
    // orientation, whatever their signs, because q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(t->rotation.x * k.rotation.x + t->rotation.y * k.rotation.y + t->rotation.z * k.rotation.z +
                          t->rotation.w * k.rotation.w),
                1.0f, 1e-6f)
        << row.x;
  }
}

TEST(SampleRigTrack, RotationTakesTheShorterArc) {
  // Blending q and -q component by component would cancel to zero at the midpoint. The sampler has
  // to flip one sign first, which leaves the orientation unchanged all the way.
  Quat q = quat_from_axis_angle({0, 1, 0}, 1.0f);
  Quat neg{-q.x, -q.y, -q.z, -q.w};
  RigTrack same{"A", {key_at(0, {}, q), key_at(1, {}, neg)}};
  Quat mid = sample_rig_track(same, 0.5f)->rotation;
  // The same orientation throughout: no turn on the way.
  EXPECT_NEAR(std::fabs(mid.x * q.x + mid.y * q.y + mid.z * q.z + mid.w * q.w), 1.0f, 1e-6f);

  // Easing leaves the midpoint at one half, so the quarter turn about z has reached 45 degrees. A
  // quaternion holds the sine and cosine of half the angle, hence 0.3927, an eighth of pi.
  RigTrack quarter{"A", {key_at(0, {}, Quat::identity()), key_at(1, {}, quat_from_axis_angle({0, 0, 1}, 1.5707964f))}};
  Quat half = sample_rig_track(quarter, 0.5f)->rotation;
  EXPECT_NEAR(half.z, std::sin(0.39269908f), 1e-6f);
  EXPECT_NEAR(half.w, std::cos(0.39269908f), 1e-6f);
}

TEST(ClipTime, LoopingWrapsAndOneShotHolds) {
  struct Row {
    float length;
    bool looping;
    double d;
    float expected;
  };
  const Row rows[] = {
      {2, true, 2.5, 0.5f},     {2, true, 4.5, 0.5f},    {2, true, -0.5, 1.5f}, {2, true, 0, 0},
      {2, false, 2.0, 2.0f},    {2, false, 9.0, 2.0f},   {2, false, -0.5, -0.5f}, {2, false, 1.25, 1.25f},
      {0, false, 5.0, 0.001f},  {-3, false, 5.0, 0.001f}, {std::nanf(""), false, 5.0, 0.001f},
  };
  for (const Row& row : rows) {
    RigClip clip{"c", row.length, row.looping, {}};
    EXPECT_NEAR(clip_time(clip, row.d), row.expected, 1e-6f) << row.length << " " << row.looping << " " << row.d;
  }
  // With the length raised to 0.001 the wrapped time must stay in the half-open range from 0 to
  // 0.001, even for a large time and after narrowing from double to float.
  RigClip zero{"c", 0, true, {}};
  for (double d : {0.0, 0.0004, 3.7, 12345.678}) {
    float t = clip_time(zero, d);
    EXPECT_GE(t, 0.0f);
    EXPECT_LT(t, 0.001f);
  }
}

// A key closer than 0.001 to the new time is replaced, time included: 1.0005 takes the place of
// 1.0. The key at 1.002 is 0.0015 away from 1.0005 and so becomes a key of its own. Keys end up
// ordered by time whatever the order of the calls, which puts the later 0.5 first.
TEST(SetClipKey, OverwritesWithinAThousandthAndSortsOtherwise) {
  RigClip clip{"c", 2, true, {}};
  scene::Transform a{{1, 0, 0}, {}, {1, 1, 1}}, b{{2, 0, 0}, {}, {1, 1, 1}}, c{{3, 0, 0}, {}, {1, 1, 1}};
  set_clip_key(clip, "Arm", 1.0f, a);
  set_clip_key(clip, "Arm", 1.0005f, b);  // overwrites and moves the key
  ASSERT_EQ(clip.tracks.size(), 1u);
  ASSERT_EQ(clip.tracks[0].keys.size(), 1u);
  EXPECT_EQ(clip.tracks[0].keys[0].time, 1.0005f);
  EXPECT_EQ(clip.tracks[0].keys[0].translation, (Vec3{2, 0, 0}));
  set_clip_key(clip, "Arm", 0.5f, c);
  set_clip_key(clip, "Arm", 1.002f, a);
  std::vector<float> times;
  for (const RigKey& k : clip.tracks[0].keys) times.push_back(k.time);
  EXPECT_EQ(times, (std::vector<float>{0.5f, 1.0005f, 1.002f}));
  // A volume name without a track gets a new track on its first key.
  set_clip_key(clip, "Leg", 0, a);
  EXPECT_EQ(clip.tracks.size(), 2u);

  // Empty tracks at both the front and the back have to go while the filled one between them
  // stays.
  clip.tracks[1].keys.clear();
  clip.tracks.insert(clip.tracks.begin(), RigTrack{"Empty", {}});
  remove_empty_tracks(clip);
  ASSERT_EQ(clip.tracks.size(), 1u);
  EXPECT_EQ(clip.tracks[0].volume, "Arm");
}

// Times are sorted over all tracks, then each is compared with the last one kept, not with its
// direct neighbour. For 0, 0.0009, 0.0018 the second is dropped against 0, while the third is
// 0.0018 away from 0 and stays.
TEST(ClipKeyTimes, MergesTimesCloserThanAThousandth) {
  struct Row {
    std::vector<std::vector<float>> tracks;
    std::vector<float> expected;
  };
  const Row rows[] = {
      {{{0, 1}, {0.0004f, 2}}, {0, 1, 2}},
      {{{0, 0.0009f, 0.0018f}}, {0, 0.0018f}},
      {{{2}, {1}, {}}, {1, 2}},
      {{}, {}},
  };
  for (const Row& row : rows) {
    RigClip clip;
    for (const auto& times : row.tracks) {
      RigTrack t{"v", {}};
      for (float time : times) t.keys.push_back(key_at(time, {}));
      clip.tracks.push_back(t);
    }
    EXPECT_EQ(clip_key_times(clip), row.expected);
  }
}

// An owner with a Rig and two volumes under it, in an app with the rig module.
struct AnimatedRig {
  core::App app;
  ecs::Entity owner, arm, twin;

  AnimatedRig() {
    core::add_module(app, scene::scene_module());
    core::add_module(app, gamesys::gamesys_module());
    core::add_module(app, rigg::rigg_module());
    ecs::World& w = app.world;
    owner = scene::spawn_with_transform(w, "Owner", {});
    w.insert(owner, gamesys::Model{});
    arm = scene::spawn_with_transform(w, "Arm", {});
    w.insert(arm, RigVolume{});
    scene::set_parent(w, arm, owner, scene::append_position);
    twin = scene::spawn_with_transform(w, "Twin", {});
    w.insert(twin, RigVolume{});
    scene::set_parent(w, twin, owner, scene::append_position);
    Rig rig;
    // The last key lies at the clip length, so the loop jumps from x = 4 back to 0. The second
    // track names no volume under the owner; its values must not turn up on any of them.
    RigClip wave{"Wave", 2, true, {RigTrack{"Arm", {key_at(0, {0, 0, 0}), key_at(2, {4, 0, 0})}},
                                   RigTrack{"Nobody", {key_at(0, {9, 9, 9})}}}};
    rig.clips.push_back(wave);
    rig.autoplay = "Wave";
    w.insert(owner, rig);
  }
  // Reads the local translation, the value a clip writes, not the world position.
  Vec3 at(ecs::Entity e) { return app.world.get<scene::Transform>(e)->translation; }
};

TEST(AnimateRigs, AutoplayStartsOnceAndLoopsFromItsStart) {
  AnimatedRig r;
  // A clock that is not at zero tells a start taken from the current time apart from one left at
  // 0.
  r.app.world.resource_mut<core::Time>()->elapsed = 10.0;
  animate_rigs(r.app.world);
  {
    auto rt = r.app.world.resource<RigRuntime>();
    EXPECT_TRUE(rt->autoplay_done);
    ASSERT_EQ(rt->playback.size(), 1u);
    EXPECT_EQ(rt->playback.at(r.owner).start, 10.0);
  }
  expect_near(r.at(r.arm), {0, 0, 0}, 1e-6f);
  // 12.5 and 14.5 both sample t = 0.5 of the 2-second loop: s = 0.15625.
  for (double now : {12.5, 14.5}) {
    r.app.world.resource_mut<core::Time>()->elapsed = now;
    animate_rigs(r.app.world);
    expect_near(r.at(r.arm), {0.625f, 0, 0}, 1e-5f, "looped");
  }
  expect_near(r.at(r.twin), {0, 0, 0}, 0);  // no track names it

  // A rig added later does not autoplay until autoplay_done is cleared.
  r.app.world.resource_mut<RigRuntime>()->playback.clear();
  // The flag is still set from the first pass, so the emptied playback is not filled again.
  animate_rigs(r.app.world);
  EXPECT_TRUE(r.app.world.resource<RigRuntime>()->playback.empty());
}

// Autoplay records the clip name without checking that the rig has such a clip. Looking the clip
// up is left to apply_rig_clip, which reports false when the clip or the Rig is absent.
TEST(AnimateRigs, DisabledRigsAndUnknownClipsPoseNothing) {
  AnimatedRig r;
  r.app.world.get_mut<Rig>(r.owner)->autoplay = "Missing";
  animate_rigs(r.app.world);
  EXPECT_EQ(r.app.world.resource<RigRuntime>()->playback.at(r.owner).clip, "Missing");
  EXPECT_FALSE(apply_rig_clip(r.app.world, r.owner, "Missing", 0));
  EXPECT_FALSE(apply_rig_clip(r.app.world, r.arm, "Wave", 0));  // no Rig

  // The autoplay pass counts as done even when it started nothing, so autoplay_done does not imply
  // that a clip is playing.
  AnimatedRig off;
  off.app.world.get_mut<Rig>(off.owner)->enabled = false;
  animate_rigs(off.app.world);
  EXPECT_TRUE(off.app.world.resource<RigRuntime>()->playback.empty());
  EXPECT_TRUE(off.app.world.resource<RigRuntime>()->autoplay_done);
}

// Tracks find their volume by name. Once both children are called Arm, the one attached later gets
// the pose at time 2, x = 4, and the earlier one keeps its place.
TEST(ApplyRigClip, TheLaterOfTwoSameNamedVolumesReceivesTheTrack) {
  AnimatedRig r;
  r.app.world.insert(r.twin, scene::Name{"Arm"});
  EXPECT_TRUE(apply_rig_clip(r.app.world, r.owner, "Wave", 2.0f));
  expect_near(r.at(r.arm), {0, 0, 0}, 0);
  expect_near(r.at(r.twin), {4, 0, 0}, 0);
}

TEST(AnimateRigs, SkippedWhilePausedAndRunsInTheFrame) {
  AnimatedRig r;
  // A paused frame must not use up the one autoplay pass; it is put off until the first unpaused
  // frame.
  r.app.paused = true;
  core::run_frame(r.app, 0.1f);
  EXPECT_FALSE(r.app.world.resource<RigRuntime>()->autoplay_done);
  r.app.paused = false;
  // The first of these frames only sets the start, so 0.5 s of the 2 s clip have passed at the
  // end: t = 0.25, s = 0.15625 and x = 0.625.
  for (int i = 0; i < 6; ++i) core::run_frame(r.app, 0.1f);
  // Started at the first unpaused frame's elapsed; five more frames of 0.1 s.
  float t = 0.5f / 2.0f;
  float s = t * t * (3 - 2 * t);
  expect_near(r.at(r.arm), {4 * s, 0, 0}, 1e-4f);
}

}  // namespace
