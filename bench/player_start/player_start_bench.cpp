// The player's whole start of the scene benchmarks' scene (a collider on every third
// entity, a script on every tenth): `zub-player --screenshot` as a process, from its
// exec until the first frame is drawn and written, in turns with the editor's open of
// the same scene in this process. "player/editor" is the ratio of their times; the
// player's time includes the process start and the graphics device's, which a
// one-entity scene shows ("player floor ms").
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "../run_program.hpp"
#include "../scene_documents.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace fs = std::filesystem;
using namespace zub;

namespace {

// A scene project with the script the scene names; the texture is left out, which the
// player and the editor both report and go on without.
struct Project {
  fs::path folder;
  explicit Project(std::uint32_t count) {
    folder = fs::temp_directory_path() / ("zub_bench_player_start_" + std::to_string(::getpid()) + "_" + std::to_string(count));
    fs::create_directories(folder / "scripts");
    std::ofstream(folder / "zub.project") << "[project]\ntitle = \"Bench\"\nmain_scene = \"main.zscene\"\n";
    std::ofstream(folder / "main.zscene", std::ios::binary) << *gamesys::write_scene_file(bench::make_bench_scene(count));
    std::ofstream(folder / "scripts/mover.zx") << "CREATE Mover[\n  FLOAT T: 0\n  CREATE Update(FLOAT dt)[\n    T: T + dt\n  ]\n]\n";
  }
  ~Project() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  bench::Run start_player() const {
    return bench::run({ZUB_PLAYER, "--screenshot", (folder / "shot.png").string(), "--frames", "1"}, folder);
  }
};

void BM_PlayerStartVsEditorOpen(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  Project project(count), floor(1);
  editor::EditorState editor = editor::new_editor_world();
  zub::editor::EditorUi ui;
  if (auto opened = editor.open_project(project.folder); !opened) {
    state.SkipWithError("the project did not open");
    return;
  }
  double player = 0, player_floor = 0, open = 0;
  for (auto _ : state) {
    bench::Run started = project.start_player();
    if (started.status != 0) {
      state.SkipWithError("the player failed");
      return;
    }
    player += started.seconds;
    player_floor += floor.start_player().seconds;
    auto t0 = std::chrono::steady_clock::now();
    if (auto opened = zub::editor::change_open_scene(editor, ui, "main.zscene", zub::editor::SceneChange::reload); !opened) {
      state.SkipWithError("the scene did not open");
      return;
    }
    open += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["player start ms"] = player / n * 1e3;
  state.counters["player floor ms"] = player_floor / n * 1e3;
  state.counters["editor open ms"] = open / n * 1e3;
  state.counters["player/editor"] = player / open;
}
BENCHMARK(BM_PlayerStartVsEditorOpen)
    ->Arg(50000)
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
