// Weights from volumes and the two blending rules.

#include "zub/rigg/skin.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "rig_fixture.hpp"

namespace {

using namespace zub;
using namespace zub::rigg;
using namespace rig_test;
using gamesys::rig::RigBox;
using gamesys::rig::RigCapsule;
using gamesys::rig::RigSphere;

SkinVolume volume(gamesys::rig::RigShape shape, float influence, float falloff, Mat4 rest = Mat4::identity()) {
  return SkinVolume{shape, influence, falloff, rest};
}

// Outside the shape the weight is influence * (1 - distance / falloff), down to 0: at 1.25 from a
// unit sphere with falloff 0.5 it is 1 - 0.25 / 0.5 = 0.5. Inside it is influence * (1 + depth),
// with depth 0 on the surface and 1 at the deepest point, so the centre gives 2.
TEST(VolumeWeight, FalloffAndDepthAtTheShapesDistances) {
  struct Row {
    SkinVolume v;
    Vec3 p;
    float expected;
  };
  // Box numbers are full sizes: in the 1 x 2 x 4 box, y 0.8 is 0.2 below the top, and 0.2 over the
  // smallest half size 0.5 is depth 0.4, so 0.7 * 1.4 = 0.98. An influence above 1 counts as 1:
  // the capsule rows pass 1.5 yet expect 2 on the axis and 1 at the tip, which lies at half the
  // length plus the radius, 1.5.
  const Row rows[] = {
      {volume(RigSphere{1}, 1, 0.5f), {0.5f, 0, 0}, 1.5f},
      {volume(RigSphere{1}, 1, 0.5f), {1.25f, 0, 0}, 0.5f},
      {volume(RigSphere{1}, 1, 0.5f), {0, 1, 0}, 1.0f},
      {volume(RigSphere{1}, 1, 0.5f), {0, 0, 2}, 0.0f},
      {volume(RigSphere{1}, 1, 0.5f), {0, 0, 0}, 2.0f},
      // Falloff counts in owner units: a rest scaled by 2 makes the sphere radius 2.
      {volume(RigSphere{1}, 1, 0.5f, scaling({2, 2, 2})), {2.5f, 0, 0}, 0.0f},
      {volume(RigSphere{1}, 1, 0.5f, scaling({2, 2, 2})), {2.25f, 0, 0}, 0.5f},
      {volume(RigBox{{1, 2, 4}}, 0.7f, 0.15f), {0, 0, 0}, 1.4f},
      {volume(RigBox{{1, 2, 4}}, 0.7f, 0.15f), {0, 0.8f, 0}, 0.98f},
      {volume(RigCapsule{0.5f, 2}, 1.5f, 0.15f), {0, 1, 0}, 2.0f},
      {volume(RigCapsule{0.5f, 2}, 1.5f, 0.15f), {0, 1.5f, 0}, 1.0f},
      // A capsule of length 0 is a sphere of its radius; a negative length too.
      {volume(RigCapsule{0.5f, 0}, 1, 0.5f), {0, 0.75f, 0}, 0.5f},
      {volume(RigCapsule{0.5f, -3}, 1, 0.5f), {0, 0.75f, 0}, 0.5f},
      // The rest places the shape in owner space.
      {volume(RigSphere{1}, 1, 0.5f, translation({5, 0, 0})), {6.25f, 0, 0}, 0.5f},
  };
  for (const Row& row : rows) {
    float w = volume_weight(row.v, inverse_or_identity(row.v.rest), row.p);
    EXPECT_NEAR(w, row.expected, 1e-5f) << "at " << row.p.x << ", " << row.p.y << ", " << row.p.z;
  }
}

TEST(VertexWeights, AtMostFourStrongestKeptSummingToOne) {
  std::vector<SkinVolume> volumes;
  // Five spheres reaching the origin with falling strength; the last is weakest.
  const float influences[] = {0.6f, 1.0f, 0.9f, 0.8f, 0.3f};
  // The origin is 0.25 outside these spheres, half the falloff, so the raw weights are 0.3, 0.5,
  // 0.45, 0.4 and 0.15. Volume 4 is dropped first and the rest are divided by their own sum 1.65;
  // dividing before the cut would leave a total below 1.
  for (float i : influences) volumes.push_back(volume(RigSphere{0.5f}, i, 0.5f, translation({0.75f, 0, 0})));
  std::vector<Mat4> inverses;
  for (const SkinVolume& v : volumes) inverses.push_back(inverse_or_identity(v.rest));
  VertexWeights w = vertex_weights({0, 0, 0}, volumes, inverses);
  const std::uint16_t order[] = {1, 2, 3, 0};
  float sum = 0;
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(w.slots[k].index, order[k]) << k;
    sum += w.slots[k].weight;
  }
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
  EXPECT_GT(w.slots[0].weight, w.slots[1].weight);

  // Equal weights keep the volume order.
  std::vector<SkinVolume> twins(2, volume(RigSphere{1}, 1, 0.5f));
  std::vector<Mat4> ids(2, Mat4::identity());
  // Both raw weights are 1.5, so they normalise to 0.5 and the tie is settled by the lower index;
  // unused slots keep their default value.
  VertexWeights t = vertex_weights({0.5f, 0, 0}, twins, ids);
  EXPECT_EQ(t.slots[0], (WeightSlot{0, 0.5f}));
  EXPECT_EQ(t.slots[1], (WeightSlot{1, 0.5f}));
  EXPECT_EQ(t.slots[2], (WeightSlot{}));
}

// With falloff 0.1 all raw weights are 0 here, and there is no sum to divide by. Distance to the
// surface decides instead: the box face is 2.5 away and the spheres 9.9, so volume 1 gets the full
// weight and the vertex still follows the rig.
TEST(VertexWeights, OutsideEveryFalloffTheNearestShapeTakesAll) {
  std::vector<SkinVolume> volumes{volume(RigSphere{0.1f}, 1, 0.1f, translation({10, 0, 0})),
                                  volume(RigBox{{1, 1, 1}}, 1, 0.1f, translation({0, 3, 0})),
                                  volume(RigSphere{0.1f}, 1, 0.1f, translation({-10, 0, 0}))};
  std::vector<Mat4> inverses;
  for (const SkinVolume& v : volumes) inverses.push_back(inverse_or_identity(v.rest));
  VertexWeights w = vertex_weights({0, 0, 0}, volumes, inverses);
  EXPECT_EQ(w.slots[0], (WeightSlot{1, 1.0f}));
  for (int k = 1; k < 4; ++k) EXPECT_EQ(w.slots[k], WeightSlot{});
}

TEST(ComputeVertexWeights, SeamCopiesShareTheirWeights) {
  std::vector<SkinVolume> volumes{volume(RigSphere{0.5f}, 1, 0.5f), volume(RigSphere{0.5f}, 1, 0.5f, translation({1, 0, 0}))};
  // One position three times (different normals and a shift below the 0.0001 grid),
  // and a vertex elsewhere.
  std::vector<render::ModelVertex> vertices{vertex({0.4f, 0.1f, 0}, {0, 1, 0}), vertex({0.9f, 0, 0}),
                                            vertex({0.4f, 0.1f, 0}, {1, 0, 0}),
                                            vertex({0.40002f, 0.1f, 0}, {0, 0, 1})};
  // Copies that fall in one grid cell must get one shared result. Computed apart, 0.4 and 0.40002
  // would give slightly different weights, and the seam could open when the mesh bends; hence the
  // exact comparisons.
  std::vector<VertexWeights> w = compute_vertex_weights(vertices, volumes);
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0], w[2]);
  EXPECT_EQ(w[0], w[3]);
  EXPECT_NE(w[0], w[1]);
  // Without volumes the result still has one entry per vertex, with default slots, so it stays
  // parallel to the vertex list.
  EXPECT_EQ(compute_vertex_weights(vertices, {}), std::vector<VertexWeights>(4));
}

// A quaternion holds half the angle, so 90 degrees gives sin 45 = cos 45 = 0.7071 in z and w. For
// a pure rotation the normal matrix equals the upper 3x3; it is packed with stride 3, against 4 in
// the Mat4.
TEST(PrepareSkinRecord, RotationTranslationAndScaleParts) {
  SkinRecord turn = prepare_skin_record(turn_z(90));
  EXPECT_NEAR(turn.real.z, 0.7071068f, 1e-6f);
  EXPECT_NEAR(turn.real.w, 0.7071068f, 1e-6f);
  EXPECT_FALSE(turn.has_scale);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(turn.normal_matrix[3 * c + r], turn.matrix.m[4 * c + r], 1e-6f);

  // The scale acts first, so the translation stays (1, 2, 3). The dual part is half the
  // translation times the real part, here (0.5, 1, 1.5, 0), and the normal matrix takes the
  // inverse scale, 1/2 on x.
  Mat4 m = translation({1, 2, 3}) * scaling({2, 1, 1});
  SkinRecord s = prepare_skin_record(m);
  EXPECT_EQ(s.real, Quat::identity());
  EXPECT_EQ(s.dual, (Quat{0.5f, 1, 1.5f, 0}));
  EXPECT_EQ(s.normal_matrix[0], 0.5f);
  EXPECT_EQ(s.normal_matrix[4], 1.0f);
  EXPECT_EQ(s.normal_matrix[8], 1.0f);
  EXPECT_TRUE(s.has_scale);
}

struct BlendRow {
  const char* what;
  std::vector<Mat4> skins;
  VertexWeights weights;
  Vec3 p, n;
  bool preserve_volume;
  Vec3 expected_p, expected_n;
};

// Averaging matrices for 0 and 180 degrees sends (1, 0, 0) to the origin and cancels the normal,
// in which case the input normal is kept. Dual quaternions blend to a 90 degree turn and keep the
// distance from the axis. Scale is blended beside them: 2 and 1 at half weight give 1.5.
TEST(DeformVertices, LinearAndDualQuaternionExamples) {
  VertexWeights half{{WeightSlot{0, 0.5f}, WeightSlot{1, 0.5f}}};
  // The other slots stay at their defaults and must add nothing; a vertex with no weight at all
  // keeps its position and normal, even under a record that moves by (3, 3, 3).
  VertexWeights whole{{WeightSlot{0, 1.0f}}};
  Mat4 turn_and_lift = translation({0, 0, 5}) * turn_z(90);
  const BlendRow rows[] = {
      {"half turned 180, linear", {Mat4::identity(), turn_z(180)}, half, {1, 0, 0}, {0, 1, 0}, false, {0, 0, 0}, {0, 1, 0}},
      {"half turned 180, dual quaternion", {Mat4::identity(), turn_z(180)}, half, {1, 0, 0}, {0, 1, 0}, true, {0, 1, 0}, {-1, 0, 0}},
      {"turn 90 and lift, linear", {turn_and_lift}, whole, {1, 0, 0}, {0, 1, 0}, false, {0, 1, 5}, {-1, 0, 0}},
      {"turn 90 and lift, dual quaternion", {turn_and_lift}, whole, {1, 0, 0}, {0, 1, 0}, true, {0, 1, 5}, {-1, 0, 0}},
      {"scaled volume, dual quaternion", {scaling({2, 1, 1})}, whole, {1, 0, 0}, {0, 1, 0}, true, {2, 0, 0}, {0, 1, 0}},
      {"half scaled, dual quaternion", {scaling({2, 1, 1}), Mat4::identity()}, half, {1, 0, 0}, {0, 1, 0}, true, {1.5f, 0, 0}, {0, 1, 0}},
      {"scaled volume, linear", {scaling({2, 1, 1})}, whole, {1, 0, 0}, {0, 1, 0}, false, {2, 0, 0}, {0, 1, 0}},
      {"half scaled, linear", {scaling({2, 1, 1}), Mat4::identity()}, half, {1, 0, 0}, {0, 1, 0}, false, {1.5f, 0, 0}, {0, 1, 0}},
      {"no weights, linear", {translation({3, 3, 3})}, VertexWeights{}, {1, 2, 3}, {0, 0, 1}, false, {1, 2, 3}, {0, 0, 1}},
      {"no weights, dual quaternion", {translation({3, 3, 3})}, VertexWeights{}, {1, 2, 3}, {0, 0, 1}, true, {1, 2, 3}, {0, 0, 1}},
      // 10 and 250 degrees: the shorter way between them passes -50, not 130.
      {"shorter arc, dual quaternion", {turn_z(10), turn_z(250)}, half, {1, 0, 0}, {1, 0, 0}, true,
       {0.6427876f, -0.7660444f, 0}, {0.6427876f, -0.7660444f, 0}},
  };
  // In the last row the half angles are 5 and 125 degrees, whose quaternions have dot product cos
  // 120 = -0.5. A negative dot means one must be negated before summing; without that the blend
  // would land at 130 degrees instead of -50.
  for (const BlendRow& row : rows) {
    std::vector<SkinRecord> records;
    for (const Mat4& m : row.skins) records.push_back(prepare_skin_record(m));
    std::vector<render::ModelVertex> in{vertex(row.p, row.n)};
    std::vector<VertexWeights> weights{row.weights};
    std::vector<render::ModelVertex> out = deform_vertices(in, weights, records, row.preserve_volume);
    ASSERT_EQ(out.size(), 1u) << row.what;
    expect_near(position(out[0]), row.expected_p, 1e-5f, row.what);
    expect_near(normal(out[0]), row.expected_n, 1e-5f, row.what);
    // Deforming must carry texture coordinates through unchanged; these are the constants that
    // vertex() fills in.
    EXPECT_EQ(out[0].uv[0], 0.25f) << row.what;
    EXPECT_EQ(out[0].uv[1], 0.75f) << row.what;
  }
}

// The output is as long as the shorter list: three vertices with two weight entries give two
// results, and the third vertex is left out.
TEST(DeformVertices, HandlesOnlyVerticesThatHaveWeights) {
  std::vector<render::ModelVertex> in{vertex({1, 0, 0}), vertex({2, 0, 0}), vertex({3, 0, 0})};
  std::vector<VertexWeights> weights(2, VertexWeights{{WeightSlot{0, 1.0f}}});
  std::vector<SkinRecord> records{prepare_skin_record(translation({0, 1, 0}))};
  auto out = deform_vertices(in, weights, records, false);
  ASSERT_EQ(out.size(), 2u);
  expect_near(position(out[1]), {2, 1, 0}, 1e-6f);
}

}  // namespace
