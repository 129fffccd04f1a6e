#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "game_world.hpp"
#include "graphics_start.hpp"
#include "player.hpp"
#include "zub/engine/sdl_window_input.hpp"
#include "zub/engine/window_input.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/swapchain.hpp"
#include "zub/graphics/window.hpp"
#include "zub/input/input.hpp"
#include "zub/platform/close_signals.hpp"
#include "zub/platform/close_watch.hpp"
#include "zub/core/log.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/render/ui_pass.hpp"
#include "zub/render/upload.hpp"
#include "zub/render/vulkan.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/xui/runtime.hpp"

namespace zub::player {

namespace {

using Clock = std::chrono::steady_clock;

// A quit whose loop did not come round in this long gives up waiting for it.
constexpr std::chrono::seconds held_quit_grace{5};

struct PlayerGraphics {
  std::unique_ptr<graphics::Gfx> gfx;
  std::optional<render::VulkanRenderer> renderer;
  std::optional<graphics::Swapchain> swapchain;
  // What the start beside the game's build could not make, reported where the window's
  // own start would have made it.
  std::optional<Error> gfx_failure;
  std::optional<Error> renderer_failure;
};

class PlayerWindow {
 public:
  // `started`: the device and renderer made already, beside a sealed game's check.
  PlayerWindow(core::App app, WindowSettings settings, PlayerGraphics started = {})
      : app_(std::move(app)), settings_(std::move(settings)), graphics_(std::move(started)) {}
  ~PlayerWindow() { shutdown(); }

  Result<void> run() {
    // The close signals are the player's own, so that one that comes while a frame is
    // held up in the driver still ends the game in time.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    platform::catch_close_signals();
    platform::CloseWatch watch(held_quit_grace, [this] {
      // Read on the watch's thread: only the flag, never the game or the device.
      if (game_ended_.load()) {
        log::get("zub_player")->warn("the quit could not wait for the frame held in the driver; the game ended its run");
        return 0;
      }
      log::get("zub_player")->error("the quit could not wait for the frame held in the driver; the game did not end its run");
      return 1;
    });
    watch_ = &watch;
    if (auto made = create(); !made) {
      shutdown();
      return made;
    }
    while (!quit_) {
      if (platform::take_close_signal()) quit();
      SDL_Event e;
      while (!quit_ && SDL_PollEvent(&e)) handle(e);
      if (quit_) break;
      prepare_next_frame();
      frame();
    }
    shutdown();
    watch_ = nullptr;
    if (error_) return std::unexpected(*error_);
    return {};
  }

 private:
  Result<void> create() {
    auto window = graphics::Window::open(settings_.title, settings_.width, settings_.height);
    if (!window) return std::unexpected(window.error());
    window_.emplace(std::move(*window));
    if (settings_.fullscreen) SDL_SetWindowFullscreen(window_->sdl(), SDL_WINDOW_FULLSCREEN_DESKTOP);
    cursor_window_.emplace(window_->sdl());
    graphics::WindowHandle handle = window_->handle();
    if (graphics_.gfx_failure) return std::unexpected(*graphics_.gfx_failure);
    if (!graphics_.gfx) {
      auto gfx = graphics::create_gfx(handle.kind, settings_.title);
      if (!gfx) return std::unexpected(gfx.error());
      graphics_.gfx = std::move(*gfx);
    }
    auto surface = graphics::create_surface(*graphics_.gfx, handle);
    if (!surface) return std::unexpected(surface.error());
    graphics::Extent size = window_->inner_size();
    auto swapchain = graphics::new_swapchain(*graphics_.gfx, *surface, size.width, size.height, settings_.vsync, false);
    if (!swapchain) {
      vkDestroySurfaceKHR(graphics_.gfx->instance, *surface, nullptr);
      return std::unexpected(swapchain.error());
    }
    graphics_.swapchain.emplace(std::move(*swapchain));
    graphics_.swapchain->keep_waiting = [this] {
      return !platform::close_signal_pending() && !graphics::close_waiting(*window_);
    };
    if (graphics_.renderer_failure) return std::unexpected(*graphics_.renderer_failure);
    if (!graphics_.renderer) {
      auto renderer = render::create_renderer(*graphics_.gfx);
      if (!renderer) return std::unexpected(renderer.error());
      graphics_.renderer.emplace(std::move(*renderer));
    }
    last_frame_ = Clock::now();
    return {};
  }

  void handle(const SDL_Event& e) {
    if (auto event = engine::translate_sdl_event(e)) engine::apply_window_event(app_.world, *event);
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      quit();
      return;
    }
    if (e.type == SDL_MOUSEMOTION) {
      auto input = app_.world.get_resource_mut<input::Input>();
      if (input && input->cursor_locked) {
        input->mouse_delta.x += float(e.motion.xrel);
        input->mouse_delta.y += float(e.motion.yrel);
      }
    }
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && graphics_.swapchain) {
      graphics::Extent size = window_->inner_size();
      graphics_.swapchain->requested_width = size.width;
      graphics_.swapchain->requested_height = size.height;
      graphics_.swapchain->stale = true;
    }
    if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F11 && window_) {
      bool full = (SDL_GetWindowFlags(window_->sdl()) & SDL_WINDOW_FULLSCREEN) != 0;
      SDL_SetWindowFullscreen(window_->sdl(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
  }

  void quit() {
    quit_ = true;
    if (watch_) watch_->asked();
  }

  void prepare_next_frame() {
    if (!window_) return;
    graphics::Extent size = window_->inner_size();
    if (auto input = app_.world.get_resource_mut<input::Input>()) {
      input->screen_size = {float(size.width), float(size.height)};
      input->screen_origin = {0, 0};
    }
    bool focused = (SDL_GetWindowFlags(window_->sdl()) & SDL_WINDOW_INPUT_FOCUS) != 0;
    engine::sync_window_cursor(*cursor_window_, app_.world, focused, cursor_state_);
  }

  void frame() {
    auto now = Clock::now();
    float dt = now > last_frame_ ? std::chrono::duration<float>(now - last_frame_).count() : 0.0f;
    last_frame_ = now;
    graphics::Extent size = window_->inner_size();
    int window_w = 0, window_h = 0;
    SDL_GetWindowSize(window_->sdl(), &window_w, &window_h);
    float scale = window_w > 0 ? float(size.width) / float(window_w) : 1.0f;
    app_.world.insert_resource(xui::ui_viewport(size.width, size.height, scale));

    core::run_frame(app_, dt);

    auto& gfx = *graphics_.gfx;
    auto& renderer = *graphics_.renderer;
    render::upload_scene(renderer, gfx, app_.world);
    auto acquired = graphics::acquire_frame(*graphics_.swapchain, gfx);
    if (!acquired) return fail_frame(acquired.error());
    if (!*acquired) return;  // out of date or no area: try again next time
    const graphics::AcquiredFrame& f = **acquired;
    float aspect = float(f.extent.width) / float(std::max(f.extent.height, 1u));
    render::SceneView view = render::active_camera_view(app_.world, aspect).value_or(render::default_scene_view(aspect));
    view.time = static_cast<float>(app_.world.get_resource<core::Time>()->elapsed);
    render::FrameTarget target{f.image, f.image_view, f.extent.width, f.extent.height, static_cast<uint32_t>(f.format)};
    // The renderer's per-frame slots follow the swapchain's two frames in flight.
    if ((frame_index_ & 1) != f.frame_slot) ++frame_index_;
    if (auto drawn = render::render_frame(renderer, gfx, f.command_buffer, frame_index_, target, view, app_.world); !drawn)
      return fail_frame(drawn.error());
    if (auto ui = render::draw_ui_overlay(renderer, gfx, f.command_buffer, f.frame_slot, target, app_.world); !ui)
      return fail_frame(ui.error());
    if (auto shown = graphics::present_frame(*graphics_.swapchain, gfx, f); !shown) return fail_frame(shown.error());
    ++frame_index_;
  }

  void fail_frame(Error e) {
    error_ = std::move(e);
    quit_ = true;
  }

  void shutdown() {
    if (!stopped_) {
      stop_game(app_);
      stopped_ = true;
      game_ended_.store(true);
    }
    if (graphics_.gfx) {
      vkDeviceWaitIdle(graphics_.gfx->device);
      if (graphics_.renderer) render::destroy_renderer(*graphics_.renderer, *graphics_.gfx);
      graphics_.renderer.reset();
      if (graphics_.swapchain) graphics::destroy_swapchain(*graphics_.swapchain, *graphics_.gfx);
      graphics_.swapchain.reset();
      graphics_.gfx.reset();
    }
    cursor_window_.reset();
    window_.reset();
  }

  core::App app_;
  WindowSettings settings_;
  std::optional<graphics::Window> window_;
  std::optional<engine::SdlCursorWindow> cursor_window_;
  PlayerGraphics graphics_;
  engine::CursorState cursor_state_;
  std::optional<Error> error_;
  Clock::time_point last_frame_ = Clock::now();
  std::uint64_t frame_index_ = 0;
  bool quit_ = false;
  bool stopped_ = false;
  platform::CloseWatch* watch_ = nullptr;  // while `run` goes
  std::atomic<bool> game_ended_{false};  // for the close watch's thread
};

}  // namespace

// SDL's loop reports no exit code of its own, so the run's result is always the
// error stored by the failing step (or none): nothing can replace the real message.
namespace {

Result<void> run_window(core::App app, WindowSettings settings, PlayerGraphics started) {
  core::add_system(app, core::Stage::Startup, "initial_transforms",
                   [](ecs::World& world) { scene::propagate_transforms(world); }, false);
  PlayerWindow window(std::move(app), std::move(settings), std::move(started));
  return window.run();
}

// What the start beside the game made, in the window's hands. The windows the player
// opens are X11's.
PlayerGraphics started_graphics(GraphicsStart& start) {
  MadeGraphics made = start.take();
  PlayerGraphics started;
  if (!made.gfx) {
    started.gfx_failure = made.gfx.error();
    return started;
  }
  started.gfx = std::move(*made.gfx);
  if (*made.renderer) started.renderer.emplace(std::move(**made.renderer));
  else started.renderer_failure = made.renderer->error();
  return started;
}

}  // namespace

Result<void> run_event_loop(core::App app, WindowSettings settings) {
  return run_window(std::move(app), std::move(settings), {});
}

Result<void> run_windowed(GameToRun game) {
  // The device and renderer are made meanwhile: beside a sealed game's check, or beside
  // the build of a game at hand. The window, named and sized by the game, waits for it;
  // a game that does not build opens none and lets the device go unused.
  std::optional<resource::Project> project;
  if (game.at_hand()) {
    auto taken = game.take();
    if (!taken) return std::unexpected(taken.error());
    project.emplace(std::move(*taken));
  }
  // A game at hand has its main scene read before the device's start begins (see
  // read_main_scene).
  std::optional<MainSceneText> main_scene;
  if (project) main_scene = read_main_scene(*project);
  GraphicsStart start(graphics::DisplayKind::Xlib,
                      project ? project->config.project.title : std::string("Zub game"));
  if (!project) {
    auto taken = game.take();
    if (!taken) return std::unexpected(taken.error());
    project.emplace(std::move(*taken));
  }
  auto app = main_scene ? build_game_world(*project, std::move(*main_scene)) : build_game_world(*project);
  if (!app) return std::unexpected(app.error());
  WindowSettings settings = window_settings(project->config);
  return run_window(std::move(*app), std::move(settings), started_graphics(start));
}

}  // namespace zub::player
