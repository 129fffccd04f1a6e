// Scene audio: attenuation and panning, and update_audio over a small world.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "audio_fixture.hpp"
#include "zub/audio/scene_audio.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::audio::test {
namespace {

using gamesys::audio::AudioSource;
using gamesys::audio::Rolloff;

constexpr float kCentre = 0.99999994f;

AudioSource spatial(float min_distance, float max_distance, Rolloff rolloff, float volume = 1.0f) {
  AudioSource s;
  s.spatial = true;
  s.min_distance = min_distance;
  s.max_distance = max_distance;
  s.rolloff = rolloff;
  s.volume = volume;
  return s;
}

TEST(SceneAudio, Attenuation) {
  const Listener origin;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    float min, max;
    Rolloff rolloff;
    float distance, gain;
  };
  const Row rows[] = {
      {1, 11, Rolloff::Linear, 3.5f, 0.75f},   {1, 11, Rolloff::Inverse, 3.5f, 0.214286f},
      {1, 11, Rolloff::Smooth, 3.5f, 0.84375f}, {1, 11, Rolloff::Linear, 6, 0.5f},
      {1, 11, Rolloff::Inverse, 6, 0.083333f},  {1, 11, Rolloff::Smooth, 6, 0.5f},
      {1, 11, Rolloff::Inverse, 1, 1},          {1, 11, Rolloff::Smooth, 0.5f, 1},
      {1, 11, Rolloff::Linear, 11, 0},          {1, 11, Rolloff::Inverse, 40, 0},
      // A maximum below the minimum becomes minimum + 0.01.
      {1, 0.5f, Rolloff::Linear, 1.005f, 0.5f}, {1, 0.5f, Rolloff::Linear, 1.02f, 0},
      // A minimum of 0, below 0 or NaN becomes 0.01.
      {0, 0.03f, Rolloff::Linear, 0.02f, 0.5f}, {-4, 0.03f, Rolloff::Linear, 0.02f, 0.5f},
      {nan, 0.03f, Rolloff::Linear, 0.005f, 1}, {1, nan, Rolloff::Linear, 1.02f, 0},
  };
  for (const Row& r : rows) {
    GainPan gp = emitter_gain_and_pan(spatial(r.min, r.max, r.rolloff), {0, 0, -r.distance}, origin);
    EXPECT_NEAR(gp.gain, r.gain, 1e-5f) << "min " << r.min << " max " << r.max << " at " << r.distance << " rolloff "
                                        << static_cast<int>(r.rolloff);
  }
}

TEST(SceneAudio, PanningByDirection) {
  const Listener origin;
  Listener turned;  // the camera turned half round: its right is world -x
  turned.right = {-1, 0, 0};
  struct Row {
    const char* name;
    Vec3 emitter;
    const Listener& listener;
    float pan, left, right;
  };
  const Row rows[] = {
      {"90 degrees right", {5, 0, 0}, origin, 0.85f, 0.16622f, 1},
      {"90 degrees left", {-5, 0, 0}, origin, -0.85f, 1, 0.16622f},
      {"ahead", {0, 0, -5}, origin, 0, kCentre, kCentre},
      {"45 degrees right", {3, 0, -3}, origin, 0.6010408f, 0.4359164f, 1},
      {"at the listener", {0, 0, 0}, origin, 0, kCentre, kCentre},
      {"right of a turned listener", {5, 0, 0}, turned, -0.85f, 1, 0.16622f},
  };
  for (const Row& r : rows) {
    GainPan gp = emitter_gain_and_pan(spatial(1, 100, Rolloff::Linear), r.emitter, r.listener);
    EXPECT_NEAR(gp.pan, r.pan, 1e-5f) << r.name;
    Gains g = pan_law(1.0f, gp.pan);
    EXPECT_NEAR(g[0], r.left, 1e-5f) << r.name;
    EXPECT_NEAR(g[1], r.right, 1e-5f) << r.name;
  }
  EXPECT_EQ(pan_law(1.0f, 0.0f), (Gains{kCentre, kCentre}));
  EXPECT_EQ(pan_law(2.0f, 5.0f), pan_law(2.0f, 1.0f));
}

TEST(SceneAudio, NonSpatialAndVolume) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Listener far;
  far.position = {100, 50, 3};
  struct Row {
    float volume, gain;
  };
  for (const Row r : {Row{0.5f, 0.5f}, Row{-2, 0}, Row{nan, 0}}) {
    AudioSource s;
    s.volume = r.volume;
    GainPan gp = emitter_gain_and_pan(s, {7, 7, 7}, far);
    EXPECT_EQ(gp.gain, r.gain);
    EXPECT_EQ(gp.pan, 0.0f);
  }
  EXPECT_EQ(pan_law(0.5f, 0.0f), (Gains{0.5f * kCentre, 0.5f * kCentre}));
}

// A world with what update_audio reads, over a folder with one 0.1 s sound.
struct SceneWorld {
  TempDir dir;
  ecs::World world;

  SceneWorld() {
    write_wav16(dir / "sounds/tone.wav", 48000, 1, 4800, [](std::uint32_t f, std::uint16_t) { return f % 2 ? 0.5f : -0.5f; });
    world.insert_resource(new_audio(false));
    world.insert_resource(gamesys::SoundCommands{});
    world.insert_resource(gamesys::PlayingSounds{});
    world.insert_resource(core::Console{});
    world.insert_resource(resource::Resources{dir.root, nullptr});
  }

  ecs::Entity emitter(Vec3 at, AudioSource source) {
    ecs::Entity e = scene::spawn_with_transform(world, "emitter", scene::Transform{at, Quat::identity(), {1, 1, 1}});
    if (source.clip.empty()) source.clip = "sounds/tone.wav";
    world.insert(e, source);
    return e;
  }
  void command(gamesys::SoundCommand c) { world.resource_mut<gamesys::SoundCommands>()->commands.push_back(std::move(c)); }
  // One pass, and where it asked for sounds, a second once they are decoded: the plays
  // waiting for them start there.
  void run() {
    scene::propagate_transforms(world);
    update_audio(world);
    if (world.resource<Audio>()->decoding.empty()) return;
    wait_for_sounds(*world.resource_mut<Audio>());
    update_audio(world);
  }
  Mixer& mixer() { return world.resource_mut<Audio>()->mixer->mixer; }
  std::uint64_t voice_of(ecs::Entity e) {
    auto audio = world.resource<Audio>();
    auto it = audio->emitters.find(e);
    return it == audio->emitters.end() ? 1 : it->second;
  }
  bool playing(ecs::Entity e) { return world.resource<gamesys::PlayingSounds>()->entities.contains(e); }
  std::vector<std::string> console() {
    std::vector<std::string> out;
    for (const core::ConsoleLine& l : world.resource<core::Console>()->lines) {
      EXPECT_EQ(l.source, "audio");
      EXPECT_EQ(l.level, core::console_level::error);
      out.push_back(l.text);
    }
    return out;
  }
};

TEST(SceneAudio, PlayOnStartAndActiveState) {
  SceneWorld w;
  AudioSource looping;
  looping.looping = true;
  ecs::Entity a = w.emitter({}, looping);
  ecs::Entity inactive = w.emitter({}, looping);
  w.world.insert(inactive, scene::Inactive{});
  ecs::Entity muted = w.emitter({}, looping);
  w.world.insert(muted, gamesys::DisabledFeatures{{"audio"}});
  AudioSource later = looping;
  later.play_on_start = false;
  ecs::Entity waiting = w.emitter({}, later);
  w.run();
  EXPECT_EQ(w.voice_of(a), 2u);
  EXPECT_TRUE(w.playing(a));
  for (ecs::Entity e : {inactive, muted, waiting}) EXPECT_FALSE(w.playing(e));
  EXPECT_EQ(w.mixer().voice_count(), 1u);
  EXPECT_EQ(w.mixer().voice(2)->target_gains, (Gains{kCentre, kCentre}));

  // Becoming inactive stops the voice for good.
  w.world.insert(a, scene::Inactive{});
  w.run();
  EXPECT_FALSE(w.playing(a));
  EXPECT_FALSE(w.mixer().has_voice(2));
  w.world.remove<scene::Inactive>(a);
  w.run();
  EXPECT_FALSE(w.playing(a));

  // A Play request starts it again under a new id.
  w.command(gamesys::PlayEntitySound{a});
  w.command(gamesys::PlayEntitySound{inactive});
  w.run();
  EXPECT_EQ(w.voice_of(a), 3u);
  EXPECT_FALSE(w.playing(inactive));
  EXPECT_TRUE(w.console().empty());
}

TEST(SceneAudio, Requests) {
  SceneWorld w;
  AudioSource manual;
  manual.play_on_start = false;
  manual.looping = true;
  ecs::Entity e = w.emitter({}, manual);
  w.run();
  EXPECT_EQ(w.mixer().voice_count(), 0u);

  // Two plays in one frame: the second restarts the first voice.
  w.command(gamesys::PlayEntitySound{e});
  w.command(gamesys::PlayEntitySound{e});
  gamesys::PlaySoundFile missing;
  missing.path = "sounds/missing.wav";
  w.command(missing);
  gamesys::PlaySoundFile once;
  once.path = "sounds/tone.wav";
  once.volume = 0.5f;
  w.command(once);
  w.run();
  EXPECT_EQ(w.voice_of(e), 2u);
  EXPECT_TRUE(w.playing(e));
  EXPECT_TRUE(w.mixer().has_voice(3)) << "the one-shot after the failed one still plays";
  EXPECT_EQ(w.mixer().voice(3)->target_gains, (Gains{0.5f * kCentre, 0.5f * kCentre}));
  EXPECT_FALSE(w.mixer().voice(3)->looping);
  std::vector<std::string> lines = w.console();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("sounds/missing.wav: ")) << lines[0];

  w.command(gamesys::StopEntitySound{e});
  w.run();
  EXPECT_FALSE(w.playing(e));
  EXPECT_FALSE(w.mixer().has_voice(2));
  EXPECT_TRUE(w.mixer().has_voice(3)) << "Stop leaves one-shots alone";

  // StopAll ends every voice, the editor's preview included, and the stream input.
  w.command(gamesys::PlayEntitySound{e});
  w.run();
  auto [tx, rx] = sample_channel(0);
  w.mixer().set_stream_input(std::move(rx));
  w.mixer().insert_voice(kPreviewVoice, new_voice(constant_sound(10, 0.1f), {1, 1}, 1, false));
  w.command(gamesys::StopAllSounds{});
  w.run();
  EXPECT_EQ(w.mixer().voice_count(), 0u);
  EXPECT_FALSE(w.mixer().has_stream_input());
  EXPECT_FALSE(w.playing(e));
  EXPECT_TRUE(w.world.resource<gamesys::SoundCommands>()->commands.empty());
}

TEST(SceneAudio, EmittersFollowTheListenerAndEnd) {
  SceneWorld w;
  ecs::Entity camera = scene::spawn_with_transform(w.world, "camera", scene::Transform{});
  w.world.insert(camera, gamesys::Camera{});
  ecs::Entity e = w.emitter({2, 0, 0}, spatial(1, 11, Rolloff::Linear));
  w.run();
  const std::uint64_t id = w.voice_of(e);
  Gains start = w.mixer().voice(id)->target_gains;
  EXPECT_NEAR(start[0], 0.9f * 0.16622f, 1e-5f);
  EXPECT_NEAR(start[1], 0.9f, 1e-5f);

  // The emitter moves to the camera's left: new targets, the old gains stay until the next buffer.
  w.world.get_mut<scene::Transform>(e)->translation = {-6, 0, 0};
  w.run();
  EXPECT_NEAR(w.mixer().voice(id)->target_gains[0], 0.5f, 1e-5f);
  EXPECT_NEAR(w.mixer().voice(id)->target_gains[1], 0.5f * 0.16622f, 1e-5f);
  EXPECT_EQ(w.mixer().voice(id)->previous_gains, start);

  // Played to its end, the voice leaves PlayingSounds at the next run.
  std::vector<float> buf(2 * 4800);
  for (int i = 0; i < 2; ++i) w.mixer().render_mix(buf);
  EXPECT_FALSE(w.mixer().has_voice(id));
  EXPECT_TRUE(w.playing(e));
  w.run();
  EXPECT_FALSE(w.playing(e));
  EXPECT_TRUE(w.mixer().finished().empty());
}

TEST(SceneAudio, PreloadFailureIsReportedAtPlay) {
  SceneWorld w;
  AudioSource broken;
  broken.clip = "sounds/none.wav";
  w.emitter({}, broken);
  w.run();
  EXPECT_EQ(w.console(), std::vector<std::string>{"sounds/none.wav couldn't be played"});
}

// A play whose sound is not decoded yet waits for it in order, and the frame goes on:
// a stop asked for in the meantime forgets it, and a second play of a waiting emitter
// starts it once.
TEST(SceneAudio, PlaysWaitForTheirDecode) {
  struct Row {
    const char* name;
    std::function<void(SceneWorld&, ecs::Entity)> then;  // in the frame of the play
    std::size_t voices;                                  // once the decode has ended
  };
  auto one_shot = [] {
    gamesys::PlaySoundFile p;
    p.path = "sounds/tone.wav";
    return p;
  };
  const Row rows[] = {
      {"emitter", [](SceneWorld&, ecs::Entity) {}, 1},
      {"emitter played twice", [](SceneWorld& w, ecs::Entity e) { w.command(gamesys::PlayEntitySound{e}); }, 1},
      {"emitter stopped", [](SceneWorld& w, ecs::Entity e) { w.command(gamesys::StopEntitySound{e}); }, 0},
      {"emitter and a one-shot", [&](SceneWorld& w, ecs::Entity) { w.command(one_shot()); }, 2},
      {"everything stopped",
       [&](SceneWorld& w, ecs::Entity) {
         w.command(one_shot());
         w.command(gamesys::StopAllSounds{});
       },
       0},
      {"emitter gone inactive", [](SceneWorld& w, ecs::Entity e) { w.world.insert(e, scene::Inactive{}); }, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SceneWorld w;
    AudioSource manual;
    manual.play_on_start = false;
    manual.looping = true;
    ecs::Entity e = w.emitter({}, manual);
    // No clip is preloaded while no source has one set yet.
    w.world.get_mut<AudioSource>(e)->clip = "";
    scene::propagate_transforms(w.world);
    update_audio(w.world);
    w.world.get_mut<AudioSource>(e)->clip = "sounds/tone.wav";
    w.command(gamesys::PlayEntitySound{e});
    r.then(w, e);
    update_audio(w.world);
    EXPECT_EQ(w.mixer().voice_count(), 0u) << "nothing plays before its sound is taken";
    EXPECT_FALSE(w.playing(e));
    wait_for_sounds(*w.world.resource_mut<Audio>());
    update_audio(w.world);
    EXPECT_EQ(w.mixer().voice_count(), r.voices);
    EXPECT_EQ(w.playing(e), r.voices > 0);
    EXPECT_TRUE(w.console().empty());
  }
}

// A failed decode is told where the play that asked for it waits: with its reason when
// the play began the decode, once; as "couldn't be played" for a clip preloaded at start.
TEST(SceneAudio, FailedDecodesAreReportedByTheirPlays) {
  SceneWorld w;
  w.run();
  gamesys::PlaySoundFile missing;
  missing.path = "sounds/missing.wav";
  w.command(missing);
  w.command(missing);
  update_audio(w.world);
  EXPECT_TRUE(w.console().empty());
  wait_for_sounds(*w.world.resource_mut<Audio>());
  update_audio(w.world);
  std::vector<std::string> lines = w.console();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("sounds/missing.wav: ")) << lines[0];
  EXPECT_EQ(lines[1], "sounds/missing.wav couldn't be played");
}

}  // namespace
}  // namespace zub::audio::test
