#include "zub/editor/viewport/move_gizmo.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/gamesys/components/rig.hpp"
#include "zub/rigg/operations.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::viewport {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

float screen_distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

Quat normalize_quat(Quat q) {
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(n > 0) || !std::isfinite(n)) return Quat::identity();
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

// The ring of an axis spans these two unit axes: X by Y and Z, Y by Z and X, Z by X and Y.
std::pair<Vec3, Vec3> ring_basis(int axis) {
  return {unit_axis((axis + 1) % 3), unit_axis((axis + 2) % 3)};
}

std::vector<int> ring_axes(bool is_2d) { return is_2d ? std::vector<int>{2} : std::vector<int>{0, 1, 2}; }

ImU32 axis_colour(int axis, bool light) {
  static constexpr ImU32 lights[] = {IM_COL32(208, 47, 88, 255), IM_COL32(29, 147, 85, 255), IM_COL32(44, 105, 210, 255)};
  static constexpr ImU32 darks[] = {IM_COL32(255, 155, 176, 255), IM_COL32(168, 240, 198, 255),
                                    IM_COL32(159, 195, 255, 255)};
  const int i = std::clamp(axis, 0, 2);
  return light ? lights[i] : darks[i];
}

void centred_text(ImDrawList& dl, Vec2 at, float points, ImU32 colour, const char* text) {
  ImFont* font = ui::font_for(ui::TextSpec{points});
  ImVec2 size = font->CalcTextSizeA(points, 1e9f, 0, text);
  dl.AddText(font, points, {at.x - size.x * 0.5f, at.y - size.y * 0.5f}, colour, text);
}

}  // namespace

Vec3 unit_axis(int axis) {
  switch (axis) {
    case 0: return {1, 0, 0};
    case 1: return {0, 1, 0};
    default: return {0, 0, 1};
  }
}

const char* axis_name(int axis) {
  static const char* names[] = {"X", "Y", "Z"};
  const int i = std::clamp(axis, 0, 2);
  return names[i];
}

std::optional<std::pair<Entity, Vec3>> gizmo_target(const EditorState& s) {
  if (s.playing || s.canvas_mode || s.sculpt_tool != 255 || !s.selected) return std::nullopt;
  const World& w = s.world();
  Entity e = *s.selected;
  if (!w.is_alive(e) || !w.has<scene::Transform>(e)) return std::nullopt;
  auto g = w.get<scene::GlobalTransform>(e);
  if (!g) return std::nullopt;
  return std::pair{e, translation_of(g->matrix)};
}

std::optional<float> gizmo_world_scale(const ViewContext& v, Vec3 origin) {
  Vec3 right = view_right(v.view.view);
  auto a = project_point(v.view_proj, v.rect, origin);
  auto b = project_point(v.view_proj, v.rect, origin + right);
  if (!a || !b) return std::nullopt;
  float d = screen_distance(*a, *b);
  if (!(d > 0.001f)) return std::nullopt;
  return gizmo_points / d;
}

std::vector<GizmoArrow> gizmo_axis_segments(const ViewContext& v, Vec3 origin, float scale, int count) {
  std::vector<GizmoArrow> out;
  auto base = project_point(v.view_proj, v.rect, origin);
  if (!base) return out;
  for (int axis = 0; axis < count; ++axis) {
    auto tip = project_point(v.view_proj, v.rect, origin + unit_axis(axis) * scale);
    if (tip && screen_distance(*tip, *base) > 8.0f) out.push_back({axis, *base, *tip});
  }
  return out;
}

std::vector<RingPoint> gizmo_ring_points(const ViewContext& v, Vec3 origin, int axis, float scale) {
  auto [u, w] = ring_basis(axis);
  Vec3 e = normalized(v.view.camera_position - origin).value_or(Vec3{});
  const bool on_origin = e == Vec3{};
  std::vector<RingPoint> out;
  out.reserve(65);
  for (int i = 0; i <= 64; ++i) {
    float a = float(i) / 64.0f * 2.0f * pi;
    Vec3 d = u * std::cos(a) + w * std::sin(a);
    if (auto p = project_point(v.view_proj, v.rect, origin + d * (ring_radius_factor * scale)))
      out.push_back({*p, on_origin || dot(d, e) >= -0.05f});
  }
  return out;
}

std::optional<Handle> pick_gizmo_handle(const ViewContext& v, Vec3 origin, bool is_2d, Vec2 pointer) {
  auto centre = project_point(v.view_proj, v.rect, origin);
  if (!centre) return std::nullopt;
  if (screen_distance(pointer, *centre) <= centre_pick_radius) return Handle{HandleKind::Center, 0};
  auto scale = gizmo_world_scale(v, origin);
  if (!scale) return std::nullopt;
  std::vector<GizmoArrow> arrows = gizmo_axis_segments(v, origin, *scale, is_2d ? 2 : 3);
  auto points = [&](int axis) {
    std::vector<Vec2> line;
    for (const RingPoint& p : gizmo_ring_points(v, origin, axis, *scale)) line.push_back(p.point);
    return line;
  };
  auto pick = pick_move_gizmo_handle(pointer, arrows, ring_axes(is_2d), points);
  if (!pick) return std::nullopt;
  return Handle{pick->kind == GizmoHandleKind::Arrow ? HandleKind::Axis : HandleKind::Ring, pick->axis};
}

std::optional<Vec3> ring_hit_direction(Vec3 origin, int axis, Vec3 eye, const render::Ray& ray) {
  Vec3 a = unit_axis(axis);
  Vec3 e = normalized(eye - origin).value_or(Vec3{});
  if (std::fabs(dot(e, a)) < 0.12f) return std::nullopt;
  float h = dot(a, ray.direction);
  if (std::fabs(h) < 0.00001f) return std::nullopt;
  float t = dot(a, origin - ray.origin) / h;
  if (!(t > 0 && t < 10000)) return std::nullopt;
  return normalized(ray.origin + ray.direction * t - origin);
}

std::optional<Vec3> gizmo_grab(HandleKind kind, int axis, Vec3 p, const ViewContext& v, const render::Ray& ray) {
  const Vec3 o = ray.origin, d = ray.direction;
  switch (kind) {
    case HandleKind::Axis: {
      Vec3 a = unit_axis(axis);
      float g = dot(a, d);
      if (std::fabs(1 - g * g) < 0.0001f) return std::nullopt;
      Vec3 w = p - o;
      float s = (g * dot(d, w) - dot(a, w)) / (1 - g * g);
      if (!std::isfinite(s)) return std::nullopt;
      return Vec3{s, 0, 0};
    }
    case HandleKind::Center: {
      Vec3 n = view_forward(v.view.view);
      float h = dot(n, d);
      if (std::fabs(h) < 0.00001f) return std::nullopt;
      float t = dot(n, p - o) / h;
      if (!(t > 0 && t < 10000)) return std::nullopt;
      return o + d * t;
    }
    case HandleKind::Ring: return ring_hit_direction(p, axis, v.view.camera_position, ray).value_or(Vec3{});
  }
  return std::nullopt;
}

float snap_half(float v) { return std::round(2.0f * v) / 2.0f; }

Vec3 gizmo_move_position(HandleKind kind, int axis, Vec3 start, Vec3 start_grab, Vec3 grab, bool is_2d, bool snap) {
  Vec3 offset = kind == HandleKind::Axis ? unit_axis(axis) * (grab.x - start_grab.x) : grab - start_grab;
  Vec3 p = start + offset;
  if (is_2d) p.z = start.z;
  if (snap) {
    if (kind == HandleKind::Axis) {
      // Only the dragged coordinate snaps; the others keep their start values exactly.
      Vec3 snapped = start;
      snapped[axis] = snap_half(p[axis]);
      p = snapped;
    } else {
      p = {snap_half(p.x), snap_half(p.y), snap_half(p.z)};
    }
  }
  return p;
}

float ring_degrees(float angle, bool snap) {
  float degrees = angle * 57.29578f;
  return snap ? std::round(degrees / 15.0f) * 15.0f : degrees;
}

float ring_step(int axis, Vec3 prev, Vec3 next) {
  return std::atan2(dot(unit_axis(axis), cross(prev, next)), dot(prev, next));
}

float edge_on_angle(float dx) { return dx * edge_on_degrees_per_point * pi / 180.0f; }

std::string ring_angle_label(int axis, float angle) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s %+.0f°", axis_name(axis), double(angle * 57.29578f));
  return buf;
}

Quat parent_world_rotation(const World& w, Entity e) {
  auto parent = scene::world_get_parent(w, e);
  if (!parent) return Quat::identity();
  auto g = w.get<scene::GlobalTransform>(*parent);
  if (!g) return Quat::identity();
  return scene::transform_from_matrix(g->matrix).rotation;
}

void gizmo_set_world_position(World& w, Entity e, Vec3 p) {
  Vec3 local = p;
  if (auto parent = scene::world_get_parent(w, e)) {
    std::optional<Mat4> parent_matrix;
    if (auto g = w.get<scene::GlobalTransform>(*parent)) parent_matrix = g->matrix;
    if (parent_matrix) {
      // No local translation reaches p under a parent that squashes space (a zero
      // scale): the entity stays where it was rather than jumping.
      Mat4 inverse;
      if (!scene::mat4_inverse(*parent_matrix, inverse) || !scene::is_finite(inverse)) return;
      local = transform_point(inverse, p);
      if (!is_finite(local)) return;
    }
  }
  if (auto t = w.get_mut<scene::Transform>(e)) t->translation = local;
  if (auto g = w.get_mut<scene::GlobalTransform>(e)) {
    g->matrix.m[12] = p.x;
    g->matrix.m[13] = p.y;
    g->matrix.m[14] = p.z;
  }
}

bool move_gizmo_interact(GizmoDrag& drag, const ViewResponse& r, const ui::UiContext& ui, EditorState& state,
                         const ViewContext& v, std::optional<Entity> rig_owner) {
  const bool is_2d = state.editor_camera.is_2d;
  const auto target = gizmo_target(state);
  std::optional<Handle> hovered;
  if (r.hovered && ui.input.hover && target) hovered = pick_gizmo_handle(v, target->second, is_2d, *ui.input.hover);
  if (!drag.kind) {
    drag.highlight_kind = hovered ? std::optional(hovered->kind) : std::nullopt;
    drag.highlight_axis = hovered ? hovered->axis : 0;
  } else {
    drag.highlight_kind = drag.kind;
    drag.highlight_axis = drag.axis;
  }
  const int button = gesture_button_index(state.controls.gestures.gizmo);
  const bool held = ui::pointer_button_down(ui, button);
  const bool snap = ui::modifier_held(ui, gesture_modifier_choice(state.controls.gestures.snap_gizmo));
  World& world = state.world();

  if (drag.ended) {
    if (held) return true;
    drag.ended = false;
  }
  if (r.drag_started && held) {
    std::optional<Vec2> start = ui.input.press_origin ? ui.input.press_origin : r.pointer;
    if (start && target) {
      if (auto handle = pick_gizmo_handle(v, target->second, is_2d, *start)) {
        render::Ray ray = view_ray(v.view_proj, v.rect, *start);
        if (auto grab = gizmo_grab(handle->kind, handle->axis, target->second, v, ray)) {
          Quat local = Quat::identity();
          if (auto t = world.get<scene::Transform>(target->first)) local = t->rotation;
          drag = GizmoDrag{handle->kind, handle->axis, parent_world_rotation(world, target->first) * local,
                           target->first, *start, target->second, *grab, 0.0f, handle->kind, handle->axis,
                           state.history_moves};
        }
      }
    }
  }

  if (drag.kind) {
    if (drag.history_moves != state.history_moves) {
      drag.kind.reset();
      drag.ended = held;
      return true;
    }
    if (!r.dragged || !held || !world.is_alive(drag.entity)) {
      drag.kind.reset();
      return r.drag_stopped;
    }
    if (!r.pointer) return true;
    render::Ray ray = view_ray(v.view_proj, v.rect, *r.pointer);
    if (*drag.kind == HandleKind::Ring) {
      if (drag.grab == Vec3{}) {
        drag.angle = edge_on_angle(r.pointer->x - drag.press_point.x);
      } else if (auto dir = ring_hit_direction(drag.start_position, drag.axis, v.view.camera_position, ray)) {
        drag.angle += ring_step(drag.axis, drag.grab, *dir);
        drag.grab = *dir;
      }
      float degrees = ring_degrees(drag.angle, snap);
      Quat turned = quat_from_axis_angle(unit_axis(drag.axis), degrees * pi / 180.0f) * drag.start_rotation;
      Quat local = normalize_quat(conjugate(parent_world_rotation(world, drag.entity)) * turned);
      if (auto t = world.get_mut<scene::Transform>(drag.entity)) t->rotation = local;
      return true;
    }
    auto grab = gizmo_grab(*drag.kind, drag.axis, drag.start_position, v, ray);
    if (!grab) return true;
    Vec3 p = gizmo_move_position(*drag.kind, drag.axis, drag.start_position, drag.grab, *grab, is_2d, snap);
    if (rig_owner && world.has<gamesys::rig::RigVolume>(drag.entity)) rigg::drag_rig_volume(world, *rig_owner, drag.entity, p);
    else gizmo_set_world_position(world, drag.entity, p);
    return true;
  }
  return r.clicked && hovered && ui::pointer_button_clicked(ui, button);
}

void draw_move_gizmo(ImDrawList& dl, const GizmoDrag& drag, const EditorState& state, const ViewContext& v,
                     bool light) {
  auto target = gizmo_target(state);
  if (!target) return;
  const Vec3 origin = target->second;
  auto centre = project_point(v.view_proj, v.rect, origin);
  if (!centre) return;
  const bool is_2d = state.editor_camera.is_2d;
  const bool dragging = drag.kind.has_value();
  const bool ring_dragged = dragging && *drag.kind == HandleKind::Ring;
  auto highlighted = [&](HandleKind k, int axis) {
    return drag.highlight_kind == k && (k == HandleKind::Center || drag.highlight_axis == axis);
  };
  if (auto scale = gizmo_world_scale(v, origin)) {
    // Rings: the highlighted one painted last; while dragging only the dragged ring.
    std::vector<int> rings = ring_axes(is_2d);
    if (dragging) rings = ring_dragged ? std::vector<int>{drag.axis} : std::vector<int>{};
    else if (drag.highlight_kind == HandleKind::Ring)
      std::stable_partition(rings.begin(), rings.end(), [&](int a) { return a != drag.highlight_axis; });
    for (int axis : rings) {
      const ImU32 c = axis_colour(axis, light);
      const bool hi = highlighted(HandleKind::Ring, axis);
      std::vector<RingPoint> pts = gizmo_ring_points(v, origin, axis, *scale);
      for (std::size_t i = 1; i < pts.size(); ++i) {
        const bool front = pts[i - 1].front && pts[i].front;
        ImU32 colour = hi ? c : faded(c, front ? 0.85f : 0.3f);
        float width = hi ? 3.5f : (front ? 2.0f : 1.2f);
        dl.AddLine({pts[i - 1].point.x, pts[i - 1].point.y}, {pts[i].point.x, pts[i].point.y}, colour, width);
      }
    }
    if (ring_dragged) {
      std::string text = ring_angle_label(drag.axis, drag.angle);
      ImFont* font = ui::font_for(ui::TextSpec{12.5f});
      ImVec2 size = font->CalcTextSizeA(12.5f, 1e9f, 0, text.c_str());
      ImVec2 at{centre->x - size.x / 2, centre->y - 124};
      ImVec2 lo{at.x - 8, at.y - 4}, hi{at.x + size.x + 8, at.y + size.y + 4};
      dl.AddRectFilled(lo, hi, light ? IM_COL32(255, 255, 255, 255) : IM_COL32(41, 39, 47, 255), 6);
      dl.AddRect({lo.x + 0.5f, lo.y + 0.5f}, {hi.x - 0.5f, hi.y - 0.5f}, axis_colour(drag.axis, light), 6, 0, 1);
      dl.AddText(font, 12.5f, at, light ? IM_COL32(36, 33, 45, 255) : IM_COL32(240, 238, 245, 255), text.c_str());
    } else {
      std::vector<GizmoArrow> arrows = gizmo_axis_segments(v, origin, *scale, is_2d ? 2 : 3);
      std::stable_partition(arrows.begin(), arrows.end(),
                            [&](const GizmoArrow& a) { return !highlighted(HandleKind::Axis, a.axis); });
      for (const GizmoArrow& a : arrows) {
        const bool hi = highlighted(HandleKind::Axis, a.axis);
        ImU32 c = axis_colour(a.axis, light);
        if (dragging && !hi) c = faded(c, 0.35f);
        float len = screen_distance(a.a, a.b);
        Vec2 l = (a.b - a.a) * (1.0f / len), n{-l.y, l.x};
        float h = hi ? 15.0f : 13.0f;
        Vec2 neck = a.b - l * h;
        dl.AddLine({a.a.x, a.a.y}, {neck.x, neck.y}, c, hi ? 4.0f : 2.5f);
        Vec2 p1 = neck + n * (0.45f * h), p2 = neck - n * (0.45f * h);
        dl.AddTriangleFilled({a.b.x, a.b.y}, {p1.x, p1.y}, {p2.x, p2.y}, c);
        centred_text(dl, a.b + l * 10.0f, hi ? 13.0f : 11.5f, c, axis_name(a.axis));
      }
    }
  }
  const bool centre_hi = highlighted(HandleKind::Center, 0);
  ImU32 fill = centre_hi ? (light ? IM_COL32(104, 66, 196, 255) : IM_COL32(170, 139, 255, 255))
                         : (light ? IM_COL32(255, 255, 255, 255) : IM_COL32(238, 235, 251, 255));
  float radius = centre_hi ? 8.5f : 7.0f;
  dl.AddCircleFilled({centre->x, centre->y}, radius, fill, 24);
  dl.AddCircle({centre->x, centre->y}, radius, light ? IM_COL32(74, 64, 102, 255) : IM_COL32(32, 22, 50, 255), 24, 1.5f);
}

std::optional<std::vector<GizmoArrow>> move_gizmo_axis_handles(const EditorState& state, const ViewContext& v) {
  auto target = gizmo_target(state);
  if (!target) return std::nullopt;
  auto scale = gizmo_world_scale(v, target->second);
  if (!scale) return std::vector<GizmoArrow>{};
  return gizmo_axis_segments(v, target->second, *scale, state.editor_camera.is_2d ? 2 : 3);
}

}  // namespace zub::editor::viewport
