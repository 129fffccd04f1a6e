#include "zub/audio/audio.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "zub/core/app.hpp"
#include "zub/core/log.hpp"

namespace zub::audio {

Audio new_audio(bool output_enabled) {
  Audio a;
  a.output_enabled = output_enabled;
  a.finished_scratch.reserve(64);
  return a;
}

void open_audio_output(Audio& audio) {
  if (!audio.output_enabled || audio.output_tried) return;
  audio.output_tried = true;
  Result<AudioOutput> opened = open_output_device(audio.mixer);
  if (!opened) {
    log::get("zub_audio")->warn("sound is off: {}", opened.error().chain());
    return;
  }
  log::get("zub_audio")->info("audio output: {} Hz", opened->sample_rate);
  audio.output = std::move(*opened);
}

std::string sound_format_hint(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return {};
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string hint(name.substr(dot + 1));
  for (char& c : hint)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return hint;
}

Result<SharedSound> load_sound(Audio& audio, const resource::Resources& resources, std::string_view path) {
  std::string key(path);
  if (auto it = audio.sound_cache.find(key); it != audio.sound_cache.end()) {
    if (it->second) return it->second;
    return fail("{} couldn't be played", path);
  }
  Result<SharedSound> out = [&]() -> Result<SharedSound> {
    Result<resource::Bytes> bytes = resource::read_resource_bytes(resources, path);
    if (!bytes) return std::unexpected(bytes.error());
    // The sound may take what the cache has left, so decoding stops as soon as it passes that.
    const std::uint64_t left =
        audio.sound_cache_budget > audio.sound_cache_bytes ? audio.sound_cache_budget - audio.sound_cache_bytes : 0;
    const std::uint64_t limit = std::min(audio.max_decoded_bytes, left);
    Result<Sound> sound = decode_sound_file(*bytes, sound_format_hint(path), limit);
    if (!sound) {
      if (limit < audio.max_decoded_bytes && sound.error().message() == decoded_size_refusal(limit))
        return fail("the game's sounds would take more than the sound memory budget of {} bytes",
                    audio.sound_cache_budget);
      return std::unexpected(sound.error());
    }
    audio.sound_cache_bytes += sound->frames.size() * sizeof(StereoFrame);
    return std::make_shared<const Sound>(std::move(*sound));
  }();
  audio.sound_cache.emplace(key, out ? *out : nullptr);
  if (!out) return std::unexpected(Error(key, std::move(out.error())));
  return out;
}

void report_audio_error(ecs::World& world, std::string text) {
  auto console = world.get_resource_mut<core::Console>();
  if (!console) return;
  console->push(core::console_level::error, "audio", std::move(text));
}

}  // namespace zub::audio
