/*
 * Builds a ready-made humanoid set of rig volumes scaled to a model's bounding box.
 * humanoid_descriptions lays out the body in model space as fractions of the box height, using
 * capsule_between for the limb segments. build_humanoid_rig then spawns one entity per description
 * and turns each model-space placement into a transform local to its parent. The list must name
 * parents before their children, since a parent is looked up among the entities already made.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "zub/gamesys/components/rig.hpp"
#include "zub/rigg/humanoid.hpp"
#include "zub/rigg/skin.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::rigg {
namespace {

using gamesys::rig::RigBox;
using gamesys::rig::RigCapsule;
using gamesys::rig::RigShape;
using gamesys::rig::RigSphere;
using gamesys::rig::RigVolume;

struct VolumeDescription {
  // Doubles as the key by which later descriptions name their parent, so it has to be unique
  // within the list.
  std::string name;
  std::string parent;  // empty: the group
  RigShape shape;
  Mat4 placement;  // model space
  float falloff;
};

Mat4 placed_at(Vec3 p, Quat r = Quat::identity()) {
  scene::Transform t;
  t.translation = p;
  t.rotation = r;
  return scene::transform_matrix(t);
}

// The capsule between two joints: centred, +Y along the segment, its straight part
// as long as the joints are apart less both rounded ends.
std::pair<RigCapsule, Mat4> capsule_between(Vec3 p, Vec3 q, float radius) {
  // The two points must be apart, because the direction is found by dividing by their distance.
  Vec3 delta = q - p;
  float dist = length(delta);
  Vec3 d = delta / dist;
  Quat rot = Quat::identity();
  if (d.y > 0.99999976f) {
    rot = Quat::identity();
  } else if (d.y < -0.99999976f) {
    // Straight down is handled apart: the general formula would have a length near zero here. This
    // is a half turn about Z, which takes +Y to -Y.
    rot = Quat{0, 0, -1, 0};
  } else {
    // The shortest turn from +Y to d: the cross product in x, y, z and 1 plus the dot product in
    // w, then normalised. For d = (1, 0, 0) it gives (0, 0, -0.707, 0.707), a quarter turn that
    // takes +Y to +X.
    Quat r{d.z, 0, -d.x, 1 + d.y};
    float inv = 1.0f / std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    rot = Quat{r.x * inv, r.y * inv, r.z * inv, r.w * inv};
  }
  // Joints closer than the two rounded ends still get a short straight part: 0.1 apart with radius
  // 0.06 would give -0.02, so 0.03 is used.
  float len = std::max(dist - 2.0f * radius, radius * 0.5f);
  return {RigCapsule{radius, len}, placed_at((p + q) * 0.5f, rot)};
}

std::vector<VolumeDescription> humanoid_descriptions(Vec3 lo, Vec3 hi) {
  float cx = (lo.x + hi.x) * 0.5f, cz = (lo.z + hi.z) * 0.5f;
  // The floor keeps a flat box from producing zero radii and coinciding joints.
  float h = std::max(hi.y - lo.y, 0.001f);
  float w = hi.x - lo.x;
  auto y = [&](float f) { return lo.y + f * h; };
  // Base sizes for the whole body: a is scaled into the falloffs and b into the limb radii. A
  // height of 2 gives 0.12 and 0.07.
  float a = 0.06f * h, b = 0.035f * h;
  auto pt = [&](float x, float yy) { return Vec3{x, yy, cz}; };

  std::vector<VolumeDescription> out;
  auto sphere = [&](std::string name, std::string parent, float radius, float falloff, Vec3 at) {
    out.push_back({std::move(name), std::move(parent), RigSphere{radius}, placed_at(at), falloff});
  };
  auto capsule = [&](std::string name, std::string parent, float radius, float falloff, Vec3 p, Vec3 q) {
    auto [shape, m] = capsule_between(p, q, radius);
    out.push_back({std::move(name), std::move(parent), shape, m, falloff});
  };

  Vec3 spine[4] = {pt(cx, y(0.55f)), pt(cx, y(0.62f)), pt(cx, y(0.69f)), pt(cx, y(0.76f))};
  sphere("Hips", "", 0.07f * h, a, pt(cx, y(0.53f)));
  capsule("Spine_01", "Hips", 0.07f * h, a, spine[0], spine[1]);
  capsule("Spine_02", "Spine_01", 0.075f * h, a, spine[1], spine[2]);
  capsule("Spine_03", "Spine_02", 0.08f * h, a, spine[2], spine[3]);
  out.push_back({"Chest", "Spine_03", RigBox{{0.2f * h, 0.12f * h, 0.11f * h}}, placed_at(pt(cx, y(0.74f))), a});
  capsule("Neck", "Spine_03", 0.03f * h, 0.7f * a, pt(cx, y(0.82f)), pt(cx, y(0.87f)));
  sphere("Head", "Neck", 0.075f * h, a, pt(cx, y(0.93f)));

  // A box wider than 0.55 of its height is taken as arms held out sideways, a narrower one as arms
  // hanging down.
  bool arms_out = w > 0.55f * h;
  // Half the width as a fraction of height, limited so that odd proportions still give usable
  // arms. At 1.6 wide and 1.8 high it is 0.444, which puts the elbow about 0.47 from the centre
  // line, the wrist 0.73 and the hand 0.78.
  float r = std::clamp(w * 0.5f / h, 0.3f, 0.6f);
  float c = r - 0.11f;
  for (int side = 0; side < 2; ++side) {
    // The "L_" side lies towards negative x, the "R_" side towards positive x.
    float s = side == 0 ? -1.0f : 1.0f;
    std::string p = side == 0 ? "L_" : "R_";
    Vec3 shoulder = pt(cx + s * 0.11f * h, y(0.81f));
    Vec3 hip = pt(cx + s * 0.06f * h, y(0.50f));
    Vec3 knee = pt(cx + s * 0.065f * h, y(0.27f));
    Vec3 ankle = pt(cx + s * 0.07f * h, y(0.05f));
    Vec3 elbow, wrist, hand;
    if (arms_out) {
      elbow = pt(cx + s * (0.45f * c + 0.11f) * h, y(0.80f));
      wrist = pt(cx + s * (0.88f * c + 0.11f) * h, y(0.79f));
      hand = pt(cx + s * 0.97f * r * h, y(0.79f));
    } else {
      elbow = pt(cx + s * 0.16f * h, y(0.64f));
      wrist = pt(cx + s * 0.18f * h, y(0.49f));
      hand = pt(cx + s * 0.185f * h, y(0.44f));
    }
    sphere(p + "Shoulder", "Spine_03", 1.4f * b, 0.8f * a, shoulder);
    capsule(p + "UpperArm", p + "Shoulder", b, 0.6f * a, shoulder, elbow);
    sphere(p + "Elbow", p + "UpperArm", 1.1f * b, 0.6f * a, elbow);
    capsule(p + "Forearm", p + "Elbow", 0.85f * b, 0.6f * a, elbow, wrist);
    sphere(p + "Wrist", p + "Forearm", 0.9f * b, 0.5f * a, wrist);
    sphere(p + "Hand", p + "Wrist", 1.2f * b, 0.5f * a, hand);
    capsule(p + "Thigh", "Hips", 1.5f * b, 0.7f * a, hip, knee);
    sphere(p + "Knee", p + "Thigh", 1.3f * b, 0.6f * a, knee);
    capsule(p + "Shin", p + "Knee", 1.2f * b, 0.6f * a, knee, ankle);
    sphere(p + "Ankle", p + "Shin", 1.2f * b, 0.6f * a, ankle);
  }
  return out;
}

}  // namespace

// Returns the group entity that holds the volumes. It sits under the owner with an identity
// transform, so model space and owner space coincide for the placements.
ecs::Entity build_humanoid_rig(ecs::World& world, ecs::Entity owner, Vec3 min, Vec3 max) {
  ecs::Entity group = scene::spawn_with_transform(world, "Rig Volumes", scene::Transform{});
  scene::set_parent(world, group, owner, scene::append_position);

  struct Made {
    std::string name;
    ecs::Entity entity;
    Mat4 placement;
  };
  std::vector<Made> made;
  for (VolumeDescription& d : humanoid_descriptions(min, max)) {
    ecs::Entity parent = group;
    Mat4 parent_matrix = Mat4::identity();
    if (!d.parent.empty()) {
      // An unknown parent name falls back to the group and the identity matrix, which keeps the
      // volume in its intended place.
      auto found = std::find_if(made.begin(), made.end(), [&](const Made& m) { return m.name == d.parent; });
      if (found != made.end()) {
        parent = found->entity;
        parent_matrix = found->placement;
      }
    }
    // Takes the parent's placement out of the child's. At height 1 the hips sit at 0.53 and the
    // first spine capsule is centred at 0.585, so its local y is 0.055.
    scene::Transform local = scene::transform_from_matrix(inverse_or_identity(parent_matrix) * d.placement);
    ecs::Entity volume = scene::spawn_with_transform(world, d.name, local);
    // No rest matrix is set here; it stays empty until a later step captures where the volume
    // stands.
    world.insert(volume, RigVolume{d.shape, 1.0f, d.falloff, std::nullopt, {}});
    scene::set_parent(world, volume, parent, scene::append_position);
    made.push_back({d.name, volume, d.placement});
  }
  return group;
}

}  // namespace zub::rigg
