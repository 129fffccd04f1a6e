// One frame of the interface editor's canvas on a 2,000-element document with two
// includes: the layout alone, and layout plus painting in a headless ImGui frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>

#include "../editor_headless.hpp"
#include "zub/editor/interface_editor/canvas.hpp"
#include "zub/resource/resources.hpp"

using namespace zub;
using namespace zub::editor;

namespace {

namespace fs = std::filesystem;

// 40 panels of 36 children (labels, buttons, rows holding a panel): 1,960 elements,
// and two includes of 20 buttons each.
std::string big_document() {
  std::string out = "<interface>\n";
  for (int p = 0; p < 40; ++p) {
    // Panels fill a grid of 8 columns and 5 rows. Panel 17 gets x = 17 % 8 * 120 = 120 and y = 17
    // / 8 * 160 = 320. At 110 x 150 each leaves a gap of 10, and the grid ends at 950 x 790.
    out += "<panel id=\"panel-" + std::to_string(p) + "\" x=\"" + std::to_string(p % 8 * 120) + "\" y=\"" +
           std::to_string(p / 8 * 160) + "\" width=\"110\" height=\"150\" padding=\"4\" gap=\"0\" "
           "border=\"1px #ffffff40\" box-shadow=\"0 2px 8px #00000080\">\n";
    // Each kind comes up 12 times, and each row adds a nested panel, so a panel counts 1 + 36 + 12
    // = 49 elements and 40 of them give 1,960. The children's heights add up to 36 * 3.5 = 126,
    // within the 142 left inside the padding.
    for (int c = 0; c < 36; ++c) {
      switch (c % 3) {
        case 0: out += "<label text=\"Item " + std::to_string(c) + "\" font-size=\"10\" height=\"3.5\" />\n"; break;
        case 1: out += "<button text=\"Go\" class=\"big\" big-background=\"#336699ff\" height=\"3.5\" />\n"; break;
        default: out += "<row height=\"3.5\" padding=\"0\"><panel/></row>\n"; break;
      }
    }
    out += "</panel>\n";
  }
  // These names must match the files that the fixture writes next to main.xui.
  out += "<xui interface=\"menu.xui\" />\n<xui interface=\"hud.xui\" />\n</interface>\n";
  return out;
}

std::string included() {
  std::string out = "<menu>\n";
  // Buttons of height 8 are placed every 10, from y = 0 to y = 190, so they don't overlap.
  for (int i = 0; i < 20; ++i) out += "<button y=\"" + std::to_string(i * 10) + "\" height=\"8\" text=\"B\" />\n";
  return out + "</menu>\n";
}

struct Fixture {
  fs::path folder = fs::temp_directory_path() / "zub_bench_editor_interface";
  EditorState state = new_editor_world();
  InterfaceDocument doc;
  Fixture() {
    // The folder name is fixed, so what an interrupted run left behind is cleared before the
    // project is created.
    fs::remove_all(folder);
    fs::create_directories(folder / "ui");
    (void)resource::create_project(folder, "Bench");
    std::ofstream(folder / "ui/main.xui") << big_document();
    std::ofstream(folder / "ui/menu.xui") << included();
    std::ofstream(folder / "ui/hud.xui") << included();
    (void)state.open_project(folder);
    // Comes last: the path is relative to the project opened above, and all three interface files
    // are already written and closed.
    doc = *load_interface_document(state, "ui/main.xui");
  }
  ~Fixture() { fs::remove_all(folder); }
};

constexpr interface_editor::CanvasRect design{24, 24, 1000, 860};

void BM_InterfaceLayout(benchmark::State& bench) {
  Fixture f;
  // Kept outside the loop, so each pass hands the same vector to the layout, and its size after
  // the last pass is the reported counter.
  std::vector<interface_editor::LayoutBox> boxes;
  for (auto _ : bench) {
    interface_editor::interface_layout(f.state, f.doc, design, design, "root", boxes);
    benchmark::DoNotOptimize(boxes.data());
  }
  bench.counters["boxes"] = static_cast<double>(boxes.size());
}
BENCHMARK(BM_InterfaceLayout)->Unit(benchmark::kMicrosecond);

void BM_InterfaceCanvasFrame(benchmark::State& bench) {
  Fixture f;
  bench::HeadlessUi ui;
  for (auto _ : bench) {
    ui.new_frame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1024, 884});
    ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration);
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    // Passing true intersects this rectangle with the window's own clip. The push must be matched
    // by the pop before End, while the window's draw list is still the current one.
    dl.PushClipRect({design.min_x, design.min_y}, {design.max_x, design.max_y}, true);
    interface_editor::interface_editor_canvas(f.state, f.doc, dl, design, "root");
    dl.PopClipRect();
    ImGui::End();
    ImGui::Render();
  }
}
BENCHMARK(BM_InterfaceCanvasFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
