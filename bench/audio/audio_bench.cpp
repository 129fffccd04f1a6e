// The device callback mixing N looping voices into 512-frame stereo buffers at 48 kHz:
// sources at 44.1 kHz with varied pitches, so every voice resamples. Reports the share
// of the buffer's playing time (512 / 48000 s) that one callback takes. With ramps, every
// voice gets new gains before each buffer, as moving emitters do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "zub/audio/device.hpp"
#include "zub/audio/mixer.hpp"

namespace {

using namespace zub::audio;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = 512;

void BM_MixVoices(benchmark::State& state) {
  const auto voices = static_cast<std::uint64_t>(state.range(0));
  const bool ramps = state.range(1) != 0;
  auto sound = std::make_shared<Sound>();
  sound->sample_rate = 44100;
  for (int i = 0; i < 44100 * 2; ++i) {
    float v = 0.01f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / 44100.0));
    sound->frames.push_back({v, -v});
  }
  OutputCallback cb;
  cb.mixer = new_shared_mixer();
  cb.channels = 2;
  cb.mixer->mixer.set_output_rate(kRate);
  for (std::uint64_t id = 2; id < voices + 2; ++id) {
    float pitch = 0.75f + 0.5f * static_cast<float>(id % 16) / 16.0f;
    cb.mixer->mixer.insert_voice(id, new_voice(sound, {0.8f, 0.6f}, pitch, true));
  }
  std::vector<float> device(kFrames * 2);
  fill_output_buffer(cb, std::span(device));  // the scratch buffer's one growth

  double seconds = 0;
  float gain = 0.5f;
  for (auto _ : state) {
    if (ramps) {
      gain = gain > 0.7f ? 0.5f : gain + 0.01f;
      std::lock_guard lock(cb.mixer->mutex);
      for (std::uint64_t id = 2; id < voices + 2; ++id) cb.mixer->mixer.update_voice(id, {gain, 1.0f - gain}, 1.0f, true);
    }
    auto start = std::chrono::steady_clock::now();
    fill_output_buffer(cb, std::span(device));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(device.data());
  }
  const double period = static_cast<double>(kFrames) / kRate;
  state.counters["share_of_period"] = seconds / static_cast<double>(state.iterations()) / period;
}

BENCHMARK(BM_MixVoices)
    ->ArgNames({"voices", "ramps"})
    ->Args({64, 0})
    ->Args({256, 0})
    ->Args({64, 1})
    ->Args({256, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
