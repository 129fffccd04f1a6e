// Encoding and decoding batches of 10k state updates (position and rotation each,
// the usual moving entity), reported as records per second.

#include <benchmark/benchmark.h>

#include "zub/realtime/protocol.hpp"

using namespace zub;
using namespace zub::realtime;

namespace {

// Records handled in each pass of either benchmark; the inputs are built before the timed loops,
// so those measure only encoding or decoding.
constexpr int kRecords = 10000;

// Positions differ by index, so i = 4 gives (4, 1.5, -2). The rotation is a unit quaternion, 45
// degrees about y.
TransformUpdate moving(int i) {
  TransformUpdate t;
  t.position = Vec3{float(i), 1.5f, -float(i) * 0.5f};
  t.rotation = Quat{0, 0.38268343f, 0, 0.9238795f};
  t.velocity = Vec3{1.25f, 0, -0.5f};
  return t;
}

void BM_EncodeStateUpdates(benchmark::State& state) {
  std::vector<TransformUpdate> updates;
  for (int i = 0; i < kRecords; ++i) updates.push_back(moving(i));
  Bytes out;
  // Room for 400,000 bytes is set aside up front, to keep buffer growth out of the timing.
  out.reserve(kRecords * 40);
  for (auto _ : state) {
    out.clear();
    for (int i = 0; i < kRecords; ++i) write_state_update(out, std::uint32_t(i), updates[i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["records/s"] = benchmark::Counter(double(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeStateUpdates);

void BM_DecodeObjectStates(benchmark::State& state) {
  Bytes batch;
  // The batch holds whole server records laid end to end, which one decode call reads back.
  for (int i = 0; i < kRecords; ++i) write_server_record(batch, ObjectState{std::uint32_t(i), moving(i)});
  std::vector<ServerRecord> records;
  records.reserve(kRecords);
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so passes reuse the storage reserved above.
    records.clear();
    auto err = decode_server_message(batch, records);
    benchmark::DoNotOptimize(err);
    benchmark::DoNotOptimize(records.data());
  }
  state.counters["records/s"] = benchmark::Counter(double(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeObjectStates);

}  // namespace

BENCHMARK_MAIN();
