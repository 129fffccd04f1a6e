#pragma once
// Bullet's pair cache and dynamics world with the removal of one body made to cost
// its own pairs instead of a walk over every pair and every moving body. Both leave
// Bullet's arrays exactly as its own code would, so simulation results do not change.

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include "zub/collider/pair_index.hpp"

namespace zub::collider::engine {

struct ProxyHash {
  std::size_t operator()(const btBroadphaseProxy* p) const noexcept { return std::hash<const void*>{}(p); }
};
// Bullet's own pair order: the proxy with the smaller unique id first.
struct ProxyLess {
  bool operator()(const btBroadphaseProxy* a, const btBroadphaseProxy* b) const {
    return a->m_uniqueId < b->m_uniqueId;
  }
};

// Bullet's hashed pair cache finds the pairs of a proxy that goes by walking every
// pair, twice per removed body, so despawning N bodies cost N times all pairs. This one
// keeps each proxy's partners and does the same work from those alone: the array, the
// manifolds and their order end up exactly as Bullet's walks would leave them.
class PairCache final : public btHashedOverlappingPairCache {
 public:
  btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override {
    int before = getNumOverlappingPairs();
    btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(a, b);
    if (getNumOverlappingPairs() != before) index_.insert(a, b);
    return pair;
  }

  void* removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher* dispatcher) override {
    int before = getNumOverlappingPairs();
    void* info = btHashedOverlappingPairCache::removeOverlappingPair(a, b, dispatcher);
    if (getNumOverlappingPairs() != before) index_.erase(a, b);
    return info;
  }

  // Bullet frees the pairs' algorithms in array order.
  void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
    for (const Own& own : own_pairs(proxy)) cleanOverlappingPair(getOverlappingPairArray()[own.at], dispatcher);
  }

  // Bullet walks the array from the front and drops each pair of the proxy where it
  // meets it, the last pair moving into the gap (and, when that is one of the proxy's,
  // dropped at once). The same drops in the same order leave the same array.
  void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
    std::vector<Own> own = own_pairs(proxy);
    std::vector<Own> order;
    order.reserve(own.size());
    int size = getNumOverlappingPairs();
    std::size_t lo = 0, hi = own.size();  // own[lo, hi) not yet met, all below `size`
    while (lo < hi) {
      int at = own[lo].at;
      Own dropped = own[lo++];
      for (;;) {
        order.push_back(dropped);
        int last = --size;
        if (at == last) break;                                     // nothing moved into the gap
        if (lo < hi && own[hi - 1].at == last) dropped = own[--hi];  // one of ours moved in
        else break;
      }
    }
    for (const Own& o : order) removeOverlappingPair(o.first, o.second, dispatcher);
  }

 private:
  struct Own {
    int at;
    btBroadphaseProxy* first;
    btBroadphaseProxy* second;
  };
  // The proxy's pairs by their place in the array, front first.
  std::vector<Own> own_pairs(btBroadphaseProxy* proxy) {
    std::vector<Own> own;
    std::span<btBroadphaseProxy* const> partners = index_.partners(proxy);
    own.reserve(partners.size());
    const btBroadphasePair* front = getOverlappingPairArrayPtr();
    for (btBroadphaseProxy* other : partners) {
      btBroadphasePair* pair = findPair(proxy, other);
      own.push_back({static_cast<int>(pair - front), pair->m_pProxy0, pair->m_pProxy1});
    }
    std::sort(own.begin(), own.end(), [](const Own& x, const Own& y) { return x.at < y.at; });
    return own;
  }

  PairIndex<btBroadphaseProxy*, ProxyHash, ProxyLess> index_;
};

// Bullet finds a removed body in its list of moving bodies by a linear search, so
// removing N of them cost N squared. This world keeps each one's place and removes it
// the same way (the last moves into its place).
class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

  void addRigidBody(btRigidBody* body, int group, int mask) override {
    int before = m_nonStaticRigidBodies.size();
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    if (m_nonStaticRigidBodies.size() != before) places_[body] = before;
  }

  void removeRigidBody(btRigidBody* body) override {
    if (auto it = places_.find(body); it != places_.end()) {
      int at = it->second;
      places_.erase(it);
      int last = m_nonStaticRigidBodies.size() - 1;
      m_nonStaticRigidBodies.swap(at, last);
      m_nonStaticRigidBodies.pop_back();
      if (at != last) places_[m_nonStaticRigidBodies[at]] = at;
    }
    btCollisionWorld::removeCollisionObject(body);
  }

 private:
  std::unordered_map<const btRigidBody*, int> places_;
};

}  // namespace zub::collider::engine
