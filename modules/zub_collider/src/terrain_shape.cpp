/*
 * Collides Bullet's convex shapes with a square heightfield whose lowest and highest heights are
 * kept in a pyramid of ever coarser nodes. The pyramid is built once in the constructor, and both
 * the overlap test and the choice of contact points descend it, in the terrain's own frame.
 * register_terrain_contacts hooks a factory into the dispatcher for both body orders, and the
 * factory makes one algorithm per pair. On each call the algorithm either hands a small solid pair
 * to Bullet, reports a single point for a sensor, or turns the grid's contacts into manifold
 * points in world space.
 */
#include "terrain_shape.hpp"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>

namespace zub::collider::engine {
namespace {

// Solid pairs over at most this many cells keep Bullet's per-triangle contacts
// (about 4 microseconds a triangle); larger ones are answered from the grid.
constexpr std::uint64_t bullet_cell_limit = 64;

// True when the two convex shapes (with their margins) meet.
bool touches(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb) {
  btGjkEpaSolver2::sResults res;
  btVector3 guess = tb.getOrigin() - ta.getOrigin();
  // GJK needs a non-zero start direction, so shapes with coinciding origins get an arbitrary axis.
  if (guess.length2() < 1e-12f) guess = btVector3(1, 0, 0);
  // Distance works on the shapes without margins: false means the cores overlap.
  if (!btGjkEpaSolver2::Distance(&a, ta, &b, tb, guess, res)) return true;
  // The distance is between the cores, so the margins are added back here. A sphere of radius 0.5
  // is a point with margin 0.5: a zero-margin triangle 0.4 from its centre touches it, one at 0.6
  // does not.
  return res.distance <= a.getMargin() + b.getMargin();
}

// Point (in the convex's own frame) inside one of the engine's convex shapes; false
// for a shape it does not know, which only costs the containment shortcut.
bool contains(const btConvexShape& s, const btVector3& p) {
  switch (s.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      btVector3 h = static_cast<const btBoxShape&>(s).getHalfExtentsWithMargin();
      return std::abs(p.x()) <= h.x() && std::abs(p.y()) <= h.y() && std::abs(p.z()) <= h.z();
    }
    case SPHERE_SHAPE_PROXYTYPE: {
      float r = static_cast<const btSphereShape&>(s).getRadius();
      return p.length2() <= r * r;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      auto& c = static_cast<const btCapsuleShape&>(s);
      if (c.getUpAxis() != 1) return false;
      // The nearest point on the capsule's axis segment. With half height 1 and radius 0.5, a
      // point at y = 1.3 clamps to 1 and is left 0.3 from the axis end, so it is inside.
      float y = std::clamp(p.y(), -c.getHalfHeight(), c.getHalfHeight());
      float r = c.getRadius();
      return btVector3(p.x(), p.y() - y, p.z()).length2() <= r * r;
    }
    case CYLINDER_SHAPE_PROXYTYPE: {
      auto& c = static_cast<const btCylinderShape&>(s);
      if (c.getUpAxis() != 1) return false;
      btVector3 h = c.getHalfExtentsWithMargin();
      return std::abs(p.y()) <= h.y() && p.x() * p.x() + p.z() * p.z() <= h.x() * h.x();
    }
    default:
      return false;
  }
}

// For a point inside one of the engine's convex shapes (its own frame): the shortest way
// out, as the outward normal of the surface it leaves through and the distance to it.
bool way_out(const btConvexShape& s, const btVector3& p, btVector3& normal, float& depth) {
  auto radial = [&](const btVector3& from_axis, float radius) {
    float len = from_axis.length();
    depth = radius - len;
    // A point on the axis has no outward direction of its own; down is used instead of dividing by
    // a length near zero.
    normal = len > 1e-6f ? from_axis / len : btVector3(0, -1, 0);
    return depth >= 0;
  };
  switch (s.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      btVector3 h = static_cast<const btBoxShape&>(s).getHalfExtentsWithMargin();
      depth = INFINITY;
      for (int k = 0; k < 3; ++k) {
        for (float side : {-1.0f, 1.0f}) {
          // Distance to the face on this side, negative when the point lies beyond it, which makes
          // the final test fail. With half extents (2, 1, 2) and p = (0.5, -0.8, 0) the bottom
          // face wins: 1 - 0.8 = 0.2, normal (0, -1, 0).
          float d = h[k] - side * p[k];
          if (d < depth) {
            depth = d;
            normal = btVector3(0, 0, 0);
            normal[k] = side;
          }
        }
      }
      return depth >= 0;
    }
    case SPHERE_SHAPE_PROXYTYPE:
      return radial(p, static_cast<const btSphereShape&>(s).getRadius());
    case CAPSULE_SHAPE_PROXYTYPE: {
      auto& c = static_cast<const btCapsuleShape&>(s);
      if (c.getUpAxis() != 1) return false;
      float y = std::clamp(p.y(), -c.getHalfHeight(), c.getHalfHeight());
      return radial(btVector3(p.x(), p.y() - y, p.z()), c.getRadius());
    }
    case CYLINDER_SHAPE_PROXYTYPE: {
      auto& c = static_cast<const btCylinderShape&>(s);
      if (c.getUpAxis() != 1) return false;
      btVector3 h = c.getHalfExtentsWithMargin();
      if (!radial(btVector3(p.x(), 0, p.z()), h.x())) return false;
      // radial has already set depth and normal for the curved wall; a cap replaces them only when
      // it is nearer. Beyond a cap the distance is negative, so the result is false.
      for (float side : {-1.0f, 1.0f}) {
        float d = h.y() - side * p.y();
        if (d < depth) depth = d, normal = btVector3(0, side, 0);
      }
      return depth >= 0;
    }
    default:
      return false;
  }
}

}  // namespace

// The base class keeps the pointer to the heights rather than a copy, so the array must outlive
// the shape. The ranges are taken from the heights as they stand now. Grid coordinates run from 0
// to cells_ and half_ centres them on the origin: 5 vertices a side give 4 cells and an offset of
// 2.
TerrainShape::TerrainShape(int n, const float* heights, float min_h, float max_h)
    : btHeightfieldTerrainShape(n, n, heights, min_h, max_h, 1, false),
      n_(n),
      cells_(n - 1),
      half_(static_cast<float>(n - 1) * 0.5f),
      mid_((min_h + max_h) * 0.5f),
      heights_(heights) {
  // Level 1 from the vertices, every further level from the one below.
  for (int level = 1; level_size(level - 1) > 1; ++level) {
    int size = level_size(level);
    std::vector<Range> ranges(static_cast<std::size_t>(size) * size);
    for (int j = 0; j < size; ++j) {
      for (int i = 0; i < size; ++i) {
        Range r{INFINITY, -INFINITY};
        if (level == 1) {
          // A level 1 node covers 2 x 2 cells and therefore 3 x 3 vertices, sharing its border
          // with its neighbours. The last vertex index is cells_, so with 3 cells node 1 reads
          // only vertices 2 and 3.
          for (int v = 2 * j; v <= std::min(2 * j + 2, cells_); ++v)
            for (int u = 2 * i; u <= std::min(2 * i + 2, cells_); ++u) {
              r.lo = std::min(r.lo, height(u, v));
              r.hi = std::max(r.hi, height(u, v));
            }
        } else {
          int below = level_size(level - 1);
          // levels_[0] holds level 1, because level 0 is not stored; the level below this one is
          // therefore at level - 2.
          const std::vector<Range>& child = levels_[level - 2];
          for (int v = 2 * j; v <= std::min(2 * j + 1, below - 1); ++v)
            for (int u = 2 * i; u <= std::min(2 * i + 1, below - 1); ++u) {
              r.lo = std::min(r.lo, child[static_cast<std::size_t>(v) * below + u].lo);
              r.hi = std::max(r.hi, child[static_cast<std::size_t>(v) * below + u].hi);
            }
        }
        ranges[static_cast<std::size_t>(j) * size + i] = r;
      }
    }
    levels_.push_back(std::move(ranges));
  }
}

btVector3 TerrainShape::vertex(int c, int r) const { return {x_of(c), y_of(height(c, r)), z_of(r)}; }

// Gives raw heights, before scaling and centring. Level 0 is a single cell and is worked out from
// its four corners on demand. Callers that convert with y_of must expect the ends to change places
// under a negative y scale.
TerrainShape::Range TerrainShape::node_range(int level, int i, int j) const {
  if (level == 0) {
    float a = height(i, j), b = height(i + 1, j), c = height(i, j + 1), d = height(i + 1, j + 1);
    return {std::min({a, b, c, d}), std::max({a, b, c, d})};
  }
  return levels_[level - 1][static_cast<std::size_t>(j) * level_size(level) + i];
}

// Turns a box in the terrain's frame into an inclusive range of cells. With 4 cells at scale 1, x
// from -0.5 to 1.2 becomes 1.5 to 3.2 in grid units, hence cells 1 to 3. The x and z scales must
// be positive, or u0 > u1 finds nothing. rect is already written when the height test at the end
// returns false.
bool TerrainShape::cell_rect(const btVector3& lo, const btVector3& hi, CellRect& rect) const {
  const btVector3& s = m_localScaling;
  float u0 = lo.x() / s.x() + half_, u1 = hi.x() / s.x() + half_;
  float v0 = lo.z() / s.z() + half_, v1 = hi.z() / s.z() + half_;
  float cells = static_cast<float>(cells_);
  // Written so that a NaN bound finds no cells.
  if (!(u0 <= cells && u1 >= 0 && v0 <= cells && v1 >= 0 && u0 <= u1 && v0 <= v1)) return false;
  // Clamping comes before the cast because converting an out-of-range float to int is undefined.
  // The outer min puts a bound lying exactly on the far edge into the last cell.
  auto cell = [&](float u) { return std::min(static_cast<int>(std::floor(std::clamp(u, 0.0f, cells))), cells_ - 1); };
  rect = {cell(u0), cell(u1), cell(v0), cell(v1)};
  float y0 = y_of(m_minHeight), y1 = y_of(m_maxHeight);
  if (y0 > y1) std::swap(y0, y1);
  return hi.y() >= y0 && lo.y() <= y1;
}

// Counts the cells under the bounding box, not under the shape itself, so a tilted shape counts
// high. Zero means that the box misses the terrain.
std::uint64_t TerrainShape::cells_under(const btConvexShape& convex, const btTransform& t) const {
  btVector3 lo, hi;
  convex.getAabb(t, lo, hi);
  CellRect rect;
  if (!cell_rect(lo, hi, rect)) return 0;
  return std::uint64_t(rect.c1 - rect.c0 + 1) * std::uint64_t(rect.r1 - rect.r0 + 1);
}

// Tests against the surface only: a shape wholly below the ground, touching no triangle, does not
// overlap. The descent starts at the pyramid's single top node, which is level 0 when the grid has
// one cell.
bool TerrainShape::overlaps(const btConvexShape& convex, const btTransform& t) const {
  btVector3 lo, hi;
  convex.getAabb(t, lo, hi);
  CellRect rect;
  if (!cell_rect(lo, hi, rect)) return false;
  int top = static_cast<int>(levels_.size());
  return overlap_node(convex, t, t.inverse(), lo, hi, rect, top, 0, 0);
}

// Rejects a node by the cheap tests first: cell indices, then bounding boxes, then the convex
// against the node's box. What remains is accepted if the node lies inside the convex, and
// otherwise is split into children or, at level 0, triangles.
bool TerrainShape::overlap_node(const btConvexShape& convex, const btTransform& t, const btTransform& inv,
                                const btVector3& lo, const btVector3& hi, const CellRect& rect, int level, int i,
                                int j) const {
  int size = level_size(level);
  if (i >= size || j >= size) return false;
  // The cells this node covers, both ends included: node 1 of level 2 spans cells 4 to 7, cut off
  // at the grid's last cell.
  int c0 = i << level, c1 = std::min(((i + 1) << level) - 1, cells_ - 1);
  int r0 = j << level, r1 = std::min(((j + 1) << level) - 1, cells_ - 1);
  if (c1 < rect.c0 || c0 > rect.c1 || r1 < rect.r0 || r0 > rect.r1) return false;
  Range range = node_range(level, i, j);
  float y0 = y_of(range.lo), y1 = y_of(range.hi);
  if (y0 > y1) std::swap(y0, y1);
  btVector3 box_lo(x_of(c0), y0, z_of(r0)), box_hi(x_of(c1 + 1), y1, z_of(r1 + 1));
  if (box_hi.y() < lo.y() || box_lo.y() > hi.y() || box_hi.x() < lo.x() || box_lo.x() > hi.x() ||
      box_hi.z() < lo.z() || box_lo.z() > hi.z())
    return false;

  btVector3 centre = (box_lo + box_hi) * 0.5f;
  btVector3 half = (box_hi - box_lo) * 0.5f;
  if (level > 0) {
    // The padding gives a perfectly flat node some thickness. It only enlarges the box, so at
    // worst it costs a needless descent and does not lose a hit.
    btBoxShape box(half.absolute() + btVector3(1e-5f, 1e-5f, 1e-5f));
    box.setMargin(0);
    if (!touches(convex, t, box, btTransform(btMatrix3x3::getIdentity(), centre))) return false;
  }
  // A node inside the convex holds at least one cell, all of whose triangles meet it.
  bool inside = true;
  // The shape is convex, so eight corners inside mean that the whole box is inside. The bits of k
  // choose the high or low end on x, y and z: k = 5 is high x, low y, high z.
  for (int k = 0; k < 8 && inside; ++k) {
    btVector3 corner(k & 1 ? box_hi.x() : box_lo.x(), k & 2 ? box_hi.y() : box_lo.y(), k & 4 ? box_hi.z() : box_lo.z());
    inside = contains(convex, inv * corner);
  }
  if (inside) return true;

  if (level == 0) {
    // Bullet's split of a cell: the diagonal runs from (c + 1, r) to (c, r + 1).
    btVector3 a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i, j + 1), d = vertex(i + 1, j + 1);
    btTriangleShape first(a, c, b), second(b, c, d);
    first.setMargin(0);
    second.setMargin(0);
    return touches(convex, t, first, btTransform::getIdentity()) ||
           touches(convex, t, second, btTransform::getIdentity());
  }
  // The low bit of k steps in x and the high bit in z. Where a level has an odd size some children
  // do not exist; the size check at the top turns them away.
  for (int k = 0; k < 4; ++k)
    if (overlap_node(convex, t, inv, lo, hi, rect, level - 1, 2 * i + (k & 1), 2 * j + (k >> 1))) return true;
  return false;
}

// Follows the child with the highest peak down to a single cell, then takes that cell's highest
// corner. Children outside rect are skipped, so the node passed in must share at least one cell
// with rect.
void TerrainShape::top_vertex(const CellRect& rect, int level, int i, int j, int& c, int& r) const {
  bool up = m_localScaling.y() >= 0;
  while (level > 0) {
    int below = level_size(level - 1);
    int best_i = -1, best_j = -1;
    float best = 0;
    for (int k = 0; k < 4; ++k) {
      int ci = 2 * i + (k & 1), cj = 2 * j + (k >> 1);
      if (ci >= below || cj >= below) continue;
      int span = 1 << (level - 1);
      int c0 = ci * span, c1 = std::min((ci + 1) * span - 1, cells_ - 1);
      int r0 = cj * span, r1 = std::min((cj + 1) * span - 1, cells_ - 1);
      if (c1 < rect.c0 || c0 > rect.c1 || r1 < rect.r0 || r0 > rect.r1) continue;
      Range range = node_range(level - 1, ci, cj);
      // Under a negative y scale the lowest raw height is the top of the ground; negating it lets
      // one comparison serve both cases.
      float v = up ? range.hi : -range.lo;
      // The first usable child is taken whatever its value, since v can be below the initial 0.
      if (best_i < 0 || v > best) best_i = ci, best_j = cj, best = v;
    }
    if (best_i < 0) break;
    i = best_i, j = best_j, --level;
  }
  c = i, r = j;
  float best = up ? height(i, j) : -height(i, j);
  for (int k = 1; k < 4; ++k) {
    int u = i + (k & 1), v = j + (k >> 1);
    float h = up ? height(u, v) : -height(u, v);
    if (h > best) best = h, c = u, r = v;
  }
}

bool TerrainShape::surface_at(float x, float z, float& y, btVector3& normal) const {
  float u = x / m_localScaling.x() + half_, v = z / m_localScaling.z() + half_;
  float cells = static_cast<float>(cells_);
  if (!(u >= 0 && u <= cells && v >= 0 && v <= cells)) return false;
  // u equal to cells_ belongs to the last cell, with a fraction of 1. Truncation works as floor
  // here because negative values were refused above.
  int c = std::min(static_cast<int>(u), cells_ - 1), r = std::min(static_cast<int>(v), cells_ - 1);
  float fu = u - static_cast<float>(c), fv = v - static_cast<float>(r);
  btVector3 a = vertex(c, r), b = vertex(c + 1, r), cc = vertex(c, r + 1), d = vertex(c + 1, r + 1);
  btVector3 n;
  // Picks the triangle on this side of the diagonal, the same split that overlap_node uses. With
  // corner heights a = 0, b = 1, cc = 2, d = 5, the fractions (0.25, 0.5) give 0.25 + 1 = 1.25,
  // while (0.75, 0.5) use the other triangle: 5 - 0.75 - 2 = 2.25.
  if (fu + fv <= 1) {
    y = a.y() + fu * (b.y() - a.y()) + fv * (cc.y() - a.y());
    n = (cc - a).cross(b - a);
  } else {
    y = d.y() + (1 - fu) * (cc.y() - d.y()) + (1 - fv) * (b.y() - d.y());
    n = (b - d).cross(cc - d);
  }
  if (n.y() < 0) n = -n;
  normal = n.normalized();
  return true;
}

// Appends to out without clearing it. Points lie on the ground and normals point from the ground
// towards the convex, all in the terrain's frame. Two passes are needed because a peak can pierce
// a flat face while no corner is below ground, and a corner can sink into a slope between
// vertices.
void TerrainShape::contacts(const btConvexShape& convex, const btTransform& t, std::vector<Contact>& out) const {
  btVector3 lo, hi;
  convex.getAabb(t, lo, hi);
  CellRect rect;
  if (!cell_rect(lo, hi, rect)) return;
  btTransform inv = t.inverse();

  // Ground points inside the convex, each pushed out through the nearest surface of
  // the convex: a flat box over rough ground rests on the peaks along its own face
  // normal rather than being thrown sideways by steep ground normals.
  auto ground_point = [&](int c, int r) {
    btVector3 p = vertex(c, r);
    btVector3 out_normal;
    float depth;
    if (!way_out(convex, inv * p, out_normal, depth) || !(depth > 0)) return;
    // out_normal is how the ground point would leave the convex, so the convex itself must move
    // the opposite way. A peak 0.1 into the underside of an upright box leaves downwards and gives
    // an upward normal with depth 0.1.
    out.push_back({p, -(t.getBasis() * out_normal), depth});
  };
  int span = std::max(rect.c1 - rect.c0, rect.r1 - rect.r0) + 2;  // vertices along the longer side
  if (span <= blocks_per_side + 1) {
    for (int r = rect.r0; r <= rect.r1 + 1; ++r)
      for (int c = rect.c0; c <= rect.c1 + 1; ++c) ground_point(c, r);
  } else {
    // One point per pyramid node of the smallest level that keeps the count bounded:
    // the node's highest vertex, which a shape resting on the ground meets first.
    int level = 1;
    while (((span - 1) >> level) + 1 > blocks_per_side) ++level;
    level = std::min(level, static_cast<int>(levels_.size()));
    for (int j = rect.r0 >> level; j <= rect.r1 >> level; ++j)
      for (int i = rect.c0 >> level; i <= rect.c1 >> level; ++i) {
        int c, r;
        // Neighbouring nodes share their border vertices, so the same vertex can be picked twice.
        top_vertex(rect, level, i, j, c, r);
        ground_point(c, r);
      }
  }

  // The convex's own corners below the ground (a box), or its lowest point (the others).
  auto own_point = [&](const btVector3& p) {
    float ground;
    btVector3 n;
    if (!surface_at(p.x(), p.z(), ground, n) || !(p.y() < ground)) return;
    // Turns the vertical gap into the distance at right angles to the triangle's plane: a gap of 1
    // where n.y() is 0.5 gives 0.5. Moving p by that much along n puts the contact point on the
    // plane.
    float depth = (ground - p.y()) * n.y();
    out.push_back({p + n * depth, n, depth});
  };
  if (convex.getShapeType() == BOX_SHAPE_PROXYTYPE) {
    btVector3 h = static_cast<const btBoxShape&>(convex).getHalfExtentsWithMargin();
    for (int k = 0; k < 8; ++k)
      own_point(t * btVector3(k & 1 ? h.x() : -h.x(), k & 2 ? h.y() : -h.y(), k & 4 ? h.z() : -h.z()));
  } else {
    // The support function expects a direction in the convex's own frame; the transpose of a
    // rotation is its inverse, so this turns the terrain's down into that frame.
    own_point(t * convex.localGetSupportingVertex(t.getBasis().transpose() * btVector3(0, -1, 0)));
  }
}

namespace {

// Keeps two sources of contacts for one pair: its own manifold and a nested Bullet algorithm. The
// two can alternate as the pair moves, and whichever is not in use has to be emptied, or its old
// points would still reach the solver.
class TerrainAlgorithm final : public btActivatingCollisionAlgorithm {
 public:
  TerrainAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                   const btCollisionObjectWrapper* w1, bool swapped)
      : btActivatingCollisionAlgorithm(ci, w0, w1), swapped_(swapped) {}

  ~TerrainAlgorithm() override {
    if (manifold_) m_dispatcher->releaseManifold(manifold_);
    if (bullet_) {
      // The nested algorithm was built with placement new in the dispatcher's memory, so it is
      // destroyed by hand before that memory is given back.
      bullet_->~btCollisionAlgorithm();
      m_dispatcher->freeCollisionAlgorithm(bullet_);
    }
  }

  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                        const btDispatcherInfo& info, btManifoldResult* result) override {
    const btCollisionObjectWrapper* convex_wrap = swapped_ ? w1 : w0;
    const btCollisionObjectWrapper* ground_wrap = swapped_ ? w0 : w1;
    auto& convex = *static_cast<const btConvexShape*>(convex_wrap->getCollisionShape());
    auto& ground = *static_cast<const TerrainShape*>(ground_wrap->getCollisionShape());
    const btTransform& frame = ground_wrap->getWorldTransform();
    btTransform t = frame.inverseTimes(convex_wrap->getWorldTransform());
    // One body without contact response is enough to make the pair a sensor pair.
    bool sensor = !w0->getCollisionObject()->hasContactResponse() || !w1->getCollisionObject()->hasContactResponse();

    // A pair whose boxes miss each other counts zero cells and also goes this way, so Bullet's
    // algorithm clears its own outdated contacts.
    if (!sensor && ground.cells_under(convex, t) <= bullet_cell_limit) {
      if (manifold_) manifold_->clearManifold();
      if (!bullet_) {
        btCollisionAlgorithmConstructionInfo ci;
        ci.m_dispatcher1 = m_dispatcher;
        void* mem = m_dispatcher->allocateCollisionAlgorithm(sizeof(btConvexConcaveCollisionAlgorithm));
        bullet_ = new (mem) btConvexConcaveCollisionAlgorithm(ci, w0, w1, swapped_);
      }
      bullet_->processCollision(w0, w1, info, result);
      return;
    }

    // The nested algorithm is emptied but kept, ready for when the pair covers few cells again.
    if (bullet_) {
      btManifoldArray manifolds;
      bullet_->getAllContactManifolds(manifolds);
      for (int i = 0; i < manifolds.size(); ++i) manifolds[i]->clearManifold();
    }
    if (!manifold_) manifold_ = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
    // Has to come before any point is added, because addContactPoint writes to the manifold set
    // here.
    result->setPersistentManifold(manifold_);

    // The manifold's normal points from body 1 to body 0, its point lies on body 1.
    auto add = [&](const btVector3& ground_point, const btVector3& normal, float depth) {
      btVector3 n = frame.getBasis() * normal;
      btVector3 p = frame * ground_point;
      if (swapped_)
        result->addContactPoint(-n, p - n * depth, -depth);
      else
        result->addContactPoint(n, p, -depth);
    };

    if (sensor) {
      // An overlap is all a trigger reports: one point while touching.
      manifold_->clearManifold();
      // Only the presence of the point matters; the convex's origin and the upward normal are
      // placeholders. As the manifold was just cleared, no overlap leaves it empty.
      if (ground.overlaps(convex, t)) add(t.getOrigin(), btVector3(0, 1, 0), 0.0f);
      return;
    }
    contacts_.clear();
    ground.contacts(convex, t, contacts_);
    for (const TerrainShape::Contact& c : contacts_) add(c.point, c.normal, c.depth);
    // The manifold is not cleared on this path, so points persist between steps along with their
    // accumulated impulses. This call updates them and drops those that have separated or drifted.
    result->refreshContactPoints();
  }

  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    // A fraction of 1 means no impact within the step.
    return btScalar(1);
  }

  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (manifold_) manifolds.push_back(manifold_);
    if (bullet_) bullet_->getAllContactManifolds(manifolds);
  }

 private:
  bool swapped_;
  btPersistentManifold* manifold_ = nullptr;
  btCollisionAlgorithm* bullet_ = nullptr;
  std::vector<TerrainShape::Contact> contacts_;
};

// m_swapped tells the algorithm which of the two wrappers is the terrain, so each registration
// order needs its own instance.
struct TerrainCreate : btCollisionAlgorithmCreateFunc {
  explicit TerrainCreate(bool swapped) { m_swapped = swapped; }
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* w0,
                                                 const btCollisionObjectWrapper* w1) override {
    // Not from the dispatcher's pool, whose blocks are sized for Bullet's own algorithms;
    // the dispatcher frees what is not from its pool with btAlignedFree.
    void* mem = btAlignedAlloc(sizeof(TerrainAlgorithm), 16);
    return new (mem) TerrainAlgorithm(ci, w0, w1, m_swapped);
  }
};

}  // namespace

void register_terrain_contacts(btCollisionDispatcher& dispatcher) {
  // The dispatcher stores only the pointers, so the factories are static to outlive it.
  static TerrainCreate forward(false), swapped(true);
  // These are the four shape types that contains and way_out can handle. Register before pairs are
  // processed, because a pair keeps the algorithm it was first given.
  for (int type : {BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE}) {
    dispatcher.registerCollisionCreateFunc(type, TERRAIN_SHAPE_PROXYTYPE, &forward);
    dispatcher.registerCollisionCreateFunc(TERRAIN_SHAPE_PROXYTYPE, type, &swapped);
  }
}

}  // namespace zub::collider::engine
