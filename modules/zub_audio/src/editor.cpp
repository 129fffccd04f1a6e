/*
 * Plays one preview sound or one sample stream through the shared mixer, reports the output rate
 * and stops a scene's voices. Preview and stream exclude each other: starting one removes the
 * other under the same lock, so no rendered buffer contains both.
 */
#include "zub/audio/editor.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "zub/gamesys/resources.hpp"

namespace zub::audio {
namespace {
// cos(pi/4) * sqrt(2) in single precision: the pan law's centre.
constexpr float kCentre = 0.99999994f;
}  // namespace

Result<float> play_preview(Audio& audio, const resource::Resources& resources, std::string_view path, float volume,
                           float pitch) {
  Result<SharedSound> sound = load_sound(audio, resources, path);
  if (!sound) return std::unexpected(sound.error());
  open_audio_output(audio);
  const float rate = static_cast<float>(std::max<std::uint32_t>((*sound)->sample_rate, 1));
  // The same floor and NaN rule as in mix_voice, so the returned length matches playback: 96000
  // frames at 48000 Hz and pitch 2 last 1 second.
  const float speed = std::isnan(pitch) ? 0.01f : std::max(pitch, 0.01f);
  const float seconds = static_cast<float>((*sound)->frames.size()) / rate / speed;
  Voice voice = new_voice(std::move(*sound), {volume * kCentre, volume * kCentre}, pitch, false);
  // Taken only after loading and opening, so that slow work does not hold up the device thread.
  std::lock_guard lock(audio.mixer->mutex);
  audio.mixer->mixer.clear_stream_input();
  audio.mixer->mixer.insert_voice(kPreviewVoice, std::move(voice));
  return seconds;
}

bool is_preview_playing(const Audio& audio) {
  std::lock_guard lock(audio.mixer->mutex);
  return audio.mixer->mixer.has_voice(kPreviewVoice);
}

void stop_preview(Audio& audio) {
  std::lock_guard lock(audio.mixer->mutex);
  audio.mixer->mixer.remove_voice(kPreviewVoice);
  audio.mixer->mixer.clear_stream_input();
}

void play_stream(Audio& audio, SampleReceiver receiver) {
  std::lock_guard lock(audio.mixer->mutex);
  audio.mixer->mixer.remove_voice(kPreviewVoice);
  audio.mixer->mixer.set_stream_input(std::move(receiver));
}

std::optional<std::uint32_t> output_sample_rate(Audio& audio) {
  open_audio_output(audio);
  if (!audio.output) return std::nullopt;
  std::lock_guard lock(audio.mixer->mutex);
  return audio.mixer->mixer.output_rate();
}

void stop_scene_audio(ecs::World& world) {
  if (auto audio = world.get_resource_mut<Audio>()) {
    audio->waiting.clear();
    auto emitters = std::exchange(audio->emitters, {});
    {
      std::lock_guard lock(audio->mixer->mutex);
      for (const auto& [entity, id] : emitters) audio->mixer->mixer.remove_voice(id);
      // Ids that ended but were not yet collected are dropped under the same lock, so they cannot
      // be reported after the scene has stopped.
      audio->mixer->mixer.take_finished_into(audio->finished_scratch);
    }
    audio->finished_scratch.clear();
    audio->sources_started = false;
  }
  if (auto playing = world.get_resource_mut<gamesys::PlayingSounds>()) playing->entities.clear();
  if (auto commands = world.get_resource_mut<gamesys::SoundCommands>()) commands->commands.clear();
}

}  // namespace zub::audio
