// The garden sample as the player draws it: its world built and run for a few
// frames, then whole off-screen frames at 640 x 480 and 1280 x 720 on the
// software device.
#include <benchmark/benchmark.h>

#include <memory>

#include "game_world.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/render/upload.hpp"
#include "zub/render/vulkan.hpp"
#include "zub/scene/hierarchy.hpp"

using namespace zub;
using namespace zub::render;

namespace {

// One loaded world, its device and its renderer, built in the constructor and shared by both frame
// sizes, so that only off-screen drawing is timed. Each setup step that fails throws with its
// error chain.
struct Garden {
  std::unique_ptr<graphics::Gfx> gfx;
  std::optional<VulkanRenderer> renderer;
  std::optional<core::App> app;

  Garden() {
    auto project = resource::open_project_folder(std::string(ZUB_SOURCE_DIR) + "/samples/garden");
    if (!project) throw std::runtime_error(project.error().chain());
    auto made = graphics::create_gfx(std::nullopt, "zub garden bench");
    if (!made) throw std::runtime_error(made.error().chain());
    gfx = std::move(*made);
    auto built = player::build_game_world(*project);
    if (!built) throw std::runtime_error(built.error().chain());
    app = std::move(*built);
    // World transforms are worked out before the three frames of 1/60 s run, about 0.05 s of game
    // time. The upload below comes last, so it takes the world as those frames left it.
    scene::propagate_transforms(app->world);
    for (int i = 0; i < 3; ++i) core::run_frame(*app, 1.0f / 60.0f);
    auto r = create_renderer(*gfx);
    if (!r) throw std::runtime_error(r.error().chain());
    renderer = std::move(*r);
    upload_scene(*renderer, *gfx, app->world);
  }
  ~Garden() {
    // Teardown runs against the order of need: destroying the renderer still takes the device, and
    // stopping the game still takes the app, so the device goes last.
    destroy_renderer(*renderer, *gfx);
    renderer.reset();
    player::stop_game(*app);
    app.reset();
    gfx.reset();
  }
};

std::unique_ptr<Garden> the_garden;

Garden& garden() {
  // Built on first use and then kept, because the library may call a benchmark function several
  // times while it settles the iteration count.
  if (!the_garden) the_garden = std::make_unique<Garden>();
  return *the_garden;
}

// Arguments: width, height.
void BM_GardenFrame(benchmark::State& state) {
  Garden& g = garden();
  auto width = static_cast<uint32_t>(state.range(0)), height = static_cast<uint32_t>(state.range(1));
  float aspect = float(width) / float(height);
  // The view is taken once, outside the timed loop, with the aspect of the requested size: 640 x
  // 480 gives 1.33, 1280 x 720 gives 1.78.
  SceneView view = active_camera_view(g.app->world, aspect).value_or(default_scene_view(aspect));
  for (auto _ : state) {
    auto pixels = render_offscreen(*g.renderer, *g.gfx, view, g.app->world, width, height);
    if (!pixels) state.SkipWithError(pixels.error().chain().c_str());
    benchmark::DoNotOptimize(pixels);
  }
  // A rate counter is divided by elapsed time, wall time here because of UseRealTime: 120 frames
  // in 3 s read as 40 fps.
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GardenFrame)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

// The garden goes before the statics its app and device refer to.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  the_garden.reset();
  benchmark::Shutdown();
  return 0;
}
