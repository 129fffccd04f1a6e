#include "zub/editor/viewport/navigation.hpp"

#include <algorithm>
#include <cmath>

#include "zub/gamesys/components/all.hpp"

namespace zub::editor::viewport {

float scroll_zoom_factor(float s) { return std::exp(-0.12f * s / 50.0f); }

bool apply_scroll_zoom(EditorCamera& c, const Gestures& g, float s) {
  if (!g.scroll_zoom || s == 0 || !std::isfinite(s)) return false;
  if (g.invert_scroll) s = -s;
  c.focusing = false;
  float f = scroll_zoom_factor(s);
  if (c.is_2d) c.height_2d = std::clamp(c.height_2d * f, 0.5f, 2000.0f);
  else c.distance = std::clamp(c.distance * f, 0.3f, 1500.0f);
  return true;
}

NavigationAction navigation_action(const NavigationInput& in) {
  const bool m = in.tool_active, a = in.alternate_orbit;
  const bool orbit = m ? (in.orbit_held && !a) : (in.orbit_held || (a && in.dragged_by_pan));
  if (in.pan_held || in.dragged_by_alternate_pan)
    return orbit && !in.is_2d ? NavigationAction::orbit : NavigationAction::pan;
  if (m && a) {
    if (orbit && !in.is_2d) return NavigationAction::orbit;
    return in.orbit_held ? NavigationAction::pan : NavigationAction::none;
  }
  if (orbit) return in.is_2d ? NavigationAction::pan : NavigationAction::orbit;
  return NavigationAction::none;
}

void orbit_camera(EditorCamera& c, Vec2 d) {
  c.focusing = false;
  c.yaw -= d.x * orbit_per_point;
  c.pitch = std::clamp(c.pitch + d.y * orbit_per_point, -pitch_limit, pitch_limit);
}

void pan_camera(EditorCamera& c, Vec2 d, float view_height) {
  c.focusing = false;
  float h = std::max(view_height, 1.0f);
  if (c.is_2d) {
    float u = c.height_2d / h;
    c.target.x -= d.x * u;
    c.target.y += d.y * u;
    return;
  }
  float u = c.distance * 2.0f * 0.41421357f / h;
  Mat4 v = editor_camera_view(c);
  Vec3 right{v.m[0], v.m[4], v.m[8]}, up{v.m[1], v.m[5], v.m[9]};
  c.target += (up * d.y - right * d.x) * u;
}

float height_2d_for_distance(float distance) { return std::clamp(distance * 0.8f, 2.0f, 200.0f); }

void toggle_2d(EditorCamera& c) {
  c.is_2d = !c.is_2d;
  if (c.is_2d) c.height_2d = height_2d_for_distance(c.distance);
}

ClickOutcome click_outcome(const ClickInput& in) {
  if (!in.select_click || in.placement_pending || in.gizmo_took || in.sculpt_ran) return ClickOutcome::ignore;
  return in.playing ? ClickOutcome::capture_game_input : ClickOutcome::pick;
}

bool sculpt_applies(const EditorState& s) {
  return s.sculpt_tool != 255 && !s.playing && s.selected && s.world().is_alive(*s.selected) &&
         s.world().has<gamesys::terrain::Terrain>(*s.selected);
}

std::optional<Entity> pick_answer(std::optional<Entity> rig_volume, std::optional<Entity> hit, bool rig_mode,
                                  std::optional<Entity> rig_owner) {
  if (rig_volume) return rig_volume;
  if (hit) return hit;
  if (rig_mode) return rig_owner;
  return std::nullopt;
}

}  // namespace zub::editor::viewport
