// The idle editor over a project whose open scene has 20k, 100k or 500k entities (the
// scene benchmarks' scene: models, colliders, scripts, groups of ten), one of them
// selected, in the real window on the software device (run under xvfb-run). An idle
// frame is one in which nothing moves and no input arrives; its processor time (every
// thread's) is what the editor spends at each wake-up, and the idle core use is that
// time over the wait the frame decides on. Each is printed as a ratio to 20k, with the
// collider outlines shown (every outline in sight is drawn) and hidden.
//
//   xvfb-run -a zub_bench_editor_idle
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "../interleaved_frames.hpp"
#include "../scene_documents.hpp"
#include "zub/editor/shell/editor_app.hpp"
#include "zub/scene/hierarchy.hpp"

using namespace zub;
using namespace zub::editor;

namespace {

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Figures {
  double frame_ms = 0, core = 0;
};
std::map<std::pair<long, bool>, Figures> figures;  // by entities and outlines shown
std::string load_before;

void BM_IdleEditorFrameScene(benchmark::State& bench) {
  if (!std::getenv("DISPLAY")) {
    bench.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const auto count = static_cast<std::uint32_t>(bench.range(0));
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zub_bench_idle_" + std::to_string(::getpid()) + "_" + std::to_string(count));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "zub.project") << "[project]\ntitle = \"Idle\"\nmain_scene = \"main.zscene\"\n";
  std::ofstream(folder / "main.zscene", std::ios::binary)
      << *gamesys::write_scene_file(zub::bench::make_bench_scene(count));
  {
    auto app = make_editor_app({}, std::nullopt, new_editor_world(), new_editor_ui({}, {}));
    resume(*app);
    if (!app->main_window || app->exit_error) {
      bench.SkipWithError(app->exit_error ? app->exit_error->chain().c_str() : "no window");
      std::filesystem::remove_all(folder);
      return;
    }
    if (auto opened = app->state.open_project(folder); !opened) {
      bench.SkipWithError(opened.error().chain().c_str());
      teardown(*app);
      std::filesystem::remove_all(folder);
      return;
    }
    app->state.selected = scene::find_entity_by_name(app->state.world(), "Entity 10");
    // Without the outlines of every collider in sight: what the rest of the frame costs.
    app->state.show_colliders = bench.range(1) != 0;
    // Textures, pipelines, the view target and the first picture; then the interface settles.
    for (int i = 0; i < 10; ++i) editor_frame(*app);
    double cpu = 0, waited = 0;
    for (auto _ : bench) {
      const double c0 = cpu_seconds();
      editor_frame(*app);
      const double spent = cpu_seconds() - c0;
      bench.SetIterationTime(spent);
      cpu += spent;
      const double wait = app->wake_at ? std::chrono::duration<double>(*app->wake_at - app->last_frame_at).count() : 0;
      waited += std::max(wait, spent);
      if (app->exit_error) {
        bench.SkipWithError(app->exit_error->chain().c_str());
        break;
      }
    }
    Figures& f = figures[{count, bench.range(1) != 0}];
    f.frame_ms = cpu * 1e3 / double(bench.iterations());
    f.core = waited > 0 ? cpu / waited : 0;
    bench.counters["cpu ms/frame"] = f.frame_ms;
    bench.counters["idle core"] = f.core;
    bench.counters["scene pictures"] = static_cast<double>(app->view_pictures_drawn.load());
    teardown(*app);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_IdleEditorFrameScene)
    ->ArgNames({"entities", "outlines"})
    ->ArgsProduct({{20000, 100000, 500000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  load_before = zub::bench::load_average();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("idle editor, load average %s -> %s:\n", load_before.c_str(), zub::bench::load_average().c_str());
  for (bool outlines : {true, false}) {
    auto floor = figures.find({20000, outlines});
    if (floor == figures.end() || floor->second.frame_ms <= 0) continue;
    std::printf(" collider outlines %s:\n", outlines ? "shown (the default)" : "hidden");
    for (const auto& [at, f] : figures)
      if (at.second == outlines)
        std::printf("  %6ld entities: %.3f ms CPU a frame (%.2fx 20k), %.4f core (%.2fx 20k)\n", at.first, f.frame_ms,
                    f.frame_ms / floor->second.frame_ms, f.core,
                    floor->second.core > 0 ? f.core / floor->second.core : 0.0);
  }
  return 0;
}
