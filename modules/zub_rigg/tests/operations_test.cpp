// The editor's rig operations: rest binding, reset, dragging a chain, mirroring,
// poses and keying.

#include "zub/rigg/operations.hpp"

#include <gtest/gtest.h>

#include "rig_fixture.hpp"
#include "zub/rigg/animation.hpp"
#include "zub/scene/hierarchy.hpp"

namespace {

using namespace zub;
using namespace zub::rigg;
using namespace rig_test;
using gamesys::rig::Rig;
using gamesys::rig::RigClip;
using gamesys::rig::RigSphere;
using gamesys::rig::RigVolume;

// hips (0, 1, 0) <- spine (0, 1.5, 0) <- shoulder (0.5, 1.5, 0) <- hand (1, 1.5, 0),
// the hips under a group without a RigVolume, all bound at rest.
struct Chain {
  ecs::World world;
  ecs::Entity owner, group, hips, spine, shoulder, hand;
  // The positions given to add are local offsets: the spine's (0, 0.5, 0) under hips at height 1
  // puts it at 1.5 in owner space. bind_rig_rest comes last because the rest it records must cover
  // all four volumes; drag and reset work from it.
  explicit Chain(const scene::Transform& owner_transform = {}) {
    owner = scene::spawn_with_transform(world, "Owner", owner_transform);
    world.insert(owner, Rig{});
    group = scene::spawn_with_transform(world, "Rig Volumes", {});
    scene::set_parent(world, group, owner, scene::append_position);
    hips = add(group, "Hips", {0, 1, 0});
    spine = add(hips, "Spine", {0, 0.5f, 0});
    shoulder = add(spine, "L_Shoulder", {0.5f, 0, 0});
    hand = add(shoulder, "L_Hand", {0.5f, 0, 0});
    bind_rig_rest(world, owner);
  }
  ecs::Entity add(ecs::Entity parent, std::string_view name, Vec3 at) {
    return add_rig_volume(world, parent, name, RigSphere{0.1f}, scene::Transform{at, {}, {1, 1, 1}});
  }
  Vec3 local(ecs::Entity e) { return world.get<scene::Transform>(e)->translation; }
  // Reads the stored matrix and recomputes nothing, so the value is current only after
  // propagate_transforms or an operation that refreshes the matrices itself.
  Vec3 global(ecs::Entity e) { return translation_of(world.get<scene::GlobalTransform>(e)->matrix); }
};

// The solve runs from the dragged volume up. The hand goes to (1.2, 1); the shoulder at (0.5, 1.5)
// is then (-0.7, 0.5) away, length 0.8602, and is pulled along that line to the rest distance 0.5,
// landing at (0.79313, 1.29062). That leaves the hand the local offset (0.40687, -0.29062). Spine
// and hips follow by the same rule, measured from the new place of the volume below them.
TEST(DragRigVolume, TheChainFollowsAtItsRestLengths) {
  const scene::Transform owners[] = {{}, {{10, 0, 0}, {}, {2, 2, 2}}};
  // Targets are world positions. Under an owner at x 10 with scale 2, (12.4, 2) is (1.2, 1) in
  // owner space, so both rows expect the same local offsets.
  const Vec3 targets[] = {{1.2f, 1.0f, 0}, {12.4f, 2.0f, 0}};
  for (int k = 0; k < 2; ++k) {
    Chain c(owners[k]);
    drag_rig_volume(c.world, c.owner, c.hand, targets[k]);
    expect_near(c.local(c.hand), {0.40687f, -0.29062f, 0}, 1e-4f, "hand");
    expect_near(c.local(c.shoulder), {0.48344f, -0.12762f, 0}, 1e-4f, "shoulder");
    expect_near(c.local(c.spine), {0.29754f, 0.40183f, 0}, 1e-4f, "spine");
    expect_near(c.local(c.hips), {0.01215f, 1.01641f, 0}, 1e-4f, "hips");
    // Nothing propagates between the drag and this read, so the drag must leave the
    // GlobalTransforms current too.
    expect_near(c.global(c.hand), targets[k], 1e-4f, "reaches the target");
  }
}

// The shoulder still moves to (0.79313, 1.29062), but the spine stays at (0, 1.5), so the
// shoulder's local offset becomes the difference, (0.79313, -0.20938).
TEST(DragRigVolume, AVolumeWithoutRestEndsTheChain) {
  Chain c;
  c.world.get_mut<RigVolume>(c.spine)->rest.reset();
  drag_rig_volume(c.world, c.owner, c.hand, {1.2f, 1.0f, 0});
  expect_near(c.local(c.hand), {0.40687f, -0.29062f, 0}, 1e-4f, "hand");
  expect_near(c.local(c.shoulder), {0.79313f, -0.20938f, 0}, 1e-4f, "shoulder");
  // Tolerance 0: above the break the transforms must keep their exact values, not merely come back
  // close to them.
  expect_near(c.local(c.spine), {0, 0.5f, 0}, 0, "spine");
  expect_near(c.local(c.hips), {0, 1, 0}, 0, "hips");
}

TEST(ResetAndBind, ResetReturnsToRestAndRebindingKeepsIt) {
  Chain c;
  std::vector<Mat4> rests;
  for (ecs::Entity v : rig_volume_entities(c.world, c.owner)) rests.push_back(*c.world.get<RigVolume>(v)->rest);
  drag_rig_volume(c.world, c.owner, c.hand, {0.3f, 2.0f, 0.4f});
  // A rotation left on the spine would not show in the spine's own position, but it would swing
  // the hand around it; the hand check below therefore covers rotation as well as translation.
  c.world.get_mut<scene::Transform>(c.spine)->rotation = quat_from_axis_angle({0, 0, 1}, 0.4f);
  reset_rig_pose(c.world, c.owner);
  expect_near(c.global(c.hand), {1, 1.5f, 0}, 1e-5f, "hand at rest");
  expect_near(c.global(c.spine), {0, 1.5f, 0}, 1e-5f, "spine at rest");
  bind_rig_rest(c.world, c.owner);
  std::size_t i = 0;
  // Matrices are paired by index, which relies on rig_volume_entities giving the same order as in
  // the first loop.
  for (ecs::Entity v : rig_volume_entities(c.world, c.owner)) {
    const Mat4& now = *c.world.get<RigVolume>(v)->rest;
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(now.m[k], rests[i].m[k], 1e-5f);
    ++i;
  }
}

TEST(MirrorRigVolume, PlacesAndCopiesThePartner) {
  Chain c;
  ecs::Entity elbow = c.add(c.group, "L_Elbow", {-0.32f, 1.28f, 0});
  ecs::Entity right = c.add(c.group, "R_Elbow", {5, 5, 5});
  {
    // The block ends this mutable borrow of the RigVolume storage before the mirror call has to
    // use it.
    auto v = c.world.get_mut<RigVolume>(elbow);
    v->shape = RigSphere{0.3f};
    v->influence = 0.5f;
    v->falloff = 0.7f;
    v->links = {"x"};
  }
  scene::propagate_transforms(c.world);
  auto partner = mirror_rig_volume(c.world, c.owner, elbow);
  ASSERT_EQ(partner, right);
  scene::propagate_transforms(c.world);
  // The mirror plane is x = 0 in owner space: -0.32 becomes 0.32 and height stays, whatever the
  // partner's earlier place (5, 5, 5).
  expect_near(c.global(right), {0.32f, 1.28f, 0}, 1e-5f);
  RigVolume r = *c.world.get<RigVolume>(right);
  EXPECT_EQ(r.shape, (gamesys::rig::RigShape{RigSphere{0.3f}}));
  EXPECT_EQ(r.influence, 0.5f);
  EXPECT_EQ(r.falloff, 0.7f);
  // Shape, influence and falloff carry over, but links do not: the source holds "x" and the
  // partner stays empty.
  EXPECT_TRUE(r.links.empty());

  // Head has no side prefix and "L" is too short to hold one, so no partner name can be formed and
  // the result is empty.
  ecs::Entity head = c.add(c.group, "Head", {});
  ecs::Entity short_name = c.add(c.group, "L", {});
  EXPECT_FALSE(mirror_rig_volume(c.world, c.owner, head));
  EXPECT_FALSE(mirror_rig_volume(c.world, c.owner, short_name));
  EXPECT_FALSE(mirror_rig_volume(c.world, c.owner, c.hand));  // no R_Hand
}

TEST(RigPoses, SaveMovesToTheEndAndApplyRestoresTransforms) {
  Chain c;
  save_rig_pose(c.world, c.owner, "A");
  save_rig_pose(c.world, c.owner, "B");
  c.world.get_mut<scene::Transform>(c.hand)->translation = {0, 3, 0};
  // Saving under a name already taken replaces that pose and puts it last: [A, B] becomes [B, A],
  // still two entries.
  save_rig_pose(c.world, c.owner, "A");
  {
    auto rig = c.world.get<Rig>(c.owner);
    ASSERT_EQ(rig->poses.size(), 2u);
    EXPECT_EQ(rig->poses[0].name, "B");
    EXPECT_EQ(rig->poses[1].name, "A");
    EXPECT_EQ(rig->poses[1].volumes.size(), 4u);
  }
  EXPECT_TRUE(apply_rig_pose(c.world, c.owner, "B"));
  expect_near(c.local(c.hand), {0.5f, 0, 0}, 0);
  EXPECT_FALSE(apply_rig_pose(c.world, c.owner, "Nope"));

  // The ten numbers are translation, rotation as x y z w, then scale. A volume name absent from
  // the rig is passed over, and the result is still true because the pose itself was found.
  c.world.get_mut<Rig>(c.owner)->poses.push_back({"Strangers", {{"Nobody", {1, 1, 1, 0, 0, 0, 1, 1, 1, 1}}}});
  EXPECT_TRUE(apply_rig_pose(c.world, c.owner, "Strangers"));
  expect_near(c.local(c.hand), {0.5f, 0, 0}, 0);
}

// A pose's rotation is normalised in double precision: one whose squared length passes
// the f32 range keeps its direction, and one of no length leaves the rotation alone.
TEST(RigPoses, RotationsOfAnyLengthKeepTheirDirection) {
  const float h = 0.70710678f;
  struct Row {
    Quat stored, expected;
  };
  // 3e38 squared overflows a float and 1e-30 squared underflows to 0, so a float length would lose
  // both directions; in double the squares are about 9e76 and 1e-60.
  const Row rows[] = {
      {{0, 0, 0, 2}, {0, 0, 0, 1}},
      {{3e38f, 3e38f, 0, 0}, {h, h, 0, 0}},
      {{-1e19f, 0, 0, 1e19f}, {-h, 0, 0, h}},
      {{1e-30f, 0, 0, 0}, {1, 0, 0, 0}},
      {{0, 0, 0, 0}, {0, 0, h, h}},  // as it was
  };
  for (const Row& r : rows) {
    Chain c;
    // Starting from a quarter turn rather than identity lets the zero row tell "left alone" from
    // "reset to identity".
    c.world.get_mut<scene::Transform>(c.hand)->rotation = {0, 0, h, h};
    c.world.get_mut<Rig>(c.owner)->poses.push_back(
        {"P", {{"L_Hand", {1, 2, 3, r.stored.x, r.stored.y, r.stored.z, r.stored.w, 1, 1, 1}}}});
    ASSERT_TRUE(apply_rig_pose(c.world, c.owner, "P"));
    const Quat got = c.world.get<scene::Transform>(c.hand)->rotation;
    SCOPED_TRACE(testing::Message() << r.stored.x << " " << r.stored.y << " " << r.stored.z << " " << r.stored.w);
    EXPECT_NEAR(got.x, r.expected.x, 1e-6f);
    EXPECT_NEAR(got.y, r.expected.y, 1e-6f);
    EXPECT_NEAR(got.z, r.expected.z, 1e-6f);
    EXPECT_NEAR(got.w, r.expected.w, 1e-6f);
    expect_near(c.local(c.hand), {1, 2, 3}, 0);
  }
}

TEST(KeyRigVolumes, KeysEveryVolumeIntoAnExistingClipOnly) {
  Chain c;
  c.world.get_mut<Rig>(c.owner)->clips.push_back(RigClip{"Walk", 1, true, {}});
  key_rig_volumes(c.world, c.owner, "Walk", 0.25f);
  // "Run" names no clip, so this call must add nothing; the size check below would otherwise see
  // 2.
  key_rig_volumes(c.world, c.owner, "Run", 0.25f);
  auto rig = c.world.get<Rig>(c.owner);
  ASSERT_EQ(rig->clips.size(), 1u);
  ASSERT_EQ(rig->clips[0].tracks.size(), 4u);
  EXPECT_EQ(rig->clips[0].tracks[3].volume, "L_Hand");
  // Keys hold the local translation (0.5, 0, 0), not the hand's owner-space place (1, 1.5, 0).
  EXPECT_EQ(rig->clips[0].tracks[3].keys[0].translation, (Vec3{0.5f, 0, 0}));
}

TEST(RigMeshBounds, OnlyMeshesWithVertices) {
  RigRuntime rt;
  rt.meshes["a.zmodel"] = RigMesh{std::nullopt, {}, {}, {}};
  // The box comes from the stored corners: three default vertices could not span (1, 2, 3).
  rt.meshes["builtin:Cube"] = RigMesh{std::vector<ModelVertex>(3), {}, {-1, -2, -3}, {1, 2, 3}};
  EXPECT_FALSE(rig_mesh_bounds(rt, "a.zmodel"));
  EXPECT_FALSE(rig_mesh_bounds(rt, "missing"));
  auto box = rig_mesh_bounds(rt, "builtin:Cube");
  ASSERT_TRUE(box);
  EXPECT_EQ((*box)[1], (Vec3{1, 2, 3}));
}

}  // namespace
