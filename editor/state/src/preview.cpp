/*
 * Starts and stops sound previews and remembers the path in previewed_sound. Asking for the same
 * path while it plays stops it, so sound_preview works as a toggle. The path stays set when a
 * sound runs to its end, which is why both the toggle and previewed_sound_path also ask whether a
 * preview is playing.
 */
#include "zub/editor/state.hpp"

#include "zub/audio/editor.hpp"

namespace zub::editor {

void EditorState::sound_preview(std::string_view path) {
  if (!project) return;
  resource::Resources resources = project->resources;
  Result<float> started = 0.0f;
  bool silent = false;
  {
    // The enclosing block ends this borrow of the audio resource before an error or status is
    // reported.
    auto audio = world().get_resource_mut<audio::Audio>();
    if (!audio) return;
    if (previewed_sound == path && audio::is_preview_playing(*audio)) {
      audio::stop_preview(*audio);
      previewed_sound.reset();
      return;
    }
    started = audio::play_preview(*audio, resources, path, 1.0f, 1.0f);
    audio::open_audio_output(*audio);
    silent = !audio->output.has_value();
  }
  if (!started) {
    report_error(std::optional<Error>(started.error()));
    return;
  }
  previewed_sound = std::string(path);
  if (silent) set_status("No audio output device found, so previews are silent");
}

void EditorState::stop_sound_preview() {
  if (auto audio = world().get_resource_mut<audio::Audio>()) audio::stop_preview(*audio);
  previewed_sound.reset();
}

std::optional<std::string> EditorState::previewed_sound_path() {
  auto audio = world().get_resource<audio::Audio>();
  if (!audio || !audio::is_preview_playing(*audio)) return std::nullopt;
  return previewed_sound;
}

}  // namespace zub::editor
