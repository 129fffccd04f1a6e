// One frame of the diagram canvas's drawing with hit testing over a big diagram:
// 500 nodes and 1,000 wires, the graph's layout checked as the panel checks it each
// frame, draw_graph painting every node, pin, label, inline editor and wire, and the
// wire under the pointer found; then the hit test alone.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "../editor_headless.hpp"
#include "zub/editor/diagram_view/canvas.hpp"
#include "zub/editor/diagram_view/geometry.hpp"

using namespace zub;
using namespace zub::editor;
using namespace zub::editor::diagram_view;

namespace {

constexpr int node_count = 500;

// Math nodes in rows of 25; each node's two inputs are fed by the two nodes before it.
diagram::Graph big_graph() {
  diagram::Graph g;
  for (int i = 0; i < node_count; ++i) {
    diagram::Node n;
    n.id = static_cast<std::uint32_t>(i + 1);
    n.kind = diagram::kind::Math{};
    n.pos = {float(i % 25) * 300.0f, float(i / 25) * 140.0f};
    g.nodes.push_back(std::move(n));
  }
  for (int i = 2; i < node_count + 2 && g.links.size() < 1000; ++i) {
    std::uint32_t to = static_cast<std::uint32_t>(i % node_count + 1);
    g.links.push_back({{static_cast<std::uint32_t>((i - 1) % node_count + 1), "result"}, {to, "a"}});
    g.links.push_back({{static_cast<std::uint32_t>((i - 2) % node_count + 1), "result"}, {to, "b"}});
  }
  g.next_id = node_count;
  return g;
}

void BM_DrawGraphFrame(benchmark::State& bench) {
  bench::HeadlessUi ui;
  // As the editor's painter does: 500 nodes pass 16-bit indices in one list.
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  diagram::Graph graph = big_graph();
  std::set<std::uint32_t> selection{1, 2, 3};
  std::optional<diagram::Link> selected_wire = graph.links[10];
  std::optional<WireDrag> drag;
  DiagramLayout layout;
  diagram::GameData data;
  const CanvasRect r{{0, 0}, {1480, 900}};
  const LayerTransform t{0.2f, {10, 10}};
  for (auto _ : bench) {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ui.ctx.input.begin_frame(ui.time += 1.0 / 60.0);
    ui.ctx.input.pointer_moved({700, 450});
    ui.ctx.input.feed(ImGui::GetIO());
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1480, 900});
    ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    update_diagram_layout(layout, graph, {}, data);
    GraphDrawContext ctx(graph, selection, selected_wire, drag, layout, nullptr, data, GestureModifier::shift, false);
    GraphDrawResult result;
    draw_graph(r, t, ctx, result);
    benchmark::DoNotOptimize(result.hovered_wire);
    ImGui::End();
    ImGui::Render();
  }
  bench.counters["nodes"] = double(graph.nodes.size());
  bench.counters["wires"] = double(graph.links.size());
}
BENCHMARK(BM_DrawGraphFrame)->Unit(benchmark::kMillisecond);

void BM_HoveredWire(benchmark::State& bench) {
  diagram::Graph graph = big_graph();
  PinRows rows;
  fill_node_pin_rows(graph.nodes, graph, {}, rows);
  NodePositions positions = node_positions(graph);
  for (auto _ : bench) {
    auto hit = hovered_wire(graph, rows, positions, {3450, 1000});
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_HoveredWire)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
