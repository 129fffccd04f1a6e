// The window event handler: set-up on the first resume, event routing, the close
// sequence and teardown; and the SDL loop that drives them.
#include "zub/editor/shell/editor_app.hpp"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include <stb/stb_image_write.h>

#include "zub/core/log.hpp"
#include "zub/editor/export/export_window.hpp"
#include "zub/editor/hook_host/hook_panel.hpp"
#include "zub/editor/hook_host/hook_registry.hpp"
#include "zub/editor/interface_editor/canvas.hpp"
#include "zub/editor/panel_helpers.hpp"
#include "zub/editor/rig_tools/rig_mode.hpp"
#include "zub/platform/close_signals.hpp"
#include "zub/platform/close_watch.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/editor/shell/editor_main.hpp"
#include "zub/editor/shell/recovery.hpp"
#include "zub/editor/shell/requests.hpp"
#include "zub/editor/shell/settings.hpp"
#include "zub/editor/shell/window_icon.hpp"
#include "zub/editor/ui/io_setup.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/gamesys/terrain.hpp"
#include "zub/input/input.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor {

namespace {

auto logger() { return zub::log::get("zub_editor"); }

constexpr std::uint8_t terrain_kind = 13;

// Sprites of the interface canvas become textures of the main window's painter. A
// texture is freed when its cache entry goes, unless the uploader (and with it the
// painter) has gone first.
void install_sprite_uploader(EditorApp& app) {
  auto token = std::make_shared<char>();
  std::weak_ptr<char> alive = token;
  interface_editor::set_sprite_uploader(
      [&app, token, alive](std::string_view name,
                           const resource::ResourceImage& image) -> std::optional<ui::SharedTexture> {
        if (!app.main_window || !app.main_window->ui_painter) return std::nullopt;
        render::UiPainter& painter = *app.main_window->ui_painter;
        std::uint64_t id = painter.next_user_texture();
        if (auto set = painter.set_texture(id, image.width, image.height, image.pixels, true, name); !set) {
          logger()->warn("uploading {}: {}", name, set.error().chain());
          return std::nullopt;
        }
        std::shared_ptr<void> keep(nullptr, [&app, alive, id](void*) {
          if (!alive.expired() && app.main_window && app.main_window->ui_painter)
            app.main_window->ui_painter->free_texture(id);
        });
        return ui::SharedTexture{reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)), std::move(keep)};
      });
}

}  // namespace

EditorApp::~EditorApp() {
  teardown(*this);
  if (ui_context) ImGui::DestroyContext(ui_context);
}

std::unique_ptr<EditorApp> make_editor_app(StartOptions options, std::optional<std::filesystem::path> project,
                                           EditorState state, EditorUi ui) {
  provide_export_hooks({[] {
                          reload_hooks();
                          return *installed_hooks();
                        },
                        [](const HookEntry& entry, EditorState& state, EditorUi& ui) {
                          show_hook_panel(state, ui, hook_panel_state(), entry);
                        }});
  auto app = std::make_unique<EditorApp>();
  ui.save_open_documents = save_open_documents;
  app->ui_context = ImGui::CreateContext();
  app->ui_ctx.imgui = app->ui_context;
  ui::bind_ui_context(app->ui_ctx);
  ui::set_up_editor_io(ImGui::GetIO());
  ui::install_fonts(1.0f);
  app->settings_folder = settings_folder();
  bool light = options.theme == ThemeChoice::none ? read_theme_setting(app->settings_folder)
                                                  : options.theme == ThemeChoice::light;
  ui::apply_theme(light);
  app->state = std::move(state);
  app->ui = std::move(ui);
  app->pending_project = std::move(project);
  app->options = std::move(options);
  app->last_frame_at = Clock::now();
  app->file_dialogs = system_file_dialogs();
  return app;
}

namespace {

std::vector<std::string> save_open_work_unasked(EditorApp& app);

}  // namespace

void end_loop(EditorApp& app, Error error) {
  save_open_work_unasked(app);
  app.exit_error = std::move(error);
  teardown(app);
  app.exit_requested = true;
}

void resume(EditorApp& app) {
  if (app.main_window) return;
  MainWindow mw;
  graphics::WindowOptions wo;
  wo.title = "Zub";
  wo.width = 1480;
  wo.height = 900;
  wo.min_width = 900;
  wo.min_height = 560;
  std::optional<RgbaImage> icon = window_icon();
  if (icon) wo.icon = graphics::WindowIcon{icon->width, icon->height, icon->pixels};
  auto window = graphics::Window::open(wo);
  if (!window) return end_loop(app, window.error().context("creating the editor window"));
  mw.window = std::make_shared<graphics::Window>(std::move(*window));
  mw.cursor.emplace(mw.window->sdl());
  graphics::WindowHandle handle = mw.window->handle();
  auto gfx = graphics::create_gfx(handle.kind, "Zub Editor");
  if (!gfx) return end_loop(app, gfx.error());
  mw.gfx = std::move(*gfx);
  // From here on the main window is stored, so a failing step releases what exists.
  app.main_window = std::move(mw);
  MainWindow& m = *app.main_window;
  auto surface = graphics::create_surface(*m.gfx, handle);
  if (!surface) return end_loop(app, surface.error());
  graphics::Extent size = m.window->inner_size();
  auto swapchain = graphics::new_swapchain(*m.gfx, *surface, size.width, size.height, true, false);
  if (!swapchain) {
    vkDestroySurfaceKHR(m.gfx->instance, *surface, nullptr);
    return end_loop(app, swapchain.error());
  }
  m.swapchain.emplace(std::move(*swapchain));
  m.swapchain->keep_waiting = wait_unless_closing(m.window);
  auto renderer = render::create_renderer(*m.gfx);
  if (!renderer) return end_loop(app, renderer.error());
  m.renderer.emplace(std::move(*renderer));
  // A project's shader is built on a worker, so the window keeps drawing meanwhile.
  m.renderer->build_materials_aside = true;
  auto painter = render::UiPainter::create(*m.gfx);
  if (!painter) return end_loop(app, painter.error());
  m.ui_painter.emplace(std::move(*painter));
  install_sprite_uploader(app);
  ui::bind_ui_context(app.ui_ctx);
  ImGui_ImplSDL2_InitForVulkan(m.window->sdl());
  m.ui_input = true;
  float scale = m.window->scale_factor();
  if (scale != 1.0f) ui::install_fonts(scale);
  m.fonts_pixels_per_point = scale;
  m.viewport_target = create_view_target();
  m.preview_target = create_view_target();
  app.ui.gpu_name = m.gfx->device_name;
  m.viewport_target_fresh = m.preview_target_fresh = true;

  if (app.pending_project) {
    std::filesystem::path folder = std::move(*app.pending_project);
    app.pending_project.reset();
    switch_project(app, folder);
  }
  apply_start_options(app);
  app.redraw_requested = true;
}

void apply_start_options(EditorApp& app) {
  EditorState& s = app.state;
  const StartOptions& o = app.options;
  if (o.terrain) {
    Entity e = s.add_object(terrain_kind, std::nullopt);
    World& w = s.world();
    if (auto t = w.get_mut<gamesys::terrain::Terrain>(e)) gamesys::terrain::terrain_generate(*t, 4, 7.0f, 0.55f, 0, 0);
    if (auto tr = w.get_mut<scene::Transform>(e)) tr->translation.y = -0.5f;
    scene::propagate_transforms(w);
    s.frame_all();
  }
  if (o.select) {
    s.selected = scene::find_entity_by_name(s.world(), *o.select);
    s.focus_selection();
  }
  if (o.script) s.open_script(*o.script);
  if (o.play) start_play(s, app.ui);
  if (o.canvas) s.canvas_mode = true;
  if (o.diagram) s.diagram_open = true;
  if (o.quib || o.quib_ask) s.assistant_open = true;
  if (o.rig) {
    rig_tools::enter_rig_mode(s);
    rig_tools::set_rig_view(s.rig_editor, *o.rig);
  }
  if (o.rename) begin_asset_rename(app.ui, *o.rename);
  if (o.quib_mode) {
    s.assistant.mode = *o.quib_mode;
    s.assistant_open = true;
  }
  if (o.quib_ask) {
    // The panel sends it once the service has answered and the user is signed in.
    ask_quib(s.assistant, o.quib_mode.value_or("buddy"), *o.quib_ask);
    s.assistant.auto_ask = true;
  }
  if (o.settings) {
    if (s.project) app.ui.project_settings_open = true;
    else s.set_status("Open or create a project first (Project menu)");
  }
  if (o.wizard) {
    open_export_window(export_window_state(), s);
  }
  if (o.new_script) app.ui.new_asset = NewAssetRequest{NewAssetKind::script, "", true};
}

std::function<bool()> wait_unless_closing(const std::shared_ptr<graphics::Window>& main_window) {
  return [window = std::weak_ptr<graphics::Window>(main_window)] {
    if (platform::close_signal_pending()) return false;
    auto w = window.lock();
    return !w || !graphics::close_waiting(*w);
  };
}

bool close_requested(EditorApp& app) {
  EditorState& s = app.state;
  if (app.close_watch) app.close_watch->asked();
  auto refused = [&] {
    if (app.close_watch) app.close_watch->withdrawn();
    app.redraw_requested = true;
    return false;
  };
  std::vector<std::string> unsaved = save_open_work(s, app.ui);
  if (!unsaved.empty()) {
    // Closing now would lose them: the window stays, and the user may still close without saving.
    app.ui.close_refused = std::move(unsaved);
    app.ui.refused_switch.reset();
    s.set_status("Some changes could not be saved. Fix the problem and close again, or close without saving.");
    return refused();
  }
  app.ui.close_refused.reset();
  // Everything is on disk: the copies of this run go, and a teardown held by the
  // device has nothing left to keep.
  keep_recovery_copies(s, app.ui, app.settings_folder, true);
  snapshot_open_documents(s, app.ui, app.settings_folder);
  teardown(app);
  app.exit_requested = true;
  return true;
}

void close_without_saving(EditorApp& app) {
  std::vector<std::string> lost = app.ui.close_refused.value_or(std::vector<std::string>{});
  std::string text = "closed without saving";
  for (std::size_t i = 0; i < lost.size(); ++i) text += (i ? "; " : ": ") + lost[i];
  // The run did not keep the user's work, and says so with its exit status.
  app.exit_error = Error(std::move(text));
  if (app.close_watch) app.close_watch->asked();
  drop_recovery_copies();
  teardown(app);
  app.exit_requested = true;
}

void release_dialog_window(DialogWindow& d, const graphics::Gfx& gfx) {
  vkDeviceWaitIdle(gfx.device);
  if (d.ui_input && d.ui_context) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(d.ui_context);
    ImGui_ImplSDL2_Shutdown();
    ImGui::SetCurrentContext(previous);
    d.ui_input = false;
  }
  vkDeviceWaitIdle(gfx.device);
  if (d.swapchain) graphics::destroy_swapchain(*d.swapchain, gfx);
  d.swapchain.reset();
  d.window.reset();
  if (d.ui_context) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::DestroyContext(d.ui_context);
    if (previous != d.ui_context) ImGui::SetCurrentContext(previous);
    d.ui_context = nullptr;
  }
  if (d.ui_painter) d.ui_painter->destroy();
  d.ui_painter.reset();
}

void release_dialog_windows(EditorApp& app) {
  if (app.main_window && app.main_window->gfx) vkDeviceWaitIdle(app.main_window->gfx->device);
  for (DialogWindow& d : app.dialog_windows)
    if (app.main_window && app.main_window->gfx) release_dialog_window(d, *app.main_window->gfx);
  app.dialog_windows.clear();
}

void teardown(EditorApp& app) {
  // The canvas's sprite textures go before the painter that holds them.
  interface_editor::set_sprite_uploader({});
  if (app.ui.interface_document) app.ui.interface_document->texture_cache.clear();
  // Kills the server's process group and waits for a running check to remove its copy.
  (void)app.mcp.stop();
  app.state.stop_play();
  release_dialog_windows(app);
  if (!app.main_window) return;
  MainWindow m = std::move(*app.main_window);
  app.main_window.reset();
  if (m.gfx) {
    graphics::Gfx& gfx = *m.gfx;
    vkDeviceWaitIdle(gfx.device);
    if (m.renderer) render::destroy_renderer(*m.renderer, gfx);
    release_view_target(m.viewport_target, gfx);
    release_view_target(m.preview_target, gfx);
    if (m.ui_input) {
      ImGui::SetCurrentContext(app.ui_context);
      ImGui_ImplSDL2_Shutdown();
    }
    if (m.ui_painter) m.ui_painter->destroy();
    vkDeviceWaitIdle(gfx.device);
    if (m.swapchain) graphics::destroy_swapchain(*m.swapchain, gfx);
    m.gfx.reset();
  }
  m.window.reset();
}

namespace {

std::optional<std::uint32_t> event_window_id(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_DROPFILE:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE: return e.drop.windowID;
    default: return std::nullopt;
  }
}

// Keys, buttons, motion, wheel and text go to the window's frame input at its next
// frame; ImGui's SDL adapter sees only the rest (focus, leaving, resizing).
bool is_input_event(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: return true;
    default: return false;
  }
}

void handle_dialog_event(EditorApp& app, std::size_t index, const SDL_Event& e) {
  DialogWindow& d = app.dialog_windows[index];
  if (is_input_event(e)) {
    d.pending_events.push_back(e);
  } else if (d.ui_input) {
    ImGui::SetCurrentContext(d.ui_context);
    ImGui_ImplSDL2_ProcessEvent(&e);
    ui::bind_ui_context(app.ui_ctx);
  }
  app.redraw_requested = true;
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && d.swapchain) {
    graphics::Extent size = d.window->inner_size();
    d.swapchain->requested_width = size.width;
    d.swapchain->requested_height = size.height;
    d.swapchain->stale = true;
  }
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)
    close_tool_window_asked(app.state, app.ui, d.kind);
  if (e.type == SDL_MOUSEMOTION) {
    float scale = d.window->scale_factor();
    d.cursor[0] = e.motion.x * scale;
    d.cursor[1] = e.motion.y * scale;
  }
}

void close_from_outside(EditorApp& app);

}  // namespace

void handle_event(EditorApp& app, const SDL_Event& e) {
  if (e.type == SDL_QUIT) return close_from_outside(app);
  auto id = event_window_id(e);
  if (e.type == SDL_DROPFILE && (!app.main_window || !id || *id != app.main_window->window->id())) {
    SDL_free(e.drop.file);  // only the main window takes drops
    return;
  }
  if (id && !app.main_window) return;
  if (id && *id != app.main_window->window->id()) {
    for (std::size_t i = 0; i < app.dialog_windows.size(); ++i)
      if (app.dialog_windows[i].window && app.dialog_windows[i].window->id() == *id)
        return handle_dialog_event(app, i, e);
    return;  // another window's
  }
  if (!app.main_window) return;
  MainWindow& m = *app.main_window;
  // The running game takes the window's input first while it holds it.
  if (app.state.playing && app.ui.game_input_captured)
    if (auto event = engine::translate_sdl_event(e)) engine::apply_window_event(app.state.world(), *event);
  if (e.type == SDL_MOUSEMOTION && app.state.playing && app.ui.game_input_captured) {
    auto game_input = app.state.world().get_resource_mut<zub::input::Input>();
    if (game_input && game_input->cursor_locked) {
      game_input->mouse_delta.x += float(e.motion.xrel);
      game_input->mouse_delta.y += float(e.motion.yrel);
    }
  }
  if (e.type == SDL_DROPFILE) {
    if (e.drop.file) app.ui.dropped_files.emplace_back(e.drop.file);
    SDL_free(e.drop.file);
  } else if (is_input_event(e)) {
    app.pending_events.push_back(e);
  } else if (m.ui_input) {
    ui::bind_ui_context(app.ui_ctx);
    ImGui_ImplSDL2_ProcessEvent(&e);
  }
  app.redraw_requested = true;
  if (e.type == SDL_WINDOWEVENT) {
    // Whatever happened to the window, its contents may be gone: show them again.
    m.present_forced = true;
    switch (e.window.event) {
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (m.swapchain) {
          graphics::Extent size = m.window->inner_size();
          m.swapchain->requested_width = size.width;
          m.swapchain->requested_height = size.height;
          m.swapchain->stale = true;
        }
        break;
      case SDL_WINDOWEVENT_CLOSE: close_requested(app); break;
      default: break;
    }
  }
}

namespace {

EditorApp* app_losing_display = nullptr;

// The lines that say where the copies of a snapshot went, and name the work no copy holds.
std::vector<std::string> kept_lines(SnapshotKept& k) {
  std::vector<std::string> lines;
  if (!k.kept.empty()) {
    std::string names;
    for (const std::string& path : k.kept) names += (names.empty() ? "" : ", ") + path;
    lines.push_back(fmt::format("recovery copies of {} kept in {}", names, k.folder->string()));
  }
  for (std::string& line : k.lost) lines.push_back(std::move(line));
  return lines;
}

// A close that cannot wait for an answer keeps what its saves could not write as a
// recovery copy of each document as it stands now: the lines of the failed saves, then
// where the copies went; `all_kept` false when some work has no copy.
std::vector<std::string> keep_unsaved_work(EditorApp& app, std::vector<std::string> unsaved, bool& all_kept) {
  // The copies of the saved documents go; an earlier round never writes over these.
  keep_recovery_copies(app.state, app.ui, app.settings_folder, true);
  snapshot_open_documents(app.state, app.ui, app.settings_folder);
  SnapshotKept k = keep_snapshot_copies();
  all_kept = k.lost.empty();
  for (std::string& line : kept_lines(k)) unsaved.push_back(std::move(line));
  return unsaved;
}

// An ending with no one to ask: every open document is saved; what could not be keeps
// a copy as it stands now, and the lines naming it are logged and returned.
std::vector<std::string> save_open_work_unasked(EditorApp& app) {
  std::vector<std::string> unsaved = save_open_work(app.state, app.ui);
  if (unsaved.empty()) {
    keep_recovery_copies(app.state, app.ui, app.settings_folder, true);  // what was saved, no copy
    return {};
  }
  bool all_kept = true;
  std::vector<std::string> lines = keep_unsaved_work(app, std::move(unsaved), all_kept);
  for (const std::string& line : lines) logger()->error("{}", line);
  return lines;
}

// The X server is gone and the window with it: the documents are saved without a word
// to the display, and the process ends (with a failure) as Xlib requires.
void keep_work_when_display_lost() {
  if (!app_losing_display) return;
  if (save_open_work_unasked(*app_losing_display).empty()) logger()->info("every open document saved before the end");
}

// A close asked from outside the window (a close signal, the system's quit) ends the run
// as the window's close does. When a save fails nobody may be there to answer the card
// (a shutdown, a closed terminal), so each document not written is kept as a recovery
// copy and the run ends with an error naming it; only work no copy could hold keeps the
// window open, with the card.
void close_from_outside(EditorApp& app) {
  if (close_requested(app)) return;
  bool all_kept = true;
  std::vector<std::string> lines =
      keep_unsaved_work(app, app.ui.close_refused.value_or(std::vector<std::string>{}), all_kept);
  for (const std::string& line : lines) logger()->error("{}", line);
  if (!all_kept && app.main_window) {
    logger()->error("the close from outside the window was not taken: the work above is in the window only");
    return;
  }
  std::string text = "ended by a close from outside the window without saving everything";
  for (const std::string& line : lines) text += "; " + line;
  app.exit_error = Error(std::move(text));
  if (app.close_watch) app.close_watch->asked();
  teardown(app);
  app.exit_requested = true;
}

// A close whose loop did not come round in this long gives up waiting for it.
constexpr std::chrono::seconds held_close_grace{5};

// On the close watch's thread, while the interface thread is held (in the driver, as a
// rule): only the snapshot taken between frames is read, and no window or device is
// touched.
int keep_work_of_held_close() {
  SnapshotKept k = keep_snapshot_copies();
  std::vector<std::string> lines = kept_lines(k);
  if (k.lost.empty() && k.kept.empty()) {
    logger()->warn("the close could not wait for the frame held in the driver; every open document was saved");
    return 0;
  }
  std::string text = "the close could not wait for the frame held in the driver";
  for (const std::string& line : lines) text += "; " + line;
  // The run did not end with its work saved, and says so with its status.
  logger()->error("{}", text);
  return 1;
}

// The run's counts, the last lines of every ending.
void log_frame_counts(const EditorApp& app) {
  logger()->info("{} frames presented", app.frames_presented.load());
  logger()->info("{} frames left as shown", app.frames_unpainted.load());
  logger()->info("{} scene pictures drawn", app.view_pictures_drawn.load());
}

}  // namespace

Result<void> run_editor_app(EditorApp& app) {
  // The main window's own close event starts the close sequence; SDL_QUIT after it as
  // well would run it twice. SDL_QUIT still comes for a signal.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The close signals are the editor's own (SDL would take only SIGINT and SIGTERM).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (graphics::start_video(SDL_INIT_EVENTS) != 0)
    return std::unexpected(Error(SDL_GetError()).context("creating event loop"));
  platform::catch_close_signals();
  snapshot_open_documents(app.state, app.ui, app.settings_folder);
  platform::CloseWatch watch(held_close_grace, [&app] {
    const int status = keep_work_of_held_close();
    log_frame_counts(app);
    return status;
  });
  app.close_watch = &watch;
  app_losing_display = &app;
  graphics::set_display_lost_handler(keep_work_when_display_lost);
  resume(app);
  while (!app.exit_requested) {
    if (platform::take_close_signal()) {
      close_from_outside(app);
      if (app.exit_requested) break;
    }
    SDL_Event e;
    bool got = false;
    if (app.continuous || app.redraw_requested) {
      got = SDL_PollEvent(&e) != 0;
    } else {
      auto now = Clock::now();
      auto wait = app.wake_at ? std::chrono::duration_cast<std::chrono::milliseconds>(*app.wake_at - now)
                              : std::chrono::milliseconds(500);
      if (wait.count() <= 0) {
        // A frame slower than the wait still takes the events that came meanwhile: a
        // release must reach the next frame however long this one took.
        app.redraw_requested = true;
        got = SDL_PollEvent(&e) != 0;
      } else {
        const int limit = static_cast<int>(std::min<long long>(wait.count(), 500));
        got = app.main_window ? graphics::wait_for_event(*app.main_window->window, e, limit)
                              : SDL_WaitEventTimeout(&e, limit) != 0;
        if (!got && app.wake_at && Clock::now() >= *app.wake_at) app.redraw_requested = true;
      }
    }
    if (got) {
      handle_event(app, e);
      while (!app.exit_requested && SDL_PollEvent(&e)) handle_event(app, e);
    }
    if (app.exit_requested) break;
    if (app.continuous) app.redraw_requested = true;
    if (app.redraw_requested && app.main_window) {
      app.redraw_requested = false;
      editor_frame(app);
    }
    // Also while no frame is drawn: the last change reaches its copy all the same.
    keep_recovery_copies(app.state, app.ui, app.settings_folder);
    snapshot_open_documents(app.state, app.ui, app.settings_folder);
  }
  graphics::set_display_lost_handler(nullptr);
  app_losing_display = nullptr;
  teardown(app);
  app.close_watch = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  log_frame_counts(app);
  if (app.exit_error) {
    Error e = std::move(*app.exit_error);
    app.exit_error.reset();
    return std::unexpected(std::move(e));
  }
  return {};
}

std::string editor_window_title(const EditorState& s) { return editor_window_title(s, nullptr); }

std::string editor_window_title(const EditorState& s, const EditorUi* ui) {
  std::string title = s.project ? s.project->config.project.title : std::string("No project");
  std::string out = "Zub \xE2\x80\x94 " + title + " \xE2\x80\x94 " + s.scene_display_path();
  if (open_documents_differ(s, ui)) out += " \xE2\x80\xA2";
  return out;
}

float frame_time(Clock::time_point last, Clock::time_point now) {
  if (now <= last) return 0.0f;
  return std::min(std::chrono::duration<float>(now - last).count(), 0.25f);
}

SleepDecision sleep_rule(bool moving, std::optional<double> repaint_after, bool screenshot_pending) {
  if (moving || screenshot_pending || (repaint_after && *repaint_after <= 0)) return {true, {}};
  if (repaint_after && *repaint_after < 10.0)
    return {false, std::chrono::milliseconds(static_cast<long long>(std::ceil(*repaint_after * 1000.0)))};
  return {false, std::chrono::milliseconds(500)};
}

std::uint32_t screenshot_frame(std::uint32_t frames) { return frames >= 4 ? frames : 3; }

Result<void> write_screenshot(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                              std::span<const std::uint8_t> rgba) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (rgba.size() < std::size_t{width} * height * 4) return fail("screenshot of {}x{} is missing pixels", width, height);
  int w = static_cast<int>(width), h = static_cast<int>(height);
  // Made in memory and the file replaced whole: stb's own file writers report a file
  // that opened as written, whatever its writes gave.
  std::vector<std::uint8_t> bytes;
  auto append = [](void* out, void* data, int size) {
    auto* to = static_cast<std::vector<std::uint8_t>*>(out);
    to->insert(to->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  };
  try {
    if (ext == ".png") stbi_write_png_to_func(append, &bytes, w, h, 4, rgba.data(), w * 4);
    else if (ext == ".jpg" || ext == ".jpeg") stbi_write_jpg_to_func(append, &bytes, w, h, 4, rgba.data(), 92);
    else
      return std::unexpected(Error(ext.empty() ? fmt::format("{} has no image extension (use .png or .jpg)", path.string())
                                               : fmt::format("{}: screenshots are PNG or JPEG, not {}", path.string(), ext))
                                 .context("writing the screenshot"));
  } catch (const std::bad_alloc&) {
    bytes.clear();
  }
  if (bytes.empty())
    return std::unexpected(
        Error(fmt::format("could not write {}: out of memory", path.string())).context("writing the screenshot"));
  if (auto written = platform::replace_file(path, std::as_bytes(std::span(bytes))); !written)
    return std::unexpected(Error(fmt::format("could not write {}: {}", path.string(), written.error().message()))
                               .context("writing the screenshot"));
  return {};
}

int run_interactive(StartOptions options, std::optional<std::filesystem::path> project, EditorState state,
                    EditorUi ui) {
  auto app = make_editor_app(std::move(options), std::move(project), std::move(state), std::move(ui));
  Result<void> ran = run_editor_app(*app);
  app.reset();
  return finish_interactive_run(0, ran ? std::nullopt : std::optional<Error>(ran.error()));
}

}  // namespace zub::editor
