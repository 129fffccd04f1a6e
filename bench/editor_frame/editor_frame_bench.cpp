// The editor with a 1000-entity scene: processor time of one build_editor_ui
// (headless ImGui), and whole idle frames of the real window at 1480 x 900 on the
// software device (run under xvfb-run; without a display that part is skipped);
// and the courtyard sample in Play in a 1600 x 900 window against the player's
// frame of that sample at the size of the editor's view, interleaved.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "zub/editor/shell/editor_app.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/ui/kept_layer.hpp"
#include "../editor_headless.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/theme.hpp"
#include "../interleaved_frames.hpp"
#include "game_world.hpp"
#include "zub/graphics/onetime.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/render/upload.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

using namespace zub;
using namespace zub::editor;

namespace {

constexpr int entity_count = 1000;

// Lays the objects out in rows of 40, 1.5 units apart, so 1000 of them fill 25 rows. Object 999
// has column 39 and row 24, which puts it at x = 39 * 1.5 - 30 = 28.5 and z = -36.
void fill_scene(EditorState& s) {
  for (int i = 0; i < entity_count; ++i) {
    Entity e = s.add_object(static_cast<std::uint8_t>(i % 3), std::nullopt);
    if (auto tr = s.world().get_mut<scene::Transform>(e))
      tr->translation = {float(i % 40) * 1.5f - 30.0f, 0.5f, -float(i / 40) * 1.5f};
  }
  // The measured frames start with nothing selected.
  s.selected.reset();
  s.sync_history(true);
}

// The state, the interface and the layout are built once and live across iterations, so what one
// frame leaves in them is there for the next; building the scene stays outside the timing.
void BM_BuildEditorUi(benchmark::State& bench) {
  editor::bench::HeadlessUi headless;
  EditorState state = new_editor_world();
  fill_scene(state);
  EditorUi ui = new_editor_ui({}, {});
  state.console_open = true;
  FrameLayout layout;
  for (auto _ : bench) {
    headless.new_frame();
    build_editor_ui(state, ui, layout);
    ui::render_draw_data();  // as the editor ends a frame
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
  // The main window exists only after this call; if it is still null, exit_error may hold the
  // reason, so both are looked at before any frame is drawn.
  resume(*app);
  if (!app->main_window) {
    bench.SkipWithError(app->exit_error ? app->exit_error->chain().c_str() : "no window");
    return;
  }
  for (int i = 0; i < 3; ++i) editor_frame(*app);  // textures, pipelines and the view target
  for (auto _ : bench) {
    editor_frame(*app);
    // A failed frame ends the loop at once but still reaches the teardown below.
    if (app->exit_error) {
      bench.SkipWithError(app->exit_error->chain().c_str());
      break;
    }
  }
  // kIsRate divides the count by the measured time, which is wall clock here because of
  // UseRealTime: 300 iterations in 3 s show as 100 fps.
  bench.counters["fps"] = benchmark::Counter(double(bench.iterations()), benchmark::Counter::kIsRate);
  teardown(*app);
}
BENCHMARK(BM_IdleEditorFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Set by the Play benchmark and printed by main once all benchmarks are done; stays empty when
// that benchmark is skipped or filtered out.
std::optional<zub::bench::InterleavedFrames> play_frames;
std::string play_load;
std::uint32_t play_width = 0, play_height = 0;

// The player's frame of its own world on the editor's device: the game's update, the
// upload and the scene with its interface overlay into a target of `w` x `h`, waited for.
struct PlayerFrame {
  // Borrowed from the editor's main window, so this struct has to be destroyed before the editor
  // is torn down.
  graphics::Gfx& gfx;
  core::App app;
  std::optional<render::VulkanRenderer> renderer;
  std::optional<graphics::GpuImage> image;
  std::uint64_t frame_index = 0;
  // True until the first frame has been submitted, while the image has no defined layout yet.
  bool fresh = true;

  // Takes over the app and throws if the renderer or the image can't be made, so frame() and the
  // destructor may dereference both without a check.
  PlayerFrame(graphics::Gfx& g, core::App a, std::uint32_t w, std::uint32_t h) : gfx(g), app(std::move(a)) {
    auto r = render::create_renderer(gfx);
    if (!r) throw std::runtime_error(r.error().chain());
    renderer = std::move(*r);
    auto made = graphics::create_image(gfx, w, h, VK_FORMAT_R8G8B8A8_SRGB, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                                       VK_SAMPLE_COUNT_1_BIT, "player bench target");
    if (!made) throw std::runtime_error(made.error().chain());
    image = *made;
  }
  ~PlayerFrame() {
    // Vulkan forbids destroying objects the device still uses, so the wait comes before the image
    // and the renderer go.
    vkDeviceWaitIdle(gfx.device);
    graphics::destroy_image(gfx, *image);
    render::destroy_renderer(*renderer, gfx);
    player::stop_game(app);
  }
  Result<void> frame() {
    // A fixed step: the game advances by 1/60 s a frame however long the frame really took.
    core::run_frame(app, 1.0f / 60.0f);
    render::upload_scene(*renderer, gfx, app.world);
    const float aspect = float(image->width) / float(image->height);
    render::SceneView view = render::active_camera_view(app.world, aspect).value_or(render::default_scene_view(aspect));
    view.time = static_cast<float>(app.world.get_resource<core::Time>()->elapsed);
    render::FrameTarget target{image->handle, image->view, image->width, image->height, VK_FORMAT_R8G8B8A8_SRGB};
    // Filled in from inside the recording callback, so a drawing error can be told apart from a
    // failed submission, which is returned first.
    Result<void> drawn;
    auto ran = graphics::submit_now(gfx, [&](VkCommandBuffer cmd) {
      // The first frame starts from UNDEFINED, which lets the old contents be dropped. Later ones
      // keep the layout, and the barrier only orders this frame's colour writes after the previous
      // frame's.
      graphics::image_barrier(gfx, cmd, image->handle, VK_IMAGE_ASPECT_COLOR_BIT,
                              fresh ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                              VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                              VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                              VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
      drawn = render::render_frame(*renderer, gfx, cmd, frame_index, target, view, app.world);
      // The overlay is recorded only if the scene was. Its index alternates between 0 and 1, so
      // frame 5 passes 1.
      if (drawn) drawn = render::draw_ui_overlay(*renderer, gfx, cmd, frame_index & 1, target, app.world);
    });
    fresh = false;
    ++frame_index;
    if (!ran) return ran;
    return drawn;
  }
};

// Both variants run on the same device and at the same view size, so the ratio compares the
// frames' work and not the setup.
void BM_PlayEditorFrameAgainstPlayer(benchmark::State& bench) {
  if (!std::getenv("DISPLAY")) {
    bench.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const std::filesystem::path folder = std::filesystem::path(ZUB_SOURCE_DIR) / "samples" / "courtyard";
  auto app = make_editor_app({}, folder, new_editor_world(), new_editor_ui({}, {}));
  resume(*app);
  if (!app->main_window) {
    bench.SkipWithError(app->exit_error ? app->exit_error->chain().c_str() : "no window");
    return;
  }
  // The window as a user sized it; the resize reaches the swapchain through the events.
  SDL_SetWindowSize(app->main_window->window->sdl(), 1600, 900);
  // The editor's own event loop isn't running here, so pending events are handed over by hand
  // before each editor frame.
  auto pump = [&] {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(*app, e);
  };
  for (int i = 0; i < 5; ++i) {
    pump();
    editor_frame(*app);
  }
  start_play(app->state, app->ui);
  for (int i = 0; i < 5; ++i) {
    pump();
    editor_frame(*app);
  }
  if (app->exit_error) {
    bench.SkipWithError(app->exit_error->chain().c_str());
    return;
  }
  // Read after the resize and the first Play frames; the player's target keeps this size for the
  // whole run.
  play_width = app->ui.viewport_size[0], play_height = app->ui.viewport_size[1];
  // The folder is opened a second time to give the player a world of its own, apart from the one
  // the editor is playing.
  auto project = resource::open_project_folder(folder);
  if (!project) throw std::runtime_error(project.error().chain());
  auto built = player::build_game_world(*project);
  if (!built) throw std::runtime_error(built.error().chain());
  scene::propagate_transforms(built->world);
  std::optional<PlayerFrame> player;
  player.emplace(*app->main_window->gfx, std::move(*built), play_width, play_height);
  std::optional<Error> failed;
  // Variant 0 is the player and 1 the editor. Only the first error is kept, and it is reported
  // after the run.
  auto frame_of = [&](size_t variant) {
    if (variant == 0) {
      if (auto done = player->frame(); !done && !failed) failed = done.error();
      return;
    }
    pump();
    editor_frame(*app);
    if (app->exit_error && !failed) failed = *app->exit_error;
  };
  size_t current = 0;
  const std::string load_before = zub::bench::load_average();
  // Runs once, as Iterations(1) asks: the interleaving does its own timing, so the library's
  // figure covers the whole comparison and not one frame.
  for (auto _ : bench)
    play_frames = zub::bench::interleave_frames(
        2, 8, 3, 3, [&](size_t v) { current = v; }, [&] { frame_of(current); });
  play_load = load_before + " -> " + zub::bench::load_average();
  if (failed) bench.SkipWithError(failed->chain().c_str());
  // The player goes first, since its destructor still needs the device of the editor's window.
  player.reset();
  if (app->main_window) teardown(*app);
}
BENCHMARK(BM_PlayEditorFrameAgainstPlayer)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Written out in place of BENCHMARK_MAIN so that the Play comparison can be printed after the
// library's own report.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (play_frames) {
    std::printf("courtyard in Play, editor window 1600x900, view %ux%u, load average %s:\n", play_width, play_height,
                play_load.c_str());
    // Variant 1 over variant 0: a ratio above 1 means the editor's frame is the slower one.
    zub::bench::print_ratio("editor Play frame against the player's frame", *play_frames, 1, 0);
  }
  return 0;
}
