/*
 * Carries out what the editor's interface asks of the shell. Requests queue up in
 * `app.ui.requests`, and one drain takes them in order, showing native file dialogs or, where
 * there are none, a path prompt whose answer comes back as another request. Moving to another
 * project runs save, stop play, open, then reset of the interface; a failed save halts it and
 * leaves a refusal in `app.ui`, which a later request can override. The rest keeps the dialog
 * windows in step with the open tool windows and draws their frames, each with its own ImGui
 * context, binding the app's context again before returning.
 */
#include "zub/editor/shell/requests.hpp"
#include "zub/editor/typed_fields.hpp"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "zub/core/log.hpp"
#include "zub/editor/assets/assets_view.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/editor/diagram_view/document.hpp"
#include "zub/editor/export/export_window.hpp"
#include "zub/editor/hook_host/store_publish.hpp"
#include "zub/editor/import_kinds.hpp"
#include "zub/export_security/publisher_key.hpp"
#include "zub/editor/ui/io_setup.hpp"
#include "zub/editor/ui/kept_layer.hpp"
#include "zub/editor/ui/shadows.hpp"
#include "zub/editor/ui/theme.hpp"
#include "ui_paint.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/shell/settings.hpp"
#include "zub/editor/shell/new_project.hpp"
#include "zub/editor/shell/recovery.hpp"
#include "zub/editor/shell/shell_helpers.hpp"
#include "zub/editor/shell/tool_windows.hpp"
#include "zub/editor/projects/create.hpp"
#include "zub/editor/shell/window_icon.hpp"

namespace zub::editor {

namespace {


// The dialog windows have no system title bar, so these describe the strip at the top that moves
// the window: 34 high, stopping 48 short of the right edge.
constexpr float drag_strip_height = 34;
constexpr float drag_strip_right_margin = 48;

// Builds a window, its surface, swapchain, painter and ImGui context in that order, since each
// graphics step needs the one before it. A failure returns before the ImGui context is made, so
// the app's own context is still the bound one on those paths. Needs `app.main_window`, whose
// graphics device the dialog shares.
Result<DialogWindow> create_dialog_window(EditorApp& app, ToolWindowKind kind) {
  MainWindow& m = *app.main_window;
  const ToolWindowInfo& info = tool_window_info(kind);
  DialogWindow d;
  d.kind = kind;
  graphics::WindowOptions wo;
  wo.title = std::string(info.title);
  wo.width = info.width;
  wo.height = info.height;
  wo.min_width = info.min_width;
  wo.min_height = info.min_height;
  wo.resizable = false;
  wo.decorated = false;
  wo.transparent = true;
  // The icon is optional: without one the window still opens.
  std::optional<RgbaImage> icon = window_icon();
  if (icon) wo.icon = graphics::WindowIcon{icon->width, icon->height, icon->pixels};
  auto window = graphics::Window::open(wo);
  if (!window) return std::unexpected(window.error());
  d.window = std::make_shared<graphics::Window>(std::move(*window));
  d.window->set_drag_strip(drag_strip_height, drag_strip_right_margin);
  auto surface = graphics::create_surface(*m.gfx, d.window->handle());
  if (!surface) return std::unexpected(surface.error());
  // The swapchain takes its size from the opened window rather than from `info`, because the real
  // drawable size can differ from the one asked for, for instance on a scaled display.
  graphics::Extent size = d.window->inner_size();
  auto swapchain = graphics::new_swapchain(*m.gfx, *surface, size.width, size.height, true, d.window->transparent());
  if (!swapchain) {
    // No swapchain was made to go with the surface, so it is destroyed by hand here; after this
    // point the failure path goes through `destroy_swapchain`.
    vkDestroySurfaceKHR(m.gfx->instance, *surface, nullptr);
    return std::unexpected(swapchain.error());
  }
  d.swapchain.emplace(std::move(*swapchain));
  d.swapchain->keep_waiting = wait_unless_closing(m.window);
  auto painter = render::UiPainter::create(*m.gfx);
  if (!painter) {
    graphics::destroy_swapchain(*d.swapchain, *m.gfx);
    return std::unexpected(painter.error());
  }
  d.ui_painter.emplace(std::move(*painter));
  // ImGui calls act on the current context. The new one therefore has to be bound before its IO,
  // fonts and SDL backend are set up, and the app's bound again afterwards, or the main window's
  // next widgets would go into this dialog.
  d.ui_context = ImGui::CreateContext();
  d.ui_ctx = std::make_unique<ui::UiContext>();
  d.ui_ctx->imgui = d.ui_context;
  ui::bind_ui_context(*d.ui_ctx);
  ui::set_up_editor_io(ImGui::GetIO());
  ui::install_fonts(d.window->scale_factor());
  ImGui_ImplSDL2_InitForVulkan(d.window->sdl());
  d.ui_input = true;
  ui::bind_ui_context(app.ui_ctx);
  return d;
}

}  // namespace

// Builds the list on the first call and returns the same one from then on, so the reference stays
// good for the life of the program. The catch-all entry comes first, the narrower groups after it.
const std::vector<FileFilter>& import_file_filters() {
  static const std::vector<FileFilter> filters = [] {
    namespace k = import_kinds;
    auto list = [](std::span<const std::string_view> exts) {
      return std::vector<std::string>(exts.begin(), exts.end());
    };
    std::vector<std::string> zub_files = list(k::scripts);
    zub_files.insert(zub_files.end(), std::begin(k::zub_documents), std::end(k::zub_documents));
    // Copied before more is added, so the extensions appended to `everything` below don't reach
    // the scripts, scenes and diagrams entry.
    std::vector<std::string> everything = zub_files;
    everything.emplace_back("xui");
    for (auto group : {std::span<const std::string_view>(k::images), std::span<const std::string_view>(k::videos),
                       std::span<const std::string_view>(k::data), std::span<const std::string_view>(k::sounds),
                       std::span<const std::string_view>(k::models)})
      everything.insert(everything.end(), group.begin(), group.end());
    return std::vector<FileFilter>{{"Everything Zub can use", std::move(everything)},
                                   {"Sounds", list(k::sounds)},
                                   {"Images", list(k::images)},
                                   {"Videos", list(k::videos)},
                                   {"Data and Markdown", list(k::data)},
                                   {"3D models", list(k::models)},
                                   {"Scripts, scenes and diagrams", std::move(zub_files)}};
  }();
  return filters;
}

// Makes the dialog windows match the open tool windows in two passes: first create what is
// missing, then drop what is no longer open. With A and B open and windows for B and C, the first
// pass gives B, C, A and the second leaves B, A. If a window can't be created the call returns
// before the second pass, so closed ones stay until a later call succeeds.
Result<void> sync_dialog_windows(EditorApp& app) {
  std::vector<ToolWindowKind> open = open_tool_windows(app.ui);
  if (app.main_window) {
    std::vector<DialogWindow> made;
    for (ToolWindowKind kind : open) {
      bool has = std::any_of(app.dialog_windows.begin(), app.dialog_windows.end(),
                             [&](const DialogWindow& d) { return d.kind == kind; });
      if (has) continue;
      auto d = create_dialog_window(app, kind);
      if (!d) {
        // Windows made before the failure are kept, so the next call finds their kinds and doesn't
        // open them a second time.
        for (DialogWindow& w : made) app.dialog_windows.push_back(std::move(w));
        return std::unexpected(d.error().context("opening a dialog window"));
      }
      made.push_back(std::move(*d));
    }
    for (DialogWindow& w : made) app.dialog_windows.push_back(std::move(w));
  }
  // The index moves on only when an entry is kept. Erasing shifts the next one into the same
  // place: with A, B, C and B closed, C lands at index 1 and is looked at next.
  for (std::size_t i = 0; i < app.dialog_windows.size();) {
    ToolWindowKind kind = app.dialog_windows[i].kind;
    if (std::find(open.begin(), open.end(), kind) != open.end()) {
      ++i;
      continue;
    }
    // Releasing needs the main window's graphics device, so it comes before the erase and only
    // while there is a main window.
    if (app.main_window) release_dialog_window(app.dialog_windows[i], *app.main_window->gfx);
    app.dialog_windows.erase(app.dialog_windows.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return {};
}

// Builds and shows one frame of one dialog: input, widgets, draw data, then painting into a
// swapchain image. An index past the end or a missing main window counts as nothing to do, not as
// an error. Every path that binds the dialog's context must bind the app's again before it
// returns.
Result<void> dialog_window_frame(EditorApp& app, std::size_t index) {
  if (index >= app.dialog_windows.size() || !app.main_window) return {};
  DialogWindow& d = app.dialog_windows[index];
  graphics::Gfx& gfx = *app.main_window->gfx;
  ui::bind_ui_context(*d.ui_ctx);
  ImGui_ImplSDL2_NewFrame();
  ui::FrameInput& input = d.ui_ctx->input;
  input.begin_frame(std::chrono::duration<double>(Clock::now() - app.started_at).count());
  input.set_pixels_per_point(d.window->scale_factor());
  // A new window's widgets have no places in its first two frames: a click or key
  // that came that early waits for them rather than landing on nothing.
  if (d.frames_built >= 2) {
    for (const SDL_Event& e : d.pending_events) input.handle_event(e);
    d.pending_events.clear();
  }
  // Tested above before it is raised here, so from 0 the first and second calls hold events back
  // and the third delivers them. It stops at 2.
  if (d.frames_built < 2) ++d.frames_built;
  input.feed(ImGui::GetIO());
  // Input that didn't all fit in this frame asks for another at once, instead of waiting for a new
  // event to wake the window.
  if (input.has_backlog()) ui::request_repaint_after(*d.ui_ctx, 0);
  // Done before `ImGui::NewFrame`, so a failed upload can leave without an ImGui frame half built.
  if (auto uploaded = upload_ui_textures(*d.ui_painter); !uploaded) {
    ui::bind_ui_context(app.ui_ctx);
    return uploaded;
  }
  ImGui::NewFrame();
  dialog_window_ui(app.state, app.ui, d.kind);
  for (std::string& notice : ui::take_notices(*d.ui_ctx)) app.state.set_status_owned(std::move(notice));
  // The interface frame is finished before a swapchain image is asked for, so a failed or empty
  // acquire doesn't leave ImGui in the middle of a frame.
  ui::render_draw_data();
  ui::add_window_shadows(*ImGui::GetDrawData());
  Result<void> result = {};
  // There are three outcomes: an error, success with no image, and success with one. Without an
  // image nothing is painted and the call still succeeds.
  auto acquired = graphics::acquire_frame(*d.swapchain, gfx);
  if (!acquired) {
    result = std::unexpected(acquired.error());
  } else if (*acquired) {
    const graphics::AcquiredFrame& f = **acquired;
    PaintScratch scratch;
    const ImDrawData* data = ImGui::GetDrawData();
    gather_meshes(*data, scratch);
    float screen[2] = {data->DisplaySize.x, data->DisplaySize.y};
    render::FrameTarget target{f.image, f.image_view, f.extent.width, f.extent.height, std::uint32_t(f.format)};
    if (result) {
      auto painted = d.ui_painter->paint(f.command_buffer, f.frame_slot, target, scratch.meshes, screen,
                                         d.window->scale_factor(), std::array<float, 4>{0, 0, 0, 0});
      if (!painted) result = painted;
    }
    // Presented even when painting failed, because an acquired image goes back to the swapchain
    // only by being presented. The painting error is the one returned; a present error counts only
    // if painting went well.
    auto presented = graphics::present_frame(*d.swapchain, gfx, f);
    if (result && !presented) result = presented;
  }
  // A repaint wish of any delay becomes the app's redraw flag, then is cleared so that it doesn't
  // carry over into the next frame.
  if (d.ui_ctx->repaint_after) app.redraw_requested = true;
  d.ui_ctx->repaint_after.reset();
  ui::bind_ui_context(app.ui_ctx);
  return result;
}

void commit_typed_fields(EditorState& s, EditorUi&) {
  // Fields still being typed become edits, then the world's last edits the current
  // step, so the scene's change is seen before anything is saved.
  commit_typed_fields(s);
  // History is left alone during play, when the running world is not the one the scene's edits
  // were made in.
  if (!s.playing) s.sync_history(true);
}

// True as soon as one kind of document reports a difference; the remaining kinds are then not
// asked.
bool open_documents_differ(const EditorState& s, const EditorUi* ui) {
  const auto kinds = open_document_kinds();
  return std::any_of(kinds.begin(), kinds.end(), [&](const OpenDocumentKind& k) { return k.differs(s, ui); });
}

// Returns one message for each document that couldn't be saved, so an empty list means all is on
// disk. Play is over when it returns, whether or not the saves worked.
std::vector<std::string> save_open_work(EditorState& s, EditorUi& ui) {
  commit_typed_fields(s, ui);
  // The edits made before Play are the scene's: the world they were made in comes back first.
  if (s.playing) s.stop_play();
  return save_open_documents(s, ui, DocumentsSaved::all);
}

namespace {

// Unsaved work goes to disk first; the message of what stops the switch, with the
// status line already set and, for work that could not be saved, the card that lets
// the user keep editing or go on to `to` without it.
std::optional<Error> save_before_switch(EditorApp& app, RefusedSwitch to) {
  EditorState& s = app.state;
  // With no project open there is nothing to save, and an empty result tells the caller to go on.
  if (!s.project) return std::nullopt;
  std::vector<std::string> unsaved = save_open_work(s, app.ui);
  if (unsaved.empty()) return std::nullopt;
  // The first that failed names the file; each reason is in the Console already.
  std::string first = unsaved.front();
  // Relies on each message starting with "Couldn't save ", because `substr` throws when the text
  // is shorter than that. "Couldn't save a.scene: disk full" leaves "a.scene: disk full", and
  // cutting at the first ": " gives "Could not save a.scene". With no ": " the whole remainder is
  // used.
  std::string_view rest = std::string_view(first).substr(std::string_view("Couldn't save ").size());
  std::string message = fmt::format("Could not save {}", rest.substr(0, rest.find(": ")));
  s.set_status_owned(message);
  // The two are set together: the list of what failed and the switch to resume.
  // `switch_without_saving` takes both back out.
  app.ui.close_refused = std::move(unsaved);
  app.ui.refused_switch = std::move(to);
  app.redraw_requested = true;
  return Error(first).context(message);
}

// Nothing of the old project stays on screen: no preview tab, no search.
void after_switch(EditorApp& app, const std::filesystem::path& folder) {
  // Must run after the new project is open, because the calls below read `s` as the new project's
  // state.
  EditorState& s = app.state;
  // The old project's documents were saved or given up by now.
  forget_open_documents(s, app.ui);
  app.ui.last_selection.reset();
  show_scene_in_main_view(app.ui, s);
  app.ui.preview_path.reset();
  app.ui.search_query.clear();
  remember_recent_project(app.ui.recent_projects, folder, app.settings_folder);
  run_mcp_server(s, app.mcp, app.mcp_services);
  // Work a run that ended unsaved left behind is offered; the old project's copies went with its saves.
  find_recovery_copies(s, app.settings_folder);
  // Deleted files wait beside the recovery copies until the project closes.
  if (app.settings_folder && s.project && !s.project->resources.pack) {
    // Set before `forget_deleted_files`, so that call already sees the new project's folder.
    s.deleted_files_folder = recovery_folder(*app.settings_folder, s.project->resources.root) / "deleted";
    s.forget_deleted_files();
  }
}

// `no` is for a switch the user has confirmed after a failed save: it skips `save_before_switch`,
// so the unsaved edits are given up.
enum class SavesFirst : std::uint8_t { yes, no };

// False means the switch was refused or the folder didn't open, and the reason has already been
// reported. In both cases `after_switch` is not reached, so the recent projects and the search
// stay as they were.
bool open_project_folder(EditorApp& app, const std::filesystem::path& folder, SavesFirst saves) {
  EditorState& s = app.state;
  if (saves == SavesFirst::yes && save_before_switch(app, {RefusedSwitch::To::project, folder})) return false;
  // A save has already ended play when a project was open; this covers the switch that skips
  // saving.
  if (s.playing) s.stop_play();
  if (auto opened = s.open_project(folder); !opened) {
    s.report_error(opened);
    return false;
  }
  after_switch(app, folder);
  return true;
}

// Follows the same steps as `open_project_folder` but hands its error back instead of reporting
// it, so the wizard can show the text.
Result<void> make_new_project(EditorApp& app, const projects::NewProjectRequest& request, SavesFirst saves) {
  EditorState& s = app.state;
  if (saves == SavesFirst::yes)
    if (auto stopped = save_before_switch(app, {RefusedSwitch::To::new_project, {}}))
      return std::unexpected(std::move(*stopped));
  if (s.playing) s.stop_play();
  if (auto made = projects::create_project_from_template(s, request.folder, request); !made) return made;
  // Read between the two calls: the template has set it by now, and `after_switch` is about to
  // change it.
  const bool diagram = s.diagram_open;
  after_switch(app, request.folder);
  // Leaving a diagram shown in the main view would take back the template's Diagram view.
  s.diagram_open = diagram;
  return {};
}

// The wizard's request: the project is made and the wizard closes, or it says why not.
void create_wizard_project(EditorApp& app, SavesFirst saves) {
  // The slot holds both the wizard and its pending request, and both are needed. A second call
  // after the request was taken therefore does nothing.
  NewProjectWizardSlot& slot = new_project_wizard_slot();
  if (!slot.wizard || !slot.request) return;
  // Taken out of the slot first, so a request that fails isn't left pending. It goes back only
  // when unsaved work stopped it; a bad folder, say, drops it and the user submits again from the
  // wizard.
  projects::NewProjectRequest request = std::move(*slot.request);
  slot.request.reset();
  if (auto made = make_new_project(app, request, saves); !made) {
    app.state.report_error(made);
    slot.wizard->error = made.error().chain();
    // Kept for "Create without saving" on the card.
    if (app.ui.refused_switch) slot.request = std::move(request);
    return;
  }
  close_new_project_wizard(app.ui);
}

// The card's "… without saving": the switch it refused goes on without saving, and the
// Console (of the world now open) says what was lost.
void switch_without_saving(EditorApp& app) {
  // Both are emptied before the switch starts. `create_wizard_project` reads `refused_switch` to
  // decide whether to keep its request, and an old value would make a different failure look like
  // a refused save.
  std::optional<RefusedSwitch> to = std::exchange(app.ui.refused_switch, std::nullopt);
  std::vector<std::string> lost = std::exchange(app.ui.close_refused, std::nullopt).value_or(std::vector<std::string>{});
  if (!to) return;
  drop_recovery_copies();
  switch (to->to) {
    case RefusedSwitch::To::project: open_project_folder(app, to->path, SavesFirst::no); break;
    case RefusedSwitch::To::new_project: create_wizard_project(app, SavesFirst::no); break;
    case RefusedSwitch::To::scene:
      app.state.report_error(
          change_open_scene(app.state, app.ui, to->path.generic_string(), SceneChange::open_without_saving));
      break;
  }
  std::string text = "switched without saving";
  // Two lost files read "switched without saving: first; second"; with an empty list the text has
  // no colon.
  for (std::size_t i = 0; i < lost.size(); ++i) text += (i ? "; " : ": ") + lost[i];
  app.state.log_console().push(core::console_level::warning, "editor", std::move(text));
}

}  // namespace

// Saves open work first; false leaves the reason reported, and possibly the card up.
bool switch_project(EditorApp& app, const std::filesystem::path& folder) {
  return open_project_folder(app, folder, SavesFirst::yes);
}

Result<void> create_new_project(EditorApp& app, const projects::NewProjectRequest& request) {
  return make_new_project(app, request, SavesFirst::yes);
}

// Reads the key file up to a size limit, parses it, stores it under the settings folder and
// returns the public key's id for display. It never replaces a key already in place: the user has
// to move that one away first.
Result<std::string> import_publisher_key(const std::filesystem::path& source,
                                         const std::optional<std::filesystem::path>& settings) {
  auto bytes = read_bounded_file(source, publisher_key_file_limit);
  if (!bytes) return std::unexpected(bytes.error());
  auto key = export_security::read_publisher_key(*bytes);
  ::explicit_bzero(bytes->data(), bytes->size());
  // Tested only after the raw bytes were cleared, so a file that doesn't parse is wiped from the
  // buffer just like a good one.
  if (!key) return std::unexpected(key.error().context(fmt::format("importing {}", source.string())));
  // The key object wipes its seed when it goes, whatever happens below.
  if (!settings) return fail("no settings folder");
  const std::filesystem::path target = *settings / "keys" / "publisher.key";
  std::error_code ec;
  // `symlink_status` looks at the name itself and doesn't follow it, so a link whose target is
  // gone also counts as an existing key. With `ec` passed, a missing file is a plain "not found"
  // and throws nothing.
  if (std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
    return fail("A publisher key already exists at {}. Move it away (keep a backup) to import another.",
                target.string());
  // Written to a fresh owner-only temporary and linked into place: never over a file.
  if (auto saved = export_security::save_publisher_key(*key, target); !saved) return std::unexpected(saved.error());
  return export_security::publisher_key_id(key->public_key());
}

// Runs the queued requests in order, then does the work that closes the frame. Dialogs are opened
// from here, so a request may wait on the user before the next one starts.
void drain_editor_requests(EditorApp& app) {
  // Moved into a local, so a request added while another is handled waits for the next drain and
  // can't disturb this loop.
  std::vector<EditorRequest> queue = std::move(app.ui.requests);
  app.ui.requests.clear();
  EditorState& s = app.state;
  const bool native = app.file_dialogs && app.file_dialogs->available();
  for (EditorRequest& r : queue) {
    switch (r.kind) {
      case EditorRequest::Kind::open_project_dialog: {
        if (!native) {
          // The prompt carries the request to send once a path is typed. This one returns as
          // `switch_project`, since `open_project_dialog` doesn't read `r.path`; most other kinds
          // return as themselves and look at the path first.
          app.ui.path_prompt =
              PathPrompt{std::string(open_project_title), {EditorRequest::Kind::switch_project}, {}, true};
          break;
        }
        if (auto folder = app.file_dialogs->pick_folder(open_project_title, {})) switch_project(app, *folder);
        break;
      }
      case EditorRequest::Kind::switch_project: switch_project(app, r.path); break;
      case EditorRequest::Kind::import_files_dialog: {
        if (!s.project) break;  // nothing to import into
        // A path that came with the request is used before any dialog is considered, which is how
        // the typed answer gets through without asking again.
        if (!r.path.empty()) {
          s.report_error(s.import_files(r.path));
        } else if (!native) {
          app.ui.path_prompt =
              PathPrompt{std::string(import_files_title), {EditorRequest::Kind::import_files_dialog}, {}, true};
        } else {
          // Each file is imported by itself, so one that fails is reported and the rest still go
          // in. A cancelled dialog gives no files and nothing happens.
          for (const auto& file : app.file_dialogs->pick_files(import_files_title, import_file_filters()))
            s.report_error(s.import_files(file));
        }
        break;
      }
      case EditorRequest::Kind::import_publisher_key: {
        std::optional<std::filesystem::path> source = r.path.empty() ? std::nullopt : std::optional(r.path);
        if (!source && !native) {
          app.ui.path_prompt =
              PathPrompt{std::string(import_key_title), {EditorRequest::Kind::import_publisher_key}, {}, true};
          break;
        }
        if (!source) source = app.file_dialogs->pick_file(import_key_title, {});
        // Still empty after the dialog means the user cancelled, which is not an error.
        if (!source) break;
        auto id = import_publisher_key(*source, app.settings_folder);
        if (!id) s.report_error(id);
        else s.set_status_owned(fmt::format("Imported publisher key {}", *id));
        // Both export windows are refreshed after a failure as well as a success, so what they
        // show follows the key on disk.
        refresh_publisher_key_state(export_window_state());
        refresh_publisher_key_state(steam_export_window_state());
        break;
      }
      case EditorRequest::Kind::store_image_dialog: {
        if (!native) break;  // the fields take a typed path as well
        const std::vector<FileFilter> images{{"Images", {"png", "jpg", "jpeg", "webp"}}};
        // `r.flag` picks cover art over a screenshot, both for the dialog's title and for where
        // the image goes.
        if (auto file = app.file_dialogs->pick_file(r.flag ? "Cover art" : "Add screenshot", images))
          add_store_image(store_publish_form(), *file, r.flag);
        break;
      }
      case EditorRequest::Kind::export_folder_dialog: {
        // Without a native dialog the typed path comes back in `path`.
        std::optional<std::filesystem::path> folder = r.path.empty() ? std::nullopt : std::optional(r.path);
        if (!folder && !native) {
          app.ui.path_prompt =
              PathPrompt{std::string(export_folder_title), {EditorRequest::Kind::export_folder_dialog}, {}, true};
          break;
        }
        if (!folder)
          folder = app.file_dialogs->pick_folder(export_folder_title,
                                                 export_window_state().custom_output_folder.value_or(std::filesystem::path()));
        // Cancelling leaves the folder chosen earlier as it was.
        if (folder) export_window_state().custom_output_folder = *folder;
        break;
      }
      case EditorRequest::Kind::save_theme: save_theme_setting(r.flag, app.settings_folder); break;
      case EditorRequest::Kind::open_link: s.report_error(open_link(r.text)); break;
      case EditorRequest::Kind::wizard_parent_dialog: {
        NewProjectWizardSlot& slot = new_project_wizard_slot();
        if (!slot.wizard) break;
        // Without a native dialog the typed path comes back in `path`.
        std::optional<std::filesystem::path> folder = r.path.empty() ? std::nullopt : std::optional(r.path);
        if (!folder && !native) {
          // Unlike the other prompts, this one starts out filled with the wizard's current parent
          // folder.
          app.ui.path_prompt = PathPrompt{std::string(wizard_parent_title),
                                          {EditorRequest::Kind::wizard_parent_dialog},
                                          slot.wizard->parent_folder,
                                          true};
          break;
        }
        if (!folder) folder = app.file_dialogs->pick_folder(wizard_parent_title, slot.wizard->parent_folder);
        // The wizard may have gone while the dialog was up.
        if (folder && new_project_wizard_slot().wizard) projects::set_wizard_parent(*slot.wizard, *folder);
        break;
      }
      // Returns rather than breaks: the requests left in the queue are dropped, and no recovery
      // copies are kept of work the user has just given up.
      case EditorRequest::Kind::close_without_saving: close_without_saving(app); return;
      case EditorRequest::Kind::create_project: create_wizard_project(app, SavesFirst::yes); break;
      case EditorRequest::Kind::switch_without_saving: switch_without_saving(app); break;
    }
  }
  // A request may have asked for a field (the typed path) after this frame's look.
  hold_keys_for_asked_fields(s, app.ui);
  // At the end of every frame: the copies of the work this frame changed.
  keep_recovery_copies(s, app.ui, app.settings_folder);
}

}  // namespace zub::editor
