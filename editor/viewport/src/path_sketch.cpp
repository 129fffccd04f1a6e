/*
 * Turns pointer drags over the viewport into points of an entity's PathFollow, and draws those
 * paths. canvas_pointer_input takes a drag through start, movement and release, keeping its state
 * between calls in a CanvasSketch. A drag that begins on an existing dot edits the component live;
 * any other builds a separate stroke that reaches the component on release, after simplification.
 * draw_canvas_overlay reads the same CanvasSketch, so the unfinished line shows before it is
 * stored. Points go through project_point for drawing, and the pointer comes back as a ray that
 * meets a plane or the terrain.
 */
#include "zub/editor/viewport/path_sketch.hpp"

#include <algorithm>
#include <cmath>

#include "zub/editor/ui/queries.hpp"
#include "zub/editor/viewport/collider_outlines.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/path/path.hpp"
#include "zub/render/terrain_mesh.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor::viewport {

namespace {

using gamesys::physics::PathFollow;

ImVec2 im(Vec2 p) { return {p.x, p.y}; }

// Distances to the chord a..b, done iteratively so a long stroke cannot exhaust the stack.
void simplify_into(const std::vector<Vec3>& p, float tolerance, std::vector<char>& keep) {
  // The caller must pass at least one point, because p.size() - 1 would wrap on an empty vector,
  // and must already have marked both ends in keep. Only interior points are marked here.
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, p.size() - 1}};
  while (!spans.empty()) {
    auto [first, last] = spans.back();
    spans.pop_back();
    // Neighbouring indices have no point between them, so the span is finished.
    if (last <= first + 1) continue;
    const Vec3 a = p[first], ab = p[last] - a;
    const float len = length(ab);
    float best = -1;
    std::size_t at = first;
    for (std::size_t i = first + 1; i < last; ++i) {
      // The cross product's length divided by the chord's length is the distance to the line
      // through a and b. With a = (0,0,0), b = (4,0,0) and a point (2,1,0) that is 4 / 4 = 1. When
      // a stroke ends where it began the chord has no direction, so the distance to a is used and
      // the division by zero is avoided.
      float d = len < 1e-6f ? length(p[i] - a) : length(cross(p[i] - a, ab)) / len;
      if (d > best) best = d, at = i;
    }
    // If the farthest point lies within tolerance, the whole interior of the span is dropped.
    // Otherwise that point stays and becomes the shared end of two smaller spans.
    if (best > tolerance) {
      keep[at] = 1;
      spans.push_back({at, last});
      spans.push_back({first, at});
    }
  }
}

bool button_held(const ui::UiContext& ui, GestureButton b) { return ui::pointer_button_down(ui, gesture_button_index(b)); }

}  // namespace

// An earlier hit passes straight through, so calls can be chained with the first success winning.
// Otherwise t counts multiples of direction: from y = 10 looking along (0,-1,0) at the plane y =
// 0, d is -1 and t is -10 / -1 = 10.
std::optional<Vec3> ray_plane_hit(std::optional<Vec3> earlier, Vec3 origin, Vec3 direction, Vec3 point, Vec3 normal) {
  if (earlier) return earlier;
  float d = dot(direction, normal);
  // A ray almost parallel to the plane would divide by nearly zero and land absurdly far away.
  if (std::fabs(d) < 0.00001f) return std::nullopt;
  float t = dot(point - origin, normal) / d;
  // Written as a negated range so that a NaN t is rejected too, along with planes behind the
  // origin.
  if (!(t > 0 && t < 10000)) return std::nullopt;
  return origin + direction * t;
}

// Tests the ray against the terrain entities and keeps the hit with the smallest distance, so a
// nearer hill hides the ground behind it.
std::optional<Vec3> terrain_ray_hit(const World& w, const render::Ray& ray) {
  std::optional<render::TerrainHit> best;
  for (Entity e : w.entities_with<gamesys::terrain::Terrain>()) {
    std::optional<render::TerrainHit> hit;
    if (auto t = w.get<gamesys::terrain::Terrain>(e)) hit = render::terrain_entity_raycast(w, e, *t, ray);
    if (hit && (!best || hit->distance < best->distance)) best = hit;
  }
  if (!best) return std::nullopt;
  return best->point;
}

std::vector<Vec3> simplify_stroke(const std::vector<Vec3>& points, float tolerance) {
  // Nothing can be removed from two points or fewer. This early return also keeps empty input away
  // from simplify_into.
  if (points.size() <= 2) return points;
  std::vector<char> keep(points.size(), 0);
  keep.front() = keep.back() = 1;
  simplify_into(points, tolerance, keep);
  std::vector<Vec3> out;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (keep[i]) out.push_back(points[i]);
  return out;
}

// One number for how much world the view covers, used to make sampling coarser as the camera moves
// out.
float sketch_view_scale(const EditorCamera& c) { return c.is_2d ? c.height_2d : c.distance; }
// At scale 10 samples are at least 0.04 apart; below scale 5 the 0.02 floor takes over.
float stroke_spacing(float scale) { return std::max(scale * 0.004f, 0.02f); }
// At scale 10 the tolerance is 0.03. The 0.2 cap, reached near scale 67, stops a far view from
// flattening a stroke's shape.
float stroke_tolerance(float scale) { return std::min(std::max(scale * 0.003f, 0.01f), 0.2f); }

// Entries that did not project are empty but keep their slot, so the returned index is also valid
// in the path's own point list. A dot must be under 9 units from the press, and the first of two
// equally near dots wins.
std::optional<std::size_t> nearest_path_point(const std::vector<std::optional<Vec2>>& pts, Vec2 press) {
  std::optional<std::size_t> best;
  float best_d = 9.0f;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (!pts[i]) continue;
    float d = std::hypot(pts[i]->x - press.x, pts[i]->y - press.y);
    if (d < best_d) best_d = d, best = i;
  }
  return best;
}

// The result holds at least one point in both branches, which lets the caller take back() as the
// anchor.
std::vector<Vec3> stroke_base_points(const std::vector<Vec3>* existing, Vec3 position, bool restart) {
  if (restart || !existing || existing->empty()) return {position};
  return *existing;
}

std::optional<std::vector<Vec3>> finished_path(std::vector<Vec3> points, const std::vector<Vec3>& stroke,
                                               float tolerance) {
  std::vector<Vec3> simple = simplify_stroke(stroke, tolerance);
  // The stroke starts at the anchor, which is already the last of points, so its first entry is
  // skipped. Points {A, B} and stroke {B, C, D} give A, B, C, D.
  if (!simple.empty()) points.insert(points.end(), simple.begin() + 1, simple.end());
  // A new path whose stroke never left the anchor has a single point and is not worth storing.
  if (points.size() < 2) return std::nullopt;
  return points;
}

// Returns true when the drag was consumed by sketching and false when it is left for other
// handling. The three blocks cover start, movement and release, and the last two act only while
// the sketch's entity is still the selected one.
bool canvas_pointer_input(const ViewResponse& r, const ui::UiContext& ui, EditorState& state, CanvasSketch& sketch,
                          const ViewContext& v) {
  World& w = state.world();
  const Gestures& g = state.controls.gestures;
  const EditorCamera& cam = state.editor_camera;
  if (r.drag_started && button_held(ui, g.canvas_draw) && state.selected) {
    const Entity e = *state.selected;
    std::optional<Mat4> world;
    if (w.is_alive(e))
      if (auto gt = w.get<scene::GlobalTransform>(e)) world = gt->matrix;
    if (!world) return false;
    std::optional<PathFollow> path;
    if (auto p = w.get<PathFollow>(e)) path = *p;
    // The press origin is preferred because the pointer may already have moved off the dot by the
    // time a drag is reported.
    std::optional<Vec2> press = ui.input.press_origin ? ui.input.press_origin : r.pointer;
    const Vec3 forward = view_forward(v.view.view);
    if (press && path && !path->points.empty()) {
      std::vector<std::optional<Vec2>> screen;
      for (Vec3 p : path->points) screen.push_back(project_point(v.view_proj, v.rect, p));
      if (auto pick = nearest_path_point(screen, *press)) {
        // The plane passes through the picked point and faces the viewer, so the dot follows the
        // pointer without changing depth. The right-hand side is built in full before the
        // assignment, so reading sketch.on_ground here still gives the old setting.
        sketch = CanvasSketch{SketchDrag::MovePoint, *pick, {}, {}, std::nullopt, path->points[*pick], forward,
                              true, e, sketch.on_ground};
        return true;
      }
    }
    const bool restart = ui::modifier_held(ui, gesture_modifier_choice(g.canvas_restart));
    std::vector<Vec3> points = stroke_base_points(path ? &path->points : nullptr, translation_of(*world), restart);
    const Vec3 anchor = points.back();
    // The stroke is seeded with the anchor alone, while the earlier points wait in their own list
    // until release.
    CanvasSketch next{SketchDrag::Draw, 0, {anchor}, std::move(points), std::nullopt, anchor, forward, true, e,
                      sketch.on_ground};
    if (sketch.on_ground && !cam.is_2d) {
      // Drawing on the ground uses a horizontal plane through the anchor. A ray cast straight down
      // from y = 10000 measures how far the anchor floats above the terrain: anchor y 3 over
      // ground at 2 gives an offset of 1. With no terrain below, the offset stays empty and the
      // plane alone is used.
      next.plane_normal = {0, 1, 0};
      if (auto hit = terrain_ray_hit(w, render::Ray{{anchor.x, 10000, anchor.z}, {0, -1, 0}}))
        next.terrain_offset = anchor.y - hit->y;
    }
    sketch = std::move(next);
    return true;
  }

  const bool ours = sketch.active && state.selected == sketch.entity;
  if (ours && r.dragged && button_held(ui, g.canvas_draw)) {
    // The drag stays captured while there is no pointer position; it just adds nothing.
    if (!r.pointer) return true;
    render::Ray ray = view_ray(v.view_proj, v.rect, *r.pointer);
    auto sheet = ray_plane_hit(std::nullopt, ray.origin, ray.direction, sketch.plane_point, sketch.plane_normal);
    if (sketch.drag == SketchDrag::MovePoint) {
      if (sheet)
        if (auto path = w.get_mut<PathFollow>(sketch.entity); path && sketch.index < path->points.size())
          path->points[sketch.index] = *sheet;
      return true;
    }
    std::optional<Vec3> candidate = sheet;
    if (sketch.terrain_offset)
      if (auto hit = terrain_ray_hit(w, ray)) candidate = *hit + Vec3{0, *sketch.terrain_offset, 0};
    if (candidate) {
      const float spacing = stroke_spacing(sketch_view_scale(cam));
      // Skipping samples closer than the spacing keeps a slow drag from piling up points.
      if (sketch.stroke.empty() || length(*candidate - sketch.stroke.back()) >= spacing)
        sketch.stroke.push_back(*candidate);
    }
    return true;
  }

  if (ours && r.drag_stopped) {
    sketch.active = false;
    const SketchDrag was = sketch.drag;
    sketch.drag = SketchDrag::Draw;
    // Moved points were written during the drag, so there is nothing left to commit.
    if (was == SketchDrag::MovePoint) return true;
    std::vector<Vec3> stroke = std::move(sketch.stroke), points = std::move(sketch.points);
    // A moved-from vector has an unspecified content, and the overlay tests stroke for emptiness,
    // so both lists are cleared explicitly.
    sketch.stroke.clear();
    sketch.points.clear();
    auto stored = finished_path(std::move(points), stroke, stroke_tolerance(sketch_view_scale(cam)));
    if (!stored) return true;
    PathFollow path;
    // Starting from the existing component keeps its other settings; only the points are replaced.
    if (auto old = w.get<PathFollow>(sketch.entity)) path = *old;
    path.points = std::move(*stored);
    // Counted before path is moved into the world.
    const std::size_t count = path.points.size();
    w.insert(sketch.entity, std::move(path));
    state.set_status_owned("Path for " + entity_display_name(w, sketch.entity) + ": " + std::to_string(count) +
                           " points. Rotate the view and drag again to keep drawing. " +
                           shortcut_text(state.controls, Shortcut::play) + " to play.");
    return true;
  }
  return false;
}

void draw_world_polyline(ImDrawList& dl, const ViewContext& v, const std::vector<Vec3>& points, ImU32 colour,
                         float width) {
  std::optional<Vec2> previous;
  for (Vec3 p : points) {
    auto at = project_point(v.view_proj, v.rect, p);
    if (previous && at) dl.AddLine(im(*previous), im(*at), colour, width);
    // Storing an empty result as well breaks the line at a point that does not project, instead of
    // bridging across it.
    previous = at;
  }
}

void draw_canvas_overlay(ImDrawList& dl, const EditorState& state, const CanvasSketch& sketch, const ViewContext& v,
                         bool light, std::optional<Vec2> pointer) {
  const World& w = state.world();
  const ImU32 accent = light ? IM_COL32(118, 81, 213, 255) : IM_COL32(152, 117, 245, 255);
  const ImU32 highlight = light ? IM_COL32(104, 66, 196, 255) : IM_COL32(170, 139, 255, 255);
  const ImU32 point_fill = light ? IM_COL32(255, 255, 255, 255) : IM_COL32(41, 39, 47, 255);
  const bool drawing = sketch.active && sketch.drag == SketchDrag::Draw;
  for (Entity e : w.entities_with<PathFollow>()) {
    // The path being drawn is skipped here because its pending version is drawn from the sketch
    // further down.
    if (drawing && e == sketch.entity) continue;
    PathFollow path = *w.get<PathFollow>(e);
    if (path.points.empty()) continue;
    const bool selected = state.selected == e;
    std::vector<Vec3> curve = path::sample_path_curve(path);
    const ImU32 colour = selected ? accent : faded(accent, 0.45f);
    draw_world_polyline(dl, v, curve, colour, selected ? 2.5f : 1.5f);
    std::vector<std::optional<Vec2>> screen;
    for (Vec3 p : curve) screen.push_back(project_point(v.view_proj, v.rect, p));
    if (selected && screen.size() >= 2) {
      // Spreads about a dozen arrowheads along the curve: 48 samples give a step of 4 and arrows
      // at 0, 4, 8 and so on. The minimum of 1 keeps the loop moving on short curves.
      const std::size_t step = std::max<std::size_t>(screen.size() / 12, 1);
      for (std::size_t i = 0; i + 1 < screen.size(); i += step) {
        auto a = screen[i], b = screen[i + 1];
        if (!a || !b) continue;
        Vec2 d = *b - *a;
        float len = std::hypot(d.x, d.y);
        if (len < 12) continue;
        // u runs along the segment and n across it. The tip sits 5 ahead of the midpoint and the
        // base 4 behind it, 4 to either side, so the arrow shows the direction of travel.
        Vec2 u = d * (1.0f / len), n{-u.y, u.x}, m = (*a + *b) * 0.5f;
        dl.AddTriangleFilled(im(m + u * 5.0f), im(m - u * 4.0f + n * 4.0f), im(m - u * 4.0f - n * 4.0f), accent);
      }
    }
    if (selected && state.canvas_mode)
      for (Vec3 p : path.points) {
        auto at = project_point(v.view_proj, v.rect, p);
        if (!at) continue;
        // Uses the same radius of 9 as nearest_path_point, so a highlighted dot is one that a
        // press can pick up.
        const bool hovered = pointer && std::hypot(pointer->x - at->x, pointer->y - at->y) < 9;
        dl.AddCircleFilled(im(*at), hovered ? 6.0f : 4.0f, hovered ? highlight : point_fill, 16);
        dl.AddCircle(im(*at), hovered ? 6.0f : 4.0f, highlight, 16, 1.5f);
      }
    if (!screen.empty() && screen.back()) dl.AddCircle(im(*screen.back()), selected ? 6.0f : 4.0f, colour, 16, 1.5f);
  }

  if (!sketch.stroke.empty()) {
    const Vec3 anchor = sketch.stroke.front();
    if (drawing && !sketch.terrain_offset) {
      const EditorCamera& cam = state.editor_camera;
      // The grid step is an eighth of the view height in 2D or of the camera's distance to the
      // anchor in 3D. At distance 16 the step is 2 and the lines reach 16 out from the anchor on
      // both axes.
      float s = cam.is_2d ? cam.height_2d / 8 : std::max(length(v.view.camera_position - anchor), 1.0f) / 8;
      Vec3 r = view_right(v.view.view, {1, 0, 0}), u = view_up(v.view.view, {0, 1, 0});
      const ImU32 grid = faded(accent, 0.18f);
      for (int i = -8; i <= 8; ++i) {
        draw_world_polyline(dl, v, {anchor + r * (i * s) - u * (8 * s), anchor + r * (i * s) + u * (8 * s)}, grid, 1);
        draw_world_polyline(dl, v, {anchor + u * (i * s) - r * (8 * s), anchor + u * (i * s) + r * (8 * s)}, grid, 1);
      }
    }
    std::vector<Vec3> line = sketch.points;
    // Skips the anchor, which already ends sketch.points, just as finished_path does.
    line.insert(line.end(), sketch.stroke.begin() + 1, sketch.stroke.end());
    draw_world_polyline(dl, v, line, highlight, 3);
    if (auto at = project_point(v.view_proj, v.rect, anchor)) dl.AddCircleFilled(im(*at), 4, highlight, 12);
  }
  draw_collider_outlines(dl, state, v, light);
}

std::string canvas_hint(const EditorState& state) {
  if (!state.selected || !state.world().is_alive(*state.selected)) return "Select an object, then drag to draw its path";
  // Indexed by the canvas_restart value, so the order here must follow that enum. The mask with 3
  // keeps the index within the four entries.
  static constexpr const char* modifiers[] = {"Off", "Shift", "Ctrl", "Alt"};
  return "Drag to draw " + entity_display_name(state.world(), *state.selected) +
         "'s path · rotate the view and drag again to continue · " +
         modifiers[static_cast<int>(state.controls.gestures.canvas_restart) & 3] + " starts over · drag a dot to move it";
}

}  // namespace zub::editor::viewport
