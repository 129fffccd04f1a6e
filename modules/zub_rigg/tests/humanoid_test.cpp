// The humanoid preset's volumes on the example boxes.

#include "zub/rigg/humanoid.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "rig_fixture.hpp"
#include "zub/gamesys/components/rig.hpp"
#include "zub/rigg/animation.hpp"
#include "zub/scene/hierarchy.hpp"

namespace {

using namespace zub;
using namespace zub::rigg;
using namespace rig_test;
using gamesys::rig::RigBox;
using gamesys::rig::RigCapsule;
using gamesys::rig::RigSphere;
using gamesys::rig::RigVolume;

struct Built {
  ecs::World world;
  ecs::Entity owner, group;
  // World matrices have to be propagated after the build, since where and axis_y read
  // GlobalTransform.
  Built(Vec3 lo, Vec3 hi, const scene::Transform& owner_transform = {}) {
    owner = scene::spawn_with_transform(world, "Owner", owner_transform);
    group = build_humanoid_rig(world, owner, lo, hi);
    scene::propagate_transforms(world);
  }
  // Searches the owner's volumes by name and records a test failure if there is no match.
  ecs::Entity named(std::string_view name) {
    for (ecs::Entity v : rig_volume_entities(world, owner))
      if (world.get<scene::Name>(v)->value == name) return v;
    ADD_FAILURE() << "no volume " << name;
    return {};
  }
  Vec3 where(std::string_view name) { return translation_of(world.get<scene::GlobalTransform>(named(name))->matrix); }
  // Elements 4 to 6 are the second column of the column-major matrix, the volume's own y axis in
  // world space. Capsules lie along it, so it shows which way a limb points. Its length is 1 only
  // without scaling.
  Vec3 axis_y(std::string_view name) {
    const Mat4& m = world.get<scene::GlobalTransform>(named(name))->matrix;
    return {m.m[4], m.m[5], m.m[6]};
  }
  RigVolume volume(std::string_view name) { return *world.get<RigVolume>(named(name)); }
};

struct Expect {
  const char* name;
  int shape;          // 0 sphere, 1 capsule, 2 box
  float radius;       // sphere and capsule
  float length;       // capsule; < 0 unchecked
  Vec3 at;
  float falloff;      // < 0 unchecked
};

void check(Built& b, const Expect& e) {
  SCOPED_TRACE(e.name);
  expect_near(b.where(e.name), e.at, 2e-4f, e.name);
  RigVolume v = b.volume(e.name);
  // Comparing the variant's index also pins the order of the shape types: sphere, capsule, box.
  EXPECT_EQ(static_cast<int>(v.shape.index()), e.shape);
  if (auto* s = std::get_if<RigSphere>(&v.shape)) {
    EXPECT_NEAR(s->radius, e.radius, 1e-5f);
  }
  if (auto* c = std::get_if<RigCapsule>(&v.shape)) {
    EXPECT_NEAR(c->radius, e.radius, 1e-5f);
    if (e.length >= 0) {
      EXPECT_NEAR(c->length, e.length, 2e-4f);
    }
  }
  if (e.falloff >= 0) {
    EXPECT_NEAR(v.falloff, e.falloff, 1e-5f);
  }
  EXPECT_EQ(v.influence, 1.0f);
  // The preset leaves the rest pose unset; deform_rigs captures it when it first sees the volume.
  EXPECT_FALSE(v.rest);
  EXPECT_TRUE(v.links.empty());
}

TEST(HumanoidRig, ArmsDownOnATallNarrowBox) {
  // The box is 1 wide and 2 high, a ratio of 0.5, which keeps the arms down. Sizes scale with the
  // height: the hips' radius of 0.14 is 0.07 of it. Names with L lie at negative x, and the R rows
  // mirror them.
  Built b({-0.5f, 0, -0.25f}, {0.5f, 2, 0.25f});
  const Expect rows[] = {
      {"Hips", 0, 0.14f, -1, {0, 1.06f, 0}, 0.12f},
      {"Spine_01", 1, 0.14f, 0.07f, {0, 1.17f, 0}, 0.12f},
      {"Neck", 1, 0.06f, 0.03f, {0, 1.69f, 0}, 0.084f},
      {"L_Shoulder", 0, 0.098f, -1, {-0.22f, 1.62f, 0}, 0.096f},
      {"L_UpperArm", 1, 0.07f, 0.2144f, {-0.27f, 1.45f, 0}, -1},
      {"L_Hand", 0, 0.084f, -1, {-0.37f, 0.88f, 0}, -1},
      {"L_Thigh", 1, 0.105f, 0.2501f, {-0.125f, 0.77f, 0}, -1},
      {"L_Ankle", 0, 0.084f, -1, {-0.14f, 0.1f, 0}, -1},
      {"R_Shoulder", 0, 0.098f, -1, {0.22f, 1.62f, 0}, 0.096f},
      {"R_UpperArm", 1, 0.07f, 0.2144f, {0.27f, 1.45f, 0}, -1},
      {"R_Hand", 0, 0.084f, -1, {0.37f, 0.88f, 0}, -1},
      {"R_Ankle", 0, 0.084f, -1, {0.14f, 0.1f, 0}, -1},
  };
  for (const Expect& e : rows) check(b, e);
  RigVolume chest = b.volume("Chest");
  auto* box = std::get_if<RigBox>(&chest.shape);
  ASSERT_NE(box, nullptr);
  expect_near(box->size, {0.4f, 0.24f, 0.22f}, 1e-5f);
  expect_near(b.where("Chest"), {0, 1.48f, 0}, 1e-5f);
  expect_near(b.axis_y("Spine_01"), {0, 1, 0}, 1e-6f);
  // The shoulder is at (-0.22, 1.62) and the capsule's centre at (-0.27, 1.45). The step (-0.05,
  // -0.17) divided by its length of 0.1772 gives this axis. Twice that length less two radii of
  // 0.07 gives the capsule length 0.2144, as its rounded ends fill the rest.
  expect_near(b.axis_y("L_UpperArm"), {-0.2822f, -0.9594f, 0}, 1e-4f);
  expect_near(b.axis_y("R_UpperArm"), {0.2822f, -0.9594f, 0}, 1e-4f);
}

TEST(HumanoidRig, ArmsOutOnAWideBoxAndTheTreeShape) {
  // At 2.5 wide and 2 high the ratio is 1.25, so the arms reach out sideways. The box is also off
  // the origin, so places must be taken from its centre, x = 2.25 and z = 2.5, and its bottom, y =
  // -1.
  Built b({1, -1, 2}, {3.5f, 1, 3});
  const Expect rows[] = {
      {"L_Elbow", 0, 0.077f, -1, {1.589f, 0.6f, 2.5f}, -1},
      {"L_Wrist", 0, 0.063f, -1, {1.1676f, 0.58f, 2.5f}, -1},
      {"L_Hand", 0, 0.084f, -1, {1.086f, 0.58f, 2.5f}, -1},
      {"L_UpperArm", 1, 0.07f, 0.3015f, {(2.03f + 1.589f) / 2, 0.61f, 2.5f}, -1},
  };
  for (const Expect& e : rows) check(b, e);

  std::vector<ecs::Entity> volumes = rig_volume_entities(b.world, b.owner);
  // Seven volumes form the trunk and head, and each side adds six for the arm and four for the
  // leg: 7 + 2 * 10 = 27.
  ASSERT_EQ(volumes.size(), 27u);
  const char* order[] = {"Hips", "Spine_01", "Spine_02", "Spine_03", "Chest", "Neck", "Head", "L_Shoulder",
                         "L_UpperArm", "L_Elbow", "L_Forearm", "L_Wrist", "L_Hand", "L_Thigh", "L_Knee", "L_Shin",
                         "L_Ankle", "R_Shoulder"};
  std::vector<std::string> names;
  for (ecs::Entity v : volumes) {
    names.push_back(b.world.get<scene::Name>(v)->value);
    EXPECT_NEAR(b.where(names.back()).z, 2.5f, 1e-5f);
    expect_near(b.world.get<scene::Transform>(v)->scale, {1, 1, 1}, 1e-6f, names.back());
  }
  // Creation order, except that pre-order visits each subtree whole.
  EXPECT_EQ(names[0], "Hips");
  auto parent_name = [&](std::string_view n) {
    return b.world.get<scene::Name>(*scene::world_get_parent(b.world, b.named(n)))->value;
  };
  EXPECT_EQ(parent_name("Hips"), "Rig Volumes");
  EXPECT_EQ(parent_name("Chest"), "Spine_03");
  EXPECT_EQ(parent_name("Neck"), "Spine_03");
  EXPECT_EQ(parent_name("L_Thigh"), "Hips");
  EXPECT_EQ(parent_name("R_Hand"), "R_Wrist");
  // These names are checked for presence only; a fixed position is required of Hips alone.
  for (const char* n : order) EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  // The group is a plain parent, so Hips has no volume above it and the length constraint leaves
  // it free to move.
  EXPECT_FALSE(b.world.has<RigVolume>(b.group));
  EXPECT_EQ(scene::children_of(b.world, b.owner).back(), b.group);
}

TEST(HumanoidRig, BordersAndPlacementUnderAMovedOwner) {
  // Width exactly 0.55 h: arms down.
  Built edge({0, 0, 0}, {1.1f, 2, 0});
  // The hand lies 0.37 from the centre at x = 0.55, the same offset as on the narrow box, which
  // shows that the limit itself still counts as arms down.
  expect_near(edge.where("L_Hand"), {0.55f - 0.37f, 0.88f, 0}, 1e-5f);
  // Zero height: h = 0.001, everything tiny at the bottom.
  Built flat({0, 5, 0}, {0, 5, 0});
  EXPECT_EQ(rig_volume_entities(flat.world, flat.owner).size(), 27u);
  // The head sits at 0.93 of the height, so with h = 0.001 it is 0.00093 above the bottom at y =
  // 5.
  EXPECT_NEAR(flat.where("Head").y, 5.00093f, 1e-5f);

  // The volumes sit at owner world matrix x model-space placement.
  scene::Transform moved{{10, 0, -3}, quat_from_axis_angle({0, 1, 0}, 0.7f), {2, 2, 2}};
  Built placed({-0.5f, 0, -0.25f}, {0.5f, 2, 0.25f}, moved);
  Built plain({-0.5f, 0, -0.25f}, {0.5f, 2, 0.25f});
  // The box is given in the owner's model space, so the owner's matrix applies on top. Hips at (0,
  // 1.06, 0) is scaled to y = 2.12, is not changed by the turn about y, and ends at (10, 2.12,
  // -3).
  Mat4 o = scene::transform_matrix(moved);
  for (ecs::Entity v : rig_volume_entities(plain.world, plain.owner)) {
    std::string name = plain.world.get<scene::Name>(v)->value;
    Vec3 expected = transform_point(o, plain.where(name));
    expect_near(placed.where(name), expected, 1e-4f, name);
  }
}

}  // namespace
