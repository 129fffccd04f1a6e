#pragma once
// Frames compared with each other are timed in rounds: each round times every
// variant in turn, so a change in the machine's load falls on all of them alike
// and a ratio compares frames measured moments apart. The spread of the ratios
// over the rounds is what is reported, not one lucky frame.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "spread.hpp"

namespace zub::bench {

struct InterleavedFrames {
  // Each variant's fastest frame of each round, in milliseconds: [variant][round];
  // by the wall clock and by the processor time of every thread (the device's too),
  // which a loaded machine shakes less.
  std::vector<std::vector<double>> ms, cpu_ms;

  Spread frames(size_t variant) const { return spread_of(ms.at(variant)); }
  Spread ratio(size_t variant, size_t against, bool cpu = false) const {
    const auto& of = cpu ? cpu_ms : ms;
    std::vector<double> ratios;
    for (size_t round = 0; round < of.at(variant).size(); ++round)
      if (of.at(against)[round] > 0) ratios.push_back(of.at(variant)[round] / of.at(against)[round]);
    return spread_of(ratios);
  }
};

// `rounds` rounds; in each, every variant is set up with `setup(variant)`, drawn
// `warm` frames untimed (caches of the variant fill) and then `timed` frames, of
// which the fastest counts (the least disturbed one on a shared machine).
inline InterleavedFrames interleave_frames(size_t variants, int rounds, int warm, int timed,
                                           const std::function<void(size_t)>& setup,
                                           const std::function<void()>& frame) {
  InterleavedFrames out;
  out.ms.assign(variants, {});
  out.cpu_ms.assign(variants, {});
  auto cpu_now = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  for (int round = 0; round < rounds; ++round)
    for (size_t v = 0; v < variants; ++v) {
      setup(v);
      for (int i = 0; i < warm; ++i) frame();
      double fastest = 0, cpu_fastest = 0;
      for (int i = 0; i < timed; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = cpu_now();
        frame();
        const double cpu = cpu_now() - cpu_start;
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        fastest = fastest == 0 ? spent.count() : std::min(fastest, spent.count());
        cpu_fastest = cpu_fastest == 0 ? cpu : std::min(cpu_fastest, cpu);
      }
      out.ms[v].push_back(fastest);
      out.cpu_ms[v].push_back(cpu_fastest);
      if (std::getenv("ZUB_BENCH_ROUNDS"))
        std::printf("round %d variant %zu: %.1f ms, processor %.1f ms\n", round, v, fastest, cpu_fastest);
    }
  return out;
}

// The machine's load average over 1, 5 and 15 minutes, as /proc/loadavg gives it.
inline std::string load_average() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (!f) return "?";
  char text[64] = {};
  const size_t got = std::fread(text, 1, sizeof(text) - 1, f);
  std::fclose(f);
  std::string s(text, got);
  // The first three figures.
  size_t cut = 0;
  for (int n = 0; n < 3 && cut != std::string::npos; ++n) cut = s.find(' ', cut + 1);
  return s.substr(0, cut);
}

// "<what>: 1.23x (min 1.20x, max 1.31x over 8 rounds); frames 40.1 ms against 32.6 ms
// (medians); processor time 1.19x (min 1.15x, max 1.22x)", then "  rounds: 1.21 1.25 ..."
inline void print_ratio(const std::string& what, const InterleavedFrames& frames, size_t variant, size_t against) {
  const Spread r = frames.ratio(variant, against), cpu = frames.ratio(variant, against, true);
  std::printf(
      "%s: %.2fx (min %.2fx, max %.2fx over %zu rounds); frames %.1f ms against %.1f ms (medians); "
      "processor time %.2fx (min %.2fx, max %.2fx)\n",
      what.c_str(), r.median, r.min, r.max, frames.ms.at(variant).size(), frames.frames(variant).median,
      frames.frames(against).median, cpu.median, cpu.min, cpu.max);
  // Each round's ratio, in the order the rounds ran.
  std::printf("  rounds:");
  for (size_t round = 0; round < frames.ms.at(variant).size(); ++round)
    if (frames.ms.at(against)[round] > 0) std::printf(" %.2f", frames.ms.at(variant)[round] / frames.ms.at(against)[round]);
  std::printf("\n");
}

}  // namespace zub::bench
