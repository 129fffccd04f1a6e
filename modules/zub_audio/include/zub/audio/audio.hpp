#pragma once
// The Audio resource: one world's audio state. The shared mixer that the device
// thread renders, the output once it is open, the decoded sounds by path (failures
// included) and those being decoded, the plays waiting for them, the emitters' voices,
// the voice counter and the flags. Game thread only; only the mixer and the decoder
// are shared, each behind its own lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "zub/audio/decode.hpp"
#include "zub/audio/device.hpp"
#include "zub/audio/mixer.hpp"
#include "zub/audio/sound_decoder.hpp"
#include "zub/core/error.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/resource/resources.hpp"

namespace zub::audio {

// Decoded frames of every cached sound together: about 46 minutes of 48 kHz sound.
inline constexpr std::uint64_t kDefaultSoundCacheBudget = std::uint64_t{1} << 30;

// Voice 0 is the editor's preview; scene voices count from 2.
inline constexpr std::uint64_t kPreviewVoice = 0;

// A play that waits for its sound's decode: an emitter's or a one-shot's.
struct WaitingPlay {
  using Play = std::variant<ecs::Entity, gamesys::PlaySoundFile>;
  Play play;
  std::string path;
  bool asked_first = false;  // its own request started the decode, so it reports why it failed
};

struct Audio {
  static constexpr std::string_view type_name = "zub_audio::Audio";

  std::unordered_map<std::string, SharedSound> sound_cache;  // by path as given; null: loading failed
  // One decode per file, however many names reach it (resource_identity): what each
  // file gave, and the names waiting for the file's decode under way.
  std::unordered_map<std::string, Result<SharedSound>> file_sounds;
  std::unordered_map<std::string, std::vector<std::string>> decoding_files;
  std::unordered_set<std::string> decoding;                  // asked of the decoder, not yet taken
  std::unordered_set<std::string> preloading;                // of those, the scene's clips asked for at start
  std::unordered_map<std::string, Error> failures;           // reasons taken but not yet reported
  std::vector<WaitingPlay> waiting;                          // in the order they were asked for
  std::unique_ptr<SoundDecoder> decoder = std::make_unique<SoundDecoder>();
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
  std::uint64_t sound_cache_bytes = 0;  // frames held by the cache, in bytes, each file once
  std::vector<std::uint64_t> finished_scratch;  // the emitter pass's list of ended voices

  // The next scene voice id, stored.
  std::uint64_t next_voice_id() { return ++last_voice_id; }
};

Audio new_audio(bool output_enabled);

// Opens the output device on first need, once; a failure leaves the game silent.
void open_audio_output(Audio& audio);

// The sound of a resource path, decoded once; the outcome is cached, failures too.
// Waits for the decoder (the editor's preview, which wants the sound's length now).
Result<SharedSound> load_sound(Audio& audio, const resource::Resources& resources, std::string_view path);

// Asks the decoder for the sound unless it is cached or asked for already; true when asked now.
bool request_sound(Audio& audio, const resource::Resources& resources, std::string_view path);

// Moves the finished decodes into the cache; a preloaded clip's failure is logged.
void take_decoded_sounds(Audio& audio);

// Until every sound asked for is decoded, then takes them.
void wait_for_sounds(Audio& audio);

// The lower-case extension of the path's file name, or empty ("sounds/Hit.WAV" -> "wav").
std::string sound_format_hint(std::string_view path);

// One Console line, source "audio", level error; dropped without a Console.
void report_audio_error(ecs::World& world, std::string text);

}  // namespace zub::audio
