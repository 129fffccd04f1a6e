// The editor with a 1000-entity scene: processor time of one build_editor_ui
// (headless ImGui), and whole idle frames of the real window at 1480 x 900 on the
// software device (run under xvfb-run; without a display that part is skipped).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>

#include "zub/editor/shell/editor_app.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "../editor_headless.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/scene/components.hpp"

using namespace zub;
using namespace zub::editor;

namespace {

constexpr int entity_count = 1000;

void fill_scene(EditorState& s) {
  for (int i = 0; i < entity_count; ++i) {
    Entity e = s.add_object(static_cast<std::uint8_t>(i % 3), std::nullopt);
    if (auto tr = s.world().get_mut<scene::Transform>(e))
      tr->translation = {float(i % 40) * 1.5f - 30.0f, 0.5f, -float(i / 40) * 1.5f};
  }
  s.selected.reset();
  s.sync_history(true);
}

void BM_BuildEditorUi(benchmark::State& bench) {
  bench::HeadlessUi headless;
  EditorState state = new_editor_world();
  fill_scene(state);
  EditorUi ui = new_editor_ui({}, {});
  state.console_open = true;
  FrameLayout layout;
  for (auto _ : bench) {
    headless.new_frame();
    build_editor_ui(state, ui, layout);
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
}
BENCHMARK(BM_BuildEditorUi)->Unit(benchmark::kMicrosecond);

void BM_IdleEditorFrame(benchmark::State& bench) {
  if (!std::getenv("DISPLAY")) {
    bench.SkipWithError("no display: run under xvfb-run");
    return;
  }
  auto app = make_editor_app({}, std::nullopt, new_editor_world(), new_editor_ui({}, {}));
  fill_scene(app->state);
  app->state.project.reset();
  resume(*app);
  if (!app->main_window) {
    bench.SkipWithError(app->exit_error ? app->exit_error->chain().c_str() : "no window");
    return;
  }
  for (int i = 0; i < 3; ++i) editor_frame(*app);  // textures, pipelines and the view target
  for (auto _ : bench) {
    editor_frame(*app);
    if (app->exit_error) {
      bench.SkipWithError(app->exit_error->chain().c_str());
      break;
    }
  }
  bench.counters["fps"] = benchmark::Counter(double(bench.iterations()), benchmark::Counter::kIsRate);
  teardown(*app);
}
BENCHMARK(BM_IdleEditorFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
