#include "zub/audio/module.hpp"

#include "zub/audio/audio.hpp"
#include "zub/audio/scene_audio.hpp"

namespace zub::audio {

// The resource from new_audio enters the world before update_audio is added to the Last stage, so
// the system cannot run ahead of it.
void audio_module_build(core::App& app, bool output_enabled) {
  app.world.insert_resource(new_audio(output_enabled));
  core::add_system(app, core::Stage::Last, "update_audio", update_audio, true);
}

core::Module audio_module(bool output_enabled) {
  return core::Module{"audio", {"gamesys"}, [output_enabled](core::App& app) { audio_module_build(app, output_enabled); }};
}

}  // namespace zub::audio
