// Interface documents: parsing, layout, painting and tessellation of a menu-sized
// document, each step alone and all of them as one frame would run them.

#include <benchmark/benchmark.h>

#include <string>

#include "zub/xui/doc.hpp"
#include "zub/xui/fonts.hpp"
#include "zub/xui/layout.hpp"
#include "zub/xui/paint.hpp"

namespace {

using namespace zub::xui;

// A settings menu: a titled panel with 24 rows of a label, a slider-like bar and a button.
std::string menu_markup() {
  std::string out = "<interface width=\"1280\" height=\"720\">\n";
  out += "  <panel anchor=\"center\" width=\"640\" height=\"680\" gap=\"6\" box-shadow=\"0 8px 24px #00000080\">\n";
  out += "    <label text=\"Settings\" font-size=\"2em\" text-align=\"center\" />\n";
  // The counter goes into both the label text and the button id, so the ids run from b0 to b23 and
  // no two rows carry the same text.
  for (int i = 0; i < 24; ++i) {
    out += "    <row gap=\"12\" align=\"center\">\n";
    out += "      <label width=\"fill\" text=\"Option number " + std::to_string(i) + " with a longer name\" />\n";
    out += "      <panel width=\"160\" height=\"8\" padding=\"0\" background=\"#ffffff30\" border-radius=\"4\" />\n";
    out += "      <button id=\"b" + std::to_string(i) + "\" text=\"Change\" hover-background=\"#8a6de0\" "
           "border=\"1px #ffffff40\" />\n";
    out += "    </row>\n";
  }
  out += "  </panel>\n</interface>\n";
  return out;
}

// Members initialise in declaration order, so markup must stay above root, which is parsed from
// it.
struct Fixture {
  std::string markup = menu_markup();
  Element root = *parse_document(markup);
  TextFacility fonts;
  TextCache cache;
  Rect viewport{0, 0, 1920, 1080};

  // Builds a new measurer on each call over the same fonts and cache, so BM_Layout times the
  // measurer's construction but not that of the fonts.
  InterfaceLayout layout() {
    FacilityMeasurer measurer(fonts, cache);
    return layout_interface(root, viewport, measurer, {}, {});
  }
};

// Built on the first call and then shared by the benchmarks. Each of them calls this before its
// loop, which keeps the setup out of the timed part.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Parse(benchmark::State& state) {
  const std::string& markup = fixture().markup;
  for (auto _ : state) benchmark::DoNotOptimize(parse_document(markup));
  // Total bytes are iterations times document size, which lets the library report parsing as
  // throughput.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(markup.size()));
}
BENCHMARK(BM_Parse);

void BM_Layout(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.layout());
}
BENCHMARK(BM_Layout);

void BM_Paint(benchmark::State& state) {
  Fixture& f = fixture();
  // Laid out once ahead of the loop, so that only painting is timed.
  InterfaceLayout layout = f.layout();
  for (auto _ : state) benchmark::DoNotOptimize(paint_interface(layout, f.fonts, {}, {}));
}
BENCHMARK(BM_Paint);

void BM_Tessellate(benchmark::State& state) {
  Fixture& f = fixture();
  InterfaceLayout layout = f.layout();
  // The shapes are prepared here for the same reason, and the loop measures tessellation alone.
  auto shapes = paint_interface(layout, f.fonts, {}, {});
  for (auto _ : state) benchmark::DoNotOptimize(tessellate_interface(shapes, f.fonts, 1.5f));
}
BENCHMARK(BM_Tessellate);

void BM_WholeFrame(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // Starts from the fixture's parsed root, so the frame covers layout, paint and tessellation
    // but no parsing.
    InterfaceLayout layout = f.layout();
    auto shapes = paint_interface(layout, f.fonts, {}, {});
    benchmark::DoNotOptimize(tessellate_interface(shapes, f.fonts, 1.5f));
  }
}
BENCHMARK(BM_WholeFrame);

}  // namespace

BENCHMARK_MAIN();
