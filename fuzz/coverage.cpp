// Coverage counters for libFuzzer's engine from GCC's instrumentation.
//
// GCC's -fsanitize-coverage=trace-pc calls __sanitizer_cov_trace_pc at the start of every
// basic block, but has none of clang's inline counters. Each call hashes its block and the
// block before it into one byte counter (AFL's edge trick), and the counters are handed to
// the engine as one module, with a table of made-up PCs of the same length (the engine
// counts "cov" over that table). Without the engine linked in, the sanitizer runtime's
// no-op registration takes the counters and nothing reads them.
//
// This file is compiled without instrumentation.

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kCounters = std::size_t(1) << 18;

alignas(64) std::uint8_t counters[kCounters];

struct PcEntry {
  std::uintptr_t pc;
  std::uintptr_t flags;  // 1 would mark a function entry; we cannot tell
};
PcEntry pc_table[kCounters];

thread_local std::uintptr_t previous_block = 0;

}  // namespace

extern "C" {

void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);
void __sanitizer_cov_pcs_init(const std::uintptr_t* begin, const std::uintptr_t* end);

void __sanitizer_cov_trace_pc() {
  auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  std::uintptr_t block = (pc * 0x9E3779B97F4A7C15ull) >> 46;  // 18 well-mixed bits
  ++counters[(block ^ previous_block) & (kCounters - 1)];
  previous_block = block >> 1;  // so that A→B and B→A differ
}

// GCC compares floating-point values through these too; the engine has no use for them.
void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}

}  // extern "C"

namespace {

__attribute__((constructor)) void register_counters() {
  for (std::size_t i = 0; i < kCounters; ++i) pc_table[i] = {i + 1, 0};
  __sanitizer_cov_8bit_counters_init(counters, counters + kCounters);
  const auto* table = reinterpret_cast<const std::uintptr_t*>(pc_table);
  __sanitizer_cov_pcs_init(table, table + 2 * kCounters);
}

}  // namespace
