// Meshing and generating 1000 chunks of the default world: the per-chunk cost is
// the time of one iteration divided by 1000.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "zub/voxel/generate.hpp"
#include "zub/voxel/world.hpp"

using namespace zub::voxel;

namespace {

// Times the mesher on one thread and the generator on a pool of threads, over the same block of
// 1000 chunks. Both benchmarks share one plan, built on the first call and before either timed
// loop starts. The meshing run generates and pads its chunks up front so that only mesh_chunk is
// timed, while the generating run calls generate_chunk inside its loop.
const WorldPlan& default_plan() {
  static const WorldPlan plan = plan_world(1337, 56, 64, 240);
  return plan;
}

// 1000 haven chunks around the spawn (10 x 10 x 10 from (-5, -4, -5)), most of them holding blocks.
std::vector<ChunkCoord> haven_chunks() {
  std::vector<ChunkCoord> out;
  for (int y = -4; y < 6; ++y)
    for (int z = -5; z < 5; ++z)
      for (int x = -5; x < 5; ++x) out.push_back({x, y, z});
  return out;
}

void BM_Mesh1000Chunks(benchmark::State& state) {
  const WorldPlan& plan = default_plan();
  VoxelWorld vw = start_voxel_world(std::make_shared<const WorldPlan>(plan), 2, {}, 1);
  std::vector<ChunkCoord> coords = haven_chunks();
  // One chunk wider on every side than the meshed block, 12 x 12 x 12 = 1728 chunks, so the
  // outermost meshed chunks have their neighbours in the world when they are padded.
  for (int y = -5; y <= 6; ++y)
    for (int z = -6; z <= 5; ++z)
      for (int x = -6; x <= 5; ++x) insert_chunk(vw, {x, y, z}, generate_chunk(plan, {x, y, z}));
  std::vector<PaddedBlocks> padded(coords.size());
  for (std::size_t i = 0; i < coords.size(); ++i) padded_blocks(vw, coords[i], padded[i]);
  ChunkMesh mesh;
  std::size_t vertices = 0;
  for (auto _ : state) {
    // Reset per pass, so the counter reports one pass and not a sum that grows with the
    // iterations.
    vertices = 0;
    for (std::size_t i = 0; i < coords.size(); ++i) {
      mesh_chunk(padded[i], {coords[i][0] * 16, coords[i][1] * 16, coords[i][2] * 16}, mesh);
      vertices += mesh.vertices.size();
    }
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = double(vertices);
  // The rate counts 1000 chunks per iteration and kInvert turns it into seconds per chunk: a 50 ms
  // iteration gives 50 us.
  state.counters["per_chunk"] =
      benchmark::Counter(double(coords.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mesh1000Chunks)->Unit(benchmark::kMillisecond);

void BM_Generate1000ChunksAllCores(benchmark::State& state) {
  const WorldPlan& plan = default_plan();
  std::vector<ChunkCoord> coords = haven_chunks();
  // hardware_concurrency may return 0, which would leave the pool empty and no chunk generated.
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (auto _ : state) {
    std::atomic<std::size_t> next{0}, solid{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
      pool.emplace_back([&] {
        // Each fetch_add hands out an index once, so no chunk is generated twice. Every thread
        // stops on its first index past the end, so 8 threads leave next at 1008.
        for (std::size_t i; (i = next.fetch_add(1)) < coords.size();)
          if (generate_chunk(plan, coords[i])) solid.fetch_add(1);
      });
    // The workers hold next and solid by reference, so they must be joined before the iteration's
    // scope ends.
    for (auto& th : pool) th.join();
    benchmark::DoNotOptimize(solid.load());
  }
  state.counters["threads"] = threads;
  state.counters["per_chunk"] =
      benchmark::Counter(double(coords.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// The main thread mostly waits in join, so its CPU time would miss the work. With real time,
// per_chunk is elapsed time shared over all threads, not the cost of one chunk on one core.
BENCHMARK(BM_Generate1000ChunksAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
