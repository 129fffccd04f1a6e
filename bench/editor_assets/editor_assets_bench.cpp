// The Assets view's per-frame work over a big project: highlight_code over a 5,000-line
// script, one frame of the script view over long scripts, and one frame of the category
// list (collecting, searching and drawing the tiles) over 10k project files.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>

#include "../editor_headless.hpp"
#include "zub/editor/assets/assets_view.hpp"
#include "zub/editor/assets/code_view.hpp"
#include "zub/editor/ui/search.hpp"

using namespace zub;
using namespace zub::editor;

namespace {

constexpr int script_lines = 5000;
constexpr int file_count = 10000;

std::string big_script(int script_lines = script_lines) {
  const char* lines[] = {
      "CREATE Player[ FLOAT speed: 4.5, STRING name: \"hero\" ]",
      "  IF Input.pressed(\"jump\") AND NOT THIS.falling",
      "    Transform.translate(THIS, [0, speed * Time.delta, 0])  # climb",
      "  LOOP i IN 0..10",
      "    Log.info('step ' + i)",
      "  ELSE",
      "    WAIT 0.25",
  };
  std::string out;
  for (int i = 0; i < script_lines; ++i) {
    out += lines[i % 7];
    out += '\n';
  }
  return out;
}

void BM_HighlightCode(benchmark::State& bench) {
  const std::string text = big_script();
  for (auto _ : bench) {
    assets::CodeLayout layout = assets::highlight_code(text, true);
    benchmark::DoNotOptimize(layout.runs.data());
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * text.size()));
}
BENCHMARK(BM_HighlightCode)->Unit(benchmark::kMicrosecond);

// One frame of the script view in a window of its own.
void view_frame(bench::HeadlessUi& h, assets::TextDocument& doc) {
  h.new_frame();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({900, 700});
  ImGui::Begin("preview", nullptr, ImGuiWindowFlags_NoDecoration);
  assets::text_document_view(doc);
  ImGui::End();
  ImGui::Render();
}

// One frame of the script view over a long script: only what shows should cost, with
// the pointer still or moving over the code, read or in the editing layout, shown or
// clicked into (the field then holds the focus). 720,000 lines is a 30 MB script.
void BM_CodeViewFrame(benchmark::State& bench) {
  bench::HeadlessUi h;
  assets::TextDocument doc;
  doc.mode = 2;
  doc.text = big_script(static_cast<int>(bench.range(0)));
  const bool moving = bench.range(1) != 0;
  doc.editing = bench.range(2) != 0;
  if (bench.range(3) != 0) {
    h.ctx.input.pointer_moved({400, 300});
    view_frame(h, doc);
    view_frame(h, doc);
    h.ctx.input.pointer_pressed(0, {400, 300}, 1, h.time);
    view_frame(h, doc);
    h.ctx.input.pointer_released(0, {400, 300}, h.time);
    view_frame(h, doc);
    if (ImGui::GetActiveID() == 0) bench.SkipWithError("the field did not take the focus");
  }
  float x = 300;
  for (auto _ : bench) {
    if (moving) h.ctx.input.pointer_moved({x = x > 600 ? 300 : x + 7, 350});
    view_frame(h, doc);
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * doc.text.size()));
}
BENCHMARK(BM_CodeViewFrame)
    ->ArgNames({"lines", "moving", "editing", "focused"})
    ->ArgsProduct({{5000, 100000, 720000}, {0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

struct BigProject {
  std::filesystem::path folder;
  EditorState state = new_editor_world();
  BigProject() {
    folder = std::filesystem::temp_directory_path() / ("zub_bench_assets_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "zub.project") << "[project]\ntitle = \"Bench\"\n";
    if (auto opened = state.open_project(folder); !opened) std::abort();
    const char* exts[] = {".png", ".wav", ".zscene", ".x", ".obj", ".json", ".zfab"};
    state.project_files.clear();
    for (int i = 0; i < file_count; ++i)
      state.project_files.push_back("assets/folder" + std::to_string(i % 50) + "/file_" + std::to_string(i) +
                                    exts[i % 7]);
    std::sort(state.project_files.begin(), state.project_files.end());
  }
  ~BigProject() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

void BM_CategoryListFrame(benchmark::State& bench, const char* query) {
  bench::HeadlessUi h;
  BigProject project;
  EditorUi ui = new_editor_ui({}, {});
  ui.search_query = query;
  for (auto _ : bench) {
    h.new_frame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({250, 800});
    ImGui::Begin("left", nullptr, ImGuiWindowFlags_NoDecoration);
    assets::assets_view(project.state, ui);
    ImGui::End();
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
}
BENCHMARK_CAPTURE(BM_CategoryListFrame, all, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CategoryListFrame, search_sounds, "sounds")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CategoryListFrame, search_rare, "file_9999")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CategoryListFrame, search_nothing, "zebra")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
