// The export's two long steps: the build-id marker search over a player-sized file
// (100 MB, marker at the very end, so the whole file is read) and a Signed Linux
// export of a 256 MiB project (pack, seal, player copy with its trust slot, swap).
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "zub/editor/export/export_game.hpp"
#include "zub/editor/export/player_lookup.hpp"

namespace fs = std::filesystem;
using namespace zub::editor;

namespace {

fs::path bench_folder() {
  static const fs::path folder = [] {
    std::random_device rd;
    fs::path p = fs::temp_directory_path() / ("zub_bench_export_" + std::to_string(rd()));
    fs::create_directories(p);
    return p;
  }();
  return folder;
}

void write_filler(const fs::path& path, std::size_t size, std::string_view tail) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::string block(1 << 20, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
  for (std::size_t left = size - tail.size(); left > 0;) {
    std::size_t n = std::min(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

void BM_MarkerSearch100MB(benchmark::State& state) {
  const std::size_t size = 100'000'000;
  const fs::path file = bench_folder() / "player.bin";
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
  for (int i = 0; i < 8; ++i) write_filler(project / ("assets/blob" + std::to_string(i) + ".bin"), file_size, "");
  std::ofstream(project / "project.toml") << "[project]\ntitle = \"Bench\"\n";
  // A small stand-in player with an empty trust slot.
  std::string player = "player ";
  player += build_id_marker();
  player += "ZUB-TRUST-SLOT:1" + std::string(112, '\0');
  std::ofstream(root / "zub-player", std::ios::binary) << player;
  std::array<std::uint8_t, 32> seed;
  seed.fill(5);
  (void)zub::export_security::save_publisher_key(*zub::export_security::PublisherKey::from_seed(seed),
                                                 root / "publisher.key");
  ExportOptions o;
  o.player = PlayerFound{root / "zub-player"};
  o.editor_folder = root;
  o.project_folder = project;
  o.title = "Bench";
  o.output_folder = root / "out";
  o.key_file = root / "publisher.key";
  o.protection = ProtectionLevel::Signed;
  for (auto _ : state) {
    auto done = export_game(o);
    if (!done) state.SkipWithError(done.error().chain().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 8 * file_size));
  fs::remove_all(root);
}
BENCHMARK(BM_SignedLinuxExport256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
