#include "zub/editor/viewport/collider_outlines.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zub/editor/viewport/path_sketch.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::viewport {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
using namespace gamesys::physics;

struct Frame {
  Vec3 centre;
  Quat rotation;
  Vec3 at(Vec3 local) const { return centre + rotate(rotation, local); }
};

float column_length(const Mat4& m, int c) { return length(Vec3{m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}); }

// A circle of 33 points (θ over a full turn) through axes u and v about an offset.
std::vector<Vec3> circle(const Frame& f, Vec3 offset, Vec3 u, Vec3 v, float r) {
  std::vector<Vec3> out;
  for (int i = 0; i <= 32; ++i) {
    float t = float(i) / 32.0f * 2.0f * pi;
    out.push_back(f.at(offset + u * (r * std::cos(t)) + v * (r * std::sin(t))));
  }
  return out;
}

void rings_and_sides(std::vector<std::vector<Vec3>>& out, const Frame& f, float r, float h) {
  const Vec3 x{1, 0, 0}, z{0, 0, 1};
  out.push_back(circle(f, {0, -h, 0}, x, z, r));
  out.push_back(circle(f, {0, h, 0}, x, z, r));
  for (auto [sx, sz] : {std::pair{r, 0.0f}, {-r, 0.0f}, {0.0f, r}, {0.0f, -r}})
    out.push_back({f.at({sx, -h, sz}), f.at({sx, h, sz})});
}

}  // namespace

std::vector<std::vector<Vec3>> collider_outline(const Collider& c, const Mat4& m) {
  const float sx = column_length(m, 0), sy = column_length(m, 1), sz = column_length(m, 2);
  const Quat rotation = scene::transform_from_matrix(m).rotation;
  const Frame base{translation_of(m), rotation};
  const Frame f{base.at({c.offset.x * sx, c.offset.y * sy, c.offset.z * sz}), rotation};
  std::vector<std::vector<Vec3>> out;
  if (auto* box = std::get_if<BoxShape>(&c.shape)) {
    Vec3 h = Vec3{box->size.x * sx, box->size.y * sy, box->size.z * sz} * 0.5f;
    constexpr int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    auto corner = [&](int b) { return f.at({b & 1 ? h.x : -h.x, b & 2 ? h.y : -h.y, b & 4 ? h.z : -h.z}); };
    for (auto [i, j] : edges) out.push_back({corner(i), corner(j)});
  } else if (auto* sphere = std::get_if<SphereShape>(&c.shape)) {
    float r = sphere->radius * std::max({sx, sy, sz});
    const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    out.push_back(circle(f, {}, y, z, r));
    out.push_back(circle(f, {}, x, z, r));
    out.push_back(circle(f, {}, x, y, r));
  } else if (auto* cylinder = std::get_if<CylinderShape>(&c.shape)) {
    rings_and_sides(out, f, cylinder->radius * std::max(sx, sz), cylinder->height * sy / 2);
  } else if (auto* capsule = std::get_if<CapsuleShape>(&c.shape)) {
    float r = capsule->radius * std::max(sx, sz);
    float h = std::max(capsule->height * sy / 2 - r, 0.0f);
    rings_and_sides(out, f, r, h);
    for (float sign : {-1.0f, 1.0f}) {
      std::vector<Vec3> xy, zy;
      for (int i = 0; i <= 16; ++i) {
        float t = float(i) / 16.0f * pi;
        float y = sign * (h + r * std::sin(t));
        xy.push_back(f.at({r * std::cos(t), y, 0}));
        zy.push_back(f.at({0, y, r * std::cos(t)}));
      }
      out.push_back(std::move(xy));
      out.push_back(std::move(zy));
    }
  }
  return out;
}

void draw_collider_outlines(ImDrawList& dl, const EditorState& state, const ViewContext& v, bool light) {
  const World& w = state.world();
  for (Entity e : w.entities_with<Collider>()) {
    const bool selected = state.selected == e;
    if (!selected && !state.show_colliders) continue;
    std::optional<Mat4> m;
    if (auto g = w.get<scene::GlobalTransform>(e)) m = g->matrix;
    if (!m) continue;
    Collider collider = *w.get<Collider>(e);
    ImU32 c = collider.trigger ? (light ? IM_COL32(192, 128, 0, 255) : IM_COL32(255, 208, 138, 255))
                               : (light ? IM_COL32(18, 154, 98, 255) : IM_COL32(138, 240, 192, 255));
    if (!selected) c = faded(c, 0.4f);
    for (const auto& line : collider_outline(collider, *m)) draw_world_polyline(dl, v, line, c, selected ? 1.5f : 1.0f);
  }
}

}  // namespace zub::editor::viewport
