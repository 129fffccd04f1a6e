// A rename's conversion of one scene document: the 10,000-entity document into a JSON
// value tree, the reference rewrite, and the tree back into a document. The rename
// runs on the UI thread, once per open scene, scene file and history leaf.

#include <benchmark/benchmark.h>

#include "../scene_documents.hpp"
#include "zub/editor/references.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"

namespace {

using namespace zub;
using namespace zub::gamesys;

constexpr std::uint32_t entity_count = 10000;

// Every model's texture is the renamed file.
SceneFile make_scene() {
  SceneFile file = bench::make_bench_scene(entity_count);
  file.version = 1;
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
