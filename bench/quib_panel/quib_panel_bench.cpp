// One frame of the assistant panel showing a 50-turn conversation: prose, x code
// blocks with their checks and action rows, and a Diagram card. Every frame splits and
// parses every reply again, as the panel does; reported as microseconds per frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <fmt/format.h>

#include "../editor_headless.hpp"
#include "zub/editor/quib/panel.hpp"

using namespace zub;
using namespace zub::editor;

namespace {

constexpr std::string_view diagram_reply =
    "Here is a Diagram for the door:\n\n```json\n"
    R"({"nodes":[{"id":1,"kind":{"type":"OnStart"}},{"id":2,"kind":{"type":"SetVisible"}},)"
    R"({"id":3,"kind":{"type":"GetSelf"}}],"links":[{"from":{"node":1,"pin":"then"},"to":{"node":2,"pin":"exec"}}],"next_id":3})"
    "\n```\n";

std::string code_reply(int i) {
  return fmt::format(
      "Sure! **Step {}**: attach this script to the _player_ and press Play.\n\n"
      "- it reads the `speed` field\n- it moves with WASD\n\n"
      "```x\nCREATE Player{}[\n  FLOAT speed: 4.5\n  FUNCTION update(FLOAT dt)[\n    DISPLAY \"moving\"\n  ]\n]\n```\n\n"
      "See [the guide](https://zub.dev/docs) for more.",
      i, i);
}

void BM_QuibPanel50Turns(benchmark::State& bench) {
  bench::HeadlessUi headless;
  EditorState state = new_editor_world();
  QuibPanel& panel = state.assistant;
  // A worker that never reaches the network: the frame below only draws.
  panel.worker = ::zub::quib::new_quib_worker(::zub::quib::new_quib_client("http://127.0.0.1:9", std::nullopt));
  panel.sign_in = sign_in::Active{};
  panel.online = true;
  auto& turns = panel.conversations["buddy"];
  for (int i = 0; i < 25; ++i) {
    turns.push_back(ChatTurn{std::nullopt, fmt::format("How do I make step {} work?", i), std::nullopt, ChatRole::User});
    turns.push_back(ChatTurn{3, i == 12 ? std::string(diagram_reply) : code_reply(i), std::nullopt, ChatRole::Assistant});
  }
  for (auto _ : bench) {
    headless.new_frame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({900, 800});
    ImGui::Begin("quib", nullptr, ImGuiWindowFlags_NoDecoration);
    editor::quib::quib_panel_update(state, panel);
    ImGui::End();
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
}
BENCHMARK(BM_QuibPanel50Turns)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
