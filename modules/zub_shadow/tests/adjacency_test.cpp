/*
 * Feeds small hand-made meshes to build_adjacency and index grids to grid_triangles, then compares
 * the results with counts worked out by hand. The meshes cover closed, open, flipped, overshared
 * and degenerate triangles, and each expected report is checked together with the edge records and
 * the surviving triangle list, so the three cannot drift apart. Later tests pin down what totals
 * cannot show: record order and direction, the bounds, and how coordinates round when welded.
 */
#include "zub/shadow/adjacency.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zub::shadow {
namespace {

// A unit cube with every corner stored once per face (24 vertices), wound
// counter-clockwise seen from outside.
struct Mesh {
  std::vector<Vec3> positions;
  std::vector<uint32_t> indices;
};
Mesh cube24() {
  Mesh m;
  const Vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& normal : n) {
    // The helper axis must not be parallel to the normal, or the cross product below would be
    // zero. The two y faces therefore take x, the other four y.
    Vec3 u = std::fabs(normal.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 v = cross(normal, u);
    // Read before the pushes, so the face's corners are base to base + 3, in order around its rim.
    uint32_t base = static_cast<uint32_t>(m.positions.size());
    for (auto [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
      m.positions.push_back((normal + u * float(a) + v * float(b)) * 0.5f);
    // u x v = normal? pick the winding that faces out
    bool out = dot(cross(u, v), normal) > 0;
    if (out) m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    else m.indices.insert(m.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
  }
  return m;
}

size_t two_sided(const Adjacency& a) {
  size_t n = 0;
  for (const AdjacencyEdge& e : a.edges) n += e.other_face != NO_FACE;
  return n;
}

TEST(Adjacency, ClassifiesEdgesOfSmallMeshes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The first four points form a unit square. Points 4 and 5 lie off its plane, so they can put a
  // third and fourth face on the diagonal 0-2.
  const std::vector<Vec3> quad{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 0.5f, -1}};
  struct Case {
    const char* name;
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;
    AdjacencyReport report;
    size_t edges;
    size_t two_sided;
  };
  const Mesh cube = cube24();
  // The cube's 12 triangles have 36 sides, which pair into 18 edges, and its 24 corners weld to 8.
  // Sides that cannot pair each keep a record: a flipped neighbour gives 3 + 3 = 6, three faces on
  // one edge give 9.
  const Case cases[] = {
      {"closed cube", cube.positions, cube.indices, {12, 0, 0, 0, 0, 8}, 18, 18},
      {"one triangle", quad, {0, 1, 2}, {1, 0, 3, 0, 0, 3}, 3, 0},
      {"pair wound alike", quad, {0, 1, 2, 0, 2, 3}, {2, 0, 4, 0, 0, 4}, 5, 1},
      {"pair, one flipped", quad, {0, 1, 2, 0, 3, 2}, {2, 0, 6, 0, 1, 4}, 6, 0},
      {"three on an edge", quad, {0, 1, 2, 0, 2, 3, 0, 2, 4}, {3, 0, 9, 1, 0, 5}, 9, 0},
      {"four on an edge", quad, {0, 1, 2, 0, 2, 3, 0, 2, 4, 0, 2, 5}, {4, 0, 12, 2, 0, 6}, 12, 0},
      {"index past the end", quad, {0, 1, 9}, {1, 1, 0, 0, 0, 0}, 0, 0},
      {"NaN corner", {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}}, {0, 1, 2}, {1, 1, 0, 0, 0, 0}, 0, 0},
      {"two corners welded", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {0, 1, 2}, {1, 1, 0, 0, 0, 2}, 0, 0},
      {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2}, {1, 1, 0, 0, 0, 3}, 0, 0},
      {"trailing indices", quad, {0, 1, 2, 3, 0, 2, 5}, {2, 0, 4, 0, 0, 4}, 5, 1},
      {"all non-finite", {{nan, 0, 0}, {0, nan, 0}}, {0, 1, 0, 1}, {1, 1, 0, 0, 0, 0}, 0, 0},
      {"empty", quad, {}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Adjacency a = build_adjacency(c.positions, c.indices);
    EXPECT_EQ(a.report, c.report) << to_string(a.report);
    EXPECT_EQ(a.edges.size(), c.edges);
    EXPECT_EQ(two_sided(a), c.two_sided);
    EXPECT_EQ(a.triangles.size(), size_t{c.report.input_triangles - c.report.degenerate_triangles} * 3);
  }
}

TEST(Adjacency, ManifoldRecordFollowsTheLowerFaceAndSortedKeys) {
  const std::vector<Vec3> quad{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Face 0 runs 2 to 0 along the diagonal and face 1 runs 0 to 2. The shared record is {2, 0, 0,
  // 1}, so it keeps face 0's direction.
  Adjacency a = build_adjacency(quad, std::vector<uint32_t>{0, 1, 2, 0, 2, 3});
  // welded ids 0..3 in first-seen order; keys (0,1) (0,2) (0,3) (1,2) (2,3)
  const std::vector<AdjacencyEdge> expected{
      {0, 1, 0, NO_FACE}, {2, 0, 0, 1}, {3, 0, 1, NO_FACE}, {1, 2, 0, NO_FACE}, {2, 3, 1, NO_FACE}};
  EXPECT_EQ(a.edges, expected);
}

TEST(Adjacency, BoundsIncludeTrailingIndexAndSkipBadOnes) {
  const std::vector<Vec3> p{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-5, 7, 2}};
  // Five indices make one triangle. Index 3 belongs to none but still stretches the bounds, while
  // 99 is past the end and is ignored.
  Adjacency a = build_adjacency(p, std::vector<uint32_t>{0, 1, 2, 3, 99});
  EXPECT_EQ(a.report.input_triangles, 1u);
  EXPECT_EQ(a.bounds_min, (Vec3{-5, 0, 0}));
  EXPECT_EQ(a.bounds_max, (Vec3{1, 7, 2}));
}

TEST(Adjacency, WeldIsByRoundedCoordinatesNotDistance) {
  // extent 1: cell 1e-6; 0.49e-6 and 0.51e-6 round to cells 0 and 1.
  const std::vector<Vec3> p{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.49e-6f, 0, 0}, {0.51e-6f, 0, 0}};
  // The second triangle reuses corners 1 and 2, so the count depends on whether its first corner
  // falls into the origin's cell.
  EXPECT_EQ(build_adjacency(p, std::vector<uint32_t>{0, 1, 2, 3, 1, 2}).report.welded_vertices, 3u);
  EXPECT_EQ(build_adjacency(p, std::vector<uint32_t>{0, 1, 2, 4, 1, 2}).report.welded_vertices, 4u);
}

TEST(GridTriangles, SamplesLinesByStep) {
  struct Case {
    uint32_t resolution, step;
    size_t triangles;
  };
  for (Case c : {Case{5, 2, 8}, Case{6, 2, 18}, Case{1, 1, 0}, Case{0, 3, 0}, Case{4, 1, 18}, Case{4, 9, 2}}) {
    SCOPED_TRACE(testing::Message() << c.resolution << " step " << c.step);
    EXPECT_EQ(grid_triangles(c.resolution, c.step).size(), c.triangles * 3);
  }
  // A step of 0 acts as 1.
  EXPECT_EQ(grid_triangles(5, 0), grid_triangles(5, 1));
  // resolution 6, step 2: lines 0, 2, 4, 5; the last cell spans rows 4..5.
  std::vector<uint32_t> g = grid_triangles(6, 2);
  // Vertex numbers are row * 6 + column, so 12 is row 2, column 0.
  EXPECT_EQ(std::vector<uint32_t>(g.begin(), g.begin() + 6), (std::vector<uint32_t>{0, 12, 2, 2, 12, 14}));
  EXPECT_EQ(std::vector<uint32_t>(g.end() - 6, g.end()), (std::vector<uint32_t>{28, 34, 29, 29, 34, 35}));
}

}  // namespace
}  // namespace zub::shadow
