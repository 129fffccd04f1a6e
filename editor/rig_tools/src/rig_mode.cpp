/*
 * Turns the editor's selection into a rig being fitted or posed, and produces what the view shows
 * for it. The selection leads to an owner, the nearest rigged model at or above it, and the
 * preview record, overlay shapes, skeleton and picking work from that owner's volumes. For an
 * edit, the caller takes rig_fit_snapshot first and passes it to update_rig_preview afterwards,
 * which compares the two states and binds the rest once the button is up. Shapes, skeleton and
 * picking read global transforms, so these must be propagated after a volume moves.
 */
#include "zub/editor/rig_tools/rig_mode.hpp"

#include <imgui.h>

#include <cmath>
#include <map>
#include <variant>

#include "zub/editor/rig_volumes.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/rig.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/rigg/animation.hpp"
#include "zub/rigg/humanoid.hpp"
#include "zub/rigg/operations.hpp"
#include "zub/rigg/runtime.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::rig_tools {
namespace {

using gamesys::Model;
using gamesys::rig::Rig;
using gamesys::rig::RigBox;
using gamesys::rig::RigCapsule;
using gamesys::rig::RigSphere;
using gamesys::rig::RigVolume;

// Relies on Mat4 starting as the identity, so m[15] stays 1. Storage is column-major: 0, 5 and 10
// are the diagonal, and translate_matrix fills 12 to 14.
Mat4 scale_matrix(Vec3 s) {
  Mat4 m;
  m.m[0] = s.x, m.m[5] = s.y, m.m[10] = s.z;
  return m;
}
Mat4 translate_matrix(Vec3 t) {
  Mat4 m;
  m.m[12] = t.x, m.m[13] = t.y, m.m[14] = t.z;
  return m;
}

bool fitting(const EditorState& state) { return state.rig_mode && !state.playing && !state.rig_editor.pose_mode; }

// Rig mode on, not playing, and an owner: what every drawing and picking step needs.
std::optional<Entity> active_owner(const EditorState& state) {
  if (!state.rig_mode || state.playing) return std::nullopt;
  return selected_rig_owner(state);
}

// Divides by w and maps -1..1 onto the rectangle, with y = -1 at view.min.y. In a 200 by 200 view
// at the origin, x / w = 0.5 gives (0.25 + 0.5) * 200 = 150. Points beside the view still get a
// position, outside the rectangle.
std::optional<Vec2> to_screen(const Mat4& vp, const ScreenRect& view, Vec3 p) {
  const float x = vp.m[0] * p.x + vp.m[4] * p.y + vp.m[8] * p.z + vp.m[12];
  const float y = vp.m[1] * p.x + vp.m[5] * p.y + vp.m[9] * p.z + vp.m[13];
  const float w = vp.m[3] * p.x + vp.m[7] * p.y + vp.m[11] * p.z + vp.m[15];
  if (!(w > 1e-4f)) return std::nullopt;  // behind the camera
  return Vec2{((x / w) * 0.5f + 0.5f) * (view.max.x - view.min.x) + view.min.x,
              ((y / w) * 0.5f + 0.5f) * (view.max.y - view.min.y) + view.min.y};
}

}  // namespace

std::optional<Entity> selected_rig_owner(const EditorState& state) {
  const ecs::World& w = state.world();
  if (!state.selected || !w.is_alive(*state.selected)) return std::nullopt;
  // Without this test a lamp parented under a rigged model would count as a way into that model's
  // rig.
  if (!w.has<Model>(*state.selected) && !w.has<RigVolume>(*state.selected)) return std::nullopt;
  // The walk starts at the selection itself, so a selected rigged model is its own owner; from a
  // volume it climbs through parent volumes.
  for (std::optional<Entity> e = state.selected; e; e = scene::world_get_parent(w, *e))
    if (w.has<Model>(*e) && w.has<Rig>(*e)) return e;
  return std::nullopt;
}

std::optional<Entity> selected_model(const EditorState& state) {
  const ecs::World& w = state.world();
  if (!state.selected || !w.is_alive(*state.selected)) return std::nullopt;
  if (w.has<Model>(*state.selected) && !w.has<Rig>(*state.selected)) return state.selected;
  return std::nullopt;
}

// The result is whether rig mode is on afterwards, not whether this call turned it on: a refused
// call leaves the state alone and reports the mode as it was.
bool enter_rig_mode(EditorState& state) {
  if (state.playing) return state.rig_mode;
  if (!selected_rig_owner(state) && !selected_model(state)) return state.rig_mode;
  state.rig_mode = true;
  state.canvas_mode = false;
  state.sculpt_tool = 255;
  state.editor_camera.auto_rotate = false;
  return true;
}

// Leaving has no conditions, so it works during play too; entering is subject to the checks in
// enter_rig_mode.
void toggle_rig_mode(EditorState& state) {
  if (state.rig_mode) {
    state.rig_mode = false;
    return;
  }
  enter_rig_mode(state);
}

// Any view but "fit" means posing. The weights and timeline flags are switched on here but not
// off, so going back to "fit" keeps them.
void set_rig_view(RigEditorState& rig, std::string_view view) {
  rig.pose_mode = view != "fit";
  if (view == "weights") rig.weights_view = true;
  if (view == "animate") rig.timeline_visible = true;
}

bool add_humanoid_rig(EditorState& state, Entity model) {
  ecs::World& world = state.world();
  // Bounds come first because the rig is sized from them; without them the world is left untouched
  // and the caller can try again.
  auto box = rig_model_bounds(world, model);
  if (!box) {
    state.set_status("The model is still loading; try again in a moment");
    return false;
  }
  Entity volumes = rigg::build_humanoid_rig(world, model, (*box)[0], (*box)[1]);
  // The new volumes need global transforms before their rest is bound.
  scene::propagate_transforms(world);
  rigg::bind_rig_rest(world, model);
  // Cleared first so that nothing stays selected if the new root has no children; otherwise its
  // first child is selected, ready for fitting.
  state.selected.reset();
  if (auto children = world.get<scene::Children>(volumes); children && !children->entities.empty())
    state.selected = children->entities.front();
  state.set_status("Humanoid rig added: adjust volumes in Fit, then switch to Pose");
  return true;
}

// Empty outside Fit, which is what keeps a drag in Pose from being taken as a change of the rest.
std::optional<RigFitSnapshot> rig_fit_snapshot(const EditorState& state) {
  if (!fitting(state)) return std::nullopt;
  auto owner = selected_rig_owner(state);
  if (!owner) return std::nullopt;
  RigFitSnapshot snap{*owner, {}};
  for (Entity v : rigg::rig_volume_entities(state.world(), *owner))
    if (auto t = state.world().get<scene::Transform>(v)) snap.volumes.emplace_back(v, *t);
  return snap;
}

void update_rig_preview(EditorState& state, const std::optional<RigFitSnapshot>& before, bool button_held) {
  ecs::World& world = state.world();
  RigEditorState& rig = state.rig_editor;
  const auto owner = active_owner(state);
  rigg::RigPreview wanted;
  if (owner) {
    wanted.owner = owner;
    if (state.selected && world.is_alive(*state.selected) && world.has<RigVolume>(*state.selected))
      wanted.selected_volume = state.selected;
    wanted.show_weights = rig.weights_view;
    wanted.fit_mode = !rig.pose_mode;
  }
  // The record is written only when one of its four fields differs. The read handle is released
  // before the mutable one is requested.
  if (auto preview = world.get_resource<rigg::RigPreview>()) {
    const bool same = preview->owner == wanted.owner && preview->selected_volume == wanted.selected_volume &&
                      preview->show_weights == wanted.show_weights && preview->fit_mode == wanted.fit_mode;
    preview = {};
    if (!same) *world.get_resource_mut<rigg::RigPreview>() = wanted;
  }
  const std::optional<RigFitSnapshot> after = rig_fit_snapshot(state);
  // An empty before also differs from a filled after, so it marks a capture just as a moved volume
  // does.
  if (fitting(state) && after && before != after) {
    rig.rest_capture_pending = true;
    rig.rest_capture_rig = after->owner;
  }
  // Binding waits for the release, so a drag over many frames binds once. The rig was remembered
  // when the change was seen, so a new selection in between does not redirect the capture, and it
  // is checked again because it may be gone by now.
  if (!button_held && rig.rest_capture_pending) {
    rig.rest_capture_pending = false;
    if (world.is_alive(rig.rest_capture_rig) && world.has<Rig>(rig.rest_capture_rig))
      rigg::bind_rig_rest(world, rig.rest_capture_rig);
  }
}

void push_rig_volume_shapes(const EditorState& state, render::SceneView& view) {
  if (state.playing) return;
  const ecs::World& world = state.world();
  std::vector<Entity> volumes;
  // With an owner, the whole rig is drawn over a ghosted model and the usual selection highlight
  // is dropped. Otherwise a selected volume is still drawn by itself.
  if (auto owner = active_owner(state)) {
    view.selected.clear();
    view.ghosted.push_back(*owner);
    volumes = rigg::rig_volume_entities(world, *owner);
  } else if (state.selected && world.is_alive(*state.selected) && world.has<RigVolume>(*state.selected)) {
    volumes = {*state.selected};
  }
  for (Entity v : volumes) {
    auto volume = world.get<RigVolume>(v);
    auto global = world.get<scene::GlobalTransform>(v);
    if (!volume || !global) continue;
    const Vec4 colour = state.selected == v ? Vec4{1.0f, 0.62f, 0.18f, 0.55f} : Vec4{0.25f, 0.92f, 0.8f, 0.3f};
    const Mat4& g = global->matrix;
    auto push = [&](const Mat4& m, gamesys::MeshShape shape) { view.overlay_shapes.push_back({m, colour, shape}); };
    if (auto s = std::get_if<RigSphere>(&volume->shape)) {
      // Meshes are scaled by diameter, not radius: a radius of 0.2 gives 0.4.
      const float d = 2 * s->radius;
      push(g * scale_matrix({d, d, d}), gamesys::MeshShape::Sphere);
    } else if (auto c = std::get_if<RigCapsule>(&volume->shape)) {
      const float d = 2 * c->radius;
      push(g * scale_matrix({d, c->length, d}), gamesys::MeshShape::Cylinder);
      // The caps sit at the ends of the cylinder along local y, so the full capsule height is
      // length + 2 * radius. At length 0 both caps coincide.
      push(g * translate_matrix({0, c->length / 2, 0}) * scale_matrix({d, d, d}), gamesys::MeshShape::Sphere);
      push(g * translate_matrix({0, -c->length / 2, 0}) * scale_matrix({d, d, d}), gamesys::MeshShape::Sphere);
    } else if (auto b = std::get_if<RigBox>(&volume->shape)) {
      push(g * scale_matrix(b->size), gamesys::MeshShape::Cube);
    }
  }
}

// Bones join a volume to its parent volume and to the volumes its links name; joints are the
// sphere volumes.
RigSkeleton rig_skeleton(const EditorState& state, const Mat4& vp, const ScreenRect& view) {
  RigSkeleton out;
  const auto owner = active_owner(state);
  if (!owner) return out;
  const ecs::World& world = state.world();
  const std::vector<Entity> volumes = rigg::rig_volume_entities(world, *owner);
  std::map<Entity, std::optional<Vec2>> screen;
  for (Entity v : volumes)
    if (auto g = world.get<scene::GlobalTransform>(v)) screen[v] = to_screen(vp, view, translation_of(g->matrix));
  const auto by_name = rigg::volume_name_map(world, volumes);
  for (Entity v : volumes) {
    // Empty for a volume with no global transform or behind the camera; such a volume drops its
    // own bones here and those of its partners below.
    auto from = screen[v];
    if (!from) continue;
    std::vector<Entity> partners;
    // The map lookup keeps out parents that are not volumes of this rig, such as the model itself.
    if (auto parent = scene::world_get_parent(world, v); parent && screen.contains(*parent)) partners.push_back(*parent);
    if (auto volume = world.get<RigVolume>(v))
      for (const std::string& link : volume->links)
        if (auto it = by_name.find(link); it != by_name.end()) partners.push_back(it->second);
    for (Entity p : partners)
      if (auto to = screen[p]) out.bones.emplace_back(*from, *to);
  }
  for (Entity v : volumes) {
    auto at = screen[v];
    auto volume = world.get<RigVolume>(v);
    if (at && volume && std::holds_alternative<RigSphere>(volume->shape))
      out.joints.push_back({*at, state.selected == v});
  }
  return out;
}

void paint_rig_skeleton(const EditorState& state, const Mat4& vp, const ScreenRect& view, ImDrawList* painter) {
  const RigSkeleton skeleton = rig_skeleton(state, vp, view);
  // Needed because to_screen does not cut off points outside the view; the matching pop restores
  // the painter's clip.
  painter->PushClipRect(ImVec2(view.min.x, view.min.y), ImVec2(view.max.x, view.max.y), true);
  const ImU32 bone = IM_COL32(147 * 170 / 255, 157 * 170 / 255, 163 * 170 / 255, 170);
  for (const auto& [a, b] : skeleton.bones) painter->AddLine(ImVec2(a.x, a.y), ImVec2(b.x, b.y), bone, 1.5f);
  for (const auto& j : skeleton.joints) {
    const float r = j.selected ? 5.5f : 4.0f;
    painter->AddCircleFilled(ImVec2(j.at.x, j.at.y), r, IM_COL32(255, 170, 60, 255));
    painter->AddCircle(ImVec2(j.at.x, j.at.y), r, IM_COL32(120, 60, 10, 255), 0, 1.2f);
  }
  painter->PopClipRect();
}

// Sphere-traces the ray against each volume in that volume's local space and keeps the nearest
// hit. On a tie the earlier volume wins.
std::optional<Entity> pick_rig_volume(const EditorState& state, Vec3 origin, Vec3 direction) {
  const auto owner = active_owner(state);
  if (!owner) return std::nullopt;
  const ecs::World& world = state.world();
  std::optional<Entity> best;
  float best_distance = INFINITY;
  for (Entity v : rigg::rig_volume_entities(world, *owner)) {
    auto volume = world.get<RigVolume>(v);
    auto global = world.get<scene::GlobalTransform>(v);
    if (!volume || !global) continue;
    Mat4 inverse;
    // A volume scaled to zero on an axis has no inverse and cannot be hit.
    if (!scene::mat4_inverse(global->matrix, inverse)) continue;
    const Vec3 o = transform_point(inverse, origin);
    const Vec3 d = transform_vector(inverse, direction);
    const float len = length(d);
    if (!(len > 0) || !std::isfinite(len)) continue;
    // The distance function works in local units, so the marching direction must have local length
    // 1; len is kept to convert back.
    const Vec3 dir = d * (1.0f / len);
    float t = 0;
    // Both limits end a ray that misses or that creeps along a surface.
    for (int step = 0; step < 96 && t <= 10000; ++step) {
      const float dist = gamesys::rig_shape_distance(volume->shape, o + dir * t);
      // The distance is negative inside a shape, so a ray that starts inside hits at 0.
      if (dist < 0.001f) {
        // Back to units of the given direction, so volumes of different scale compare fairly. With
        // a unit direction and a volume scaled by 2, len is 0.5 and a local t of 3 becomes 6.
        const float world_t = t / len;
        if (world_t < best_distance) best_distance = world_t, best = v;
        break;
      }
      t += std::max(dist, 0.001f);
    }
  }
  return best;
}

}  // namespace zub::editor::rig_tools
