#pragma once
// The output device: the platform's default output through SDL's audio, opened
// with the device's own configuration. The device thread calls the stream's data
// callback, which has the mixer fill a stereo scratch buffer under its lock, then
// spreads it over the device's channels and converts it to the device's samples.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "zub/audio/mixer.hpp"
#include "zub/core/error.hpp"

namespace zub::audio {

enum class SampleFormat : std::uint8_t { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

std::string_view sample_format_name(SampleFormat format);
// Ok for I16, I32, U16 and F32; else "unsupported audio sample format " + the name.
Result<void> check_sample_format(SampleFormat format);

// One mixer sample as a device sample.
std::int16_t to_i16(float x);
std::int32_t to_i32(float x);
std::uint16_t to_u16(float x);

// What the data callback owns.
struct OutputCallback {
  std::vector<float> scratch;  // interleaved stereo of the current buffer; only grows
  SharedMixer mixer;
  std::uint16_t channels = 2;
  SampleFormat format = SampleFormat::F32;
};

// The data callback for each accepted sample type: `device` holds whole frames.
void fill_output_buffer(OutputCallback& cb, std::span<float> device);
void fill_output_buffer(OutputCallback& cb, std::span<std::int16_t> device);
void fill_output_buffer(OutputCallback& cb, std::span<std::int32_t> device);
void fill_output_buffer(OutputCallback& cb, std::span<std::uint16_t> device);

// Logs a stream error as a warning "audio output: {}" under zub_audio::device::native.
void report_stream_error(std::string_view text);

// A running output stream; releasing it stops the stream and its callback.
class AudioOutput {
 public:
  AudioOutput() = default;
  AudioOutput(AudioOutput&& o) noexcept;
  AudioOutput& operator=(AudioOutput&& o) noexcept;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  ~AudioOutput();

  std::uint32_t sample_rate = 0;  // the device's, also given to the mixer
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::F32;

  // SDL reports a lost device only through its state: logs it once through
  // report_stream_error. Nothing is restarted.
  void check_stream();

 private:
  friend Result<AudioOutput> open_output_device(SharedMixer mixer);
  void close();
  std::uint32_t device_ = 0;  // SDL device id, 0 for none
  bool lost_reported_ = false;
  std::unique_ptr<OutputCallback> callback_;
};

// Opens the default output device, sets the mixer's rate to the device's and starts
// the stream. "no audio output device" when there is none.
Result<AudioOutput> open_output_device(SharedMixer mixer);

}  // namespace zub::audio
