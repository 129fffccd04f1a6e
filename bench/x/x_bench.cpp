// The x interpreter against Lua 5.4 on the same programs: recursive calls, a
// counting loop, a small class's methods, an object used as a string-keyed
// table, text building and a quicksort written in the language. Lua runs as a child process (lua5.4) and times itself with
// os.clock around the work, so neither side pays for start-up or compiling.
// After the usual table the ratio x / Lua is printed per program.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "zub/x/host.hpp"
#include "zub/x/interpreter.hpp"
#include "zub/x/parser.hpp"

namespace {

const char* const programs[] = {"fib", "sum", "methods", "table", "strings", "sort"};

std::string script_path(const std::string& name, const char* extension) {
  return std::string(ZUB_X_BENCH_SCRIPTS) + "/" + name + extension;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What each program printed, to check both languages computed the same.
std::map<std::string, std::string> results;

void run_x(benchmark::State& state, const std::string& name) {
  std::string path = script_path(name, ".zx");
  auto program = zub::x::parse_program(read_file(path));
  if (!program) {
    state.SkipWithError(zub::x::fmt_x_error(program.error()).c_str());
    return;
  }
  for (auto _ : state) {
    zub::x::StandaloneHost host;
    host.echo = false;
    zub::x::Interpreter interpreter(path);
    auto start = std::chrono::steady_clock::now();
    auto ran = interpreter.run_program(*program, host);
    auto stop = std::chrono::steady_clock::now();
    if (!ran) {
      state.SkipWithError(zub::x::fmt_x_error(interpreter.attach_file(ran.error())).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    results["x/" + name] = host.lines.empty() ? "" : host.lines.back();
  }
}

void run_lua(benchmark::State& state, const std::string& name) {
  // The command is fixed here: a program name and a path inside the source tree.
  std::string command = "lua5.4 '" + script_path(name, ".lua") + "' 2>&1";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("cannot start lua5.4");
      return;
    }
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    int status = pclose(pipe);
    std::vector<std::string> lines;
    std::istringstream split(out);
    for (std::string line; std::getline(split, line);) lines.push_back(line);
    if (status != 0 || lines.size() < 2) {
      state.SkipWithError(("lua5.4 failed: " + out).c_str());
      return;
    }
    state.SetIterationTime(std::stod(lines.back()));
    results["lua/" + name] = lines[lines.size() - 2];
  }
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

// The console table, then one line per program with both times and the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-10s %12s %12s %10s  %s\n", "program", "x (ms)", "Lua (ms)", "x / Lua", "results");
    for (const char* p : programs) {
      std::string x = find(std::string("x/") + p), lua = find(std::string("lua/") + p);
      if (x.empty() || lua.empty()) continue;
      double tx = times_[x], tl = times_[lua];
      std::string rx = results["x/" + std::string(p)], rl = results["lua/" + std::string(p)];
      std::printf("%-10s %12.2f %12.2f %10.1f  %s\n", p, tx, tl, tl > 0 ? tx / tl : 0.0,
                  rx == rl ? ("both " + rx).c_str() : ("DIFFER: x " + rx + ", Lua " + rl).c_str());
    }
  }

 private:
  // With repetitions the runs come as name/..., name/..._mean, _median,
  // _stddev and _cv: the median stands for the program, the plain run when
  // there is no aggregate.
  std::string find(const std::string& prefix) const {
    std::string plain;
    for (const auto& [name, time] : times_) {
      if (name != prefix && name.rfind(prefix + "/", 0) != 0) continue;
      if (name.ends_with("_median")) return name;
      if (plain.empty() && !name.ends_with("_mean") && !name.ends_with("_stddev") && !name.ends_with("_cv"))
        plain = name;
    }
    return plain;
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const char* p : programs) {
    std::string name = p;
    benchmark::RegisterBenchmark(("x/" + name).c_str(), [name](benchmark::State& s) { run_x(s, name); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark(("lua/" + name).c_str(), [name](benchmark::State& s) { run_lua(s, name); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
