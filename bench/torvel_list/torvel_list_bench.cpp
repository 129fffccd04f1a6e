// The project's installed Torvels, as the editor lists them when torvels.lock changes:
// installed_torvel_list over 500 and 2,000 Torvels in one dependency chain (each needs
// the next, the worst order for the lock), against its floor, installed_torvels (the
// same lock and manifests read, nothing ordered); and one 10 MB torvel.toml: its
// bounded reads (bytes and text) against a plain read of its bytes ("read/plain"),
// load_manifest against a plain read and toml++'s parse alone, load_manifest less its
// text read against the parse alone (conversion and checks over the parse), and the
// memory it takes at its peak against its size.
// The two sides run in turns, so load on the machine falls on both alike; the 10 MB
// reads each run in a fresh child process, so none pays for another's frees.
//
//   zub_bench_torvel_list [rounds]

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "spread.hpp"
#include "zub/resource/file_read.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/torvel/manifest.hpp"

namespace fs = std::filesystem;
using namespace zub;

namespace {

std::string manifest_head(std::string_view id, std::string_view deps) {
  return fmt::format(
      "schema = 1\n[torvel]\nid = \"{}\"\nname = \"N\"\npublisher = \"x\"\ndescription = \"d\"\nversion = \"1.0.0\"\n"
      "license = \"MIT\"\nzub = \"*\"\nplatforms = [\"linux\"]\n[dependencies]\n{}\n",
      id, deps);
}

fs::path chain_project(const fs::path& root, int n) {
  const fs::path project = root / fmt::format("chain{}", n);
  std::vector<torvel::Locked> lock;
  for (int i = 0; i < n; ++i) {
    const std::string id = fmt::format("x.t{:05}", i);
    const std::string deps = i + 1 < n ? fmt::format("\"x.t{:05}\" = \"*\"", i + 1) : "";
    fs::create_directories(project / "torvels" / id);
    std::ofstream(project / "torvels" / id / "torvel.toml") << manifest_head(id, deps);
    lock.push_back({id, "1.0.0", "00", "bench", true});
  }
  if (!torvel::write_lock(lock, project)) std::abort();
  return project;
}

// About 10 MB of what a large manifest holds: settings with labels and texts.
fs::path big_manifest(const fs::path& root) {
  const fs::path folder = root / "big";
  fs::create_directories(folder);
  std::string text = manifest_head("x.big", "");
  for (int i = 0; text.size() < 10'000'000; ++i)
    text += fmt::format(
        "[config.setting_{}]\ntype = \"number\"\nlabel = \"Setting {}\"\ndescription = \"What setting {} changes, "
        "in a sentence or two of help text.\"\ndefault = {}\nmin = 0\nmax = 1000\n",
        i, i, i, i % 1000);
  std::ofstream(folder / "torvel.toml") << text;
  return folder;
}

// The bytes of a file as a plain read gives them: one open, reads into a buffer of
// its size, no check of what the file is.
std::string plain_read(const fs::path& file) {
  std::string out;
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  out.resize_and_overwrite(fs::file_size(file), [&](char* p, std::size_t n) {
    std::size_t got = 0;
    for (ssize_t r; got < n && (r = ::read(fd, p + got, n - got)) > 0;) got += std::size_t(r);
    return got;
  });
  ::close(fd);
  return out;
}

double seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The peak resident memory since the last reset, in bytes (Linux: VmHWM, reset through
// clear_refs), and the resident memory now (VmRSS).
long status_kib(std::string_view key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key)) return std::atol(line.c_str() + key.size());
  return -1;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// What `measure` gives, run in a child process forked for it; a child that fails ends the bench.
template <class T>
T in_child(const std::function<T()>& measure) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) std::abort();
  const pid_t child = ::fork();
  if (child == 0) {
    const T got = measure();
    (void)!::write(pipe_ends[1], &got, sizeof got);
    ::_exit(0);
  }
  T got{};
  const bool told = ::read(pipe_ends[0], &got, sizeof got) == sizeof got;
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  if (!told || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return got;
}

// How far `work` raises the resident memory at its peak, measured in a child process of
// its own so that memory an earlier round freed but kept does not hide it.
long peak_growth_kib(const std::function<void()>& work) {
  return in_child<long>([&] {
    reset_peak();
    const long before = status_kib("VmRSS:");
    work();
    return status_kib("VmHWM:") - before;
  });
}

// How long `work` takes in a child process forked for it.
double seconds_in_child(const std::function<void()>& work) {
  return in_child<double>([&] { return seconds(work); });
}

void report(std::string_view what, const std::vector<double>& ours, const std::vector<double>& floor) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / floor[i]);
  const bench::Spread a = bench::spread_of(ours), b = bench::spread_of(floor), r = bench::spread_of(ratios);
  fmt::print("{:<34} {:9.2f} ms  floor {:9.2f} ms  ratio {:6.2f}  (min {:.2f} max {:.2f})\n", what, a.median * 1e3,
             b.median * 1e3, r.median, r.min, r.max);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  const fs::path root = fs::temp_directory_path() / fmt::format("zub_bench_torvel_list_{}", ::getpid());
  fs::remove_all(root);
  fmt::print("load: {}\n", [] {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
  }());

  for (int n : {500, 2000}) {
    const fs::path project = chain_project(root, n);
    std::vector<double> ours, floor;
    for (int i = 0; i < rounds; ++i) {
      floor.push_back(seconds([&] {
        if (!torvel::installed_torvels(project)) std::abort();
      }));
      ours.push_back(seconds([&] {
        auto list = torvel::installed_torvel_list(project);
        if (!list || list->size() != std::size_t(n) || list->front().torvel.id != fmt::format("x.t{:05}", n - 1))
          std::abort();
      }));
    }
    report(fmt::format("installed_torvel_list, chain of {}", n), ours, floor);
  }

  const fs::path big = big_manifest(root);
  const double size = double(fs::file_size(big / "torvel.toml"));
  std::vector<double> ours, read, text_read, plain, parse, toml_alone, beyond_read, peak;
  // Children forked before this process read the manifest itself, which would leave
  // freed memory for them to take without growing.
  for (int i = 0; i < rounds; ++i)
    peak.push_back(double(peak_growth_kib([&] { (void)torvel::load_manifest(big); })) * 1024.0 / size);
  const std::string text = plain_read(big / "torvel.toml");
  for (int i = 0; i < rounds; ++i) {
    // Each one runs in a fresh child of this process, so none finds the memory another
    // freed or pays for what another left to free; which goes first changes every round.
    const std::function<void()> runs[] = {
        [&] {
          plain.push_back(seconds_in_child([&] {
            if (plain_read(big / "torvel.toml").size() != text.size()) std::abort();
          }));
        },
        [&] {
          read.push_back(seconds_in_child([&] {
            if (!resource::read_regular_file(big / "torvel.toml", 64u << 20)) std::abort();
          }));
        },
        [&] {
          text_read.push_back(seconds_in_child([&] {
            if (!resource::read_regular_text_file(big / "torvel.toml", 64u << 20)) std::abort();
          }));
        },
        // toml++ alone, on bytes already read, its tree freed as it goes out of scope.
        [&] { toml_alone.push_back(seconds_in_child([&] { (void)toml::parse(text); })); },
        [&] {
          ours.push_back(seconds_in_child([&] {
            if (!torvel::load_manifest(big)) std::abort();
          }));
        },
    };
    constexpr int n = int(std::size(runs));
    for (int k = 0; k < n; ++k) runs[(i + k) % n]();
  }
  for (int i = 0; i < rounds; ++i) {
    parse.push_back(toml_alone[i] + plain[i]);
    // load_manifest past its read (the text read it does): toml++'s parse and the
    // project's conversion and checks, set against the parse alone.
    beyond_read.push_back(ours[i] - text_read[i]);
  }
  report("read_regular_file, 10 MB", read, plain);
  report("read_regular_text_file, 10 MB", text_read, plain);
  report(fmt::format("load_manifest, {:.1f} MB", size / 1e6), ours, parse);
  report("load_manifest past its read", beyond_read, toml_alone);
  const bench::Spread p = bench::spread_of(peak);
  fmt::print("{:<34} peak memory {:.1f} x the file (min {:.1f} max {:.1f})\n", "load_manifest", p.median, p.min, p.max);
  fs::remove_all(root);
}
