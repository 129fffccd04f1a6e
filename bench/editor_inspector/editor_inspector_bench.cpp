// One frame of the inspector panel in a headless UI: an entity that carries every
// built-in component; a 1025 x 1025 terrain; a Model section whose model file is a
// ".zmodel" manifest, which the section reads again every frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>

#include "../editor_headless.hpp"
#include "zub/editor/inspector/component_menu.hpp"
#include "zub/editor/inspector/inspector.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

using namespace zub;
using namespace zub::editor;
using namespace zub::gamesys;

namespace {

// Runs one complete ImGui frame around the panel: new_frame opens it, Render closes it and builds
// the draw data. Both benchmarks above all share this path, so the setup each does before its loop
// stays out of the measured time.
void inspector_frame(bench::HeadlessUi& h, EditorState& state, Entity e) {
  h.new_frame();
  // Position and size apply to the next Begin only, so they are set again each frame; the panel
  // thus gets the same 360 x 900 area every time.
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({360, 900});
  ImGui::Begin("inspector", nullptr, ImGuiWindowFlags_NoDecoration);
  inspector::inspector_panel(state, e, {}, {}, false);
  ImGui::End();
  ImGui::Render();
  // The draw data is valid only after Render and until the next NewFrame. Reading the vertex count
  // here keeps the frame's result in use.
  benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
}

void BM_InspectorAllComponents(benchmark::State& bench) {
  // Declared before the state, so it is destroyed after it and the ImGui context outlives
  // everything the benchmark builds.
  bench::HeadlessUi h;
  EditorState state = new_editor_world();
  World& w = state.world();
  Entity e = scene::spawn_with_transform(w, "Everything", scene::Transform{});
  w.insert(e, Model{});
  w.insert(e, Sprite{});
  w.insert(e, particles::ParticleEmitter{});
  w.insert(e, fog::FogEmitter{});
  w.insert(e, Camera{});
  w.insert(e, InterfaceAttachment{"ui/hud.xui"});
  Light light;
  light.shadow.technique = ShadowTechnique::Volume;
  w.insert(e, light);
  w.insert(e, shadow::ShadowCaster{});
  w.insert(e, shadow::ShadowSettings{});
  w.insert(e, inspector::new_terrain());
  w.insert(e, inspector::fitted_collider(0));
  w.insert(e, physics::RigidBody{});
  w.insert(e, physics::PathFollow{});
  w.insert(e, audio::AudioSource{});
  post::PostVolume volume;
  volume.effects.fog.mode = post::Override::On;
  volume.effects.color.mode = post::Override::On;
  w.insert(e, volume);
  w.insert(e, bridge::Diagram{"diagrams/logic.zdiagram"});
  w.insert(e, Script{"scripts/enemy.x", {}});
  rig::Rig rig;
  rig.clips = {rig::RigClip{}};
  rig.poses = {rig::RigPose{.name = "Rest"}};
  w.insert(e, rig);
  state.selected = e;
  for (auto _ : bench) inspector_frame(h, state, e);
}
BENCHMARK(BM_InspectorAllComponents)->Unit(benchmark::kMillisecond);

void BM_InspectorTerrain1025(benchmark::State& bench) {
  bench::HeadlessUi h;
  EditorState state = new_editor_world();
  Entity e = scene::spawn_with_transform(state.world(), "Land", scene::Transform{});
  terrain::Terrain t;
  t.resolution = 1025;
  // One height per grid sample, so the length must be the resolution squared: 1025 * 1025 =
  // 1,050,625 floats, all 0.5, which makes the land flat.
  t.heights.assign(1025 * 1025, 0.5f);
  state.world().insert(e, t);
  state.selected = e;
  for (auto _ : bench) inspector_frame(h, state, e);
}
BENCHMARK(BM_InspectorTerrain1025)->Unit(benchmark::kMillisecond);

void BM_InspectorModelFromZmodel(benchmark::State& bench) {
  namespace fs = std::filesystem;
  // The folder name is fixed, so a run that follows an interrupted one reuses the folder and
  // overwrites its manifest.
  const fs::path root = fs::temp_directory_path() / "zub_bench_inspector_model";
  fs::create_directories(root / "models");
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the
  // manifest is whole on disk before the first frame. Its single clip starts at frame 0 and spans
  // 1 frame, matching the one entry in "frames".
  std::ofstream(root / "models/ship.zmodel")
      << R"({"materials": [{"color": [1, 1, 1, 1], "roughness": 0.5, "metallic": 0, "emission": [0, 0, 0]}], )"
         R"("frames": [["frame-0-0.mesh"]], "clips": [{"name": "Idle", "fps": 24.0, "first": 0, "count": 1}], )"
         R"("bounds": [[0, 0, 0], [1, 1, 1]]})";
  bench::HeadlessUi h;
  EditorState state = new_editor_world();
  // Rooted at the temporary folder, because the model below names its file by the relative path
  // "models/ship.zmodel".
  state.world().insert_resource(resource::Resources{root, nullptr});
  Entity e = scene::spawn_with_transform(state.world(), "Ship", scene::Transform{});
  Model m;
  m.mesh_asset = "models/ship.zmodel";
  state.world().insert(e, m);
  state.selected = e;
  for (auto _ : bench) inspector_frame(h, state, e);
  // With an error code, a failed cleanup does not throw and end the run.
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_InspectorModelFromZmodel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
