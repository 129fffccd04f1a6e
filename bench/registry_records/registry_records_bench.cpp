// Reading a 32 MiB answer listing a Hook's versions (releases with their manifests and
// configuration forms) as bytes and as a stream.

#include <benchmark/benchmark.h>

#include "zub/hook/releases.hpp"

using namespace zub;

namespace {

// Builds one element of the releases array, with i as the number that tells elements apart. The
// doubled braces are fmt escapes for single ones, so {{target}} comes out as {target}, while {0}
// takes i: for 7 the version is 0.1.7 and the size, a 1 followed by i, is 17. The backslashes in
// the notes survive the raw string and reach the JSON as escaped quotes, which the reader has to
// undo.
std::string release_json(int i) {
  return fmt::format(
      R"({{"version":"0.1.{0}","channel":"stable","zub":">=0.1.4, <0.2.0","platforms":["windows","linux"],)"
      R"("published_at":{0},"yanked":false,"release":{{"manifest":{{"schema":1,"id":"steam","name":"Steam {0}",)"
      R"("icon":"♨","group":"desktop","access":"request","summary":"Steam builds, uploaded with SteamPipe.",)"
      R"("requirements":["A Steamworks partner account","SteamPipe"],"version":"0.1.{0}","zub":">=0.1.4",)"
      R"("platforms":["windows","linux","macos"],"architectures":["x86_64"],)"
      R"("optional_dependencies":[{{"id":"steamcmd","description":"SteamCMD","url":"https://example.com/steamcmd"}}],)"
      R"("permissions":["project.read",{{"id":"process.spawn","reason":"Runs your own SteamCMD"}}],)"
      R"("capabilities":{{"export":{{"targets":["steam"],"formats":["steampipe"]}},)"
      R"("authentication":{{"quib":true,"platform_identity":true,"publishing":true}},)"
      R"("publishing":{{"actions":[{{"id":"upload-build","mode":"official-command","description":"Upload a build."}},)"
      R"({{"id":"release","mode":"guided-action","description":"Release in Steamworks."}}]}}}},)"
      R"("config_schema":"schemas/config.toml","export":{{"command":"bin/{{target}}/zub-hook-steam","protocol":1,)"
      R"("builds":["windows","linux","mac"],"builds_setting":"platforms.targets"}}}},)"
      R"("package":{{"file":"steam-0.1.{0}.zip","sha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",)"
      R"("size":1{0},"signature":"c2lnbmF0dXJl","key_id":"k1"}},"notes":"Fixes \"{0}\".",)"
      R"("config_schema":{{"section":[{{"id":"platforms","title":"Platforms","field":[{{"id":"targets","label":"Targets",)"
      R"("type":"multi-choice","required":true,"options":[{{"value":"windows","label":"Windows"}},)"
      R"({{"value":"macos","label":"Mac"}}],"default":["windows"],"fulfilment":"local"}},)"
      R"({{"id":"app_id","label":"App id","format":"digits","max_length":10,"min":1,"max":99999999}}]}}]}}}}}})",
      i);
}

// The text is built once, on the first call, and kept until the program ends, so both benchmarks
// parse the same bytes and may hold the reference. Each calls this before its loop, which keeps
// the building out of the measured time.
const std::string& versions_json() {
  static const std::string text = [] {
    std::string out = R"({"releases":[)";
    // The size is tested before a release is added, so the text ends a little above 33,554,432
    // bytes, with the last release whole.
    for (int i = 0; out.size() < (32u << 20); ++i) {
      if (i) out += ",\n";
      out += release_json(i);
    }
    return out + "]}";
  }();
  return text;
}

void BM_HookVersionsBytes(benchmark::State& state) {
  const std::string& text = versions_json();
  for (auto _ : state) {
    // The span views the kept text, so no copy of it is timed here.
    auto versions = json::read_json_bytes<hook::HookVersions>(std::as_bytes(std::span(text.data(), text.size())));
    if (!versions) state.SkipWithError(versions.error().display().c_str());
    benchmark::DoNotOptimize(versions);
  }
  // Bytes over all iterations, from which the library reports a throughput that can be compared
  // between the two benchmarks.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HookVersionsBytes)->Unit(benchmark::kMillisecond);

void BM_HookVersionsStream(benchmark::State& state) {
  const std::string& text = versions_json();
  for (auto _ : state) {
    // Made anew in each iteration so that every read starts at the beginning of the text; making
    // it is part of the time.
    json::MemorySource source(text);
    auto versions = json::read_json_stream<hook::HookVersions>(source);
    if (!versions) state.SkipWithError(versions.error().display().c_str());
    benchmark::DoNotOptimize(versions);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HookVersionsStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
