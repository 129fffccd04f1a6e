// Drawing a full Console (1000 lines, the Console's limit, every one wrapping in a
// 700-point card; a fifth of them errors with the assistant button): processor
// time of one headless ImGui frame, reported as ms per frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <fmt/format.h>

#include "zub/editor/shell/console_lines.hpp"
#include "../editor_headless.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/theme.hpp"

using namespace zub;
using namespace zub::editor;

namespace {

void BM_ConsoleOf1000WrappedLines(benchmark::State& bench) {
  bench::HeadlessUi headless;
  EditorState state = new_editor_world();
  core::Console console;
  for (int i = 0; i < 1000; ++i)
    console.lines.push_back(core::ConsoleLine{
        i % 3 == 0 ? "debug" : "x",
        fmt::format("line {}: the player reached checkpoint {} with {} coins and the timer still running, so the "
                    "score goes on counting",
                    i, i % 17, i * 3),
        static_cast<core::ConsoleLevel>(i % 5 == 0 ? 2 : i % 5 == 1 ? 1 : 0)});
  std::optional<std::string> prompt;
  for (auto _ : bench) {
    headless.new_frame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({700, 300});
    ImGui::Begin("console", nullptr, ImGuiWindowFlags_NoDecoration);
    console_lines(console, state, prompt);
    ImGui::End();
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
}
BENCHMARK(BM_ConsoleOf1000WrappedLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
