// A rename's conversion of one scene document: the 10,000-entity document into a JSON
// value tree, the reference rewrite, and the tree back into a document. The rename
// runs on the UI thread, once per open scene, scene file and history leaf.

#include <benchmark/benchmark.h>

#include "zub/editor/references.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"

namespace {

using namespace zub;
using namespace zub::gamesys;

constexpr std::uint32_t entity_count = 10000;

// Groups of a root with nine children; every entity has a model whose texture is the
// renamed file, every third a collider, every tenth a script with values.
SceneFile make_scene() {
  SceneFile file;
  file.version = 1;
  file.entities.reserve(entity_count);
  for (std::uint32_t i = 0; i < entity_count; ++i) {
    EntityData& e = file.entities.emplace_back();
    e.id = i;
    e.name = "Entity " + std::to_string(i);
    if (i % 10 != 0) e.parent = i - i % 10;
    e.transform.translation = {static_cast<float>(i % 100) * 0.5f, 1.25f, static_cast<float>(i / 100) * 0.75f};
    e.model = Model{};
    e.model->texture = "textures/crate.png";
    if (i % 3 == 0) e.collider = physics::Collider{};
    if (i % 10 == 0) {
      e.script = Script{"scripts/mover.zx", {{"speed", 2.5}, {"count", std::int64_t{3}}}};
      e.tags = {"crate"};
    }
  }
  return file;
}

void BM_SceneToTreeAndBack(benchmark::State& state) {
  SceneFile scene = make_scene();
  for (auto _ : state) {
    auto rewritten = editor::try_rewrite_scene_references(scene, "textures/crate.png", "textures/box.png");
    if (!rewritten || !*rewritten) state.SkipWithError("the scene did not convert back");
    benchmark::DoNotOptimize(rewritten);
  }
  state.counters["entities/s"] = benchmark::Counter(entity_count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SceneToTreeAndBack)->Unit(benchmark::kMillisecond);

void BM_SceneToTree(benchmark::State& state) {
  SceneFile scene = make_scene();
  for (auto _ : state) {
    auto tree = json::parse(*write_scene_file(scene));
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_SceneToTree)->Unit(benchmark::kMillisecond);

void BM_TreeToScene(benchmark::State& state) {
  auto tree = *json::parse(*write_scene_file(make_scene()));
  for (auto _ : state) {
    auto back = read_scene_file(json::to_string(tree));
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_TreeToScene)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
