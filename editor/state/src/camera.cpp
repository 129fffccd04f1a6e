// The editor's orbit camera: framing and keyboard navigation.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "zub/editor/state.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor {
namespace {

constexpr std::array<float, 7> shape_radius = {0.87f, 0.71f, 0.71f, 0.71f, 0.71f, 0.65f, 0.87f};

float axis_length(const Mat4& m, int col) {
  return std::sqrt(m.at(0, col) * m.at(0, col) + m.at(1, col) * m.at(1, col) + m.at(2, col) * m.at(2, col));
}

float frame_distance(float r) { return std::clamp(r / 0.38268343f * 1.15f, 0.3f, 1500.0f); }
float frame_height(float r) { return std::clamp(r * 3.0f, 0.5f, 2000.0f); }

float sphere_radius(const World& w, Entity e, const Mat4& m) {
  float sx = axis_length(m, 0), sy = axis_length(m, 1), sz = axis_length(m, 2);
  if (auto t = w.get<gamesys::terrain::Terrain>(e)) {
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (float h : t->heights) {
      if (std::isnan(h)) continue;
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
    float range = hi >= lo ? hi - lo : 0.0f;
    return std::max(t->size * 0.5f * std::max(sx, sz), range * sy);
  }
  if (auto model = w.get<gamesys::Model>(e)) {
    auto shape = static_cast<std::size_t>(model->mesh);
    return std::max({sx, sy, sz}) * (shape < shape_radius.size() ? shape_radius[shape] : 0.87f);
  }
  if (auto sprite = w.get<gamesys::Sprite>(e)) {
    float x = sprite->size.x * sx, y = sprite->size.y * sy;
    return 0.5f * std::sqrt(x * x + y * y);
  }
  if (auto volume = w.get<gamesys::post::PostVolume>(e)) {
    switch (volume->shape) {
      case gamesys::post::VolumeShape::Global: return 0.5f;
      case gamesys::post::VolumeShape::Sphere: return 0.5f * std::max({sx, sy, sz});
      default: return 0.5f * std::sqrt(sx * sx + sy * sy + sz * sz);
    }
  }
  return 0.5f;
}

}  // namespace

std::optional<Bounds> entity_bounds(const World& w, const std::vector<Entity>& entities) {
  Vec3 lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::infinity()};
  Vec3 hi = lo * -1.0f;
  bool any = false;
  for (Entity e : entities) {
    auto g = w.get<scene::GlobalTransform>(e);
    if (!g) continue;
    Mat4 m = g->matrix;
    Vec3 c{m.at(0, 3), m.at(1, 3), m.at(2, 3)};
    float r = sphere_radius(w, e, m);
    lo = {std::min(lo.x, c.x - r), std::min(lo.y, c.y - r), std::min(lo.z, c.z - r)};
    hi = {std::max(hi.x, c.x + r), std::max(hi.y, c.y + r), std::max(hi.z, c.z + r)};
    any = true;
  }
  if (!any) return std::nullopt;
  Vec3 size = hi - lo;
  return Bounds{(lo + hi) * 0.5f, 0.5f * std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z)};
}

void EditorState::frame_all() {
  const World& w = world();
  auto bounds = entity_bounds(w, frame_filter(w, hierarchy_order(w)));
  if (!bounds) return;
  float r = std::max(bounds->radius, 1.5f);
  camera_target = bounds->centre;
  if (mode_2d) camera_zoom_2d = frame_height(r);
  else camera_distance = frame_distance(r);
  camera_focus.reset();
}

void EditorState::focus_selection() {
  if (!selection) {
    frame_all();
    return;
  }
  auto bounds = entity_bounds(world(), scene::collect_subtree(world(), *selection));
  if (!bounds) return;
  float r = std::max(bounds->radius, 0.25f);
  camera_focus = CameraFocus{bounds->centre, frame_distance(r), frame_height(r)};
}

void EditorState::camera_navigate(float mx, float my, float zoom, float dt, bool fast) {
  camera_focus.reset();
  float speed = fast ? 3.0f : 1.0f;
  float g = std::exp(zoom * -0.7f * speed * dt);
  float pan = speed * std::max(mode_2d ? camera_zoom_2d : camera_distance, 1.0f) * 0.9f;
  if (mode_2d) {
    camera_zoom_2d = std::clamp(camera_zoom_2d * g, 0.5f, 2000.0f);
    camera_target.x += mx * pan * dt;
    camera_target.y += my * pan * dt;
    return;
  }
  camera_distance = std::clamp(camera_distance * g, 0.3f, 1500.0f);
  Vec3 eye = camera_target + Vec3{std::sin(camera_yaw) * std::cos(camera_pitch), std::sin(camera_pitch),
                                  std::cos(camera_yaw) * std::cos(camera_pitch)} *
                                 camera_distance;
  Vec3 forward = camera_target - eye;
  forward.y = 0.0f;
  // forward x up = (-f.z, 0, f.x)
  Vec3 right{-forward.z, 0.0f, forward.x};
  float len = std::sqrt(right.x * right.x + right.z * right.z);
  right = len > 1e-6f ? right * (1.0f / len) : Vec3{1.0f, 0.0f, 0.0f};
  camera_target = camera_target + (right * mx + Vec3{0.0f, my, 0.0f}) * (pan * dt);
}

Vec4 light_theme_clear_colour(const World& world) {
  constexpr Vec4 dark{0.063f, 0.063f, 0.09f, 1.0f};
  if (auto active = gamesys::find_active_camera(world)) {
    if (auto camera = world.get<gamesys::Camera>(*active)) {
      Vec4 c = camera->clear_color;
      float dr = c.x - dark.x, dg = c.y - dark.y, db = c.z - dark.z, da = c.w - dark.w;
      if (std::sqrt(dr * dr + dg * dg + db * db + da * da) > 0.001f) return c;
    }
  }
  return Vec4{1.0f, 1.0f, 1.0f, 1.0f};
}

}  // namespace zub::editor
