// The cost of the undo history: one settled frame (capture the world and compare
// it with the last capture) at 1k and 10k entities, the memory one undo step
// holds, and renaming a file that 200 scene files refer to.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "zub/editor/state.hpp"
#include "zub/scene/hierarchy.hpp"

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

std::size_t approximate_bytes(const SceneFile& file) {
  std::size_t bytes = file.entities.capacity() * sizeof(EntityData);
  for (const EntityData& e : file.entities) {
    bytes += e.name.capacity() > 15 ? e.name.capacity() : 0;
    std::apply([&](const auto&... slot) { ((bytes += (e.*slot.member) ? sizeof(*(e.*slot.member)) : 0), ...); },
               gamesys::component_slots);
  }
  return bytes;
}

void BM_SettledFrame(benchmark::State& state) {
  EditorState s = new_editor_world();
  fill_world(s, static_cast<std::uint32_t>(state.range(0)));
  s.sync_history(true);
  // Nothing changed: capture and compare only; the time per iteration is the time per settled frame.
  for (auto _ : state) s.sync_history(true);
  state.counters["bytes_per_undo_step"] = static_cast<double>(approximate_bytes(s.current_snapshot));
}
BENCHMARK(BM_SettledFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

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
