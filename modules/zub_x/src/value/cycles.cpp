// Cycle collection by trial deletion over the candidates: containers whose
// count fell but stayed above zero.
//
// 1. Gray: from every candidate, each reference between containers is taken
//    off its target's count. What is left on a count are the references from
//    outside the reached containers (locals, globals, the host).
// 2. Scan: a container with something left is alive, and so is everything it
//    reaches (their counts are given back); the rest is white.
// 3. White containers are garbage held only by each other: their counts are
//    made whole again, their contents let go and they are freed.
// All walks use work lists: a list nested a million deep costs no stack.

#include <algorithm>
#include <vector>

#include "zub/x/value.hpp"

namespace zub::x {

constinit thread_local bool t_x_collection_due ZUB_X_HOT_TLS = false;

namespace {

constexpr uint8_t kColour = 0x03;
constexpr uint8_t kBlack = 0;
constexpr uint8_t kGray = 1;
constexpr uint8_t kWhite = 2;
constexpr uint8_t kListed = 0x04;
constexpr uint8_t kDying = 0x08;
static_assert((kListed | kDying) == kGcUnlisted);
static_assert(((kColour | kListed | kDying) & kGcLeaf) == 0);

// Candidates before a collection is due; after one, at least twice as many
// as it found alive. Each container is listed once until the next
// collection, so a live graph read over and over (its counts falling and
// rising) lists at most itself: below the threshold, it is not walked again
// until as many new candidates as it has containers come.
constexpr size_t kMinThreshold = 10000;

thread_local std::vector<XObj*> t_candidates;
thread_local size_t t_threshold = kMinThreshold;
thread_local bool t_collecting = false;

uint8_t colour(const XObj* o) { return o->gc & kColour; }
void set_colour(XObj* o, uint8_t c) { o->gc = uint8_t((o->gc & ~kColour) | c); }

XObj* container_of(const XValue& v) {
  XObj* p = v.heap();
  return p && x_is_container(p->kind) ? p : nullptr;
}

// Calls `f` with every container `o` refers to directly.
template <class F>
void for_each_child(XObj* o, F&& f) {
  switch (o->kind) {
    case XKind::Index:
      for (const XValue& v : static_cast<XList*>(o)->items)
        if (XObj* c = container_of(v)) f(c);
      break;
    case XKind::Object:
      for (const ObjectEntry& e : static_cast<XObject*>(o)->view())
        if (XObj* c = container_of(e.value)) f(c);
      break;
    case XKind::Instance:
      for (const FieldSlot& s : static_cast<Instance*>(o)->fields)
        if (XObj* c = container_of(s.value)) f(c);
      break;
    case XKind::BoundMethod:
      if (XObj* c = static_cast<XBoundMethod*>(o)->self.get()) f(c);
      break;
    default: break;
  }
}

// Lets go of what a dying container holds; the container itself stays.
void clear_contents(XObj* o) {
  switch (o->kind) {
    case XKind::Index: {
      std::vector<XValue> items = std::move(static_cast<XList*>(o)->items);
      break;
    }
    case XKind::Object: static_cast<XObject*>(o)->let_go_entries(); break;
    case XKind::Instance: static_cast<Instance*>(o)->let_go_fields(); break;
    case XKind::BoundMethod: {
      Ref<Instance> self = std::move(static_cast<XBoundMethod*>(o)->self);
      break;
    }
    default: break;
  }
}

}  // namespace

void x_cycle_candidate(XObj* o) {
  o->gc |= kListed;
  o->gc_slot = uint32_t(t_candidates.size());
  t_candidates.push_back(o);
  if (t_candidates.size() >= t_threshold) t_x_collection_due = true;
}

// Takes a freed container off the list.
void x_cycle_forget(XObj* o) {
  o->gc &= uint8_t(~kListed);
  if (o->gc_slot >= t_candidates.size() || t_candidates[o->gc_slot] != o) return;  // not on this thread's list
  XObj* last = t_candidates.back();
  t_candidates[o->gc_slot] = last;
  last->gc_slot = o->gc_slot;
  t_candidates.pop_back();
}

size_t x_cycle_candidates() { return t_candidates.size(); }

void x_collect_cycles() {
  t_x_collection_due = false;
  if (t_collecting || t_candidates.empty()) return;
  t_collecting = true;
  std::vector<XObj*> roots = std::move(t_candidates);
  t_candidates.clear();
  for (XObj* r : roots) r->gc &= uint8_t(~kListed);

  std::vector<XObj*> work;
  size_t visited = 0;

  // 1. Gray: take the internal references off the counts.
  for (XObj* r : roots) {
    if (colour(r) == kGray) continue;
    set_colour(r, kGray);
    work.push_back(r);
    while (!work.empty()) {
      XObj* o = work.back();
      work.pop_back();
      ++visited;
      for_each_child(o, [&](XObj* c) {
        --c->refs;
        if (colour(c) != kGray) {
          set_colour(c, kGray);
          work.push_back(c);
        }
      });
    }
  }

  // 2. Scan: what is still counted is alive, with all it reaches.
  std::vector<XObj*> alive;
  auto scan_black = [&](XObj* start) {
    set_colour(start, kBlack);
    alive.push_back(start);
    while (!alive.empty()) {
      XObj* o = alive.back();
      alive.pop_back();
      for_each_child(o, [&](XObj* c) {
        ++c->refs;
        if (colour(c) != kBlack) {
          set_colour(c, kBlack);
          alive.push_back(c);
        }
      });
    }
  };
  for (XObj* r : roots) {
    work.push_back(r);
    while (!work.empty()) {
      XObj* o = work.back();
      work.pop_back();
      if (colour(o) != kGray) continue;
      if (o->refs > 0) {
        scan_black(o);
        continue;
      }
      set_colour(o, kWhite);
      for_each_child(o, [&](XObj* c) {
        if (colour(c) == kGray) work.push_back(c);
      });
    }
  }

  // 3. Gather the white containers.
  std::vector<XObj*> garbage;
  for (XObj* r : roots) {
    if (colour(r) != kWhite) continue;
    set_colour(r, kBlack);
    work.push_back(r);
    while (!work.empty()) {
      XObj* o = work.back();
      work.pop_back();
      garbage.push_back(o);
      for_each_child(o, [&](XObj* c) {
        if (colour(c) == kWhite) {
          set_colour(c, kBlack);
          work.push_back(c);
        }
      });
    }
  }

  // The references out of garbage are still off their targets' counts (white
  // containers were never given them back): give them back, so that letting
  // go of the contents below takes each off exactly once. Every garbage
  // container also gets one count held here, so none is freed while the
  // others let go of it; then each is released.
  for (XObj* g : garbage) for_each_child(g, [](XObj* c) { ++c->refs; });
  for (XObj* g : garbage) {
    g->refs += 1;
    g->gc |= kDying;
  }
  for (XObj* g : garbage) clear_contents(g);
  for (XObj* g : garbage) {
    g->gc &= uint8_t(~kDying);
    x_obj_release(g);
  }

  t_threshold = std::max(kMinThreshold, 2 * (visited - garbage.size()));
  t_collecting = false;
  t_x_collection_due = t_candidates.size() >= t_threshold;
}

}  // namespace zub::x
