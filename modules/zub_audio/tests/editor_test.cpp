// The editor's audio services: the preview voice, the stream input and stopping scene audio.

#include <gtest/gtest.h>

#include <cstdlib>

#include "audio_fixture.hpp"
#include "zub/audio/editor.hpp"
#include "zub/audio/scene_audio.hpp"
#include "zub/gamesys/resources.hpp"

namespace zub::audio::test {
namespace {

// Drives the editor's calls on an Audio and checks the mixer state they leave behind. Sounds are
// small WAV files written to a temporary folder. Preview and stream input exclude each other, and
// stopping scene audio clears the emitters but spares one-shots. Apart from the output rate test,
// the tests use new_audio(false) and advance playback themselves, through render_mix or
// update_audio.
TEST(EditorAudio, PreviewPlayingTime) {
  TempDir dir;
  resource::Resources files{dir.root, nullptr};
  write_wav16(dir / "two.wav", 44100, 1, 88200, [](std::uint32_t, std::uint16_t) { return 0.1f; });
  struct Row {
    float pitch, seconds;
  };
  // The file lasts 88200 / 44100 = 2 s, and the time is that divided by the pitch. Pitch 0 counts
  // as 0.01, which gives 200 s instead of a division by zero.
  for (const Row r : {Row{1.0f, 2.0f}, Row{0.5f, 4.0f}, Row{0.0f, 200.0f}}) {
    Audio audio = new_audio(false);
    Result<float> t = play_preview(audio, files, "two.wav", 0.5f, r.pitch);
    ASSERT_TRUE(t) << t.error().chain();
    EXPECT_FLOAT_EQ(*t, r.seconds) << r.pitch;
    const Voice* v = audio.mixer->mixer.voice(kPreviewVoice);
    ASSERT_NE(v, nullptr);
    // Volume times the centre gain of the pan law, which is just below 1; the comparison is exact.
    EXPECT_EQ(v->target_gains, (Gains{0.5f * 0.99999994f, 0.5f * 0.99999994f}));
    EXPECT_FALSE(v->looping);
  }
}

TEST(EditorAudio, PreviewAndStreamTakeTurns) {
  TempDir dir;
  resource::Resources files{dir.root, nullptr};
  write_wav16(dir / "a.wav", 48000, 1, 4, [](std::uint32_t, std::uint16_t) { return 0.1f; });
  write_wav16(dir / "b.wav", 48000, 1, 8, [](std::uint32_t, std::uint16_t) { return 0.1f; });
  Audio audio = new_audio(false);
  Mixer& m = audio.mixer->mixer;

  ASSERT_TRUE(play_preview(audio, files, "a.wav", 1, 1));
  ASSERT_TRUE(play_preview(audio, files, "b.wav", 1, 1));
  // The files differ in length, 4 and 8 frames, so the frame count tells which one is loaded.
  EXPECT_EQ(m.voice(kPreviewVoice)->sound->frames.size(), 8u) << "the second preview replaces the first";
  // A failed load leaves the running preview alone.
  EXPECT_FALSE(play_preview(audio, files, "none.wav", 1, 1));
  EXPECT_TRUE(is_preview_playing(audio));

  auto [tx, rx] = sample_channel(12);
  play_stream(audio, std::move(rx));
  EXPECT_FALSE(is_preview_playing(audio));
  EXPECT_TRUE(m.has_stream_input());
  ASSERT_TRUE(play_preview(audio, files, "a.wav", 1, 1));
  EXPECT_FALSE(m.has_stream_input());

  // A preview ends by itself once rendered to its end.
  std::vector<float> buf(32);
  // 32 samples are 16 stereo frames, more than the 4 frames of a.wav.
  m.render_mix(buf);
  m.render_mix(buf);
  EXPECT_FALSE(is_preview_playing(audio));
  ASSERT_TRUE(play_preview(audio, files, "a.wav", 1, 1));
  stop_preview(audio);
  EXPECT_FALSE(is_preview_playing(audio));
}

TEST(EditorAudio, OutputRateWithoutADevice) {
  ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  Audio audio = new_audio(true);
  EXPECT_EQ(output_sample_rate(audio), std::nullopt);
  // The flag is set even though opening failed, and it keeps the next call from trying again with
  // a working driver.
  EXPECT_TRUE(audio.output_tried);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_EQ(output_sample_rate(audio), std::nullopt) << "tried once only";
  // The flag belongs to each Audio, so a new one gets its own attempt.
  Audio dummy = new_audio(true);
  std::optional<std::uint32_t> rate = output_sample_rate(dummy);
  ASSERT_TRUE(rate);
  EXPECT_EQ(*rate, dummy.output->sample_rate);
}

TEST(EditorAudio, StopSceneAudio) {
  TempDir dir;
  write_wav16(dir / "loop.wav", 48000, 1, 480, [](std::uint32_t, std::uint16_t) { return 0.1f; });
  ecs::World world;
  world.insert_resource(new_audio(false));
  world.insert_resource(gamesys::SoundCommands{});
  world.insert_resource(gamesys::PlayingSounds{});
  world.insert_resource(resource::Resources{dir.root, nullptr});
  ecs::Entity e = world.spawn();
  gamesys::audio::AudioSource source;
  source.clip = "loop.wav";
  source.looping = true;
  world.insert(e, source);
  // The first pass only asks for the decode; the looping emitter starts in the pass after
  // wait_for_sounds, together with the one-shot.
  update_audio(world);
  wait_for_sounds(*world.resource_mut<Audio>());
  gamesys::PlaySoundFile once;
  once.path = "loop.wav";
  world.resource_mut<gamesys::SoundCommands>()->commands.push_back(once);
  update_audio(world);
  ASSERT_EQ(world.resource<Audio>()->mixer->mixer.voice_count(), 2u);

  // Were this request carried out, it would end the one-shot too. The voice count of 1 below shows
  // that it was discarded, not run.
  world.resource_mut<gamesys::SoundCommands>()->commands.push_back(gamesys::StopAllSounds{});
  stop_scene_audio(world);
  {
    auto audio = world.resource<Audio>();
    EXPECT_TRUE(audio->emitters.empty());
    // Clearing this flag is what lets a later update_audio treat play_on_start sources as new.
    EXPECT_FALSE(audio->sources_started);
    EXPECT_EQ(audio->mixer->mixer.voice_count(), 1u) << "the one-shot plays on";
    // Voice ids count up from 2 and the emitter started first, so 2 was its voice.
    EXPECT_FALSE(audio->mixer->mixer.has_voice(2));
  }
  EXPECT_TRUE(world.resource<gamesys::PlayingSounds>()->entities.empty());
  EXPECT_TRUE(world.resource<gamesys::SoundCommands>()->commands.empty()) << "queued requests are dropped";

  // The next run starts the play-on-start emitters again.
  update_audio(world);
  // One pass is enough here because the clip is already decoded.
  EXPECT_TRUE(world.resource<gamesys::PlayingSounds>()->entities.contains(e));
}

}  // namespace
}  // namespace zub::audio::test
