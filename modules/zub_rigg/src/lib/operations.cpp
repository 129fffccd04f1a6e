/*
 * Editing operations on a rig: binding and resetting the rest pose, dragging and mirroring
 * volumes, adding volumes, and storing poses and clip keys. Rest matrices are relative to the
 * owner, so the matrix operations convert between world and owner space and propagate transforms
 * first to read current globals. Poses and keys hold local transforms under volume names instead,
 * which lets them be applied again by name but makes them depend on names staying the same.
 */
#include "zub/rigg/operations.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "zub/rigg/animation.hpp"
#include "zub/rigg/skin.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::rigg {
namespace {

using gamesys::rig::PoseEntry;
using gamesys::rig::PoseTransform;
using gamesys::rig::Rig;
using gamesys::rig::RigPose;
using gamesys::rig::RigVolume;

Mat4 global_or_identity(const ecs::World& world, ecs::Entity e) {
  if (auto g = world.get<scene::GlobalTransform>(e)) return g->matrix;
  return Mat4::identity();
}

// Empty both for an entity that is no volume and for a volume not yet bound; callers treat the two
// alike.
std::optional<Mat4> rest_of(const ecs::World& world, ecs::Entity e) {
  if (auto rv = world.get<RigVolume>(e)) return rv->rest;
  return std::nullopt;
}

// A pose read from a file may hold a rotation of any length: measured in double, one
// whose squared length passes the f32 range keeps its direction, and one of no length
// (no direction at all) leaves the rotation as it was.
std::optional<Quat> pose_rotation(Quat q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  const double length = std::sqrt(x * x + y * y + z * z + w * w);
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  return Quat{static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length),
              static_cast<float>(w / length)};
}

}  // namespace

// Makes the current stance the new rest pose. It overwrites rest matrices that are already set, so
// skinning and bone lengths are measured from here on against this stance.
void bind_rig_rest(ecs::World& world, ecs::Entity owner) {
  scene::propagate_transforms(world);
  Mat4 owner_inverse = inverse_or_identity(global_or_identity(world, owner));
  for (ecs::Entity v : rig_volume_entities(world, owner)) {
    Mat4 rest = owner_inverse * global_or_identity(world, v);
    if (auto rv = world.get_mut<RigVolume>(v)) rv->rest = rest;
  }
}

void reset_rig_pose(ecs::World& world, ecs::Entity owner) {
  scene::propagate_transforms(world);
  Mat4 o = global_or_identity(world, owner);
  for (ecs::Entity v : rig_volume_entities(world, owner)) {
    std::optional<Mat4> rest = rest_of(world, v);
    if (!rest) continue;
    // Rest is owner-relative, so multiplying by the owner's present matrix resets the pose without
    // moving the character back to where it was bound.
    scene::set_world_matrix(world, v, o * *rest);
    // The next volume may be a child: it is placed against this one's new matrix.
    scene::propagate_transforms(world);
  }
}

// Moves a volume to a world-space target and pulls its ancestors along so that bone lengths hold.
// The first loop climbs from the volume and finds a new owner-space position for each ancestor;
// the second goes back down and writes local translations. Rotations and scales are untouched.
void drag_rig_volume(ecs::World& world, ecs::Entity owner, ecs::Entity volume, Vec3 target) {
  scene::propagate_transforms(world);
  std::optional<Mat4> owner_matrix;
  if (auto g = world.get<scene::GlobalTransform>(owner)) owner_matrix = g->matrix;
  if (!owner_matrix) return;
  Mat4 o = *owner_matrix;
  Mat4 o_inv = inverse_or_identity(o);
  Vec3 t = transform_point(o_inv, target);
  if (!is_finite(t)) return;

  std::vector<std::pair<ecs::Entity, Vec3>> chain{{volume, t}};
  // Parent links never loop; the bound only guards against a broken hierarchy.
  for (std::uint64_t guard = world.entity_count(); guard > 0; --guard) {
    auto [c, tc] = chain.back();
    std::optional<ecs::Entity> p = scene::world_get_parent(world, c);
    if (!p) break;
    std::optional<Mat4> c_rest = rest_of(world, c), p_rest = rest_of(world, *p);
    // The chain ends at the first link without a rest matrix on both sides. A volume directly
    // under a plain group thus moves alone, with no length to keep.
    if (!c_rest || !p_rest) break;
    Vec3 bone = translation_of(*c_rest) - translation_of(*p_rest);
    if (!is_finite(bone)) break;
    float l = length(bone);
    Vec3 parent_at = transform_point(o_inv, translation_of(global_or_identity(world, *p)));
    Vec3 v = tc - parent_at;
    float d = length(v);
    if (std::fabs(d - l) > l * 1.1920929e-7f) {
      float inv = 1.0f / d;
      // Keeps the direction from the parent's old position but gives it the rest length. With a
      // bone of 2, the parent at the origin and a target at (3, 0, 0), v becomes (2, 0, 0) and the
      // parent is moved to (1, 0, 0). If target and parent coincide there is no direction, so the
      // rest offset is used.
      v = (std::isfinite(inv) && inv > 0) ? v * inv * l : bone;
    }
    chain.emplace_back(*p, tc - v);
  }

  std::optional<Vec3> previous;
  // From the topmost ancestor down, since each offset is measured from the new position of the
  // volume above it.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    auto [e, te] = *it;
    Vec3 w = transform_point(o, te);
    Mat4 g = Mat4::identity();
    if (auto p = scene::world_get_parent(world, e)) g = global_or_identity(world, *p);
    // The stored globals still show the old positions until the final propagation, so the new
    // position of the parent is carried along in previous. Only the topmost entry reads its
    // parent's global position.
    Vec3 origin = previous ? *previous : translation_of(g);
    Vec3 local = transform_vector(inverse_or_identity(g), w - origin);
    if (is_finite(local))
      if (auto tr = world.get_mut<scene::Transform>(e)) tr->translation = local;
    previous = w;
  }
  scene::propagate_transforms(world);
}

// Copies placement and shape settings from one side to its partner, found by swapping the prefix:
// "L_Hand" looks for "R_Hand". Names without either prefix, or without a partner in this rig, give
// an empty result. The partner's rest matrix is not touched.
std::optional<ecs::Entity> mirror_rig_volume(ecs::World& world, ecs::Entity owner, ecs::Entity volume) {
  std::string name;
  if (auto n = world.get<scene::Name>(volume)) name = n->value;
  if (name.size() < 2) return std::nullopt;
  std::string partner_name;
  if (name.starts_with("L_")) partner_name = "R_" + name.substr(2);
  else if (name.starts_with("R_")) partner_name = "L_" + name.substr(2);
  else return std::nullopt;

  std::optional<ecs::Entity> partner;
  for (ecs::Entity v : rig_volume_entities(world, owner)) {
    auto n = world.get<scene::Name>(v);
    if (n && n->value == partner_name) {
      partner = v;
      break;
    }
  }
  if (!partner) return std::nullopt;

  scene::propagate_transforms(world);
  Mat4 o = global_or_identity(world, owner);
  Mat4 s;
  s.at(0, 0) = -1;
  // Read from the right: the volume is brought into owner space, reflected in x and taken back to
  // world space, so a position at x = 0.3 lands at -0.3. The last factor flips the volume's own x
  // axis as well; two reflections cancel out in handedness, so the result can still be expressed
  // as a rotation.
  Mat4 placed = o * s * inverse_or_identity(o) * global_or_identity(world, volume) * s;
  scene::set_world_matrix(world, *partner, placed);

  std::optional<RigVolume> source;
  if (auto rv = world.get<RigVolume>(volume)) source = *rv;
  if (!source) return std::nullopt;
  if (auto rv = world.get_mut<RigVolume>(*partner)) {
    rv->shape = source->shape;
    rv->influence = source->influence;
    rv->falloff = source->falloff;
  }
  return partner;
}

ecs::Entity add_rig_volume(ecs::World& world, ecs::Entity parent, std::string_view name,
                           const gamesys::rig::RigShape& shape, const scene::Transform& transform) {
  ecs::Entity e = scene::spawn_with_transform(world, name, transform);
  // The rest matrix is left empty, so deform_rigs binds the volume where it stands when it first
  // meets it.
  world.insert(e, RigVolume{shape, 1.0f, 0.15f, std::nullopt, {}});
  scene::set_parent(world, e, parent, scene::append_position);
  return e;
}

// Needs both a name and a transform, because the entry is later matched to its volume by name
// alone.
std::optional<VolumeTransform> volume_transform_entry(const ecs::World& world, ecs::Entity entity) {
  auto name = world.get<scene::Name>(entity);
  if (!name) return std::nullopt;
  auto t = world.get<scene::Transform>(entity);
  if (!t) return std::nullopt;
  return VolumeTransform{name->value, *t};
}

std::vector<VolumeTransform> collect_volume_transforms(const ecs::World& world, std::span<const ecs::Entity> entities) {
  std::vector<VolumeTransform> out;
  for (ecs::Entity e : entities)
    if (auto entry = volume_transform_entry(world, e)) out.push_back(std::move(*entry));
  return out;
}

std::optional<PoseEntry> volume_pose_entry(const ecs::World& world, ecs::Entity entity) {
  auto entry = volume_transform_entry(world, entity);
  if (!entry) return std::nullopt;
  const scene::Transform& t = entry->second;
  // The order is fixed: translation in 0 to 2, rotation x, y, z, w in 3 to 6, scale in 7 to 9.
  // apply_rig_pose reads the same positions, so the two have to change together.
  PoseTransform values{t.translation.x, t.translation.y, t.translation.z, t.rotation.x, t.rotation.y,
                       t.rotation.z,    t.rotation.w,    t.scale.x,       t.scale.y,    t.scale.z};
  return PoseEntry{std::move(entry->first), values};
}

std::vector<PoseEntry> collect_volume_poses(const ecs::World& world, std::span<const ecs::Entity> entities) {
  std::vector<PoseEntry> out;
  for (ecs::Entity e : entities)
    if (auto entry = volume_pose_entry(world, e)) out.push_back(std::move(*entry));
  return out;
}

void remove_rig_pose(Rig& rig, std::string_view pose) {
  std::erase_if(rig.poses, [&](const RigPose& p) { return p.name == pose; });
}

void save_rig_pose(ecs::World& world, ecs::Entity owner, std::string_view pose) {
  // Collected before the Rig is opened for writing, so reading the volumes and changing the rig do
  // not overlap.
  std::vector<PoseEntry> entries = collect_volume_poses(world, rig_volume_entities(world, owner));
  if (auto rig = world.get_mut<Rig>(owner)) {
    // Saving under an existing name replaces that pose, and the new one goes to the end of the
    // list.
    remove_rig_pose(*rig, pose);
    rig->poses.push_back(RigPose{std::string(pose), std::move(entries)});
  }
}

bool apply_rig_pose(ecs::World& world, ecs::Entity owner, std::string_view pose) {
  // A copy, so the Rig is no longer held while the transforms of its volumes are written.
  std::optional<RigPose> found;
  {
    auto rig = world.get<Rig>(owner);
    if (!rig) return false;
    auto it = std::find_if(rig->poses.begin(), rig->poses.end(), [&](const RigPose& p) { return p.name == pose; });
    if (it == rig->poses.end()) return false;
    found = *it;
  }
  std::vector<ecs::Entity> volumes = rig_volume_entities(world, owner);
  auto names = volume_name_map(world, volumes);
  for (const PoseEntry& entry : found->volumes) {
    auto target = names.find(entry.first);
    // An entry whose volume was renamed or removed is passed over. The result reports that the
    // pose exists, not that any volume was moved.
    if (target == names.end()) continue;
    const PoseTransform& v = entry.second;
    if (auto tr = world.get_mut<scene::Transform>(target->second))
      *tr = scene::Transform{{v[0], v[1], v[2]}, pose_rotation(Quat{v[3], v[4], v[5], v[6]}).value_or(tr->rotation),
                             {v[7], v[8], v[9]}};
  }
  return true;
}

// Sets a key at time t for each named volume with a transform, using its current local values. The
// clip must already exist: an unknown name changes nothing and does not create one.
void key_rig_volumes(ecs::World& world, ecs::Entity owner, std::string_view clip, float t) {
  std::vector<VolumeTransform> entries = collect_volume_transforms(world, rig_volume_entities(world, owner));
  auto rig = world.get_mut<Rig>(owner);
  if (!rig) return;
  auto found = std::find_if(rig->clips.begin(), rig->clips.end(),
                            [&](const gamesys::rig::RigClip& c) { return c.name == clip; });
  if (found == rig->clips.end()) return;
  for (const VolumeTransform& e : entries) set_clip_key(*found, e.first, t, e.second);
}

// Reads the mesh cache without filling it, so the result is empty until deform_rigs has built a
// mesh for the key. Meshes without vertices are refused as well, because their bounds are
// inverted.
std::optional<std::array<Vec3, 2>> rig_mesh_bounds(const RigRuntime& runtime, std::string_view key) {
  auto it = runtime.meshes.find(std::string(key));
  if (it == runtime.meshes.end() || !it->second.vertices) return std::nullopt;
  return std::array<Vec3, 2>{it->second.bounds_min, it->second.bounds_max};
}

}  // namespace zub::rigg
