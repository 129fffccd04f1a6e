// Audio members: what they queue in SoundCommands and what they change on the source.

#include <gtest/gtest.h>

#include "data/members/script_world.hpp"
#include "zub/gamesys/components/audio.hpp"
#include "zub/gamesys/resources.hpp"

namespace zub::script::test {
namespace {

using gamesys::SoundCommands;
using gamesys::audio::AudioSource;

// One script body run on the entity, and the text its result must equal.
struct Row {
  const char* body;
  // The given value as text, or "error: " followed by the message when the body fails.
  const char* expected;
};

TEST(AudioMembers, WithoutASource) {
  ScriptWorld w;
  Entity self = w.spawn("Self");
  // Runs before SoundCommands is inserted, so even Stop, which needs no source, has to fail. The
  // same call gives NULL in the rows below.
  EXPECT_EQ(w.run(self, "Audio", "GIVE Audio.Stop()"), "error: Audio.Stop: audio is not available");
  w.world().insert_resource(SoundCommands{});
  // The rows share one world and run in order, so what they queue adds up and its order is checked
  // afterwards.
  const Row rows[] = {
      {"GIVE Audio.Play()", "error: Audio.Play: this object has no Audio Source"},
      {"GIVE Audio.Stop()", "NULL"},
      {"GIVE Audio.StopAll()", "NULL"},
      {"GIVE Audio.Playing", "FALSE"},
      {"GIVE Audio.Volume", "error: Audio.Volume: this object has no Audio Source"},
      {"GIVE Audio.Echo()", "error: Audio.Echo: this object has no Audio Source"},
      {"GIVE Audio.PlaySound(\"sounds/hit.wav\")", "NULL"},
      {"GIVE Audio.PlaySound(3)", "error: Audio.PlaySound: PlaySound(\"sounds/file.wav\", volume, pitch)"},
      {"GIVE Audio.PlaySound(\"sounds/hit.wav\", \"loud\", \"x\")",
       "error: Audio.PlaySound: volume must be a number, got STRING"},
  };
  for (const Row& r : rows) EXPECT_EQ(w.run(self, "Audio", r.body), r.expected) << r.body;
  auto& commands = w.world().resource<SoundCommands>()->commands;
  // Only Stop, StopAll and the valid PlaySound queue a command; reading Playing and the failing
  // calls add nothing.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(std::get<gamesys::StopEntitySound>(commands[0]).entity, self);
  EXPECT_TRUE(std::holds_alternative<gamesys::StopAllSounds>(commands[1]));
  const auto& sound = std::get<gamesys::PlaySoundFile>(commands[2]);
  EXPECT_EQ(sound.path, "sounds/hit.wav");
  // With no source to take settings from, the sound is not spatial, and the omitted volume and
  // pitch are 1.
  EXPECT_FALSE(sound.spatial);
  EXPECT_EQ(sound.volume, 1.0f);
  EXPECT_EQ(sound.pitch, 1.0f);
  // A sound outside the project is refused and nothing is queued.
  std::string outside = w.run(self, "Audio", "GIVE Audio.PlaySound(\"../../../../etc/passwd\")");
  EXPECT_TRUE(outside.starts_with("error: Audio.PlaySound: ")) << outside;
  // Still the three commands from the rows.
  EXPECT_EQ(w.world().resource<SoundCommands>()->commands.size(), 3u);
}

TEST(AudioMembers, WithASource) {
  ScriptWorld w;
  Entity self = w.spawn("Self", {1, 2, 3});
  // Done by hand before any script runs, since the test expects the entity's position in the
  // queued sound.
  scene::propagate_transforms(w.world());
  AudioSource source;
  source.spatial = true;
  source.min_distance = 2;
  source.max_distance = 9;
  w.world().insert(self, source);
  w.world().insert_resource(SoundCommands{});
  // Listing the entity here is what makes Playing TRUE in the first row, before any Play has run.
  gamesys::PlayingSounds playing;
  playing.entities.insert(self);
  w.world().insert_resource(std::move(playing));
  // Setters clamp: a pitch of 0 becomes 0.01f, which prints as 0.009999999776482582 once widened
  // to double, and a volume of -1 becomes 0.
  const Row rows[] = {
      {"GIVE Audio.Playing", "TRUE"},
      {"GIVE Audio.Play()", "NULL"},
      {"GIVE Audio.PlaySound(\"sounds/hit.wav\", 0.5, 2)", "NULL"},
      {"Audio.SetClip(\"sounds/hum.wav\")\nGIVE Audio.Clip", "sounds/hum.wav"},
      {"GIVE Audio.SetClip(1)", "error: Audio.SetClip: SetClip(\"sounds/file.wav\")"},
      {"Audio.SetPitch(0)\nGIVE Audio.Pitch", "0.009999999776482582"},
      {"Audio.SetVolume(-1)\nGIVE Audio.Volume", "0.0"},
      {"GIVE Audio.SetVolume()", "error: Audio.SetVolume: SetVolume(volume)"},
      {"GIVE Audio.SetVolume(\"x\")", "error: Audio.SetVolume: volume must be a number, got STRING"},
      {"GIVE Audio.SetPitch(\"x\")", "error: Audio.SetPitch: pitch must be a number, got STRING"},
      {"GIVE Audio.Echo()", "error: Audio.Echo: unknown member `Echo`"},
  };
  for (const Row& r : rows) EXPECT_EQ(w.run(self, "Audio", r.body), r.expected) << r.body;
  w.run(self, "Audio", "Audio.SetLoop(TRUE)");
  EXPECT_TRUE(w.world().get<AudioSource>(self)->looping);
  // The number 1 does not count as TRUE. Looping was just switched on, so FALSE here proves that
  // the call wrote the field.
  w.run(self, "Audio", "Audio.SetLoop(1)");
  EXPECT_FALSE(w.world().get<AudioSource>(self)->looping);

  auto& commands = w.world().resource<SoundCommands>()->commands;
  // Setters change the component and queue nothing, which leaves Play and PlaySound.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(std::get<gamesys::PlayEntitySound>(commands[0]).entity, self);
  const auto& sound = std::get<gamesys::PlaySoundFile>(commands[1]);
  EXPECT_TRUE(sound.spatial);
  EXPECT_EQ(sound.position, (Vec3{1, 2, 3}));
  // The source's min_distance and max_distance, in that order.
  EXPECT_EQ(sound.range, (std::array<float, 2>{2, 9}));
  // Volume and pitch come from the call's own arguments, 0.5 and 2.
  EXPECT_EQ(sound.volume, 0.5f);
  EXPECT_EQ(sound.pitch, 2.0f);
}

}  // namespace
}  // namespace zub::script::test
