#pragma once
// Sound sources of scene entities.

#include <cstdint>
#include <string>
#include <string_view>

namespace zub::gamesys::audio {

enum class Rolloff : std::uint8_t { Linear, Inverse, Smooth };

struct AudioSource {
  static constexpr std::string_view type_name = "zub_gamesys::audio::AudioSource";
  std::string clip;  // project path of the sound file; empty for none
  float volume = 1.0f;
  float pitch = 1.0f;
  bool looping = false;
  bool play_on_start = true;
  bool spatial = false;
  float min_distance = 1.0f;   // full volume within
  float max_distance = 20.0f;  // silent beyond
  Rolloff rolloff = Rolloff::Inverse;
  friend bool operator==(const AudioSource&, const AudioSource&) = default;
};

}  // namespace zub::gamesys::audio
