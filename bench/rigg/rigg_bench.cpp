// Deformation of a 50k-vertex mesh by 30 volumes: blending per frame (linear and
// dual quaternion) and the weights computed when a rig is bound. Reports vertices
// per millisecond.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "zub/rigg/skin.hpp"
#include "zub/scene/transform.hpp"

namespace {

using namespace zub;
using namespace zub::rigg;

constexpr int vertex_count = 50000;
constexpr int volume_count = 30;

// A tall tube of rings, 3 units high, with a volume every 0.1 along it.
std::vector<render::ModelVertex> tube() {
  std::vector<render::ModelVertex> out;
  out.reserve(vertex_count);
  constexpr int around = 50;
  for (int i = 0; i < vertex_count; ++i) {
    int ring = i / around, step = i % around;
    float a = static_cast<float>(step) * 6.2831853f / around;
    float y = static_cast<float>(ring) * 3.0f / (vertex_count / around);
    out.push_back({{0.2f * std::cos(a), y, 0.2f * std::sin(a)}, {std::cos(a), 0, std::sin(a)}, {0, 0}});
  }
  return out;
}

std::vector<SkinVolume> chain() {
  std::vector<SkinVolume> out;
  for (int i = 0; i < volume_count; ++i) {
    SkinVolume v;
    v.shape = gamesys::rig::RigCapsule{0.22f, 0.05f};
    v.falloff = 0.1f;
    v.rest.m[13] = 0.05f + 0.1f * static_cast<float>(i);
    out.push_back(v);
  }
  return out;
}

// Each volume turned a little more than the one below, and scaled on every fifth so
// the scale correction runs too.
std::vector<SkinRecord> posed(const std::vector<SkinVolume>& volumes) {
  std::vector<SkinRecord> out;
  for (int i = 0; i < volume_count; ++i) {
    scene::Transform t;
    t.rotation = quat_from_axis_angle({0, 0, 1}, 0.02f * static_cast<float>(i));
    t.translation = {0.01f * static_cast<float>(i), 0, 0};
    if (i % 5 == 0) t.scale = {1.1f, 1, 1};
    out.push_back(prepare_skin_record(scene::transform_matrix(t) * inverse_or_identity(volumes[i].rest) *
                                      volumes[i].rest));
  }
  return out;
}

struct Fixture {
  std::vector<render::ModelVertex> vertices = tube();
  std::vector<SkinVolume> volumes = chain();
  std::vector<VertexWeights> weights = compute_vertex_weights(vertices, volumes);
  std::vector<SkinRecord> records = posed(volumes);
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// Vertices per millisecond of wall time over the whole measured loop.
template <class Body>
void run_timed(benchmark::State& state, std::size_t per_iteration, Body body) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (ms > 0)
    state.counters["vertices_per_ms"] =
        static_cast<double>(per_iteration) * static_cast<double>(state.iterations()) / ms;
}

void BM_DeformLinear(benchmark::State& state) {
  const Fixture& f = fixture();
  run_timed(state, f.vertices.size(),
            [&] { benchmark::DoNotOptimize(deform_vertices(f.vertices, f.weights, f.records, false)); });
}
BENCHMARK(BM_DeformLinear)->Unit(benchmark::kMillisecond);

void BM_DeformDualQuaternion(benchmark::State& state) {
  const Fixture& f = fixture();
  run_timed(state, f.vertices.size(),
            [&] { benchmark::DoNotOptimize(deform_vertices(f.vertices, f.weights, f.records, true)); });
}
BENCHMARK(BM_DeformDualQuaternion)->Unit(benchmark::kMillisecond);

void BM_ComputeWeights(benchmark::State& state) {
  const Fixture& f = fixture();
  run_timed(state, f.vertices.size(),
            [&] { benchmark::DoNotOptimize(compute_vertex_weights(f.vertices, f.volumes)); });
}
BENCHMARK(BM_ComputeWeights)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
