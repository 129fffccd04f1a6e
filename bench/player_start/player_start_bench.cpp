// The player's whole start of the scene benchmarks' scene (a collider on every third
// entity, a script on every tenth): `zub-player --screenshot` as a process, from its
// exec until the first frame is drawn and written, in turns with the editor's open of
// the same scene in this process. "player/editor" is the ratio of the player's time to
// the open alone ("editor open ms"); "player/editor frame" to the open and the first
// frame the editor then shows ("editor open+frame ms"): its interface built (headless
// UI; "editor frame interface ms") and the scene drawn into the Scene View's picture on
// the software device, waited for. The editor's device and renderer are up before, as in a running editor. The
// player's time includes the process start and the graphics device's, which a
// one-entity scene shows ("player floor ms"). ZUB_PLAYER in the environment names
// another player to time (two builds compared in turns); the built one otherwise.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../editor_headless.hpp"
#include "../run_program.hpp"
#include "../scene_documents.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/shell/editor_camera.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/ui/kept_layer.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/onetime.hpp"
#include "zub/graphics/resources.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/upload.hpp"
#include "zub/render/vulkan.hpp"

namespace fs = std::filesystem;
using namespace zub;

namespace {

// A scene project with the script the scene names; the texture is left out, which the
// player and the editor both report and go on without.
struct Project {
  fs::path folder;
  explicit Project(std::uint32_t count) {
    folder = fs::temp_directory_path() / ("zub_bench_player_start_" + std::to_string(::getpid()) + "_" + std::to_string(count));
    fs::create_directories(folder / "scripts");
    std::ofstream(folder / "zub.project") << "[project]\ntitle = \"Bench\"\nmain_scene = \"main.zscene\"\n";
    std::ofstream(folder / "main.zscene", std::ios::binary) << *gamesys::write_scene_file(bench::make_bench_scene(count));
    std::ofstream(folder / "scripts/mover.zx") << "CREATE Mover[\n  FLOAT T: 0\n  CREATE Update(FLOAT dt)[\n    T: T + dt\n  ]\n]\n";
  }
  ~Project() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  bench::Run start_player() const {
    const char* other = std::getenv("ZUB_PLAYER");
    const std::string player = other && *other ? other : ZUB_PLAYER;
    return bench::run({player, "--screenshot", (folder / "shot.png").string(), "--frames", "1"}, folder);
  }
};

// The frame the editor shows once a scene is open: its interface, then the Scene View's
// picture drawn by the editor's renderer and waited for.
class EditorFrame {
 public:
  Result<void> start() {
    auto made = graphics::create_gfx(std::nullopt, "zub bench");
    if (!made) return std::unexpected(made.error());
    gfx_ = std::move(*made);
    auto r = render::create_renderer(*gfx_);
    if (!r) return std::unexpected(r.error());
    renderer_ = std::move(*r);
    return {};
  }
  ~EditorFrame() {
    if (!gfx_) return;
    vkDeviceWaitIdle(gfx_->device);
    if (image_) graphics::destroy_image(*gfx_, *image_);
    if (renderer_) render::destroy_renderer(*renderer_, *gfx_);
  }
  Result<void> frame(editor::EditorState& s, editor::EditorUi& ui) {
    const auto t0 = std::chrono::steady_clock::now();
    headless_.new_frame();
    editor::build_editor_ui(s, ui, layout_);
    editor::ui::render_draw_data();
    interface_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::uint32_t w = ui.viewport_size[0], h = ui.viewport_size[1];
    if (w == 0 || h == 0) return fail("the editor laid out no Scene View");
    if (!image_ || image_->width != w || image_->height != h) {
      vkDeviceWaitIdle(gfx_->device);
      if (image_) graphics::destroy_image(*gfx_, *image_);
      image_.reset();
      auto made = graphics::create_image(*gfx_, w, h, VK_FORMAT_R8G8B8A8_SRGB,
                                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                         VK_SAMPLE_COUNT_1_BIT, "bench scene view");
      if (!made) return std::unexpected(made.error());
      image_ = *made;
      fresh_ = true;
    }
    render::upload_scene(*renderer_, *gfx_, s.world());
    render::SceneView view = editor::editor_viewport_scene_view(s, float(w) / float(h));
    render::FrameTarget target{image_->handle, image_->view, w, h, VK_FORMAT_R8G8B8A8_SRGB};
    Result<void> drawn;
    auto ran = graphics::submit_now(*gfx_, [&](VkCommandBuffer cmd) {
      graphics::image_barrier(*gfx_, cmd, image_->handle, VK_IMAGE_ASPECT_COLOR_BIT,
                              fresh_ ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                              VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                              VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                              VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
      drawn = render::render_frame(*renderer_, *gfx_, cmd, frame_index_, target, view, s.world());
    });
    fresh_ = false;
    ++frame_index_;
    if (!ran) return ran;
    return drawn;
  }
  double interface_seconds = 0;  // of the last frame, its interface alone

 private:
  editor::bench::HeadlessUi headless_;
  editor::FrameLayout layout_;
  std::unique_ptr<graphics::Gfx> gfx_;
  std::optional<render::VulkanRenderer> renderer_;
  std::optional<graphics::GpuImage> image_;
  std::uint64_t frame_index_ = 0;
  bool fresh_ = true;
};

void BM_PlayerStartVsEditorOpen(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  Project project(count), floor(1);
  editor::EditorState editor = editor::new_editor_world();
  zub::editor::EditorUi ui = editor::new_editor_ui({}, {});
  if (auto opened = editor.open_project(project.folder); !opened) {
    state.SkipWithError("the project did not open");
    return;
  }
  EditorFrame shown;
  if (auto started = shown.start(); !started) {
    state.SkipWithError(started.error().chain().c_str());
    return;
  }
  // The editor's window as it stands before a scene is opened: panels laid out, pipelines made.
  for (int i = 0; i < 3; ++i)
    if (auto drawn = shown.frame(editor, ui); !drawn) {
      state.SkipWithError(drawn.error().chain().c_str());
      return;
    }
  double player = 0, player_floor = 0, open = 0, open_frame = 0, interface = 0;
  for (auto _ : state) {
    bench::Run started = project.start_player();
    if (started.status != 0) {
      state.SkipWithError("the player failed");
      return;
    }
    player += started.seconds;
    player_floor += floor.start_player().seconds;
    auto t0 = std::chrono::steady_clock::now();
    if (auto opened = zub::editor::change_open_scene(editor, ui, "main.zscene", zub::editor::SceneChange::reload); !opened) {
      state.SkipWithError("the scene did not open");
      return;
    }
    auto t1 = std::chrono::steady_clock::now();
    if (auto drawn = shown.frame(editor, ui); !drawn) {
      state.SkipWithError(drawn.error().chain().c_str());
      return;
    }
    auto t2 = std::chrono::steady_clock::now();
    open += std::chrono::duration<double>(t1 - t0).count();
    open_frame += std::chrono::duration<double>(t2 - t0).count();
    interface += shown.interface_seconds;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["player start ms"] = player / n * 1e3;
  state.counters["player floor ms"] = player_floor / n * 1e3;
  state.counters["editor open ms"] = open / n * 1e3;
  state.counters["editor open+frame ms"] = open_frame / n * 1e3;
  state.counters["editor frame interface ms"] = interface / n * 1e3;
  state.counters["player/editor"] = player / open;
  state.counters["player/editor frame"] = player / open_frame;
}
BENCHMARK(BM_PlayerStartVsEditorOpen)
    ->Arg(50000)
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
