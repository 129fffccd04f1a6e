#pragma once
// The software mixer: every playing voice and an optional stream of ready-made
// samples, mixed into interleaved stereo f32 at the output rate. The game thread
// changes it through short operations, the device thread fills each buffer with
// render_mix; both go through one SharedMixer and its one mutex.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "zub/audio/sample_channel.hpp"
#include "zub/audio/sound.hpp"

namespace zub::audio {

using Gains = std::array<float, 2>;  // left, right

struct Voice {
  double position = 0.0;  // read position in frames of the sound, fractional
  Gains target_gains{};   // reached by the end of the next rendered buffer
  Gains previous_gains{};  // reached at the end of the last rendered buffer
  SharedSound sound;       // never null, never empty
  float pitch = 1.0f;
  bool looping = false;
  bool fresh = true;  // until its first rendered buffer
};

// A voice at the start of its sound, playing at `gains` from its first frame.
Voice new_voice(SharedSound sound, Gains gains, float pitch, bool looping);

struct StreamInput {
  SampleReceiver receiver;
  SampleBlock block;      // the block being consumed
  std::size_t read = 0;   // next sample of `block`
};

// |x| above 0.9 bends towards 1.0; NaN and |x| <= 0.9 pass.
float soft_clip(float x);

class Mixer {
 public:
  Mixer();

  void insert_voice(std::uint64_t id, Voice voice);
  void remove_voice(std::uint64_t id);
  void update_voice(std::uint64_t id, Gains target_gains, float pitch, bool looping);
  bool has_voice(std::uint64_t id) const { return voices_.contains(id); }
  void clear_voices();
  std::vector<std::uint64_t> take_finished();
  // As take_finished, into a list the caller keeps, so steady frames allocate nothing.
  void take_finished_into(std::vector<std::uint64_t>& out);
  void set_stream_input(SampleReceiver receiver);
  void clear_stream_input();
  bool has_stream_input() const { return stream_.has_value(); }
  void set_output_rate(std::uint32_t rate) { output_rate_ = rate; }
  std::uint32_t output_rate() const { return output_rate_; }
  float master_volume() const { return master_volume_; }
  std::size_t voice_count() const { return voices_.size(); }
  const Voice* voice(std::uint64_t id) const;
  const std::vector<std::uint64_t>& finished() const { return finished_; }

  // Fills every sample of `out` (2 × frames for the device). Device thread only.
  void render_mix(std::span<float> out);

 private:
  std::optional<StreamInput> stream_;
  std::vector<std::uint64_t> finished_;
  std::vector<std::uint64_t> ended_;  // scratch of one render_mix call
  std::unordered_map<std::uint64_t, Voice> voices_;
  std::uint32_t output_rate_ = 48000;
  float master_volume_ = 1.0f;
};

// The one mixer behind one mutex, shared by the Audio resource and the device callback.
struct SharedMixerState {
  std::mutex mutex;
  Mixer mixer;
};
using SharedMixer = std::shared_ptr<SharedMixerState>;

SharedMixer new_shared_mixer();

}  // namespace zub::audio
