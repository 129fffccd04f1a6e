// The x interpreter against Lua 5.4 on the same programs: recursive calls, a
// counting loop, a small class's methods, an object used as a string-keyed
// table, text building, a quicksort written in the language, and an object's
// keys taken out one by one (all at once, and as a registry's churn).
//
// Lua runs as a child process (lua5.4) and times itself with os.clock around
// the work, so neither side pays for start-up or compiling; the x side is
// timed the same way, by the process's CPU clock (std::clock, what os.clock
// reads) around the run. The two sides take turns within every repetition,
// the side going first alternating, so both see the same machine load. After
// the usual table the ratio x / Lua is printed per program: its min, median
// and max over the repetitions (ZUB_X_BENCH_REPS, 7 by default).

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <expected>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "../spread.hpp"
#include "zub/x/host.hpp"
#include "zub/x/interpreter.hpp"
#include "zub/x/parser.hpp"

namespace {

const char* const programs[] = {"fib", "sum", "methods", "table", "strings", "sort", "remove", "registry"};

std::string script_path(const std::string& name, const char* extension) {
  return std::string(ZUB_X_BENCH_SCRIPTS) + "/" + name + extension;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What one run of a side gave: its CPU time in ms and the last line printed.
struct Run {
  double ms = 0;
  std::string result;
};

std::expected<Run, std::string> run_x_once(const zub::x::Program& program, const std::string& path) {
  zub::x::StandaloneHost host;
  host.echo = false;
  zub::x::Interpreter interpreter(path);
  std::clock_t start = std::clock();
  auto ran = interpreter.run_program(program, host);
  std::clock_t stop = std::clock();
  if (!ran) return std::unexpected(zub::x::fmt_x_error(interpreter.attach_file(ran.error())));
  return Run{1000.0 * double(stop - start) / CLOCKS_PER_SEC, host.lines.empty() ? "" : host.lines.back()};
}

std::expected<Run, std::string> run_lua_once(const std::string& name) {
  // The command is fixed here: a program name and a path inside the source tree.
  std::string command = "lua5.4 '" + script_path(name, ".lua") + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::unexpected("cannot start lua5.4");
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  int status = pclose(pipe);
  std::vector<std::string> lines;
  std::istringstream split(out);
  for (std::string line; std::getline(split, line);) lines.push_back(line);
  if (status != 0 || lines.size() < 2) return std::unexpected("lua5.4 failed: " + out);
  return Run{1000.0 * std::stod(lines.back()), lines[lines.size() - 2]};
}

// Per program, the times of both sides in every repetition.
struct Pairs {
  std::vector<double> x, lua;
  std::string x_result, lua_result;
};
std::map<std::string, Pairs> pairs;

int repetitions() {
  const char* env = std::getenv("ZUB_X_BENCH_REPS");
  int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : 7;
}

double median(std::vector<double> v) { return zub::bench::spread_of(std::move(v)).median; }

// One benchmark iteration is one repetition: both sides once, taking turns
// at going first. The manual time is the x side's.
void run_pair(benchmark::State& state, const std::string& name) {
  std::string path = script_path(name, ".zx");
  auto program = zub::x::parse_program(read_file(path));
  if (!program) {
    state.SkipWithError(zub::x::fmt_x_error(program.error()).c_str());
    return;
  }
  Pairs& p = pairs[name];
  p = {};
  bool x_first = true;
  for (auto _ : state) {
    std::expected<Run, std::string> x, lua;
    if (x_first) {
      x = run_x_once(*program, path);
      lua = run_lua_once(name);
    } else {
      lua = run_lua_once(name);
      x = run_x_once(*program, path);
    }
    x_first = !x_first;
    if (!x || !lua) {
      state.SkipWithError((!x ? x.error() : lua.error()).c_str());
      return;
    }
    state.SetIterationTime(x->ms / 1000.0);
    p.x.push_back(x->ms);
    p.lua.push_back(lua->ms);
    p.x_result = x->result;
    p.lua_result = lua->result;
  }
  if (p.x.empty()) return;
  state.counters["lua_ms"] = median(p.lua);
  std::vector<double> ratios;
  for (size_t i = 0; i < p.x.size(); ++i) ratios.push_back(p.lua[i] > 0 ? p.x[i] / p.lua[i] : 0.0);
  state.counters["ratio"] = median(ratios);
}

// The front end alone: tokenizing and parsing a larger script.
std::string generated_script(int classes) {
  std::string s;
  for (int i = 0; i < classes; ++i)
    s += fmt::format(
        "CREATE Enemy{0} RIDE Actor [\n"
        "  PUBLIC FLOAT Speed: 5.0\n"
        "  EDIT STRING Name: \"enemy {0}\"\n"
        "  INDEX Targets\n"
        "  VOID CREATE Update(FLOAT dt)[\n"
        "    IF (Speed > 0 AND NOT Stopped)[ Position: Position + Direction * Speed * dt ]\n"
        "    ELSE IF (Speed == 0)[ Speed: Speed + 1.5e-1 ]\n"
        "    GRAB e IN Targets[ DISPLAY[\"hit\", e.Name, {{a: 1, b: [1, 2, 3]}}] ]\n"
        "    LOOP (i < 10)[ i: i + 1 Total: Total + Math.Sin(i) * 2 ]\n"
        "  ]\n"
        "]\n",
        i);
  return s;
}

void BM_parse(benchmark::State& state) {
  std::string source = generated_script(int(state.range(0)));
  for (auto _ : state) {
    auto program = zub::x::parse_program(source);
    if (!program) {
      state.SkipWithError(program.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(program->expr_count);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}
BENCHMARK(BM_parse)->Arg(200)->Unit(benchmark::kMillisecond);

// Resident memory of this process in MiB.
double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A game that builds linked structures every frame: 10k objects that each
// hold themselves, dropped at the end of the frame. Resident memory at the
// start and the end should be the same.
void BM_cycles(benchmark::State& state) {
  auto program = zub::x::parse_program(
      "CREATE Frame()[\n"
      "  GRAB i IN 10000 [\n"
      "    OBJECT O: {n: i}\n"
      "    O.me: O\n"
      "  ]\n"
      "]\n");
  if (!program) {
    state.SkipWithError(program.error().message.c_str());
    return;
  }
  const int frames = int(state.range(0));
  for (auto _ : state) {
    zub::x::StandaloneHost host;
    host.echo = false;
    zub::x::Interpreter interpreter("cycles.zx");
    if (!interpreter.run_program(*program, host)) {
      state.SkipWithError("program failed");
      return;
    }
    double start = 0;
    for (int frame = 0; frame < frames; ++frame) {
      if (!interpreter.call_function("Frame", {}, host)) {
        state.SkipWithError("Frame failed");
        return;
      }
      if (frame == 0) start = resident_mib();
    }
    state.counters["rss_start_MiB"] = start;
    state.counters["rss_end_MiB"] = resident_mib();
  }
}
BENCHMARK(BM_cycles)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The console table, then one line per program: the median times of both
// sides and the ratio x / Lua over the repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nCPU time per run, both sides timed by the process clock, taking turns\n");
    std::printf("%-10s %10s %10s %8s %8s %8s %5s  %s\n", "program", "x (ms)", "Lua (ms)", "min", "median", "max",
                "reps", "results");
    for (const char* name : programs) {
      auto it = pairs.find(name);
      if (it == pairs.end() || it->second.x.empty()) continue;
      const Pairs& p = it->second;
      std::vector<double> ratios;
      for (size_t i = 0; i < p.x.size(); ++i) ratios.push_back(p.lua[i] > 0 ? p.x[i] / p.lua[i] : 0.0);
      const zub::bench::Spread spread = zub::bench::spread_of(ratios);
      std::string same =
          p.x_result == p.lua_result ? "both " + p.x_result : "DIFFER: x " + p.x_result + ", Lua " + p.lua_result;
      std::printf("%-10s %10.2f %10.2f %8.2f %8.2f %8.2f %5zu  %s\n", name, median(p.x), median(p.lua), spread.min,
                  spread.median, spread.max, ratios.size(), same.c_str());
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int reps = repetitions();
  for (const char* p : programs) {
    std::string name = p;
    benchmark::RegisterBenchmark(("x_vs_lua/" + name).c_str(), [name](benchmark::State& s) { run_pair(s, name); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(reps);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
