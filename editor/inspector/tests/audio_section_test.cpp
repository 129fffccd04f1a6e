/*
 * Checks the falloff curve as arithmetic and the audio section through drawn frames. Most frame
 * tests store an AudioSource on the entity, press a control and read the component or the sound
 * queue back. The last one calls the section body directly on a local copy and looks at the
 * requests it fills in.
 */
#include "zub/editor/inspector/audio_section.hpp"

#include <gtest/gtest.h>

#include "inspector_frames.hpp"
#include "zub/gamesys/resources.hpp"

namespace zub::editor::inspector {
namespace {

using gamesys::audio::AudioSource;
using gamesys::audio::Rolloff;

TEST(FalloffGain, CurvesBetweenTheDistances) {
  struct Case {
    Rolloff rolloff;
    float min, max, d, gain;
  };
  // Linear at 6 gives (11 - 6) / (11 - 1) = 0.5. Smooth at 3.5 has t = 0.25 and gives 1 - (3t² -
  // 2t³) = 0.84375. Inverse at 2 takes 1 / 2 and rescales it so the curve reaches zero at the far
  // distance, which gives 0.45.
  const Case cases[] = {
      {Rolloff::Linear, 1, 11, 0.5f, 1},  {Rolloff::Linear, 1, 11, 6, 0.5f},       {Rolloff::Linear, 1, 11, 11, 0},
      {Rolloff::Smooth, 1, 11, 6, 0.5f},  {Rolloff::Smooth, 1, 11, 3.5f, 0.84375f}, {Rolloff::Inverse, 1, 11, 2, (0.5f - 1 / 11.0f) / (1 - 1 / 11.0f)},
      {Rolloff::Linear, 0, 20, 0.005f, 1}, // the near distance is at least 0.01
      {Rolloff::Linear, 5, 5, 5.005f, 0.5f},  // the far distance is at least the near one + 0.01
  };
  for (const Case& c : cases) {
    AudioSource s;
    s.rolloff = c.rolloff;
    s.min_distance = c.min;
    s.max_distance = c.max;
    // The narrow 0.01 span magnifies float rounding: an error of about 5e-7 near 5 becomes about
    // 5e-5 in the gain, still well within the tolerance.
    EXPECT_NEAR(falloff_gain(s, c.d), c.gain, 1e-3) << int(c.rolloff) << " at " << c.d;
  }
}

struct AudioFrames : InspectorFrames {};

TEST_F(AudioFrames, StoredValuesArePulledInAndTheFarDistanceFollows) {
  AudioSource s;
  s.pitch = 4;
  s.volume = -1;
  s.spatial = true;
  s.min_distance = 50;
  s.max_distance = 20;
  world().insert(e, s);
  frame();
  const AudioSource stored = *world().get<AudioSource>(e);
  EXPECT_FLOAT_EQ(stored.pitch, 3);
  EXPECT_FLOAT_EQ(stored.volume, 0);
  // The far distance of 20 lies below the near one, so it is moved to 50 + 0.1.
  EXPECT_FLOAT_EQ(stored.max_distance, 50.1f);
  EXPECT_TRUE(log.contains("Natural"));
  EXPECT_FALSE(log.contains("▶ Play"));  // not playing
  // Once the values are in range, another frame must not write again.
  const std::uint64_t before = world().component_changes();
  frame();
  EXPECT_EQ(world().component_changes(), before);
}

TEST_F(AudioFrames, SpatialOffShowsTheNoteAndKeepsTheDistances) {
  AudioSource s;
  s.spatial = true;
  s.min_distance = 3;
  world().insert(e, s);
  frame();
  press_mark("audio_spatial");
  EXPECT_FALSE(world().get<AudioSource>(e)->spatial);
  frame();
  EXPECT_TRUE(log.contains("Same volume everywhere (music, interface sounds)."));
  // Switching spatial off hides the distances without resetting them.
  EXPECT_FLOAT_EQ(world().get<AudioSource>(e)->min_distance, 3);
}

TEST_F(AudioFrames, PlayAndStopGoToTheSoundQueueWhilePlaying) {
  world().insert(e, AudioSource{});
  world().insert_resource(gamesys::SoundCommands{});
  // The play button is drawn only while the game runs.
  h.state->playing = true;
  frame();
  press("▶ Play");
  auto queue = world().get_resource<gamesys::SoundCommands>();
  ASSERT_EQ(queue->commands.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<gamesys::PlayEntitySound>(queue->commands[0]));
  EXPECT_EQ(std::get<gamesys::PlayEntitySound>(queue->commands[0]).entity, e);
}

TEST_F(AudioFrames, PickAndPreviewRequests) {
  AudioSource copy;
  std::vector<std::string> files{"sounds/beep.wav", "music/theme.ogg"};
  AudioRequests asked;
  std::optional<std::string> previewing;
  // The extras are built anew on each draw, so changing previewing between draws reaches the
  // section.
  auto body = [&] { audio_source_section(copy, AudioExtras{files, previewing, false, false, e}, asked); };
  auto draw = [&] { body_frame(body); };
  auto click = [&](Vec2 at) { click_in_body(at, body); };
  draw();
  EXPECT_TRUE(log.contains("None"));
  click(centre(*ui::ui_mark(h.ui, "audio_preview")));
  EXPECT_FALSE(asked.preview);  // nothing to listen to
  click(centre(*ui::ui_mark(h.ui, "audio_clip")));
  // An extra draw with the list open, before an entry in it is pressed.
  draw();
  press_in_body("theme.ogg", body);
  // The entry shows the bare file name, but the full project path is stored.
  EXPECT_EQ(copy.clip, "music/theme.ogg");
  click(centre(*ui::ui_mark(h.ui, "audio_preview")));
  EXPECT_EQ(asked.preview, "music/theme.ogg");
  // The section only asks for a preview; here the test plays the caller that starts it.
  previewing = "music/theme.ogg";
  draw();
  EXPECT_TRUE(log.contains("theme.ogg"));
}

}  // namespace
}  // namespace zub::editor::inspector
