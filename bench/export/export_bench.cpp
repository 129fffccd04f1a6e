// The export's two long steps: the build-id marker search over a player-sized file
// (100 MB, marker at the very end, so the whole file is read) and a Signed Linux
// export of a 256 MiB project (pack, seal, player copy with its trust slot, swap).
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "zub/editor/export/export_game.hpp"
#include "zub/editor/export/player_lookup.hpp"

namespace fs = std::filesystem;
using namespace zub::editor;

namespace {

fs::path bench_folder() {
  // The static initialiser runs once, on the first call, so the benchmarks of one process share a
  // folder and separate processes get different ones.
  static const fs::path folder = [] {
    std::random_device rd;
    fs::path p = fs::temp_directory_path() / ("zub_bench_export_" + std::to_string(rd()));
    fs::create_directories(p);
    return p;
  }();
  return folder;
}

// Writes exactly size bytes, with the tail as the last of them. The size must be at least the
// tail's length: the subtraction is unsigned and would wrap.
void write_filler(const fs::path& path, std::size_t size, std::string_view tail) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::string block(1 << 20, '\0');
  // Keeps bits 13 to 20 of the product as the byte: i = 0 gives 0 and i = 1 gives 187. The block
  // is then repeated, so the filler has a period of 1 MiB.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
  for (std::size_t left = size - tail.size(); left > 0;) {
    // The last piece may be short: 100,000,000 bytes take 95 full blocks, then 385,280 bytes less
    // the tail's length.
    std::size_t n = std::min(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

void BM_MarkerSearch100MB(benchmark::State& state) {
  const std::size_t size = 100'000'000;
  const fs::path file = bench_folder() / "player.bin";
  // The file is written before the loop, so its cost stays out of the measured time.
  write_filler(file, size, build_id_marker());
  for (auto _ : state) {
    bool found = player_matches_editor(file);
    if (!found) state.SkipWithError("the marker was not found");
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  fs::remove(file);
}
BENCHMARK(BM_MarkerSearch100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SignedLinuxExport256MiB(benchmark::State& state) {
  const fs::path root = bench_folder() / "signed";
  const fs::path project = root / "project";
  const std::size_t file_size = 32u << 20;
  // Eight files of 32 MiB make the 256 MiB. These calls also create the project folder and its
  // parent, which the plain streams below rely on.
  for (int i = 0; i < 8; ++i) write_filler(project / ("assets/blob" + std::to_string(i) + ".bin"), file_size, "");
  std::ofstream(project / "project.toml") << "[project]\ntitle = \"Bench\"\n";
  // A small stand-in player with an empty trust slot.
  std::string player = "player ";
  player += build_id_marker();
  // The 16 characters of the tag and 112 zero bytes make 128 bytes. The count constructor is
  // needed because a string made from a literal ends at its first zero byte.
  player += "ZUB-TRUST-SLOT:1" + std::string(112, '\0');
  std::ofstream(root / "zub-player", std::ios::binary) << player;
  std::array<std::uint8_t, 32> seed;
  // A fixed seed gives the same publisher key on every run.
  seed.fill(5);
  (void)zub::export_security::save_publisher_key(*zub::export_security::PublisherKey::from_seed(seed),
                                                 root / "publisher.key");
  ExportOptions o;
  o.player = PlayerFound{root / "zub-player"};
  o.editor_folder = root;
  o.project_folder = project;
  o.title = "Bench";
  // Nothing empties this folder between iterations, so the second and third exports find the
  // previous one there.
  o.output_folder = root / "out";
  o.key_file = root / "publisher.key";
  o.protection = ProtectionLevel::Signed;
  for (auto _ : state) {
    auto done = export_game(o);
    if (!done) state.SkipWithError(done.error().chain().c_str());
  }
  // Only the eight blobs are counted, 768 MiB over three iterations; the player and the project
  // file are left out.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 8 * file_size));
  fs::remove_all(root);
}
BENCHMARK(BM_SignedLinuxExport256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The export mark's hash, libcrypto's SHA-256 (the processor's SHA instructions where it
// has them) against libsodium's, interleaved over the same 64 MiB in memory: the
// ratio is libcrypto's time over libsodium's.
void BM_MarkHashAgainstLibsodium(benchmark::State& state) {
  // Filling the buffer up front also touches its pages before any timing starts.
  std::vector<unsigned char> bytes(std::size_t{64} << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
  using clock = std::chrono::steady_clock;
  double crypto_s = 0, sodium_s = 0;
  // SHA-256 writes 32 bytes; both libraries write to the same start of the buffer.
  unsigned char digest[64];
  for (auto _ : state) {
    // Both hashes run within one iteration, so a change in machine load tends to hit both. The
    // time the benchmark itself reports is their sum; the counters below separate them.
    auto t0 = clock::now();
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
    auto t1 = clock::now();
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    auto t2 = clock::now();
    crypto_s += std::chrono::duration<double>(t1 - t0).count();
    sodium_s += std::chrono::duration<double>(t2 - t1).count();
    benchmark::DoNotOptimize(digest);
  }
  // Each library hashed this many bytes. Ten iterations give about 671 million, so 0.5 s in total
  // would show as about 1342 MB/s, in decimal megabytes.
  const double total = double(state.iterations()) * double(bytes.size());
  state.counters["libcrypto_MBps"] = total / crypto_s / 1e6;
  state.counters["libsodium_MBps"] = total / sodium_s / 1e6;
  state.counters["libcrypto_over_libsodium"] = crypto_s / sodium_s;
}
BENCHMARK(BM_MarkHashAgainstLibsodium)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
