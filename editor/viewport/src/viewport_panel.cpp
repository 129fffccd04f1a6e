/*
 * Runs one frame of the main view. An invisible button over the whole space senses the pointer,
 * the rendered picture is painted over that space, and the pointer then goes in turn to placement,
 * the move gizmo, sculpting, canvas drawing, camera navigation and picking. Local flags record
 * what a tool took, and later steps check them, so the order of the steps decides which tool wins.
 * Overlays and floating widgets follow on top of the picture. Tool state that outlives the frame
 * sits in a ViewportTools kept in the UI memory, while view sizes and the previewed camera are
 * left in EditorUi.
 */
#include "zub/editor/viewport/viewport_panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "zub/editor/inspector/inspector.hpp"
#include "zub/editor/rig_tools/rig_mode.hpp"
#include "zub/editor/terrain_tools/sculpt.hpp"
#include "zub/editor/terrain_tools/stitch_tiles.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/viewport/navigation.hpp"
#include "zub/editor/viewport/placement.hpp"
#include "zub/editor/viewport/rig_mode_panel.hpp"
#include "zub/editor/viewport/scene_gizmos.hpp"
#include "zub/editor/viewport/toolbar.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/render/shapes.hpp"
#include "zub/render/terrain_mesh.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::viewport {

namespace {

// ImGui compares this tag with the one set by the drag source and accepts the payload only if they
// are equal.
constexpr const char* sound_payload = "zub_sound";

ImVec2 im(Vec2 p) { return {p.x, p.y}; }

struct Colours {
  ImU32 background, border, accent, accent_text, caption, muted, inset_fill;
};
// The interface theme picks the palette, but the caption follows light_view alone, because it is
// drawn on the scene's picture and has to stand out against that. The 0 in both palettes is its
// slot, filled in before the return.
Colours colours(bool light, bool light_view) {
  Colours c = light ? Colours{IM_COL32(250, 250, 252, 255), IM_COL32(221, 217, 231, 255), IM_COL32(118, 81, 213, 255),
                              IM_COL32(104, 66, 196, 255), 0, IM_COL32(111, 107, 122, 255),
                              IM_COL32(252, 252, 253, 250)}
                    : Colours{IM_COL32(27, 26, 32, 255), IM_COL32(55, 52, 63, 255), IM_COL32(152, 117, 245, 255),
                              IM_COL32(170, 139, 255, 255), 0, IM_COL32(145, 141, 158, 255),
                              IM_COL32(39, 37, 45, 242)};
  c.caption = light_view ? IM_COL32(104, 100, 115, 255) : IM_COL32(181, 177, 192, 255);
  return c;
}

// Converts points to whole pixels, at least 1: 100.4 points at a factor of 1.5 give 150.6 and so
// 151. The negated comparison sends NaN to 1 as well, and the upper bound is tested before the
// cast because converting an out of range double is undefined.
std::uint32_t pixels(float points, float ppp) {
  double v = std::round(double(points) * ppp);
  if (!(v >= 1)) return 1;
  return v >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(v);
}

// Paints straight into the draw list, with the top left corner at the given point, so it makes no
// ImGui item and moves no layout cursor. The log receives the text as passed in, but with the
// width of the substituted text that was really drawn.
void text_at(ImDrawList& dl, Vec2 at, float points, ImU32 colour, std::string_view text) {
  ImFont* font = ui::font_for(ui::TextSpec{points});
  const std::string drawn = ui::drawn_text(text);  // the atlas's stand-ins for icons above U+FFFF
  const char* end = drawn.data() + drawn.size();
  dl.AddText(font, points, im(at), colour, drawn.data(), end);
  ui::log_drawn_text({std::string(text), ui::DrawnKind::label, points, colour,
                      ui::UiRect{at, at + Vec2{font->CalcTextSizeA(points, 1e9f, 0, drawn.data(), end).x, points}}});
}

Vec2 text_extent(float points, std::string_view text) {
  const ImVec2 s = ui::text_size(text, ui::TextSpec{points});
  return {s.x, s.y};
}

bool alive(const EditorState& s, std::optional<Entity> e) { return e && s.world().is_alive(*e); }

// Where the select button completed a click this frame.
std::optional<Vec2> click_position(const ui::UiContext& ctx, int button) {
  // A release that carries no click data is passed over, and with several clicks in one frame the
  // first one counts.
  for (const ui::PointerEvent& e : ctx.input.pointer_events)
    if (e.kind == ui::PointerEvent::Kind::released && e.button == button && e.click) return e.click->pos;
  return std::nullopt;
}

// Choosing an entry only stores the pending kind; the object itself is made by placement_step on a
// later click in the view. EndPopup may be called only after BeginPopup returned true, hence the
// early return.
void add_object_menu(ViewportTools& tools) {
  if (!ImGui::BeginPopup("##viewport_add")) return;
  for (std::uint8_t kind : add_menu_kinds) {
    std::string text = "Add " + std::string(placement_kind_label(kind));
    const bool chosen = ui::button(text, {.frameless = true});
    if (kind == kind_plane) ui::mark_last_item("viewport_add_plane");
    if (kind == 6) ui::mark_last_item("viewport_add_pyramid");
    if (kind == kind_terrain) ui::mark_last_item("viewport_add_terrain");
    if (chosen) {
      tools.pending_placement = kind;
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndPopup();
}

// Shows the hint and a ghost of the pending kind under the pointer, and creates the object on a
// left click. pending_placement must hold a value, as it is read without a check. Creating an
// object clears it, so one menu choice places one object.
void placement_step(ImDrawList& dl, ViewportTools& tools, EditorState& s, EditorUi& ui, ui::UiContext& ctx,
                    const ViewResponse& r, const ViewContext& v, const Colours& c, bool light) {
  const std::uint8_t kind = *tools.pending_placement;
  const std::string label(placement_kind_label(kind));
  const std::string hint = "Click to place " + label + " · Esc cancels";
  Vec2 size = text_extent(13, hint);
  text_at(dl, {(v.rect.min.x + v.rect.max.x - size.x) / 2, v.rect.min.y + 20}, 13, c.accent, hint);
  if (!r.hovered || !ctx.input.hover) return;
  const bool is_2d = s.editor_camera.is_2d;
  // The ghost and the created object share this position, so the object appears where its ghost
  // was shown.
  const Vec3 p = placed_position(placement_point(s, ui, *ctx.input.hover), kind, is_2d);
  const ImU32 ghost = light ? IM_COL32(28, 19, 51, 61) : IM_COL32(36, 28, 59, 61);
  // A Terrain beside a tile becomes a stitched tile of its group.
  if (kind == kind_terrain && !is_2d) {
    const render::Ray ray = view_ray(v.view_proj, v.rect, *ctx.input.hover);
    if (auto plan = terrain_tools::find_stitch_slot(s.world(), ray)) {
      terrain_tools::draw_stitch_ghost(*plan, &dl, {v.rect.min, v.rect.max}, Mat4::identity(), v.view_proj);
      ui::record_ui_mark(ctx, "viewport_placement_ghost", v.rect);
      if (r.clicked && ui::pointer_button_clicked(ctx, 0)) {
        terrain_tools::create_stitched_tile(s, *plan);
        tools.pending_placement.reset();
      }
      // Leaves before the ordinary terrain path, which would otherwise draw a second ghost for the
      // same pointer position.
      return;
    }
  }
  if (kind == kind_terrain && !is_2d) {
    std::array<std::optional<Vec2>, 4> q;
    // A square 64 units on a side around the position. It is drawn only if all four corners
    // project, so with the camera low over the ground the square can be missing while the round
    // marker below still shows.
    const Vec3 corners[] = {{-32, 0, -32}, {32, 0, -32}, {32, 0, 32}, {-32, 0, 32}};
    for (int i = 0; i < 4; ++i) q[i] = project_point(v.view_proj, v.rect, p + corners[i]);
    if (q[0] && q[1] && q[2] && q[3]) {
      dl.AddQuadFilled(im(*q[0]), im(*q[1]), im(*q[2]), im(*q[3]), ghost);
      dl.AddQuad(im(*q[0]), im(*q[1]), im(*q[2]), im(*q[3]), c.accent, 1);
    }
  } else if (kind < render::shape_count || kind == kind_sprite) {
    render::ShapeMesh mesh = render::shape_mesh(kind == kind_sprite ? std::uint8_t(3) : kind);
    const Vec3 scale = kind == kind_plane ? Vec3{10, 1, 10} : Vec3{1, 1, 1};
    std::vector<std::optional<Vec2>> at;
    for (const render::MeshVertex& vx : mesh.vertices)
      at.push_back(project_point(v.view_proj, v.rect,
                                 p + Vec3{vx.position[0], vx.position[1], vx.position[2]} * scale));
    // The bound i + 2 drops an incomplete triangle at the end of the index list. A triangle with
    // an index beyond the vertices, or with a corner that does not project, is skipped whole
    // instead of being clipped.
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
      auto a = mesh.indices[i], b = mesh.indices[i + 1], d = mesh.indices[i + 2];
      if (a >= at.size() || b >= at.size() || d >= at.size() || !at[a] || !at[b] || !at[d]) continue;
      dl.AddTriangleFilled(im(*at[a]), im(*at[b]), im(*at[d]), ghost);
    }
  }
  if (auto m = project_point(v.view_proj, v.rect, p)) {
    dl.AddCircleFilled(im(*m), 7, ghost, 16);
    dl.AddCircle(im(*m), 7, c.accent, 16, 1);
    Vec2 ls = text_extent(12, label);
    text_at(dl, {m->x - ls.x / 2, m->y + 13}, 12, c.accent_text, label);
  }
  ui::record_ui_mark(ctx, "viewport_placement_ghost", v.rect);
  if (r.clicked && ui::pointer_button_clicked(ctx, 0)) {
    Entity e = s.add_object(kind, std::nullopt);
    // This changes the local transform alone, so propagate_transforms has to follow to bring the
    // global transforms up to date before later steps of the frame use the world.
    if (auto t = s.world().get_mut<scene::Transform>(e)) t->translation = p;
    scene::propagate_transforms(s.world());
    tools.pending_placement.reset();
  }
}

// Turns the mouse movement of a drag into an orbit or a pan. It only gathers the buttons, drags
// and modifier; the priority between the gestures is settled by navigation_action. tool_active
// means that a sculpt or canvas tool is on, even though that tool did not take this drag.
void navigation_step(ViewportTools& tools, EditorState& s, const ui::UiContext& ctx, bool tool_active, float height) {
  ImGuiIO& io = ImGui::GetIO();
  Vec2 d{io.MouseDelta.x, io.MouseDelta.y};
  // drag_distance is a running sum, so a single NaN would stay in it until the next drag resets
  // it, and the camera would receive the bad delta too.
  if (!std::isfinite(d.x) || !std::isfinite(d.y)) return;
  tools.drag_distance += std::hypot(d.x, d.y);
  const Gestures& g = s.controls.gestures;
  const int pan = gesture_button_index(g.pan), alt_pan = gesture_button_index(g.alternate_pan),
            orbit = gesture_button_index(g.orbit);
  NavigationInput in;
  in.pan_held = ui::pointer_button_down(ctx, pan);
  in.dragged_by_pan = ImGui::IsMouseDragging(pan);
  in.dragged_by_alternate_pan = ImGui::IsMouseDragging(alt_pan);
  in.orbit_held = ui::pointer_button_down(ctx, orbit);
  in.alternate_orbit = ui::modifier_held(ctx, gesture_modifier_choice(g.alternate_orbit));
  in.tool_active = tool_active;
  in.is_2d = s.editor_camera.is_2d;
  switch (navigation_action(in)) {
    case NavigationAction::orbit: orbit_camera(s.editor_camera, d); break;
    case NavigationAction::pan: pan_camera(s.editor_camera, d, height); break;
    case NavigationAction::none: break;
  }
}

// Leaves the wanted camera and its pixel size in EditorUi and paints the texture found there, or a
// plain fill while there is none. When the game plays or no living camera is selected, both values
// are reset so that no stale entity stays behind.
void camera_inset(ImDrawList& dl, EditorState& s, EditorUi& ui, ui::UiContext& ctx, const UiRect& rect,
                  const Colours& c, bool light, float ppp) {
  const bool shown = !s.playing && alive(s, s.selected) && s.world().has<gamesys::Camera>(*s.selected);
  if (!shown) {
    ui.camera_preview.reset();
    ui.camera_preview_size = {0, 0};
    return;
  }
  ui.camera_preview = s.selected;
  Vec2 size = camera_inset_size(rect.max.x - rect.min.x);
  ui.camera_preview_size = {pixels(size.x, ppp), pixels(size.y, ppp)};
  Vec2 max{rect.max.x - 18, rect.max.y - 78};
  // The extra 22 is the title row above the picture. In a view 1000 by 800 at the origin the
  // picture is 300 by 168.75, so the box runs from (682, 531.25) to (982, 722) and the picture
  // starts at y 553.25.
  Vec2 min{max.x - size.x, max.y - size.y - 22};
  dl.AddRectFilled({min.x - 1, min.y - 1}, {max.x + 1, max.y + 1}, c.inset_fill, 12);
  dl.AddRect({min.x - 1, min.y - 1}, {max.x + 1, max.y + 1}, c.border, 12, 0, 1);
  const std::string title = "🎥  " + entity_display_name(s.world(), *s.selected);
  Vec2 ts = text_extent(11.5f, title);
  text_at(dl, {min.x + 10, min.y + 11 - ts.y / 2}, 11.5f, light ? IM_COL32(104, 100, 115, 255) : IM_COL32(181, 177, 192, 255),
          title);
  bool active = false;
  if (auto camera = s.world().get<gamesys::Camera>(*s.selected)) active = camera->active;
  const char* note = active ? "game view" : "inactive";
  Vec2 ns = text_extent(10.5f, note);
  text_at(dl, {max.x - 10 - ns.x, min.y + 11 - ns.y / 2}, 10.5f, c.muted, note);
  UiRect picture{{min.x, min.y + 22}, max};
  ui::record_ui_mark(ctx, "camera_preview", picture);
  if (ui.camera_preview_texture)
    dl.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*ui.camera_preview_texture)), im(picture.min),
                im(picture.max));
  else dl.AddRectFilled(im(picture.min), im(picture.max), c.background);
}

void debug_lines(ImDrawList& dl, const EditorState& s, const ViewContext& editor_view) {
  auto lines = s.world().get_resource<gamesys::DebugLines>();
  if (!lines || lines->lines.empty()) return;
  Mat4 vp = editor_view.view_proj;
  // In the game view the lines have to go through the game camera's matrix to match what that
  // camera sees. With no active camera, or no view for it, the editor's matrix stays in use.
  if (s.game_camera) {
    float w = editor_view.rect.max.x - editor_view.rect.min.x, h = editor_view.rect.max.y - editor_view.rect.min.y;
    if (auto cam = gamesys::find_active_camera(s.world()))
      if (auto view = render::camera_view(s.world(), *cam, w / std::max(h, 1.0f))) vp = render::mat4_mul(*view);
  }
  for (const gamesys::DebugLine& l : lines->lines) {
    auto a = project_point(vp, editor_view.rect, l.from), b = project_point(vp, editor_view.rect, l.to);
    // A line with one end that does not project is dropped whole, not cut at the edge.
    if (!a || !b) continue;
    // IM_COL32 shifts its arguments without masking them, so a channel above 255 would spill into
    // its neighbour; the clamp prevents that.
    auto ch = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    float alpha = std::clamp(l.color.w, 0.0f, 1.0f);
    dl.AddLine(im(*a), im(*b), IM_COL32(ch(l.color.x * alpha), ch(l.color.y * alpha), ch(l.color.z * alpha), ch(alpha)), 1.5f);
  }
}

const char* caption_text(const EditorState& s) {
  if (s.playing) return s.game_camera ? "PLAYING" : "PLAYING · SCENE VIEW";
  if (s.game_camera) return "GAME VIEW";
  return s.editor_camera.is_2d ? "2D" : "3D";
}

// A group of widgets at a screen position over the picture.
template <class F>
void over_view(Vec2 at, F&& body) {
  // Putting the cursor back keeps the floating widgets from shifting the layout that follows. The
  // group joins whatever body submits into one item, which lets remember_group_size read the joint
  // size right after this call.
  ImVec2 keep = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(im(at));
  ImGui::BeginGroup();
  body();
  ImGui::EndGroup();
  ImGui::SetCursorScreenPos(keep);
}

// ImGui knows the size of a group only once it has been laid out, so positions are worked out from
// the size stored in the previous frame. Until one is stored the fallback is used, and a centred
// strip may sit slightly off for that frame.
Vec2 group_size(ImGuiID id, Vec2 fallback) {
  ui::UiContext* ctx = ui::current_ui();
  if (!ctx) return fallback;
  return ctx->memory.read<Vec2>(id).value_or(fallback);
}
// Call it directly after over_view: GetItemRectSize speaks of the last submitted item, and any
// widget in between would have its own size stored instead.
void remember_group_size(ImGuiID id) {
  if (ui::UiContext* ctx = ui::current_ui()) {
    ImVec2 s = ImGui::GetItemRectSize();
    ctx->memory.store(id, Vec2{s.x, s.y});
  }
}

void canvas_bar(ViewportTools& tools, const EditorState& s, const UiRect& rect, bool light) {
  const ImGuiID id = ImGui::GetID("##canvas_bar_size");
  float width = std::max(320.0f, rect.max.x - rect.min.x - 260);
  Vec2 size = group_size(id, {width, 60});
  // Centred by the remembered width: in a view from x 0 to 1000, a bar 700 wide starts at 150.
  over_view({(rect.min.x + rect.max.x - size.x) / 2, rect.min.y + 16}, [&] {
    const ImU32 accent = light ? IM_COL32(118, 81, 213, 255) : IM_COL32(152, 117, 245, 255);
    const ImU32 muted = light ? IM_COL32(111, 107, 122, 255) : IM_COL32(145, 141, 158, 255);
    ui::label("✏ Canvas", {12, accent});
    ImGui::SameLine();
    ui::label("Draw on", {11.5f, muted});
    ImGui::SameLine();
    // Both chips show the same bool, so choosing one clears the other, and a click on the chosen
    // one changes nothing.
    if (ui::choice_chip("View plane", !tools.sketch.on_ground, true, {11.5f})) tools.sketch.on_ground = false;
    ui::tooltip_on_hover("A flat sheet facing the camera, through the end of the path");
    ui::mark_last_item("canvas_view_plane");
    ImGui::SameLine();
    if (ui::choice_chip("Ground", tools.sketch.on_ground, true, {11.5f})) tools.sketch.on_ground = true;
    ui::tooltip_on_hover("On the ground / terrain at the object's height");
    ui::mark_last_item("canvas_ground");
    ui::label(canvas_hint(s), {11.5f, light ? IM_COL32(89, 52, 174, 255) : IM_COL32(217, 204, 255, 255)});
  });
  remember_group_size(id);
}

// The Rig mode strip, centred on the view 48 points below its top, on a frame of the
// inset's look so it reads over any picture.
void rig_mode_panel_host(EditorState& s, const UiRect& rect, const Colours& c) {
  if (!rig_mode_panel_shown(s)) return;
  const ImGuiID id = ImGui::GetID("##rig_mode_panel_size");
  Vec2 size = group_size(id, {560, 40});
  over_view({(rect.min.x + rect.max.x - size.x) / 2, rect.min.y + 48}, [&] {
    ui::begin_frame_box({.fill = c.inset_fill, .outline = c.border, .radii = {12, 12, 12, 12}, .margin = {10, 10, 6, 6}});
    rig_mode_panel(s, s.rig_editor, rig_tools::selected_rig_owner(s));
    // end_frame_box closes the frame and returns its rectangle for the mark. The dereference
    // relies on viewport_panel having returned early when there is no current UI.
    ui::record_ui_mark(*ui::current_ui(), "rig_mode_panel", ui::end_frame_box());
  });
  remember_group_size(id);
}

}  // namespace

// Creates the tool state on first use and keeps it in the UI memory under a fixed ID, so later
// frames find the same object. The memory holds a shared_ptr, so reading it out does not copy the
// tools. The reference is valid while that entry lives, and should not be kept beyond the frame.
ViewportTools& viewport_tools(ui::UiContext& ui) {
  const ImGuiID id = ui::make_id("viewport_tools", std::string_view("scene"));
  auto held = ui.memory.read<std::shared_ptr<ViewportTools>>(id);
  if (!held || !*held) {
    held = std::make_shared<ViewportTools>();
    ui.memory.store(id, *held);
  }
  return **held;
}

bool light_viewport(const EditorState& s) {
  if (!ui::light_theme()) return false;
  Vec4 c = light_theme_clear_colour(s.world());
  // Relative luminance with the Rec. 709 weights, which add up to 1: a clear colour of grey 0.6
  // gives 0.6 and counts as light, grey 0.4 does not. Green weighs most, so pure green is light
  // and pure blue is dark.
  return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z > 0.5f;
}

// Takes 30 percent of the view's width, held between 180 and 420, at 16:9. A view 1000 wide gives
// 300 by 168.75; one 400 wide would give 120 and is raised to 180 by 101.25.
Vec2 camera_inset_size(float view_width) {
  float w = std::clamp(0.3f * view_width, 180.0f, 420.0f);
  return {w, w * 9.0f / 16.0f};
}

// ppp is the number of pixels per point; it enters only the texture sizes, while drawing and
// pointer work stay in points. Interface editing and the game view return early, so work needed in
// those modes too has to stand above their returns.
void viewport_panel(EditorState& s, EditorUi& ui, float ppp) {
  ui::UiContext* ctx_ptr = ui::current_ui();
  if (!ctx_ptr) return;
  ui::UiContext& ctx = *ctx_ptr;
  ViewportTools& tools = viewport_tools(ctx);
  const bool light = ui::light_theme();
  const bool light_view = light_viewport(s);
  const Colours c = colours(light, light_view);

  // 1. The whole space senses clicks and drags; later widgets over it take the pointer first.
  ImVec2 at = ImGui::GetCursorScreenPos();
  ImVec2 avail = ImGui::GetContentRegionAvail();
  // InvisibleButton asserts on a size of zero, which a collapsed panel could otherwise pass.
  avail.x = std::max(avail.x, 1.0f);
  avail.y = std::max(avail.y, 1.0f);
  // By default an ImGui button reacts to the left mouse button alone. The mask adds right and
  // middle, without which the item would not become active for drags with those buttons.
  ImGui::InvisibleButton("##scene_view", avail,
                         ImGuiButtonFlags_MouseButtonMask_ | static_cast<int>(ImGuiButtonFlags_AllowItemOverlap));
  ImGui::SetItemAllowOverlap();
  // A widget over the view that had the pointer last frame keeps it: a click on it that
  // begins and ends within this frame is no click on the scene.
  const ImGuiID last_hovered = ImGui::GetCurrentContext()->HoveredIdPreviousFrame;
  // A last_hovered of zero means that no item had the pointer in the previous frame, so the view
  // may take it at once.
  const bool view_hovered = ImGui::IsItemHovered() && (last_hovered == 0 || last_hovered == ImGui::GetItemID());
  // The drop target is the view item itself; the drop is handled in its place below.
  std::optional<std::string> dropped_sound;
  if (ImGui::BeginDragDropTarget()) {
    // Without the flag for early acceptance this yields a payload only in the frame of the drop.
    // ImGui owns the bytes, so they are copied out here, with the length taken from DataSize and
    // no terminator needed.
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(sound_payload, ImGuiDragDropFlags_AcceptNoDrawDefaultRect))
      dropped_sound = std::string(static_cast<const char*>(p->Data), static_cast<std::size_t>(p->DataSize));
    ImGui::EndDragDropTarget();
  }
  const UiRect rect{{at.x, at.y}, {at.x + avail.x, at.y + avail.y}};
  ui.main_view_rect = Rect{at.x, at.y, avail.x, avail.y};
  ui.viewport_size = {pixels(avail.x, ppp), pixels(avail.y, ppp)};
  ViewResponse r;
  r.hovered = view_hovered;
  const bool active = ImGui::IsItemActive();
  bool dragged = false;
  // IsItemActive limits this to presses that began on the view, and IsMouseDragging waits until
  // the pointer has passed ImGui's drag threshold.
  for (int b = 0; b < 3; ++b) dragged = dragged || (active && ImGui::IsMouseDragging(b));
  r.dragged = dragged;
  // Start and stop come from comparing with the previous frame, so was_dragged may be overwritten
  // only after both have been worked out.
  r.drag_started = dragged && !tools.was_dragged;
  r.drag_stopped = !dragged && tools.was_dragged;
  tools.was_dragged = dragged;
  // A click of whichever button counts here, so placement and picking each test for their own
  // button again.
  r.clicked = r.hovered && ui::any_pointer_click(ctx);
  r.pointer = ctx.input.hover;
  ui.main_view_hovered = r.hovered;
  ui.main_view_dragging = dragged;

  // 2. Only the Scene View of an editing session keeps a placement waiting.
  if (ui.interface_document || s.playing || s.game_camera) tools.pending_placement.reset();

  ImDrawList& dl = *ImGui::GetWindowDrawList();
  // 3. The interface editing surface (its toolbar and canvas belong to the interface editor).
  if (ui.interface_document && !s.playing) {
    dl.AddRectFilled(im(rect.min), im(rect.max), c.background, 10);
    dl.AddRect(im(rect.min), im(rect.max), c.border, 10, 0, 1);
    return;
  }
  // 4, 5. Picture and outline.
  if (ui.viewport_texture)
    dl.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*ui.viewport_texture)), im(rect.min), im(rect.max));
  else dl.AddRectFilled(im(rect.min), im(rect.max), c.background, 10);
  dl.AddRect(im(rect.min), im(rect.max), s.playing && ui.game_input_captured ? c.accent : c.border, 10, 0, 1);
  // 6. Caption.
  dl.AddCircleFilled({rect.min.x + 22, rect.min.y + 24}, 6, IM_COL32(35, 30, 48, 48), 16);
  dl.AddCircleFilled({rect.min.x + 22, rect.min.y + 24}, 3, c.accent, 12);
  const char* caption = caption_text(s);
  text_at(dl, {rect.min.x + 34, rect.min.y + 24 - text_extent(10, caption).y / 2}, 10, c.caption, caption);
  // 7. The Game View: the picture and a note, nothing else.
  if (!s.playing && s.game_camera) {
    const char* note = gamesys::find_active_camera(s.world())
                           ? "What the game camera sees. Edit in Scene View."
                           : "This scene has no active camera, so this is the editor camera. Edit in Scene View.";
    Vec2 ns = text_extent(12, note);
    text_at(dl, {(rect.min.x + rect.max.x - ns.x) / 2, rect.max.y - 22 - ns.y / 2}, 12, c.caption, note);
    // The return below skips camera_inset, which normally clears these, so a preview opened in the
    // Scene View would linger.
    ui.camera_preview.reset();
    ui.camera_preview_size = {0, 0};
    return;
  }

  // 8. Pointer steps.
  const float width = rect.max.x - rect.min.x, height = rect.max.y - rect.min.y;
  // Computed once, before zoom and navigation. The tools, the picking ray and the overlays share
  // this matrix, so a camera move made further down reaches it in the next frame.
  const ViewContext v = make_view_context(rect, editor_scene_view(s, width / std::max(height, 1.0f)));
  const Gestures& g = s.controls.gestures;
  if (ui::escape_pressed(ctx)) tools.pending_placement.reset();
  if (!tools.pending_placement && !s.playing && !s.game_camera) {
    if (r.hovered && ui::pointer_button_clicked(ctx, 1)) ImGui::OpenPopup("##viewport_add");
    add_object_menu(tools);
  }
  // A separate test, not an else, so that a kind just chosen in the menu gets its ghost in the
  // same frame.
  if (tools.pending_placement) placement_step(dl, tools, s, ui, ctx, r, v, c, light);
  if (r.hovered && !s.game_camera) apply_scroll_zoom(s.editor_camera, g, ui::scroll_delta_y(ctx));
  // Has to come before navigation_step adds this frame's movement, so that the distance is counted
  // from the start of the current drag.
  if (r.drag_started) tools.drag_distance = 0;
  const bool pending = tools.pending_placement.has_value();
  bool gizmo_took = false;
  if (!pending && !s.game_camera) {
    std::optional<Entity> owner;
    if (s.rig_mode && !s.playing && s.rig_editor.pose_mode) owner = rig_tools::selected_rig_owner(s);
    gizmo_took = move_gizmo_interact(tools.gizmo, r, ctx, s, v, owner);
  }
  // While a sculpt tool is on over a selected terrain the stroke holds the pointer back.
  const bool sculpt_ran = !pending && sculpt_applies(s);
  const terrain_tools::ViewCamera sculpt_camera{{rect.min, rect.max}, Mat4::identity(), v.view_proj};
  const bool sculpt_took =
      sculpt_ran && terrain_tools::apply_sculpt_stroke(s, tools.sculpt,
                                                       terrain_tools::sculpt_pointer(s.controls, active, dragged),
                                                       sculpt_camera);
  bool canvas_ran = false, canvas_took = false;
  if (!pending && s.canvas_mode && !s.playing && !sculpt_took && s.selected) {
    canvas_ran = true;
    canvas_took = canvas_pointer_input(r, ctx, s, tools.sketch, v);
  }
  // A drag that a tool took is that tool's: with the default gestures the sculpt and
  // pan buttons are the same.
  if (r.dragged && !s.game_camera && !gizmo_took && !sculpt_took && !canvas_took)
    navigation_step(tools, s, ctx, sculpt_ran || canvas_ran, height);
  if (r.clicked) {
    const int select = gesture_button_index(g.select);
    // The members are filled by position, so this order must follow their declaration in
    // ClickInput.
    ClickInput in{ui::pointer_button_clicked(ctx, select), pending, gizmo_took, sculpt_ran, s.playing};
    switch (click_outcome(in)) {
      case ClickOutcome::capture_game_input: ui.game_input_captured = true; break;
      case ClickOutcome::pick:
        // Uses the position stored with the click, since the pointer may have moved on or left the
        // view within the same frame. Without a finite position the selection stays as it is.
        if (auto p = click_position(ctx, select); p && std::isfinite(p->x) && std::isfinite(p->y)) {
          render::Ray ray = view_ray(v.view_proj, v.rect, *p);
          std::optional<Entity> owner = s.rig_mode ? rig_tools::selected_rig_owner(s) : std::nullopt;
          s.selected = pick_answer(rig_tools::pick_rig_volume(s, ray.origin, ray.direction),
                                   render::pick_entity_by_ray(s.world(), ray.origin, ray.direction), s.rig_mode, owner);
        }
        break;
      case ClickOutcome::ignore: break;
    }
    // Runs after the pick, so a double click focuses what its last click has just selected.
    if (ui::pointer_button_double_clicked(ctx, select) && !pending && !s.playing && s.selected) s.focus_selection();
  }
  // 11. A sound dragged from the asset browser.
  if (r.hovered && ImGui::GetDragDropPayload())
    dl.AddRect({rect.min.x + 2, rect.min.y + 2}, {rect.max.x - 2, rect.max.y - 2}, c.accent, 10, 0, 2);
  if (dropped_sound && r.pointer) s.add_sound_object(*dropped_sound, placement_point(s, ui, *r.pointer));
  // 12. A press outside the view takes the keyboard back from the game.
  if (!r.hovered)
    for (const ui::PointerEvent& e : ctx.input.pointer_events)
      if (e.kind == ui::PointerEvent::Kind::pressed) ui.game_input_captured = false;

  // 9. Overlays.
  dl.PushClipRect(im(rect.min), im(rect.max), true);
  if (!s.game_camera) {
    draw_canvas_overlay(dl, s, tools.sketch, v, light_view, ctx.input.hover);
    draw_scene_gizmos(dl, s, v, light_view);
    draw_move_gizmo(dl, tools.gizmo, s, v, light_view);
    if (sculpt_ran)
      if (auto brush = terrain_tools::draw_brush_circle(&dl, s, sculpt_camera, ctx.input.hover, light_view);
          brush && !brush->outer.empty()) {
        // Starts at the first point, which the emptiness test above guarantees, and grows over the
        // rest: (10, 20), (30, 5) and (18, 40) give (10, 5) to (30, 40).
        UiRect bounds{brush->outer.front(), brush->outer.front()};
        for (Vec2 p : brush->outer)
          bounds = {{std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y)},
                    {std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y)}};
        ui::record_ui_mark(ctx, "brush_circle", bounds);
      }
    if (s.rig_mode && !s.playing) rig_tools::paint_rig_skeleton(s, v.view_proj, {rect.min, rect.max}, &dl);
    if (auto handles = move_gizmo_axis_handles(s, v)) {
      static constexpr const char* bases[] = {"gizmo_x_base", "gizmo_y_base", "gizmo_z_base"};
      static constexpr const char* tips[] = {"gizmo_x_tip", "gizmo_y_tip", "gizmo_z_tip"};
      for (const GizmoArrow& a : *handles) {
        // axis indexes both tables, so it has to be 0, 1 or 2. The marks are boxes of 4 by 4
        // around the two ends of the arrow: an end at (100, 50) gives (98, 48) to (102, 52).
        ui::record_ui_mark(ctx, bases[a.axis], {a.a - Vec2{2, 2}, a.a + Vec2{2, 2}});
        ui::record_ui_mark(ctx, tips[a.axis], {a.b - Vec2{2, 2}, a.b + Vec2{2, 2}});
      }
    }
  }
  // 10. The game's debug lines while playing.
  if (s.playing) debug_lines(dl, s, v);
  dl.PopClipRect();

  // 11. Camera inset.
  camera_inset(dl, s, ui, ctx, rect, c, light, ppp);
  // 12. Canvas bar with its hint.
  if (s.canvas_mode && !s.playing) canvas_bar(tools, s, rect, light);
  // 13. The Rig mode strip.
  rig_mode_panel_host(s, rect, c);
  // 14. Camera buttons at the top right.
  {
    const ImGuiID id = ImGui::GetID("##camera_buttons_size");
    Vec2 size = group_size(id, {120, 32});
    // Right aligned by the remembered width: with the view's edge at 1000 and buttons 120 wide,
    // the group starts at 864.
    over_view({rect.max.x - 16 - size.x, rect.min.y + 14}, [&] { camera_buttons(s); });
    remember_group_size(id);
  }
  // 15. The view toolbar centred at the bottom.
  {
    const ImGuiID id = ImGui::GetID("##view_toolbar_size");
    Vec2 size = group_size(id, {600, 32});
    over_view({(rect.min.x + rect.max.x - size.x) / 2, rect.max.y - 20 - size.y},
              [&] { viewport_toolbar(s, ui, rig_available(s)); });
    remember_group_size(id);
  }
  // 16. The keyboard hint while the game runs without it.
  if (s.playing && !ui.game_input_captured) {
    const char* hint = "Click the viewport to give the game keyboard input";
    // Plain text can be measured before it is drawn, so this hint needs no remembered size, unlike
    // the groups above.
    Vec2 hs = text_extent(12, hint);
    over_view({(rect.min.x + rect.max.x - hs.x) / 2, rect.min.y + 18}, [&] { ui::label(hint, {12}); });
  }
}

}  // namespace zub::editor::viewport
