// A rename's conversion of one scene document: the 10,000-entity document into a JSON
// value tree, the reference rewrite, and the tree back into a document; each direction
// on its own, and the pass over a scene file's text. The rename runs on the UI thread,
// once per open scene, scene file and history leaf.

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
    json::Value tree = scene_file_to_value(scene);
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_SceneToTree)->Unit(benchmark::kMillisecond);

void BM_TreeToScene(benchmark::State& state) {
  const json::Value tree = scene_file_to_value(make_scene());
  for (auto _ : state) {
    // The rename hands its tree over; the copy is not part of the conversion.
    state.PauseTiming();
    json::Value given = tree;
    state.ResumeTiming();
    auto back = scene_file_from_value(std::move(given));
    if (!back) state.SkipWithError("the tree did not convert back");
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_TreeToScene)->Unit(benchmark::kMillisecond);

// The file pass: a .zscene's text parsed into a tree, converted, and written as text.
void BM_SceneFileRewrite(benchmark::State& state) {
  const std::string text = *write_scene_file(make_scene());
  for (auto _ : state) {
    auto tree = json::parse(text);
    editor::rewrite_value_references(*tree, "textures/crate.png", "textures/box.png");
    auto back = scene_file_from_value(std::move(*tree));
    auto written = write_scene_file(*back);
    benchmark::DoNotOptimize(written);
  }
}
BENCHMARK(BM_SceneFileRewrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
