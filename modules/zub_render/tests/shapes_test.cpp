// The built-in shapes: fixed counts, unit normals, winding, seams and extents.
#include <gtest/gtest.h>

#include <cmath>

#include "zub/render/shapes.hpp"

namespace zub::render {
namespace {

// Turns the float arrays of a vertex into vectors, so the vector operators can be used on them.
Vec3 pos(const MeshVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }
Vec3 nrm(const MeshVertex& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }

TEST(Shapes, CountsNormalsWindingAndExtents) {
  struct Row {
    MeshShape shape;
    size_t vertices, indices;
    Vec3 reach;  // largest |coordinate| per axis
  };
  // The counts follow from the grids. The sphere has 21 rings of 33 vertices, 693, and 20 * 32
  // cells of six indices, 3840. The torus has 49 rings of 21, 1029, and 48 * 20 cells, 5760. The
  // cube has four vertices for each of its six faces, as corners cannot share a normal across
  // faces.
  const Row rows[] = {
      {MeshShape::Cube, 24, 36, {0.5f, 0.5f, 0.5f}},       {MeshShape::Sphere, 693, 3840, {0.5f, 0.5f, 0.5f}},
      {MeshShape::Plane, 4, 6, {0.5f, 0, 0.5f}},           {MeshShape::Quad, 4, 6, {0.5f, 0.5f, 0}},
      {MeshShape::Cylinder, 134, 384, {0.5f, 0.5f, 0.5f}}, {MeshShape::Torus, 1029, 5760, {0.5f, 0.15f, 0.5f}},
      {MeshShape::Pyramid, 16, 18, {0.5f, 0.5f, 0.5f}},
  };
  for (const Row& r : rows) {
    ShapeMesh m = shape_mesh(r.shape);
    std::string_view name = shape_name(static_cast<uint8_t>(r.shape));
    EXPECT_EQ(m.vertices.size(), r.vertices) << name;
    EXPECT_EQ(m.indices.size(), r.indices) << name;
    Vec3 reach;
    for (const MeshVertex& v : m.vertices) {
      EXPECT_NEAR(length(nrm(v)), 1.0f, 1e-5f) << name;
      for (int k = 0; k < 3; ++k) reach[k] = std::max(reach[k], std::fabs(pos(v)[k]));
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(reach[k], r.reach[k], 1e-5f) << name << " axis " << k;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      for (int k = 0; k < 3; ++k) ASSERT_LT(m.indices[t + k], m.vertices.size()) << name;
      const MeshVertex& a = m.vertices[m.indices[t]];
      // The cross product of two edges; its length is twice the triangle's area, so it also tells
      // the triangles without area apart.
      Vec3 face = cross(pos(m.vertices[m.indices[t + 1]]) - pos(a), pos(m.vertices[m.indices[t + 2]]) - pos(a));
      Vec3 normals = nrm(a) + nrm(m.vertices[m.indices[t + 1]]) + nrm(m.vertices[m.indices[t + 2]]);
      // Pole triangles of the sphere have no area; every other one faces outward.
      if (length(face) > 1e-7f) {
        EXPECT_GT(dot(face, normals), 0.0f) << name << " triangle " << t / 3;
      }
    }
  }
}

TEST(Shapes, BoundsAndClosedShapes) {
  struct Row {
    MeshShape shape;
    bool closed;
  };
  // The round shapes' seams meet only to within rounding (sin 2 pi is not 0), so
  // they count as open: a ray could pass between the two seam edges.
  const Row rows[] = {{MeshShape::Cube, true},      {MeshShape::Sphere, false}, {MeshShape::Plane, false},
                      {MeshShape::Quad, false},     {MeshShape::Cylinder, false}, {MeshShape::Torus, false},
                      {MeshShape::Pyramid, true}};
  for (const Row& r : rows) {
    const auto id = static_cast<uint8_t>(r.shape);
    // The bounds have to enclose the vertices of the mesh with no tolerance, as something lying
    // just outside the box could otherwise be missed.
    const ShapeBounds& b = shape_bounds(id);
    ShapeMesh m = shape_mesh(r.shape);
    for (const MeshVertex& v : m.vertices)
      for (int k = 0; k < 3; ++k) {
        EXPECT_LE(b.lo[k], pos(v)[k]) << shape_name(id);
        EXPECT_GE(b.hi[k], pos(v)[k]) << shape_name(id);
      }
    EXPECT_EQ(b.closed, r.closed) << shape_name(id);
  }
  EXPECT_EQ(&shape_bounds(shape_count), &shape_bounds(0)) << "past the list: the cube";
}

TEST(Shapes, PolesAndSeams) {
  ShapeMesh s = shape_mesh(MeshShape::Sphere);
  // A pole is a whole ring of 33 vertices at one point, each with its own u. The last ring starts
  // at 20 * 33 = 660.
  for (int i = 0; i < 33; ++i) {
    EXPECT_NEAR(length(pos(s.vertices[i]) - Vec3{0, 0.5f, 0}), 0, 1e-6f);
    EXPECT_EQ(s.vertices[i].uv[1], 0.0f);
    EXPECT_NEAR(length(pos(s.vertices[660 + i]) - Vec3{0, -0.5f, 0}), 0, 1e-6f);
    EXPECT_EQ(s.vertices[660 + i].uv[1], 1.0f);
  }
  for (int j = 0; j <= 20; ++j) {  // segment 32 repeats segment 0 with u = 1
    EXPECT_NEAR(length(pos(s.vertices[j * 33 + 32]) - pos(s.vertices[j * 33])), 0, 1e-6f);
    EXPECT_EQ(s.vertices[j * 33 + 32].uv[0], 1.0f);
  }
  ShapeMesh c = shape_mesh(MeshShape::Cylinder);
  // The side stores two vertices for each column, so column 32 starts at vertex 64 and closes the
  // circle on column 0.
  EXPECT_NEAR(length(pos(c.vertices[64]) - pos(c.vertices[0])), 0, 1e-6f);
  EXPECT_EQ(c.vertices[64].uv[0], 1.0f);
  ShapeMesh t = shape_mesh(MeshShape::Torus);
  // Ring 48 starts at 48 * 21 = 1008 and lies on ring 0 again, with u at 1 so that the texture
  // does not run backwards across the seam.
  for (int i = 0; i <= 20; ++i) {
    EXPECT_NEAR(length(pos(t.vertices[48 * 21 + i]) - pos(t.vertices[i])), 0, 1e-6f);
    EXPECT_EQ(t.vertices[48 * 21 + i].uv[0], 1.0f);
  }
  ShapeMesh p = shape_mesh(MeshShape::Pyramid);
  // The side rises 1 while moving inwards by 0.5, so its normal is (0, 0.5, 1) divided by its
  // length of about 1.118.
  EXPECT_NEAR(p.vertices[4].normal[1], 0.4472136f, 1e-6f);
  EXPECT_NEAR(p.vertices[4].normal[2], 0.8944272f, 1e-6f);
}

TEST(Shapes, PushQuadCornersAndIndices) {
  ShapeMesh m;
  // Two vertices are already there, so the new indices must start at 2 and not at 0.
  m.vertices.resize(2);
  push_quad(m, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1});
  EXPECT_EQ(m.indices, (std::vector<uint32_t>{2, 3, 4, 2, 4, 5}));
  // The first corner is the lower left one and has v = 1, as v grows downwards.
  const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m.vertices[2 + i].uv[0], uv[i][0]);
    EXPECT_EQ(m.vertices[2 + i].uv[1], uv[i][1]);
  }
}

}  // namespace
}  // namespace zub::render
