#pragma once
// The built-in shapes as triangle meshes in the 32-byte model vertex layout.

#include <cstdint>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/gamesys/components/model.hpp"

namespace zub::render {

using gamesys::MeshShape;

// Position, normal, texture coordinates (v = 0 is the top row of an image).
struct MeshVertex {
  float position[3];
  float normal[3];
  float uv[2];
};
static_assert(sizeof(MeshVertex) == 32);
using ModelVertex = MeshVertex;

// Vertices and u32 triangle indices.
struct ShapeMesh {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
};
using CpuMesh = ShapeMesh;

inline constexpr uint8_t shape_count = 7;

// 0 "Cube", 1 "Sphere", 2 "Plane", 3 "Quad", 4 "Cylinder", 5 "Torus", 6 "Pyramid".
std::string_view shape_name(uint8_t id);

// Unit-sized, centred on the origin, Y up; counter-clockwise front faces. Built anew
// on every call. An id beyond the list gives the cube.
ShapeMesh shape_mesh(uint8_t id);
inline ShapeMesh shape_mesh(MeshShape shape) { return shape_mesh(static_cast<uint8_t>(shape)); }

// The local box (least and greatest corner) of a built-in shape's vertices, and
// whether the shape is closed: each edge joins two triangles that run along it in
// opposite directions at exactly the same points, so from any viewpoint its faces
// turned away lie behind faces turned towards it. Made once.
struct ShapeBounds {
  Vec3 lo, hi;
  bool closed = false;
};
const ShapeBounds& shape_bounds(uint8_t id);

// Appends four corners, counter-clockwise seen from where the normal points, with
// (u, v) = (0, 1), (1, 1), (1, 0), (0, 0), and the triangles b, b+1, b+2 and b, b+2, b+3.
void push_quad(ShapeMesh& mesh, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal);

}  // namespace zub::render
