#pragma once
// Bullet's heightfield with a min/max pyramid over its cells, and the collision
// algorithm that answers convex shapes against it from the height grid.
//
// Bullet meets a convex shape and a heightfield triangle by triangle: every triangle
// under the shape's bounds gets a GJK (and, when penetrating, an EPA) run. A shape
// much larger than a cell covers thousands to millions of triangles, so one pair can
// cost seconds per step. Here a trigger gets an exact overlap answer by descending the
// pyramid (stopping at the first touch), and a large solid shape a bounded set of
// contacts taken from the grid; small solid shapes keep Bullet's own contacts.

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <cstdint>
#include <vector>

class btCollisionDispatcher;
class btConvexShape;

namespace zub::collider::engine {

class TerrainShape final : public btHeightfieldTerrainShape {
 public:
  // `heights` (n * n samples, row along z) must outlive the shape.
  TerrainShape(int n, const float* heights, float min_h, float max_h);

  // A contact with the ground in the shape's own frame: `point` on the ground surface,
  // `normal` out of the ground, `depth` > 0 how far the convex reaches below it.
  struct Contact {
    btVector3 point;
    btVector3 normal;
    float depth;
  };

  // Whether the convex (placed by `convex_in_shape`, in this shape's frame) meets a triangle.
  bool overlaps(const btConvexShape& convex, const btTransform& convex_in_shape) const;
  // Number of cells under the convex's bounds (0 when it is off the grid).
  std::uint64_t cells_under(const btConvexShape& convex, const btTransform& convex_in_shape) const;
  // Bounded contacts of a convex against the ground: at most blocks_per_side² ground
  // points plus the convex's own corners.
  void contacts(const btConvexShape& convex, const btTransform& convex_in_shape, std::vector<Contact>& out) const;

  // Vertex (c, r) in the shape's frame, as Bullet's getVertex gives it.
  btVector3 vertex(int c, int r) const;

  static constexpr int blocks_per_side = 16;

 private:
  struct Range {
    float lo, hi;
  };
  struct CellRect {
    int c0, c1, r0, r1;  // inclusive cell ranges
  };
  bool cell_rect(const btVector3& lo, const btVector3& hi, CellRect& rect) const;
  float height(int c, int r) const { return heights_[static_cast<std::size_t>(r) * n_ + c]; }
  float y_of(float h) const { return (h - mid_) * m_localScaling.y(); }
  float x_of(int c) const { return (static_cast<float>(c) - half_) * m_localScaling.x(); }
  float z_of(int r) const { return (static_cast<float>(r) - half_) * m_localScaling.z(); }
  Range node_range(int level, int i, int j) const;
  int level_size(int level) const { return (cells_ + (1 << level) - 1) >> level; }
  bool overlap_node(const btConvexShape& convex, const btTransform& t, const btTransform& inv, const btVector3& lo,
                    const btVector3& hi, const CellRect& rect, int level, int i, int j) const;
  // Highest vertex (lowest when the height scale is negative) of a node within `rect`.
  void top_vertex(const CellRect& rect, int level, int i, int j, int& c, int& r) const;
  // Ground height and triangle normal under (x, z) of the shape's frame; false off the grid.
  bool surface_at(float x, float z, float& y, btVector3& normal) const;

  int n_;
  int cells_;  // n - 1
  float half_;
  float mid_;
  const float* heights_;
  // levels_[l - 1][j * level_size(l) + i]: height range of the 2^l x 2^l cells of node (i, j).
  std::vector<std::vector<Range>> levels_;
};

// Routes convex-against-heightfield pairs through the grid algorithm.
void register_terrain_contacts(btCollisionDispatcher& dispatcher);

}  // namespace zub::collider::engine
