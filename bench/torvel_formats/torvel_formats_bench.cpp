// Reading the Torvel records: a 32 MiB JSON array of manifests as bytes and as a
// stream (the registry's answers), and a 1 MB torvel.toml.

#include <benchmark/benchmark.h>

#include "zub/torvel/records.hpp"

using namespace zub;

namespace {

// Builds two large texts in memory and measures how fast they are read into manifests. The two
// JSON benchmarks read the same array, once as a span of bytes and once through a source, so their
// rates compare directly; the third reads one long TOML manifest. Each text is built on first use
// and kept, and each benchmark fetches it before its loop, so building it is never timed.
std::string manifest_json(int i) {
  return fmt::format(
      R"({{"schema":1,"torvel":{{"id":"acme.t{0}","name":"Torvel {0}","publisher":"acme","description":"A Torvel \"{0}\".",)"
      R"("tags":["sky","weather"],"version":"1.{0}.0","license":"MIT","zub":">=0.1.0","platforms":["windows","linux"],)"
      R"("permissions":["editor.ui"],"homepage":"https://acme.example/{0}"}},"dependencies":{{"acme.base":"^1"}},)"
      R"("entry":{{"runtime":["runtime/main.zx"]}},"config":{{"speed":{{"type":"number","default":1.5,"min":0,"max":10}},)"
      R"("mode":{{"type":"choice","options":["a","b","c"],"default":"a","label":"Mode"}}}},)"
      R"("component":[{{"id":"rain","name":"Rain","fields":[{{"key":"density","type":"integer","default":3}}]}}],)"
      R"("presets":[{{"id":"storm","name":"Storm","values":{{"speed":9,"mode":"b"}}}}]}})",
      i);
}

const std::string& manifests_json() {
  static const std::string text = [] {
    std::string out = "[";
    // The size is tested before each record, so the array ends with the first whole record that
    // reaches 32 MiB, never with a cut one.
    for (int i = 0; out.size() < (32u << 20); ++i) {
      // No separator before the first record: a leading or trailing comma would make the array
      // invalid JSON.
      if (i) out += ",\n";
      out += manifest_json(i);
    }
    return out + "]";
  }();
  return text;
}

const std::string& big_toml() {
  static const std::string text = [] {
    // schema has to stand above [torvel], since in TOML a key belongs to the last table header
    // before it.
    std::string out =
        "schema = 1\n[torvel]\nid = \"acme.big\"\nname = \"Big\"\npublisher = \"acme\"\ndescription = \"d\"\n"
        "version = \"1.0.0\"\nlicense = \"MIT\"\nzub = \"*\"\nplatforms = [\"windows\"]\n";
    // The number keeps table names unique, as TOML rejects a table defined twice. For i = 7 this
    // adds [config.setting_7] with default 7.5 and a preset p7 that sets setting_7 to 7.
    for (int i = 0; out.size() < 1'000'000; ++i)
      out += fmt::format(
          "\n[config.setting_{0}]\ntype = \"number\"\ndefault = {0}.5\nlabel = \"Setting {0}\"\nmin = 0\nmax = 100\n"
          "\n[[presets]]\nid = \"p{0}\"\nname = \"Preset {0}\"\nvalues = {{ setting_{0} = {0}, tint = \"#fff\" }}\n",
          i);
    return out;
  }();
  return text;
}

void BM_ManifestsJsonBytes(benchmark::State& state) {
  const std::string& text = manifests_json();
  for (auto _ : state) {
    auto list = json::read_json_bytes<std::vector<torvel::Manifest>>(std::as_bytes(std::span(text.data(), text.size())));
    if (!list) state.SkipWithError(list.error().display().c_str());
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ManifestsJsonBytes)->Unit(benchmark::kMillisecond);

void BM_ManifestsJsonStream(benchmark::State& state) {
  const std::string& text = manifests_json();
  for (auto _ : state) {
    // Made anew in each iteration, so that every read starts at the beginning of the text.
    json::MemorySource source(text, 16384);
    auto list = json::read_json_stream<std::vector<torvel::Manifest>>(source);
    if (!list) state.SkipWithError(list.error().display().c_str());
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ManifestsJsonStream)->Unit(benchmark::kMillisecond);

void BM_ManifestToml(benchmark::State& state) {
  const std::string& text = big_toml();
  for (auto _ : state) {
    auto m = torvel::read_manifest_text(text);
    if (!m) state.SkipWithError(m.error().chain().c_str());
    benchmark::DoNotOptimize(m);
  }
  // Counts the bytes of TOML text read, not the size of the manifest built from them.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ManifestToml)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
