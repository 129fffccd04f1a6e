// The cost of the undo history: one settled frame without a change, one with a
// one-field edit (capture, compare, a new step) and the bytes that step adds to the
// history, at 1k, 10k and 100k entities; edits of a name, a Model and a Sprite at
// 100k; the first step of an empty history; and renaming a file that 200 scene files
// refer to. The edit benchmarks time an idle settled frame between the edits as their
// floor and print both ratios to the goals (1 ms a finished edit, 64 KiB the first step);
// undo and redo of each kind of edit print theirs to 16 ms a step, and so does a move
// through move_entity, finished and undone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <fstream>
#include <random>
#include <vector>

#include "zub/editor/state.hpp"
#include "zub/scene/hierarchy.hpp"

// Live heap bytes, for what a step keeps.
std::atomic<std::int64_t> g_live_bytes{0};

void* counted_alloc(std::size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  g_live_bytes += static_cast<std::int64_t>(n);
  return static_cast<char*>(p) + 16;
}

void counted_free(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  g_live_bytes -= static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(base));
  std::free(base);
}

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace {

using namespace zub;
using namespace zub::editor;
namespace fs = std::filesystem;

// Groups of a root with nine children; every entity a model, every tenth a sprite.
void fill_world(EditorState& s, std::uint32_t count) {
  World& w = s.world();
  Entity root;
  for (std::uint32_t i = 0; i < count; ++i) {
    scene::Transform t;
    t.translation = {static_cast<float>(i % 100), 0.5f, static_cast<float>(i / 100)};
    Entity e = scene::spawn_with_transform(w, "Entity " + std::to_string(i), t);
    w.insert(e, gamesys::Model{});
    if (i % 10 == 0) {
      gamesys::Sprite sprite;
      sprite.texture = "sprites/crate.png";
      w.insert(e, std::move(sprite));
      w.insert(e, scene::RootOrder{i / 10});
      root = e;
    } else {
      scene::append_child_unchecked(w, e, root);
    }
  }
  scene::propagate_transforms(w);
}

void BM_SettledFrame(benchmark::State& state) {
  EditorState s = new_editor_world();
  fill_world(s, static_cast<std::uint32_t>(state.range(0)));
  s.sync_history(true);
  // Nothing changed: the time per iteration is the time per settled frame.
  for (auto _ : state) s.sync_history(true);
}
BENCHMARK(BM_SettledFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same with the paused engine frame that the editor runs before each history step,
// which must leave every storage the capture reads untouched.
void BM_SettledFrameAfterEngineFrame(benchmark::State& state) {
  EditorState s = new_editor_world();
  fill_world(s, static_cast<std::uint32_t>(state.range(0)));
  core::run_frame(s.app, 1.0f / 60.0f);
  s.sync_history(true);
  for (auto _ : state) {
    state.PauseTiming();
    core::run_frame(s.app, 1.0f / 60.0f);
    state.ResumeTiming();
    s.sync_history(true);
  }
}
BENCHMARK(BM_SettledFrameAfterEngineFrame)->Arg(100000)->Iterations(20)->Unit(benchmark::kMillisecond);

// The scene's unsaved mark, which the title asks for every frame.
void BM_DirtyMark(benchmark::State& state) {
  EditorState s = new_editor_world();
  fill_world(s, static_cast<std::uint32_t>(state.range(0)));
  s.sync_history(true);
  // Clean, with no leaf shared: the comparison runs to the end.
  s.saved_snapshot = HistoryScene(s.current_snapshot.document());
  for (auto _ : state) benchmark::DoNotOptimize(s.scene_is_dirty());
}
BENCHMARK(BM_DirtyMark)->Arg(100000)->Unit(benchmark::kMillisecond);

constexpr double edit_goal_ms = 1.0;
constexpr double first_step_goal_bytes = 64.0 * 1024.0;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Medians of the finished edits and of the idle settled frames between them.
void report_edit_times(benchmark::State& state, std::vector<double> edits, std::vector<double> idles) {
  auto median = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double edit = median(edits), idle = median(idles);
  state.counters["edit_ms"] = edit;
  state.counters["idle_ms"] = idle;
  state.counters["edit_vs_idle"] = idle > 0 ? edit / idle : 0;
  state.counters["edit_vs_1ms"] = edit / edit_goal_ms;
}

// One field of one entity moves per frame; counts what the history grows by.
void BM_OneFieldEdit(benchmark::State& state) {
  EditorState s = new_editor_world();
  const auto count = static_cast<std::uint32_t>(state.range(0));
  fill_world(s, count);
  s.sync_history(true);
  World& w = s.world();
  std::vector<Entity> entities = w.query<scene::Transform>();
  // The first step holds the scene as opened, whole; the steps after it are what an edit costs.
  w.get_mut<scene::Transform>(entities[0])->translation.y += 1.0f;
  s.sync_history(true);
  std::size_t i = 1;
  std::int64_t grown = 0;
  std::int64_t steps = 0;
  std::vector<double> edits, idles;
  for (auto _ : state) {
    // Past the 200 kept steps the oldest goes, so only 150 are counted.
    std::int64_t before = g_live_bytes.load();
    w.get_mut<scene::Transform>(entities[(i++ * 7919) % entities.size()])->translation.y += 1.0f;
    auto start = std::chrono::steady_clock::now();
    s.sync_history(true);
    edits.push_back(ms_since(start));
    if (steps < 150) grown += g_live_bytes.load() - before, ++steps;
    start = std::chrono::steady_clock::now();
    s.sync_history(true);
    idles.push_back(ms_since(start));
  }
  state.counters["history_bytes_per_step"] = steps ? static_cast<double>(grown) / static_cast<double>(steps) : 0;
  report_edit_times(state, std::move(edits), std::move(idles));
}
BENCHMARK(BM_OneFieldEdit)->Arg(10000)->Arg(100000)->Iterations(150)->Unit(benchmark::kMillisecond);

// The same with one edit of another kind per frame, on components whose values are
// not plain bytes: a rename (Name), a Model's colour, a Sprite's texture.
void BM_OtherFieldEdit(benchmark::State& state) {
  EditorState s = new_editor_world();
  fill_world(s, 100000);
  const std::int64_t before_capture = g_live_bytes.load();
  s.sync_history(true);
  // What the history and the kept capture hold of the scene as opened.
  state.counters["opened_mib"] = static_cast<double>(g_live_bytes.load() - before_capture) / (1024.0 * 1024.0);
  World& w = s.world();
  const std::vector<Entity> all = w.query<scene::Transform>();
  const std::vector<Entity> sprites = w.query<gamesys::Sprite>();
  std::size_t i = 0;
  auto edit = [&] {
    ++i;
    switch (state.range(0)) {
      case 0: w.get_mut<scene::Name>(all[(i * 7919) % all.size()])->value = "Renamed " + std::to_string(i); break;
      case 1: w.get_mut<gamesys::Model>(all[(i * 7919) % all.size()])->color.x = static_cast<float>(i % 100) / 100.0f; break;
      default:
        w.get_mut<gamesys::Sprite>(sprites[(i * 7919) % sprites.size()])->texture = "sprites/" + std::to_string(i) + ".png";
    }
  };
  edit();
  s.sync_history(true);
  std::vector<double> edits, idles;
  for (auto _ : state) {
    edit();
    auto start = std::chrono::steady_clock::now();
    s.sync_history(true);
    edits.push_back(ms_since(start));
    start = std::chrono::steady_clock::now();
    s.sync_history(true);
    idles.push_back(ms_since(start));
  }
  state.SetLabel(state.range(0) == 0 ? "rename" : state.range(0) == 1 ? "model colour" : "sprite texture");
  report_edit_times(state, std::move(edits), std::move(idles));
}
BENCHMARK(BM_OtherFieldEdit)->DenseRange(0, 2)->Iterations(100)->Unit(benchmark::kMillisecond);

// The first step of a history, as after opening a scene: the undo stack empty, one
// field of one entity changed. Counts the bytes the step adds.
void BM_FirstStep(benchmark::State& state) {
  EditorState s = new_editor_world();
  fill_world(s, static_cast<std::uint32_t>(state.range(0)));
  s.sync_history(true);
  World& w = s.world();
  std::vector<Entity> entities = w.query<scene::Transform>();
  std::size_t i = 0;
  std::int64_t grown = 0;
  std::int64_t steps = 0;
  std::vector<double> edits, idles;
  for (auto _ : state) {
    state.PauseTiming();
    s.undo_stack.clear();
    s.redo_stack.clear();
    w.get_mut<scene::Transform>(entities[(i++ * 7919) % entities.size()])->translation.y += 1.0f;
    const std::int64_t before = g_live_bytes.load();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    s.sync_history(true);
    edits.push_back(ms_since(start));
    grown += g_live_bytes.load() - before, ++steps;
    start = std::chrono::steady_clock::now();
    s.sync_history(true);
    idles.push_back(ms_since(start));
  }
  const double bytes = steps ? static_cast<double>(grown) / static_cast<double>(steps) : 0;
  state.counters["first_step_bytes"] = bytes;
  state.counters["first_step_vs_64KiB"] = bytes / first_step_goal_bytes;
  report_edit_times(state, std::move(edits), std::move(idles));
}
BENCHMARK(BM_FirstStep)->Arg(100000)->Iterations(20)->Unit(benchmark::kMillisecond);

constexpr double undo_goal_ms = 16.0;

// An undo or a redo with the settled frame after it, of one edit of each kind: a
// moved entity, a Model's colour, a component added, a new entity, a deleted one, a
// new parent, a root deleted with its children, a root moved first. Prints the
// median step and its ratio to the 16 ms goal.
void BM_UndoRedo(benchmark::State& state) {
  EditorState s = new_editor_world();
  fill_world(s, static_cast<std::uint32_t>(state.range(0)));
  s.sync_history(true);
  World& w = s.world();
  std::vector<Entity> entities = w.query<scene::Transform>();
  const Entity middle = entities[entities.size() / 2 + 3];
  switch (state.range(1)) {
    case 0: w.get_mut<scene::Transform>(middle)->translation.y += 1.0f; break;
    case 1: w.get_mut<gamesys::Model>(middle)->color.x = 0.5f; break;
    case 2: w.insert(middle, gamesys::Light{}); break;
    case 3: scene::spawn_with_transform(w, "New", scene::Transform{}); break;
    case 4: s.delete_entity(middle); break;
    case 5: s.move_entity(middle, entities[10], 0); break;
    case 6: s.delete_entity(entities[entities.size() / 2]); break;  // a root with nine children
    default: s.move_entity(entities[entities.size() / 2], std::nullopt, 0);
  }
  s.sync_history(true);
  bool back = true;
  std::vector<double> steps;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (back) s.undo();
    else s.redo();
    s.sync_history(true);
    steps.push_back(ms_since(start));
    back = !back;
  }
  std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
  state.counters["step_ms"] = steps[steps.size() / 2];
  state.counters["step_vs_16ms"] = steps[steps.size() / 2] / undo_goal_ms;
  static constexpr const char* kinds[] = {"moved",          "model colour", "component added",  "new entity",
                                          "deleted entity", "new parent",   "deleted parent", "root moved first"};
  state.SetLabel(kinds[state.range(1)]);
}
BENCHMARK(BM_UndoRedo)->ArgsProduct({{100000}, {0, 1, 2, 3, 4, 5, 6, 7}})->Iterations(10)->Unit(benchmark::kMillisecond);

// An Objects-list drag through move_entity, as the hierarchy panel makes it: a child
// given another parent, or a root moved first; each round times the finished move (the
// move and the settled frame after it), an idle settled frame, and the undo of the move
// with its settled frame. Prints the medians, their ratios to the idle frame and to the
// 16 ms goal.
void BM_MoveEntity(benchmark::State& state) {
  EditorState s = new_editor_world();
  const auto count = static_cast<std::uint32_t>(state.range(0));
  fill_world(s, count);
  s.sync_history(true);
  World& w = s.world();
  const bool to_root = state.range(1) == 1;
  const std::string moved_name = "Entity " + std::to_string(to_root ? count / 2 : count / 2 + 3);
  std::vector<double> finishes, idles, undos, moves;
  for (auto _ : state) {
    // Found by name each round: an undo that respawns the scene gives new handles.
    state.PauseTiming();
    const Entity moved = *scene::find_entity_by_name(w, moved_name);
    const Entity parent = *scene::find_entity_by_name(w, "Entity 10");
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    if (to_root) s.move_entity(moved, std::nullopt, 0);
    else s.move_entity(moved, parent, 0);
    moves.push_back(ms_since(start));
    s.sync_history(true);
    finishes.push_back(ms_since(start));
    start = std::chrono::steady_clock::now();
    s.sync_history(true);
    idles.push_back(ms_since(start));
    start = std::chrono::steady_clock::now();
    s.undo();
    s.sync_history(true);
    undos.push_back(ms_since(start));
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double finish = median(finishes), idle = median(idles), undo = median(undos);
  state.counters["finish_ms"] = finish;
  state.counters["move_ms"] = median(moves);
  state.counters["undo_ms"] = undo;
  state.counters["idle_ms"] = idle;
  state.counters["finish_vs_idle"] = idle > 0 ? finish / idle : 0;
  state.counters["undo_vs_idle"] = idle > 0 ? undo / idle : 0;
  state.counters["finish_vs_16ms"] = finish / undo_goal_ms;
  state.counters["undo_vs_16ms"] = undo / undo_goal_ms;
  state.SetLabel(to_root ? "root moved first" : "new parent");
}
BENCHMARK(BM_MoveEntity)->ArgsProduct({{100000}, {0, 1}})->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_RenameOver200Scenes(benchmark::State& state) {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("zub_bench_rename_" + std::to_string(rd()));
  fs::create_directories(dir / "scenes");
  std::ofstream(dir / "zub.project") << "[project]\ntitle = \"Bench\"\nmain_scene = \"scenes/s0.zscene\"\n";
  for (int i = 0; i < 200; ++i) {
    std::ofstream(dir / "scenes" / ("s" + std::to_string(i) + ".zscene"))
        << "{\"version\": 1, \"entities\": [{\"id\": 0, \"name\": \"A\", \"sprite\": {\"texture\": \"sprites/a.png\"}}]}";
  }
  fs::create_directories(dir / "sprites");
  std::ofstream(dir / "sprites/a.png") << "png";
  EditorState s = new_editor_world();
  if (!s.open_project(dir)) {
    state.SkipWithError("the project did not open");
    return;
  }
  bool forth = true;
  for (auto _ : state) {
    auto renamed = forth ? s.rename_file("sprites/a.png", "b") : s.rename_file("sprites/b.png", "a");
    if (!renamed) state.SkipWithError("rename failed");
    forth = !forth;
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_RenameOver200Scenes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
