// Loading of 50k- and 500k-entity scenes, staged (text -> staging world -> entities)
// and through a whole document (text -> document -> entities), saving (entities ->
// text in one pass) of 50k, 100k and 500k entities, the two halves of each, and spawning a
// 20,000-deep chain.

#include <benchmark/benchmark.h>

#include <map>

#include "../scene_documents.hpp"
#include "zub/gamesys/scene_file.hpp"

namespace {

using namespace zub;
using namespace zub::gamesys;

constexpr std::uint32_t entity_count = 50000;

SceneFile make_scene(std::uint32_t count = entity_count) { return bench::make_bench_scene(count); }

const std::string& scene_text(std::uint32_t count = entity_count) {
  static std::map<std::uint32_t, std::string> texts;
  auto it = texts.find(count);
  if (it == texts.end()) it = texts.emplace(count, *write_scene_file(make_scene(count))).first;
  return it->second;
}

void set_rate(benchmark::State& state, std::uint32_t count = entity_count) {
  state.counters["entities/s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}

// Staged: each record spawned as it is read, then placed into the world.
std::vector<ecs::Entity> load_staged(ecs::World& world, const std::string& text) {
  return *place_scene(world, std::move(*stage_scene(text)));
}

// Through a whole document, as a caller that keeps the document loads.
std::vector<ecs::Entity> load_document(ecs::World& world, const std::string& text) {
  return *spawn_scene(world, std::move(*read_scene_file(text)));
}

template <std::vector<ecs::Entity> (*Load)(ecs::World&, const std::string&)>
void BM_Load(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  const std::string& text = scene_text(count);
  for (auto _ : state) {
    ecs::World world;
    benchmark::DoNotOptimize(Load(world, text).size());
  }
  set_rate(state, count);
}
void BM_LoadScene(benchmark::State& state) { BM_Load<load_staged>(state); }
void BM_LoadSceneDocument(benchmark::State& state) { BM_Load<load_document>(state); }

void BM_WriteScene(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  ecs::World world;
  auto file = read_scene_file(scene_text(count));
  (void)spawn_scene(world, *file);
  for (auto _ : state) {
    auto text = capture_world_text(world);
    benchmark::DoNotOptimize(text->size());
  }
  set_rate(state, count);
}

void BM_ReadText(benchmark::State& state) {
  const std::string& text = scene_text();
  for (auto _ : state) {
    auto file = read_scene_file(text);
    benchmark::DoNotOptimize(file->entities.size());
  }
  set_rate(state);
}

void BM_WriteText(benchmark::State& state) {
  const SceneFile file = make_scene();
  for (auto _ : state) {
    auto text = write_scene_file(file);
    benchmark::DoNotOptimize(text->size());
  }
  set_rate(state);
}

// 20,000 entities, each the parent of the next.
void BM_SpawnDeepChain(benchmark::State& state) {
  const auto depth = static_cast<std::uint32_t>(state.range(0));
  SceneFile file;
  file.entities.resize(depth);
  for (std::uint32_t i = 0; i < depth; ++i) {
    file.entities[i].id = i;
    file.entities[i].name = "Link";
    if (i > 0) file.entities[i].parent = i - 1;
  }
  for (auto _ : state) {
    ecs::World world;
    auto spawned = spawn_scene(world, file);
    benchmark::DoNotOptimize(spawned->size());
  }
  state.counters["entities/s"] = benchmark::Counter(depth, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_SpawnDeepChain)->Arg(20000)->Unit(benchmark::kMillisecond);
// By the wall clock: staged loading reads on worker threads besides this one.
BENCHMARK(BM_LoadScene)->Arg(entity_count)->Arg(500000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadSceneDocument)->Arg(entity_count)->Arg(500000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteScene)->Arg(entity_count)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
