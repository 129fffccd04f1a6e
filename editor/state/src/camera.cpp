// The editor's orbit camera: framing and keyboard navigation.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include <fmt/format.h>

#include "zub/editor/state.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/render/model/loaded_model.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor {
namespace {

// Radius at scale 1, indexed by the numeric value of a model's mesh, so the order must follow that
// enumeration. A value past the end gets 0.87 in sphere_radius.
constexpr std::array<float, 7> shape_radius = {0.87f, 0.71f, 0.71f, 0.71f, 0.71f, 0.65f, 0.87f};
constexpr Vec4 default_clear_colour{0.063f, 0.063f, 0.09f, 1.0f};
// Where the 2D view looks down from, along +z onto the z = 0 plane.
constexpr float view_height_2d = 50.0f;

// The length of a matrix column is the scale along that local axis; a mirrored axis still gives a
// positive length.
float axis_length(const Mat4& m, int col) {
  return std::sqrt(m.at(0, col) * m.at(0, col) + m.at(1, col) * m.at(1, col) + m.at(2, col) * m.at(2, col));
}

// The divisor is sin(22.5 degrees), half the vertical view angle: at r divided by it, a sphere
// just touches the top and bottom of the view. The 1.15 adds a margin, so radius 1 gives about
// 3.0. The limits match those of camera_navigate.
float frame_distance(float r) { return std::clamp(r / 0.38268343f * 1.15f, 0.3f, 1500.0f); }
// The 2D height is the full visible height, so a sphere of diameter 2r fills two thirds of it.
float frame_height(float r) { return std::clamp(r * 3.0f, 0.5f, 2000.0f); }

// The storages framing reads, borrowed once for a whole list of entities.
struct FrameStorages {
  // The guards are held as long as this object lives, so keep it local to one pass over the
  // entities.
  explicit FrameStorages(const World& w)
      : globals(w.storage_ref<scene::GlobalTransform>()),
        models(w.storage_ref<gamesys::Model>()),
        sprites(w.storage_ref<gamesys::Sprite>()),
        terrains(w.storage_ref<gamesys::terrain::Terrain>()),
        volumes(w.storage_ref<gamesys::post::PostVolume>()) {}
  template <class C>
  static const C* find(const ecs::SharedGuard<ecs::SparseSet<C>>& storage, Entity e) {
    // An empty guard reads as "no such component", so callers need only one null check.
    return storage ? storage->get(e) : nullptr;
  }
  ecs::SharedGuard<ecs::SparseSet<scene::GlobalTransform>> globals;
  ecs::SharedGuard<ecs::SparseSet<gamesys::Model>> models;
  ecs::SharedGuard<ecs::SparseSet<gamesys::Sprite>> sprites;
  ecs::SharedGuard<ecs::SparseSet<gamesys::terrain::Terrain>> terrains;
  ecs::SharedGuard<ecs::SparseSet<gamesys::post::PostVolume>> volumes;
};

// The first component found decides, in the order terrain, model, sprite, volume; without one the
// radius is 0.5. Entities whose model file has known bounds do not come here, as entity_bounds
// uses their box.
float sphere_radius(const FrameStorages& s, Entity e, const Mat4& m) {
  float sx = axis_length(m, 0), sy = axis_length(m, 1), sz = axis_length(m, 2);
  if (auto t = s.find(s.terrains, e)) {
    // Starting inverted makes "no usable height" visible: an empty list or one of only NaN leaves
    // hi below lo, and the range becomes 0.
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (float h : t->heights) {
      if (std::isnan(h)) continue;
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
    float range = hi >= lo ? hi - lo : 0.0f;
    // The larger of half the side and the height range: size 100 at scale 1 with heights from 2 to
    // 5 gives max(50, 3) = 50.
    return std::max(t->size * 0.5f * std::max(sx, sz), range * sy);
  }
  if (auto model = s.find(s.models, e)) {
    auto shape = static_cast<std::size_t>(model->mesh);
    return std::max({sx, sy, sz}) * (shape < shape_radius.size() ? shape_radius[shape] : 0.87f);
  }
  if (auto sprite = s.find(s.sprites, e)) {
    float x = sprite->size.x * sx, y = sprite->size.y * sy;
    return 0.5f * std::sqrt(x * x + y * y);
  }
  if (auto volume = s.find(s.volumes, e)) {
    // A global volume ignores its scale, a sphere takes its largest axis, and other shapes take
    // half the box diagonal, about 0.87 at scale 1.
    switch (volume->shape) {
      case gamesys::post::VolumeShape::Global: return 0.5f;
      case gamesys::post::VolumeShape::Sphere: return 0.5f * std::max({sx, sy, sz});
      default: return 0.5f * std::sqrt(sx * sx + sy * sy + sz * sz);
    }
  }
  return 0.5f;
}

// A box the camera can frame: finite, and not so far out that single precision cannot
// tell its sides apart there (beyond that the view only shows rounding).
bool frameable_box(Vec3 c, Vec3 half) {
  if (!zub::is_finite(c) || !zub::is_finite(half)) return false;
  const float reach = std::max({std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
  const float size = std::max({half.x, half.y, half.z, 0.5f});
  // The difference is the gap to the next float. With size 0.5, a centre is accepted until just
  // below 8388608, where neighbouring floats become 1 apart.
  return std::isfinite(reach + size) && std::nextafter(reach, std::numeric_limits<float>::infinity()) - reach <= size;
}

}  // namespace

// Joins the boxes of the entities and returns the sphere around the result, or nothing when no
// entity could be framed. Entities without a GlobalTransform are skipped. too_far receives the
// first entity left out for its position, and only if the caller passed it in empty.
std::optional<Bounds> entity_bounds(const World& w, const std::vector<Entity>& entities, std::optional<Entity>* too_far) {
  Vec3 lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::infinity()};
  Vec3 hi = lo * -1.0f;
  bool any = false;
  std::map<std::string, std::optional<std::array<Vec3, 2>>, std::less<>> model_boxes;
  auto add_box = [&](Entity e, Vec3 c, Vec3 half) {
    // One stray entity is left out instead of stretching the box until the rest cannot be seen.
    if (!frameable_box(c, half)) {
      if (too_far && !*too_far) *too_far = e;
      return;
    }
    lo = {std::min(lo.x, c.x - half.x), std::min(lo.y, c.y - half.y), std::min(lo.z, c.z - half.z)};
    hi = {std::max(hi.x, c.x + half.x), std::max(hi.y, c.y + half.y), std::max(hi.z, c.z + half.z)};
    any = true;
  };
  const FrameStorages storages(w);
  for (Entity e : entities) {
    auto g = storages.find(storages.globals, e);
    if (!g) continue;
    const Mat4& m = g->matrix;
    auto model = storages.find(storages.models, e);
    std::optional<std::array<Vec3, 2>> box;
    if (model && !model->mesh_asset.empty()) {
      // Many entities share one model file: each file is read once per call.
      auto [known, added] = model_boxes.try_emplace(model->mesh_asset);
      // A file without bounds is remembered as well, so it is not asked for again and its entities
      // use sphere_radius.
      if (added) known->second = render::model_bounds(w, model->mesh_asset);
      box = known->second;
    }
    if (box) {
      // The model's own box through the matrix: its corners span centre +- half extents
      // taken through the absolute axes.
      Vec3 centre = transform_point(m, ((*box)[0] + (*box)[1]) * 0.5f);
      Vec3 h = ((*box)[1] - (*box)[0]) * 0.5f;
      // Absolute values keep the terms from cancelling under rotation: half extents (2, 1, 0.5)
      // turned 90 degrees about y become (0.5, 1, 2).
      Vec3 half{std::abs(m.at(0, 0)) * h.x + std::abs(m.at(0, 1)) * h.y + std::abs(m.at(0, 2)) * h.z,
                std::abs(m.at(1, 0)) * h.x + std::abs(m.at(1, 1)) * h.y + std::abs(m.at(1, 2)) * h.z,
                std::abs(m.at(2, 0)) * h.x + std::abs(m.at(2, 1)) * h.y + std::abs(m.at(2, 2)) * h.z};
      add_box(e, centre, half);
      continue;
    }
    float r = sphere_radius(storages, e, m);
    add_box(e, translation_of(m), Vec3{r, r, r});
  }
  if (!any) return std::nullopt;
  Vec3 size = hi - lo;
  // Half the box diagonal: a box of 3 by 4 by 12 has diagonal 13 and radius 6.5.
  return Bounds{(lo + hi) * 0.5f, 0.5f * std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z)};
}

// Moves the camera at once, unlike focus_selection, which sets a goal. The new camera is built as
// a copy and taken over only if usable, so a failure leaves the view where it was.
void EditorState::frame_all() {
  const World& w = world();
  std::optional<Entity> too_far;
  auto bounds = entity_bounds(w, frame_filter(w, hierarchy_order(w)), &too_far);
  if (too_far) say_too_far_to_frame(*too_far);
  if (!bounds) return;
  // The minimum keeps a tiny scene from filling the view: 1.5 gives a distance and a 2D height of
  // about 4.5 each.
  float r = std::max(bounds->radius, 1.5f);
  EditorCamera framed = editor_camera;
  framed.target = bounds->centre;
  if (framed.is_2d) framed.height_2d = frame_height(r);
  else framed.distance = frame_distance(r);
  framed.focusing = false;
  if (editor_camera_usable(framed)) editor_camera = framed;
  else set_status("The scene is too far from the origin to frame");
}

// Frames the selected entity with its whole subtree, or everything when nothing is selected. Only
// the goal fields are set here; the camera's own position stays as it is.
void EditorState::focus_selection() {
  if (!selected) {
    frame_all();
    return;
  }
  std::optional<Entity> too_far;
  auto bounds = entity_bounds(world(), scene::collect_subtree(world(), *selected), &too_far);
  if (too_far) say_too_far_to_frame(*too_far);
  if (!bounds) return;
  float r = std::max(bounds->radius, 0.25f);
  // A trial camera already at the goal, so that an unusable end point is refused before any easing
  // starts.
  EditorCamera goal = editor_camera;
  goal.target = bounds->centre;
  goal.distance = frame_distance(r);
  goal.height_2d = frame_height(r);
  if (!editor_camera_usable(goal)) {
    say_too_far_to_frame(*selected);
    return;
  }
  editor_camera.focusing = true;
  editor_camera.focus_target = goal.target;
  editor_camera.focus_distance = goal.distance;
  editor_camera.focus_height_2d = goal.height_2d;
}

void EditorState::say_too_far_to_frame(Entity entity) {
  set_status_owned(fmt::format("\u201c{}\u201d is too far from the origin to frame", entity_display_name(world(), entity)));
}

// Meant to run after the camera has changed: a usable camera is remembered, an unusable one is
// replaced by the last remembered or by a default one.
void EditorState::keep_camera_usable() {
  if (editor_camera_usable(editor_camera)) {
    last_usable_camera = editor_camera;
    return;
  }
  // Whatever moved it there (an easing, a wheel step, an orbit), the view goes back to
  // the last one that could be drawn.
  editor_camera = last_usable_camera && editor_camera_usable(*last_usable_camera) ? *last_usable_camera : EditorCamera{};
  // Stops the easing too, or its goal could pull the camera straight back out.
  editor_camera.focusing = false;
}

bool editor_camera_usable(const EditorCamera& c) {
  const float values[] = {c.target.x, c.target.y, c.target.z, c.yaw, c.pitch, c.distance, c.height_2d};
  for (float v : values)
    if (!std::isfinite(v)) return false;
  // The goal fields count only while an easing runs; otherwise they may hold anything.
  if (c.focusing && !(zub::is_finite(c.focus_target) && std::isfinite(c.focus_distance) && std::isfinite(c.focus_height_2d)))
    return false;
  // Beyond where single precision can place the eye within the view's own scale, the
  // view only shows rounding.
  const Vec3 eye = editor_camera_eye(c);
  const float reach = std::max({std::fabs(c.target.x), std::fabs(c.target.y), std::fabs(c.target.z), std::fabs(eye.x),
                                std::fabs(eye.y), std::fabs(eye.z)});
  const float scale = c.is_2d ? c.height_2d : c.distance;
  // At distance 0.3 the view is usable until a coordinate reaches 4194304, where floats lie 0.5
  // apart. The gap is positive, so a distance or height of zero or less fails here too.
  if (!std::isfinite(reach) || std::nextafter(reach, std::numeric_limits<float>::infinity()) - reach > scale) return false;
  // Last test: the combined matrix must be invertible. The aspect only scales x, so 1 stands in
  // for the real window shape.
  const render::SceneView view = editor_scene_view(c, 1.0f);
  Mat4 inverse;
  return render::invert(view.projection * view.view, inverse);
}

// mx, my and zoom are rates multiplied by dt. Any call ends a running focus easing, so the two do
// not pull against each other.
void EditorState::camera_navigate(float mx, float my, float zoom, float dt, bool fast) {
  editor_camera.focusing = false;
  float speed = fast ? 3.0f : 1.0f;
  // Zoom multiplies, so two half steps equal one whole step whatever the frame rate. With zoom 1
  // at normal speed, one unit of dt about halves the distance (e^-0.7 is about 0.5).
  float g = std::exp(zoom * -0.7f * speed * dt);
  // Panning grows with the visible size, so it looks equally fast at each zoom level; the floor of
  // 1 keeps it from stalling close up. A distance of 10 gives 9 units per unit of dt.
  float pan = speed * std::max(editor_camera.is_2d ? editor_camera.height_2d : editor_camera.distance, 1.0f) * 0.9f;
  if (editor_camera.is_2d) {
    editor_camera.height_2d = std::clamp(editor_camera.height_2d * g, 0.5f, 2000.0f);
    editor_camera.target.x += mx * pan * dt;
    editor_camera.target.y += my * pan * dt;
    return;
  }
  editor_camera.distance = std::clamp(editor_camera.distance * g, 0.3f, 1500.0f);
  // Taken after the zoom. Only the horizontal part of the look direction is kept, so sideways
  // panning stays level.
  Vec3 eye = editor_camera_eye(*this);
  Vec3 forward = editor_camera.target - eye;
  forward.y = 0.0f;
  // forward x up = (-f.z, 0, f.x)
  Vec3 right{-forward.z, 0.0f, forward.x};
  float len = std::sqrt(right.x * right.x + right.z * right.z);
  // Looking straight up or down leaves no horizontal direction; the x axis is used instead of
  // dividing by almost zero.
  right = len > 1e-6f ? right * (1.0f / len) : Vec3{1.0f, 0.0f, 0.0f};
  editor_camera.target = editor_camera.target + (right * mx + Vec3{0.0f, my, 0.0f}) * (pan * dt);
}

// With yaw and pitch 0 the eye sits at +z from the target, and a positive pitch raises it. In 2D
// only the target's x and y matter.
Vec3 editor_camera_eye(const EditorCamera& c) {
  if (c.is_2d) return {c.target.x, c.target.y, view_height_2d};
  return c.target + Vec3{std::sin(c.yaw) * std::cos(c.pitch), std::sin(c.pitch), std::cos(c.yaw) * std::cos(c.pitch)} *
                        c.distance;
}

Vec3 editor_camera_eye(const EditorState& s) { return editor_camera_eye(s.editor_camera); }

// Builds the world-to-camera matrix: its rows are the side, up and backward axes, so the camera
// looks along its own -z, and the last column brings the eye to the origin.
Mat4 editor_camera_view(const EditorCamera& c) {
  Vec3 eye = editor_camera_eye(c);
  Vec3 target = c.is_2d ? Vec3{c.target.x, c.target.y, 0.0f} : c.target;
  Vec3 f = target - eye;
  float len = length(f);
  // At distance 0 there is no look direction: keep the one the yaw and pitch give.
  if (!(len > 1e-12f)) f = Vec3{-std::sin(c.yaw) * std::cos(c.pitch), -std::sin(c.pitch), -std::cos(c.yaw) * std::cos(c.pitch)};
  f = length(f) > 1e-12f ? normalize(f) : Vec3{0.0f, 0.0f, -1.0f};
  // Straight up or down the world's up axis gives no sideways direction: turn the yaw into one.
  Vec3 side = cross(f, Vec3{0.0f, 1.0f, 0.0f});
  // This is the sideways direction that any less steep pitch gives at the same yaw, so the picture
  // does not spin on reaching the vertical.
  if (length(side) < 1e-6f) side = Vec3{std::cos(c.yaw), 0.0f, -std::sin(c.yaw)};
  side = normalize(side);
  Vec3 up = cross(side, f);
  Mat4 v;
  v.at(0, 0) = side.x, v.at(0, 1) = side.y, v.at(0, 2) = side.z, v.at(0, 3) = -dot(side, eye);
  v.at(1, 0) = up.x, v.at(1, 1) = up.y, v.at(1, 2) = up.z, v.at(1, 3) = -dot(up, eye);
  v.at(2, 0) = -f.x, v.at(2, 1) = -f.y, v.at(2, 2) = -f.z, v.at(2, 3) = dot(f, eye);
  return v;
}

Mat4 editor_camera_view(const EditorState& s) { return editor_camera_view(s.editor_camera); }

render::SceneView editor_scene_view(const EditorState& s, float aspect) { return editor_scene_view(s.editor_camera, aspect); }

// The drawing, the usability test and the state overload all get their matrices here, so they
// agree on one projection.
render::SceneView editor_scene_view(const EditorCamera& camera, float aspect) {
  // Keeps a collapsed viewport from causing a division by zero below.
  aspect = std::max(aspect, 0.001f);
  render::SceneView view;
  view.clear_color = default_clear_colour;
  view.view = editor_camera_view(camera);
  view.camera_position = editor_camera_eye(camera);
  Mat4 p;
  // Entries not set below must be zero: a leftover 1 in the last diagonal would spoil the
  // perspective divide.
  for (float& v : p.m) v = 0.0f;
  if (camera.is_2d) {
    // Vulkan clip space: depth 0..1, y row negated.
    constexpr float near = 0.01f, far = 2000.0f;
    // Half extents: height 10 at aspect 2 gives h = 5 and w = 10, so a point 10 units right of the
    // target lands on the clip edge at x = 1.
    float h = camera.height_2d * 0.5f, w = aspect * h;
    p.at(0, 0) = 1.0f / w;
    p.at(1, 1) = -1.0f / h;
    // The camera looks along -z, so z = -near gives depth 0 and z = -far gives depth 1.
    p.at(2, 2) = -1.0f / (far - near);
    p.at(2, 3) = -near / (far - near);
    p.at(3, 3) = 1.0f;
    view.grid_mode = 1;
    view.grid_fade = 1000.0f;
  } else {
    constexpr float focal = 2.4142134f;  // 1 / tan(22.5 degrees): 45 degrees vertically
    // The near plane follows the distance: 0.05 at distance 10 and 0.5 from 100 on. Close work is
    // not cut off, and distant views keep more depth precision.
    float near = std::clamp(0.005f * camera.distance, 0.01f, 0.5f), far = 2000.0f;
    p.at(0, 0) = focal / aspect;
    p.at(1, 1) = -focal;
    p.at(2, 2) = -far / (far - near);
    p.at(2, 3) = -near * far / (far - near);
    // Makes w = -z, the distance in front of the eye; after the divide, the near plane has depth 0
    // and the far plane 1.
    p.at(3, 2) = -1.0f;
    view.grid_mode = 0;
    // The grid reaches further as the camera backs off: 60 at distance 10, at most 600 from
    // distance 100 on.
    view.grid_fade = std::clamp(6.0f * camera.distance, 40.0f, 600.0f);
  }
  view.projection = p;
  return view;
}

// White, unless the active camera has a clear colour of its own. One within 0.001 of the dark
// default counts as not chosen, even if it was set on purpose, and gives white as well.
Vec4 light_theme_clear_colour(const World& world) {
  constexpr Vec4 dark = default_clear_colour;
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
