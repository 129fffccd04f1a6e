// One frame's work of the Objects view and of the search palette over a big project:
// hierarchy rows plus filter (and the tree drawn in a headless frame) over 10k named
// entities; palette collection plus matching over 10k entities and 10k files.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "zub/editor/hierarchy/hierarchy.hpp"
#include "zub/editor/hierarchy/project_search.hpp"
#include "../editor_headless.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/search.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

using namespace zub;
using namespace zub::editor;

namespace {

constexpr int entity_count = 10000;
constexpr int file_count = 10000;

// Roots of ten children each, named "Enemy 17", "Crate 4", ...
void fill(EditorState& s) {
  const char* kinds[] = {"Enemy", "Crate", "Tree", "Lamp", "Rock"};
  World& w = s.world();
  Entity parent{};
  for (int i = 0; i < entity_count; ++i) {
    std::string name = std::string(kinds[i % 5]) + " " + std::to_string(i);
    Entity e = scene::spawn_with_transform(w, name, scene::Transform{});
    if (i % 10 == 0) {
      w.insert(e, scene::RootOrder{static_cast<std::uint32_t>(i / 10)});
      parent = e;
    } else {
      scene::append_child_unchecked(w, e, parent);
    }
  }
  for (int i = 0; i < file_count; ++i)
    s.project_files.push_back("assets/folder" + std::to_string(i % 50) + "/file_" + std::to_string(i) +
                              (i % 3 == 0 ? ".png" : i % 3 == 1 ? ".wav" : ".zscene"));
}

using Headless = bench::HeadlessUi;

void BM_HierarchyRows(benchmark::State& bench, const char* query) {
  EditorState state = new_editor_world();
  fill(state);
  EditorUi ui = new_editor_ui({}, {});
  std::string q = ui::search_query_lower(query);
  for (auto _ : bench) {
    auto rows = hierarchy::hierarchy_rows(state.world(), ui.collapsed_entities, q);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK_CAPTURE(BM_HierarchyRows, all, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HierarchyRows, filter_enemy_7, "enemy 7")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HierarchyRows, filter_nothing, "zebra")->Unit(benchmark::kMicrosecond);

// The whole left-panel frame: rows, filter, the tree drawn and the actions applied.
void BM_HierarchyPanelFrame(benchmark::State& bench, const char* query) {
  Headless h;
  EditorState state = new_editor_world();
  fill(state);
  EditorUi ui = new_editor_ui({}, {});
  ui.search_query = query;
  for (auto _ : bench) {
    h.new_frame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({250, 800});
    ImGui::Begin("left", nullptr, ImGuiWindowFlags_NoDecoration);
    hierarchy::hierarchy_panel(ui, state);
    ImGui::End();
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
}
BENCHMARK_CAPTURE(BM_HierarchyPanelFrame, all, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HierarchyPanelFrame, filter_enemy_7, "enemy 7")->Unit(benchmark::kMicrosecond);

void BM_PaletteCollect(benchmark::State& bench, const char* query) {
  EditorState state = new_editor_world();
  fill(state);
  std::string q = ui::search_query_lower(query);
  for (auto _ : bench) {
    auto results = hierarchy::collect_search_results(state, q, 0, {});
    benchmark::DoNotOptimize(results.data());
  }
}
// Few matches: every entity and file is matched.
BENCHMARK_CAPTURE(BM_PaletteCollect, rare_match, "file_9999")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaletteCollect, no_match, "zebra")->Unit(benchmark::kMicrosecond);
// Many matches: the 30 results are found early.
BENCHMARK_CAPTURE(BM_PaletteCollect, common_match, "e")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
