// Previewing a project's sound from the editor.

#include "editor_fixture.hpp"
#include "zub/audio/editor.hpp"

namespace zub::editor::testing {
namespace {

// Adds two playable sounds to the basic project. They are copies of one recording, so the tests
// tell them apart by path. With output disabled, the results are the same with or without a sound
// device.
class SoundPreviewTest : public EditorTest {
 protected:
  fs::path open_with_sounds() {
    fs::path p = open("basic");
    fs::create_directories(p / "sounds");
    fs::copy_file(fs::path(ZUB_TEST_DATA) / "jump.wav", p / "sounds/a.wav");
    fs::copy_file(fs::path(ZUB_TEST_DATA) / "jump.wav", p / "sounds/b.wav");
    w().resource_mut<audio::Audio>()->output_enabled = false;  // no device, whatever the machine has
    return p;
  }
};

// Asking for the path that is playing stops it, while asking for another path switches over
// without a stop in between. The preview is tracked even when there is no output, and the status
// says that it is silent.
TEST_F(SoundPreviewTest, SameButtonPlaysThenStops) {
  open_with_sounds();
  s().sound_preview("sounds/a.wav");
  EXPECT_EQ(s().previewed_sound_path(), "sounds/a.wav");
  EXPECT_EQ(s().status->text, "No audio output device found, so previews are silent");
  s().sound_preview("sounds/b.wav");
  EXPECT_EQ(s().previewed_sound_path(), "sounds/b.wav");
  s().sound_preview("sounds/b.wav");
  EXPECT_FALSE(s().previewed_sound);
  EXPECT_FALSE(s().previewed_sound_path());
}

TEST_F(SoundPreviewTest, AnEndedPreviewPlaysAgain) {
  open_with_sounds();
  s().sound_preview("sounds/a.wav");
  // Stops the voice in the audio resource, behind the editor's back. previewed_sound still names
  // the last request, but previewed_sound_path() also depends on whether the preview is running
  // and is empty.
  audio::stop_preview(*w().resource_mut<audio::Audio>());  // as when the voice runs out
  EXPECT_EQ(s().previewed_sound, "sounds/a.wav");
  EXPECT_FALSE(s().previewed_sound_path());
  // Must play again. Deciding by previewed_sound alone would take this for a second press and stop
  // instead.
  s().sound_preview("sounds/a.wav");
  EXPECT_EQ(s().previewed_sound_path(), "sounds/a.wav");
  s().stop_sound_preview();
  EXPECT_FALSE(s().previewed_sound || s().previewed_sound_path());
}

TEST_F(SoundPreviewTest, FailuresAndNoProject) {
  s().sound_preview("sounds/a.wav");  // no project: nothing at all
  EXPECT_FALSE(s().status);
  fs::path p = open_with_sounds();
  s().sound_preview("sounds/a.wav");
  // The file exists but cannot be played, so the failure comes from its content and not from a
  // missing path.
  fs::copy_file(fs::path(ZUB_TEST_DATA) / "corrupt.wav", p / "sounds/bad.wav");
  s().sound_preview("sounds/bad.wav");
  EXPECT_EQ(s().previewed_sound, "sounds/a.wav");  // unchanged by the failure
  EXPECT_EQ(s().log_console().lines.back().level, core::console_level::error);
  // The text left by the first preview must have been replaced, which shows that the failure
  // reaches the status as well as the console.
  EXPECT_NE(s().status->text, "No audio output device found, so previews are silent");
}

}  // namespace
}  // namespace zub::editor::testing
