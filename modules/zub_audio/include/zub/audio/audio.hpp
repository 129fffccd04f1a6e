#pragma once
// The Audio resource: one world's audio state. The shared mixer that the device
// thread renders, the output once it is open, the decoded sounds by path (failures
// included), the emitters' voices, the voice counter and the flags. Game thread only;
// only the mixer is shared, behind its own lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zub/audio/decode.hpp"
#include "zub/audio/device.hpp"
#include "zub/audio/mixer.hpp"
#include "zub/core/error.hpp"
#include "zub/ecs/world.hpp"
#include "zub/resource/resources.hpp"

namespace zub::audio {

// Decoded frames of every cached sound together: about 46 minutes of 48 kHz sound.
inline constexpr std::uint64_t kDefaultSoundCacheBudget = std::uint64_t{1} << 30;

// Voice 0 is the editor's preview; scene voices count from 2.
inline constexpr std::uint64_t kPreviewVoice = 0;

struct Audio {
  static constexpr std::string_view type_name = "zub_audio::Audio";

  std::unordered_map<std::string, SharedSound> sound_cache;  // by path as given; null: loading failed
  std::unordered_map<ecs::Entity, std::uint64_t> emitters;   // emitter entity -> its voice
  std::optional<AudioOutput> output;
  std::uint64_t last_voice_id = 1;
  SharedMixer mixer = new_shared_mixer();
  bool output_enabled = true;
  bool output_tried = false;
  bool sources_started = false;
  // Sound files whose decoded frames would take more are refused.
  std::uint64_t max_decoded_bytes = kDefaultMaxDecodedBytes;
  // All decoded sounds of the cache together; a sound that would pass it is refused.
  std::uint64_t sound_cache_budget = kDefaultSoundCacheBudget;
  std::uint64_t sound_cache_bytes = 0;  // frames held by the cache, in bytes
  std::vector<std::uint64_t> finished_scratch;  // the emitter pass's list of ended voices

  // The next scene voice id, stored.
  std::uint64_t next_voice_id() { return ++last_voice_id; }
};

Audio new_audio(bool output_enabled);

// Opens the output device on first need, once; a failure leaves the game silent.
void open_audio_output(Audio& audio);

// The sound of a resource path, decoded once; the outcome is cached, failures too.
Result<SharedSound> load_sound(Audio& audio, const resource::Resources& resources, std::string_view path);

// The lower-case extension of the path's file name, or empty ("sounds/Hit.WAV" -> "wav").
std::string sound_format_hint(std::string_view path);

// One Console line, source "audio", level error; dropped without a Console.
void report_audio_error(ecs::World& world, std::string text);

}  // namespace zub::audio
