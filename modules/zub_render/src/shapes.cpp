// Built-in shapes: unit-sized meshes centred on the origin, built from constants.
#include "zub/render/shapes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace zub::render {
namespace {

constexpr float pi = 3.14159265358979f;
constexpr float tau = 2.0f * pi;

// Appends only and returns no index, so callers that need one read `vertices.size()` before the
// call, as `push_quad`, the cylinder caps and the pyramid sides do.
void vertex(ShapeMesh& m, Vec3 p, Vec3 n, float u, float v) {
  m.vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {u, v}});
}
void triangle(ShapeMesh& m, uint32_t a, uint32_t b, uint32_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }

// Each face brings its own four corners, 24 vertices and 36 indices in all, so normals stay flat
// at the edges and each face spans the full texture. Corners run counter-clockwise as seen from
// outside.
ShapeMesh cube() {
  ShapeMesh m;
  const float h = 0.5f;
  push_quad(m, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1});
  push_quad(m, {h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {0, 0, -1});
  push_quad(m, {h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}, {1, 0, 0});
  push_quad(m, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-1, 0, 0});
  push_quad(m, {-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}, {0, 1, 0});
  push_quad(m, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
  return m;
}

// Lays 21 rows of 33 vertices. The last column sits a full turn after the first but has u = 1
// where the first has 0; sharing one column would squeeze the whole texture backwards into the
// last strip.
ShapeMesh sphere() {
  ShapeMesh m;
  for (int j = 0; j <= 20; ++j) {
    float e = static_cast<float>(j) / 20.0f;
    // Zero is the top pole and pi the bottom one, so v grows downwards: row 10 gives 0.5 * pi, the
    // equator.
    float phi = e * pi;
    for (int i = 0; i <= 32; ++i) {
      float g = static_cast<float>(i) * 0.03125f;
      float theta = g * tau;
      // Already of unit length, so it serves as the normal, and half of it is the point on a
      // sphere of diameter 1. The minus on z matches the winding used below.
      Vec3 n{std::cos(theta) * std::sin(phi), std::cos(phi), -std::sin(theta) * std::sin(phi)};
      vertex(m, n * 0.5f, n, g, e);
    }
  }
  for (uint32_t j = 0; j < 20; ++j)
    for (uint32_t i = 0; i < 32; ++i) {
      // 33 is the row length, columns 0 to 32. For j = 1, i = 2 this is 35, with 36 beside it and
      // 68 and 69 in the row below.
      uint32_t a = j * 33 + i;
      triangle(m, a, a + 33, a + 1);
      triangle(m, a + 1, a + 33, a + 34);
    }
  return m;
}

ShapeMesh plane() {
  ShapeMesh m;
  push_quad(m, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}, {0, 1, 0});
  return m;
}

ShapeMesh quad() {
  ShapeMesh m;
  push_quad(m, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, 1});
  return m;
}

// The wall and the two caps share no vertices, because their normals differ at the rim.
ShapeMesh cylinder() {
  ShapeMesh m;
  for (int j = 0; j <= 32; ++j) {
    float d = static_cast<float>(j) * 0.03125f;
    float theta = d * tau;
    float c = std::cos(theta), s = std::sin(theta);
    vertex(m, {0.5f * c, -0.5f, -0.5f * s}, {c, 0, -s}, d, 1);
    vertex(m, {0.5f * c, 0.5f, -0.5f * s}, {c, 0, -s}, d, 0);
  }
  for (uint32_t j = 0; j < 32; ++j) {
    // Wall vertices come in pairs, bottom at even and top at odd indices, so segment 0 makes
    // triangles 0, 2, 1 and 1, 2, 3.
    triangle(m, 2 * j, 2 * j + 2, 2 * j + 1);
    triangle(m, 2 * j + 1, 2 * j + 2, 2 * j + 3);
  }
  for (int cap = 0; cap < 2; ++cap) {
    float y = cap == 0 ? 0.5f : -0.5f;
    Vec3 n{0, cap == 0 ? 1.0f : -1.0f, 0};
    // Must be read before the centre is appended. The wall leaves 66 vertices, so the first cap
    // has its centre at 66 and its rim at 67 to 99, and the second has its centre at 100.
    auto centre = static_cast<uint32_t>(m.vertices.size());
    vertex(m, {0, y, 0}, n, 0.5f, 0.5f);
    for (int l = 0; l <= 32; ++l) {
      float theta = static_cast<float>(l) * 0.03125f * tau;
      float c = std::cos(theta), s = std::sin(theta);
      vertex(m, {0.5f * c, y, -0.5f * s}, n, 0.5f + 0.5f * c, 0.5f + 0.5f * s);
    }
    for (uint32_t l = 0; l < 32; ++l) {
      uint32_t r = centre + 1 + l;
      // The bottom cap swaps its rim corners, so both caps wind counter-clockwise when seen from
      // outside.
      if (cap == 0) triangle(m, centre, r, r + 1);
      else triangle(m, centre, r + 1, r);
    }
  }
  return m;
}

ShapeMesh torus() {
  ShapeMesh m;
  for (int j = 0; j <= 48; ++j) {
    float f = static_cast<float>(j) / 48.0f;
    float alpha = f * tau;
    for (int i = 0; i <= 20; ++i) {
      float mm = static_cast<float>(i) / 20.0f;
      float beta = mm * tau;
      Vec3 n{std::cos(alpha) * std::cos(beta), std::sin(beta), -std::sin(alpha) * std::cos(beta)};
      // The tube's centre circle has radius 0.35 and the tube 0.15, so the ring reaches 0.5
      // outwards, leaves a hole of radius 0.2 and is 0.3 high.
      Vec3 p = Vec3{0.35f * std::cos(alpha), 0, -0.35f * std::sin(alpha)} + n * 0.15f;
      vertex(m, p, n, f, mm);
    }
  }
  for (uint32_t j = 0; j < 48; ++j)
    for (uint32_t i = 0; i < 20; ++i) {
      uint32_t a = j * 21 + i;
      triangle(m, a, a + 21, a + 1);
      triangle(m, a + 1, a + 21, a + 22);
    }
  return m;
}

ShapeMesh pyramid() {
  ShapeMesh m;
  const float h = 0.5f;
  push_quad(m, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
  const Vec3 apex{0, h, 0};
  // Base corners of each side, ordered so that the cross product below points outwards. Reversing
  // a pair would turn both the normal and the winding inwards.
  const Vec3 sides[4][2] = {{{-h, -h, h}, {h, -h, h}},
                            {{h, -h, h}, {h, -h, -h}},
                            {{h, -h, -h}, {-h, -h, -h}},
                            {{-h, -h, -h}, {-h, -h, h}}};
  for (const auto& side : sides) {
    Vec3 a = side[0], b = side[1];
    // For the first side, (1, 0, 0) x (0.5, 1, -0.5) = (0, 0.5, 1), which leans up and out towards
    // +z. The apex is repeated per side to carry it.
    Vec3 n = normalize(cross(b - a, apex - a));
    auto first = static_cast<uint32_t>(m.vertices.size());
    vertex(m, a, n, 0, 1);
    vertex(m, b, n, 1, 1);
    vertex(m, apex, n, 0.5f, 0);
    triangle(m, first, first + 1, first + 2);
  }
  return m;
}

}  // namespace

// Corners go round the face from the texture's lower left: a is (0, 1), c is (1, 0). Both
// triangles share the diagonal a to c. The normal is stored as given, so the caller must keep it
// in step with the corner order.
void push_quad(ShapeMesh& mesh, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal) {
  auto base = static_cast<uint32_t>(mesh.vertices.size());
  vertex(mesh, a, normal, 0, 1);
  vertex(mesh, b, normal, 1, 1);
  vertex(mesh, c, normal, 1, 0);
  vertex(mesh, d, normal, 0, 0);
  mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

std::string_view shape_name(uint8_t id) {
  constexpr std::string_view names[shape_count] = {"Cube", "Sphere", "Plane", "Quad", "Cylinder", "Torus", "Pyramid"};
  return id < shape_count ? names[id] : std::string_view();
}

// The ids have to stay in the order of the table in `shape_name`; id 0 takes the default branch
// along with unknown ids.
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

// Builds every shape on the first call and keeps the results for the life of the program, so later
// calls are a table lookup and the reference stays valid.
const ShapeBounds& shape_bounds(uint8_t id) {
  static const std::array<ShapeBounds, shape_count> boxes = [] {
    std::array<ShapeBounds, shape_count> out{};
    for (uint8_t n = 0; n < shape_count; ++n) {
      const ShapeMesh shape = shape_mesh(n);
      if (shape.vertices.empty()) continue;
      const float* first = shape.vertices[0].position;
      Vec3 lo{first[0], first[1], first[2]}, hi = lo;
      for (const MeshVertex& v : shape.vertices) {
        const Vec3 p{v.position[0], v.position[1], v.position[2]};
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      }
      // Vertices split by normal or texture coordinates are one point here.
      std::map<std::array<float, 3>, uint32_t> points;
      std::vector<uint32_t> point_of;
      // A position seen before keeps its number; a new one gets the current map size, which gives
      // 0, 1, 2 and so on.
      for (const MeshVertex& v : shape.vertices)
        point_of.push_back(points.try_emplace({v.position[0], v.position[1], v.position[2]}, uint32_t(points.size()))
                               .first->second);
      std::map<std::pair<uint32_t, uint32_t>, int> directed;
      for (size_t t = 0; t + 2 < shape.indices.size(); t += 3) {
        const uint32_t p[3] = {point_of[shape.indices[t]], point_of[shape.indices[t + 1]],
                               point_of[shape.indices[t + 2]]};
        // A triangle with two corners at one point (a sphere's pole) covers nothing.
        if (p[0] == p[1] || p[1] == p[2] || p[2] == p[0]) continue;
        for (int e = 0; e < 3; ++e) ++directed[{p[e], p[(e + 1) % 3]}];
      }
      // Closed means that each directed edge occurs once and its reverse once. The plane fails:
      // its diagonal runs both ways, but its outer edges have no partner.
      bool closed = !directed.empty();
      for (const auto& [edge, count] : directed) {
        auto back = directed.find({edge.second, edge.first});
        closed = closed && count == 1 && back != directed.end() && back->second == 1;
      }
      out[n] = {lo, hi, closed};
    }
    return out;
  }();
  // An id beyond the list is the cube, as in shape_mesh.
  return boxes[id < shape_count ? id : 0];
}

}  // namespace zub::render
