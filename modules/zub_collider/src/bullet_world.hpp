#pragma once
// Bullet's pair cache and dynamics world with the removal of one body made to cost
// its own pairs instead of a walk over every pair and every moving body. Both leave
// Bullet's arrays exactly as its own code would, so simulation results do not change.

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <emmintrin.h>  // the box-box points' refresh, four at a time, and the bases' test

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "pool.hpp"
#include "room.hpp"
#include "split_runs.hpp"
#include "zub/collider/pair_index.hpp"

class btHeightfieldTerrainShape;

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

inline std::uint64_t pair_key(std::uint32_t a, std::uint32_t b) {
  if (a > b) std::swap(a, b);
  return (std::uint64_t{a} << 32) | b;
}

// A pair whose touch began or ended, logged where it happens: the narrow phase's
// work on the pair or the freeing of its manifolds. The step folds the log into
// events, so that a step costs the pairs that changed instead of all manifolds.
struct TouchChange {
  std::uint64_t key;  // pair_key of the two handles
  bool started;
  bool sensor;
  std::uint32_t slot;  // the pair's in ResolvedPairs then, or ResolvedPairs::none for Bullet's
};

// Folds a step's touch changes into `events`: the log sorted by pair, stably so that a
// pair's changes stay in the order they happened, then one event per pair whose state
// now differs from its state before its first change (its last change is the event).
// make(change) gives the event. A start's many changes are folded on up to `threads`
// threads, in runs that each begin where a pair's changes begin, counted first so that
// each run writes its events in their place: the events and their order are the same
// for any number of threads.
template <class Log, class Events, class Make>
void fold_touches(Log& log, Events& events, std::size_t threads, std::size_t split_minimum, Make&& make) {
  const std::size_t n = log.size();
  if (n == 0) return;
  auto by_key = [](const TouchChange& x, const TouchChange& y) { return x.key < y.key; };
  const std::size_t parts = n < split_minimum || threads <= 1 ? 1 : threads * runs_per_thread;
  const std::size_t length = (n + parts - 1) / parts;
  auto on_runs = [&](auto&& run) {
    if (parts == 1) run(std::size_t{0});
    else split_takes(parts, threads, [&](std::size_t, std::size_t p) { run(p); });
  };
  // Run p's share of the log, moved on past the changes of a pair begun before it.
  auto begin_of = [&](std::size_t p) {
    std::size_t at = std::min(n, p * length);
    while (at > 0 && at < n && log[at].key == log[at - 1].key) ++at;
    return at;
  };
  // Calls visit(first, last) for the changes of each pair that run p begins.
  auto for_pairs = [&](std::size_t p, auto&& visit) {
    for (std::size_t i = begin_of(p), end = begin_of(p + 1); i < end;) {
      std::size_t last = i;
      while (last + 1 < end && log[last + 1].key == log[i].key) ++last;
      visit(i, last);
      i = last + 1;
    }
  };
  auto flips = [&](std::size_t first, std::size_t last) { return log[first].started == log[last].started; };
  std::vector<std::size_t> first_of(parts + 1, 0);  // each run's first event
  auto count = [&](std::size_t p) {
    std::size_t events_of_run = 0;
    for_pairs(p, [&](std::size_t first, std::size_t last) { events_of_run += flips(first, last) ? 1 : 0; });
    first_of[p + 1] = events_of_run;
  };
  // A start's log comes in pair order already (new pairs are tested in the order they
  // were found): counted as it is, while each run looks whether its share is in order.
  std::atomic<bool> sorted{true};
  on_runs([&](std::size_t p) {
    std::size_t from = std::min(n, p * length), to = std::min(n, from + length);
    if (!std::is_sorted(log.begin() + (from > 0 ? from - 1 : 0), log.begin() + to, by_key))
      sorted.store(false, std::memory_order_relaxed);
    count(p);
  });
  if (!sorted.load()) {
    std::stable_sort(log.begin(), log.end(), by_key);
    on_runs(count);
  }
  first_of[0] = events.size();
  for (std::size_t p = 0; p < parts; ++p) first_of[p + 1] += first_of[p];
  // At most an event per change: room at once, not grown event by event over a start.
  if (events.capacity() < first_of[parts])
    reserve_room(events, std::max(first_of[parts], 2 * events.capacity()));
  events.resize(first_of[parts]);
  on_runs([&](std::size_t p) {
    std::size_t at = first_of[p];
    for_pairs(p, [&](std::size_t first, std::size_t last) {
      if (flips(first, last)) events[at++] = make(log[last]);
    });
  });
}

// What the engine keeps beside each of Bullet's bodies, as the body's user pointer.
struct BodyNode {
  const btHeightfieldTerrainShape* heightfield = nullptr;  // sphere sweeps test its triangles themselves
  std::vector<std::uint32_t> resolved;                     // its pairs in ResolvedPairs
  float breaking_threshold = 0.0f;                         // its shape's, which stays
  int moving_at = -1;     // its place among the world's bodies that are not fixed
  int kinematic_at = -1;  // its place in the world's kinematic bodies to look at
  bool bounds_as_placed = false;  // a fixed or kinematic body's bounds, from a pose unchanged since
};
inline BodyNode& node_of(const btCollisionObject* body) { return *static_cast<BodyNode*>(body->getUserPointer()); }

// Whether the pair is one of two bodies the solver does not move (fixed and kinematic).
inline bool resolved_pair(const btCollisionObject* a, const btCollisionObject* b) {
  return a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject();
}

// A log of touch changes. A start's is filled from the narrow phase's runs on threads,
// each run's changes copied to their place, so it grows without being written first.
using TouchLog = std::vector<TouchChange, Unwritten<TouchChange>>;

// The pairs of two bodies that the solver does not move. There is nothing to solve
// between them and their contact changes only when one of them is placed, so they stay
// out of Bullet's pair cache (a hashed pair, a dispatcher visit every step and an
// island walk each) and keep here only whether they touch and the deepest point. A
// floor of overlapping tiles has a dozen such pairs per tile: each costs one slot
// here and one index in each body's list, found without hashing.
class ResolvedPairs {
 public:
  struct Pair {
    btCollisionObject* body[2];  // Bullet's order: the smaller proxy id first
    std::uint32_t at[2];         // place in each body's list
    bool touching;
    float local_point[3];  // the deepest point, on body 0 in its own frame
    float normal_on_b[3];  // from body 1 to body 0, in world space
    // The smaller of the two shapes' contact breaking thresholds, which stay: kept here
    // (in what was padding), so that the narrow phase reads no more of the bodies than
    // where they are.
    float breaking;
  };
  static constexpr std::uint32_t none = 0xFFFFFFFFu;

  Pair& operator[](std::uint32_t slot) { return pairs_[slot]; }
  const Pair& operator[](std::uint32_t slot) const { return pairs_[slot]; }

  // The pair's slot, or `none`: a walk over the shorter of the two lists.
  // `at` is where the pair was last seen, tried first: a pair of a's and b's that sits
  // there is the only one.
  std::uint32_t find(const btCollisionObject* a, const btCollisionObject* b, std::uint32_t at = none) const {
    if (kept_at(a, b, at) != none) return at;
    const std::vector<std::uint32_t>& la = node_of(a).resolved;
    const std::vector<std::uint32_t>& lb = node_of(b).resolved;
    const std::vector<std::uint32_t>& list = la.size() <= lb.size() ? la : lb;
    const btCollisionObject* other = la.size() <= lb.size() ? b : a;
    for (std::uint32_t slot : list) {
      const Pair& p = pairs_[slot];
      if (p.body[0] == other || p.body[1] == other) return slot;
    }
    return none;
  }

  // `at` if the pair of a and b sits there, or `none`: reads the slot alone.
  std::uint32_t kept_at(const btCollisionObject* a, const btCollisionObject* b, std::uint32_t at) const {
    if (at >= pairs_.size()) return none;
    const Pair& p = pairs_[at];
    return (p.body[0] == a && p.body[1] == b) || (p.body[0] == b && p.body[1] == a) ? at : none;
  }

  // Adds a pair the caller knows is not here yet; the first body has the smaller proxy id.
  void add(btCollisionObject* a, btCollisionObject* b) {
    std::uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = static_cast<std::uint32_t>(pairs_.size());
      pairs_.emplace_back();
    }
    std::vector<std::uint32_t>& la = node_of(a).resolved;
    std::vector<std::uint32_t>& lb = node_of(b).resolved;
    pairs_[slot] = Pair{{a, b}, {static_cast<std::uint32_t>(la.size()), static_cast<std::uint32_t>(lb.size())},
                        false, {0, 0, 0}, {0, 0, 0}, breaking_of(node_of(a), node_of(b))};
    la.push_back(slot);
    lb.push_back(slot);
  }

  // Takes the pair out of both lists and frees its slot.
  void remove(std::uint32_t slot) {
    Pair& p = pairs_[slot];
    for (int k = 0; k < 2; ++k) {
      std::vector<std::uint32_t>& list = node_of(p.body[k]).resolved;
      std::uint32_t moved = list.back();
      list[p.at[k]] = moved;
      Pair& m = pairs_[moved];
      m.at[m.body[0] == p.body[k] ? 0 : 1] = p.at[k];
      list.pop_back();
    }
    p.body[0] = p.body[1] = nullptr;
    free_.push_back(slot);
  }

  // Room for `n` more pairs.
  void reserve(std::size_t n) {
    if (n > free_.size()) reserve_room(pairs_, pairs_.size() + (n - free_.size()));
  }

  // The slots of `n` pairs added together, in the order add() would give them one by
  // one: the j-th of them, which take_slots(n) then takes. Read on any thread.
  std::uint32_t slot_to_take(std::size_t j, std::size_t n) const {
    const std::size_t reused = std::min(n, free_.size());
    return j < reused ? free_[free_.size() - 1 - j] : static_cast<std::uint32_t>(pairs_.size() + (j - reused));
  }
  // Takes those slots, after reserve() for them. Each is then written by place(), on any
  // thread, once both bodies' lists have their room; the new slots stay unwritten until then.
  void take_slots(std::size_t n) noexcept {
    const std::size_t reused = std::min(n, free_.size());
    pairs_.resize(pairs_.size() + (n - reused));  // within the room reserved
    free_.resize(free_.size() - reused);
  }
  // Writes a taken slot's pair, its bodies given in Bullet's order (the smaller proxy id
  // first) with their nodes, at the given places of their lists. The caller knows both,
  // so neither body is read: a start's pairs lie scattered.
  void place(std::uint32_t slot, btCollisionObject* a, btCollisionObject* b, BodyNode& node_a, BodyNode& node_b,
             std::uint32_t at_a, std::uint32_t at_b) {
    pairs_[slot] = Pair{{a, b}, {at_a, at_b}, false, {0, 0, 0}, {0, 0, 0}, breaking_of(node_a, node_b)};
    node_a.resolved[at_a] = slot;
    node_b.resolved[at_b] = slot;
  }

  // The contact breaking threshold of a pair of the two bodies: Bullet's manifold takes
  // the smaller.
  static float breaking_of(const BodyNode& a, const BodyNode& b) {
    return std::min(a.breaking_threshold, b.breaking_threshold);
  }

  // Frees everything at once; the bodies' lists go with them.
  void clear() {
    pairs_.clear();
    free_.clear();
  }

 private:
  // Grown without writing: a start's pairs are first written where they are placed.
  std::vector<Pair, Unwritten<Pair>> pairs_;
  std::vector<std::uint32_t> free_;
};

// Bullet's hashed pair cache finds the pairs of a proxy that goes by walking every
// pair, twice per removed body, so despawning N bodies cost N times all pairs. This one
// keeps each proxy's partners and does the same work from those alone: the array, the
// manifolds and their order end up exactly as Bullet's walks would leave them. Pairs
// of two bodies the solver does not move go to ResolvedPairs instead.
class PairCache final : public btHashedOverlappingPairCache {
 public:
  btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override {
    auto* body_a = static_cast<btCollisionObject*>(a->m_clientObject);
    auto* body_b = static_cast<btCollisionObject*>(b->m_clientObject);
    if (resolved_pair(body_a, body_b)) {
      if (!needsBroadphaseCollision(a, b)) return nullptr;
      if (a->m_uniqueId > b->m_uniqueId) std::swap(body_a, body_b);
      if (resolved_.find(body_a, body_b) == ResolvedPairs::none) resolved_.add(body_a, body_b);
      return nullptr;
    }
    int before = getNumOverlappingPairs();
    btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(a, b);
    if (getNumOverlappingPairs() != before) index_.insert(a, b);
    return pair;
  }

  // A pair of a new body with one that had its pairs already: it cannot be there yet.
  void add_new_pair(btBroadphaseProxy* a, btBroadphaseProxy* b) {
    auto* body_a = static_cast<btCollisionObject*>(a->m_clientObject);
    auto* body_b = static_cast<btCollisionObject*>(b->m_clientObject);
    if (!resolved_pair(body_a, body_b)) {
      addOverlappingPair(a, b);
      return;
    }
    if (!needsBroadphaseCollision(a, b)) return;
    if (a->m_uniqueId > b->m_uniqueId) std::swap(body_a, body_b);
    resolved_.add(body_a, body_b);
  }

  void* removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher* dispatcher) override {
    int before = getNumOverlappingPairs();
    void* info = btHashedOverlappingPairCache::removeOverlappingPair(a, b, dispatcher);
    if (getNumOverlappingPairs() != before) index_.erase(a, b);
    return info;
  }

  // Every path that frees a pair's manifolds (its removal, a body's removal) comes here.
  void cleanOverlappingPair(btBroadphasePair& pair, btDispatcher* dispatcher) override {
    note_touch(pair, false);
    btHashedOverlappingPairCache::cleanOverlappingPair(pair, dispatcher);
  }

  // Records whether the pair's manifolds hold a contact point now. The mark lives in
  // the pair's spare word, which the hashed cache and the tree broadphase never use
  // and which moves with the pair inside the array.
  void note_touch(btBroadphasePair& pair, bool touching) {
    if ((pair.m_internalTmpValue != 0) == touching) return;
    pair.m_internalTmpValue = touching ? 1 : 0;
    log_touch(static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject),
              static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject), touching);
  }
  void note_touch(ResolvedPairs::Pair& pair, std::uint32_t slot, bool touching) {
    note_touch(pair, slot, touching, touches_);
  }
  // The same into a log of the caller's (a helper thread's, joined to this one in order).
  static void note_touch(ResolvedPairs::Pair& pair, std::uint32_t slot, bool touching, TouchLog& log) {
    if (pair.touching == touching) return;
    log.push_back(touch_change(pair.body[0], pair.body[1], touching, slot));
    pair.touching = touching;
  }
  void log_touches(std::span<const TouchChange> changes) {
    touches_.insert(touches_.end(), changes.begin(), changes.end());
  }

  // The end of a touch of a pair that was dropped since.
  void note_parted(const btCollisionObject* a, const btCollisionObject* b) { log_touch(a, b, false); }

  // Ends the touches of the body's resolved pairs and drops them.
  void remove_resolved(const btCollisionObject* body) {
    std::vector<std::uint32_t>& list = node_of(body).resolved;
    while (!list.empty()) {
      std::uint32_t slot = list.back();
      note_touch(resolved_[slot], slot, false);
      resolved_.remove(slot);
    }
  }

  // Calls `visit` with the other body of each of the body's pairs that touch now.
  template <class Visit>
  void for_each_touching(const btCollisionObject* body, Visit&& visit) const {
    for (std::uint32_t slot : node_of(body).resolved) {
      const ResolvedPairs::Pair& pair = resolved_[slot];
      if (pair.touching) visit(pair.body[pair.body[0] == body ? 1 : 0]);
    }
    btBroadphaseProxy* proxy = const_cast<btCollisionObject*>(body)->getBroadphaseHandle();
    for (btBroadphaseProxy* other : index_.partners(proxy)) {
      const btBroadphasePair* pair = const_cast<PairCache*>(this)->findPair(proxy, other);
      if (pair && pair->m_internalTmpValue != 0) visit(static_cast<const btCollisionObject*>(other->m_clientObject));
    }
  }

  ResolvedPairs& resolved() { return resolved_; }
  const ResolvedPairs& resolved() const { return resolved_; }

  // Changes since the caller last emptied it, in the order they happened.
  TouchLog& touches() { return touches_; }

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
  static TouchChange touch_change(const btCollisionObject* a, const btCollisionObject* b, bool touching,
                                  std::uint32_t slot = ResolvedPairs::none) {
    return {pair_key(static_cast<std::uint32_t>(a->getUserIndex()), static_cast<std::uint32_t>(b->getUserIndex())),
            touching, !a->hasContactResponse() || !b->hasContactResponse(), slot};
  }
  void log_touch(const btCollisionObject* a, const btCollisionObject* b, bool touching) {
    touches_.push_back(touch_change(a, b, touching));
  }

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
  ResolvedPairs resolved_;
  TouchLog touches_;
};

// Two nodes of the broadphase's trees whose leaves' meetings are still to be found; a
// node with itself stands for the pairs within it.
struct NodePair {
  const btDbvtNode* a;
  const btDbvtNode* b;
};

// One step of Bullet's walk of two trees (btDbvt::collideTT): a pair of leaves whose
// volumes meet goes to `leaves`, the pairs of children that may meet to `more`.
template <class Leaves>
void walk_step(NodePair p, std::vector<NodePair>& more, Leaves&& leaves) {
  if (p.a == p.b) {
    if (p.a->isinternal()) {
      more.push_back({p.a->childs[0], p.a->childs[0]});
      more.push_back({p.a->childs[1], p.a->childs[1]});
      more.push_back({p.a->childs[0], p.a->childs[1]});
    }
    return;
  }
  if (!Intersect(p.a->volume, p.b->volume)) return;
  // Children are tested before they are pushed: most pairs of them do not meet, and a
  // pushed pair costs a round trip through the stack before its own test.
  auto push = [&](const btDbvtNode* a, const btDbvtNode* b) {
    if (Intersect(a->volume, b->volume)) more.push_back({a, b});
  };
  if (p.a->isinternal() && p.b->isinternal()) {
    for (const btDbvtNode* ca : p.a->childs)
      for (const btDbvtNode* cb : p.b->childs) push(ca, cb);
  } else if (p.a->isinternal()) {
    push(p.a->childs[0], p.b);
    push(p.a->childs[1], p.b);
  } else if (p.b->isinternal()) {
    push(p.a, p.b->childs[0]);
    push(p.a, p.b->childs[1]);
  } else {
    leaves(p.a, p.b);
  }
}

// Bullet's walk for the meeting leaves of the node pairs `roots`, spread over threads:
// Bullet's own keeps its stack on the tree, so two walks of one tree cannot run at
// once. The top of the walk is taken apart here into parts, always the same ones, which
// the threads take one at a time and walk whole, each with a stack of its own. Calls
// leaves(out, a, b) for each meeting, `out` being the part's own; returns the parts'
// outs, those met while taking the top apart first. They are the same for any number
// of threads. What a thread throws is thrown here once all are done.
template <class Out, class Leaves>
std::vector<Out> walk_tree_pairs(std::span<const NodePair> roots, std::size_t threads, Leaves&& leaves) {
  constexpr std::size_t parts_wanted = 256;  // enough for the threads to even out their loads
  std::vector<Out> outs(1);
  auto top_leaves = [&](const btDbvtNode* a, const btDbvtNode* b) { leaves(outs[0], a, b); };
  std::vector<NodePair> parts(roots.begin(), roots.end()), next;
  while (!parts.empty() && parts.size() < parts_wanted) {
    next.clear();
    for (NodePair p : parts) walk_step(p, next, top_leaves);
    parts.swap(next);
  }
  outs.resize(parts.size() + 1);
  std::vector<std::vector<NodePair>> stacks(std::min(threads, parts.size()) + 1);  // a thread's own
  split_takes(parts.size(), threads, [&](std::size_t t, std::size_t at) {
    Out out;
    auto part_leaves = [&](const btDbvtNode* a, const btDbvtNode* b) { leaves(out, a, b); };
    std::vector<NodePair> stack = std::move(stacks[t]);
    stack.assign(1, parts[at]);
    while (!stack.empty()) {
      NodePair p = stack.back();
      stack.pop_back();
      walk_step(p, stack, part_leaves);
    }
    stacks[t] = std::move(stack);
    outs[at + 1] = std::move(out);
  });
  return outs;
}

// A resolved pair to look at, in the order their touches are logged: its slot, or
// (with `parted` set) a pair that was dropped while it touched, whose end is logged;
// its bodies are kept aside by the dispatcher, at `slot`. A start lists a look for each
// of its many pairs, and the rare parted ones' bodies would triple every look's size.
struct PairLook {
  std::uint32_t slot;
  bool any_thread;  // Dispatcher::any_thread of the pair
  bool parted;
};

// The kept point that a new one at `at` replaces (the nearest within the threshold), or -1;
// kept(i, k) is coordinate k of kept point i.
template <class Point, class Kept>
int nearest_kept(int count, btScalar threshold, const Point& at, const Kept& kept) {
  btScalar shortest = threshold * threshold;
  int nearest = -1;
  for (int i = 0; i < count; ++i) {
    btScalar dx = kept(i, 0) - at[0], dy = kept(i, 1) - at[1], dz = kept(i, 2) - at[2];
    btScalar distance2 = dx * dx + dy * dy + dz * dz;
    if (distance2 < shortest) {
      shortest = distance2;
      nearest = i;
    }
  }
  return nearest;
}

// The points of one box-box test as a fresh manifold of Bullet's would keep them
// (btManifoldResult::addContactPoint, btPersistentManifold::getCacheEntry and
// addManifoldPoint) and then refresh them (refreshContactPoints): the same arithmetic
// in the same order, on the few fields that decide whether the boxes touch and where
// they touch deepest. Bullet's box-box test keeps no state of its own, so this may run
// on any thread.
// The kept points are held field by field, a lane per point, and the refresh works on
// all of them at once: each lane does a point's operations one by one in Bullet's order
// (no fused multiply-adds), so each point comes out bit for bit as Bullet's.
struct BoxPoints final : btDiscreteCollisionDetectorInterface::Result {
  static constexpr int room = 4;  // a manifold's
  alignas(16) float local_a[3][room];  // on box a, in its own frame
  alignas(16) float on_b[3][room];     // on box b, in world space as the test gave it
  alignas(16) float normal[3][room];   // on b, in world space
  alignas(16) float distance[room];    // as refreshed
  int count = 0;
  bool overflow = false;  // a point came that a full manifold would have had to choose for
  const btTransform& ta;
  const btTransform& tb;
  const btScalar threshold;  // the pair's contact breaking threshold

  BoxPoints(const btTransform& a, const btTransform& b, btScalar breaking) : ta(a), tb(b), threshold(breaking) {}
  void setShapeIdentifiersA(int, int) override {}
  void setShapeIdentifiersB(int, int) override {}
  void addContactPoint(const btVector3& normal_on_b, const btVector3& point_on_b, btScalar depth) override {
    if (depth > threshold) return;
    btVector3 point_on_a = point_on_b + normal_on_b * depth;
    const btVector3 at = ta.invXform(point_on_a);
    const int nearest = nearest_kept(count, threshold, at, [&](int i, int k) { return local_a[k][i]; });
    if (nearest < 0 && count == room) {
      overflow = true;
      return;
    }
    // The point on b in its own frame, and both in the world, are the refresh's: only
    // the last point of a lane is ever refreshed. The depth is worked out again there.
    const int lane = nearest >= 0 ? nearest : count++;
    for (int k = 0; k < 3; ++k) {
      local_a[k][lane] = at[k];
      on_b[k][lane] = point_on_b[k];
      normal[k][lane] = normal_on_b[k];
    }
  }
  // The refresh: distances again from the kept local points, then out with those beyond
  // the threshold along the normal or across it, from the last, the last one moving in.
  void refresh() {
    if (count == 0) return;
    for (int i = count; i < room; ++i)  // lanes without a point work on zeros
      for (int k = 0; k < 3; ++k) local_a[k][i] = on_b[k][i] = normal[k][i] = 0.0f;
    auto all = [](btScalar v) { return _mm_set1_ps(v); };
    auto mul = [](__m128 x, __m128 y) { return _mm_mul_ps(x, y); };
    auto add = [](__m128 x, __m128 y) { return _mm_add_ps(x, y); };
    auto sub = [](__m128 x, __m128 y) { return _mm_sub_ps(x, y); };
    // basis row r times v, as btVector3::dot sums it: (x + y) + z.
    auto row = [&](const btVector3& r, __m128 x, __m128 y, __m128 z) {
      return add(add(mul(x, all(r.x())), mul(y, all(r.y()))), mul(z, all(r.z())));
    };
    // basis column c times v: the transposed basis's row, as invXform takes it.
    auto column = [&](const btMatrix3x3& m, int c, __m128 x, __m128 y, __m128 z) {
      return add(add(mul(all(m[0][c]), x), mul(all(m[1][c]), y)), mul(all(m[2][c]), z));
    };
    const btMatrix3x3 &ba = ta.getBasis(), &bb = tb.getBasis();
    const btVector3 &oa = ta.getOrigin(), &ob = tb.getOrigin();
    // The point on b in its own frame (invXform), then both points in the world.
    __m128 vx = sub(_mm_load_ps(on_b[0]), all(ob.x())), vy = sub(_mm_load_ps(on_b[1]), all(ob.y())),
           vz = sub(_mm_load_ps(on_b[2]), all(ob.z()));
    __m128 lbx = column(bb, 0, vx, vy, vz), lby = column(bb, 1, vx, vy, vz), lbz = column(bb, 2, vx, vy, vz);
    __m128 lax = _mm_load_ps(local_a[0]), lay = _mm_load_ps(local_a[1]), laz = _mm_load_ps(local_a[2]);
    __m128 wax = add(row(ba[0], lax, lay, laz), all(oa.x())), way = add(row(ba[1], lax, lay, laz), all(oa.y())),
           waz = add(row(ba[2], lax, lay, laz), all(oa.z()));
    __m128 wbx = add(row(bb[0], lbx, lby, lbz), all(ob.x())), wby = add(row(bb[1], lbx, lby, lbz), all(ob.y())),
           wbz = add(row(bb[2], lbx, lby, lbz), all(ob.z()));
    __m128 nx = _mm_load_ps(normal[0]), ny = _mm_load_ps(normal[1]), nz = _mm_load_ps(normal[2]);
    __m128 d = add(add(mul(sub(wax, wbx), nx), mul(sub(way, wby), ny)), mul(sub(waz, wbz), nz));
    _mm_store_ps(distance, d);
    // Kept: within the threshold along the normal (false for NaN, as `<=`) and not beyond
    // it across (true for NaN, as `!(>)`).
    __m128 ax = sub(wbx, sub(wax, mul(nx, d))), ay = sub(wby, sub(way, mul(ny, d))),
           az = sub(wbz, sub(waz, mul(nz, d)));
    __m128 across = add(add(mul(ax, ax), mul(ay, ay)), mul(az, az));
    __m128 keep = _mm_andnot_ps(_mm_cmpgt_ps(across, all(threshold * threshold)), _mm_cmple_ps(d, all(threshold)));
    const int kept = _mm_movemask_ps(keep);
    for (int i = count - 1; i >= 0; --i) {
      if (kept & (1 << i)) continue;
      const int last = count - 1;
      if (i != last) {
        for (int k = 0; k < 3; ++k) {
          local_a[k][i] = local_a[k][last];
          normal[k][i] = normal[k][last];
        }
        distance[i] = distance[last];
      }
      --count;
    }
  }
};

// Bullet's box-box test for two boxes lying square to the world (both bases exactly the
// identity, as tiles, floors and walls are mostly placed), worked out with the rotations'
// ones and zeros put in: what is left is Bullet's arithmetic on what is not one or zero,
// so the points, their order and every bit of them (the signs of zero in the normal too)
// are Bullet's. With nothing turned, the least deep face axis always wins (an edge axis
// is never deeper, the second box's faces only tie the first's), the incident face is
// square to the reference face, and the clipped face has four corners or none. It hands
// back false, having given no point, for boxes turned at all, sizes not above zero and
// places or sizes anywhere near overflowing: Bullet takes those.
inline bool lies_square(const btMatrix3x3& m) {
  // Bit for bit: a basis holding -0 gives other signs of zero through Bullet's products.
  // Each row's three numbers at once (a row holds a fourth, unused).
  static constexpr std::uint32_t one = 0x3f800000u;
  int same = 7;
  for (int r = 0; r < 3; ++r) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&m[r][0]));
    const __m128i unit = _mm_set_epi32(0, r == 2 ? one : 0, r == 1 ? one : 0, r == 0 ? one : 0);
    same &= _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(row, unit)));
  }
  return same == 7;
}

// How two boxes meet by the square test: turned (left to Bullet), apart (no point), or
// meeting at the four corners of the clipped face.
enum class SquareMeet { turned, apart, meets };

// The clipped face of the square test, from which its four points come: each corner j
// at (q[2j], q[2j + 1]) along the reference face's axes u and v, all at depth `dep`
// below the first box's face along `axis`, their normal -`toward`.
struct SquareFace {
  btScalar center[3];  // the incident face's centre, from the first box's
  btScalar c1, c2;     // its u and v
  btScalar q[8];
  btScalar dep;
  btVector3 toward;
  int axis, u, v;
};

// The short loops over axes and corners here and in square_deepest are unrolled: as
// loops they cost a start's many pairs a third of the test again.
inline SquareMeet square_face(const btBoxShape& box1, const btTransform& t1, const btBoxShape& box2,
                              const btTransform& t2, SquareFace& f) {
  if (!lies_square(t1.getBasis()) || !lies_square(t2.getBasis())) return SquareMeet::turned;
  // The three axes at once, lane by lane as Bullet's arithmetic goes (a fourth lane is
  // unused). The sizes as Bullet's test takes them: twice the half extents with the
  // margin, halved.
  auto load = [](const btVector3& v) { return _mm_loadu_ps(&v[0]); };
  auto all = [](btScalar x) { return _mm_set1_ps(x); };
  const __m128 p1 = load(t1.getOrigin()), p2 = load(t2.getOrigin());
  const __m128 a = _mm_mul_ps(_mm_mul_ps(all(2.f), _mm_add_ps(load(box1.getHalfExtentsWithoutMargin()), all(box1.getMargin()))),
                              all(btScalar(0.5)));
  const __m128 b = _mm_mul_ps(_mm_mul_ps(all(2.f), _mm_add_ps(load(box2.getHalfExtentsWithoutMargin()), all(box2.getMargin()))),
                              all(btScalar(0.5)));
  const __m128 dv = _mm_sub_ps(p2, p1);
  // Sizes above zero and places and sizes far from overflowing keep every sum below,
  // and those of square_deepest, clear of -0, inf and NaN.
  const __m128 far = all(1e30f), zero = _mm_setzero_ps();
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 fine = _mm_and_ps(
      _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(a, zero), _mm_cmpgt_ps(b, zero)), _mm_and_ps(_mm_cmplt_ps(a, far), _mm_cmplt_ps(b, far))),
      _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(p1, magnitude), far), _mm_cmplt_ps(_mm_and_ps(p2, magnitude), far)));
  if ((_mm_movemask_ps(fine) & 7) != 7) return SquareMeet::turned;
  // The separating axes: none may part the boxes; the least deep is the normal's.
  const __m128 sv = _mm_sub_ps(_mm_and_ps(dv, magnitude), _mm_add_ps(a, b));
  if (_mm_movemask_ps(_mm_cmpgt_ps(sv, zero)) & 7) return SquareMeet::apart;
  alignas(16) btScalar A[4], B[4], d[4], s2[4];
  _mm_store_ps(A, a);
  _mm_store_ps(B, b);
  _mm_store_ps(d, dv);
  _mm_store_ps(s2, sv);
  btScalar s = -FLT_MAX;
  int axis = 0;
  #pragma GCC unroll 4
  for (int i = 0; i < 3; ++i)
    if (s2[i] > s) s = s2[i], axis = i;
  const bool invert = d[axis] < 0;
  const int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;  // the reference face's own axes
  f.axis = axis, f.u = u, f.v = v;
  btScalar* center = f.center;
  #pragma GCC unroll 4
  for (int i = 0; i < 3; ++i) center[i] = invert ? d[i] + 0.0f : d[i];
  center[axis] = invert ? d[axis] + B[axis] : d[axis] - B[axis];
  const btScalar c1 = f.c1 = center[u], c2 = f.c2 = center[v];
  // The incident face clipped to the reference face, one side at a time, as Bullet clips
  // it: a square face stays a square with its corners in the same turn, (lo, lo), (lo, hi),
  // (hi, hi), (hi, lo), those beyond a side moved onto it (Bullet's crossing of an edge
  // straight across the side is the corner's own other coordinate: none is -0). Where it
  // starts turns by one when the side cuts off the first two corners: Bullet's list then
  // starts at the crossing after them.
  btScalar lo[2] = {c1 - B[u], c2 - B[v]}, hi[2] = {c1 + B[u], c2 + B[v]};
  const btScalar rect[2] = {A[u], A[v]};
  int first = 0;
  // The corners each side cuts off, as where they start in the turn: x low {0, 1}, x high
  // {2, 3}, y low {3, 0}, y high {1, 2}.
  static constexpr int cut_from[2][2] = {{0, 2}, {3, 1}};
  for (int dir = 0; dir <= 1; ++dir) {
    if (!(hi[dir] > -rect[dir])) return SquareMeet::apart;  // all beyond the low side
    if (!(lo[dir] > -rect[dir])) {
      if (first == cut_from[dir][0]) first = (first + 1) & 3;
      lo[dir] = -rect[dir];
    }
    if (!(lo[dir] < rect[dir])) return SquareMeet::apart;  // all beyond the high side
    if (!(hi[dir] < rect[dir])) {
      if (first == cut_from[dir][1]) first = (first + 1) & 3;
      hi[dir] = rect[dir];
    }
  }
  #pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    const int corner = (first + j) & 3;
    f.q[j * 2] = corner < 2 ? lo[0] : hi[0];
    f.q[j * 2 + 1] = corner == 0 || corner == 3 ? lo[1] : hi[1];
  }
  // The corners back in the world: all at one depth, kept if inside the first box.
  f.dep = invert ? A[axis] + center[axis] : A[axis] - center[axis];
  if (!(f.dep >= 0)) return SquareMeet::apart;
  f.toward = btVector3(0, 0, 0);  // -normal, as Bullet negates the axis it took
  #pragma GCC unroll 4
  for (int i = 0; i < 3; ++i) f.toward[i] = invert ? 0.0f : -0.0f;
  f.toward[axis] = invert ? 1.0f : -1.0f;
  return SquareMeet::meets;
}

template <class Points>
bool square_box_box(const btBoxShape& box1, const btTransform& t1, const btBoxShape& box2, const btTransform& t2,
                    Points& out) {
  SquareFace f;
  const SquareMeet meet = square_face(box1, t1, box2, t2, f);
  if (meet != SquareMeet::meets) return meet == SquareMeet::apart;
  const btVector3& p1 = t1.getOrigin();
  for (int j = 0; j < 4; ++j) {
    btScalar point[3];
    point[f.u] = f.center[f.u] + (f.q[j * 2] - f.c1);
    point[f.v] = f.center[f.v] + (f.q[j * 2 + 1] - f.c2);
    point[f.axis] = f.center[f.axis];
    btVector3 at;
    for (int i = 0; i < 3; ++i) at[i] = point[i] + p1[i];
    out.addContactPoint(f.toward, at, -f.dep);
  }
  return true;
}

// The square test's points as BoxPoints would keep them, refreshed, and the first deepest
// of them: whether the boxes touch, and if so the point on the first box in its frame and
// the normal, or `turned` for Bullet to take. With the boxes' identity bases put in,
// turning a point into a box's frame or out of it is only the move by its origin (no
// coordinate is -0, inf or NaN, see square_face) and the normal is one axis; the rest is
// BoxPoints' arithmetic, done for the four corners at once, a lane each, in its order, so
// the deepest point is its own bit for bit. Four corners never fill more than a manifold.
inline SquareMeet square_deepest(const btBoxShape& box1, const btTransform& t1, const btBoxShape& box2,
                                 const btTransform& t2, btScalar threshold, float local_point[3],
                                 float normal_on_b[3]) {
  SquareFace f;
  const SquareMeet meet = square_face(box1, t1, box2, t2, f);
  const btScalar depth = -f.dep;
  if (meet != SquareMeet::meets || depth > threshold) return meet == SquareMeet::turned ? meet : SquareMeet::apart;
  auto all = [](btScalar x) { return _mm_set1_ps(x); };
  const btVector3 &oa = t1.getOrigin(), &ob = t2.getOrigin();
  // Each corner's point on b in the world (as the test gives it) and its point on a in
  // a's frame (as the manifold keeps it), a corner to a lane.
  __m128 on_b[3], at[3];
  on_b[f.u] = _mm_add_ps(_mm_add_ps(all(f.center[f.u]), _mm_sub_ps(_mm_setr_ps(f.q[0], f.q[2], f.q[4], f.q[6]), all(f.c1))),
                         all(oa[f.u]));
  on_b[f.v] = _mm_add_ps(_mm_add_ps(all(f.center[f.v]), _mm_sub_ps(_mm_setr_ps(f.q[1], f.q[3], f.q[5], f.q[7]), all(f.c2))),
                         all(oa[f.v]));
  on_b[f.axis] = _mm_add_ps(all(f.center[f.axis]), all(oa[f.axis]));
  #pragma GCC unroll 4
  for (int k = 0; k < 3; ++k) at[k] = _mm_sub_ps(_mm_add_ps(on_b[k], _mm_mul_ps(all(f.toward[k]), all(depth))), all(oa[k]));
  alignas(16) float local[3][4];
  #pragma GCC unroll 4
  for (int k = 0; k < 3; ++k) _mm_store_ps(local[k], at[k]);
  // The manifold's keeping, corner by corner: one within the threshold of a kept point
  // takes the nearest one's place, else it is added. apart[j] holds, lane i, how far
  // corner j is from corner i, squared, as the keeping works it out.
  // Where no corner lies within the threshold of one before it (a face wider than the
  // threshold each way), each is added in turn, as the keeping would add it.
  alignas(16) float apart[4][4];
  int near = 0;  // bit i of each corner j's part: corner i before it within the threshold
  #pragma GCC unroll 4
  for (int j = 1; j < 4; ++j) {
    const __m128 dx = _mm_sub_ps(at[0], all(local[0][j])), dy = _mm_sub_ps(at[1], all(local[1][j])),
                 dz = _mm_sub_ps(at[2], all(local[2][j]));
    const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    _mm_store_ps(apart[j], d2);
    near |= _mm_movemask_ps(_mm_cmplt_ps(d2, all(threshold * threshold))) & ((1 << j) - 1);
  }
  int kept[4] = {0, 1, 2, 3};  // the corner in each place
  int count = 4;
  if (near != 0) {
    count = 1;
    #pragma GCC unroll 4
    for (int j = 1; j < 4; ++j) {
      btScalar shortest = threshold * threshold;
      int nearest = -1;
      for (int i = 0; i < count; ++i)
        if (apart[j][kept[i]] < shortest) shortest = apart[j][kept[i]], nearest = i;
      kept[nearest >= 0 ? nearest : count++] = j;
    }
  }
  // The refresh of every corner: its distance again and whether it stays.
  __m128 wa[3], wb[3];
  #pragma GCC unroll 4
  for (int k = 0; k < 3; ++k) {
    wa[k] = _mm_add_ps(at[k], all(oa[k]));
    wb[k] = _mm_add_ps(_mm_sub_ps(on_b[k], all(ob[k])), all(ob[k]));
  }
  const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(wa[0], wb[0]), all(f.toward[0])),
                                         _mm_mul_ps(_mm_sub_ps(wa[1], wb[1]), all(f.toward[1]))),
                              _mm_mul_ps(_mm_sub_ps(wa[2], wb[2]), all(f.toward[2])));
  __m128 across = _mm_setzero_ps();
  #pragma GCC unroll 4
  for (int k = 0; k < 3; ++k) {
    const __m128 a = _mm_sub_ps(wb[k], _mm_sub_ps(wa[k], _mm_mul_ps(all(f.toward[k]), d)));
    across = k == 0 ? _mm_mul_ps(a, a) : _mm_add_ps(across, _mm_mul_ps(a, a));
  }
  // Kept: within the threshold along the normal (false for NaN, as `<=`) and not beyond
  // it across (true for NaN, as `!(>)`).
  const int stays =
      _mm_movemask_ps(_mm_andnot_ps(_mm_cmpgt_ps(across, all(threshold * threshold)), _mm_cmple_ps(d, all(threshold))));
  alignas(16) float distance[4];
  _mm_store_ps(distance, d);
  // Out with those that go, from the last, the last one moving into each's place.
  for (int i = count - 1; i >= 0; --i)
    if (!(stays & (1 << kept[i]))) kept[i] = kept[--count];
  int best = -1;
  for (int p = 0; p < count; ++p)
    if (best < 0 || distance[kept[p]] < distance[kept[best]]) best = p;
  if (best < 0) return SquareMeet::apart;
  #pragma GCC unroll 4
  for (int k = 0; k < 3; ++k) {
    local_point[k] = local[k][kept[best]];
    normal_on_b[k] = f.toward[k];
  }
  return SquareMeet::meets;
}

// Bullet's narrow phase for one pair, then the pair's touch noted: only pairs with an
// awake body are looked at, and only they can have changed.
class Dispatcher final : public btCollisionDispatcher {
 public:
  Dispatcher(btCollisionConfiguration* configuration, PairCache* pairs)
      : btCollisionDispatcher(configuration), pairs_(pairs) {
    setNearCallback(&near_callback);
  }

  // What the narrow phase found for a resolved pair: whether they touch and, if so,
  // the deepest point on the first body and the normal.
  struct Resolution {
    bool touching = false;
    float local_point[3];
    float normal_on_b[3];
  };

  // Whether Bullet would look at the pair at all.
  bool looks_at(const ResolvedPairs::Pair& pair) { return needsCollision(pair.body[0], pair.body[1]); }

  static PairLook look(std::uint32_t slot, const ResolvedPairs::Pair& pair) { return {slot, any_thread(pair), false}; }
  // The look for a pair about to be dropped: its bodies kept until the next resolve_looks.
  PairLook parted(const ResolvedPairs::Pair& pair) {
    parted_.push_back({pair.body[0], pair.body[1]});
    return {static_cast<std::uint32_t>(parted_.size() - 1), false, true};
  }

  // Two boxes go straight to Bullet's box-box test, which keeps no state of its own
  // between calls: given its own scratch manifold, it may run on any thread. Every
  // other pair takes Bullet's algorithms, made from the dispatcher's pools, so only
  // the thread that owns the dispatcher may run them.
  static bool any_thread(const ResolvedPairs::Pair& pair) {
    return pair.body[0]->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE &&
           pair.body[1]->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE;
  }

  // Bullet's narrow phase for a resolved pair of boxes: its box-box test, whose points
  // go through what its manifold and the refresh after the test do with them (bit for
  // bit, see BoxPoints), so no manifold with its large points is filled, refreshed and
  // cleared per pair. Boxes lying square take the test and the points' keeping worked
  // out for them (square_deepest). Should the test ever give more points
  // than a manifold holds, Bullet's manifold takes the pair, as its choice is its own.
  static Resolution resolve_boxes(const ResolvedPairs::Pair& pair, btPersistentManifold& scratch,
                                  const btDispatcherInfo& info) {
    const btCollisionObject* a = pair.body[0];
    const btCollisionObject* b = pair.body[1];
    {
      Resolution found;
      const SquareMeet meet = square_deepest(*static_cast<const btBoxShape*>(a->getCollisionShape()),
                                             a->getWorldTransform(),
                                             *static_cast<const btBoxShape*>(b->getCollisionShape()),
                                             b->getWorldTransform(), pair.breaking, found.local_point, found.normal_on_b);
      if (meet != SquareMeet::turned) {
        found.touching = meet == SquareMeet::meets;
        return found;
      }
    }
    BoxPoints points(a->getWorldTransform(), b->getWorldTransform(), pair.breaking);
    bullets_box_box(a, b, points, info);
    if (points.overflow) return resolve_boxes_on_manifold(pair, scratch, info);
    points.refresh();
    // The first deepest, in the manifold's order.
    Resolution found;
    btScalar depth = 0;
    for (int p = 0; p < points.count; ++p) {
      if (found.touching && !(points.distance[p] < depth)) continue;
      found.touching = true;
      depth = points.distance[p];
      for (int k = 0; k < 3; ++k) {
        found.local_point[k] = points.local_a[k][p];
        found.normal_on_b[k] = points.normal[k][p];
      }
    }
    return found;
  }

  // Bullet's box-box test of the two boxes where they are, its points given to `out`:
  // worked out here for boxes lying square.
  static void box_box(const btCollisionObject* a, const btCollisionObject* b,
                      btDiscreteCollisionDetectorInterface::Result& out, const btDispatcherInfo& info) {
    const auto& sa = *static_cast<const btBoxShape*>(a->getCollisionShape());
    const auto& sb = *static_cast<const btBoxShape*>(b->getCollisionShape());
    if (!square_box_box(sa, a->getWorldTransform(), sb, b->getWorldTransform(), out))
      bullets_box_box(a, b, out, info);
  }
  static void bullets_box_box(const btCollisionObject* a, const btCollisionObject* b,
                              btDiscreteCollisionDetectorInterface::Result& out, const btDispatcherInfo& info) {
    const auto* sa = static_cast<const btBoxShape*>(a->getCollisionShape());
    const auto* sb = static_cast<const btBoxShape*>(b->getCollisionShape());
    btDiscreteCollisionDetectorInterface::ClosestPointInput input;
    input.m_maximumDistanceSquared = BT_LARGE_FLOAT;
    input.m_transformA = a->getWorldTransform();
    input.m_transformB = b->getWorldTransform();
    btBoxBoxDetector detector(sa, sb);
    detector.getClosestPoints(input, out, info.m_debugDraw);
  }

  // The same through Bullet's own manifold, with the thresholds Bullet would give the
  // pair's own, and its refresh, which is what its algorithm for two boxes runs.
  static Resolution resolve_boxes_on_manifold(const ResolvedPairs::Pair& pair, btPersistentManifold& scratch,
                                              const btDispatcherInfo& info) {
    const btCollisionObject* a = pair.body[0];
    const btCollisionObject* b = pair.body[1];
    btCollisionObjectWrapper w0(nullptr, a->getCollisionShape(), a, a->getWorldTransform(), -1, -1);
    btCollisionObjectWrapper w1(nullptr, b->getCollisionShape(), b, b->getWorldTransform(), -1, -1);
    btManifoldResult result(&w0, &w1);
    prepare(scratch, a, b, result);
    box_box(a, b, result, info);
    result.refreshContactPoints();  // as on the manifold Bullet's algorithm makes of its own
    btPersistentManifold* manifolds[1] = {&scratch};
    Resolution found = deepest(a, manifolds);
    scratch.clearManifold();
    return found;
  }

  // The same for any pair, on the dispatcher's own thread.
  Resolution resolve(const ResolvedPairs::Pair& pair, const btDispatcherInfo& info) {
    if (any_thread(pair)) return resolve_boxes(pair, scratch_manifold_, info);
    const btCollisionObject* a = pair.body[0];
    const btCollisionObject* b = pair.body[1];
    btCollisionObjectWrapper w0(nullptr, a->getCollisionShape(), a, a->getWorldTransform(), -1, -1);
    btCollisionObjectWrapper w1(nullptr, b->getCollisionShape(), b, b->getWorldTransform(), -1, -1);
    btPersistentManifold& scratch = scratch_manifold_;
    btManifoldResult result(&w0, &w1);
    prepare(scratch, a, b, result);
    btManifoldArray& manifolds = inner_manifolds_;
    manifolds.resize(0);
    manifolds.push_back(&scratch);
    btCollisionAlgorithm* inner = findAlgorithm(&w0, &w1, &scratch, BT_CONTACT_POINT_ALGORITHMS);
    if (inner) {
      inner->processCollision(&w0, &w1, info, &result);
      inner->getAllContactManifolds(manifolds);  // after the scratch one, those it made of its own
    }
    Resolution found = deepest(a, std::span<btPersistentManifold* const>(&manifolds[0], manifolds.size()));
    if (inner) {
      inner->~btCollisionAlgorithm();
      freeCollisionAlgorithm(inner);
    }
    scratch.clearManifold();
    return found;
  }

  // Looks at the pairs and logs their touches in the order given. Many box pairs (a
  // start of overlapping tiles) are spread over threads in contiguous runs, each with
  // a scratch manifold of its own, keeping its pairs' findings (each pair is in one run
  // only) and logging their touches into a log of its own. The rest stay on this
  // thread; it then joins the runs' logs in run order, putting its own pairs' entries
  // in their places, so the touch log is the same as on one thread.
  void resolve_looks(ResolvedPairs& resolved, std::span<const PairLook> looks, const btDispatcherInfo& info,
                     std::size_t split_minimum) {
    resolve_looks(resolved, std::span(&looks, 1), info, split_minimum);
  }
  // The same for the looks of `lists` one after the other, as listed on threads: each
  // list is taken apart where it lies, not copied into one first.
  void resolve_looks(ResolvedPairs& resolved, std::span<const std::span<const PairLook>> lists,
                     const btDispatcherInfo& info, std::size_t split_minimum) {
    std::size_t threads = split_threads(), total = 0;
    for (std::span<const PairLook> list : lists) total += list.size();
    if (total == 0 || total < split_minimum || threads == 1) {
      for (std::span<const PairLook> list : lists)
        for (const PairLook& look : list) {
          if (look.parted) note_parted(look);
          else apply(resolved, look.slot, resolve(resolved[look.slot], info));
        }
      parted_.clear();
      return;
    }
    while (thread_manifolds_.size() < threads) thread_manifolds_.push_back(std::make_unique<btPersistentManifold>());
    // Several runs for every thread, taken as they come free: parts of each list.
    const std::size_t parts = (runs_per_thread * threads + lists.size() - 1) / lists.size();
    std::size_t count = 0;
    for (std::span<const PairLook> list : lists) {
      std::size_t length = (list.size() + parts - 1) / parts;
      for (std::size_t from = 0; from < list.size(); from += length) {
        if (runs_.size() == count) runs_.emplace_back();
        Run& run = runs_[count++];  // kept with its logs' room
        run.looks = list.subspan(from, std::min(length, list.size() - from));
        run.mixed = false;
        run.log.clear();
        run.log_at.clear();
        // All room first: once a helper has changed a pair, its log entry must not be lost.
        reserve_room(run.log, run.looks.size());
        reserve_room(run.log_at, run.looks.size());
      }
    }
    runs_.resize(count);
    reserve_room(pairs_->touches(), pairs_->touches().size() + total);
    split_takes(runs_.size(), threads, [&](std::size_t t, std::size_t r) {
      Run& run = runs_[r];
      // The logs are filled in this thread's own frame (see walk_tree_pairs), then put back.
      TouchLog log = std::move(run.log);
      std::vector<std::uint32_t> log_at = std::move(run.log_at);
      const std::span<const PairLook> looks = run.looks;
      bool mixed = false;
      for (std::size_t i = 0; i < looks.size(); ++i) {
        // The looks go body by body, so a pair's first body is mostly the last one's:
        // where its second is lies scattered, fetched a few pairs ahead.
        if (i + fetch_ahead < looks.size() && looks[i + fetch_ahead].any_thread) {
          const auto* at = reinterpret_cast<const char*>(&resolved[looks[i + fetch_ahead].slot].body[1]->getWorldTransform());
          __builtin_prefetch(at);
          __builtin_prefetch(at + sizeof(btTransform) - 1);
        }
        if (!looks[i].any_thread) {
          mixed = true;
          continue;
        }
        ResolvedPairs::Pair& pair = resolved[looks[i].slot];
        std::size_t before = log.size();
        apply(pair, looks[i].slot, resolve_boxes(pair, *thread_manifolds_[t], info), log);
        if (log.size() != before) log_at.push_back(static_cast<std::uint32_t>(i));
      }
      run.mixed = mixed;
      run.log = std::move(log);
      run.log_at = std::move(log_at);
    });
    // The runs before the first that holds looks for this thread are joined on threads,
    // each copied to its place in the log (a start's are megabytes); the rest here.
    std::size_t whole = 0;
    while (whole < runs_.size() && !runs_[whole].mixed) ++whole;
    TouchLog& touches = pairs_->touches();
    std::vector<std::size_t> joined_at(whole + 1, touches.size());
    for (std::size_t r = 0; r < whole; ++r) joined_at[r + 1] = joined_at[r] + runs_[r].log.size();
    touches.resize(joined_at[whole]);  // within the room made above
    split_takes(whole, threads, [&](std::size_t, std::size_t r) {
      std::copy(runs_[r].log.begin(), runs_[r].log.end(), touches.begin() + static_cast<std::ptrdiff_t>(joined_at[r]));
    });
    for (std::size_t r = whole; r < runs_.size(); ++r) {
      const Run& run = runs_[r];
      if (!run.mixed) {
        pairs_->log_touches(run.log);
        continue;
      }
      // Bullet's pools and algorithms are this thread's.
      std::size_t k = 0;
      for (std::size_t i = 0; i < run.looks.size(); ++i) {
        const PairLook& look = run.looks[i];
        if (look.parted) note_parted(look);
        else if (!look.any_thread) apply(resolved, look.slot, resolve(resolved[look.slot], info));
        else if (k < run.log_at.size() && run.log_at[k] == i) pairs_->log_touches({&run.log[k++], 1});
      }
    }
    parted_.clear();
  }
  // Keeps what the narrow phase found on the pair and notes whether they touch.
  void apply(ResolvedPairs& resolved, std::uint32_t slot, const Resolution& found) {
    apply(resolved[slot], slot, found, pairs_->touches());
  }
  static void apply(ResolvedPairs::Pair& pair, std::uint32_t slot, const Resolution& found,
                    TouchLog& log) {
    if (found.touching) {
      std::copy(std::begin(found.local_point), std::end(found.local_point), pair.local_point);
      std::copy(std::begin(found.normal_on_b), std::end(found.normal_on_b), pair.normal_on_b);
    }
    PairCache::note_touch(pair, slot, found.touching, log);
  }

 private:
  static void prepare(btPersistentManifold& scratch, const btCollisionObject* a, const btCollisionObject* b,
                      btManifoldResult& result) {
    scratch.clearManifold();
    scratch.setBodies(a, b);
    scratch.setContactBreakingThreshold(std::min(node_of(a).breaking_threshold, node_of(b).breaking_threshold));
    scratch.setContactProcessingThreshold(std::min(a->getContactProcessingThreshold(), b->getContactProcessingThreshold()));
    result.setPersistentManifold(&scratch);
  }

  // The deepest point of the manifolds (the first one the scratch, which an inner
  // algorithm may list again), kept on the pair's first body `a`.
  static Resolution deepest(const btCollisionObject* a, std::span<btPersistentManifold* const> manifolds) {
    Resolution found;
    float depth = 0.0f;
    for (std::size_t m = 0; m < manifolds.size(); ++m) {
      if (m > 0 && manifolds[m] == manifolds[0]) continue;
      const btPersistentManifold& manifold = *manifolds[m];
      for (int p = 0; p < manifold.getNumContacts(); ++p) {
        const btManifoldPoint& pt = manifold.getContactPoint(p);
        if (found.touching && !(pt.getDistance() < depth)) continue;
        found.touching = true;
        depth = pt.getDistance();
        // A manifold of the inner algorithm may have the bodies swapped.
        btVector3 local = pt.m_localPointA, normal = pt.m_normalWorldOnB;
        if (manifold.getBody0() != a) {
          local = a->getWorldTransform().invXform(pt.getPositionWorldOnA());
          normal = -normal;
        }
        for (int k = 0; k < 3; ++k) {
          found.local_point[k] = local[k];
          found.normal_on_b[k] = normal[k];
        }
      }
    }
    return found;
  }

  static void near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto& self = static_cast<Dispatcher&>(dispatcher);
    auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!self.needsCollision(a, b)) return;  // Bullet's own callback would do nothing either
    bool touching = false;
    defaultNearCallback(pair, dispatcher, info);
    if (pair.m_algorithm) {
      btManifoldArray& manifolds = self.scratch_;
      manifolds.resize(0);
      pair.m_algorithm->getAllContactManifolds(manifolds);
      for (int i = 0; i < manifolds.size() && !touching; ++i) touching = manifolds[i]->getNumContacts() > 0;
    }
    self.pairs_->note_touch(pair, touching);
  }

  void note_parted(const PairLook& look) {
    const auto& bodies = parted_[look.slot];
    pairs_->note_parted(bodies[0], bodies[1]);
  }

  static constexpr std::size_t fetch_ahead = 4;
  PairCache* pairs_;
  std::vector<std::array<const btCollisionObject*, 2>> parted_;  // the bodies of parted looks
  btManifoldArray scratch_;
  btPersistentManifold scratch_manifold_;
  btManifoldArray inner_manifolds_;
  // A run of looks on a helper thread: its box pairs' touch changes, each with its look.
  struct Run {
    std::span<const PairLook> looks;
    bool mixed = false;  // holds looks for this thread
    TouchLog log;
    std::vector<std::uint32_t> log_at;
  };
  std::vector<Run> runs_;
  std::vector<std::unique_ptr<btPersistentManifold>> thread_manifolds_;  // a scratch manifold per thread
};

// Bullet's tree broadphase, except that a new proxy's leaf waits to be put into the
// tree until something needs the tree. Bullet inserts each leaf as its body is made
// and never rebalances on insertion: bodies made in rows (a scene's start) chained
// the tree, each insertion walking the whole chain. Waiting leaves go in together, in
// an order that scatters rows (bit-reversed), and each with the bounds last given.
// Every entry point that reads the tree puts them in first. New proxies' pairs are
// not looked for here: the owner does that before the step (Engine::find_new_pairs).
class Broadphase final : public btDbvtBroadphase {
 public:
  using btDbvtBroadphase::btDbvtBroadphase;

  btBroadphaseProxy* createProxy(const btVector3& aabb_min, const btVector3& aabb_max, int, void* user, int group,
                                 int mask, btDispatcher*) override {
    btDbvtProxy* proxy = proxies_.make(aabb_min, aabb_max, user, group, mask);
    proxy->stage = m_stageCurrent;
    proxy->m_uniqueId = ++m_gid;
    proxy->leaf = nullptr;
    link_front(proxy, m_stageRoots[m_stageCurrent]);
    waiting_.push_back(proxy);
    return proxy;
  }

  // createProxy of several proxies in turn, parted: take_proxies takes their rooms and
  // gives them their places in the lists, then each is made in its room by make_taken,
  // on any thread, before anything else uses the broadphase or makes another proxy.
  struct Taken {
    std::span<btDbvtProxy* const> rooms;
    btDbvtProxy* after = nullptr;  // the current stage's front before them
    int first_id = 0;
    int stage = 0;
  };
  Taken take_proxies(std::size_t n) {
    const std::size_t before = waiting_.size();
    try {
      for (std::size_t i = 0; i < n; ++i) waiting_.push_back(static_cast<btDbvtProxy*>(proxies_.take_room()));
    } catch (...) {
      for (std::size_t i = before; i < waiting_.size(); ++i) proxies_.give_back(waiting_[i]);
      waiting_.resize(before);
      throw;
    }
    const std::span<btDbvtProxy* const> rooms(waiting_.data() + before, n);
    Taken t{rooms, m_stageRoots[m_stageCurrent], m_gid + 1, m_stageCurrent};
    if (rooms.empty()) return t;
    // Each put at the front in turn: the last made leads, each links to the one before.
    if (t.after) t.after->links[0] = rooms.front();
    m_stageRoots[m_stageCurrent] = rooms.back();
    m_gid += static_cast<int>(n);
    return t;
  }
  static btDbvtProxy* make_taken(const Taken& t, std::size_t i, const btVector3& aabb_min, const btVector3& aabb_max,
                                 void* user, int group, int mask) {
    btDbvtProxy* proxy = ::new (static_cast<void*>(t.rooms[i])) btDbvtProxy(aabb_min, aabb_max, user, group, mask);
    proxy->stage = t.stage;
    proxy->m_uniqueId = t.first_id + static_cast<int>(i);
    proxy->leaf = nullptr;
    proxy->links[0] = i + 1 < t.rooms.size() ? t.rooms[i + 1] : nullptr;
    proxy->links[1] = i > 0 ? t.rooms[i - 1] : t.after;
    return proxy;
  }

  // Room for `n` proxies about to be made one after another (a batch of new bodies).
  void reserve(std::size_t n) {
    proxies_.reserve(n);
    if (waiting_.capacity() - waiting_.size() < n) reserve_room(waiting_, std::max(waiting_.size() + n, 2 * waiting_.capacity()));
  }

  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabb_min, const btVector3& aabb_max,
               btDispatcher* dispatcher) override {
    auto* p = static_cast<btDbvtProxy*>(proxy);
    if (!p->leaf) {  // still waiting, and in the current stage: its leaf takes these bounds
      p->m_aabbMin = aabb_min;
      p->m_aabbMax = aabb_max;
      return;
    }
    btDbvtBroadphase::setAabb(proxy, aabb_min, aabb_max, dispatcher);
  }
  // What setAabb does with the bounds the proxy already has, without the call where its
  // leaf holds them: Bullet then counts the update, leaves the tree as it is (a leaf that
  // contains the bounds is not moved) and moves the proxy to the front of the current
  // stage. A start gives every fixed body's bounds again in its first step.
  void keep_bounds(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    auto* p = static_cast<btDbvtProxy*>(proxy);
    if (!p->leaf) return;  // still waiting: its bounds stay
    const btDbvtVolume bounds = btDbvtVolume::FromMM(p->m_aabbMin, p->m_aabbMax);
    if (p->stage == STAGECOUNT || !p->leaf->volume.Contain(bounds)) {
      const btVector3 aabb_min = p->m_aabbMin, aabb_max = p->m_aabbMax;
      btDbvtBroadphase::setAabb(proxy, aabb_min, aabb_max, dispatcher);
      return;
    }
    ++m_updates_call;
    if (p->stage == m_stageCurrent && !p->links[0]) return;  // already at the front
    unlink(p, m_stageRoots[p->stage]);
    p->stage = m_stageCurrent;
    link_front(p, m_stageRoots[m_stageCurrent]);
  }
  // A stage's list: a proxy put at its front, or taken out of it.
  static void link_front(btDbvtProxy* p, btDbvtProxy*& list) {
    p->links[0] = nullptr;
    p->links[1] = list;
    if (list) list->links[0] = p;
    list = p;
  }
  static void unlink(btDbvtProxy* p, btDbvtProxy*& list) {
    if (p->links[0])
      p->links[0]->links[1] = p->links[1];
    else
      list = p->links[1];
    if (p->links[1]) p->links[1]->links[0] = p->links[0];
  }

  // Bullet's own removal, except that the proxy goes back to the pool it came from.
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
    place_waiting();
    auto* p = static_cast<btDbvtProxy*>(proxy);
    m_sets[p->stage == STAGECOUNT ? 1 : 0].remove(p->leaf);
    unlink(p, m_stageRoots[p->stage]);
    m_paircache->removeOverlappingPairsContainingProxy(p, dispatcher);
    proxies_.free(p);
    m_needcleanup = true;
  }
  void rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
               const btVector3& aabb_min, const btVector3& aabb_max) override {
    place_waiting();
    btDbvtBroadphase::rayTest(from, to, callback, aabb_min, aabb_max);
  }
  void aabbTest(const btVector3& aabb_min, const btVector3& aabb_max, btBroadphaseAabbCallback& callback) override {
    place_waiting();
    btDbvtBroadphase::aabbTest(aabb_min, aabb_max, callback);
  }
  void calculateOverlappingPairs(btDispatcher* dispatcher) override {
    place_waiting();
    move_resting();
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
  }
  void getBroadphaseAabb(btVector3& aabb_min, btVector3& aabb_max) const override {
    const_cast<Broadphase*>(this)->place_waiting();
    btDbvtBroadphase::getBroadphaseAabb(aabb_min, aabb_max);
  }
  void resetPool(btDispatcher* dispatcher) override {
    place_waiting();
    btDbvtBroadphase::resetPool(dispatcher);
  }

  // Puts every waiting leaf into the tree of moving proxies. Its volume is the one an
  // update of its bounds gives (Bullet's margin around them), so that the first step
  // finds it in place and moves nothing.
  void place_waiting() {
    if (waiting_.empty()) return;
    if (builds_anew(waiting_.size(), m_sets[0])) {
      std::vector<Leaf>& leaves = leaves_;
      leaves.clear();
      take_leaves(m_sets[0], leaves, [](const btDbvtProxy*) { return true; });
      leaves.reserve(leaves.size() + waiting_.size());
      for (btDbvtProxy* proxy : waiting_) {
        btDbvtVolume volume = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
        volume.Expand(btVector3(gDbvtMargin, gDbvtMargin, gDbvtMargin));
        leaves.push_back({volume, proxy});
      }
      build(m_sets[0], leaves);
      leaves_at_rebuild[0] = m_sets[0].m_leaves;
    } else {
      for_scattered(waiting_.size(), [&](std::size_t at) {
        btDbvtProxy* proxy = waiting_[at];
        btDbvtVolume volume = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
        volume.Expand(btVector3(gDbvtMargin, gDbvtMargin, gDbvtMargin));
        proxy->leaf = m_sets[0].insert(volume, proxy);
      });
    }
    waiting_.clear();
    m_needcleanup = true;
  }

  // Bullet's step moves the proxies whose bounds were not updated for a round of stages
  // into the tree of resting ones, one insertion each in list order; a scene's worth of
  // bodies coming to rest together chained that tree too. This takes over the move of
  // the stage the step is about to move, the same proxies: a few one by one in scattered
  // order, a scene's worth by building the trees anew.
  void move_resting() {
    btDbvtProxy*& list = m_stageRoots[(m_stageCurrent + 1) % STAGECOUNT];
    std::vector<btDbvtProxy*>& moving = scratch_;
    moving.clear();
    for (btDbvtProxy* p = list; p; p = p->links[1]) moving.push_back(p);
    if (moving.empty()) return;
    list = nullptr;
    btDbvtProxy*& resting = m_stageRoots[STAGECOUNT];
    for (btDbvtProxy* proxy : moving) {
      link_front(proxy, resting);
      proxy->stage = STAGECOUNT;
    }

    std::vector<Leaf>& leaves = leaves_;
    // Out of the moving tree: most of it leaves, so what stays is built anew.
    if (moving.size() >= bulk_minimum && 2 * moving.size() >= static_cast<std::size_t>(m_sets[0].m_leaves)) {
      leaves.clear();
      take_leaves(m_sets[0], leaves, [](const btDbvtProxy* p) { return p->stage != STAGECOUNT; });
      build(m_sets[0], leaves);
      leaves_at_rebuild[0] = m_sets[0].m_leaves;
    } else {
      for (btDbvtProxy* proxy : moving) m_sets[0].remove(proxy->leaf);
    }
    // Into the resting tree.
    if (builds_anew(moving.size(), m_sets[1])) {
      leaves.clear();
      take_leaves(m_sets[1], leaves, [](const btDbvtProxy*) { return true; });
      leaves.reserve(leaves.size() + moving.size());
      for (btDbvtProxy* proxy : moving) leaves.push_back({btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax), proxy});
      build(m_sets[1], leaves);
      leaves_at_rebuild[1] = m_sets[1].m_leaves;
    } else {
      for_scattered(moving.size(), [&](std::size_t at) {
        btDbvtProxy* proxy = moving[at];
        proxy->leaf = m_sets[1].insert(btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax), proxy);
      });
    }
    m_fixedleft = m_sets[1].m_leaves;
    m_needcleanup = true;
  }

  // Leaf count of each tree (moving, resting) when it was last built whole.
  int leaves_at_rebuild[2] = {0, 0};

  struct Leaf {
    btDbvtVolume volume;
    btDbvtProxy* proxy;
  };
  static constexpr std::size_t bulk_minimum = 256;

  // Adding n leaves to a tree at least doubles it: it is built whole, which its
  // rebuild after n insertions would have done anyway (Engine::keep_balanced).
  static bool builds_anew(std::size_t n, const btDbvt& tree) {
    return n >= bulk_minimum && n >= static_cast<std::size_t>(tree.m_leaves);
  }

  // Moves the tree's leaves that `keep` accepts into `out` and empties the tree.
  template <class Keep>
  static void take_leaves(btDbvt& tree, std::vector<Leaf>& out, Keep&& keep) {
    if (!tree.m_root) return;
    btAlignedObjectArray<const btDbvtNode*> leaves;
    btDbvt::extractLeaves(tree.m_root, leaves);
    for (int i = 0; i < leaves.size(); ++i) {
      auto* proxy = static_cast<btDbvtProxy*>(leaves[i]->data);
      if (keep(proxy)) out.push_back({leaves[i]->volume, proxy});
    }
    tree.clear();
  }

  // Builds the empty tree over the leaves: sorted along a Morton curve through their
  // centres and joined pairwise, level by level, so that it is balanced and near leaves
  // share branches. Inserting them one by one walked the tree's depth for each.
  // A start's many leaves are made, and their lower levels joined, on `threads`; the
  // tree is the same for any number of them.
  static void build(btDbvt& tree, std::vector<Leaf>& leaves, std::size_t threads = split_threads()) {
    tree.m_leaves = static_cast<int>(leaves.size());
    if (leaves.empty()) return;
    constexpr std::size_t spread_minimum = 4096;
    if (leaves.size() < spread_minimum) threads = 1;
    btVector3 lo = leaves[0].volume.Center(), hi = lo;
    for (const Leaf& leaf : leaves) {
      lo.setMin(leaf.volume.Center());
      hi.setMax(leaf.volume.Center());
    }
    btVector3 scale;
    for (int k = 0; k < 3; ++k) scale[k] = hi[k] - lo[k] > 0 ? 1023.0f / (hi[k] - lo[k]) : 0.0f;
    auto spread = [](std::uint32_t v) {  // ten bits to every third of thirty
      v = (v | (v << 16)) & 0x030000FFu;
      v = (v | (v << 8)) & 0x0300F00Fu;
      v = (v | (v << 4)) & 0x030C30C3u;
      v = (v | (v << 2)) & 0x09249249u;
      return v;
    };
    std::vector<Coded> order(leaves.size());
    auto make_leaves = [&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        const Leaf& leaf = leaves[i];
        std::uint32_t code = 0;
        btVector3 at = (leaf.volume.Center() - lo) * scale;
        for (int k = 0; k < 3; ++k) {
          float q = at[k];
          std::uint32_t cell = q >= 1023.0f ? 1023u : q >= 0.0f ? static_cast<std::uint32_t>(q) : 0u;  // NaN to 0
          code |= spread(cell) << k;
        }
        auto* node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
        node->volume = leaf.volume;
        node->parent = nullptr;
        node->childs[0] = node->childs[1] = nullptr;
        node->data = leaf.proxy;
        leaf.proxy->leaf = node;
        order[i] = {code, node};
      }
    };
    if (threads > 1) split_runs(leaves.size(), threads, make_leaves);
    else make_leaves(0, 0, leaves.size());
    std::vector<btDbvtNode*> level(order.size());
    sort_by_code(order, level, threads);
    // Level by level, each pair of neighbours under a new node. Every aligned block of
    // `block` (a power of two) leaves becomes a whole subtree of its own, whatever lies
    // beside it, so those are joined on threads, and the rest (the blocks' roots and the
    // leaves after the last whole block) here.
    std::size_t block = 1;
    while (threads > 1 && level.size() / (block * 2) >= 4 * threads) block *= 2;
    if (block >= 256) {
      const std::size_t whole = level.size() / block;
      split_runs(whole, threads, [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t j = from; j < to; ++j)
          for (std::size_t n = block; n > 1;) n = join_level(level.data() + j * block, n);
      });
      std::size_t rest = level.size() - whole * block;
      for (std::size_t b = block; b > 1; b /= 2) rest = join_level(level.data() + whole * block, rest);
      for (std::size_t j = 0; j < whole; ++j) level[j] = level[j * block];
      for (std::size_t i = 0; i < rest; ++i) level[whole + i] = level[whole * block + i];
      level.resize(whole + rest);
    }
    for (std::size_t n = level.size(); n > 1;) n = join_level(level.data(), n);
    tree.m_root = level[0];
  }

  struct Coded {
    std::uint32_t code;
    btDbvtNode* node;
  };
  // The nodes in the order of their codes, those with equal codes in their order in
  // `coded`: three passes of a radix sort of ten bits each, every pass on `threads`
  // (each counts and moves a run of its own, so the order is the same for any number).
  // Sorting a start's half a million on one thread took most of the tree's build.
  static void sort_by_code(std::vector<Coded>& coded, std::vector<btDbvtNode*>& out, std::size_t threads) {
    constexpr unsigned digit_bits = 10, digits = 1u << digit_bits;
    const std::size_t n = coded.size();
    threads = std::max<std::size_t>(1, std::min(threads, n / 1024));
    std::vector<Coded> other(n);
    std::vector<std::uint32_t> counts(threads * digits);
    auto run_of = [&](std::size_t t) {
      const std::size_t length = (n + threads - 1) / threads, from = std::min(n, t * length);
      return std::pair{from, std::min(n, from + length)};
    };
    auto on_runs = [&](auto&& work) {
      if (threads > 1) split_runs(threads, threads, [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t t = from; t < to; ++t) work(t);
      });
      else work(0);
    };
    for (unsigned shift = 0; shift < 3 * digit_bits; shift += digit_bits) {
      std::vector<Coded>& from = shift / digit_bits % 2 == 0 ? coded : other;
      std::vector<Coded>& to = shift / digit_bits % 2 == 0 ? other : coded;
      const bool last = shift + digit_bits >= 3 * digit_bits;
      on_runs([&](std::size_t t) {
        std::uint32_t* count = &counts[t * digits];
        std::fill(count, count + digits, 0u);
        auto [lo, hi] = run_of(t);
        for (std::size_t i = lo; i < hi; ++i) ++count[(from[i].code >> shift) & (digits - 1)];
      });
      // Each run's first place for each digit: by digit, then by run.
      std::uint32_t at = 0;
      for (unsigned d = 0; d < digits; ++d)
        for (std::size_t t = 0; t < threads; ++t) at += std::exchange(counts[t * digits + d], at);
      on_runs([&](std::size_t t) {
        std::uint32_t* place = &counts[t * digits];
        auto [lo, hi] = run_of(t);
        for (std::size_t i = lo; i < hi; ++i) {
          const std::uint32_t j = place[(from[i].code >> shift) & (digits - 1)]++;
          if (last) out[j] = from[i].node;
          else to[j] = from[i];
        }
      });
    }
  }

  // One level of the join over `n` nodes in place: neighbours in pairs under a new node
  // each, an odd last one carried up as it is. Returns how many there are now.
  static std::size_t join_level(btDbvtNode** level, std::size_t n) {
    std::size_t out = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
      // The children lie scattered (the leaves were made in the bodies' order): fetched
      // a few pairs ahead, so that their misses overlap instead of coming one by one.
      if (i + 17 < n) {
        __builtin_prefetch(level[i + 16]);
        __builtin_prefetch(level[i + 17]);
      }
      auto* node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
      node->parent = nullptr;
      node->childs[0] = level[i];
      node->childs[1] = level[i + 1];
      level[i]->parent = level[i + 1]->parent = node;
      Merge(level[i]->volume, level[i + 1]->volume, node->volume);
      level[out++] = node;
    }
    if (n % 2 == 1) level[out++] = level[n - 1];
    return out;
  }

  // Calls `visit` with every index below n, in bit-reversed order: neighbours in a list
  // made in rows are visited far apart.
  template <class Visit>
  static void for_scattered(std::size_t n, Visit&& visit) {
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < n) ++bits;
    for (std::size_t i = 0; i < (std::size_t{1} << bits); ++i) {
      std::size_t at = 0;
      for (unsigned b = 0; b < bits; ++b)
        if (i & (std::size_t{1} << b)) at |= std::size_t{1} << (bits - 1 - b);
      if (at < n) visit(at);
    }
  }

 private:
  Pool<btDbvtProxy> proxies_;  // every proxy is destroyed through destroyProxy before the pool goes
  std::vector<btDbvtProxy*> waiting_;
  std::vector<btDbvtProxy*> scratch_;
  std::vector<Leaf> leaves_;
};

// Bullet finds a removed body in its list of moving bodies by a linear search, so
// removing N of them cost N squared. This world keeps each one's place beside the body
// (its BodyNode) and removes it the same way (the last moves into its place).
class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

  void addRigidBody(btRigidBody* body, int group, int mask) override {
    int before = m_nonStaticRigidBodies.size();
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    if (m_nonStaticRigidBodies.size() != before) node_of(body).moving_at = before;
  }

  // A new body's broadphase bounds, as Bullet's updateSingleAabb gives them: the bounds
  // its proxy was just made with, widened by the contact threshold, are those. A fixed
  // or kinematic body's stay so until it is moved (note_moved), so that the next step's
  // updateAabbs need not make them again from its shape: at a start, one body in three.
  void place_bounds(btCollisionObject* body) {
    btBroadphaseProxy* proxy = body->getBroadphaseHandle();
    if (!proxy || !body->isStaticOrKinematicObject()) {
      updateSingleAabb(body);
      return;
    }
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    const btVector3 aabb_min = proxy->m_aabbMin - threshold, aabb_max = proxy->m_aabbMax + threshold;
    m_broadphasePairCache->setAabb(proxy, aabb_min, aabb_max, m_dispatcher1);
    node_of(body).bounds_as_placed = true;
  }
  // The body's pose was set: its bounds follow from it again.
  static void note_moved(btCollisionObject* body) { node_of(body).bounds_as_placed = false; }

  // Bullet's own, except that bounds still as placed are given again as they are,
  // which changes the broadphase as giving the same bounds made anew does.
  void updateAabbs() override {
    // A start's bodies lie out of cache, each with its node and proxy: fetched ahead in
    // three steps (the body, then what it points to, then the proxy's leaf), so that
    // their misses overlap instead of coming one by one.
    // A body the pass skips (at rest) has only its own fields fetched, not its node,
    // proxy and leaf: a step of a world mostly at rest fetches no more than it reads.
    const int n = m_collisionObjects.size();
    auto updated = [this](const btCollisionObject* body) { return m_forceUpdateAllAabbs || body->isActive(); };
    for (int i = 0; i < n; ++i) {
      if (i + fetch_ahead < n) fetch_body(m_collisionObjects[i + fetch_ahead]);
      if (i + fetch_ahead / 2 < n && updated(m_collisionObjects[i + fetch_ahead / 2]))
        fetch_linked(m_collisionObjects[i + fetch_ahead / 2]);
      if (i + fetch_ahead / 4 < n && updated(m_collisionObjects[i + fetch_ahead / 4]))
        fetch_leaf(m_collisionObjects[i + fetch_ahead / 4]);
      btCollisionObject* body = m_collisionObjects[i];
      if (!updated(body)) continue;
      BodyNode& node = node_of(body);
      if (!node.bounds_as_placed) {
        updateSingleAabb(body);
        continue;
      }
      node.bounds_as_placed = false;
      btBroadphaseProxy* proxy = body->getBroadphaseHandle();
      if (broadphase_) {
        broadphase_->keep_bounds(proxy, m_dispatcher1);
        continue;
      }
      const btVector3 aabb_min = proxy->m_aabbMin, aabb_max = proxy->m_aabbMax;
      m_broadphasePairCache->setAabb(proxy, aabb_min, aabb_max, m_dispatcher1);
    }
  }

  // How many bodies ahead updateAabbs fetches each one's fields.
  static constexpr int fetch_ahead = 64;
  // The fields of a body that updateAabbs reads first, and those it reads through them.
  struct Fields : btCollisionObject {
    static void fetch(const btCollisionObject* body) {
      __builtin_prefetch(&(body->*&Fields::m_activationState1));
      __builtin_prefetch(&(body->*&Fields::m_userObjectPointer));
      __builtin_prefetch(&(body->*&Fields::m_broadphaseHandle));
    }
  };
  static void fetch_body(const btCollisionObject* body) { Fields::fetch(body); }
  static void fetch_linked(const btCollisionObject* body) {
    if (body->getUserPointer()) __builtin_prefetch(&node_of(body).bounds_as_placed, 1);
    if (const btBroadphaseProxy* proxy = body->getBroadphaseHandle()) {
      const char* at = reinterpret_cast<const char*>(proxy);
      __builtin_prefetch(at, 1);
      __builtin_prefetch(at + sizeof(btDbvtProxy) - 1, 1);
    }
  }
  static void fetch_leaf(const btCollisionObject* body) {
    if (const auto* proxy = static_cast<const btDbvtProxy*>(body->getBroadphaseHandle()))
      if (proxy->leaf) __builtin_prefetch(&proxy->leaf->volume);
  }

  // Room in Bullet's lists for `n` more bodies, so that a batch moves them at most once.
  void reserve(int n) {
    auto room = [n](auto& list) {
      using Size = decltype(list.size());  // Bullet's lists count in int
      const Size more = static_cast<Size>(n);
      if (list.capacity() - list.size() < more) list.reserve(std::max(list.size() + more, 2 * list.capacity()));
    };
    room(m_collisionObjects);
    room(m_nonStaticRigidBodies);
    room(kinematic_);
  }

  // addRigidBody (with the group given, every mask) and place_bounds of bodies in turn,
  // parted for a batch: add_lists gives them their places in the world's lists (within
  // the room reserve made; body_of(i) is the i-th, kinds[i] holds `moving` when it is not static to
  // Bullet, `kinematic` when it is placed as a kinematic one) and answers where each
  // list's new ones start;
  // add_taken then does the rest of each body's, on any thread. Every body's world
  // gravity is off (the engine gives each its own).
  struct Places {
    int objects = 0, moving = 0;
    std::size_t kinematic = 0;
  };
  static constexpr std::uint8_t moving = 1, kinematic = 2;
  template <class BodyOf>
  Places add_lists(BodyOf&& body_of, std::span<const std::uint8_t> kinds) {
    Places at{m_collisionObjects.size(), m_nonStaticRigidBodies.size(), kinematic_.size()};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      btRigidBody* body = body_of(i);
      m_collisionObjects.push_back(body);
      if (kinds[i] & moving) m_nonStaticRigidBodies.push_back(body);
      if (kinds[i] & kinematic) kinematic_.push_back(body);
    }
    return at;
  }
  // The i-th of a batch; `moving_at` and `kinematic_at` its places in those lists, or -1.
  void add_taken(btRigidBody* body, int object_at, int moving_at, int kinematic_at, const Broadphase::Taken& proxies,
                 std::size_t i, int group) {
    if (moving_at < 0) body->setActivationState(ISLAND_SLEEPING);
    BodyNode& node = node_of(body);
    node.moving_at = moving_at;
    body->setWorldArrayIndex(object_at);
    btVector3 aabb_min, aabb_max;
    body->getCollisionShape()->getAabb(body->getWorldTransform(), aabb_min, aabb_max);
    body->setBroadphaseHandle(Broadphase::make_taken(proxies, i, aabb_min, aabb_max, body, group, -1));
    place_bounds(body);
    if (kinematic_at >= 0) node.kinematic_at = kinematic_at;
  }

  void removeRigidBody(btRigidBody* body) override {
    BodyNode& node = node_of(body);
    if (int at = node.moving_at; at >= 0) {
      node.moving_at = -1;
      int last = m_nonStaticRigidBodies.size() - 1;
      m_nonStaticRigidBodies.swap(at, last);
      m_nonStaticRigidBodies.pop_back();
      if (at != last) node_of(m_nonStaticRigidBodies[at]).moving_at = at;
    }
    if (node.kinematic_at >= 0) drop_kinematic(static_cast<std::size_t>(node.kinematic_at));
    btCollisionWorld::removeCollisionObject(body);
  }

  // Bullet derives the velocity of every awake kinematic body from its last two poses
  // in every step: for a scene of resting colliders, work on each of them for nothing,
  // as their poses are equal and their velocity zero. Only the bodies placed since the
  // last step are looked at, and those that moved in it until their velocity is zero
  // again (the step after they stop).
  void note_placed(btRigidBody* body) {
    BodyNode& node = node_of(body);
    if (!body->isKinematicObject() || node.kinematic_at >= 0) return;
    node.kinematic_at = static_cast<int>(kinematic_.size());
    kinematic_.push_back(body);
  }
  void saveKinematicState(btScalar step) override {
    if (step == btScalar(0)) return;  // Bullet's own leaves every body as it is then
    // Each body on its own, so the order they are looked at in changes nothing: a
    // start's many, placed together, are looked at on threads.
    const std::size_t n = kinematic_.size();
    moving_.resize(n);
    auto look = [&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        btRigidBody* body = kinematic_[i];
        if (body->getActivationState() != ISLAND_SLEEPING) body->saveKinematicState(step);
        moving_[i] = !body->getLinearVelocity().isZero() || !body->getAngularVelocity().isZero();
        if (!moving_[i]) node_of(body).kinematic_at = -1;
      }
    };
    constexpr std::size_t split_minimum = 4096;
    if (n >= split_minimum && !within_split) split_chunks(n, split_threads(), look);
    else look(0, 0, n);
    // The stopped ones leave as one by one: the last comes into each one's place.
    std::size_t size = n;
    for (std::size_t i = 0; i < size;) {
      if (moving_[i]) {
        ++i;
        continue;
      }
      if (--size != i) {
        kinematic_[i] = kinematic_[size];
        moving_[i] = moving_[size];
        if (moving_[i]) node_of(kinematic_[i]).kinematic_at = static_cast<int>(i);
      }
    }
    kinematic_.resize(size);
  }

 private:
  void drop_kinematic(std::size_t at) {
    node_of(kinematic_[at]).kinematic_at = -1;
    if (at + 1 != kinematic_.size()) {
      kinematic_[at] = kinematic_.back();
      node_of(kinematic_[at]).kinematic_at = static_cast<int>(at);
    }
    kinematic_.pop_back();
  }

  Broadphase* broadphase_ = dynamic_cast<Broadphase*>(m_broadphasePairCache);  // where it is the engine's
  std::vector<btRigidBody*> kinematic_;  // placed since the last step, or still moving
  std::vector<char> moving_;             // per kinematic_ body in a step: still moving
};

}  // namespace zub::collider::engine
