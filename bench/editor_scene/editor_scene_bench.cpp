// The editor's scene open and save over a project whose main scene has 100k or 500k
// entities, by the wall clock, each against 500k entities/s ("vs 500k/s" is the rate
// of the median turn over that). Opening runs in turns with the player's staged load of the same text into
// a world of its own, its floor: "open/staged" is the ratio of their times.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "../scene_documents.hpp"
#include "../spread.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/scene/components.hpp"

using namespace zub;
using namespace zub::editor;

namespace {

struct SceneProject {
  std::filesystem::path folder;
  std::string text;
  EditorState state = new_editor_world();
  explicit SceneProject(std::uint32_t count) {
    folder = std::filesystem::temp_directory_path() /
             ("zub_bench_editor_scene_" + std::to_string(::getpid()) + "_" + std::to_string(count));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "zub.project") << "[project]\ntitle = \"Bench\"\nmain_scene = \"main.zscene\"\n";
    text = *gamesys::write_scene_file(bench::make_bench_scene(count));
    std::ofstream(folder / "main.zscene", std::ios::binary) << text;
    if (auto opened = state.open_project(folder); !opened) std::abort();
  }
  ~SceneProject() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

// The turns' median time and the rate it gives, with the fastest and slowest turns
// beside it: one slow turn (the machine busy elsewhere) moves none of them much.
void turn_counters(benchmark::State& state, std::string_view what, std::vector<double> ms, double count) {
  const zub::bench::Spread spread = zub::bench::spread_of(std::move(ms));
  const std::string name(what);
  state.counters[name + " median ms"] = spread.median;
  state.counters[name + " fastest ms"] = spread.min;
  state.counters[name + " slowest ms"] = spread.max;
  const double rate = spread.median > 0 ? count / (spread.median / 1000.0) : 0.0;
  state.counters[name + " entities/s"] = rate;
  state.counters[name + " vs 500k/s"] = rate / 500000.0;
}

void BM_EditorOpenScene(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  SceneProject project(count);
  zub::editor::EditorUi ui;
  using clock = std::chrono::steady_clock;
  clock::duration open_time{}, staged_time{};
  std::vector<double> open_ms;
  for (auto _ : state) {
    auto t0 = clock::now();
    if (auto opened = zub::editor::change_open_scene(project.state, ui, "main.zscene", zub::editor::SceneChange::reload); !opened) state.SkipWithError("the scene did not open");
    auto t1 = clock::now();
    {
      ecs::World world;
      auto placed = gamesys::place_scene(world, std::move(*gamesys::stage_scene(project.text)));
      benchmark::DoNotOptimize(placed->size());
    }
    auto t2 = clock::now();
    open_time += t1 - t0;
    staged_time += t2 - t1;
    open_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  turn_counters(state, "open", std::move(open_ms), double(count));
  state.counters["open/staged"] = double(open_time.count()) / double(staged_time.count());
}
// Seven turns at each size, so that a median can be read at 500k too.
BENCHMARK(BM_EditorOpenScene)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

// The Save the Ctrl+S handler runs, after one field of one entity changed and a settled
// frame took it into the history, in turns with capture_world_text of the same world
// (the scene bench's BM_WriteScene), its peer: "save/write" is the ratio of their times.
void BM_EditorSaveScene(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  SceneProject project(count);
  World& world = project.state.world();
  const std::vector<Entity> entities = world.query<scene::Transform>();
  using clock = std::chrono::steady_clock;
  clock::duration save_time{}, write_time{};
  std::vector<double> save_ms;
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world.get_mut<scene::Transform>(entities[(i++ * 7919) % entities.size()])->translation.y += 1.0f;
    project.state.sync_history(true);
    state.ResumeTiming();
    auto t0 = clock::now();
    if (auto saved = project.state.save_scene(); !saved) state.SkipWithError("the scene was not saved");
    auto t1 = clock::now();
    auto text = gamesys::capture_world_text(world);
    benchmark::DoNotOptimize(text->size());
    auto t2 = clock::now();
    save_time += t1 - t0;
    write_time += t2 - t1;
    save_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  turn_counters(state, "save", std::move(save_ms), double(count));
  state.counters["write entities/s"] =
      double(count) * double(state.iterations()) / std::chrono::duration<double>(write_time).count();
  state.counters["save/write"] = double(save_time.count()) / double(write_time.count());
}
BENCHMARK(BM_EditorSaveScene)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
