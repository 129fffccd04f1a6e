/*
 * Feeds an SDL output device from the shared mixer. SDL calls sdl_data_callback on its own thread,
 * which picks the sample type; fill then renders a stereo mix under the mixer's mutex and converts
 * it to the device's channels. open_output_device sets the mixer's rate and the callback's format
 * while the device is paused, and only then starts it. AudioOutput owns the device, the callback
 * record and one reference on SDL's audio subsystem, and close gives them up in that order.
 */
#include "zub/audio/device.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "zub/core/log.hpp"

namespace zub::audio {

std::string_view sample_format_name(SampleFormat format) {
  static constexpr std::string_view kNames[] = {"I8", "I16", "I32", "I64", "U8", "U16", "U32", "U64", "F32", "F64"};
  return kNames[static_cast<std::size_t>(format)];
}

// Accepts just the formats that have a case in sdl_data_callback; a new one also needs a convert
// overload there.
Result<void> check_sample_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::I16:
    case SampleFormat::I32:
    case SampleFormat::U16:
    case SampleFormat::F32:
      return {};
    default:
      return fail("unsupported audio sample format {}", sample_format_name(format));
  }
}

// Full scale is 32768, so -1.0 maps exactly to -32768, 0.5 to 16384, and 1.0 is clamped to 32767.
// NaN is caught first because clamp would let it through to an undefined cast.
std::int16_t to_i16(float x) {
  if (std::isnan(x)) return 0;
  float v = std::clamp(x * 32768.0f, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(v);  // truncates towards zero
}

std::int32_t to_i32(float x) {
  if (std::isnan(x)) return 0;
  float v = x * 2147483648.0f;
  // 2147483520 is the largest float below 2^31 (neighbours there are 128 apart), so anything above
  // it would overflow the cast.
  if (v > 2147483520.0f) return 2147483647;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// Flipping the top bit moves the signed range up by half: -32768 becomes 0, 0 becomes 32768 and
// 32767 becomes 65535.
std::uint16_t to_u16(float x) { return static_cast<std::uint16_t>(static_cast<std::uint16_t>(to_i16(x)) ^ 0x8000u); }

namespace {

// The unnamed pointer is never read; its type selects the overload, which a return type alone
// cannot do.
inline float convert(float x, float*) { return x; }
inline std::int16_t convert(float x, std::int16_t*) { return to_i16(x); }
inline std::int32_t convert(float x, std::int32_t*) { return to_i32(x); }
inline std::uint16_t convert(float x, std::uint16_t*) { return to_u16(x); }

template <class T>
void fill(OutputCallback& cb, std::span<T> device) {
  const std::size_t c = std::max<std::size_t>(cb.channels, 1);
  const std::size_t frames = device.size() / c;
  cb.scratch.resize(2 * frames);  // keeps its storage when it shrinks
  {
    // The lock covers just the mix. Conversion works on scratch, so threads changing voices do not
    // wait for it.
    std::lock_guard lock(cb.mixer->mutex);
    cb.mixer->mixer.render_mix(cb.scratch);
  }
  const float* s = cb.scratch.data();
  T* out = device.data();
  for (std::size_t f = 0; f < frames; ++f) {
    const float l = s[2 * f];
    const float r = s[2 * f + 1];
    T* frame = out + f * c;
    frame[0] = convert(l, frame);
    if (c >= 2) frame[1] = convert(r, frame);
    // Channels from the third on share the mean of left and right, taken in float before
    // conversion: 0.5 and 0.1 give 0.3.
    if (c >= 3) {
      const T mid = convert((l + r) * 0.5f, frame);
      for (std::size_t ch = 2; ch < c; ++ch) frame[ch] = mid;
    }
  }
}

void sdl_data_callback(void* user, Uint8* stream, int len) {
  auto& cb = *static_cast<OutputCallback*>(user);
  // SDL counts bytes, not samples: 4096 bytes of I16 are 2048 samples, or 1024 stereo frames.
  const auto bytes = static_cast<std::size_t>(std::max(len, 0));
  switch (cb.format) {
    case SampleFormat::F32:
      fill(cb, std::span(reinterpret_cast<float*>(stream), bytes / sizeof(float)));
      break;
    case SampleFormat::I16:
      fill(cb, std::span(reinterpret_cast<std::int16_t*>(stream), bytes / sizeof(std::int16_t)));
      break;
    case SampleFormat::I32:
      fill(cb, std::span(reinterpret_cast<std::int32_t*>(stream), bytes / sizeof(std::int32_t)));
      break;
    case SampleFormat::U16:
      fill(cb, std::span(reinterpret_cast<std::uint16_t*>(stream), bytes / sizeof(std::uint16_t)));
      break;
    default:
      std::fill_n(stream, bytes, Uint8{0});
      break;
  }
}

struct FormatName {
  SampleFormat format;
  bool native;  // in the machine's byte order
};

FormatName from_sdl(SDL_AudioFormat f) {
  // Single-byte samples have no byte order, so they count as native on every machine.
  const bool native = SDL_AUDIO_BITSIZE(f) == 8 || (SDL_AUDIO_ISBIGENDIAN(f) != 0) == (SDL_BYTEORDER == SDL_BIG_ENDIAN);
  const int bits = SDL_AUDIO_BITSIZE(f);
  if (SDL_AUDIO_ISFLOAT(f)) return {bits == 64 ? SampleFormat::F64 : SampleFormat::F32, native};
  const bool is_signed = SDL_AUDIO_ISSIGNED(f) != 0;
  switch (bits) {
    case 8: return {is_signed ? SampleFormat::I8 : SampleFormat::U8, native};
    case 16: return {is_signed ? SampleFormat::I16 : SampleFormat::U16, native};
    case 32: return {is_signed ? SampleFormat::I32 : SampleFormat::U32, native};
    default: return {is_signed ? SampleFormat::I64 : SampleFormat::U64, native};
  }
}

}  // namespace

void fill_output_buffer(OutputCallback& cb, std::span<float> device) { fill(cb, device); }
void fill_output_buffer(OutputCallback& cb, std::span<std::int16_t> device) { fill(cb, device); }
void fill_output_buffer(OutputCallback& cb, std::span<std::int32_t> device) { fill(cb, device); }
void fill_output_buffer(OutputCallback& cb, std::span<std::uint16_t> device) { fill(cb, device); }

void report_stream_error(std::string_view text) { log::get("zub_audio::device::native")->warn("audio output: {}", text); }

// Zeroing the source's handle makes its close do nothing. The callback record stays at the same
// heap address, so the userdata pointer SDL holds remains valid after the move.
AudioOutput::AudioOutput(AudioOutput&& o) noexcept
    : sample_rate(o.sample_rate),
      channels(o.channels),
      format(o.format),
      device_(std::exchange(o.device_, 0)),
      lost_reported_(o.lost_reported_),
      callback_(std::move(o.callback_)) {}

AudioOutput& AudioOutput::operator=(AudioOutput&& o) noexcept {
  if (this != &o) {
    close();
    sample_rate = o.sample_rate;
    channels = o.channels;
    format = o.format;
    device_ = std::exchange(o.device_, 0);
    lost_reported_ = o.lost_reported_;
    callback_ = std::move(o.callback_);
  }
  return *this;
}

AudioOutput::~AudioOutput() { close(); }

void AudioOutput::check_stream() {
  if (device_ == 0 || lost_reported_) return;
  if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED) return;
  // Set before reporting so that repeated polling warns once per lost device.
  lost_reported_ = true;
  report_stream_error("the output device stopped (unplugged or lost)");
}

void AudioOutput::close() {
  // A moved-from or already closed output stops here, which keeps SDL_QuitSubSystem matched to a
  // single SDL_InitSubSystem.
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // returns once the callback has stopped
  device_ = 0;
  callback_.reset();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Result<AudioOutput> open_output_device(SharedMixer mixer) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return std::unexpected(Error("no audio output device", Error(SDL_GetError())));

  // The device's own configuration where the driver tells it; else SDL picks what the
  // device plays without conversion.
  SDL_AudioSpec want{};
  char* default_name = nullptr;
  if (SDL_GetDefaultAudioInfo(&default_name, &want, 0) != 0) {
    want = SDL_AudioSpec{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
  }
  SDL_free(default_name);
  auto callback = std::make_unique<OutputCallback>();
  callback->mixer = std::move(mixer);
  want.samples = 0;
  want.callback = sdl_data_callback;
  want.userdata = callback.get();
  SDL_AudioSpec have{};
  // With any change allowed, SDL may open something other than what was asked for, so everything
  // below reads have, not want.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (device == 0) {
    // Read before the subsystem quits, as later SDL calls may replace the message.
    Error cause(SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::unexpected(Error("no audio output device", std::move(cause)));
  }
  // The device starts paused: nothing calls back before the rate and format are set.
  const auto rate = static_cast<std::uint32_t>(std::max(have.freq, 0));
  {
    std::lock_guard lock(callback->mixer->mutex);
    callback->mixer->mixer.set_output_rate(rate);
  }
  FormatName f = from_sdl(have.format);
  Result<void> accepted = check_sample_format(f.format);
  if (accepted && !f.native) accepted = fail("unsupported audio sample format {} in foreign byte order", sample_format_name(f.format));
  if (!accepted) {
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::unexpected(accepted.error());
  }
  callback->channels = have.channels;
  callback->format = f.format;

  AudioOutput out;
  out.sample_rate = rate;
  out.channels = have.channels;
  out.format = f.format;
  out.device_ = device;
  out.callback_ = std::move(callback);
  // Started last because the audio thread reads channels and format without a lock.
  SDL_PauseAudioDevice(device, 0);
  return out;
}

}  // namespace zub::audio
