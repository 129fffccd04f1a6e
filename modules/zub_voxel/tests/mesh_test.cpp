// Chunk meshing: culled faces, winding, occlusion levels, tints and glow.
#include <gtest/gtest.h>

#include <cmath>

#include "zub/voxel/blocks.hpp"
#include "zub/voxel/noise.hpp"

using namespace zub;
using namespace zub::voxel;

namespace {

// The fill covers the one-cell border too, so a test starts with vacuum in the neighbouring chunks
// as well.
PaddedBlocks empty() {
  PaddedBlocks p;
  p.fill(block::Vacuum);
  return p;
}
// Coordinates run from -1 to 16: 0 to 15 is the chunk itself, while -1 and 16 are the touching
// cells of its neighbours.
void put(PaddedBlocks& p, int x, int y, int z, BlockKind k) { p[padded_index(x, y, z)] = k; }

// A face is two triangles with no shared vertices, hence six per face.
std::size_t faces(const ChunkMesh& m) { return m.vertices.size() / 6; }

}  // namespace

TEST(MeshChunk, FaceCountsFollowTheNeighbours) {
  // The fill functions capture nothing, so they convert to plain function pointers; each one edits
  // a volume that starts empty.
  struct Row {
    const char* what;
    void (*fill)(PaddedBlocks&);
    std::size_t faces;
  };
  const Row rows[] = {
      {"empty", [](PaddedBlocks&) {}, 0},
      {"only the border is solid", [](PaddedBlocks& p) {
         // Border cells can hide faces but never produce them, so this 18 by 18 wall beside an
         // empty chunk gives zero.
         for (int i = 0; i < 18; ++i)
           for (int j = 0; j < 18; ++j) put(p, -1, i - 1, j - 1, block::Basalt);
       }, 0},
      {"one block", [](PaddedBlocks& p) { put(p, 5, 5, 5, block::Basalt); }, 6},
      {"two neighbours share no face", [](PaddedBlocks& p) {
         // Two blocks have 12 faces and lose the touching pair, leaving 10; differing kinds hide
         // each other just the same.
         put(p, 5, 5, 5, block::Basalt);
         put(p, 6, 5, 5, block::Ice);
       }, 10},
      {"diagonal pair keeps all faces", [](PaddedBlocks& p) {
         // These blocks meet only along an edge, so no face is covered.
         put(p, 5, 5, 5, block::Basalt);
         put(p, 6, 6, 5, block::Ice);
       }, 12},
      {"block on the border, neighbour chunk empty", [](PaddedBlocks& p) { put(p, 15, 0, 0, block::Basalt); }, 6},
      {"block on the border, neighbour chunk solid there", [](PaddedBlocks& p) {
         // Cell x = 16 belongs to the next chunk: it hides the +x face here and adds none of its
         // own.
         put(p, 15, 0, 0, block::Basalt);
         put(p, 16, 0, 0, block::Regolith);
       }, 5},
      {"full chunk, empty border", [](PaddedBlocks& p) {
         // Only the outer shell shows: six sides of 16 * 16 = 256 faces, 1536 in total.
         for (int y = 0; y < 16; ++y)
           for (int z = 0; z < 16; ++z)
             for (int x = 0; x < 16; ++x) put(p, x, y, z, block::Basalt);
       }, 6 * 256},
      {"full chunk, solid border", [](PaddedBlocks& p) { p.fill(block::Basalt); }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PaddedBlocks p = empty();
    row.fill(p);
    ChunkMesh m = mesh_chunk(p, {0, 0, 0});
    EXPECT_EQ(m.vertices.size() % 6, 0u);
    EXPECT_EQ(m.colors.size(), m.vertices.size());
    EXPECT_EQ(faces(m), row.faces);
  }
}

TEST(MeshChunk, TrianglesWindOutwardsInFaceOrder) {
  PaddedBlocks p = empty();
  put(p, 3, 4, 5, block::Basalt);
  // The second argument is the chunk's origin in blocks. Positions stay local all the same, as the
  // corner checks below expect x 3 to 4 rather than 19 to 20.
  ChunkMesh m = mesh_chunk(p, {16, 0, -32});
  ASSERT_EQ(m.vertices.size(), 36u);
  // This order is relied on elsewhere: two x faces of six vertices each come first, so +y starts
  // at index 12.
  const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.vertices[f * 6].normal[i], normals[f][i]) << f;
    for (int tri = 0; tri < 2; ++tri) {
      auto v = [&](int k) {
        const auto& q = m.vertices[f * 6 + tri * 3 + k].position;
        return Vec3{q[0], q[1], q[2]};
      };
      // The cross product of two edges points to the side from which the triangle runs
      // counter-clockwise. Testing both halves catches a quad with one triangle turned over.
      Vec3 c = cross(v(1) - v(0), v(2) - v(0));
      EXPECT_GT(dot(c, {normals[f][0], normals[f][1], normals[f][2]}), 0.0f) << f;
    }
  }
  // Every corner lies on the block's unit cube.
  for (const ChunkVertex& v : m.vertices) {
    EXPECT_TRUE(v.position[0] == 3 || v.position[0] == 4);
    EXPECT_TRUE(v.position[1] == 4 || v.position[1] == 5);
    EXPECT_TRUE(v.position[2] == 5 || v.position[2] == 6);
  }
  // Isolated: all corners at level 3, so every vertex has the block colour.
  for (const Vec3& c : m.colors) EXPECT_EQ(c, m.colors[0]);
}

TEST(MeshChunk, OcclusionDarkensCornersAndPicksTheBrighterDiagonal) {
  // A floor block; its top face sees side blocks in the cells above its neighbours.
  PaddedBlocks p = empty();
  put(p, 5, 5, 5, block::Basalt);
  ChunkMesh lone = mesh_chunk(p, {0, 0, 0});
  // With no neighbours this colour holds the block's tint but no shading, so the ratio taken at
  // the end is pure occlusion.
  const Vec3 base = lone.colors[12];  // first vertex of +y
  // Solid at -z and -x next to the cell above: top-face corner 0 ((du,dv) = (0,0), u = z, v = x) is level 0.
  put(p, 5, 6, 4, block::Basalt);
  // Both added blocks touch the floor block only along edges, so they hide none of its faces and
  // its vertex offsets stay the same.
  put(p, 4, 6, 5, block::Basalt);
  ChunkMesh m = mesh_chunk(p, {0, 0, 0});
  // The +y face of the floor block comes right after its +-x faces.
  std::size_t top = 12;
  ASSERT_EQ(m.vertices[top].normal[1], 1.0f);
  // Levels 0,2,3,2: 0 + 3 < 2 + 2 flips the order to 1,2,3,1,3,0.
  const float want_first[3] = {5, 6, 6};  // corner 1: du = 1 on z
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.vertices[top].position[i], want_first[i]);
  const Vec3 darkest = m.colors[top + 5];  // corner 0, last in the flipped order
  // Level 0 multiplies the colour by 0.42; the tint cancels because the block has not moved.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(darkest[i], base[i] * 0.42f);
}

TEST(MeshChunk, GlowingKindsAreUnshadedAndScaled) {
  PaddedBlocks p = empty();
  put(p, 5, 5, 5, block::Lamp);
  // The same two side blocks darken a corner in the occlusion test, so equal colours here show
  // that a lamp ignores them.
  put(p, 5, 6, 4, block::Basalt);
  put(p, 4, 6, 5, block::Basalt);
  ChunkMesh m = mesh_chunk(p, {0, 0, 0});
  auto lin = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
  // The lamp's sRGB colour is made linear, then multiplied by 4, so red comes out at about 4; no
  // position tint is applied either.
  const Vec3 want{lin(1.0f) * 4.0f, lin(0.8f) * 4.0f, lin(0.52f) * 4.0f};
  for (std::size_t i = 0; i < 36; ++i) EXPECT_EQ(m.colors[i], want) << i;
  EXPECT_TRUE(is_glowing(block::Lamp));
  EXPECT_TRUE(is_glowing(block::VoidCrystal));
  EXPECT_FALSE(is_glowing(block::Basalt));
  EXPECT_FALSE(is_glowing(block::CobaltOre));
}

TEST(MeshChunk, TintDependsOnWorldPositionOnly) {
  PaddedBlocks p = empty();
  put(p, 2, 2, 2, block::Regolith);
  ChunkMesh a = mesh_chunk(p, {0, 0, 0});
  ChunkMesh b = mesh_chunk(p, {0, 0, 0});
  ChunkMesh c = mesh_chunk(p, {16, 0, 0});
  EXPECT_EQ(a.colors[0], b.colors[0]);
  EXPECT_NE(a.colors[0], c.colors[0]);
  // World x is 16 + 2 = 18. The unit value lies in [0, 1), so the factor runs from 0.9 to just
  // under 1.1.
  float f = ((unit_float(lattice_hash(0x51AB, 18, 2, 2)) - 0.5f) * 2.0f) * 0.1f + 1.0f;
  // Red at 0.46 is above the sRGB threshold of 0.04045, so the power branch alone is enough.
  float lin_r = std::pow((0.46f + 0.055f) / 1.055f, 2.4f);
  EXPECT_FLOAT_EQ(c.colors[0].x, lin_r * f);
}
