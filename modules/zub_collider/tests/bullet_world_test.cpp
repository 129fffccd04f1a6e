// The indexed pair cache and world against Bullet's own: the same bodies added, stepped
// and removed in the same order leave the same pairs, manifolds and poses, bit for bit.
#include "bullet_world.hpp"

#include <gtest/gtest.h>

#include <memory>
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

}  // namespace
}  // namespace zub::collider::engine
