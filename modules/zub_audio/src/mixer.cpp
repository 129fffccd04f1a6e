/*
 * Mixes resampled voices and at most one sample stream into interleaved stereo. render_mix adds
 * the voices, records those that ended for take_finished or take_finished_into to collect, adds
 * the stream and soft-clips the sum. Nothing here locks the mixer; callers hold the mutex in
 * SharedMixerState, since rendering happens on the device thread.
 */
#include "zub/audio/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zub::audio {

namespace {
// Ids ended by one buffer; beyond this the lists grow, which only a mass ending does.
constexpr std::size_t kEndedReserve = 64;
}  // namespace

Voice new_voice(SharedSound sound, Gains gains, float pitch, bool looping) {
  Voice v;
  v.position = 0.0;
  v.target_gains = gains;
  v.previous_gains = gains;
  v.sound = std::move(sound);
  v.pitch = pitch;
  v.looping = looping;
  v.fresh = true;
  return v;
}

float soft_clip(float x) {
  float a = std::fabs(x);
  if (!(a > 0.9f)) return x;  // NaN stays
  // Bends only what exceeds 0.9 and keeps the result within 1.0: an input of 1.0 comes out near
  // 0.91.
  float bent = 0.9f + 0.1f * std::tanh(a - 0.9f);
  return std::signbit(x) ? -bent : bent;
}

Mixer::Mixer() {
  // Reserved up front so that render_mix normally need not allocate on the device thread.
  finished_.reserve(kEndedReserve);
  ended_.reserve(kEndedReserve);
}

void Mixer::insert_voice(std::uint64_t id, Voice voice) { voices_.insert_or_assign(id, std::move(voice)); }

void Mixer::remove_voice(std::uint64_t id) { voices_.erase(id); }

// An unknown id is ignored, since the voice may have ended already. previous_gains is left alone,
// so the next buffer ramps from the old gains to the new.
void Mixer::update_voice(std::uint64_t id, Gains target_gains, float pitch, bool looping) {
  auto it = voices_.find(id);
  if (it == voices_.end()) return;
  it->second.target_gains = target_gains;
  it->second.pitch = pitch;
  it->second.looping = looping;
}

void Mixer::clear_voices() {
  voices_.clear();
  finished_.clear();
}

std::vector<std::uint64_t> Mixer::take_finished() {
  std::vector<std::uint64_t> out;
  // The swap hands this storage to finished_, so it must arrive with its capacity reserved.
  out.reserve(kEndedReserve);
  std::swap(out, finished_);
  return out;
}

void Mixer::take_finished_into(std::vector<std::uint64_t>& out) {
  out.clear();
  std::swap(out, finished_);
}

void Mixer::set_stream_input(SampleReceiver receiver) {
  stream_.reset();
  stream_.emplace(StreamInput{std::move(receiver), {}, 0});
}

void Mixer::clear_stream_input() { stream_.reset(); }

const Voice* Mixer::voice(std::uint64_t id) const {
  auto it = voices_.find(id);
  return it == voices_.end() ? nullptr : &it->second;
}

namespace {

// The frames of one buffer; false when the voice ended inside it. Without a change of
// gains the ramp is start + 0 × ramp = start exactly, so that loop skips it.
template <bool Ramp>
bool mix_frames(Voice& v, float* out, std::size_t frames, double step, Gains start, float master) {
  const Gains target = v.target_gains;
  const StereoFrame* data = v.sound->frames.data();
  const std::size_t len = v.sound->frames.size();
  const double flen = static_cast<double>(len);
  const float fframes = static_cast<float>(frames);
  const float dl = target[0] - start[0];
  const float dr = target[1] - start[1];
  double pos = v.position;

  for (std::size_t j = 1; j <= frames; ++j) {
    if (pos >= flen) {
      if (!v.looping) {
        v.position = pos;
        return false;
      }
      // fmod rather than one subtraction, because a large step can pass several loops: position
      // 250 in 100 frames becomes 50.
      pos = std::fmod(pos, flen);
    }
    const std::size_t i0 = pos > 0.0 ? static_cast<std::size_t>(pos) : 0;
    std::size_t i1 = i0 + 1;
    // The last frame blends into the first when looping and otherwise holds its own value.
    if (i1 >= len) i1 = v.looping ? 0 : i0;
    const float frac = static_cast<float>(pos - static_cast<double>(i0));
    const StereoFrame& a = data[i0];
    const StereoFrame& b = data[i1];
    const float left = a[0] + (b[0] - a[0]) * frac;
    const float right = a[1] + (b[1] - a[1]) * frac;
    float gl = start[0];
    float gr = start[1];
    if constexpr (Ramp) {
      // Counting from 1 makes the last frame reach the target exactly: four frames give 0.25, 0.5,
      // 0.75 and 1.
      const float ramp = static_cast<float>(j) / fframes;
      gl += dl * ramp;
      gr += dr * ramp;
    }
    out[2 * (j - 1)] += gl * left * master;
    out[2 * (j - 1) + 1] += gr * right * master;
    pos += step;
  }
  v.position = pos;
  return true;
}

// Adds one voice into `out`; false when the voice ended inside this buffer.
bool mix_voice(Voice& v, float* out, std::size_t frames, double divisor, float master) {
  const double pitch = std::isnan(v.pitch) ? 0.01 : std::max(static_cast<double>(v.pitch), 0.01);
  // Source frames per output frame: 44100 Hz at pitch 1 on a 48000 Hz device steps by 0.91875.
  const double step = static_cast<double>(v.sound->sample_rate) * pitch / divisor;
  // A fresh voice starts at its current target, so an update before its first buffer causes no
  // ramp.
  const Gains start = v.fresh ? v.target_gains : v.previous_gains;
  v.fresh = false;
  const bool ramp = start != v.target_gains;
  const bool played = ramp ? mix_frames<true>(v, out, frames, step, start, master)
                           : mix_frames<false>(v, out, frames, step, start, master);
  if (played) v.previous_gains = v.target_gains;
  return played;
}

}  // namespace

void Mixer::render_mix(std::span<float> out) {
  std::fill(out.begin(), out.end(), 0.0f);
  const std::size_t frames = out.size() / 2;
  if (frames == 0) return;
  const double divisor = output_rate_ == 0 ? 1.0 : static_cast<double>(output_rate_);

  ended_.clear();
  for (auto& [id, voice] : voices_)
    if (!mix_voice(voice, out.data(), frames, divisor, master_volume_)) ended_.push_back(id);
  // Erased in a second pass, because erasing inside the loop over voices_ would invalidate its
  // iterator.
  for (std::uint64_t id : ended_) {
    voices_.erase(id);
    finished_.push_back(id);
  }

  if (stream_) {
    StreamInput& s = *stream_;
    // Stream samples are not resampled, so the producer must supply interleaved stereo at the
    // output rate.
    for (float& sample : out) {
      if (s.read >= s.block.size()) {
        Receive r = s.receiver.try_receive(s.block);
        if (r == Receive::Empty) break;
        if (r == Receive::Disconnected) {
          stream_.reset();
          // s refers into the stream just destroyed, so the loop must end here.
          break;
        }
        s.read = 0;
        if (s.block.empty()) continue;  // an empty block uses up one sample
      }
      sample += s.block[s.read++] * master_volume_;
    }
  }

  for (float& x : out) x = soft_clip(x);
}

SharedMixer new_shared_mixer() { return std::make_shared<SharedMixerState>(); }

}  // namespace zub::audio
