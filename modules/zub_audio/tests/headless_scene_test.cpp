// A whole engine world, headless, over the dummy output driver: a scene whose script
// plays a sound reaches the mixer, the device thread pulls it, and the mix is not silent.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "audio_fixture.hpp"
#include "zub/audio/audio.hpp"
#include "zub/engine/modules.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/resource/resources.hpp"

namespace zub::audio::test {
namespace {

TEST(HeadlessScene, ScriptPlaysASound) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir dir;
  fs::copy(fs::path(ZUB_TEST_DATA) / "scene_project", dir.root, fs::copy_options::recursive);
  // Two seconds, so the device thread cannot finish it during the test.
  write_wav16(dir / "sounds/tone.wav", 44100, 1, 88200,
              [](std::uint32_t f, std::uint16_t) { return 0.5f * std::sin(f * 0.0627f); });

  Result<resource::Project> project = resource::open_project_folder(dir.root);
  ASSERT_TRUE(project) << project.error().chain();
  core::App app;
  engine::add_engine_modules(app, dir.root, project->config);
  Result<std::string> text = resource::read_resource_text(project->resources, "main.zscene");
  ASSERT_TRUE(text);
  Result<gamesys::SceneFile> scene = gamesys::read_scene_file(*text);
  ASSERT_TRUE(scene) << scene.error().chain();
  ASSERT_TRUE(gamesys::spawn_scene(app.world, *scene));
  for (int i = 0; i < 3; ++i) core::run_frame(app, 1.0f / 60);
  // The sound is decoded aside; its play starts in the first frame after.
  wait_for_sounds(*app.world.resource_mut<Audio>());
  core::run_frame(app, 1.0f / 60);
  ASSERT_FALSE(app.paused);
  for (const core::ConsoleLine& l : app.world.resource<core::Console>()->lines)
    EXPECT_NE(l.level, core::console_level::error) << l.source << ": " << l.text;

  SharedMixer mixer = app.world.resource<Audio>()->mixer;
  ASSERT_TRUE(app.world.resource<Audio>()->output) << "the dummy driver is an output";
  // The device thread moves the voice on.
  bool pulled = false;
  for (int i = 0; i < 200 && !pulled; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard lock(mixer->mutex);
    const Voice* v = mixer->mixer.voice(2);
    ASSERT_NE(v, nullptr);
    pulled = v->position > 0;
  }
  EXPECT_TRUE(pulled);

  std::vector<float> buf(1024);
  {
    std::lock_guard lock(mixer->mutex);
    mixer->mixer.render_mix(buf);
  }
  float energy = 0;
  for (float x : buf) energy += x * x;
  EXPECT_GT(energy, 1.0f);
}

}  // namespace
}  // namespace zub::audio::test
