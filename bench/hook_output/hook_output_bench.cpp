// One million exporter lines through what a Hook job does with each: cutting the
// stream into lines, parsing, masking with the job's token and the write to log.txt;
// once in memory, and once as a whole job whose exporter prints them.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "zub/editor/hook_host/hook_job.hpp"
#include "zub/editor/hook_host/job_threads.hpp"
#include "zub/hook/protocol.hpp"

namespace fs = std::filesystem;
using namespace zub;
using namespace zub::editor;

namespace {

constexpr std::size_t line_count = 1'000'000;

// A temporary folder, removed again when the program ends (the output file is 70 MB).
struct BenchFolder {
  fs::path path;
  BenchFolder() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("zub_bench_hook_output_" + std::to_string(rd()));
    fs::create_directories(path);
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

fs::path bench_folder() {
  static const BenchFolder folder;
  return folder.path;
}

// Mostly plain text, as exporters print it, with some protocol lines among them.
std::string exporter_output() {
  std::string out;
  for (std::size_t i = 0; i < line_count; ++i) {
    switch (i % 10) {
      case 0: out += R"({"type":"progress","message":"Uploading depot 1","fraction":0.5})"; break;
      case 1: out += R"({"type":"log","line":"chunk 1 of 20 sent"})"; break;
      case 2: out += "Logged in as builder with token zub_0123456789abcdef0123456789abcdef01234567"; break;
      case 3: out += "Password: hunter22"; break;
      default: out += "Building depot files: 4521 of 9000 (50%) chunks processed, 12.5 MB/s"; break;
    }
    out += '\n';
  }
  return out;
}

void BM_OutputLinesInMemory(benchmark::State& state) {
  const std::string output = exporter_output();
  const std::vector<std::string> secrets{"zub_0123456789abcdef0123456789abcdef01234567"};
  fs::path log_file = bench_folder() / "log.txt";
  for (auto _ : state) {
    std::FILE* log = std::fopen(log_file.c_str(), "wb");
    ExporterLineSplitter splitter;
    std::size_t lines = 0;
    splitter.feed(output, [&](std::string text) {
      hook::Event e = hook::parse_hook_output_line(text);
      hook::mask_event(e, secrets);
      if (auto* l = std::get_if<hook::LogEvent>(&e)) {
        std::fwrite(l->line.data(), 1, l->line.size(), log);
        std::fputc('\n', log);
      }
      ++lines;
      return true;
    });
    std::fclose(log);
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * line_count));
}
BENCHMARK(BM_OutputLinesInMemory)->Unit(benchmark::kMillisecond);

// A whole job: the exporter (cat of a prepared file) writes through the pipes, the
// readers and the runner do the rest; the panel is gone, so events are dropped.
void BM_OutputLinesThroughAJob(benchmark::State& state) {
  fs::path folder = bench_folder();
  std::ofstream(folder / "output.txt", std::ios::binary) << exporter_output();
  fs::create_directories(folder / "hook");
  std::ofstream(folder / "hook" / "exporter.sh") << "#!/bin/sh\ncat " << (folder / "output.txt").string() << "\n";
  ::chmod((folder / "hook" / "exporter.sh").c_str(), 0755);
  PreparedHookJob job;
  job.hook.id = "bench";
  job.hook.export_command = ExportCommand{.hook_folder = folder / "hook", .program = "exporter.sh"};
  job.sign_in_token = "zub_0123456789abcdef0123456789abcdef01234567";
  ::setenv("APPDATA", (folder / "settings").c_str(), 1);
  HookJobServices services = default_hook_job_services();
  services.mirror_service = nullptr;
  for (auto _ : state) {
    JobRecord record;
    record.id = "bench";
    record.hook = "bench";
    record.work_dir = folder / "work";
    fs::create_directories(record.work_dir);
    auto [tx, rx] = make_channel<JobMessage>();
    rx.reset();
    JobRecord done = run_hook_job(job, record, tx, std::make_shared<std::atomic<bool>>(false), services);
    if (done.status != JobStatus::Succeeded) state.SkipWithError(done.message.c_str());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * line_count));
}
BENCHMARK(BM_OutputLinesThroughAJob)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
