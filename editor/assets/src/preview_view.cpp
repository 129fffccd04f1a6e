// The Preview view's drawing; what it draws is built on the preview thread.

#include "zub/editor/assets/preview_view.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "zub/audio/editor.hpp"
#include "zub/editor/asset_kinds.hpp"
#include "zub/core/text.hpp"
#include "zub/editor/assets/code_view.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/preview/previewers.hpp"
#include "zub/preview/view_math.hpp"

namespace zub::editor::assets {
namespace {

using namespace preview;

// Draws the preview of one asset frame by frame and carries out what its buttons ask for.
// asset_preview_tab polls for content, finds the script tab being edited, and lets
// draw_preview_body choose the drawing by the type of content held. Save and cancel are only noted
// during drawing and acted on afterwards, when nothing refers to the tab's text any more. Images
// and video pictures both become textures through one upload function, shared by all previews and
// installed with set_preview_texture_upload. Views that change by themselves ask for their next
// repaint.
PreviewTextureUpload& texture_upload() {
  static PreviewTextureUpload upload;
  return upload;
}

// One set of options for the whole process, read when Play is pressed, so a change reaches the
// next video started and not one already running.
VideoStartOptions& video_options() {
  static VideoStartOptions options;
  return options;
}

ImU32 themed(bool light, ImU32 light_colour, ImU32 dark_colour) { return light ? light_colour : dark_colour; }

// Does nothing when no UI is current.
void repaint_after(double seconds) {
  if (ui::UiContext* ctx = ui::current_ui()) ui::request_repaint_after(*ctx, seconds);
}

// The id is widened to pointer size first, so the cast to ImTextureID does not change its value.
ImTextureID texture_id(const PreviewTexture& t) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(t.id));
}

void spinner() {
  const float size = ImGui::GetFrameHeight();
  ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({size, size});
  // The angle comes from the clock at 6 radians a second, about one turn a second, so the speed
  // does not depend on the frame rate. The arc is 4.5 radians long, which leaves a gap that makes
  // the turning visible.
  float start = float(ImGui::GetTime()) * 6.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo({at.x + size * 0.5f, at.y + size * 0.5f}, size * 0.4f, start, start + 4.5f, 24);
  dl->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
}

void model_view(AssetPreview& p, const ModelContent& model) {
  ImGui::BeginGroup();
  ui::label(fmt::format("{} triangles", model.total_triangles));
  // Fewer triangles held than counted means the model was thinned out, and the label says so.
  if (model.triangles.size() < model.total_triangles) {
    ui::same_line();
    ui::label("Sampled geometry");
  }
  ui::same_line();
  ui::label("Drag to orbit · Scroll to zoom");
  ui::same_line();
  if (ui::button("Reset view")) reset_orbit(p);
  ImGui::EndGroup();

  ImVec2 avail = ImGui::GetContentRegionAvail();
  // ImGui does not accept an invisible button of zero size, so a panel without room ends here.
  if (avail.x <= 0 || avail.y <= 0) return;
  ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##model_orbit", avail);
  ui::mark_last_item("preview_model_view");
  // The item stays active while the mouse button is held, so a drag goes on after the pointer
  // leaves the view. Zooming needs the pointer over it.
  if (ImGui::IsItemActive()) {
    ImVec2 d = ImGui::GetIO().MouseDelta;
    if (d.x != 0 || d.y != 0) orbit_drag(p, d.x, d.y);
  }
  if (ImGui::IsItemHovered())
    if (ui::UiContext* ctx = ui::current_ui(); ctx && ctx->input.scroll.y != 0) orbit_scroll(p, ctx->input.scroll.y);
  ImVec2 max{min.x + avail.x, min.y + avail.y};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  bool light = ui::light_theme();
  dl->AddRectFilled(min, max, themed(light, IM_COL32(250, 250, 252, 255), IM_COL32(27, 26, 32, 255)), 8);

  // Rebuilt every frame; the vector only keeps its room.
  thread_local std::vector<ScreenTriangle> screen;
  project_model_triangles(model.triangles, p.yaw, p.pitch, p.zoom, {min.x, min.y, avail.x, avail.y}, screen);
  if (screen.empty()) return;
  // Triangles share the font texture with the rest of the draw list; its white pixel lets the
  // vertex colour through unchanged.
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // Reserves exactly what the loop writes, three vertices and three indices for each triangle. The
  // two must stay in step, as the Prim calls write into this space without checking it.
  dl->PrimReserve(int(screen.size() * 3), int(screen.size() * 3));
  for (const ScreenTriangle& t : screen) {
    // Read before the vertices are written, because each PrimWriteVtx raises the counter. Starting
    // at 40, the first triangle uses 40, 41 and 42, and the next starts at 43.
    ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
    for (const auto& c : {t.a, t.b, t.c}) dl->PrimWriteVtx({c[0], c[1]}, uv, t.color);
    dl->PrimWriteIdx(base);
    dl->PrimWriteIdx(ImDrawIdx(base + 1));
    dl->PrimWriteIdx(ImDrawIdx(base + 2));
  }
}

void waveform(const SoundContent& sound) {
  // At least one point wide, so Dummy and the background keep a positive size.
  float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::Dummy({width, 136});
  ImVec2 max{min.x + width, min.y + 136};
  bool light = ui::light_theme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, themed(light, IM_COL32(250, 250, 252, 255), IM_COL32(27, 26, 32, 255)), 8);
  ImU32 line = themed(light, IM_COL32(118, 81, 213, 255), IM_COL32(152, 117, 245, 255));
  const float mid = (min.y + max.y) * 0.5f;
  const auto n = static_cast<float>(sound.peaks.size());
  for (std::size_t i = 0; i < sound.peaks.size(); ++i) {
    // Each peak sits in the middle of its own slot: four peaks across 200 points land at 25, 75,
    // 125 and 175. Without peaks the loop does not run, so n is never a zero divisor.
    float x = min.x + (float(i) + 0.5f) / n * width;
    // A peak of 1 reaches about 58 points up and down from the middle of the 136, leaving some 9
    // free at either edge.
    float half = sound.peaks[i] * 136 * 0.43f;
    dl->AddLine({x, mid - half}, {x, mid + half}, line, 1);
  }
}

// The text body through the document view: the preview's text is moved in and back
// out, so a 256 KiB text is not copied every frame.
// While editing, the open script tab's whole text is shown and typed into, not the
// preview's (which may be cut).
void text_body(TextContent& text, DocumentText* edited, bool& save, bool& cancel) {
  // Refers to the real owner of the text. It is empty between the two moves below, so nothing may
  // return in between, or the text would be lost.
  DocumentText& shown = edited ? *edited : text.text;
  TextDocument document;
  // A script tab is code whatever its extension (the inspector opens .zx scripts too).
  document.mode = text.kind == TextKind::Script || edited ? 2 : text.kind == TextKind::Markdown ? 1 : 0;
  document.text = std::move(shown);
  document.editing = edited != nullptr;
  text_document_view(document);
  shown = std::move(document.text);
  // The document lives only for this call, so its requests are handed on here; the "or" keeps one
  // that was already set.
  save = save || document.save_requested;
  cancel = cancel || document.cancel_requested;
}

void video_view(VideoContent& video, EditorState& state) {
  ImGui::BeginGroup();
  video_play_button(video, state);
  ImGui::EndGroup();
  if (video.running) {
    // The exit first, the pictures after: a decoder that has ended may have left its last
    // pictures with the reader, which closes the channel once it has passed them on.
    auto ended = video.running->video.try_wait();
    bool pictures_done = false;
    if (auto frame = latest_video_frame(video, &pictures_done)) upload_preview_texture(video.texture, *frame);
    std::optional<std::string> stopped;
    if (!ended) {
      stopped = ended.error().message();
    } else if (!*ended || !pictures_done) {
      repaint_after(0.025);
    } else if (**ended == 0 && video.running->audio) {
      auto sound = video.running->audio->try_wait();
      if (!sound) stopped = sound.error().message();
      else if (!*sound) repaint_after(0.025);
      else stopped = "Playback ended";
    } else {
      stopped = **ended != 0 ? "The local decoder could not play this video." : "Playback ended";
    }
    if (stopped) {
      // Drops the running preview but not video.texture, so the last picture stays on screen
      // beside the message.
      video.running.reset();
      video.message = *stopped;
    }
  }
  if (video.texture) draw_fitted_image(*video.texture);
}

void draw_preview_body(bool script, AssetPreview& p, EditorState& state, DocumentText* edited, bool& save,
                       bool& cancel) {
  bool light = ui::light_theme();
  if (!script)
    ui::label(utf8_lossy(p.path), {12, themed(light, IM_COL32(111, 107, 122, 255), IM_COL32(145, 141, 158, 255))});
  ui::vspace(8);
  std::visit(
      [&](auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, LoadingContent>) {
          spinner();
        } else if constexpr (std::is_same_v<T, ImageContent>) {
          // Pixels wait here until the first draw and are uploaded once. They are given up whether
          // or not the upload works; without a texture nothing more is drawn.
          if (c.pending) {
            resource::ResourceImage image = std::move(*c.pending);
            c.pending.reset();
            upload_preview_texture(c.texture, image);
          }
          if (!c.texture) return;
          ui::label(fmt::format("{} × {}", c.texture->width, c.texture->height));
          draw_fitted_image(*c.texture);
        } else if constexpr (std::is_same_v<T, ModelContent>) {
          model_view(p, c);
        } else if constexpr (std::is_same_v<T, SoundContent>) {
          auto playing = state.previewed_sound_path();
          bool here = playing && *playing == p.path;
          ImGui::BeginGroup();
          sound_play_button(here, state, p.path, c.duration);
          ImGui::EndGroup();
          // Keeps frames coming while this sound plays, so the button turns back to "Play" soon
          // after it ends.
          if (here) repaint_after(0.1);
          waveform(c);
        } else if constexpr (std::is_same_v<T, VideoContent>) {
          video_view(c, state);
        } else if constexpr (std::is_same_v<T, TextContent>) {
          // The notice is about the preview's own text; while editing, the script tab's whole text
          // is on show.
          if (c.truncated && !edited) ui::label("Showing the first 256 KiB");
          if (ImGui::BeginChild("##preview_text", {0, 0}, false)) text_body(c, edited, save, cancel);
          ImGui::EndChild();
        } else if constexpr (std::is_same_v<T, BinaryContent>) {
          ui::label(binary_caption(c));
          for (const std::string& row : hex_rows(c.bytes)) ui::label(row, {13, 0, ui::FontFamily::monospace});
        } else {
          // Takes every content type not named above, so a new one must either have a message
          // member or get its own branch to compile.
          ui::label(c.message, {13, themed(light, IM_COL32(196, 43, 75, 255), IM_COL32(255, 143, 163, 255))});
        }
      },
      static_cast<PreviewContent::variant&>(p.content));
}

}  // namespace

void set_preview_texture_upload(PreviewTextureUpload upload) { texture_upload() = std::move(upload); }
void set_video_start_options(VideoStartOptions options) { video_options() = std::move(options); }

void asset_preview_tab(AssetPreview& p, EditorState& state) {
  // While the poll returns true another frame is asked for in 30 ms, which also keeps the spinner
  // turning.
  if (poll_asset_preview(p)) repaint_after(0.030);
  const bool script = is_script_path(p.path);
  // The tab may have gone (its file deleted, another project): nothing is edited then.
  std::optional<std::size_t> tab = p.editing ? state.script_tab_of(p.path) : std::nullopt;
  if (!tab) p.editing = false;
  // Points into script_tabs, so it holds only while the tabs stay unchanged. That is why save and
  // cancel wait until the drawing below is done.
  DocumentText* edited = tab ? &state.script_tabs[*tab].text : nullptr;
  bool save = false, cancel = false;
  // The path keeps widgets of different previews from sharing state.
  ImGui::PushID(p.path.c_str());
  ImGui::BeginGroup();
  draw_preview_body(script, p, state, edited, save, cancel);
  ImGui::EndGroup();
  ImGui::PopID();
  // Cancel passes discard, so unsaved edits do not stop the tab from closing.
  if (cancel) set_text_editing(p, state, false, true);
  // A failed save keeps editing and the typed text, so nothing the user wrote is lost.
  if (save && save_text_tab(p, state)) set_text_editing(p, state, false);
}

// Turns editing on or off for script paths only; asking for the present state does nothing.
// Switching off closes the script tab, and with unsaved edits that is refused with a status
// message unless discard is set.
void set_text_editing(AssetPreview& p, EditorState& state, bool on, bool discard) {
  if (!is_script_path(p.path) || on == p.editing) return;
  auto tab = state.script_tab_of(p.path);
  if (on) {
    if (!std::holds_alternative<TextContent>(p.content)) return;
    // Takes the result of open_script, so a script that could not be opened stays in reading mode.
    p.editing = state.open_script(p.path);
    // Withdraws a request to show this same script elsewhere, since it is edited here. A request
    // for another path is left alone.
    if (auto shown = state.show_script; shown && *shown == p.path) state.show_script.reset();
    return;
  }
  if (tab && state.script_tabs[*tab].dirty() && !discard) {
    state.set_status(fmt::format("Save or cancel the edits of {} first", p.path));
    return;
  }
  if (tab) state.close_script_tab(*tab);
  p.editing = false;
}

// Returns true only if the tab exists and was saved; the caller leaves editing on that answer. The
// tab itself stays open.
bool save_text_tab(AssetPreview& p, EditorState& state) {
  auto tab = state.script_tab_of(p.path);
  if (!tab || !state.save_script_tab(*tab)) return false;
  // What the preview shows is the file as saved now, whole.
  if (auto* text = std::get_if<TextContent>(&p.content)) {
    text->text = state.script_tabs[*tab].saved_text;
    text->truncated = false;
  }
  return true;
}

// Without an upload function, or when the upload fails, the slot keeps the texture it had, so a
// video goes on showing its previous picture.
void upload_preview_texture(std::optional<PreviewTexture>& slot, const resource::ResourceImage& image) {
  if (!texture_upload()) return;
  if (auto texture = texture_upload()(image)) slot = std::move(*texture);
}

void draw_fitted_image(const PreviewTexture& texture) {
  ImVec2 avail = ImGui::GetContentRegionAvail();
  ImVec2 at = ImGui::GetCursorScreenPos();
  ViewRect r = fitted_image_rect({at.x, at.y, avail.x, avail.y}, texture.width, texture.height);
  if (r.width <= 0 || r.height <= 0) return;
  // Claims all the free space and not just the image's rectangle, so later items are placed below
  // it.
  ImGui::Dummy(avail);
  ImVec2 min{r.x, r.y}, max{r.x + r.width, r.y + r.height};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, IM_COL32(45, 45, 45, 255));
  // Rounded up so that part squares fill the edges: an image 30 points wide has 3 columns, the
  // last cut from 24 to 30.
  const int rows = int(std::ceil(r.height / 12)), columns = int(std::ceil(r.width / 12));
  dl->PushClipRect(min, max, true);
  for (int row = 0; row < rows; ++row)
    for (int col = row % 2; col < columns; col += 2) {
      ImVec2 a{min.x + col * 12.0f, min.y + row * 12.0f};
      dl->AddRectFilled(a, {std::min(a.x + 12, max.x), std::min(a.y + 12, max.y)}, IM_COL32(53, 53, 53, 255));
    }
  dl->PopClipRect();
  dl->AddImage(texture_id(texture), min, max, {0, 0}, {1, 1}, IM_COL32_WHITE);
  ui::log_drawn_text({"image", ui::DrawnKind::frame, 0, 0, ui::UiRect{{min.x, min.y}, {max.x, max.y}}});
}

// Empties the queue without waiting and returns only the newest picture: with three queued, two
// are dropped, so slow drawing skips pictures and does not fall behind. When no video is running,
// reader_done is not written, so the caller must set it beforehand.
std::optional<VideoFrame> latest_video_frame(VideoContent& video, bool* reader_done) {
  if (!video.running) return std::nullopt;
  std::optional<VideoFrame> last;
  std::optional<VideoFrame> next;
  core::RecvStatus status;
  while ((status = video.running->frames.try_recv(next)) == core::RecvStatus::value) last = std::move(next);
  // Any status but value ends the loop; closed means that nothing more will come, as opposed to
  // nothing being there yet.
  if (reader_done) *reader_done = status == core::RecvStatus::closed;
  return last;
}

void video_play_button(VideoContent& video, EditorState& state, const VideoStartOptions& options) {
  if (ui::button(video.running ? "Stop" : "Play")) {
    if (video.running) {
      video.running.reset();
      state.stop_sound_preview();
      video.message.clear();
    } else {
      state.stop_sound_preview();
      std::optional<std::uint32_t> rate;
      // Without an audio device resource the rate stays empty, and the video is started without
      // sound.
      if (auto audio = state.world().get_resource_mut<audio::Audio>()) rate = audio::output_sample_rate(*audio);
      // The options passed in count only if they name a thread starter or an executable folder;
      // otherwise the shared ones apply.
      const VideoStartOptions& chosen = options.start_thread || options.executable_folder ? options : video_options();
      auto started = start_video_preview(video.path, rate.has_value(), rate.value_or(0), chosen);
      if (!started) {
        video.message = started.error().chain();
      } else {
        auto running = std::make_shared<VideoPreview>(std::move(*started));
        // The samples go to the audio player, and the emptied member is then cleared. They are
        // dropped if there is no audio resource.
        if (running->samples) {
          if (auto audio = state.world().get_resource_mut<audio::Audio>())
            audio::play_stream(*audio, std::move(*running->samples));
          running->samples.reset();
        }
        video.message.clear();
        video.running = std::move(running);
      }
    }
  }
  ui::same_line();
  ui::label(video.message);
}

void sound_play_button(bool playing, EditorState& state, std::string_view path, float duration) {
  // The same call serves both labels, so sound_preview itself decides between starting and
  // stopping.
  if (ui::button(playing ? "Stop" : "Play")) state.sound_preview(path);
  ui::same_line();
  ui::label(fmt::format("{:.1f} s", duration));
}

}  // namespace zub::editor::assets
