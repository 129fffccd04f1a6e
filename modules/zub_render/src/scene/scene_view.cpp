// Camera views, screen rays and the post camera.
#include "zub/render/scene_view.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>
#include <variant>

#include "zub/core/log.hpp"
#include "zub/core/matrix.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/render/frame.hpp"
#include "zub/scene/components.hpp"
#include "../draw/large_lists.hpp"
#include "zub/scene/transform.hpp"

namespace zub::render {
namespace {

// Turns a camera entity into view and projection matrices, and turns those back into screen rays
// and post-pass camera data. camera_view inverts the camera's world matrix without its scale to
// get the view, builds the projection beside it, and falls back to the default view when the pair
// cannot be inverted. Matrices are stored column by column, so m[12] to m[14] hold the
// translation. model_asset_paths stands apart and gathers the distinct model names of a world.
Mat4 columns(Vec4 a, Vec4 b, Vec4 c, Vec4 d) {
  return Mat4{{a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w, c.x, c.y, c.z, c.w, d.x, d.y, d.z, d.w}};
}

// The camera's world matrix without its scale: rotation and translation only.
Mat4 rigid_part(const Mat4& world) {
  Vec3 x{world.m[0], world.m[1], world.m[2]};
  Vec3 y{world.m[4], world.m[5], world.m[6]};
  Vec3 z{world.m[8], world.m[9], world.m[10]};
  float det = dot(x, cross(y, z));
  // No rotation can mirror, so a negative determinant puts its sign into sx: a scale of (-2, 1, 1)
  // gives sx = -2, and x / sx points along +x again. Otherwise quat_from_axes would receive
  // left-handed axes.
  float sx = length(x) * (det < 0 ? -1.0f : 1.0f);
  float sy = length(y), sz = length(z);
  Quat q = scene::quat_from_axes(x / sx, y / sy, z / sz);
  Mat4 r = scene::rotation_matrix(q);
  r.m[12] = world.m[12];
  r.m[13] = world.m[13];
  r.m[14] = world.m[14];
  return r;
}

Mat4 projection_of(const gamesys::Camera& camera, float aspect) {
  float a = aspect > 0.0001f ? aspect : 0.0001f;
  return std::visit(
      [&](const auto& p) -> Mat4 {
        // Keeps near and far apart, so that equal planes do not divide by zero below.
        float f = p.far > p.near + 0.001f ? p.far : p.near + 0.001f;
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, gamesys::Perspective>) {
          float fov = std::clamp(p.fov_y * 0.017453292f, 0.01f, 3.1f);
          float h = fov * 0.5f;
          float n = p.near > 0.0001f ? p.near : 0.0001f;
          float c = std::cos(h) / std::sin(h);
          // The camera looks down -z and depth runs from 0 to 1: z = -n gives clip z 0, z = -f
          // gives f over a w of f. The y term is negated because Vulkan's clip space has y
          // pointing down.
          return columns({c / a, 0, 0, 0}, {0, -c, 0, 0}, {0, 0, -f / (f - n), -1}, {0, 0, -n * f / (f - n), 0});
        } else {
          // height is the full extent: 10 at aspect 2 reaches 5 up and down and 10 to either side.
          float h = std::max(p.height, 0.0001f) / 2.0f;
          float w = a * h;
          float n = p.near;
          return columns({1 / w, 0, 0, 0}, {0, -1 / h, 0, 0}, {0, 0, -1 / (f - n), 0}, {0, 0, -n / (f - n), 1});
        }
      },
      camera.projection);
}

// Shared by all cameras for the life of the process, so one warning is logged rather than one per
// frame.
std::atomic<bool> fallback_logged{false};

}  // namespace

bool is_finite(const Mat4& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

// s0 to s5 are the 2x2 minors of the first two columns, c0 to c5 those of the last two; each s is
// paired with the c of the two remaining rows.
float determinant(const Mat4& m) {
  const float* a = m.m;
  float s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2], s2 = a[0] * a[7] - a[4] * a[3];
  float s3 = a[1] * a[6] - a[5] * a[2], s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
  float c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11], c3 = a[9] * a[14] - a[13] * a[10];
  float c2 = a[8] * a[15] - a[12] * a[11], c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
  return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

// Adjugate over determinant, with no test for a singular matrix: a zero determinant gives entries
// that are not finite. invert adds that test.
Mat4 inverse_of(const Mat4& m) {
  const float* a = m.m;
  float s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2], s2 = a[0] * a[7] - a[4] * a[3];
  float s3 = a[1] * a[6] - a[5] * a[2], s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
  float c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11], c3 = a[9] * a[14] - a[13] * a[10];
  float c2 = a[8] * a[15] - a[12] * a[11], c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
  float inv = 1.0f / (s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
  Mat4 r;
  float* b = r.m;
  b[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * inv;
  b[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * inv;
  b[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * inv;
  b[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * inv;
  b[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * inv;
  b[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * inv;
  b[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * inv;
  b[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * inv;
  b[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * inv;
  b[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * inv;
  b[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * inv;
  b[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * inv;
  b[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * inv;
  b[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * inv;
  b[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * inv;
  b[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * inv;
  return r;
}

// After false, out must not be read: it is untouched when m was not finite, but holds the failed
// result when the inversion broke down.
bool invert(const Mat4& m, Mat4& out) {
  if (!is_finite(m)) return false;
  out = inverse_of(m);
  return is_finite(out);
}

Mat4 mat4_mul(const Mat4& a, const Mat4& b) { return a * b; }
Mat4 mat4_mul(const SceneView& view) { return view.projection * view.view; }

std::optional<SceneView> camera_view(const ecs::World& world, Entity camera, float aspect) {
  auto cam = world.get<gamesys::Camera>(camera);
  if (!cam) return std::nullopt;
  Mat4 placed;
  if (auto g = world.get<scene::GlobalTransform>(camera)) placed = g->matrix;
  SceneView out;
  Mat4 rigid = rigid_part(placed);
  Mat4 view;
  bool ok = invert(rigid, view);
  out.projection = projection_of(*cam, aspect);
  Mat4 inverse;
  // The inverse itself is not used. It proves that the combined matrix can be undone, since
  // screen_ray inverts a view-projection without checking.
  if (ok) ok = invert(out.projection * view, inverse);
  if (ok) {
    out.view = view;
    out.camera_position = translation_of(placed);
  } else {
    // A zero-scale camera or a degenerate projection: the default view rather than
    // non-finite matrices on the GPU.
    if (!fallback_logged.exchange(true))
      log::get("zub_render")->warn("camera {} has no usable view; drawing the default view", camera);
    out = default_scene_view(aspect);
  }
  // Set after the branch because the fallback replaces all of out; the default view still clears
  // to this camera's colour.
  out.clear_color = cam->clear_color;
  return out;
}

std::optional<SceneView> active_camera_view(const ecs::World& world, float aspect) {
  auto camera = gamesys::find_active_camera(world);
  if (!camera) return std::nullopt;
  return camera_view(world, *camera, aspect);
}

// x and y are clip coordinates from -1 to 1. Joining the unprojected points at depth 0 and 1
// serves perspective and orthographic views alike; the ray starts on the near plane, not at the
// camera.
Ray screen_ray(const Mat4& view_proj, float x, float y) {
  Mat4 inv = inverse_of(view_proj);
  Vec4 n = transform4(inv, {x, y, 0, 1});
  Vec4 f = transform4(inv, {x, y, 1, 1});
  Vec3 near_p{n.x / n.w, n.y / n.w, n.z / n.w};
  Vec3 far_p{f.x / f.w, f.y / f.w, f.z / f.w};
  Vec3 d = far_p - near_p;
  float r = 1.0f / length(d);
  Ray ray;
  ray.origin = near_p;
  ray.direction = (r > 0 && std::isfinite(r)) ? d * r : Vec3{0, 0, -1};
  return ray;
}

PostCamera post_camera(const SceneView& view, bool flip) {
  PostCamera out;
  out.view_proj = view.projection * view.view;
  if (flip)
    for (int c = 0; c < 4; ++c) out.view_proj.at(1, c) = -out.view_proj.at(1, c);
  out.position = view.camera_position;
  Mat4 inv = inverse_of(view.view);
  Vec3 f{-inv.m[8], -inv.m[9], -inv.m[10]};
  float r = 1.0f / length(f);
  out.forward = (r > 0 && std::isfinite(r)) ? f * r : Vec3{0, 0, -1};
  // projection_of ends the bottom row in 0, 1 for an orthographic camera and in -1, 0 for a
  // perspective one.
  out.orthographic = view.projection.at(3, 2) == 0 && view.projection.at(3, 3) == 1;
  out.flip_y = flip;
  return out;
}

std::vector<std::string> model_asset_paths(const ecs::World& world) {
  std::vector<std::string> out;
  auto models = world.storage_ref<gamesys::Model>();
  if (!models) return out;
  // A name like the one before it adds nothing to the sorted, distinct list.
  const std::span<const gamesys::Model> values = models->values();
  // Each call writes to its own list and just reads the models. Comparing with named.back() drops
  // repeats in a row: a, a, b, a becomes a, b, a, and the sort and unique below remove the rest.
  auto pieces = walk_in_parts(values.size(), [&](std::size_t from, std::size_t to) {
    std::vector<std::string> named;
    for (std::size_t k = from; k < to; ++k)
      if (const std::string& path = values[k].mesh_asset; !path.empty() && (named.empty() || named.back() != path))
        named.push_back(path);
    return named;
  });
  for (std::vector<std::string>& piece : pieces)
    out.insert(out.end(), std::make_move_iterator(piece.begin()), std::make_move_iterator(piece.end()));
  std::stable_sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace zub::render
