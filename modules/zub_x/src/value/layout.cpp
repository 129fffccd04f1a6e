#include "zub/x/value.hpp"

#include "zub/x/ops.hpp"

#include <atomic>
#include <utility>

namespace zub::x {

namespace {

// Objects with more keys than this are tables, not records: they keep no
// layout, so a table's keys make no chain of layouts.
constexpr uint32_t kMaxLayoutKeys = 32;
// Children of a layout past which they move to `by_key` and are found by
// their key's text.
constexpr size_t kScannedChildren = 8;
// Bytes a layout is charged for against the held limit (the map aside).
constexpr size_t kLayoutBytes = sizeof(XLayout) + 2 * sizeof(XLayout*);

// The empty layout of this thread. The thread's hold on it ends with the
// thread; objects and layouts leaving it that outlive the thread keep it
// until they go.
constinit thread_local XLayout* t_empty_layout = nullptr;
[[gnu::noinline]] XLayout* make_empty_layout() {
  t_empty_layout = new XLayout;
  thread_local struct Hold {
    ~Hold() {
      if (XLayout* l = std::exchange(t_empty_layout, nullptr)) x_layout_release(l);
    }
  } hold;
  (void)hold;
  return t_empty_layout;
}
XLayout* empty_layout() {
  if (!t_empty_layout) [[unlikely]]
    return make_empty_layout();
  return t_empty_layout;
}

// Stamps are unique in the process: each thread draws them from its own
// block, taken from a shared count.
std::atomic<uint64_t> g_stamp_blocks{1};
constexpr uint64_t kStampBlock = uint64_t(1) << 32;
constinit thread_local uint64_t t_next_stamp = 0;
constinit thread_local uint64_t t_stamps_end = 0;
uint64_t fresh_stamp() {
  if (t_next_stamp == t_stamps_end) [[unlikely]] {
    t_next_stamp = g_stamp_blocks.fetch_add(1, std::memory_order_relaxed) * kStampBlock;
    t_stamps_end = t_next_stamp + kStampBlock;
  }
  return t_next_stamp++;
}

bool same_key(const XLayout* l, const XString& key) {
  const XString* k = l->key.get();
  return k == &key || (k->hash() == key.hash() && k->text == key.text);
}

}  // namespace

// Every built-in method's name starts with a capital, and most keys do not
// (layouts are made often).
bool XObject::names_method(std::string_view text) {
  return !text.empty() && text[0] >= 'A' && text[0] <= 'Z' && method_id(text) != MethodId::None;
}

XObject::XObject(uint32_t room) : XObj(XKind::Object), layout_(empty_layout()) {
  x_layout_retain(layout_);
  own = uint8_t(room << kRoomShift);
  entries_.data_ = this->room();
  entries_.cap_ = room;
}

void x_layout_free(XLayout* l) {
  // Parents freed in turn, in a loop: a chain is as long as a record.
  while (l) {
    XLayout* parent = l->parent;
    if (parent) {
      if (parent->by_key)
        parent->by_key->erase(std::string_view(l->key->text));
      else
        std::erase(parent->children, l);
    }
    if (l->key) t_x_held_bytes -= kLayoutBytes;  // the empty layout is not charged
    delete l;
    l = parent && --parent->refs == 0 ? parent : nullptr;
  }
}

void XObject::extend_layout() {
  XLayout* from = layout_;
  const XString& key = *entries_.back().key;
  if (from->size >= kMaxLayoutKeys) {
    drop_layout();
    if (names_method(key.text)) own |= kMethodKeys;
    return;
  }
  XLayout* next = nullptr;
  if (from->by_key) {
    auto it = from->by_key->find(std::string_view(key.text));
    if (it != from->by_key->end()) next = it->second;
  } else {
    for (XLayout* c : from->children)
      if (same_key(c, key)) {
        next = c;
        break;
      }
  }
  if (next) {
    x_layout_retain(next);
  } else {
    next = new XLayout;
    next->size = from->size + 1;
    next->parent = from;
    x_layout_retain(from);
    next->key = entries_.back().key;
    next->repeats = from->repeats;
    const uint32_t bit = uint32_t(1) << (key.hash() & 31);
    next->key_bits = from->key_bits | bit;
    if (from->key_bits & bit)
      for (const XLayout* l = from; l->key && !next->repeats; l = l->parent) next->repeats = same_key(l, key);
    next->method_key = from->method_key || names_method(key.text);
    if (!from->by_key && from->children.size() == kScannedChildren) {
      from->by_key = std::make_unique<std::unordered_map<std::string_view, XLayout*>>();
      for (XLayout* c : from->children) from->by_key->emplace(std::string_view(c->key->text), c);
      from->children = {};
    }
    if (from->by_key)
      from->by_key->emplace(std::string_view(next->key->text), next);
    else
      from->children.push_back(next);
    t_x_held_bytes += kLayoutBytes;
    if (t_x_held_bytes > t_x_held_limit) t_x_collection_due = true;
  }
  layout_ = next;
  x_layout_release(from);
}

void XObject::added_to_table() {
  stamp_ = 0;
  if (names_method(entries_.back().key->text)) own |= kMethodKeys;
}

ObjectEntry* XObject::find_and_learn(const XString& key, ObjectSite& site) {
  // A table the site found without the key, or a layout it knows lacks it.
  if ((stamp_ && site.absent == stamp_) || lacks(site)) return nullptr;
  ObjectEntry* e = find(key);
  if (!e && !layout_) {
    if (!stamp_) stamp_ = fresh_stamp();
    site.absent = stamp_;
  }
  if (layout_) site.learn(layout_, e ? uint32_t(e - entries_.data()) : ObjectSite::kNoEntry);
  return e;
}

void ObjectSite::learn(XLayout* l, uint32_t position) {
  x_layout_retain(l);
  if (XLayout* was = layout()) x_layout_release(was);
  met = reinterpret_cast<uintptr_t>(l) | (position == kNoEntry ? 1 : 0);
  offset = position == kNoEntry ? 0 : uint32_t(position * sizeof(ObjectEntry));
}

}  // namespace zub::x
