// The package check and the unpacker on the largest packages Zub takes: a package of
// nearly 256 MiB (incompressible files, so packed and unpacked sizes are alike) and one
// of 20,000 entries. Unpacking writes below the system's temporary folder (TMPDIR).
// The install step around them (staging, swap, lock) is not measured here.

#include <benchmark/benchmark.h>

#include <random>

#include "package_writer.hpp"
#include "zub/torvel/package.hpp"

using namespace zub;
using namespace zub::torvel;
namespace fs = std::filesystem;

namespace {

// Measures checking and unpacking on two packages built in memory, one large in bytes and one
// large in entries. make turns a list of items into a packed archive with its release and keys;
// large and many each keep one such package for the whole run. verify and unpack hold the timed
// loops, and the four benchmarks pair each loop with each package.
struct Package {
  std::string bytes;
  ReleaseManifest release;
  std::vector<PublisherKey> keys;
  std::uint64_t entries = 0;
  std::uint64_t unpacked = 0;
};

// Appends torvel.toml itself, so callers must leave room for one more entry and its bytes.
Package make(std::vector<test::TarItem> items) {
  items.push_back(test::file("torvel.toml", test::torvel_toml("acme.bench", "1.0.0")));
  Package p;
  // Sums file contents only, without the archive's headers and padding.
  for (const auto& item : items) p.unpacked += item.data.size();
  p.entries = items.size();
  p.bytes = test::gzip(test::write_tar(items), 1);
  static const test::TestKey key = test::make_test_key("bench");
  // Has to follow the packing, because the release is made from the finished bytes. It uses the
  // same key whose public half goes into keys, so the check is given a matching pair.
  p.release = test::make_release("acme.bench", "1.0.0", p.bytes, &key);
  p.keys = {key.publisher_key()};
  return p;
}

const Package& large() {
  static const Package p = [] {
    // A fixed seed gives the same bytes in every run, so results stay comparable.
    std::mt19937_64 rng(7);
    std::vector<test::TarItem> items;
    // 63 files of 4 MiB and some: the packed size stays under 256 MiB.
    for (int i = 0; i < 63; ++i) {
      std::string data(4u << 20, '\0');
      // 4 MiB is a multiple of 8, so the last copy ends exactly at the end of the string.
      for (std::size_t j = 0; j < data.size(); j += 8) {
        std::uint64_t v = rng();
        std::memcpy(data.data() + j, &v, 8);
      }
      items.push_back(test::file("data/blob" + std::to_string(i) + ".bin", std::move(data)));
    }
    Package made = make(std::move(items));
    // Stops the bench here instead of timing a package over the limit.
    if (made.bytes.size() > max_packed_bytes) throw std::runtime_error("the large bench package is over the limit");
    return made;
  }();
  return p;
}

const Package& many() {
  static const Package p = [] {
    std::vector<test::TarItem> items;
    for (int d = 0; d < 100; ++d) items.push_back(test::folder("d" + std::to_string(d) + "/"));
    // 100 folders and 19,899 files make 19,999 items, and make adds the last. Files go round the
    // folders: f205 lands in d5.
    for (int i = 0; items.size() < 19'999; ++i)
      items.push_back(test::file("d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".txt", std::string(200, 'x')));
    return make(std::move(items));
  }();
  return p;
}

fs::path scratch(std::string_view name) {
  return fs::temp_directory_path() / fmt::format("zub_bench_torvel_{}_{}", name, ::getpid());
}

void verify(benchmark::State& state, const Package& p) {
  for (auto _ : state) {
    auto ok = verify_download(test::bytes_of(p.bytes), p.release, p.keys);
    if (!ok) state.SkipWithError(ok.error().chain().c_str());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * p.bytes.size()));
}

void unpack(benchmark::State& state, const Package& p, std::string_view name) {
  fs::path dir = scratch(name);
  for (auto _ : state) {
    state.PauseTiming();
    // Untimed, so each iteration unpacks into a folder that does not exist yet and deleting the
    // previous result costs nothing in the figures.
    fs::remove_all(dir);
    state.ResumeTiming();
    auto ok = unpack_torvel_package(test::bytes_of(p.bytes), dir);
    if (!ok) state.SkipWithError(ok.error().chain().c_str());
  }
  fs::remove_all(dir);
  // The rate is over unpacked bytes, while verify counts packed ones.
  state.SetBytesProcessed(std::int64_t(state.iterations() * p.unpacked));
  state.counters["entries/s"] = benchmark::Counter(double(state.iterations() * p.entries), benchmark::Counter::kIsRate);
}

// The package is an argument, so it is built before the timed loop starts.
void BM_VerifyLarge(benchmark::State& state) { verify(state, large()); }
void BM_UnpackLarge(benchmark::State& state) { unpack(state, large(), "large"); }
void BM_VerifyManyEntries(benchmark::State& state) { verify(state, many()); }
void BM_UnpackManyEntries(benchmark::State& state) { unpack(state, many(), "many"); }

BENCHMARK(BM_VerifyLarge)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_UnpackLarge)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VerifyManyEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackManyEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
