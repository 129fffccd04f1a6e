// A protected export and the game it makes, against the Standard ones, as whole
// processes: `zub-editor --export` at each protection level on a project holding
// ZUB_BENCH_ASSETS_MIB MiB of assets (default 1024), then the exported game's first
// frames. Prints, as medians over ZUB_BENCH_ROUNDS interleaved rounds (default 3),
// each run's peak memory as a multiple of the assets, the protected game's start
// against the Standard one's, the Standard export against `cp -r` of the project (its
// floor), and an export that replaces an earlier one against the first.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../run_program.hpp"
#include "../spread.hpp"

namespace fs = std::filesystem;
using zub::bench::run;
using zub::bench::Run;

namespace {

std::size_t setting(const char* name, std::size_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

void write_filler(const fs::path& path, std::size_t size, unsigned seed) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::string block(1 << 20, '\0');
  std::mt19937 random(seed);
  for (char& c : block) c = static_cast<char>(random());
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

}  // namespace

int main() {
  const std::size_t assets_mib = setting("ZUB_BENCH_ASSETS_MIB", 1024);
  const std::size_t rounds = setting("ZUB_BENCH_ROUNDS", 3);
  const fs::path root = fs::temp_directory_path() / ("zub_bench_protected_" + std::to_string(::getpid()));
  const fs::path project = root / "project";
  fs::create_directories(root);
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/courtyard", project, fs::copy_options::recursive);
  // Assets the scene never reads, in files of 64 MiB: what a game carries beside its scene.
  for (std::size_t done = 0, i = 0; done < assets_mib; done += 64, ++i)
    write_filler(project / "assets" / ("pack" + std::to_string(i) + ".bin"), std::min<std::size_t>(64, assets_mib - done) << 20,
                 static_cast<unsigned>(i));
  const std::string editor = ZUB_EDITOR;
  const fs::path key = root / "publisher.key";
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  if (run({editor, "--new-key", key.string()}, root).status != 0) {
    std::fprintf(stderr, "cannot make a publisher key\n");
    return 1;
  }

  const std::vector<std::string> levels = {"standard", "signed", "encrypted"};
  std::map<std::string, std::vector<double>> export_peak, start_peak, start_seconds, export_seconds;
  std::vector<double> copy_seconds, replace_seconds;
  for (std::size_t round = 0; round < rounds; ++round) {
    // The floor of a Standard export: the same files copied by cp.
    const fs::path copied = root / "copied";
    fs::remove_all(copied);
    Run c = run({"/bin/cp", "-r", project.string(), copied.string()}, root);
    if (c.status != 0) {
      std::fprintf(stderr, "cp -r failed (%d)\n", c.status);
      return 1;
    }
    copy_seconds.push_back(c.seconds);
    fs::remove_all(copied);
    for (const std::string& level : levels) {
      const fs::path out = root / ("out-" + level);
      fs::remove_all(out);
      Run e = run({editor, project.string(), "--export", out.string(), "--platform", "linux", "--protect", level, "--key",
                   key.string()},
                  root);
      if (e.status != 0) {
        std::fprintf(stderr, "the %s export failed (%d)\n", level.c_str(), e.status);
        return 1;
      }
      Run g = run({(out / "Courtyard/Courtyard").string(), "--screenshot", (root / "shot.png").string(), "--frames", "2",
                   "--size", "64x64"},
                  out / "Courtyard");
      if (g.status != 0) {
        std::fprintf(stderr, "the %s game failed (%d)\n", level.c_str(), g.status);
        return 1;
      }
      export_peak[level].push_back(e.peak_mib / static_cast<double>(assets_mib));
      export_seconds[level].push_back(e.seconds);
      if (level == "standard") {
        // The same export again, replacing the first.
        Run again = run({editor, project.string(), "--export", out.string(), "--platform", "linux", "--protect", level},
                        root);
        if (again.status != 0) {
          std::fprintf(stderr, "the replacing export failed (%d)\n", again.status);
          return 1;
        }
        replace_seconds.push_back(again.seconds);
      }
      start_peak[level].push_back(g.peak_mib / static_cast<double>(assets_mib));
      start_seconds[level].push_back(g.seconds);
    }
  }
  std::printf("assets %zu MiB, %zu rounds (median [min, max])\n", assets_mib, rounds);
  std::printf("%-10s %-24s %-24s %-24s %-24s\n", "level", "export s", "export peak / assets", "start s",
              "start peak / assets");
  for (const std::string& level : levels) {
    auto es = zub::bench::spread_of(export_seconds[level]), ep = zub::bench::spread_of(export_peak[level]);
    auto ss = zub::bench::spread_of(start_seconds[level]), sp = zub::bench::spread_of(start_peak[level]);
    std::printf("%-10s %6.2f [%5.2f, %5.2f]     %6.3f [%5.3f, %5.3f]     %6.2f [%5.2f, %5.2f]     %6.3f [%5.3f, %5.3f]\n",
                level.c_str(), es.median, es.min, es.max, ep.median, ep.min, ep.max, ss.median, ss.min, ss.max,
                sp.median, sp.min, sp.max);
  }
  for (const std::string& level : {std::string("signed"), std::string("encrypted")}) {
    std::vector<double> ratio;
    for (std::size_t i = 0; i < rounds; ++i) ratio.push_back(start_seconds[level][i] / start_seconds["standard"][i]);
    auto r = zub::bench::spread_of(ratio);
    std::printf("%s start / standard start: %.2f [%.2f, %.2f]\n", level.c_str(), r.median, r.min, r.max);
  }
  std::vector<double> to_copy, to_first;
  for (std::size_t i = 0; i < rounds; ++i) {
    to_copy.push_back(export_seconds["standard"][i] / copy_seconds[i]);
    to_first.push_back(replace_seconds[i] / export_seconds["standard"][i]);
  }
  const auto cp = zub::bench::spread_of(copy_seconds), copy_ratio = zub::bench::spread_of(to_copy),
             replace_ratio = zub::bench::spread_of(to_first);
  std::printf("cp -r s: %.2f [%.2f, %.2f]\n", cp.median, cp.min, cp.max);
  std::printf("standard export / cp -r: %.2f [%.2f, %.2f]\n", copy_ratio.median, copy_ratio.min, copy_ratio.max);
  std::printf("replacing standard export / first: %.2f [%.2f, %.2f]\n", replace_ratio.median, replace_ratio.min,
              replace_ratio.max);
  fs::remove_all(root);
  return 0;
}
