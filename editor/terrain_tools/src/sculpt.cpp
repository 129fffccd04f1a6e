/*
 * Turns the pointer into a brush stroke on the selected terrain and into the outline that previews
 * it. Both go through pick_sculpt_target, which casts a ray from the screen point, so the outline
 * sits where a stroke would land. A stroke then moves the hit into the terrain's own space, works
 * out radius and amount there, and edits the stitch group or the single tile. State that lasts
 * between frames lives in the caller's SculptLatch, which must be the same object throughout a
 * stroke and must see the button's release.
 */
#include "zub/editor/terrain_tools/sculpt.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "zub/core/matrix.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/terrain.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::terrain_tools {
namespace {

using gamesys::terrain::Terrain;

// Matrices are stored by column, so column c starts at element 4c; the fourth element is left out.
Vec3 column3(const Mat4& m, int c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }

bool held(GestureModifier m, const ImGuiIO& io) {
  switch (m) {
    case GestureModifier::none: return false;
    case GestureModifier::shift: return io.KeyShift;
    case GestureModifier::command: return io.KeyCtrl;  // the command modifier is Ctrl here
    case GestureModifier::alt: return io.KeyAlt;
  }
  return false;
}

int imgui_button(GestureButton b) {
  switch (b) {
    case GestureButton::left: return ImGuiMouseButton_Left;
    case GestureButton::middle: return ImGuiMouseButton_Middle;
    case GestureButton::right: return ImGuiMouseButton_Right;
  }
  return ImGuiMouseButton_Left;
}

// The edges count as inside, and a NaN coordinate fails the comparisons and counts as outside.
bool inside(const ScreenRect& r, Vec2 p) {
  return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

// Colour and alpha shrink alike: at opacity 0.45 a red of 152 becomes 68 and the alpha 115.
ImU32 premultiplied(int r, int g, int b, float opacity) {
  auto scale = [&](int c) { return static_cast<int>(std::lround(c * opacity)); };
  return IM_COL32(scale(r), scale(g), scale(b), scale(255));
}

}  // namespace

render::Ray sculpt_pointer_ray(const ViewCamera& camera, Vec2 point) {
  const float width = camera.rect.max.x - camera.rect.min.x;
  const float height = camera.rect.max.y - camera.rect.min.y;
  // Maps the rectangle to -1..1: with x from 10 to 110, a point at 60 gives 0.
  const float x = 2 * (point.x - camera.rect.min.x) / width - 1;
  const float y = 2 * (point.y - camera.rect.min.y) / height - 1;
  const Mat4 inverse = general_inverse(camera.projection * camera.view);
  auto unproject = [&](float z) {
    // The inverse of a projection leaves w different from 1, so the division is needed to get a
    // world point.
    Vec4 p = transform4(inverse, Vec4{x, y, z, 1});
    return Vec3{p.x / p.w, p.y / p.w, p.z / p.w};
  };
  const Vec3 near = unproject(0), far = unproject(1);
  const Vec3 d = far - near;
  const float len = length(d);
  render::Ray ray;
  ray.origin = near;
  // An empty rectangle or a singular matrix gives values that are not finite; the ray then keeps
  // its default direction instead of a NaN one.
  if (std::isfinite(len) && len > 0 && is_finite(near)) ray.direction = d * (1.0f / len);
  return ray;
}

std::optional<TerrainPick> pick_sculpt_target(const EditorState& state, const ViewCamera& camera, Vec2 point) {
  if (!state.selected) return std::nullopt;
  const ecs::World& world = state.world();
  const std::vector<ecs::Entity> candidates = world.query2<Terrain, scene::GlobalTransform>();
  // The starting value for the search: its infinite distance loses to any real hit and comes back
  // unchanged on a miss.
  TerrainPick none{ecs::Entity{}, std::numeric_limits<float>::infinity(), {}, {}};
  TerrainPick hit = nearest_stitched_terrain_hit(world, candidates, *state.selected,
                                                 sculpt_pointer_ray(camera, point), none);
  // The first entity's handle equals a default one: a hit is told by its distance.
  if (!std::isfinite(hit.distance)) return std::nullopt;
  return hit;
}

SculptTool stroke_tool(SculptTool chosen, bool reverse_held) {
  if (!reverse_held) return chosen;
  if (chosen == SculptTool::Raise) return SculptTool::Lower;
  if (chosen == SculptTool::Lower) return SculptTool::Raise;
  return chosen;
}

float sculpt_time_step(float frame_time) {
  // A NaN frame time counts as the shortest step.
  return std::clamp(std::isnan(frame_time) ? 0.0f : frame_time, 1.0f / 240.0f, 0.1f);
}

float sculpt_local_radius(float brush_size, float scale_x) {
  // A mirrored terrain has a negative scale, hence fabs. The floor avoids a division by zero: a
  // brush of 4 gives 2 at scale 2, and 4000 at scale 0.
  return brush_size / std::max(std::fabs(scale_x), 0.001f);
}

// Raise and Lower grow with the radius, the other tools do not. With strength 1, radius 4 and dt
// 0.1, Raise gives 0.6 and Flatten 1. The amount has no direction; the tool passed along with it
// decides that.
float sculpt_amount(SculptTool tool, float strength, float local_radius, float dt) {
  if (tool == SculptTool::Raise || tool == SculptTool::Lower) return strength * std::max(local_radius, 1.0f) * 1.5f * dt;
  return strength * 10.0f * dt;
}

std::uint32_t next_random_seed(std::uint32_t seed) {
  // The product wraps at 2^32 before the mod.
  return (seed * 1103515245u + 12345u) % 100000u;
}

bool apply_sculpt_stroke(EditorState& state, SculptLatch& latch, const SculptPointer& pointer,
                         const ViewCamera& camera) {
  // The value is cast to SculptTool further down, so numbers above 3 are turned away here.
  if (state.sculpt_tool == sculpt_off || state.sculpt_tool > 3) return false;
  if (!pointer.button_held) {
    latch.latched = false;
    latch.ended = false;
    return false;
  }
  // This comes before the view checks, so the button of an ended stroke keeps the pointer even
  // when it leaves the view.
  if (latch.latched && latch.history_moves != state.history_moves) latch.ended = true;
  if (latch.ended) return true;  // still the ended stroke's button: it paints nothing
  if (!pointer.pressed_on_view && !pointer.dragging_view) return false;
  if (!pointer.position) return false;
  auto hit = pick_sculpt_target(state, camera, *pointer.position);
  if (!hit || !state.selected) return true;
  ecs::World& world = state.world();
  const ecs::Entity selected = *state.selected;
  auto global = world.get<scene::GlobalTransform>(selected);
  if (!global) return true;
  const Mat4 matrix = global->matrix;
  // The matrix is copied and the component let go before the terrains are written below.
  global = {};
  Mat4 inverse;
  // A terrain flattened to zero scale has no inverse, so the hit has no local position and nothing
  // is painted.
  if (!scene::mat4_inverse(matrix, inverse)) return true;
  const Vec3 local = transform_point(inverse, hit->point);

  const SculptTool tool = stroke_tool(static_cast<SculptTool>(state.sculpt_tool), pointer.reverse_held);
  const float dt = sculpt_time_step(pointer.frame_time);
  const float radius = sculpt_local_radius(state.brush_size, scene::transform_from_matrix(matrix).scale.x);
  const float amount = sculpt_amount(tool, state.brush_strength, radius, dt);
  // The height is taken once per stroke. Taken anew each frame, Flatten would chase the surface it
  // had just changed.
  if (!latch.latched) {
    latch.latched = true;
    latch.height = local.y;
    latch.history_moves = state.history_moves;
  }
  // Edited in place: at resolution 1025 a copy would be a million floats per frame. The
  // storage's change count moves as an insert would, so the undo checkpoint sees it.
  if (!brush_stitch_group(world, selected, hit->point, radius, amount, latch.height, tool))
    if (auto terrain = world.get_mut<Terrain>(selected))
      gamesys::terrain::terrain_apply_brush(*terrain, tool, local.x, local.z, radius, amount, latch.height);
  // The next frame of the stroke comes at once, not at the idle rhythm.
  if (ui::UiContext* ui = ui::current_ui()) ui::request_repaint_after(*ui, 0);
  return true;
}

SculptPointer sculpt_pointer(const Controls& controls, bool pressed_on_view, bool dragging_view) {
  const ImGuiIO& io = ImGui::GetIO();
  SculptPointer p;
  p.button_held = ImGui::IsMouseDown(imgui_button(controls.gestures.sculpt));
  p.pressed_on_view = pressed_on_view;
  p.dragging_view = dragging_view;
  // Without a valid mouse position the field stays empty, and apply_sculpt_stroke then leaves the
  // pointer to others.
  if (ImGui::IsMousePosValid(&io.MousePos)) p.position = Vec2{io.MousePos.x, io.MousePos.y};
  p.reverse_held = held(controls.gestures.reverse_sculpt, io);
  p.frame_time = io.DeltaTime;
  return p;
}

std::optional<BrushOutline> brush_outline(const EditorState& state, const ViewCamera& camera,
                                          std::optional<Vec2> pointer) {
  if (!pointer || !inside(camera.rect, *pointer)) return std::nullopt;
  auto hit = pick_sculpt_target(state, camera, *pointer);
  if (!hit) return std::nullopt;
  // The hit may be on a stitched neighbour, so the heights and the matrix come from the hit tile,
  // not the selected one.
  auto terrain = state.world().get<Terrain>(hit->entity);
  if (!terrain) return std::nullopt;
  float scale = length(column3(hit->world, 0));
  // std::max would return a NaN first argument, so it is replaced beforehand.
  if (std::isnan(scale)) scale = 0.001f;
  const float r = state.brush_size / std::max(std::fabs(scale), 0.001f);
  Mat4 inverse;
  if (!scene::mat4_inverse(hit->world, inverse)) return std::nullopt;
  const Vec3 centre = transform_point(inverse, hit->point);
  const Mat4 view_projection = camera.projection * camera.view;

  auto circle = [&](float radius) {
    std::vector<Vec2> points;
    points.reserve(49);
    // Runs to 48 inclusive, giving 49 points: the last falls on the first and closes the open
    // polyline. Step 12 is a quarter turn.
    for (int i = 0; i <= 48; ++i) {
      const float angle = static_cast<float>(i) / 48.0f * 6.2831855f;
      const float x = centre.x + radius * std::cos(angle), z = centre.z + radius * std::sin(angle);
      // Beyond the tile's edge the outline runs flat at the hit's height.
      const float y = gamesys::terrain::terrain_height_at(*terrain, x, z).value_or(centre.y) + 0.05f;
      // A point that does not project is skipped, and its neighbours in the list become adjacent.
      if (auto s = project_to_view(view_projection, camera.rect, transform_point(hit->world, Vec3{x, y, z})))
        points.push_back(*s);
    }
    return points;
  };
  BrushOutline out;
  out.outer = circle(r);
  out.inner = circle(r / 2);
  out.dot = project_to_view(view_projection, camera.rect, hit->point);
  return out;
}

std::optional<BrushOutline> draw_brush_circle(ImDrawList* painter, const EditorState& state, const ViewCamera& camera,
                                              std::optional<Vec2> pointer, bool light) {
  auto outline = brush_outline(state, camera, pointer);
  if (!outline) return outline;
  const int r = light ? 118 : 152, g = light ? 81 : 117, b = light ? 213 : 245;
  auto polyline = [&](const std::vector<Vec2>& points, ImU32 colour) {
    // Clipping can leave fewer than the two points a line needs.
    if (points.size() < 2) return;
    std::vector<ImVec2> im;
    im.reserve(points.size());
    for (Vec2 p : points) im.emplace_back(p.x, p.y);
    painter->AddPolyline(im.data(), static_cast<int>(im.size()), colour, ImDrawFlags_None, 1.8f);
  };
  polyline(outline->outer, IM_COL32(r, g, b, 255));
  polyline(outline->inner, premultiplied(r, g, b, 0.45f));
  if (outline->dot)
    painter->AddCircleFilled(ImVec2(outline->dot->x, outline->dot->y), 2.5f,
                             light ? IM_COL32(104, 66, 196, 255) : IM_COL32(170, 139, 255, 255));
  return outline;
}

}  // namespace zub::editor::terrain_tools
