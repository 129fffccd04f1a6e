// One Scene View frame of gizmo work over 1,000 cameras, lights and sound sources
// (the scene gizmos drawn, the move gizmo picked under the pointer and drawn), and the
// simplification of a 10,000-point stroke.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>

#include "../editor_headless.hpp"
#include "zub/editor/viewport/move_gizmo.hpp"
#include "zub/editor/viewport/path_sketch.hpp"
#include "zub/editor/viewport/scene_gizmos.hpp"
#include "zub/scene/hierarchy.hpp"

using namespace zub;
using namespace zub::editor;
using namespace zub::editor::viewport;

namespace {

// A 10 × 10 × 10 block of objects in front of the camera, kinds taken in turn.
void fill(EditorState& s) {
  const std::uint8_t kinds[] = {10, 12, 14};
  for (int i = 0; i < 1000; ++i) {
    Entity e = s.add_object(kinds[i % 3], std::nullopt);
    if (auto t = s.world().get_mut<scene::Transform>(e)) t->translation = {float(i % 10) - 4.5f, float(i / 10 % 10) - 4.5f, -float(i / 100) * 2};
  }
  scene::propagate_transforms(s.world());
  s.selected = s.world().entities_with<scene::Transform>().front();
}

void BM_GizmoFrame(benchmark::State& bench) {
  bench::HeadlessUi h;
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // as the editor's painter
  EditorState s = new_editor_world();
  fill(s);
  EditorCamera cam;
  cam.target = {0, 0, -9};
  cam.distance = 30;
  const UiRect rect{{0, 0}, {1200, 800}};
  const ViewContext v = make_view_context(rect, editor_scene_view(cam, 1.5f));
  GizmoDrag drag;
  for (auto _ : bench) {
    h.new_frame();
    ImGui::Begin("view");
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    draw_scene_gizmos(dl, s, v, false);
    if (auto target = gizmo_target(s)) benchmark::DoNotOptimize(pick_gizmo_handle(v, target->second, false, {600, 400}));
    draw_move_gizmo(dl, drag, s, v, false);
    benchmark::DoNotOptimize(move_gizmo_axis_handles(s, v));
    ImGui::End();
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
}
BENCHMARK(BM_GizmoFrame)->Unit(benchmark::kMicrosecond);

// A hand-drawn loop: a wobbling spiral sampled every few centimetres.
void BM_SimplifyStroke(benchmark::State& bench) {
  std::vector<Vec3> stroke;
  for (int i = 0; i < 10000; ++i) {
    float t = float(i) * 0.002f;
    stroke.push_back({std::cos(t * 6) * (3 + t), std::sin(t * 17) * 0.02f + t * 0.3f, std::sin(t * 6) * (3 + t)});
  }
  std::size_t kept = 0;
  for (auto _ : bench) {
    auto out = simplify_stroke(stroke, stroke_tolerance(10));
    kept = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  bench.counters["kept"] = double(kept);
}
BENCHMARK(BM_SimplifyStroke)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
