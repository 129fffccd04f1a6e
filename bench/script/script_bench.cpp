// 1000 entities whose scripts define Update, run for 600 frames: the cost of a
// frame of x_scripts and x_late_update, and of one script call within it.

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "zub/core/app.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/module.hpp"
#include "zub/script/module.hpp"
#include "zub/script/runtime.hpp"

namespace {

namespace fs = std::filesystem;

// Times whole app frames in which a thousand scripts each get an update. Scene writes the script
// to a temporary folder, builds the app over it, spawns the entities and runs one frame, so
// loading stays out of the timing. The benchmark then runs 600 frames per iteration on that one
// app and divides the time by frames and by calls.
constexpr int kEntities = 1000;
constexpr int kFrames = 600;

const char* kMover =
    "CREATE Mover[\n"
    "  FLOAT T: 0\n"
    "  INTEGER Steps: 0\n"
    "  CREATE Update(FLOAT dt)[\n"
    "    T: T + dt\n"
    "    Steps: Steps + 1\n"
    "  ]\n"
    "]\n";

struct Scene {
  fs::path root = fs::temp_directory_path() / ("zub_bench_script_" + std::to_string(::getpid()));
  zub::core::App app;

  Scene() {
    fs::create_directories(root);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the first frame loads it.
    std::ofstream(root / "mover.zx") << kMover;
    zub::core::add_module(app, zub::scene::scene_module());
    zub::script::script_module_build(app);
    app.world.insert_resource(zub::resource::Resources{root, nullptr});
    for (int i = 0; i < kEntities; ++i) {
      auto e = zub::scene::spawn_with_transform(app.world, "mover", zub::scene::Transform{});
      app.world.insert(e, zub::gamesys::Script{"mover.zx", {}});
    }
    zub::core::run_frame(app, 1.0f / 60.0f);  // loads and initialises every instance
  }
  ~Scene() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root, ec);
  }
};

void BM_UpdateScripts(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) zub::core::run_frame(scene.app, 1.0f / 60.0f);
  }
  if (scene.app.paused) state.SkipWithError("a system failed");
  const double frames = double(state.iterations()) * kFrames;
  // A rate inverted is seconds per unit: 3 iterations make 1,800 frames, and below, 1,800,000
  // calls.
  state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["per_call"] =
      benchmark::Counter(frames * kEntities, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["console_lines"] = double(scene.app.world.resource<zub::core::Console>()->lines.size());
}
BENCHMARK(BM_UpdateScripts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
