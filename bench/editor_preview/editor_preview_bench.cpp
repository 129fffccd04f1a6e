// The Preview view's two heavy cases: one frame of the model orbit view with 24,000
// triangles (the previewer's cap), and the preview of a 4096 × 4096 PNG (read,
// decoded and scaled down to 2048 × 2048).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <stb/stb_image_write.h>

#include <cmath>
#include <filesystem>

#include "editor_headless.hpp"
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

}  // namespace
}  // namespace zub::editor::bench

BENCHMARK_MAIN();
