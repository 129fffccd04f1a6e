// The Audio resource: the sound cache, the format hint, opening the output once, and
// the module's build step.

#include <gtest/gtest.h>

#include <cstdlib>

#include "audio_fixture.hpp"
#include "zub/audio/audio.hpp"
#include "zub/audio/module.hpp"
#include "zub/core/app.hpp"

namespace zub::audio::test {
namespace {

void tone(const fs::path& file, std::uint32_t frames = 480) {
  write_wav16(file, 48000, 2, frames, [](std::uint32_t, std::uint16_t) { return 0.25f; });
}

TEST(AudioResource, FormatHint) {
  struct Row {
    const char* path;
    const char* hint;
  };
  const Row rows[] = {{"sounds/Hit.WAV", "wav"}, {"music/theme.final.OGG", "ogg"}, {"sounds/.hidden", ""},
                      {"sounds/noext", ""},      {"sounds/..", ""},                {"a.b/c", ""},
                      {"x.M4A", "m4a"}};
  for (const Row& r : rows) EXPECT_EQ(sound_format_hint(r.path), r.hint) << r.path;
}

TEST(AudioResource, SoundCache) {
  TempDir dir;
  resource::Resources files{dir.root, nullptr};
  Audio audio = new_audio(false);
  tone(dir / "sounds/a.wav");
  tone(dir / "Sounds/A.WAV", 960);

  Result<SharedSound> first = load_sound(audio, files, "sounds/a.wav");
  ASSERT_TRUE(first) << first.error().chain();
  fs::remove(dir / "sounds/a.wav");
  Result<SharedSound> again = load_sound(audio, files, "sounds/a.wav");
  ASSERT_TRUE(again) << "read once, then served from memory";
  EXPECT_EQ(first->get(), again->get());
  // Paths are keys byte for byte.
  Result<SharedSound> other = load_sound(audio, files, "Sounds/A.WAV");
  ASSERT_TRUE(other);
  EXPECT_EQ((*other)->frames.size(), 960u);
  EXPECT_EQ(audio.sound_cache.size(), 2u);

  // A missing file fails with its path and the reading error, then stays failed.
  Result<SharedSound> missing = load_sound(audio, files, "sounds/late.wav");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "sounds/late.wav");
  ASSERT_NE(missing.error().cause(), nullptr);
  tone(dir / "sounds/late.wav");
  Result<SharedSound> still = load_sound(audio, files, "sounds/late.wav");
  ASSERT_FALSE(still);
  EXPECT_EQ(still.error().chain(), "sounds/late.wav couldn't be played");
}

// Each sound has its limit, and the cache a budget for all of them together.
TEST(AudioResource, DecodedSizeLimits) {
  TempDir dir;
  resource::Resources files{dir.root, nullptr};
  Audio one = new_audio(false);
  one.max_decoded_bytes = 1000;
  tone(dir / "big.wav", 126);   // 1008 bytes of frames
  tone(dir / "small.wav", 125);  // 1000
  Result<SharedSound> big = load_sound(one, files, "big.wav");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().chain(), "big.wav: the decoded sound is larger than the limit of 1000 bytes");
  EXPECT_TRUE(load_sound(one, files, "small.wav"));

  Audio audio = new_audio(false);
  audio.sound_cache_budget = 2400;
  tone(dir / "a.wav", 150);  // 1200 bytes of frames
  tone(dir / "b.wav", 100);  // 800
  tone(dir / "c.wav", 51);   // 408: one frame past what is left
  tone(dir / "d.wav", 50);   // 400: exactly what is left
  EXPECT_TRUE(load_sound(audio, files, "a.wav"));
  EXPECT_TRUE(load_sound(audio, files, "b.wav"));
  EXPECT_EQ(audio.sound_cache_bytes, 2000u);
  Result<SharedSound> over = load_sound(audio, files, "c.wav");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().chain(), "c.wav: the game's sounds would take more than the sound memory budget of 2400 bytes");
  EXPECT_TRUE(load_sound(audio, files, "d.wav"));
  EXPECT_EQ(audio.sound_cache_bytes, 2400u);
  // Once it is full, any further sound is refused; those held still play.
  tone(dir / "e.wav", 1);
  EXPECT_FALSE(load_sound(audio, files, "e.wav"));
  EXPECT_TRUE(load_sound(audio, files, "a.wav"));
}

// A file is one file however it is named: spellings, symbolic and hard links share one
// decode, one copy of its frames and one share of the budget, whether they are asked
// for one after another or while its decode is under way.
TEST(AudioResource, OneFileUnderManyNamesIsDecodedOnce) {
  TempDir dir;
  resource::Resources files{dir.root, nullptr};
  tone(dir / "sounds/hit.wav", 150);  // 1200 bytes of frames
  write_bytes(dir / "sounds/broken.wav", "not a sound");
  fs::create_symlink("hit.wav", dir / "sounds/link.wav");
  fs::create_hard_link(dir / "sounds/hit.wav", dir / "hard.wav");
  fs::create_directory_symlink(dir / "sounds", dir / "folder");
  fs::create_hard_link(dir / "sounds/broken.wav", dir / "broken_hard.wav");
  const char* names[] = {"sounds/hit.wav", "./sounds/hit.wav", "sounds//hit.wav", "sounds\\hit.wav",
                         "sounds/link.wav", "hard.wav", "folder/hit.wav", "folder/link.wav"};
  for (bool together : {false, true}) {
    SCOPED_TRACE(together ? "asked together" : "asked one after another");
    Audio audio = new_audio(false);
    audio.sound_cache_budget = 2000;  // room for one copy, not two
    if (together) {
      for (const char* name : names) request_sound(audio, files, name);
      wait_for_sounds(audio);
    }
    SharedSound first;
    for (const char* name : names) {
      Result<SharedSound> s = load_sound(audio, files, name);
      ASSERT_TRUE(s) << name << ": " << s.error().chain();
      if (!first) first = *s;
      EXPECT_EQ(s->get(), first.get()) << name;
    }
    EXPECT_EQ(audio.sound_cache_bytes, 1200u);
    // A file that fails fails under each of its names, with that name.
    for (const char* name : {"sounds/broken.wav", "broken_hard.wav"}) {
      Result<SharedSound> s = load_sound(audio, files, name);
      ASSERT_FALSE(s) << name;
      EXPECT_EQ(s.error().message(), name);
    }
  }
}

TEST(AudioResource, DecodingHoldsNoMoreThanTheLimit) {
  // The first reservation stops at 2^20 frames; the frames after it grow the buffer,
  // which must not double past the limit (2^21 frames here) on its way.
  TempDir dir;
  const std::uint32_t frames = 1'500'000, limit_frames = 1'600'000;
  tone(dir / "long.wav", frames);
  auto bytes = resource::read_resource_bytes(resource::Resources{dir.root, nullptr}, "long.wav");
  ASSERT_TRUE(bytes);
  auto sound = decode_sound_file(*bytes, "wav", std::uint64_t{limit_frames} * 8);
  ASSERT_TRUE(sound) << sound.error().chain();
  EXPECT_EQ(sound->frames.size(), frames);
  EXPECT_LE(sound->frames.capacity(), limit_frames);
}

TEST(AudioResource, OutputOpensOnce) {
  Audio off = new_audio(false);
  open_audio_output(off);
  EXPECT_FALSE(off.output_tried);

  ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  Audio silent = new_audio(true);
  open_audio_output(silent);
  EXPECT_TRUE(silent.output_tried);
  EXPECT_FALSE(silent.output);
  // A later working device is not tried by the same resource.
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  open_audio_output(silent);
  EXPECT_FALSE(silent.output);

  Audio dummy = new_audio(true);
  open_audio_output(dummy);
  ASSERT_TRUE(dummy.output);
  std::lock_guard lock(dummy.mixer->mutex);
  EXPECT_EQ(dummy.mixer->mixer.output_rate(), dummy.output->sample_rate);
}

TEST(AudioResource, ModuleAndConsole) {
  core::App app;
  core::add_module(app, "gamesys", {}, [](core::App&) {});
  core::add_module(app, audio_module(false));
  auto audio = app.world.get_resource<Audio>();
  ASSERT_TRUE(audio);
  EXPECT_FALSE(audio->output_enabled);
  EXPECT_EQ(audio->last_voice_id, 1u);
  EXPECT_EQ(audio->mixer->mixer.output_rate(), 48000u);
  EXPECT_EQ(audio->mixer->mixer.master_volume(), 1.0f);
  ASSERT_EQ(app.schedule.size(), 1u);
  EXPECT_EQ(app.schedule[0].first, core::Stage::Last);
  ASSERT_EQ(app.schedule[0].second.size(), 1u);
  EXPECT_EQ(app.schedule[0].second[0].name, "update_audio");
  EXPECT_TRUE(app.schedule[0].second[0].pausable);
  audio = {};

  report_audio_error(app.world, "a.wav couldn't be played");
  const core::ConsoleLine& line = app.world.resource<core::Console>()->lines.back();
  EXPECT_EQ(line.source, "audio");
  EXPECT_EQ(line.text, "a.wav couldn't be played");
  EXPECT_EQ(line.level, core::console_level::error);
}

}  // namespace
}  // namespace zub::audio::test
