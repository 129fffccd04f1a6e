// The Preview view's two heavy cases: one frame of the model orbit view with 24,000
// triangles (the previewer's cap), and the preview of a 4096 × 4096 PNG (read,
// decoded and scaled down to 2048 × 2048). Then the common light case: the preview of
// a small PNG and of a short WAV against decoding their bytes already in memory (the
// floor), with the resident memory one preview takes at its peak.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <stb/stb_image_write.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor_headless.hpp"
#include "zub/audio/decode.hpp"
#include "zub/editor/assets/preview_view.hpp"
#include "zub/preview/previewers.hpp"
#include "zub/preview/view_math.hpp"

namespace zub::editor::bench {
namespace {

namespace fs = std::filesystem;

// A closed sphere of about n triangles, so half of them face the viewer.
preview::ModelContent sphere(std::size_t n) {
  preview::ModelContent model;
  const int rings = int(std::sqrt(double(n) / 2)), segments = int(n / (2 * rings));
  auto at = [&](int r, int s) {
    float t = float(M_PI) * r / rings, p = 2 * float(M_PI) * s / segments;
    return std::array<float, 3>{0.5f * std::sin(t) * std::cos(p), 0.5f * std::cos(t), 0.5f * std::sin(t) * std::sin(p)};
  };
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      model.triangles.push_back({{0.8f, 0.6f, 1, 1}, at(r, s), at(r + 1, s), at(r + 1, s + 1)});
      model.triangles.push_back({{0.8f, 0.6f, 1, 1}, at(r, s), at(r + 1, s + 1), at(r, s + 1)});
    }
  model.total_triangles = model.triangles.size();
  return model;
}

void BM_OrbitViewFrame24k(benchmark::State& state) {
  HeadlessUi ui;
  EditorState editor = new_editor_world();
  preview::AssetPreview p;
  p.path = "models/sphere.obj";
  p.content = sphere(24000);
  for (auto _ : state) {
    ui.new_frame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({900, 700});
    ImGui::Begin("preview", nullptr, ImGuiWindowFlags_NoDecoration);
    assets::asset_preview_tab(p, editor);
    ImGui::End();
    ImGui::Render();
    p.yaw += 0.01f;  // a turning model, as while dragging
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
  state.counters["triangles"] = double(std::get<preview::ModelContent>(p.content).triangles.size());
}
BENCHMARK(BM_OrbitViewFrame24k)->Unit(benchmark::kMicrosecond);

void BM_ProjectTriangles24k(benchmark::State& state) {
  preview::ModelContent model = sphere(24000);
  std::vector<preview::ScreenTriangle> screen;
  float yaw = 0;
  for (auto _ : state) {
    preview::project_model_triangles(model.triangles, yaw += 0.01f, 0.3f, 1.0f, {0, 0, 900, 700}, screen);
    benchmark::DoNotOptimize(screen.data());
  }
}
BENCHMARK(BM_ProjectTriangles24k)->Unit(benchmark::kMicrosecond);

void BM_Preview4096Png(benchmark::State& state) {
  fs::path root = fs::temp_directory_path() / ("zub_bench_preview_" + std::to_string(::getpid()));
  fs::create_directories(root / "sprites");
  std::vector<std::uint8_t> pixels(std::size_t(4096) * 4096 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t((i * 7) ^ (i >> 13));
  stbi_write_png((root / "sprites/big.png").c_str(), 4096, 4096, 4, pixels.data(), 4096 * 4);
  resource::Resources resources{root, nullptr};
  for (auto _ : state) {
    auto built = preview::build_asset_preview(resources, "sprites/big.png");
    if (!built) state.SkipWithError(built.error().chain().c_str());
    benchmark::DoNotOptimize(built);
  }
  fs::remove_all(root);
}
BENCHMARK(BM_Preview4096Png)->Unit(benchmark::kMillisecond)->Iterations(5);

// A folder of its own with a 64 x 64 PNG of about 1.5 KB and a 0.1 s mono WAV.
struct SmallFiles {
  fs::path root = fs::temp_directory_path() / ("zub_bench_small_preview_" + std::to_string(::getpid()));
  resource::Resources resources{root, nullptr};
  SmallFiles() {
    fs::create_directories(root / "sprites");
    fs::create_directories(root / "sounds");
    std::vector<std::uint8_t> pixels(64 * 64 * 4);
    // A ramp with one bit of noise in red and green.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const std::uint32_t noise = (std::uint32_t(i) * 2654435761u >> 13) & 1;
      pixels[i] = i % 4 == 3 ? 255 : std::uint8_t((i / 4) % 64 * 4 + (i % 4 < 2 ? noise : 0));
    }
    stbi_write_png((root / "sprites/small.png").c_str(), 64, 64, 4, pixels.data(), 64 * 4);
    const std::uint32_t rate = 22050, frames = rate / 10;
    std::string wav = "RIFF";
    auto u32 = [&](std::uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + frames * 2);
    wav += "WAVEfmt ";
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    wav += "data";
    u32(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i) u16(std::uint16_t(std::int16_t(8000 * std::sin(i * 0.05))));
    std::ofstream(root / "sounds/short.wav", std::ios::binary) << wav;
  }
  ~SmallFiles() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::vector<std::uint8_t> bytes(const char* path) const {
    std::ifstream in(root / path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

double status_mib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field)) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
  return 0;
}

// The resident memory one preview of `path` adds at its peak, in MiB.
double preview_peak_mib(const resource::Resources& resources, const char* path) {
  const double before = status_mib("VmRSS:");
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak so far is forgotten
  auto built = preview::build_asset_preview(resources, path);
  benchmark::DoNotOptimize(built);
  return status_mib("VmHWM:") - before;
}

void BM_PreviewSmallFile(benchmark::State& state, const char* path) {
  SmallFiles files;
  state.counters["file_bytes"] = double(fs::file_size(files.root / path));
  state.counters["peak_rss_mib"] = preview_peak_mib(files.resources, path);
  for (auto _ : state) {
    auto built = preview::build_asset_preview(files.resources, path);
    if (!built) state.SkipWithError(built.error().chain().c_str());
    benchmark::DoNotOptimize(built);
  }
}
BENCHMARK_CAPTURE(BM_PreviewSmallFile, png, "sprites/small.png")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PreviewSmallFile, wav, "sounds/short.wav")->Unit(benchmark::kMicrosecond);

// The floor: the same PNG decoded from bytes already read.
void BM_DecodeSmallPng(benchmark::State& state) {
  SmallFiles files;
  const std::vector<std::uint8_t> bytes = files.bytes("sprites/small.png");
  for (auto _ : state) {
    auto image = preview::preview_svg(bytes, "png", "sprites/small.png");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_DecodeSmallPng)->Unit(benchmark::kMicrosecond);

// The floor: the same WAV decoded from bytes already read.
void BM_DecodeShortWav(benchmark::State& state) {
  SmallFiles files;
  const std::vector<std::uint8_t> bytes = files.bytes("sounds/short.wav");
  for (auto _ : state) {
    auto sound = audio::decode_sound_file(bytes, "wav");
    benchmark::DoNotOptimize(sound);
  }
}
BENCHMARK(BM_DecodeShortWav)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zub::editor::bench

BENCHMARK_MAIN();
