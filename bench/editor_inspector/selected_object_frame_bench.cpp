// Whole editor frames (headless) while an object is selected whose sections offer the
// project's files in pickers (model, texture, sound, diagram, script, interface), in a
// project of 20,000 files on disk: what the inspector costs a frame as the list grows.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../editor_headless.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/ui/kept_layer.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

using namespace zub;
using namespace zub::editor;

namespace {

constexpr int file_count = 20000;

struct FilledProject {
  std::filesystem::path folder;
  EditorState state = new_editor_world();
  FilledProject() {
    namespace fs = std::filesystem;
    folder = fs::temp_directory_path() / ("zub_bench_inspector_files_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "zub.project") << "[project]\ntitle = \"Bench\"\n";
    const char* exts[] = {".png", ".wav", ".obj", ".x", ".zdiagram", ".xui", ".jpg"};
    for (int i = 0; i < file_count; ++i) {
      const fs::path dir = folder / ("assets/folder" + std::to_string(i % 50));
      if (i < 50) fs::create_directories(dir);
      std::ofstream(dir / ("file_" + std::to_string(i) + exts[i % 7]));
    }
    if (auto opened = state.open_project(folder); !opened) std::abort();
  }
  ~FilledProject() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

void BM_SelectedObjectFrame(benchmark::State& bench) {
  bench::HeadlessUi h;
  FilledProject p;
  EditorState& state = p.state;
  EditorUi ui = new_editor_ui({}, {});
  FrameLayout layout;
  World& w = state.world();
  Entity e = scene::spawn_with_transform(w, "Picker", scene::Transform{});
  w.insert(e, gamesys::Model{});
  w.insert(e, gamesys::Sprite{});
  w.insert(e, gamesys::Camera{});
  w.insert(e, gamesys::audio::AudioSource{});
  w.insert(e, gamesys::bridge::Diagram{"diagrams/logic.zdiagram"});
  w.insert(e, gamesys::Script{"scripts/enemy.x", {}});
  state.selected = e;
  auto frame = [&] {
    h.new_frame();
    build_editor_ui(state, ui, layout);
    ui::render_draw_data();  // as the editor ends a frame
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  };
  {
    // The project was listed whole, and the sections with pickers are drawn.
    ui::DrawnTextLog log;
    frame();
    frame();
    if (state.project_files.size() < file_count || !log.contains("Texture") || !log.contains("scripts/enemy.x"))
      std::abort();
  }
  for (auto _ : bench) frame();
  bench.counters["files"] = static_cast<double>(state.project_files.size());
}
BENCHMARK(BM_SelectedObjectFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
