// Built-in shapes: unit-sized meshes centred on the origin.
#include <cmath>

#include "zub/render/shapes.hpp"

namespace zub::render {

namespace {

constexpr float pi = 3.14159265358979f;

struct Builder {
  ShapeMesh mesh;
  uint32_t vertex(float px, float py, float pz, float nx, float ny, float nz, float u, float v) {
    mesh.vertices.push_back({{px, py, pz}, {nx, ny, nz}, {u, v}});
    return static_cast<uint32_t>(mesh.vertices.size() - 1);
  }
  void triangle(uint32_t a, uint32_t b, uint32_t c) { mesh.indices.insert(mesh.indices.end(), {a, b, c}); }
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {  // counter-clockwise a b c d
    triangle(a, b, c);
    triangle(a, c, d);
  }
  // A grid of (columns + 1) x (rows + 1) vertices from `at(u, v)`; faces are counter-clockwise
  // in (u, v), so the outside is where d/du x d/dv points.
  template <class F>
  void grid(int columns, int rows, F at) {
    uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
    for (int r = 0; r <= rows; ++r)
      for (int c = 0; c <= columns; ++c) at(static_cast<float>(c) / columns, static_cast<float>(r) / rows);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        uint32_t i = first + r * (columns + 1) + c;
        quad(i, i + 1, i + columns + 2, i + columns + 1);
      }
  }
};

ShapeMesh cube() {
  Builder b;
  // Each face: normal, and two edge axes whose cross product is the normal.
  const float faces[6][9] = {{1, 0, 0, 0, 0, -1, 0, 1, 0},  {-1, 0, 0, 0, 0, 1, 0, 1, 0},
                             {0, 1, 0, 1, 0, 0, 0, 0, -1},  {0, -1, 0, 1, 0, 0, 0, 0, 1},
                             {0, 0, 1, 1, 0, 0, 0, 1, 0},   {0, 0, -1, -1, 0, 0, 0, 1, 0}};
  for (const auto& f : faces) {
    uint32_t corner[4];
    const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k) {
      float x = 0.5f * (f[0] + su[k] * f[3] + sv[k] * f[6]);
      float y = 0.5f * (f[1] + su[k] * f[4] + sv[k] * f[7]);
      float z = 0.5f * (f[2] + su[k] * f[5] + sv[k] * f[8]);
      corner[k] = b.vertex(x, y, z, f[0], f[1], f[2], (su[k] + 1) * 0.5f, 1 - (sv[k] + 1) * 0.5f);
    }
    b.quad(corner[0], corner[1], corner[2], corner[3]);
  }
  return b.mesh;
}

ShapeMesh sphere() {
  Builder b;
  b.grid(32, 16, [&](float u, float v) {
    float theta = u * 2 * pi, phi = v * pi;
    float x = std::sin(phi) * std::cos(theta), y = -std::cos(phi), z = -std::sin(phi) * std::sin(theta);
    b.vertex(x * 0.5f, y * 0.5f, z * 0.5f, x, y, z, u, 1 - v);
  });
  return b.mesh;
}

ShapeMesh plane() {  // XZ plane facing +Y
  Builder b;
  uint32_t a = b.vertex(-0.5f, 0, 0.5f, 0, 1, 0, 0, 1), c = b.vertex(0.5f, 0, 0.5f, 0, 1, 0, 1, 1);
  uint32_t d = b.vertex(0.5f, 0, -0.5f, 0, 1, 0, 1, 0), e = b.vertex(-0.5f, 0, -0.5f, 0, 1, 0, 0, 0);
  b.quad(a, c, d, e);
  return b.mesh;
}

ShapeMesh quad() {  // XY plane facing +Z
  Builder b;
  uint32_t a = b.vertex(-0.5f, -0.5f, 0, 0, 0, 1, 0, 1), c = b.vertex(0.5f, -0.5f, 0, 0, 0, 1, 1, 1);
  uint32_t d = b.vertex(0.5f, 0.5f, 0, 0, 0, 1, 1, 0), e = b.vertex(-0.5f, 0.5f, 0, 0, 0, 1, 0, 0);
  b.quad(a, c, d, e);
  return b.mesh;
}

ShapeMesh cylinder() {
  Builder b;
  constexpr int segments = 32;
  b.grid(segments, 1, [&](float u, float v) {
    float theta = u * 2 * pi, x = std::cos(theta), z = -std::sin(theta);
    b.vertex(x * 0.5f, v - 0.5f, z * 0.5f, x, 0, z, u, 1 - v);
  });
  for (float side : {1.0f, -1.0f}) {
    uint32_t centre = b.vertex(0, side * 0.5f, 0, 0, side, 0, 0.5f, 0.5f);
    uint32_t first = static_cast<uint32_t>(b.mesh.vertices.size());
    for (int i = 0; i <= segments; ++i) {
      float theta = static_cast<float>(i) / segments * 2 * pi, x = std::cos(theta), z = -std::sin(theta);
      b.vertex(x * 0.5f, side * 0.5f, z * 0.5f, 0, side, 0, 0.5f + x * 0.5f, 0.5f - z * 0.5f);
    }
    for (int i = 0; i < segments; ++i) {
      if (side > 0) b.triangle(centre, first + i, first + i + 1);
      else b.triangle(centre, first + i + 1, first + i);
    }
  }
  return b.mesh;
}

ShapeMesh torus() {
  Builder b;
  constexpr float major = 0.35f, minor = 0.15f;
  b.grid(32, 16, [&](float u, float v) {
    float theta = u * 2 * pi, phi = v * 2 * pi;
    float cx = std::cos(theta), cz = -std::sin(theta);
    float nx = std::cos(phi) * cx, ny = std::sin(phi), nz = std::cos(phi) * cz;
    b.vertex(cx * major + nx * minor, ny * minor, cz * major + nz * minor, nx, ny, nz, u, 1 - v);
  });
  return b.mesh;
}

ShapeMesh pyramid() {
  Builder b;
  const float apex[3] = {0, 0.5f, 0};
  const float base[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}};
  for (int i = 0; i < 4; ++i) {
    const float* p = base[i];
    const float* q = base[(i + 1) % 4];
    // Face normal from the two edges towards the apex.
    float e1[3] = {q[0] - p[0], 0, q[1] - p[1]}, e2[3] = {apex[0] - p[0], apex[1] + 0.5f, apex[2] - p[1]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& c : n) c /= len;
    uint32_t a = b.vertex(p[0], -0.5f, p[1], n[0], n[1], n[2], 0, 1);
    uint32_t c = b.vertex(q[0], -0.5f, q[1], n[0], n[1], n[2], 1, 1);
    uint32_t d = b.vertex(apex[0], apex[1], apex[2], n[0], n[1], n[2], 0.5f, 0);
    b.triangle(a, c, d);
  }
  uint32_t corner[4];
  for (int i = 0; i < 4; ++i)
    corner[i] = b.vertex(base[i][0], -0.5f, base[i][1], 0, -1, 0, base[i][0] + 0.5f, 0.5f - base[i][1]);
  b.quad(corner[3], corner[2], corner[1], corner[0]);
  return b.mesh;
}

}  // namespace

std::string_view shape_name(uint8_t id) {
  constexpr std::string_view names[shape_count] = {"Cube", "Sphere", "Plane", "Quad", "Cylinder", "Torus", "Pyramid"};
  return id < shape_count ? names[id] : std::string_view("Cube");
}

ShapeMesh shape_mesh(uint8_t id) {
  switch (id) {
    case 1: return sphere();
    case 2: return plane();
    case 3: return quad();
    case 4: return cylinder();
    case 5: return torus();
    case 6: return pyramid();
    default: return cube();
  }
}

}  // namespace zub::render
