// The indexed pair cache and world against Bullet's own: the same bodies added, stepped
// and removed in the same order leave the same pairs, manifolds and poses, bit for bit.
#include "bullet_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <bit>
#include <cstdint>
#include <chrono>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace zub::collider::engine {
namespace {

struct Rig {
  std::unique_ptr<btDefaultCollisionConfiguration> configuration = std::make_unique<btDefaultCollisionConfiguration>();
  std::unique_ptr<btCollisionDispatcher> dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
  std::unique_ptr<btOverlappingPairCache> cache;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  btSequentialImpulseConstraintSolver solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  std::vector<std::unique_ptr<btBoxShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<BodyNode>> nodes;
  bool place_bounds = false;  // each new body's bounds given at once, as the engine does

  explicit Rig(bool indexed) {
    if (indexed) {
      cache = std::make_unique<PairCache>();
      broadphase = std::make_unique<btDbvtBroadphase>(cache.get());
      world = std::make_unique<DynamicsWorld>(dispatcher.get(), broadphase.get(), &solver, configuration.get());
    } else {
      broadphase = std::make_unique<btDbvtBroadphase>();
      world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), &solver, configuration.get());
    }
    world->setGravity(btVector3(0, -9.81f, 0));
  }
  ~Rig() {
    for (auto& b : bodies)
      if (b) world->removeRigidBody(b.get());
  }

  void add(btVector3 at, btVector3 half, float mass, bool kinematic) {
    auto& shape = shapes.emplace_back(std::make_unique<btBoxShape>(half));
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.get(), inertia);
    info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), at);
    auto& body = bodies.emplace_back(std::make_unique<btRigidBody>(info));
    if (kinematic) body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (mass == 0) body->forceActivationState(DISABLE_DEACTIVATION);
    body->setUserPointer(nodes.emplace_back(std::make_unique<BodyNode>()).get());
    world->addRigidBody(body.get(), 1, -1);
    if (!place_bounds) return;
    if (auto* indexed = dynamic_cast<DynamicsWorld*>(world.get())) indexed->place_bounds(body.get());
    else world->updateSingleAabb(body.get());
  }

  void move(std::size_t i, btVector3 to) {
    const btTransform t(btQuaternion(0.3f, 0.2f, 0.1f), to);
    bodies[i]->setWorldTransform(t);
    bodies[i]->setInterpolationWorldTransform(t);
    DynamicsWorld::note_moved(bodies[i].get());
  }

  void remove(std::size_t i) {
    world->removeRigidBody(bodies[i].get());
    bodies[i].reset();
  }
};

// A floor of fixed tiles, kinematic posts above them and piles of boxes falling onto
// both: every kind of pair the cache holds, and islands whose solving order shows.
// (Pairs of two fixed or kinematic bodies are kept apart from the cache.)
void fill(Rig& s) {
  for (int x = 0; x < 8; ++x)
    for (int z = 0; z < 8; ++z)
      s.add(btVector3(x * 1.25f, -0.5f, z * 1.25f), btVector3(0.5f, 0.5f, 0.5f), 0, false);
  for (int i = 0; i < 6; ++i) s.add(btVector3(i * 1.5f, 0.75f, 4.0f), btVector3(0.2f, 0.5f, 0.2f), 0, true);
  for (int i = 0; i < 60; ++i)
    s.add(btVector3((i % 6) * 1.3f + 0.1f * (i % 3), 0.6f + (i / 6) * 1.05f, (i % 4) * 1.7f),
          btVector3(0.5f, 0.5f, 0.5f), 1, false);
}

void expect_same(Rig& a, Rig& b, const char* when) {
  const btBroadphasePairArray& pa = a.broadphase->getOverlappingPairCache()->getOverlappingPairArray();
  const btBroadphasePairArray& pb = b.broadphase->getOverlappingPairCache()->getOverlappingPairArray();
  ASSERT_EQ(pa.size(), pb.size()) << when;
  for (int i = 0; i < pa.size(); ++i) {
    ASSERT_EQ(pa[i].m_pProxy0->m_uniqueId, pb[i].m_pProxy0->m_uniqueId) << when << " pair " << i;
    ASSERT_EQ(pa[i].m_pProxy1->m_uniqueId, pb[i].m_pProxy1->m_uniqueId) << when << " pair " << i;
  }
  ASSERT_EQ(a.dispatcher->getNumManifolds(), b.dispatcher->getNumManifolds()) << when;
  for (int i = 0; i < a.dispatcher->getNumManifolds(); ++i) {
    const btPersistentManifold* ma = a.dispatcher->getManifoldByIndexInternal(i);
    const btPersistentManifold* mb = b.dispatcher->getManifoldByIndexInternal(i);
    ASSERT_EQ(ma->getBody0()->getBroadphaseHandle()->m_uniqueId, mb->getBody0()->getBroadphaseHandle()->m_uniqueId)
        << when << " manifold " << i;
    ASSERT_EQ(ma->getBody1()->getBroadphaseHandle()->m_uniqueId, mb->getBody1()->getBroadphaseHandle()->m_uniqueId)
        << when << " manifold " << i;
  }
  ASSERT_EQ(a.bodies.size(), b.bodies.size());
  for (std::size_t i = 0; i < a.bodies.size(); ++i) {
    ASSERT_EQ(!a.bodies[i], !b.bodies[i]);
    if (!a.bodies[i]) continue;
    const btTransform& ta = a.bodies[i]->getWorldTransform();
    const btTransform& tb = b.bodies[i]->getWorldTransform();
    for (int k = 0; k < 3; ++k) ASSERT_EQ(ta.getOrigin()[k], tb.getOrigin()[k]) << when << " body " << i;
    ASSERT_EQ(ta.getRotation(), tb.getRotation()) << when << " body " << i;
  }
}

TEST(BulletWorld, RemovalsLeaveWhatBulletsOwnWouldLeave) {
  Rig plain(false), indexed(true);
  fill(plain);
  fill(indexed);
  auto step = [&](int n) {
    for (int i = 0; i < n; ++i) {
      plain.world->stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
      indexed.world->stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
    }
  };
  step(40);
  expect_same(plain, indexed, "before removals");
  ASSERT_GT(plain.dispatcher->getNumManifolds(), 40);
  // Tiles, posts and falling boxes, from the front, the back and the middle of the lists.
  const std::size_t removed[] = {0, 129, 70, 7, 64, 100, 33, 65, 120, 12, 13, 14, 90, 69, 128};
  for (std::size_t i : removed) {
    plain.remove(i);
    indexed.remove(i);
    expect_same(plain, indexed, "after a removal");
  }
  step(60);
  expect_same(plain, indexed, "after the removals");
}

// The bounds of new fixed and kinematic bodies are kept from their placing into the
// first step, unless a body is moved first: the steps still leave what Bullet's own
// leave, bounds and broadphase stages included.
TEST(BulletWorld, BoundsKeptFromPlacingAreBulletsOwn) {
  struct Move {
    std::size_t body;
    btVector3 to;
  };
  // Tiles are bodies 0-63, kinematic posts 64-69, falling boxes 70 on.
  const std::vector<Move> cases[] = {
      {},
      {{3, btVector3(0.3f, 2.6f, 0.2f)}},
      {{0, btVector3(2.6f, 3.0f, 1.7f)}, {64, btVector3(6.5f, 5.0f, 5.4f)}, {70, btVector3(5.0f, 4.0f, 1.0f)}},
  };
  for (const auto& moves : cases) {
    SCOPED_TRACE(moves.size());
    Rig plain(false), indexed(true);
    plain.place_bounds = indexed.place_bounds = true;
    fill(plain);
    fill(indexed);
    for (const Move& m : moves) {
      plain.move(m.body, m.to);
      indexed.move(m.body, m.to);
    }
    for (int i = 0; i < 41; ++i) {
      plain.world->stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
      indexed.world->stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
      for (std::size_t b = 0; b < plain.bodies.size(); ++b) {
        const auto* pa = static_cast<const btDbvtProxy*>(plain.bodies[b]->getBroadphaseHandle());
        const auto* pb = static_cast<const btDbvtProxy*>(indexed.bodies[b]->getBroadphaseHandle());
        for (int k = 0; k < 3; ++k) {
          ASSERT_EQ(pa->m_aabbMin[k], pb->m_aabbMin[k]) << "step " << i << " body " << b;
          ASSERT_EQ(pa->m_aabbMax[k], pb->m_aabbMax[k]) << "step " << i << " body " << b;
        }
        ASSERT_EQ(pa->stage, pb->stage) << "step " << i << " body " << b;
      }
      for (int stage = 0; stage <= btDbvtBroadphase::STAGECOUNT; ++stage) {
        const btDbvtProxy* a = plain.broadphase->m_stageRoots[stage];
        const btDbvtProxy* b = indexed.broadphase->m_stageRoots[stage];
        for (; a && b; a = a->links[1], b = b->links[1]) ASSERT_EQ(a->m_uniqueId, b->m_uniqueId) << "stage " << stage;
        ASSERT_EQ(!a, !b) << "stage " << stage;
      }
      if (i == 0 || i == 40) expect_same(plain, indexed, i == 0 ? "after the first step" : "after the steps");
    }
  }
}

// A pair of two fixed bodies as Bullet's own world finds it (a persistent manifold per
// pair) and as the engine's resolved pairs do (Bullet's narrow phase on a scratch
// manifold, boxes through the box-box test directly): the same touch, and the same
// deepest point and normal, bit for bit.
struct Contact {
  bool touching = false;
  btVector3 point{0, 0, 0};   // in the world
  btVector3 normal{0, 0, 0};  // from the first body to the second
};

std::unique_ptr<btCollisionShape> make_shape(int kind) {
  switch (kind) {
    case 0: return std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
    case 1: return std::make_unique<btBoxShape>(btVector3(0.3f, 0.6f, 0.2f));
    case 2: return std::make_unique<btSphereShape>(0.5f);
    case 3: return std::make_unique<btCapsuleShape>(0.3f, 0.8f);
    default: return std::make_unique<btCylinderShape>(btVector3(0.4f, 0.5f, 0.4f));
  }
}

std::unique_ptr<btRigidBody> fixed_body(btCollisionShape* shape, const btTransform& at) {
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape, btVector3(0, 0, 0));
  info.m_startWorldTransform = at;
  auto body = std::make_unique<btRigidBody>(info);
  body->forceActivationState(DISABLE_DEACTIVATION);
  return body;
}

Contact bullets_own(btCollisionShape* sa, const btTransform& ta, btCollisionShape* sb, const btTransform& tb) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  dispatcher.setDispatcherFlags(dispatcher.getDispatcherFlags() | btCollisionDispatcher::CD_STATIC_STATIC_REPORTED);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
  auto a = fixed_body(sa, ta), b = fixed_body(sb, tb);
  world.addRigidBody(a.get(), 1, -1);
  world.addRigidBody(b.get(), 1, -1);
  world.stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
  Contact c;
  float deepest = 0;
  for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
    const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
    for (int p = 0; p < manifold->getNumContacts(); ++p) {
      const btManifoldPoint& pt = manifold->getContactPoint(p);
      if (c.touching && !(pt.getDistance() < deepest)) continue;
      c.touching = true;
      deepest = pt.getDistance();
      c.point = manifold->getBody0()->getWorldTransform() * pt.m_localPointA;
      c.normal = manifold->getBody0() == a.get() ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
    }
  }
  world.removeRigidBody(b.get());
  world.removeRigidBody(a.get());
  return c;
}

// Through the dispatcher's list of pairs to look at: one at a time, or the way a
// long list is spread over threads (`split` 1).
Contact resolved(btCollisionShape* sa, const btTransform& ta, btCollisionShape* sb, const btTransform& tb,
                 std::size_t split) {
  btDefaultCollisionConfiguration configuration;
  PairCache cache;
  Dispatcher dispatcher(&configuration, &cache);
  auto a = fixed_body(sa, ta), b = fixed_body(sb, tb);
  BodyNode na, nb;
  na.breaking_threshold = sa->getContactBreakingThreshold(gContactBreakingThreshold);
  nb.breaking_threshold = sb->getContactBreakingThreshold(gContactBreakingThreshold);
  a->setUserPointer(&na);
  b->setUserPointer(&nb);
  cache.resolved().add(a.get(), b.get());
  std::uint32_t slot = cache.resolved().find(a.get(), b.get());
  ResolvedPairs::Pair& pair = cache.resolved()[slot];
  btDispatcherInfo info;
  const PairLook look = Dispatcher::look(slot, pair);
  dispatcher.resolve_looks(cache.resolved(), std::span(&look, 1), info, split);
  Contact c;
  c.touching = pair.touching;
  if (c.touching) {
    c.point = ta * btVector3(pair.local_point[0], pair.local_point[1], pair.local_point[2]);
    c.normal = -btVector3(pair.normal_on_b[0], pair.normal_on_b[1], pair.normal_on_b[2]);
  }
  return c;
}

// The pair resolved one at a time and as a long list spread over threads meets as `want`.
void expect_resolved_as(const Contact& want, btCollisionShape* sa, const btTransform& ta, btCollisionShape* sb,
                        const btTransform& tb) {
  for (std::size_t split : {std::size_t{1} << 20, std::size_t{1}}) {
    Contact got = resolved(sa, ta, sb, tb, split);
    SCOPED_TRACE(testing::Message() << "split " << split);
    ASSERT_EQ(want.touching, got.touching);
    if (!want.touching) continue;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(want.point[k], got.point[k]);
      EXPECT_EQ(want.normal[k], got.normal[k]);
    }
  }
}

TEST(BulletWorld, ResolvedPairsMeetAsBulletsOwnManifolds) {
  const btQuaternion turns[] = {btQuaternion::getIdentity(), btQuaternion(btVector3(0, 1, 0), 0.5f),
                                btQuaternion(btVector3(1, 0, 1).normalized(), 0.8f)};
  // Centre distances: overlapping, touching within Bullet's contact threshold, apart.
  const float gaps[] = {0.6f, 0.99f, 1.3f};
  int touching = 0, apart = 0;
  for (int ka = 0; ka < 5; ++ka)
    for (int kb = 0; kb < 5; ++kb)
      for (const btQuaternion& qa : turns)
        for (const btQuaternion& qb : turns)
          for (float gap : gaps) {
            btTransform ta(qa, btVector3(0.1f, 0.2f, -0.3f));
            btTransform tb(qb, btVector3(0.1f + gap, 0.25f, -0.2f));
            auto sa = make_shape(ka), sb = make_shape(kb);
            Contact want = bullets_own(sa.get(), ta, sb.get(), tb);
            (want.touching ? touching : apart)++;
            SCOPED_TRACE(testing::Message() << "shapes " << ka << "," << kb << " gap " << gap);
            expect_resolved_as(want, sa.get(), ta, sb.get(), tb);
          }
  EXPECT_GT(touching, 100);
  EXPECT_GT(apart, 50);
}

// Boxes of every size and turn, far from the origin too (where rounding differs), from
// apart through touching to deep inside each other: the engine's box-box narrow phase
// keeps the points Bullet's manifold keeps, so the touch and the deepest point and
// normal are Bullet's own, bit for bit.
TEST(BulletWorld, BoxPairsMeetAsBulletsOwnManifoldsWhereverTheyLie) {
  std::uint32_t seed = 2024;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  auto turn = [&] {
    btVector3 axis(next() - 0.5f, next() - 0.5f, next() - 0.5f);
    if (axis.length2() < 1e-4f) return btQuaternion::getIdentity();
    return btQuaternion(axis.normalized(), next() * 6.3f);
  };
  const float origins[] = {0.0f, 37.5f, 1000.0f};
  int touching = 0, apart = 0;
  for (float origin : origins)
    for (int i = 0; i < 400; ++i) {
      btBoxShape sa(btVector3(0.05f + next(), 0.05f + next(), 0.05f + next()));
      btBoxShape sb(btVector3(0.05f + next(), 0.05f + next(), 0.05f + next()));
      // Every other pair lies square, corners or edges barely inside each other (as the
      // tiles of a floor may): the few points of so small a meeting lie close, and which
      // of them a manifold keeps decides the deepest. The rest are turned and lie anywhere
      // from deep inside to apart.
      btTransform ta(btQuaternion::getIdentity(), btVector3(origin, origin * 0.5f, -origin));
      btTransform tb = ta;
      if (i % 2 == 0) {
        btVector3 reach = sa.getHalfExtentsWithMargin() + sb.getHalfExtentsWithMargin();
        btVector3 into(next() * 0.03f, next() * 0.03f, next() * 0.03f);
        btVector3 at = reach - into;
        at[i % 3] = (next() - 0.5f) * reach[i % 3];  // an edge along one axis, or a corner
        if (i % 6 == 0) at = reach - into;
        tb.setOrigin(ta.getOrigin() + at);
        if (i % 4 == 0) tb.setRotation(btQuaternion(btVector3(0, 1, 0), (next() - 0.5f) * 0.02f));
      } else {
        ta.setRotation(turn());
        tb.setRotation(turn());
        btVector3 dir(next() - 0.5f, next() - 0.5f, next() - 0.5f);
        float reach = (sa.getHalfExtentsWithMargin() + sb.getHalfExtentsWithMargin()).length();
        tb.setOrigin(ta.getOrigin() + dir.normalized() * reach * (0.1f + next() * 1.1f));
      }
      Contact want = bullets_own(&sa, ta, &sb, tb);
      (want.touching ? touching : apart)++;
      SCOPED_TRACE(testing::Message() << "pair " << i << " at " << origin);
      expect_resolved_as(want, &sa, ta, &sb, tb);
      if (HasFailure()) return;
    }
  EXPECT_GT(touching, 300);
  EXPECT_GT(apart, 100);
}

// Every point a box-box test gives, as given: the engine's test for boxes lying square
// must give Bullet's points in Bullet's order, bit for bit, or hand the pair back
// having given none.
struct PointLog final : btDiscreteCollisionDetectorInterface::Result {
  struct Point {
    std::uint32_t bits[7];
    bool operator==(const Point&) const = default;
  };
  std::vector<Point> points;
  void setShapeIdentifiersA(int, int) override {}
  void setShapeIdentifiersB(int, int) override {}
  void addContactPoint(const btVector3& normal, const btVector3& at, btScalar depth) override {
    Point p;
    for (int k = 0; k < 3; ++k) {
      p.bits[k] = std::bit_cast<std::uint32_t>(normal[k]);  // signs of zero too
      p.bits[3 + k] = std::bit_cast<std::uint32_t>(at[k]);
    }
    p.bits[6] = std::bit_cast<std::uint32_t>(depth);
    points.push_back(p);
  }
};

PointLog bullets_box_box(const btBoxShape& sa, const btTransform& ta, const btBoxShape& sb, const btTransform& tb) {
  btDiscreteCollisionDetectorInterface::ClosestPointInput input;
  input.m_maximumDistanceSquared = BT_LARGE_FLOAT;
  input.m_transformA = ta;
  input.m_transformB = tb;
  btBoxBoxDetector detector(&sa, &sb);
  PointLog log;
  detector.getClosestPoints(input, log, nullptr);
  return log;
}

// What a pair's narrow phase keeps: whether they touch, and the deepest point on the
// first box in its frame and the normal, as bits.
struct Deepest {
  bool touching = false;
  std::uint32_t bits[6] = {};
  bool operator==(const Deepest&) const = default;
};

// Bullet's points kept, refreshed and chosen among as the engine's manifold stand-in does.
Deepest deepest_of_bullets(const btBoxShape& sa, const btTransform& ta, const btBoxShape& sb, const btTransform& tb,
                           float breaking) {
  btDiscreteCollisionDetectorInterface::ClosestPointInput input;
  input.m_maximumDistanceSquared = BT_LARGE_FLOAT;
  input.m_transformA = ta;
  input.m_transformB = tb;
  btBoxBoxDetector detector(&sa, &sb);
  BoxPoints points(ta, tb, breaking);
  detector.getClosestPoints(input, points, nullptr);
  EXPECT_FALSE(points.overflow);
  points.refresh();
  Deepest found;
  float depth = 0;
  for (int p = 0; p < points.count; ++p) {
    if (found.touching && !(points.distance[p] < depth)) continue;
    found.touching = true;
    depth = points.distance[p];
    for (int k = 0; k < 3; ++k) {
      found.bits[k] = std::bit_cast<std::uint32_t>(points.local_a[k][p]);
      found.bits[3 + k] = std::bit_cast<std::uint32_t>(points.normal[k][p]);
    }
  }
  return found;
}

Deepest deepest_of_square(const btBoxShape& sa, const btTransform& ta, const btBoxShape& sb, const btTransform& tb,
                          float breaking) {
  Deepest found;
  float local[3], normal[3];
  const SquareMeet meet = square_deepest(sa, ta, sb, tb, breaking, local, normal);
  EXPECT_NE(meet, SquareMeet::turned);
  found.touching = meet == SquareMeet::meets;
  if (found.touching)
    for (int k = 0; k < 3; ++k) {
      found.bits[k] = std::bit_cast<std::uint32_t>(local[k]);
      found.bits[3 + k] = std::bit_cast<std::uint32_t>(normal[k]);
    }
  return found;
}

// Square boxes of unlike sizes, far from the origin too, every one of 17 places along each
// axis from apart through exactly touching (where the tests' `>` and `<` decide) to sharing
// their centre, so faces, edges and corners meet at every depth.
TEST(BulletWorld, SquareBoxesMeetAsBulletsBoxTest) {
  const btVector3 sizes[] = {{0.5f, 0.5f, 0.5f}, {0.3f, 0.6f, 0.2f}, {2.0f, 0.05f, 1.5f}, {0.011f, 0.7f, 0.013f}};
  const float along[] = {-1.2f, -1.0f, -0.9999f, -0.75f, -0.5f, -0.3f, -0.01f, -0.0f, 0.0f,
                         0.2f,  0.5f,  0.6f,     0.9f,   0.99f, 0.9999f, 1.0f, 1.001f};
  const btVector3 origins[] = {{0, 0, 0}, {37.5f, -12.25f, 3.0f}, {1000.3f, 0.1f, -2000.7f}};
  int handled = 0, touching = 0, cases = 0;
  for (const btVector3& ea : sizes)
    for (const btVector3& eb : sizes)
      for (const btVector3& origin : origins) {
        btBoxShape sa(ea), sb(eb);
        const btVector3 reach = sa.getHalfExtentsWithMargin() + sb.getHalfExtentsWithMargin();
        for (float x : along)
          for (float y : along)
            for (float z : along) {
              btTransform ta(btQuaternion::getIdentity(), origin);
              btTransform tb(btQuaternion::getIdentity(), origin + btVector3(x * reach.x(), y * reach.y(), z * reach.z()));
              PointLog want = bullets_box_box(sa, ta, sb, tb);
              PointLog got;
              ++cases;
              if (!square_box_box(sa, ta, sb, tb, got)) {
                ASSERT_TRUE(got.points.empty());
                continue;
              }
              ++handled;
              touching += !want.points.empty();
              ASSERT_EQ(want.points, got.points) << "sizes " << ea.x() << "," << eb.x() << " at " << origin.x()
                                                 << " along " << x << "," << y << "," << z;
              // What is kept of them: a contact threshold as Bullet gives such boxes, and
              // one so wide that near points merge and points well apart are dropped.
              for (float breaking : {0.02f, 0.3f})
                ASSERT_EQ(deepest_of_bullets(sa, ta, sb, tb, breaking), deepest_of_square(sa, ta, sb, tb, breaking))
                    << "sizes " << ea.x() << "," << eb.x() << " at " << origin.x() << " along " << x << "," << y
                    << "," << z << " threshold " << breaking;
            }
      }
  // Only an edge meeting an edge goes back to Bullet, which square boxes never give.
  EXPECT_EQ(handled, cases);
  EXPECT_GT(touching, cases / 3);
}

// A box turned at all, even by nothing but a zero's sign, is left to Bullet.
TEST(BulletWorld, BoxesNotSquareAreLeftToBullet) {
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  const btTransform square(btQuaternion::getIdentity(), btVector3(0, 0, 0));
  btTransform turned(btQuaternion(btVector3(0, 1, 0), 0.01f), btVector3(0.3f, 0, 0));
  btTransform quarter(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(0.3f, 0, 0));
  btTransform signed_zero(btMatrix3x3(1, -0.0f, 0, 0, 1, 0, 0, 0, 1), btVector3(0.3f, 0, 0));
  for (const btTransform* other : {&turned, &quarter, &signed_zero}) {
    ASSERT_FALSE(bullets_box_box(box, square, box, *other).points.empty());
    for (bool first : {true, false}) {
      PointLog got;
      EXPECT_FALSE(first ? square_box_box(box, *other, box, square, got) : square_box_box(box, square, box, *other, got));
      EXPECT_TRUE(got.points.empty());
      float local[3], normal[3];
      EXPECT_EQ(first ? square_deepest(box, *other, box, square, 0.02f, local, normal)
                      : square_deepest(box, square, box, *other, 0.02f, local, normal),
                SquareMeet::turned);
    }
  }
}

// A start's tree of bounds built on threads is the one built on one thread, node for
// node: the walks and removals that follow, and so Bullet's pair order, cannot tell.
// Some bodies share their centre, so that the curve order has ties to keep too.
TEST(BulletWorld, TreeBuiltOnThreadsIsTheTreeBuiltOnOne) {
  // A node as the walk meets it: its proxy for a leaf, and its bounds, bit for bit.
  struct Seen {
    const void* proxy;
    std::array<float, 6> bounds;
    bool operator==(const Seen&) const = default;
  };
  auto walk = [](const btDbvt& tree) {
    std::vector<Seen> seen;
    std::vector<const btDbvtNode*> stack{tree.m_root};
    while (!stack.empty()) {
      const btDbvtNode* node = stack.back();
      stack.pop_back();
      const btVector3 &lo = node->volume.Mins(), &hi = node->volume.Maxs();
      seen.push_back({node->isleaf() ? node->data : nullptr, {lo.x(), lo.y(), lo.z(), hi.x(), hi.y(), hi.z()}});
      if (node->isleaf()) {
        EXPECT_EQ(static_cast<btDbvtProxy*>(node->data)->leaf, node);
        continue;
      }
      for (const btDbvtNode* child : node->childs) {
        EXPECT_EQ(child->parent, node);
        stack.push_back(child);
      }
      btDbvtVolume merged;
      Merge(node->childs[0]->volume, node->childs[1]->volume, merged);
      EXPECT_EQ(seen.back().bounds[0], merged.Mins().x());
      EXPECT_EQ(seen.back().bounds[5], merged.Maxs().z());
    }
    return seen;
  };
  for (std::size_t count : {1, 2, 300, 4095, 4133, 20000, 65536, 70001}) {
    SCOPED_TRACE(count);
    std::uint32_t seed = 777;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    std::vector<std::unique_ptr<btDbvtProxy>> proxies;
    std::vector<Broadphase::Leaf> leaves;
    for (std::size_t i = 0; i < count; ++i) {
      btVector3 at(next() * 200, next() * 5, next() * 200);
      if (i % 7 == 3) at = btVector3(10, 1, 10);  // a stack in one place
      btVector3 half(0.1f + next(), 0.1f + next(), 0.1f + next());
      proxies.push_back(std::make_unique<btDbvtProxy>(at - half, at + half, nullptr, 1, -1));
      leaves.push_back({btDbvtVolume::FromMM(at - half, at + half), proxies.back().get()});
    }
    std::vector<Seen> one;
    for (std::size_t threads : {1, 3, 8}) {
      btDbvt tree;
      std::vector<Broadphase::Leaf> given = leaves;
      Broadphase::build(tree, given, threads);
      std::vector<Seen> seen = walk(tree);
      EXPECT_EQ(seen.size(), 2 * count - 1) << threads << " threads";
      if (threads == 1) one = seen;
      EXPECT_TRUE(seen == one) << threads << " threads";
    }
  }
}

// Our walk of the broadphase's trees, spread over threads, meets the same leaves as
// Bullet's own walk, each pair once, and gives the same parts for any number of threads.
TEST(BulletWorld, TreeWalkOnThreadsMeetsWhatBulletsOwnMeets) {
  struct Row {
    int first, second;  // leaves of the two trees
    float room;         // the side of the cube they are scattered in
  };
  const Row rows[] = {{0, 0, 10}, {1, 0, 10}, {1, 1, 1}, {2, 5, 3}, {300, 0, 12}, {700, 400, 15}, {2000, 50, 8}};
  using Meeting = std::pair<const void*, const void*>;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "leaves " << row.first << "+" << row.second << " room " << row.room);
    std::uint32_t seed = 12345;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    btDbvt trees[2];
    std::vector<int> ids(static_cast<std::size_t>(row.first + row.second));
    for (int i = 0; i < row.first + row.second; ++i) {
      btVector3 at(next() * row.room, next() * row.room, next() * row.room);
      btVector3 half(0.2f + next(), 0.2f + next(), 0.2f + next());
      trees[i < row.first ? 0 : 1].insert(btDbvtVolume::FromMM(at - half, at + half), &ids[static_cast<std::size_t>(i)]);
    }
    // Bullet's own, as the broadphase walks for new pairs: the first tree in itself and
    // against the second.
    struct Collect : btDbvt::ICollide {
      std::vector<Meeting> met;
      void Process(const btDbvtNode* a, const btDbvtNode* b) override { met.push_back({a->data, b->data}); }
    } bullets;
    trees[0].collideTT(trees[0].m_root, trees[0].m_root, bullets);
    trees[0].collideTT(trees[0].m_root, trees[1].m_root, bullets);
    std::vector<NodePair> roots;
    if (trees[0].m_root) roots.push_back({trees[0].m_root, trees[0].m_root});
    if (trees[0].m_root && trees[1].m_root) roots.push_back({trees[0].m_root, trees[1].m_root});
    std::sort(bullets.met.begin(), bullets.met.end());
    std::vector<std::vector<Meeting>> one;
    for (std::size_t threads : {1, 3, 8}) {
      std::vector<std::vector<Meeting>> parts = walk_tree_pairs<std::vector<Meeting>>(
          roots, threads, [](std::vector<Meeting>& out, const btDbvtNode* a, const btDbvtNode* b) {
            out.push_back({a->data, b->data});
          });
      if (threads == 1) one = parts;
      EXPECT_EQ(parts, one) << threads << " threads";
      std::vector<Meeting> met;
      for (const std::vector<Meeting>& part : parts) met.insert(met.end(), part.begin(), part.end());
      std::sort(met.begin(), met.end());
      EXPECT_EQ(met, bullets.met) << threads << " threads";
    }
    if (row.first >= 300) {
      EXPECT_GT(bullets.met.size(), static_cast<std::size_t>(row.first));  // the walk has work
    }
  }
}

// A step's touch changes folded into events on threads: the same events in the same
// order as on one thread, after those the list had, whether the log came sorted or not
// and however a pair's changes fall across the runs.
TEST(BulletWorld, TouchLogFoldsOnThreadsAsOnOne) {
  struct Folded {
    std::uint64_t key;
    bool started, sensor;
    std::uint32_t slot;
    bool operator==(const Folded&) const = default;
  };
  auto fold = [](std::vector<TouchChange> log, std::size_t threads) {
    std::vector<Folded> events{{7, true, false, 3}};  // an earlier step's
    fold_touches(log, events, threads, 1, [](const TouchChange& c) {
      return Folded{c.key, c.started, c.sensor, c.slot};
    });
    return events;
  };
  // Pair 1 starts; pair 2 starts and ends (no event); pair 3 ends, starts, ends.
  const std::vector<TouchChange> small = {{1, true, false, 0}, {2, true, true, 1}, {2, false, true, 1},
                                          {3, false, false, 2}, {3, true, false, 2}, {3, false, false, 9}};
  const std::vector<Folded> expected = {{7, true, false, 3}, {1, true, false, 0}, {3, false, false, 9}};
  EXPECT_EQ(fold(small, 1), expected);
  // The same out of pair order, each pair's changes still in theirs.
  const std::vector<TouchChange> mixed = {small[3], small[0], small[4], small[1], small[2], small[5]};
  EXPECT_EQ(fold(mixed, 1), expected);
  EXPECT_EQ(fold(mixed, 4), expected);
  struct Row {
    std::size_t n, threads;
    std::uint32_t changes_per_pair;  // at most
    bool shuffled;
  };
  const Row rows[] = {{0, 8, 1, false},     {5, 4, 2, false},     {1000, 1, 3, false},  {20000, 8, 3, false},
                      {20000, 16, 3, true}, {20000, 8, 5000, false}, {3, 16, 3, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.n << " changes on " << row.threads << " threads, up to "
                                    << row.changes_per_pair << " a pair" << (row.shuffled ? ", shuffled" : ""));
    std::uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<TouchChange> log;
    for (std::uint64_t key = 1; log.size() < row.n; key += 1 + next() % 3) {
      std::uint32_t changes = 1 + next() % row.changes_per_pair;
      bool started = next() % 2 == 0;
      for (std::uint32_t c = 0; c < changes && log.size() < row.n; ++c, started = !started)
        log.push_back({key, started, next() % 5 == 0, next()});
    }
    if (row.shuffled) {  // pairs out of order, each pair's changes still in theirs
      for (std::size_t i = 0; i + 1 < log.size(); i += 2)
        if (log[i].key != log[i + 1].key && next() % 2) std::swap(log[i], log[i + 1]);
    }
    std::vector<Folded> one = fold(log, 1), many = fold(log, row.threads);
    EXPECT_EQ(many, one);
  }
}

// Large room has its pages written ahead on threads: the elements already there, and
// their count, stay as they were, whether made on the engine's thread or inside a run
// of a split batch (which stays on its thread).
TEST(BulletWorld, LargeRoomKeepsWhatTheArrayHolds) {
  struct Row {
    std::size_t had, wanted;
    bool within;
  };
  const Row rows[] = {{0, 3'000'000, false}, {1'000'001, 3'000'000, false}, {5, 7, false}, {1'000'001, 3'000'000, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.had << " to " << row.wanted << (row.within ? " within a split" : ""));
    std::vector<std::uint32_t> v(row.had);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint32_t>(i * 2654435761u ^ 0xA5A5A5A5u);
    auto make_room = [&](std::size_t, std::size_t, std::size_t) { reserve_room(v, row.wanted); };
    if (row.within) split_runs(1, 1, make_room);
    else make_room(0, 0, 0);
    ASSERT_EQ(v.size(), row.had);
    EXPECT_GE(v.capacity(), row.wanted);
    for (std::size_t i = 0; i < v.size(); ++i)
      if (v[i] != static_cast<std::uint32_t>(i * 2654435761u ^ 0xA5A5A5A5u)) FAIL() << "element " << i << " changed";
    v.resize(row.wanted);  // the room is usable to its end
    EXPECT_EQ(v.back(), 0u);
  }
}

// A proxy's own bounds given again take the short way where its leaf holds them; the
// broadphase is left as Bullet's own call leaves it: its stages and their lists, its
// counts, its trees and, in the step after, its pairs. Proxies fresh, in each stage,
// resting, moved before, still waiting for their leaf; given in their order or scattered.
TEST(BulletWorld, BoundsGivenAgainLeaveWhatBulletsCallLeaves) {
  struct Row {
    int count;
    int steps;          // taken before the bounds are given again
    int moved_every;    // proxies moved (new bounds) after those steps, 0 for none
    int given_every;    // which are given their bounds again
    bool reversed;      // in the reverse of their making
    int waiting_from;   // proxies made after the steps (still waiting), from this index; -1 none
  };
  const Row rows[] = {
      {300, 0, 0, 1, false, -1}, {300, 1, 0, 1, false, -1}, {300, 2, 5, 2, true, -1},
      {40, 3, 0, 1, false, -1},  {40, 4, 3, 1, true, 30},   {600, 3, 7, 3, false, 500},
  };
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.count << " proxies, " << row.steps << " steps, moved every "
                                    << row.moved_every << ", given every " << row.given_every);
    auto bounds_of = [](int i, float lift) {
      const btVector3 at((i % 20) * 0.9f, lift + (i / 400) * 0.9f, ((i / 20) % 20) * 0.9f);
      const btVector3 half(0.5f, 0.5f, 0.5f);
      return std::pair{at - half, at + half};
    };
    Broadphase sides[2];
    std::vector<btBroadphaseProxy*> proxies[2];
    auto make = [&](int from, int to) {
      for (int side = 0; side < 2; ++side)
        for (int i = from; i < to; ++i) {
          auto [lo, hi] = bounds_of(i, 0);
          proxies[side].push_back(sides[side].createProxy(lo, hi, 0, nullptr, 1, -1, &dispatcher));
        }
    };
    const int made_first = row.waiting_from < 0 ? row.count : row.waiting_from;
    make(0, made_first);
    for (int k = 0; k < row.steps; ++k)
      for (Broadphase& b : sides) b.calculateOverlappingPairs(&dispatcher);
    for (int i = 0; row.moved_every && i < made_first; i += row.moved_every)
      for (int side = 0; side < 2; ++side) {
        auto [lo, hi] = bounds_of(i, 0.3f);
        sides[side].setAabb(proxies[side][static_cast<std::size_t>(i)], lo, hi, &dispatcher);
      }
    make(made_first, row.count);
    for (int k = 0; k < row.count; ++k) {
      const int i = row.reversed ? row.count - 1 - k : k;
      if (i % row.given_every) continue;
      sides[0].keep_bounds(proxies[0][static_cast<std::size_t>(i)], &dispatcher);
      btBroadphaseProxy* p = proxies[1][static_cast<std::size_t>(i)];
      const btVector3 lo = p->m_aabbMin, hi = p->m_aabbMax;
      sides[1].setAabb(p, lo, hi, &dispatcher);
    }
    auto id_of = [](const btDbvtProxy* p) { return p ? p->m_uniqueId : 0; };
    auto expect_alike = [&](const char* when) {
      EXPECT_EQ(sides[0].m_updates_call, sides[1].m_updates_call) << when;
      EXPECT_EQ(sides[0].m_updates_done, sides[1].m_updates_done) << when;
      EXPECT_EQ(sides[0].m_needcleanup, sides[1].m_needcleanup) << when;
      for (int stage = 0; stage <= btDbvtBroadphase::STAGECOUNT; ++stage) {
        const btDbvtProxy* a = sides[0].m_stageRoots[stage];
        const btDbvtProxy* b = sides[1].m_stageRoots[stage];
        for (; a && b; a = a->links[1], b = b->links[1]) {
          ASSERT_EQ(a->m_uniqueId, b->m_uniqueId) << when << ", stage " << stage;
          ASSERT_EQ(id_of(a->links[0]), id_of(b->links[0])) << when << ", stage " << stage;
          ASSERT_EQ(a->stage, stage) << when;
          ASSERT_EQ(!a->leaf, !b->leaf) << when;
          if (a->leaf) ASSERT_TRUE(a->leaf->volume.Mins() == b->leaf->volume.Mins() && a->leaf->volume.Maxs() == b->leaf->volume.Maxs()) << when;
        }
        ASSERT_EQ(!a, !b) << when << ", stage " << stage;
      }
      for (int t = 0; t < 2; ++t) EXPECT_EQ(sides[0].m_sets[t].m_leaves, sides[1].m_sets[t].m_leaves) << when;
      const btBroadphasePairArray& pa = sides[0].getOverlappingPairCache()->getOverlappingPairArray();
      const btBroadphasePairArray& pb = sides[1].getOverlappingPairCache()->getOverlappingPairArray();
      ASSERT_EQ(pa.size(), pb.size()) << when;
      for (int i = 0; i < pa.size(); ++i) {
        ASSERT_EQ(pa[i].m_pProxy0->m_uniqueId, pb[i].m_pProxy0->m_uniqueId) << when << ", pair " << i;
        ASSERT_EQ(pa[i].m_pProxy1->m_uniqueId, pb[i].m_pProxy1->m_uniqueId) << when << ", pair " << i;
      }
    };
    expect_alike("given again");
    for (int k = 0; k < 3; ++k)
      for (Broadphase& b : sides) b.calculateOverlappingPairs(&dispatcher);
    expect_alike("steps after");
    // New proxies' pairs are the engine's to find; moved ones find theirs here.
    if (row.moved_every) EXPECT_GT(sides[0].getOverlappingPairCache()->getNumOverlappingPairs(), 0);
    for (int side = 0; side < 2; ++side)
      for (btBroadphaseProxy* p : proxies[side]) sides[side].destroyProxy(p, &dispatcher);
  }
}

// Bodies added in parts for a batch (lists first, then each body's own, in any order)
// leave the world as adding them in turn leaves it: the lists and each body's places in
// them, proxies, stage lists and activation; then, through removals and steps, the same
// pairs, manifolds and poses. Batches of none, one and many, among older bodies or not.
TEST(BulletWorld, BodiesAddedInPartsAreBodiesAddedInTurn) {
  struct Side {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    PairCache cache;
    Broadphase broadphase{&cache};
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<BodyNode>> nodes;
    ~Side() {
      for (auto& b : bodies)
        if (b) world.removeRigidBody(b.get());
    }
    // A fixed tile, a kinematic post or a falling box, as the engine builds them.
    btRigidBody* build(int i) {
      const int kind = i % 5;
      const float mass = kind < 2 ? 0.0f : 1.0f;
      auto& shape = shapes.emplace_back(kind == 4 ? std::unique_ptr<btCollisionShape>(std::make_unique<btSphereShape>(0.45f))
                                                  : std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
      btVector3 inertia(0, 0, 0);
      if (mass > 0) shape->calculateLocalInertia(mass, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.get(), inertia);
      const float y = kind < 2 ? -0.5f : 0.6f + 0.9f * static_cast<float>(i % 3);
      info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3((i % 9) * 0.9f, y, ((i / 9) % 9) * 0.9f));
      auto& body = bodies.emplace_back(std::make_unique<btRigidBody>(info));
      if (kind == 1) body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      body->setGravity(btVector3(0, -9.81f, 0));
      body->setUserPointer(nodes.emplace_back(std::make_unique<BodyNode>()).get());
      return body.get();
    }
    static int group_of(int i) { return i % 7 == 0 ? 2 : 1; }
    // The engine's wake of a new fixed or kinematic body.
    void wake(btRigidBody* body, bool moving) {
      if (moving) return;
      body->forceActivationState(DISABLE_DEACTIVATION);
      world.note_placed(body);
    }
    void add_in_turn(int from, int to) {
      for (int i = from; i < to; ++i) {
        btRigidBody* body = build(i);
        world.addRigidBody(body, group_of(i), -1);
        world.place_bounds(body);
        wake(body, !body->isStaticObject());
      }
    }
    void add_in_parts(int from, int to) {
      const std::size_t n = static_cast<std::size_t>(to - from);
      std::vector<btRigidBody*> made;
      std::vector<std::uint8_t> kinds;
      for (int i = from; i < to; ++i) {
        btRigidBody* body = made.emplace_back(build(i));
        kinds.push_back(static_cast<std::uint8_t>((body->isStaticObject() ? 0 : DynamicsWorld::moving) |
                                                  (body->isStaticObject() && body->isKinematicObject() ? DynamicsWorld::kinematic : 0)));
      }
      world.reserve(static_cast<int>(n));
      broadphase.reserve(n);
      const Broadphase::Taken taken = broadphase.take_proxies(n);
      const DynamicsWorld::Places at = world.add_lists([&](std::size_t i) { return made[i]; }, kinds);
      int moving = at.moving;
      std::size_t kinematic = at.kinematic;
      std::vector<std::pair<int, int>> places;
      for (std::uint8_t kind : kinds)
        places.emplace_back(kind & DynamicsWorld::moving ? moving++ : -1,
                            kind & DynamicsWorld::kinematic ? static_cast<int>(kinematic++) : -1);
      // Last first, as threads might take them.
      for (std::size_t i = n; i-- > 0;) {
        world.add_taken(made[i], at.objects + static_cast<int>(i), places[i].first, places[i].second, taken, i,
                        group_of(from + static_cast<int>(i)));
        wake(made[i], places[i].first >= 0);
      }
    }
    void remove(std::size_t i) {
      world.removeRigidBody(bodies[i].get());
      bodies[i].reset();
    }
  };
  struct Row {
    const char* what;
    int older, batch;
    bool stepped;       // the older ones stepped once before the batch
    int removed_every;  // of all, removed after the batch (0: none)
  };
  const Row rows[] = {
      {"none", 30, 0, true, 0},         {"one", 30, 1, true, 0},
      {"many", 0, 400, false, 0},       {"among older", 60, 300, true, 0},
      {"among older just made", 60, 300, false, 3}, {"removals after", 40, 300, true, 4},
      {"all removed", 0, 50, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto a = std::make_unique<Side>(), b = std::make_unique<Side>();
    for (Side* s : {a.get(), b.get()}) {
      s->add_in_turn(0, row.older);
      if (row.stepped) s->world.stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
    }
    a->add_in_turn(row.older, row.older + row.batch);
    b->add_in_parts(row.older, row.older + row.batch);
    auto id_of = [](const btBroadphaseProxy* p) { return p ? p->m_uniqueId : 0; };
    auto expect_alike = [&](const char* when) {
      const btCollisionObjectArray& oa = a->world.getCollisionObjectArray();
      const btCollisionObjectArray& ob = b->world.getCollisionObjectArray();
      ASSERT_EQ(oa.size(), ob.size()) << when;
      for (int i = 0; i < oa.size(); ++i) {
        ASSERT_EQ(oa[i]->getWorldArrayIndex(), i) << when;
        ASSERT_EQ(ob[i]->getWorldArrayIndex(), i) << when;
        ASSERT_EQ(id_of(oa[i]->getBroadphaseHandle()), id_of(ob[i]->getBroadphaseHandle())) << when << " object " << i;
        ASSERT_EQ(oa[i]->getActivationState(), ob[i]->getActivationState()) << when << " object " << i;
        const BodyNode &na = node_of(oa[i]), &nb = node_of(ob[i]);
        ASSERT_EQ(na.moving_at, nb.moving_at) << when << " object " << i;
        ASSERT_EQ(na.kinematic_at, nb.kinematic_at) << when << " object " << i;
        ASSERT_EQ(na.bounds_as_placed, nb.bounds_as_placed) << when << " object " << i;
        const auto *pa = static_cast<const btDbvtProxy*>(oa[i]->getBroadphaseHandle()),
                   *pb = static_cast<const btDbvtProxy*>(ob[i]->getBroadphaseHandle());
        ASSERT_EQ(pa->stage, pb->stage) << when;
        ASSERT_EQ(pa->m_collisionFilterGroup, pb->m_collisionFilterGroup) << when;
        ASSERT_EQ(pa->m_collisionFilterMask, pb->m_collisionFilterMask) << when;
        ASSERT_EQ(pa->m_clientObject == oa[i], pb->m_clientObject == ob[i]) << when;
        ASSERT_TRUE(pa->m_aabbMin == pb->m_aabbMin && pa->m_aabbMax == pb->m_aabbMax) << when << " object " << i;
        ASSERT_EQ(!pa->leaf, !pb->leaf) << when;
      }
      for (int stage = 0; stage <= btDbvtBroadphase::STAGECOUNT; ++stage) {
        const btDbvtProxy* pa = a->broadphase.m_stageRoots[stage];
        const btDbvtProxy* pb = b->broadphase.m_stageRoots[stage];
        for (; pa && pb; pa = pa->links[1], pb = pb->links[1]) {
          ASSERT_EQ(pa->m_uniqueId, pb->m_uniqueId) << when << ", stage " << stage;
          ASSERT_EQ(id_of(pa->links[0]), id_of(pb->links[0])) << when << ", stage " << stage;
        }
        ASSERT_EQ(!pa, !pb) << when << ", stage " << stage;
      }
      EXPECT_EQ(a->broadphase.m_gid, b->broadphase.m_gid) << when;
      const btBroadphasePairArray& qa = a->cache.getOverlappingPairArray();
      const btBroadphasePairArray& qb = b->cache.getOverlappingPairArray();
      ASSERT_EQ(qa.size(), qb.size()) << when;
      for (int i = 0; i < qa.size(); ++i) {
        ASSERT_EQ(qa[i].m_pProxy0->m_uniqueId, qb[i].m_pProxy0->m_uniqueId) << when << " pair " << i;
        ASSERT_EQ(qa[i].m_pProxy1->m_uniqueId, qb[i].m_pProxy1->m_uniqueId) << when << " pair " << i;
      }
      ASSERT_EQ(a->dispatcher.getNumManifolds(), b->dispatcher.getNumManifolds()) << when;
      for (int i = 0; i < a->dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold* ma = a->dispatcher.getManifoldByIndexInternal(i);
        const btPersistentManifold* mb = b->dispatcher.getManifoldByIndexInternal(i);
        ASSERT_EQ(ma->getNumContacts(), mb->getNumContacts()) << when << " manifold " << i;
        ASSERT_EQ(id_of(ma->getBody0()->getBroadphaseHandle()), id_of(mb->getBody0()->getBroadphaseHandle())) << when;
        ASSERT_EQ(id_of(ma->getBody1()->getBroadphaseHandle()), id_of(mb->getBody1()->getBroadphaseHandle())) << when;
      }
      for (std::size_t i = 0; i < a->bodies.size(); ++i) {
        ASSERT_EQ(!a->bodies[i], !b->bodies[i]);
        if (!a->bodies[i]) continue;
        const btTransform &ta = a->bodies[i]->getWorldTransform(), &tb = b->bodies[i]->getWorldTransform();
        ASSERT_TRUE(ta.getOrigin() == tb.getOrigin() && ta.getRotation() == tb.getRotation()) << when << " body " << i;
      }
    };
    expect_alike("added");
    if (row.removed_every)
      for (std::size_t i = 0; i < a->bodies.size(); i += static_cast<std::size_t>(row.removed_every)) {
        a->remove(i);
        b->remove(i);
      }
    expect_alike("removed");
    for (int k = 0; k < 5; ++k) {
      a->world.stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
      b->world.stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
      expect_alike("stepped");
    }
    if (row.stepped && row.batch >= 300 && !row.removed_every) EXPECT_GT(a->dispatcher.getNumManifolds(), 20);
  }
}

// The leaves' order for the tree: by code, equal codes in the order given, as a stable
// sort puts them, for any number of threads; few codes (many equal), all equal, codes
// in every digit, counts below and above what is split.
TEST(BulletWorld, LeavesSortedOnThreadsAreStablySortedByCode) {
  struct Row {
    std::size_t count;
    std::uint32_t codes;  // codes drawn below this (at most 30 bits)
  };
  const Row rows[] = {{1, 1u << 30}, {2, 1}, {1000, 1u << 30}, {5000, 7}, {70001, 1u << 30}, {70001, 1}, {300000, 40000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.count << " leaves, codes below " << row.codes);
    std::uint32_t seed = 99;
    std::vector<Broadphase::Coded> coded(row.count);
    for (std::size_t i = 0; i < row.count; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // Nodes stand for the leaves' order: only their places are compared.
      coded[i] = {(seed >> 2) % row.codes, reinterpret_cast<btDbvtNode*>(std::uintptr_t{16} * (i + 1))};
    }
    std::vector<Broadphase::Coded> expected = coded;
    std::stable_sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) { return x.code < y.code; });
    for (std::size_t threads : {1, 3, 8}) {
      std::vector<Broadphase::Coded> given = coded;
      std::vector<btDbvtNode*> out(row.count, nullptr);
      Broadphase::sort_by_code(given, out, threads);
      for (std::size_t i = 0; i < row.count; ++i)
        ASSERT_EQ(out[i], expected[i].node) << threads << " threads, place " << i;
    }
  }
}

// Room reserved in a pool: every object made afterwards (from the free list, the block
// in use, the reserved one and blocks after it) has room of its own, and what each holds
// stays while the others are made and freed.
TEST(BulletWorld, PoolRoomReservedHoldsEveryObjectApart) {
  using Page = std::array<std::uint32_t, 1024>;  // 4 KiB: a reserve of a thousand is large
  struct Row {
    std::size_t before;   // made before the reserve (every third freed again)
    std::size_t reserved;
    std::size_t after;    // made after it
  };
  const Row rows[] = {{0, 0, 50}, {10, 5, 40}, {0, 3000, 3000}, {20, 2000, 5000}, {1500, 1100, 900}, {7, 4000, 100}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.before << " before, " << row.reserved << " reserved, " << row.after << " after");
    Pool<Page> pool;
    std::vector<Page*> made;
    auto make = [&](std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) {
        Page* p = pool.make();
        p->fill(static_cast<std::uint32_t>(made.size()));
        made.push_back(p);
      }
    };
    make(row.before);
    for (std::size_t i = 0; i < made.size(); i += 3) {
      pool.free(made[i]);
      made[i] = nullptr;
    }
    pool.reserve(row.reserved);
    pool.reserve(row.reserved / 2);  // a second reserve within the first changes nothing
    make(row.after);
    std::vector<Page*> sorted;
    for (std::size_t i = 0; i < made.size(); ++i) {
      if (!made[i]) continue;
      sorted.push_back(made[i]);
      ASSERT_EQ((*made[i])[0], i);
      ASSERT_EQ((*made[i])[1023], i);
    }
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i) ASSERT_GE(sorted[i] - sorted[i - 1], 1) << "objects share room";
    for (Page* p : made)
      if (p) pool.free(p);
  }
}

// The engine's batches on the kept threads: every run once, its bounds as asked, what a
// run throws thrown to the caller and the threads still serving the next batch; a
// batch inside a run stays on that run's thread; two threads' batches at once both run whole;
// batches one right after another (the threads still looking, or gone to sleep between
// some) each run whole, and nothing of one runs once it has returned.
// Runs taken far apart still cover every index once, in the runs split_chunks makes,
// whatever their count: one, two, counts sharing factors with the step, and large.
TEST(SplitRuns, RunsTakenApartCoverEveryIndexOnce) {
  struct Row {
    std::size_t n, threads;
  };
  const Row rows[] = {{0, 4}, {1, 4}, {5, 1}, {16, 1}, {24, 2}, {30, 3}, {999, 4}, {1000, 16}, {20000, 15}, {50001, 15}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.n << " on " << row.threads);
    std::vector<std::atomic<int>> seen(row.n);
    const std::size_t length =
        row.n == 0 ? 1 : (row.n + row.threads * runs_per_thread - 1) / (row.threads * runs_per_thread);
    split_chunks_apart(row.n, row.threads, [&](std::size_t, std::size_t from, std::size_t to) {
      EXPECT_EQ(from % length, 0u);
      EXPECT_EQ(to, std::min(row.n, from + length));
      for (std::size_t i = from; i < to; ++i) seen[i].fetch_add(1);
    });
    for (std::size_t i = 0; i < row.n; ++i) ASSERT_EQ(seen[i].load(), 1) << "index " << i;
  }
}

TEST(SplitRuns, EveryRunOnceWhateverElseRuns) {
  struct Row {
    std::size_t n, parts;
    bool nested, two_callers, throws, back_to_back;
  };
  const Row rows[] = {{0, 4, false, false, false, false},    {1, 8, false, false, false, false},
                      {1000, 1, false, false, false, false}, {1000, 16, false, false, false, false},
                      {999, 7, true, false, false, false},   {5000, 12, false, true, false, false},
                      {100, 6, false, false, true, false},   {37, 16, false, false, false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.n << " in " << row.parts << (row.nested ? " nested" : "")
                                    << (row.two_callers ? " two callers" : "") << (row.throws ? " throws" : "")
                                    << (row.back_to_back ? " back to back" : ""));
    auto batch = [&](std::vector<std::atomic<int>>& seen) {
      split_runs(row.n, row.parts, [&](std::size_t t, std::size_t from, std::size_t to) {
        std::size_t length = (row.n + row.parts - 1) / row.parts;
        EXPECT_EQ(from, std::min(row.n, t * length));
        EXPECT_EQ(to, std::min(row.n, from + length));
        for (std::size_t i = from; i < to; ++i) seen[i].fetch_add(1);
        if (row.throws && t == 2) throw std::bad_alloc();
        if (row.nested) {
          const std::thread::id here = std::this_thread::get_id();
          std::vector<std::atomic<int>> inner(10);
          split_runs(10, 4, [&](std::size_t, std::size_t f, std::size_t l) {
            EXPECT_EQ(std::this_thread::get_id(), here);
            for (std::size_t i = f; i < l; ++i) inner[i].fetch_add(1);
          });
          for (const auto& x : inner) EXPECT_EQ(x.load(), 1);
        }
      });
    };
    if (row.back_to_back) {
      std::vector<std::atomic<int>> last(row.n), seen(row.n);
      for (auto& x : last) x.store(1);
      for (int round = 0; round < 3000; ++round) {
        for (auto& x : seen) x.store(0);
        batch(seen);
        for (const auto& x : seen) ASSERT_EQ(x.load(), 1) << "round " << round;
        for (const auto& x : last) ASSERT_EQ(x.load(), 1) << "after round " << round;
        std::swap(last, seen);
        if (round % 300 == 299) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      continue;
    }
    for (int round = 0; round < (row.two_callers ? 50 : 3); ++round) {
      std::vector<std::atomic<int>> seen(row.n), other(row.n);
      if (row.two_callers) {
        std::thread second([&] { batch(other); });
        batch(seen);
        second.join();
        for (const auto& x : other) ASSERT_EQ(x.load(), 1);
      } else if (row.throws) {
        EXPECT_THROW(batch(seen), std::bad_alloc);
      } else {
        batch(seen);
      }
      for (const auto& x : seen) ASSERT_EQ(x.load(), 1);
    }
  }
}

}  // namespace
}  // namespace zub::collider::engine
