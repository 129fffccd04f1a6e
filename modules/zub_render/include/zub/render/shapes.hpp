#pragma once
// The built-in shapes as triangle meshes in the 32-byte mesh vertex layout.

#include <cstdint>
#include <string_view>
#include <vector>

namespace zub::render {

struct MeshVertex {
  float position[3];
  float normal[3];
  float uv[2];
};
static_assert(sizeof(MeshVertex) == 32);

struct ShapeMesh {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
};

inline constexpr uint8_t shape_count = 7;

// 0 "Cube", 1 "Sphere", 2 "Plane", 3 "Quad", 4 "Cylinder", 5 "Torus", 6 "Pyramid".
std::string_view shape_name(uint8_t id);

// Unit-sized, centred on the origin; counter-clockwise front faces.
ShapeMesh shape_mesh(uint8_t id);

}  // namespace zub::render
