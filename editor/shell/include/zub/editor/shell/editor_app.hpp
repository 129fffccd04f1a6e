#pragma once
// EditorApp: what the SDL event loop drives on the UI thread. It owns the editor
// state, the interface record, the main window with its graphics objects and two
// view targets, the dialog windows, the ImGui context and the frame clock.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/shell/file_dialogs.hpp"
#include "zub/editor/shell/mcp_server.hpp"
#include "zub/editor/shell/start_options.hpp"
#include "zub/editor/shell/tool_windows.hpp"
#include "zub/editor/shell/view_target.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/engine/sdl_window_input.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/swapchain.hpp"
#include "zub/graphics/window.hpp"
#include "zub/platform/close_watch.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/render/ui_painter.hpp"
#include "zub/render/vulkan.hpp"

#include <SDL2/SDL_events.h>

namespace zub::editor {

// A view target's picture: the view and target size it was drawn with, and the
// state of the world and of the renderer's uploads then.
struct ViewRecord {
  render::SceneView view;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t world_serial = 0;
  std::uint64_t entities = 0;
  std::uint64_t component_changes = 0;
  std::uint64_t renderer_content = 0;  // the renderer's content_version
  friend bool operator==(const ViewRecord&, const ViewRecord&) = default;
};

// What the main window shows after a presentation: the interface's draw lists (their
// fingerprint), the painter's textures and the swapchain it went to.
struct UiPicture {
  std::uint64_t draw_lists = 0;
  std::uint64_t texture_changes = 0;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const UiPicture&, const UiPicture&) = default;
};

struct MainWindow {
  std::shared_ptr<graphics::Window> window;
  std::unique_ptr<graphics::Gfx> gfx;
  std::optional<graphics::Swapchain> swapchain;  // holds the surface
  std::optional<render::VulkanRenderer> renderer;
  std::optional<render::UiPainter> ui_painter;
  bool ui_input = false;  // ImGui's SDL adapter is bound to the window
  std::optional<engine::SdlCursorWindow> cursor;  // the running game's grab and visibility
  engine::CursorState cursor_state;
  ViewTarget viewport_target;
  ViewTarget preview_target;
  bool viewport_target_fresh = true;
  bool preview_target_fresh = true;
  // What each view target holds now; an idle frame with the same record keeps the picture.
  std::optional<ViewRecord> viewport_drawn;
  std::optional<ViewRecord> preview_drawn;
  // The last presented picture; a frame that would present the same one presents
  // nothing, unless the window asked to be shown again (exposed, resized, restored).
  std::optional<UiPicture> presented;
  bool present_forced = true;
  std::uint64_t frame_index = 0;  // the renderer's frame counter
  float fonts_pixels_per_point = 1.0f;  // the scale the fonts were last baked at
};

struct DialogWindow {
  ToolWindowKind kind = ToolWindowKind::NamePrompt;
  std::shared_ptr<graphics::Window> window;
  std::optional<graphics::Swapchain> swapchain;
  ImGuiContext* ui_context = nullptr;
  std::unique_ptr<ui::UiContext> ui_ctx;  // its frame input and repaint requests
  std::vector<SDL_Event> pending_events;
  int frames_built = 0;  // its input waits until ImGui has laid the window out
  bool ui_input = false;
  std::optional<render::UiPainter> ui_painter;
  double cursor[2] = {0, 0};  // physical pixels
};

// Painter input of one frame, kept to reuse its memory.
struct PaintScratch {
  std::vector<std::uint32_t> indices;
  std::vector<render::UiPainterMesh> meshes;
};

struct EditorApp {
  EditorState state;
  EditorUi ui;
  ImGuiContext* ui_context = nullptr;
  ui::UiContext ui_ctx;  // frame input, memory and repaint requests of the main window
  std::vector<SDL_Event> pending_events;  // input since the last frame, fed at its start
  Clock::time_point started_at = Clock::now();
  std::optional<std::filesystem::path> pending_project;
  StartOptions options;
  std::optional<MainWindow> main_window;
  std::vector<DialogWindow> dialog_windows;
  McpRunner mcp;
  McpServices mcp_services;
  Clock::time_point last_frame_at = Clock::now();
  float fps_time = 0;
  std::uint32_t fps_frames = 0;
  std::string window_title;
  // Atomic: a close held in the driver logs them from the close watch's thread.
  std::atomic<std::uint32_t> frames_presented = 0;
  std::atomic<std::uint32_t> frames_unpainted = 0;  // frames whose picture was the one already shown
  std::atomic<std::uint32_t> view_pictures_drawn = 0;  // scene pictures rendered into the view targets
  std::optional<Error> exit_error;
  FrameLayout layout;
  PaintScratch paint_scratch;
  std::shared_ptr<FileDialogs> file_dialogs;
  // The per-user settings folder (theme.txt, imported keys); none: nothing is stored.
  std::optional<std::filesystem::path> settings_folder;

  // The event loop's control.
  bool exit_requested = false;
  bool redraw_requested = false;
  bool continuous = false;
  std::optional<Clock::time_point> wake_at;
  // Told when a close begins and when it is refused, so that a close the loop cannot
  // finish (a frame held up in the driver) still ends the editor; none in tests.
  platform::CloseWatch* close_watch = nullptr;

  EditorApp() = default;
  EditorApp(const EditorApp&) = delete;
  ~EditorApp();
};

// The interactive start's UI context, fonts and theme, then the app around the
// prepared state and interface record. The theme is the option's, else theme.txt's.
std::unique_ptr<EditorApp> make_editor_app(StartOptions options, std::optional<std::filesystem::path> project,
                                           EditorState state, EditorUi ui);

// Runs the loop until the window closes or a failure ends it; the failure, if any.
Result<void> run_editor_app(EditorApp& app);

// The first resume: window, device, swapchain, renderer, painter, targets, project, start options.
void resume(EditorApp& app);
void apply_start_options(EditorApp& app);
void handle_event(EditorApp& app, const SDL_Event& event);
// Saves what is unsaved and ends the loop; false when an interface draft or work that
// could not be saved keeps the window open (then `close_refused` lists that work).
bool close_requested(EditorApp& app);
// Ends the loop although work could not be saved; the run then ends with an error
// naming that work, so its exit status is not 0.
void close_without_saving(EditorApp& app);
void teardown(EditorApp& app);
// For a swapchain's waits on the device: they go on until a close of the editor (a
// close signal, the main window's close button) waits to be taken.
std::function<bool()> wait_unless_closing(const std::shared_ptr<graphics::Window>& main_window);
void editor_frame(EditorApp& app);
// Saves every open document it can (what it cannot keeps its recovery copy and is
// logged), stores the error, tears down and ends the loop.
void end_loop(EditorApp& app, Error error);

// "Zub — {title} — {scene}{ •}".
std::string editor_window_title(const EditorState& state);
// With a dot while any open document differs from its file.
std::string editor_window_title(const EditorState& state, const EditorUi* ui);

// Seconds between two frame starts: 0 when the clock went back, at most 0.25.
float frame_time(Clock::time_point last, Clock::time_point now);

struct SleepDecision {
  bool continuous = false;
  std::chrono::milliseconds wait{0};
};
// Continuous while something moves, the interface asks for an immediate repaint
// or a screenshot is pending; else the asked delay when under 10 s, else 500 ms.
SleepDecision sleep_rule(bool moving, std::optional<double> repaint_after, bool screenshot_pending);

// PNG or JPEG by the path's extension (any case); any other extension is an error.
Result<void> write_screenshot(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                              std::span<const std::uint8_t> rgba);

// The frame of a screenshot: `frames` when 4 or more, else 3.
std::uint32_t screenshot_frame(std::uint32_t frames);

}  // namespace zub::editor
