/*
 * Sounds pass through here from a path to a shared decoded result. A request resolves the path to
 * its file's identity and queues one decode per file, while further names of that file wait in the
 * same list. Nothing reaches the cache until the finished decodes are collected, which hands each
 * waiting name the sound or a failure. Device opening, format hints and console errors sit beside
 * this path.
 */
#include "zub/audio/audio.hpp"

#include <algorithm>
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
  // Set before the attempt, so a device that fails to open is warned about once and not tried
  // again on later calls.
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
  // "music/Theme.OGG" gives "ogg"; "..", ".wav" and a name without a dot give an empty hint.
  if (name.empty() || name == "..") return {};
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string hint(name.substr(dot + 1));
  for (char& c : hint)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return hint;
}

namespace {

// Gives `path` what its file gave: the sound, or the failure under the path's own name.
void take_file_outcome(Audio& audio, const std::string& path, const Result<SharedSound>& outcome, bool preloaded) {
  if (outcome) {
    audio.sound_cache.insert_or_assign(path, *outcome);
    return;
  }
  // The null entry marks the path as failed: request_sound finds the key and does not queue it
  // again.
  audio.sound_cache.insert_or_assign(path, nullptr);
  Error reason(path, outcome.error());
  // The plays of a preloaded clip say only that it couldn't be played: the reason is
  // logged here, once per clip, where a maker finds it.
  if (preloaded) log::get("zub_audio")->warn("{}", reason.chain());
  else audio.failures.insert_or_assign(path, std::move(reason));
}

}  // namespace

bool request_sound(Audio& audio, const resource::Resources& resources, std::string_view path) {
  std::string key(path);
  // False also covers a decode still under way, so it does not mean that the sound is ready.
  if (audio.sound_cache.contains(key) || audio.decoding.contains(key)) return false;
  std::string file = resource::resource_identity(resources, key);
  // Another name of a file decoded already shares its outcome; nothing is read.
  if (auto known = audio.file_sounds.find(file); known != audio.file_sounds.end()) {
    take_file_outcome(audio, key, known->second, false);
    return false;
  }
  audio.decoding.insert(key);
  auto [waiting, first] = audio.decoding_files.try_emplace(file);
  // The key is copied here because the request below moves it away.
  waiting->second.push_back(key);
  if (first)
    audio.decoder->request({std::move(key), std::move(file), resources, audio.max_decoded_bytes,
                            audio.sound_cache_budget});
  return true;
}

void take_decoded_sounds(Audio& audio) {
  for (DecodedSound& d : audio.decoder->take()) {
    // Counted once per decode, however many names share the frames.
    audio.sound_cache_bytes += d.bytes;
    std::vector<std::string> names{d.path};
    if (auto waiting = audio.decoding_files.extract(d.file)) names = std::move(waiting.mapped());
    // The file's failure is kept without a name; each name tells it under its own.
    Result<SharedSound> outcome = d.sound ? Result<SharedSound>(std::move(*d.sound))
                                          : Result<SharedSound>(std::unexpected(std::move(d.sound.error())));
    for (const std::string& name : names) {
      audio.decoding.erase(name);
      const bool preloaded = audio.preloading.erase(name) > 0;
      take_file_outcome(audio, name, outcome, preloaded);
    }
    // Comes last because it moves the outcome that the loop above hands to each name.
    audio.file_sounds.insert_or_assign(d.file, std::move(outcome));
  }
}

void wait_for_sounds(Audio& audio) {
  audio.decoder->wait();
  take_decoded_sounds(audio);
}

Result<SharedSound> load_sound(Audio& audio, const resource::Resources& resources, std::string_view path) {
  std::string key(path);
  if (!audio.sound_cache.contains(key)) {
    request_sound(audio, resources, key);
    // Needed even when the request returned false, since the path may already be decoding; it
    // collects every other pending sound too.
    wait_for_sounds(audio);
  }
  if (SharedSound sound = audio.sound_cache[key]) return sound;
  // The reason is handed out once; a later load of the same failed path gets the general message
  // below.
  if (auto reason = audio.failures.extract(key)) return std::unexpected(std::move(reason.mapped()));
  return fail("{} couldn't be played", path);
}

void report_audio_error(ecs::World& world, std::string text) {
  auto console = world.get_resource_mut<core::Console>();
  if (!console) return;
  console->push(core::console_level::error, "audio", std::move(text));
}

}  // namespace zub::audio
