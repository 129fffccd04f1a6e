#include "zub/x/value.hpp"

#include "zub/x/helpers.hpp"

#include <malloc.h>

#include <algorithm>
#include <bit>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <string_view>

namespace zub::x {

namespace {

constexpr std::array<std::string_view, 9> kBuiltinNames = {
    "TYPEOF", "LENGTH", "RANGE", "GetFeature", "AddFeature", "RemoveFeature", "HasFeature", "BeActive", "IsActive",
};

void delete_one(XObj* o) {
  --t_x_live_objects;
  switch (o->kind) {
    case XKind::String:
    case XKind::Module: delete static_cast<XString*>(o); break;
    case XKind::Index: delete static_cast<XList*>(o); break;
    case XKind::Object: delete static_cast<XObject*>(o); break;
    case XKind::Instance: delete static_cast<Instance*>(o); break;
    case XKind::Function: delete static_cast<XFunction*>(o); break;
    case XKind::BoundMethod: delete static_cast<XBoundMethod*>(o); break;
    case XKind::Class: delete static_cast<Class*>(o); break;
    case XKind::Feature: delete static_cast<Feature*>(o); break;
    default: break;
  }
}

// Objects released while a destruction is under way, last in first out: the
// first few in place, so that freeing a record or a short list makes no list.
struct PendingFrees {
  static constexpr size_t kFew = 32;
  XObj* few[kFew];
  size_t n = 0;
  std::vector<XObj*> more;
  void push(XObj* o) {
    if (n < kFew)
      few[n++] = o;
    else
      more.push_back(o);
  }
  XObj* pop() {
    if (!more.empty()) {
      XObj* o = more.back();
      more.pop_back();
      return o;
    }
    return n ? few[--n] : nullptr;
  }
};

constinit thread_local PendingFrees* t_pending = nullptr;

}  // namespace

std::string_view builtin_name(Builtin b) { return kBuiltinNames[size_t(b)]; }

std::optional<Builtin> builtin_by_name(std::string_view name) {
  for (size_t i = 0; i < kBuiltinNames.size(); ++i)
    if (kBuiltinNames[i] == name) return Builtin(i);
  return std::nullopt;
}

constinit thread_local size_t t_x_live_objects ZUB_X_HOT_TLS = 0;

size_t x_live_objects() { return t_x_live_objects; }

constinit thread_local size_t t_x_held_bytes ZUB_X_HOT_TLS = 0;
constinit thread_local size_t t_x_held_limit ZUB_X_HOT_TLS = kDefaultHeldLimit;
size_t x_held_bytes() { return t_x_held_bytes; }
void x_set_held_limit(size_t bytes) { t_x_held_limit = bytes; }

constinit thread_local PoolBlock* t_x_pool[kPoolClasses] ZUB_X_HOT_TLS = {};
constinit thread_local uint32_t t_x_pool_room[kPoolClasses] ZUB_X_HOT_TLS = {};

namespace {

// Blocks of one size a thread keeps: more than a call makes and drops, and
// enough for a batch of records dropped and made again (a save's, a round's);
// at most 256 of each size up to 512 bytes.
constexpr uint32_t kPoolKept = 256;
// Open from the thread's first freed block; closed at its end, when the
// blocks kept go back and later ones are freed at once.
constinit thread_local bool t_pool_opened = false;

void drain_pool() {
  for (size_t c = 0; c < kPoolClasses; ++c) {
    t_x_pool_room[c] = 0;
    while (PoolBlock* b = t_x_pool[c]) {
      t_x_pool[c] = b->next;
      ::operator delete(b);
    }
  }
}

}  // namespace

// Whole steps, so that the block serves any size of its list.
void* x_pool_new(size_t bytes) { return ::operator new(((bytes - 1) / kPoolStep + 1) * kPoolStep); }

namespace {

void open_pool() {
  t_pool_opened = true;
  thread_local struct Hold {
    ~Hold() { drain_pool(); }
  } hold;
  (void)hold;
  std::fill_n(t_x_pool_room, kPoolClasses, kPoolKept);
}

}  // namespace

void x_pool_free(void* p, size_t bytes) {
  if (!t_pool_opened) {
    open_pool();
    x_pool_give(p, bytes);
    return;
  }
  ::operator delete(p);
}

void x_pool_keep(bool keep) {
  drain_pool();
  // Closed: no block is kept, and the next freed one does not open it again.
  t_pool_opened = true;
  if (keep) open_pool();
}

void x_keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void x_cycle_forget(XObj* o);

void x_obj_destroy(XObj* o) {
  if (o->gc & 0x04) x_cycle_forget(o);
  // While a destruction is under way, objects released by it wait in the
  // work list instead of being freed from inside their holder's destructor.
  if (t_pending) {
    t_pending->push(o);
    return;
  }
  PendingFrees work;
  t_pending = &work;
  delete_one(o);
  while (XObj* p = work.pop()) delete_one(p);
  t_pending = nullptr;
}

void TextPositions::extend(std::string_view text) {
  for (size_t i = bytes; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 && ascii) {
      // Until now every byte was a character: their marks are their own positions.
      ascii = false;
      for (size_t k = 0; k < chars; k += kMarkEvery) marks.push_back(k);
    }
    if ((c & 0xC0) == 0x80) continue;
    if (!ascii && chars % kMarkEvery == 0) marks.push_back(i);
    ++chars;
  }
  bytes = text.size();
}

namespace {

bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The character that begins `k` characters after the one at `at` (k of them counted by their first bytes).
std::string_view character_from(std::string_view text, size_t at, size_t k) {
  for (; k; ++at)
    if (!continues(text[at + 1])) --k;
  size_t end = at + 1;
  while (end < text.size() && continues(text[end])) ++end;
  return text.substr(at, end - at);
}

}  // namespace

std::string_view TextPositions::char_at(std::string_view text, size_t k) const {
  if (ascii) return text.substr(k, 1);
  return character_from(text, marks[k / kMarkEvery], k % kMarkEvery);
}

const TextPositions& XString::positions() const {
  if (!positions_ || positions_->bytes > text.size()) positions_ = std::make_unique<TextPositions>();
  if (positions_->bytes != text.size()) {
    positions_->extend(text);
    x_hold(held_, text.size() + positions_->marks.capacity() * sizeof(size_t));
  }
  return *positions_;
}

namespace {

// Whether a text of a few words is all ASCII, its words read in line (the last
// one overlapping those before): a text built piece by piece and asked its
// length at each piece is counted with no loop over its bytes. False for a
// longer text, which utf8_length counts.
bool short_ascii(std::string_view t) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const char* p = t.data();
  const size_t n = t.size();
  if (n > 64) return false;
  auto word = [](const char* q) {
    uint64_t w;
    std::memcpy(&w, q, 8);
    return w;
  };
  if (n >= 8) {
    uint64_t high = word(p + n - 8);
    for (size_t i = 0; i + 8 < n; i += 8) high |= word(p + i);
    return (high & kHigh) == 0;
  }
  uint64_t high = 0;
  for (size_t i = 0; i < n; ++i) high |= uint8_t(p[i]);
  return (high & 0x80) == 0;
}

}  // namespace

// A short text is gone through at once, as cheaply as its positions would be
// found, and so is a long one the first time: most are asked their length
// and never read by position, and one of one-byte characters needs none.
size_t XString::char_count() const {
  if (own & kOneByteChars) return text.size();
  size_t n;
  if (!positions_ && (text.size() <= TextPositions::kMarkEvery || !(own & kCountedWhole))) {
    n = short_ascii(text) ? text.size() : utf8_length(text);
    own |= kCountedWhole;
  } else {
    n = positions().chars;
  }
  if (n == text.size()) own |= kOneByteChars;
  return n;
}

std::string_view XString::char_at(size_t k) const {
  if (own & kOneByteChars) return std::string_view(text).substr(k, 1);
  if (!positions_ && text.size() <= TextPositions::kMarkEvery) {
    size_t at = 0;
    while (at < text.size() && continues(text[at])) ++at;  // bytes before the first character are none of them
    return character_from(text, at, k);
  }
  return positions().char_at(text, k);
}

Ref<XString> make_text(std::string_view t) { return make_ref<XString>(std::string(t)); }

XValue XValue::string(std::string_view text) { return object(make_text(text)); }
XValue XValue::taken_string(std::string text) { return object(make_ref<XString>(std::move(text))); }
XValue XValue::string(Ref<XString> s) {
  XValue v;
  v.kind_ = XKind::String;
  v.p_ = s.release();
  return v;
}
XValue XValue::module(Ref<XString> name) {
  XValue v;
  v.kind_ = XKind::Module;
  v.p_ = name.release();
  return v;
}


Ref<XObject> XObject::make(size_t room) {
  room = std::min(room, kMostRoom);
  void* block = x_pool_take(sizeof(XObject) + room * sizeof(ObjectEntry));
  return Ref<XObject>::adopt(new (block) XObject(uint32_t(room)));
}

XObject::~XObject() {
  t_x_held_bytes -= size_t(charged_) * sizeof(ObjectEntry);
  if (layout_) x_layout_release(layout_);
  for (ObjectEntry& e : entries_) e.~ObjectEntry();
  if (entries_.data_ != room()) x_pool_give(entries_.data_, size_t(entries_.cap_) * sizeof(ObjectEntry));
  free_index();
}

void XObject::regrow(size_t cap) {
  auto* to = static_cast<ObjectEntry*>(x_pool_take(cap * sizeof(ObjectEntry)));
  for (size_t i = 0; i < entries_.size_; ++i) {
    new (to + i) ObjectEntry(std::move(entries_.data_[i]));
    entries_.data_[i].~ObjectEntry();
  }
  if (entries_.data_ != room()) x_pool_give(entries_.data_, size_t(entries_.cap_) * sizeof(ObjectEntry));
  entries_.data_ = to;
  entries_.cap_ = uint32_t(cap);
}

void XObject::let_go_entries() {
  entries();
  // Emptied first: what the entries' values free in turn finds no entries here.
  const uint32_t n = std::exchange(entries_.size_, 0);
  for (uint32_t i = 0; i < n; ++i) entries_.data_[i].~ObjectEntry();
}

ObjectEntry* XObject::find(std::string_view key, size_t hash, const XString* same) {
  const size_t n = entries_.size();
  ObjectEntry* es = entries_.data();
  if (n < kIndexFrom) {
    // A key whose kept hash differs is passed over without reading its text.
    for (size_t i = 0; i < n; ++i) {
      const XString* k = es[i].key.get();
      if (k == same || ((!k->hash_ || k->hash_ == hash) && k->text == key)) return &es[i];
    }
    return nullptr;
  }
  if (stale_ || !slots_ || index()->indexed != n) [[unlikely]] {
    sync_index();
    es = entries_.data();
  }
  ready_ = true;
  const uint32_t* index = slots_;
  const size_t mask = index_mask();
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint32_t p = index[i];
    if (p == 0) return nullptr;
    ObjectEntry& e = es[p - 1];
    const XString* k = e.key.get();
    // The same key object is found without looking at its text; a hole
    // (no key) is passed over.
    if (k == same) {
      if (k) return &e;
      continue;
    }
    if (k && k->hash() == hash && k->text == key) return &e;
  }
}

ObjectEntry XObject::remove(ObjectEntry* entry) {
  const size_t position = size_t(entry - entries_.data());
  drop_layout();
  // A few entries are scanned, not indexed: they close up at once.
  if (entries_.size() <= kIndexFrom) {
    stale_ = true;
    ready_ = false;
    return entries_.take(position);
  }
  // The hole keeps its place in the index; look-ups pass over it. A key
  // held again by a later entry puts that entry in the hole's place.
  if (repeats_) promote_next_same(position);
  ObjectEntry removed;
  removed.key = std::move(entry->key);
  removed.value = std::move(entry->value);
  ++holes_;
  if (size_t(holes_) * 2 > entries_.size()) close_holes();
  return removed;
}

void XObject::promote_next_same(size_t position) {
  auto& next_same = *index()->next_same;
  auto it = next_same.find(uint32_t(position));
  if (it == next_same.end()) return;
  const uint32_t next = it->second;
  next_same.erase(it);
  // `find` gave the entry, so the index is in step and holds its position.
  const size_t mask = index_mask();
  uint32_t* index = slots_;
  for (size_t i = entries_[position].key->hash() & mask;; i = (i + 1) & mask) {
    if (index[i] == uint32_t(position + 1)) {
      index[i] = next + 1;
      return;
    }
    if (index[i] == 0) return;
  }
}

void XObject::close_holes() {
  entries_.erase_if([](const ObjectEntry& e) { return !e.key; });
  holes_ = 0;
  stale_ = true;
  ready_ = false;
}

void XObject::free_index() {
  if (!slots_) return;
  index()->~ObjectIndex();
  x_pool_give(index(), sizeof(ObjectIndex) + (index_mask() + 1) * sizeof(uint32_t));
  slots_ = nullptr;
  repeats_ = false;
}

void XObject::rebuild_index() {
  // Grown at a third full to at most a quarter full: short probes.
  size_t size = 16;
  while (size < entries_.size() * 4) size *= 2;
  if (!slots_ || index_mask() + 1 != size) {
    free_index();
    auto* ix = new (x_pool_take(sizeof(ObjectIndex) + size * sizeof(uint32_t))) ObjectIndex;
    slots_ = reinterpret_cast<uint32_t*>(ix + 1);
    index_bits_ = uint8_t(std::countr_zero(size));
  }
  std::fill_n(slots_, size, 0u);
  index()->indexed = 0;
  index()->next_same.reset();
  repeats_ = false;
  stale_ = false;
}

// Brings the index up to the entries added since; a key already present
// keeps its first entry, and the new one is linked after the last entry of
// that key. The table stays at most half full (holes count).
void XObject::sync_index() {
  if (stale_ || !slots_ || index()->indexed > entries_.size() || index_mask() + 1 < entries_.size() * 3)
    rebuild_index();
  const size_t mask = index_mask();
  uint32_t* index = slots_;
  auto& next_same = this->index()->next_same;
  size_t& indexed = this->index()->indexed;
  // Per indexed position of a repeated key, the last entry linked to it in this pass.
  std::unordered_map<uint32_t, uint32_t> last_same;
  for (; indexed < entries_.size(); ++indexed) {
    const XString* key = entries_[indexed].key.get();
    if (!key) continue;
    const size_t hash = key->hash();
    size_t i = hash & mask;
    for (;; i = (i + 1) & mask) {
      uint32_t p = index[i];
      if (p == 0) break;
      const XString* other = entries_[p - 1].key.get();
      if (other && other->hash() == hash && other->text == key->text) break;
    }
    if (index[i] == 0) {
      index[i] = uint32_t(indexed + 1);
      continue;
    }
    if (!next_same) {
      next_same = std::make_unique<std::unordered_map<uint32_t, uint32_t>>();
      repeats_ = true;
    }
    const uint32_t first = index[i] - 1;
    auto [tail, fresh] = last_same.try_emplace(first, first);
    if (fresh)  // linked in an earlier pass: walk to the end
      for (auto n = next_same->find(tail->second); n != next_same->end(); n = next_same->find(tail->second))
        tail->second = n->second;
    (*next_same)[tail->second] = uint32_t(indexed);
    tail->second = uint32_t(indexed);
  }
  ready_ = entries_.size() >= kIndexFrom;
}

const std::string& Class::name() const { return decl->name.str(); }

int Class::field_position(std::string_view n) const {
  for (size_t i = 0; i < layout.size(); ++i)
    if (layout[i] == n) return int(i);
  return -1;
}

Ref<Instance> Instance::make(Ref<Class> c, size_t room) {
  void* block = x_pool_take(sizeof(Instance) + room * sizeof(FieldSlot));
  return Ref<Instance>::adopt(new (block) Instance(std::move(c), uint32_t(room)));
}

FieldSlot* Instance::field(std::string_view n) {
  for (auto& f : fields)
    if (f.name->text == n) return &f;
  return nullptr;
}

XValue x_value_list(std::vector<XValue> items) { return XValue::object(make_ref<XList>(std::move(items))); }

XValue x_value_object(std::vector<std::pair<std::string, XValue>> entries) {
  auto o = XObject::make(entries.size());
  o->reserve(entries.size());
  for (auto& [k, v] : entries) o->add(make_text(k), std::move(v));
  return XValue::object(std::move(o));
}

XValue x_value_feature(std::string_view name, int64_t object) {
  return XValue::object(make_ref<Feature>(make_text(name), object));
}

bool values_equal(const XValue& a, const XValue& b) {
  switch (a.kind()) {
    case XKind::Null: return b.is_null();
    case XKind::Bool: return b.is(XKind::Bool) && a.as_bool() == b.as_bool();
    case XKind::Integer:
    case XKind::Float: return b.is_number() && a.number_value() == b.number_value();
    case XKind::String: return b.is(XKind::String) && same_text(*a.string_obj(), *b.string_obj());
    case XKind::Vector: {
      if (!b.is(XKind::Vector)) return false;
      const Vec3d &p = a.as_vec(), &q = b.as_vec();
      return p.x == q.x && p.y == q.y && p.z == q.z;
    }
    case XKind::Index:
    case XKind::Object:
    case XKind::Instance:
    case XKind::Class: return b.kind() == a.kind() && a.heap() == b.heap();
    case XKind::Module: return b.is(XKind::Module) && a.as_text() == b.as_text();
    case XKind::Feature:
      return b.is(XKind::Feature) && a.as_feature().object == b.as_feature().object &&
             a.as_feature().name->text == b.as_feature().name->text;
    case XKind::Function:
    case XKind::BoundMethod:
    case XKind::Builtin: return false;
  }
  return false;
}

std::string x_value_type_name(const XValue& v) {
  switch (v.kind()) {
    case XKind::Null: return "NULL";
    case XKind::Bool: return "BOOL";
    case XKind::Integer: return "INTEGER";
    case XKind::Float: return "FLOAT";
    case XKind::String: return "STRING";
    case XKind::Vector: return "VECTOR";
    case XKind::Index: return "INDEX";
    case XKind::Object: return "OBJECT";
    case XKind::Instance: return v.as_instance().cls->name();
    case XKind::Function:
    case XKind::BoundMethod:
    case XKind::Builtin: return "FUNCTION";
    case XKind::Class: return "CLASS";
    case XKind::Module: return "MODULE";
    case XKind::Feature: return v.as_feature().name->text;
  }
  return "NULL";
}

bool is_truthy(const XValue& v) {
  switch (v.kind()) {
    case XKind::Null: return false;
    case XKind::Bool: return v.as_bool();
    case XKind::Integer: return v.as_int() != 0;
    case XKind::Float: return v.as_float() != 0.0;
    case XKind::String: return !v.as_text().empty();
    default: return true;
  }
}

std::string fmt_x_float(double f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  // The shortest digits come from the scientific form and are then laid out
  // positionally: the plain fixed form of a large number spells out its exact
  // binary value (1e23 as 99999999999999991611392) instead.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view sci(buf, std::size_t(r.ptr - buf));
  const std::size_t e_at = sci.find('e');
  std::string_view exp_text = sci.substr(e_at + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  int exp10 = 0;
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);
  std::string digits;
  for (char c : sci.substr(0, e_at))
    if (c >= '0' && c <= '9') digits += c;
  std::string out = std::signbit(f) ? "-" : "";
  if (exp10 < 0) {
    out += "0.";
    out.append(std::size_t(-exp10 - 1), '0');
    out += digits;
  } else {
    const std::size_t whole = std::size_t(exp10) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
    } else {
      out += digits.substr(0, whole);
      out += '.';
      out += digits.substr(whole);
    }
  }
  if (std::fabs(f) < 1e15 && f == std::trunc(f)) out += ".0";
  return out;
}

namespace {

// Nesting deeper than this is not shown; the limit also keeps the recursion
// far from the end of the stack.
constexpr size_t kDisplayDepth = 100;

struct Formatter {
  Formatter(size_t limit, StepMeter meter, std::string_view too_large)
      : limit(limit), meter(meter), too_large(too_large) {}
  size_t limit;  // a text growing beyond it is refused
  StepMeter meter;
  std::string_view too_large;
  std::string out;
  std::vector<const XObj*> path;  // containers being written, outermost first
  std::string failure;

  // A container already being written, or one past the depth limit, shows
  // as "..." instead of its items.
  bool enter(const XObj* o) {
    if (path.size() >= kDisplayDepth || std::find(path.begin(), path.end(), o) != path.end()) {
      out += "...";
      return false;
    }
    path.push_back(o);
    return true;
  }

  bool too_big() {
    if (out.size() <= limit) return false;
    if (failure.empty()) failure = too_large;
    return true;
  }

  bool out_of_steps() {
    if (meter.charge()) return false;
    failure = kStepBudgetMessage;
    return true;
  }

  // Returns false when writing must stop (the size limit).
  bool element(const XValue& v) {
    if (out_of_steps()) return false;
    if (v.is(XKind::String)) {
      out += '"';
      out += v.as_text();
      out += '"';
      return !too_big();
    }
    return write(v);
  }

  bool write(const XValue& v) {
    switch (v.kind()) {
      case XKind::Null: out += "NULL"; break;
      case XKind::Bool: out += v.as_bool() ? "TRUE" : "FALSE"; break;
      case XKind::Integer: {
        const fmt::format_int digits(v.as_int());
        out.append(digits.data(), digits.size());
        break;
      }
      case XKind::Float: out += fmt_x_float(v.as_float()); break;
      case XKind::String: out += v.as_text(); break;
      case XKind::Vector: {
        const Vec3d& p = v.as_vec();
        out += '(';
        out += fmt_x_float(p.x);
        out += ", ";
        out += fmt_x_float(p.y);
        out += ", ";
        out += fmt_x_float(p.z);
        out += ')';
        break;
      }
      case XKind::Index: {
        out += '[';
        if (enter(v.heap())) {
          const auto& items = v.as_list().items;
          for (size_t i = 0; i < items.size(); ++i) {
            if (i) out += ", ";
            if (!element(items[i])) return false;
          }
          path.pop_back();
        }
        out += ']';
        break;
      }
      case XKind::Object: {
        out += '{';
        if (enter(v.heap())) {
          const auto& entries = v.as_object().view();
          for (size_t i = 0; i < entries.size(); ++i) {
            if (i) out += ", ";
            out += '"';
            out += entries[i].key->text;
            out += "\": ";
            if (!element(entries[i].value)) return false;
          }
          path.pop_back();
        }
        out += '}';
        break;
      }
      case XKind::Instance: out += "<" + v.as_instance().cls->name() + ">"; break;
      case XKind::Function: out += "<function " + v.as_function().decl->name.str() + ">"; break;
      case XKind::BoundMethod: out += "<function " + v.as_bound().fn->decl->name.str() + ">"; break;
      case XKind::Class: out += "<class " + v.as_class().name() + ">"; break;
      case XKind::Module: out += "<module " + v.as_text() + ">"; break;
      case XKind::Builtin: out += "<builtin " + std::string(builtin_name(v.as_builtin())) + ">"; break;
      case XKind::Feature:
        fmt::format_to(std::back_inserter(out), "<{} feature of {}>", v.as_feature().name->text,
                       v.as_feature().object);
        break;
    }
    return !too_big();
  }
};

}  // namespace

std::string StepMeter::refusal(uint64_t n) const {
  const uint64_t from = budget == kStepsTo ? kStepsFrom : 0;
  return fmt::format("{}: the step budget ran out ({} of its {} steps spent) in one operation that needed {} more, "
                     "a step for each item, or 64 bytes of text, it goes through",
                     kStepBudgetMessage, steps ? std::min(*steps, budget) - from : 0, budget - from, n);
}

std::expected<std::string, std::string> try_fmt_x_value(const XValue& v, StepMeter meter, size_t limit,
                                                         std::string_view too_large) {
  if (v.is(XKind::String)) return v.as_text();
  Formatter f(limit, meter, too_large);
  if (!f.write(v)) return std::unexpected(std::move(f.failure));
  // The items were counted as they were written; the bytes they made are counted too.
  if (auto e = meter.spend_bytes(f.out.size())) return std::unexpected(std::move(*e));
  return std::move(f.out);
}

std::expected<void, std::string> append_display_text(std::string& line, const XValue& v, StepMeter meter) {
  // The line's room is what the value may take: a large list stops being
  // written as soon as it passes, instead of filling the formatter's own limit.
  constexpr std::string_view too_large = "value is too large to display";
  const size_t room = kMaxDisplayBytes - std::min(line.size(), kMaxDisplayBytes);
  if (v.is(XKind::String)) {
    if (v.as_text().size() > room) return std::unexpected(std::string(too_large));
    if (auto e = meter.spend_bytes(v.as_text().size())) return std::unexpected(std::move(*e));
    line += v.as_text();
    return {};
  }
  auto t = try_fmt_x_value(v, meter, room, too_large);
  if (!t) return std::unexpected(std::move(t.error()));
  line += *t;
  return {};
}

std::string fmt_x_value(const XValue& v, size_t limit) {
  if (v.is(XKind::String)) return v.as_text();
  Formatter f(limit, {}, kTextTooLargeMessage);
  if (!f.write(v)) f.out += "...";
  return std::move(f.out);
}

std::optional<TypeSpec> instance_field_type(const Instance& inst, std::string_view name) {
  for (const auto& f : inst.fields)
    if (f.name->text == name) return *f.type;
  return std::nullopt;
}

std::optional<XValue> instance_get_field(const Instance& inst, std::string_view name) {
  for (const auto& f : inst.fields)
    if (f.name->text == name) return f.value;
  return std::nullopt;
}

bool instance_set_field(Instance& inst, std::string_view name, XValue value) {
  if (FieldSlot* f = inst.field(name)) {
    f->value = std::move(value);
    return true;
  }
  return false;
}

int64_t saturating_int(double f) {
  if (std::isnan(f)) return 0;
  if (f >= 9223372036854775808.0) return INT64_MAX;
  if (f <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(f);
}

std::optional<int64_t> whole_number(const XValue& v) {
  if (v.is(XKind::Integer)) return v.as_int();
  if (v.is(XKind::Float)) {
    double f = v.as_float();
    if (f - std::trunc(f) == 0.0) return saturating_int(f);
  }
  return std::nullopt;
}

std::expected<size_t, XError> resolve_index(const XValue& index, size_t length, uint32_t line) {
  auto n = whole_number(index);
  if (!n) return x_fail("index must be an INTEGER, got " + x_value_type_name(index), line, 0);
  int64_t i = *n;
  int64_t pos = i < 0 ? int64_t(uint64_t(i) + uint64_t(length)) : i;
  if (pos < 0 || uint64_t(pos) >= length)
    return x_fail(fmt::format("index {} is out of range (length {})", i, length), line, 0);
  return size_t(pos);
}

size_t utf8_length(std::string_view s) {
  // Eight bytes at a time: a continuation byte (10xxxxxx) has its top bit set
  // and the next one clear, which leaves a 1 in that byte's lowest bit below;
  // the counts of each byte are added up before any can pass 255.
  constexpr uint64_t kLow = 0x0101010101010101ull;
  const char* p = s.data();
  size_t left = s.size(), continuations = 0;
  while (left >= 8) {
    uint64_t counts = 0;
    for (size_t k = 0; k < 255 && left >= 8; ++k, p += 8, left -= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      counts += ((w & ~(w << 1)) >> 7) & kLow;
    }
    // Bytes to pairs (up to 510 each), then the four pairs summed.
    counts = (counts & 0x00FF00FF00FF00FFull) + ((counts >> 8) & 0x00FF00FF00FF00FFull);
    continuations += size_t((counts * 0x0001000100010001ull) >> 48);
  }
  for (; left; ++p, --left) continuations += (static_cast<unsigned char>(*p) & 0xC0) == 0x80;
  return s.size() - continuations;
}

}  // namespace zub::x

namespace zub::x {

XValue default_value(const TypeSpec& type) {
  switch (type.kind) {
    case TypeKind::String: return XValue::string(std::string_view{});
    case TypeKind::Integer: return XValue::integer(0);
    case TypeKind::Float: return XValue::number(0.0);
    case TypeKind::Bool: return XValue::boolean(false);
    case TypeKind::Index: return XValue::object(make_ref<XList>());
    case TypeKind::Object: return XValue::object(XObject::make());
    case TypeKind::Vector: return XValue::vector(0, 0, 0);
    default: return XValue::null();
  }
}

}  // namespace zub::x
