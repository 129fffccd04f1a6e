// One editor frame: interface, engine update, history, title, view targets,
// painting, presentation, screenshot, dialog windows, requests and the sleep rule.
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "zub/editor/assets/preview_view.hpp"
#include "zub/editor/rig_tools/rig_mode.hpp"
#include "zub/core/log.hpp"
#include "zub/editor/shell/editor_app.hpp"
#include "zub/editor/shell/editor_camera.hpp"
#include "zub/editor/shell/recovery.hpp"
#include "zub/editor/shell/requests.hpp"
#include "ui_paint.hpp"
#include "zub/editor/ui/kept_layer.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/shadows.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/input/input.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/render/ui_pass.hpp"
#include "zub/render/upload.hpp"
#include "zub/xui/runtime.hpp"

namespace zub::editor {

namespace {

auto logger() { return zub::log::get("zub_editor"); }

// The 2-D camera does not turn, so auto-rotate moves nothing there.
bool moving(const EditorApp& app) {
  const EditorCamera& c = app.state.editor_camera;
  return app.state.playing || (c.auto_rotate && !c.is_2d) || c.focusing;
}

// A view target from the interface's sampling (or undefined after a resize) to rendering, and back.
void to_color_attachment(const graphics::Gfx& gfx, VkCommandBuffer cmd, const graphics::GpuImage& img, bool fresh) {
  graphics::image_barrier(gfx, cmd, img.handle, VK_IMAGE_ASPECT_COLOR_BIT,
                          fresh ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                          VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                          VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                          VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
}

void to_shader_read(const graphics::Gfx& gfx, VkCommandBuffer cmd, const graphics::GpuImage& img) {
  graphics::image_barrier(gfx, cmd, img.handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                          VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                          VK_ACCESS_SHADER_READ_BIT);
}

ViewRecord view_record(const EditorState& s, const render::SceneView& view, const graphics::GpuImage& img,
                       std::uint64_t renderer_content) {
  const World& w = s.app.world;
  return {view, img.width, img.height, s.world_serial, w.entity_count(), w.component_changes(), renderer_content};
}

// Whether a view target must be drawn again: a fresh target, play mode, or another
// view, size or world state than its picture was drawn with.
bool view_needs_drawing(const std::optional<ViewRecord>& drawn, bool fresh, bool playing, const ViewRecord& now) {
  return fresh || playing || drawn != now;
}

// Preview images go to the main window's painter. A texture whose last holder let go
// (on any thread) is freed here on the next frame.
struct PreviewTextureBin {
  std::mutex mutex;
  std::vector<std::uint64_t> freed;
};

void serve_preview_textures(render::UiPainter& painter) {
  static const auto bin = std::make_shared<PreviewTextureBin>();
  static render::UiPainter* served = nullptr;
  {
    std::lock_guard lock(bin->mutex);
    for (std::uint64_t id : bin->freed)
      if (painter.has_texture(id)) painter.free_texture(id);
    bin->freed.clear();
  }
  if (served == &painter) return;
  served = &painter;
  assets::set_preview_texture_upload([&painter, weak = std::weak_ptr<PreviewTextureBin>(bin)](
                                         const resource::ResourceImage& image) -> std::optional<preview::PreviewTexture> {
    std::uint64_t id = painter.next_user_texture();
    if (!painter.set_texture(id, image.width, image.height, image.pixels, true, "asset preview")) return std::nullopt;
    std::shared_ptr<void> keep(nullptr, [weak, id](void*) {
      if (auto b = weak.lock()) {
        std::lock_guard lock(b->mutex);
        b->freed.push_back(id);
      }
    });
    return preview::PreviewTexture{id, image.width, image.height, std::move(keep)};
  });
}

// Dialog windows, requests and the sleep rule: the end of every frame, painted or not.
void finish_frame(EditorApp& app, Clock::time_point started, bool screenshot_taken) {
  for (std::size_t i = 0; i < app.dialog_windows.size(); ++i)
    if (auto painted = dialog_window_frame(app, i); !painted) return end_loop(app, painted.error());

  drain_editor_requests(app);

  if (screenshot_taken) {
    app.exit_requested = true;
    return;
  }
  SleepDecision sleep = sleep_rule(moving(app), ui::take_repaint_request(app.ui_ctx), app.options.screenshot.has_value());
  app.continuous = sleep.continuous;
  // Counted from the frame's start, so a slow frame (software rendering) does not
  // stretch the idle rhythm of two frames a second.
  app.wake_at = sleep.continuous ? std::nullopt : std::optional(started + sleep.wait);
}

}  // namespace

void editor_frame(EditorApp& app) {
  if (!app.main_window) return;
  EditorState& s = app.state;
  EditorUi& ui = app.ui;
  run_mcp_server(s, app.mcp, app.mcp_services);
  if (app.mcp.busy()) ui::request_repaint_after(app.ui_ctx, 0.1);  // its outcome is looked for

  auto now = Clock::now();
  float dt = frame_time(app.last_frame_at, now);
  app.last_frame_at = now;
  app.fps_time += dt;
  app.fps_frames += 1;
  if (app.fps_time >= 0.5f) {
    ui.fps = float(app.fps_frames) / app.fps_time;
    app.fps_time = 0;
    app.fps_frames = 0;
  }

  if (auto synced = sync_dialog_windows(app); !synced) return end_loop(app, synced.error());
  ui.windows_suppressed = !app.dialog_windows.empty();
  MainWindow& m = *app.main_window;
  graphics::Gfx& gfx = *m.gfx;

  // Interface.
  ui::bind_ui_context(app.ui_ctx);
  // While the game holds the pointer, its own cursor wishes win over ImGui's cursor shapes.
  if (s.playing && ui.game_input_captured) ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  else ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
  ImGui_ImplSDL2_NewFrame();
  ImGui::GetIO().DeltaTime = std::max(dt, 1e-4f);
  const float ppp = m.window->scale_factor();
  ui::FrameInput& input = app.ui_ctx.input;
  input.begin_frame(std::chrono::duration<double>(now - app.started_at).count());
  input.set_pixels_per_point(ppp);
  for (const SDL_Event& e : app.pending_events) input.handle_event(e);
  app.pending_events.clear();
  input.feed(ImGui::GetIO());
  // Keys that had to wait for a frame of their own get it at once.
  if (input.has_backlog()) ui::request_repaint_after(app.ui_ctx, 0);
  // A new scale (the window moved to another screen) bakes the fonts anew; the atlas
  // goes to the painter before the frame, so its draw commands name the right texture.
  if (ppp != m.fonts_pixels_per_point) {
    ui::install_fonts(ppp);
    m.fonts_pixels_per_point = ppp;
  }
  if (auto uploaded = upload_ui_textures(*m.ui_painter); !uploaded) return end_loop(app, uploaded.error());
  serve_preview_textures(*m.ui_painter);
  ImGui::NewFrame();
  const auto rig_fit_before = rig_tools::rig_fit_snapshot(s);
  build_editor_ui(s, ui, app.layout, ppp);
  ui::render_draw_data();
  rig_tools::update_rig_preview(s, rig_fit_before, ui::any_pointer_button_down(app.ui_ctx));
  ui::add_window_shadows(*ImGui::GetDrawData());

  // The game's view of the main view rectangle.
  if (!ui.main_view_rect.empty())
    if (auto input = s.world().get_resource_mut<input::Input>()) {
      input->screen_size = {ui.main_view_rect.width * ppp, ui.main_view_rect.height * ppp};
      input->screen_origin = {ui.main_view_rect.x * ppp, ui.main_view_rect.y * ppp};
    }
  // The game's interface is laid out over the main view's picture, as the player lays it over its window.
  if (ui.viewport_size[0] && ui.viewport_size[1])
    s.world().insert_resource(xui::ui_viewport(ui.viewport_size[0], ui.viewport_size[1], ppp));

  // Camera focus animation and auto-rotation.
  if (EditorCamera& cam = s.editor_camera; cam.focusing) {
    float t = 1.0f - std::exp(-9.0f * dt);
    Vec3& c = cam.target;
    const Vec3 goal = cam.focus_target;
    c = {c.x + (goal.x - c.x) * t, c.y + (goal.y - c.y) * t, c.z + (goal.z - c.z) * t};
    cam.distance += (cam.focus_distance - cam.distance) * t;
    cam.height_2d += (cam.focus_height_2d - cam.height_2d) * t;
    Vec3 d = goal - c;
    if (std::sqrt(dot(d, d)) < 0.001f && std::fabs(cam.focus_distance - cam.distance) < 0.001f &&
        std::fabs(cam.focus_height_2d - cam.height_2d) < 0.001f) {
      cam.target = goal;
      cam.distance = cam.focus_distance;
      cam.height_2d = cam.focus_height_2d;
      cam.focusing = false;
    }
  }
  if (s.editor_camera.auto_rotate && !s.editor_camera.is_2d) s.editor_camera.yaw += 0.35f * dt;
  s.keep_camera_usable();  // the wheel, an orbit or the easing may have moved it since

  core::run_frame(s.app, dt);
  engine::sync_window_cursor(*m.cursor, s.world(), s.game_camera && s.playing && ui.game_input_captured,
                             m.cursor_state);

  // History: an interaction still in progress is not a step yet.
  s.sync_history(ui::history_settled(app.ui_ctx));

  std::string title = editor_window_title(s, &app.ui);
  if (title != app.window_title) {
    m.window->set_title(title);
    app.window_title = std::move(title);
  }

  // View targets.
  if (ui.viewport_size[0] && ui.viewport_size[1]) {
    auto changed = resize_view_target(m.viewport_target, gfx, *m.ui_painter, ui.viewport_size[0], ui.viewport_size[1]);
    if (!changed) return end_loop(app, changed.error());
    if (*changed) m.viewport_target_fresh = true;
    ui.viewport_texture = m.viewport_target.texture;
  }
  const bool preview_wanted = ui.camera_preview_size[0] && ui.camera_preview;
  if (preview_wanted) {
    auto changed = resize_view_target(m.preview_target, gfx, *m.ui_painter, ui.camera_preview_size[0],
                                      ui.camera_preview_size[1]);
    if (!changed) return end_loop(app, changed.error());
    if (*changed) m.preview_target_fresh = true;
    ui.camera_preview_texture = m.preview_target.texture;
  } else {
    ui.camera_preview_texture.reset();
  }

  // This frame's edits are in; what follows may be held up in the driver.
  snapshot_open_documents(s, ui, app.settings_folder);
  render::upload_scene(*m.renderer, gfx, s.world());

  // The views this frame would draw, and whether each picture must be drawn again.
  std::optional<render::SceneView> viewport_view;
  std::optional<ViewRecord> viewport_record;
  if (ui.viewport_size[0] && ui.viewport_size[1] && m.viewport_target.image) {
    graphics::GpuImage& img = *m.viewport_target.image;
    float aspect = float(img.width) / float(std::max(img.height, 1u));
    render::SceneView view = s.game_camera
                                 ? render::game_camera_scene_view(s.world(), aspect).value_or(editor_viewport_scene_view(s, aspect))
                                 : editor_viewport_scene_view(s, aspect);
    // Rig mode shows the rig's volumes instead of the selection highlight.
    if (s.selected && !s.playing && !s.game_camera && !s.rig_mode && s.world().is_alive(*s.selected))
      view.selected = scene::collect_subtree(s.world(), *s.selected);
    if (!s.game_camera) rig_tools::push_rig_volume_shapes(s, view);
    if (auto time = s.world().get_resource<core::Time>()) view.time = static_cast<float>(time->elapsed);
    viewport_record = view_record(s, view, img, m.renderer->content_version);
    viewport_view = std::move(view);
  }
  // The camera preview: the camera's own picture, without the editor's overlays.
  std::optional<render::SceneView> preview_view;
  std::optional<ViewRecord> preview_record;
  if (preview_wanted && m.preview_target.image) {
    graphics::GpuImage& img = *m.preview_target.image;
    float aspect = float(img.width) / float(std::max(img.height, 1u));
    if (s.world().is_alive(*ui.camera_preview)) preview_view = render::camera_view(s.world(), *ui.camera_preview, aspect);
    if (preview_view) {
      preview_view->lighting = s.show_lighting;
      if (auto time = s.world().get_resource<core::Time>()) preview_view->time = static_cast<float>(time->elapsed);
      preview_record = view_record(s, *preview_view, img, m.renderer->content_version);
    }
  }
  const bool viewport_draw =
      viewport_record && view_needs_drawing(m.viewport_drawn, m.viewport_target_fresh, s.playing, *viewport_record);
  // A camera that yields no view leaves the last picture as it was; so does an idle frame.
  const bool preview_draw =
      preview_record && view_needs_drawing(m.preview_drawn, m.preview_target_fresh, s.playing, *preview_record);
  const bool preview_fresh = preview_wanted && m.preview_target.image && m.preview_target_fresh;

  // A frame that would show what the window shows already is not painted or presented.
  const ImDrawData* data = ImGui::GetDrawData();
  const std::uint64_t fingerprint = draw_data_fingerprint(*data);
  auto picture = [&] {
    return UiPicture{fingerprint, m.ui_painter->texture_changes(), m.swapchain->handle, m.swapchain->extent.width,
                     m.swapchain->extent.height};
  };
  const bool unchanged = !viewport_draw && !preview_draw && !preview_fresh && !m.present_forced &&
                         !m.swapchain->stale && !app.options.screenshot && m.presented == picture();
  if (unchanged) {
    app.frames_unpainted += 1;
    return finish_frame(app, now, false);
  }

  auto acquired = graphics::acquire_frame(*m.swapchain, gfx);
  if (!acquired) return end_loop(app, acquired.error());
  // A close came while the device still drew the frame before: the loop takes it now.
  if (m.swapchain->gave_up) return;
  bool screenshot_taken = false;
  if (*acquired) {
    const graphics::AcquiredFrame& f = **acquired;
    if ((m.frame_index & 1) != f.frame_slot) ++m.frame_index;
    // An idle frame repaints the interface over the picture the target already holds.
    if (viewport_draw) {
      graphics::GpuImage& img = *m.viewport_target.image;
      m.viewport_drawn = *viewport_record;
      to_color_attachment(gfx, f.command_buffer, img, m.viewport_target_fresh);
      m.viewport_target_fresh = false;
      render::FrameTarget target{img.handle, img.view, img.width, img.height, VK_FORMAT_R8G8B8A8_SRGB};
      if (auto drawn =
              render::render_frame(*m.renderer, gfx, f.command_buffer, m.frame_index, target, *viewport_view, s.world());
          !drawn)
        return end_loop(app, drawn.error());
      // The Game View shows the running game's interface over its picture, as the player does.
      if (s.playing && s.game_camera)
        if (auto overlaid = render::draw_ui_overlay(*m.renderer, gfx, f.command_buffer, f.frame_slot, target, s.world());
            !overlaid)
          return end_loop(app, overlaid.error());
      ui.shadow_report = viewport_view->lighting ? render::shadow_volume_report(*m.renderer) : std::nullopt;
      to_shader_read(gfx, f.command_buffer, img);
      app.view_pictures_drawn += 1;
    }

    if (preview_draw || preview_fresh) {
      graphics::GpuImage& img = *m.preview_target.image;
      to_color_attachment(gfx, f.command_buffer, img, m.preview_target_fresh);
      if (preview_draw) m.preview_drawn = *preview_record;
      else m.preview_drawn.reset();  // a new target holds no picture yet
      m.preview_target_fresh = false;
      render::FrameTarget target{img.handle, img.view, img.width, img.height, VK_FORMAT_R8G8B8A8_SRGB};
      if (preview_draw)
        if (auto drawn =
                render::render_frame(*m.renderer, gfx, f.command_buffer, m.frame_index, target, *preview_view, s.world());
            !drawn)
          return end_loop(app, drawn.error());
      to_shader_read(gfx, f.command_buffer, img);
      if (preview_draw) app.view_pictures_drawn += 1;
    }

    // Interface pass over the background colour.
    auto bg = ui::background_rgb(ui::light_theme());
    auto clear = srgb_to_linear({bg[0] / 255.0f, bg[1] / 255.0f, bg[2] / 255.0f, 1.0f});
    gather_meshes(*data, app.paint_scratch);
    float screen[2] = {data->DisplaySize.x, data->DisplaySize.y};
    render::FrameTarget target{f.image, f.image_view, f.extent.width, f.extent.height, static_cast<std::uint32_t>(f.format)};
    if (auto painted = m.ui_painter->paint(f.command_buffer, f.frame_slot, target, app.paint_scratch.meshes, screen, ppp, clear);
        !painted)
      return end_loop(app, painted.error());
    app.frames_presented += 1;

    std::optional<FrameCapture> capture;
    if (app.options.screenshot && app.frames_presented >= screenshot_frame(app.options.frames)) {
      auto recorded = record_frame_capture(gfx, f.command_buffer, f.image, f.extent.width, f.extent.height);
      if (!recorded) return end_loop(app, recorded.error());
      capture = *recorded;
    }
    auto presented = graphics::present_frame(*m.swapchain, gfx, f);
    ++m.frame_index;
    if (!presented) {
      if (capture) graphics::destroy_buffer(gfx, capture->buffer);
      return end_loop(app, presented.error());
    }
    // Not shown, and the device may still use the capture: left to the close that came.
    if (m.swapchain->gave_up) return;
    m.presented = picture();
    m.present_forced = false;
    if (capture) {
      vkDeviceWaitIdle(gfx.device);
      std::vector<std::uint8_t> pixels(std::size_t{capture->width} * capture->height * 4);
      std::memcpy(pixels.data(), capture->buffer.allocation->mapped, pixels.size());
      graphics::destroy_buffer(gfx, capture->buffer);
      if (f.format == VK_FORMAT_B8G8R8A8_UNORM || f.format == VK_FORMAT_B8G8R8A8_SRGB)
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
      render::make_opaque(pixels);
      std::filesystem::path path = *app.options.screenshot;
      app.options.screenshot.reset();
      if (auto written = write_screenshot(path, capture->width, capture->height, pixels); !written)
        return end_loop(app, written.error());
      logger()->info("screenshot written to {}", path.string());
      screenshot_taken = true;
    }
  }

  finish_frame(app, now, screenshot_taken);
}

}  // namespace zub::editor
