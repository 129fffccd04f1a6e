#pragma once
// Temporary folders and sound files for the audio tests. Lossy fixtures are made at
// test time with the ffmpeg program; plain PCM WAV files are written here.

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "zub/audio/sound.hpp"

namespace zub::audio::test {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    root = fs::temp_directory_path() / ("zub_audio_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  fs::path operator/(std::string_view name) const { return root / name; }
  fs::path root;
};

inline std::vector<std::uint8_t> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A 16-bit PCM WAV file; `sample(frame, channel)` gives values in [-1, 1].
inline void write_wav16(const fs::path& file, std::uint32_t rate, std::uint16_t channels, std::uint32_t frames,
                        const std::function<float(std::uint32_t, std::uint16_t)>& sample) {
  std::string out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
  };
  const std::uint32_t data = frames * channels * 2u;
  out += "RIFF";
  u32(36 + data);
  out += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * channels * 2u);
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  out += "data";
  u32(data);
  for (std::uint32_t f = 0; f < frames; ++f)
    for (std::uint16_t c = 0; c < channels; ++c) {
      float v = std::clamp(sample(f, c), -1.0f, 1.0f);
      u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0f))));
    }
  write_bytes(file, out);
}

// Runs ffmpeg quietly with the given arguments; true on success.
inline bool ffmpeg(const std::string& args) {
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A sound of constant frames, for mixer tests.
inline SharedSound constant_sound(std::size_t frames, float value, std::uint32_t rate = 48000) {
  auto s = std::make_shared<Sound>();
  s->frames.assign(frames, StereoFrame{value, value});
  s->sample_rate = rate;
  return s;
}

}  // namespace zub::audio::test
