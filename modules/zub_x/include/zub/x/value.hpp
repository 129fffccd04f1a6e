#pragma once
// Values of the x language.
//
// XValue is a 32-byte tagged union: numbers, booleans, vectors and builtins sit
// inline, everything else is a pointer to an intrusively reference-counted heap
// object. Counts are plain integers: values never leave the script thread.

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <expected>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zub/x/ast.hpp"
#include "zub/x/error.hpp"

namespace zub::x {

enum class XKind : uint8_t {
  Null,
  Bool,
  Integer,
  Float,
  String,
  Vector,
  Index,
  Object,
  Instance,
  Function,
  BoundMethod,
  Class,
  Module,
  Builtin,
  Feature,
};

// The nine built-in functions, in the order their names are looked up.
enum class Builtin : uint8_t {
  TYPEOF,
  LENGTH,
  RANGE,
  GetFeature,
  AddFeature,
  RemoveFeature,
  HasFeature,
  BeActive,
  IsActive,
};
std::string_view builtin_name(Builtin b);
std::optional<Builtin> builtin_by_name(std::string_view name);

// Thread-locals read on every call or allocation: the initial-exec model
// reaches them without a call into the loader when this library is shared
// (it is loaded with the program, so its thread-locals are in static space).
#define ZUB_X_HOT_TLS __attribute__((tls_model("initial-exec")))

// Heap objects alive on this thread (every kind), for leak checks. Declared
// constinit so that no thread-local wrapper call stands in every access;
// readers outside this library use x_live_objects().
extern constinit thread_local size_t t_x_live_objects ZUB_X_HOT_TLS;
size_t x_live_objects();

// Bytes held by the storage of lists, objects and texts on this thread: what
// the scripts' values hold. Past the limit a collection is made due, and the
// interpreter, at its next safe point, fails the script that holds too much.
extern constinit thread_local size_t t_x_held_bytes ZUB_X_HOT_TLS;
extern constinit thread_local size_t t_x_held_limit ZUB_X_HOT_TLS;
inline constexpr size_t kDefaultHeldLimit = size_t(1) << 30;
size_t x_held_bytes();
void x_set_held_limit(size_t bytes);
// For a program that runs scripts: memory freed by the process is kept for
// what it makes next (up to tens of MiB), not handed back to the system and
// faulted in again. Scripts make and drop lists of a few thousand items in
// turn, each past the allocator's bound for memory of its own mapping.
void x_keep_freed_memory();

// Kinds that hold other values and so can be part of a reference cycle.
constexpr bool x_is_container(XKind k) {
  return k == XKind::Index || k == XKind::Object || k == XKind::Instance || k == XKind::BoundMethod;
}
// gc bits that keep a container off the candidate list: already listed, or
// being freed by the collector.
inline constexpr uint8_t kGcUnlisted = 0x0C;
// Set once, when an object that holds no values is made: it is never a
// candidate, so a release tests one bit of `gc` and not the kind as well.
inline constexpr uint8_t kGcLeaf = 0x10;

// Base of every heap object. `kind` says which derived type it is.
struct XObj {
  uint32_t refs = 1;
  XKind kind;
  uint8_t gc;            // cycle collector: colour and flags (cycles.cpp)
  mutable uint8_t own = 0;  // flags of the kind's own (a text's: XString::kOneByteChars)
  uint32_t gc_slot = 0;  // position in the candidate list while listed
  explicit XObj(XKind k) : kind(k), gc(x_is_container(k) ? 0 : kGcLeaf) { ++t_x_live_objects; }
};

// Frees an object whose count dropped to zero. Nested containers are freed
// from a work list, so a list nested a million deep does not recurse.
[[gnu::hot]] void x_obj_destroy(XObj* o);

// A container whose count fell but stayed above zero may have become garbage
// held only by a cycle: it is listed for the next collection.
void x_cycle_candidate(XObj* o);

inline void x_obj_retain(XObj* o) { ++o->refs; }
inline void x_obj_release(XObj* o) {
  if (--o->refs == 0)
    x_obj_destroy(o);
  else if (!(o->gc & (kGcUnlisted | kGcLeaf)))
    x_cycle_candidate(o);
}

// Frees the containers on this thread that only cycles keep alive (trial
// deletion over the listed candidates). The interpreter runs it when the
// candidates pass a threshold and when it is destroyed; hosts run it when
// script instances end. Must not run while native code holds a container
// through a plain pointer without a count.
void x_collect_cycles();
// True when enough candidates are listed that a collection is due.
extern thread_local constinit bool t_x_collection_due ZUB_X_HOT_TLS;
// Candidates listed now (for tests and benchmarks).
size_t x_cycle_candidates();

// Brings what one object is charged for its storage (`charged`) to `now`.
inline void x_hold(size_t& charged, size_t now) {
  t_x_held_bytes += now - charged;
  charged = now;
  if (t_x_held_bytes > t_x_held_limit) t_x_collection_due = true;
}

// Small blocks of this thread's values (records and their entries, lists,
// texts, layouts) are made and freed in turn, a few per call: each size's
// freed blocks wait in a list for the next block of that size, up to a
// bound, and skip the allocator both ways. What is charged against the held
// bytes is what the values ask for, as before; a block taken again is made
// anew by its owner.
inline constexpr size_t kPoolStep = 16;
inline constexpr size_t kPoolClasses = 32;  // blocks of up to 512 bytes
struct PoolBlock {
  PoolBlock* next;
};
extern constinit thread_local PoolBlock* t_x_pool[kPoolClasses] ZUB_X_HOT_TLS;
// Blocks each list may still take; all 0 until the thread's first freed block.
extern constinit thread_local uint32_t t_x_pool_room[kPoolClasses] ZUB_X_HOT_TLS;
// The ways out of line for a block of a list's size.
void* x_pool_new(size_t bytes);
void x_pool_free(void* p, size_t bytes);
// Whether this thread keeps freed blocks (it does unless told); off, the
// blocks kept go back and every later one goes back at once.
void x_pool_keep(bool keep);
// A block of at least `bytes` (> 0); give it back with x_pool_give and the same size.
[[gnu::always_inline]] inline void* x_pool_take(size_t bytes) {
  const size_t c = (bytes - 1) / kPoolStep;
  if (c >= kPoolClasses) [[unlikely]]
    return ::operator new(bytes);
  if (PoolBlock* b = t_x_pool[c]) [[likely]] {
    t_x_pool[c] = b->next;
    ++t_x_pool_room[c];
    return b;
  }
  return x_pool_new(bytes);
}
[[gnu::always_inline]] inline void x_pool_give(void* p, size_t bytes) {
  const size_t c = (bytes - 1) / kPoolStep;
  if (c >= kPoolClasses) [[unlikely]] {
    ::operator delete(p);
    return;
  }
  if (t_x_pool_room[c]) [[likely]] {
    --t_x_pool_room[c];
    auto* b = static_cast<PoolBlock*>(p);
    b->next = t_x_pool[c];
    t_x_pool[c] = b;
    return;
  }
  x_pool_free(p, bytes);
}
// For the standard containers of the same values.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(x_pool_take(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { x_pool_give(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const { return true; }
};


// Owning pointer to a heap object of type T.
template <class T>
class Ref {
 public:
  Ref() = default;
  // Adopts an object whose count already includes this reference.
  static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Shares an object: raises its count.
  static Ref share(T* p) {
    if (p) x_obj_retain(p);
    return adopt(p);
  }
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) x_obj_retain(p_);
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) x_obj_release(p_);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* release() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

template <class T, class... A>
Ref<T> make_ref(A&&... a) {
  return Ref<T>::adopt(new T(std::forward<A>(a)...));
}

struct XString;
struct XList;
struct XObject;
struct Instance;
struct XFunction;
struct XBoundMethod;
struct Class;
struct Feature;

struct Vec3d {
  double x = 0, y = 0, z = 0;
};

class XValue {
 public:
  XValue() : kind_(XKind::Null), w_{0, 0, 0} {}
  // A null that sets its first word only, for a place the interpreter fills
  // at once (frame slots, operands): only a VECTOR reads past that word.
  struct Unset {};
  explicit XValue(Unset) : kind_(XKind::Null), i_(0) {}
  // A copy of a value of one word (an INTEGER, a FLOAT or a BOOL), for a
  // place known to hold nothing else: no count to take, no VECTOR to copy.
  struct OneWord {};
  XValue(OneWord, const XValue& o) : kind_(o.kind_), i_(o.i_) {}
  XValue(const XValue& o) : kind_(o.kind_) {
    copy_payload(o);
    if (is_ref()) x_obj_retain(p_);
  }
  XValue(XValue&& o) noexcept : kind_(o.kind_) {
    copy_payload(o);
    o.kind_ = XKind::Null;
  }
  [[gnu::always_inline]] XValue& operator=(const XValue& o) {
    // Take the new value before letting go of the old one: the old one may
    // be the last holder of the object `o` lives in.
    if (o.is_ref()) x_obj_retain(o.p_);
    XKind k = o.kind_;
    uint64_t w0 = o.w_[0];
    double y = o.v_.y, z = o.v_.z;
    if (is_ref()) x_obj_release(p_);
    kind_ = k;
    w_[0] = w0;
    if (k == XKind::Vector) {
      v_.y = y;
      v_.z = z;
    }
    return *this;
  }
  [[gnu::always_inline]] XValue& operator=(XValue&& o) noexcept {
    XKind k = o.kind_;
    uint64_t w0 = o.w_[0];
    double y = o.v_.y, z = o.v_.z;
    o.kind_ = XKind::Null;
    if (is_ref()) x_obj_release(p_);
    kind_ = k;
    w_[0] = w0;
    if (k == XKind::Vector) {
      v_.y = y;
      v_.z = z;
    }
    return *this;
  }
  [[gnu::always_inline]] ~XValue() {
    if (is_ref()) x_obj_release(p_);
  }
  void swap(XValue& o) noexcept {
    XValue t(std::move(o));
    o = std::move(*this);
    *this = std::move(t);
  }

  // A value that owns no heap object copied over another such: nothing to
  // take or let go.
  [[gnu::always_inline]] void copy_plain(const XValue& o) {
    kind_ = o.kind_;
    copy_payload(o);
  }

  // Plain values set in place; a held object is let go after the new value is in.
  [[gnu::always_inline]] void set_integer(int64_t i) {
    XObj* old = is_ref() ? p_ : nullptr;
    kind_ = XKind::Integer;
    i_ = i;
    if (old) x_obj_release(old);
  }
  [[gnu::always_inline]] void set_number(double d) {
    XObj* old = is_ref() ? p_ : nullptr;
    kind_ = XKind::Float;
    f_ = d;
    if (old) x_obj_release(old);
  }
  [[gnu::always_inline]] void set_boolean(bool b) {
    XObj* old = is_ref() ? p_ : nullptr;
    kind_ = XKind::Bool;
    w_[0] = 0;
    b_ = b;
    if (old) x_obj_release(old);
  }

  static XValue null() { return XValue(); }
  static XValue boolean(bool b) {
    XValue v;
    v.kind_ = XKind::Bool;
    v.b_ = b;
    return v;
  }
  static XValue integer(int64_t i) {
    XValue v;
    v.kind_ = XKind::Integer;
    v.i_ = i;
    return v;
  }
  static XValue number(double f) {
    XValue v;
    v.kind_ = XKind::Float;
    v.f_ = f;
    return v;
  }
  static XValue vector(double x, double y, double z) {
    XValue v;
    v.kind_ = XKind::Vector;
    v.v_ = {x, y, z};
    return v;
  }
  static XValue vector(Vec3d p) { return vector(p.x, p.y, p.z); }
  static XValue builtin(Builtin b) {
    XValue v;
    v.kind_ = XKind::Builtin;
    v.i_ = 0;
    v.bi_ = b;
    return v;
  }
  // A new STRING holding the text.
  static XValue string(std::string_view text);
  // A new STRING that takes over the text's storage (no copy of its bytes).
  static XValue taken_string(std::string text);
  // A STRING (or module) value that shares an existing text object.
  static XValue string(Ref<XString> s);
  static XValue module(Ref<XString> name);
  // Takes over a heap object; its kind becomes the value's kind.
  template <class T>
  static XValue object(Ref<T> r) {
    XValue v;
    XObj* p = r.release();
    v.kind_ = p->kind;
    v.p_ = p;
    return v;
  }

  XKind kind() const { return kind_; }
  bool is(XKind k) const { return kind_ == k; }
  bool is_null() const { return kind_ == XKind::Null; }
  bool is_number() const { return kind_ == XKind::Integer || kind_ == XKind::Float; }

  bool as_bool() const { return b_; }
  int64_t as_int() const { return i_; }
  double as_float() const { return f_; }
  // INTEGER or FLOAT as a double.
  double number_value() const { return kind_ == XKind::Integer ? double(i_) : f_; }
  const Vec3d& as_vec() const { return v_; }
  Builtin as_builtin() const { return bi_; }
  // Text of a STRING or the name of a module.
  const std::string& as_text() const;
  XString* string_obj() const { return reinterpret_cast<XString*>(p_); }
  XList& as_list() const { return *reinterpret_cast<XList*>(p_); }
  XObject& as_object() const { return *reinterpret_cast<XObject*>(p_); }
  Instance& as_instance() const { return *reinterpret_cast<Instance*>(p_); }
  XFunction& as_function() const { return *reinterpret_cast<XFunction*>(p_); }
  XBoundMethod& as_bound() const { return *reinterpret_cast<XBoundMethod*>(p_); }
  Class& as_class() const { return *reinterpret_cast<Class*>(p_); }
  Feature& as_feature() const { return *reinterpret_cast<Feature*>(p_); }
  XObj* heap() const { return is_ref() ? p_ : nullptr; }

  // Shared handle of a heap payload (count raised).
  template <class T>
  Ref<T> ref() const {
    return Ref<T>::share(reinterpret_cast<T*>(p_));
  }

 private:
  static constexpr uint32_t kRefMask =
      (1u << uint32_t(XKind::String)) | (1u << uint32_t(XKind::Index)) | (1u << uint32_t(XKind::Object)) |
      (1u << uint32_t(XKind::Instance)) | (1u << uint32_t(XKind::Function)) |
      (1u << uint32_t(XKind::BoundMethod)) | (1u << uint32_t(XKind::Class)) | (1u << uint32_t(XKind::Module)) |
      (1u << uint32_t(XKind::Feature));
  bool is_ref() const { return (kRefMask >> uint32_t(kind_)) & 1u; }
  // Only a VECTOR uses more than the first word; copying just that word
  // keeps loads the same size as the stores that made the value.
  void copy_payload(const XValue& o) {
    w_[0] = o.w_[0];
    if (o.kind_ == XKind::Vector) {
      w_[1] = o.w_[1];
      w_[2] = o.w_[2];
    }
  }

  XKind kind_;
  union {
    bool b_;
    int64_t i_;
    double f_;
    XObj* p_;
    Builtin bi_;
    Vec3d v_;
    uint64_t w_[3];
  };
};
static_assert(sizeof(XValue) == 32);

}  // namespace zub::x

// The items of lists (and every other run of values) are made and dropped a
// few per call, and grown by doubling from one: their blocks come from the
// thread's kept blocks of their size (see x_pool_take).
template <>
struct std::allocator<zub::x::XValue> {
  using value_type = zub::x::XValue;
  using size_type = size_t;
  using difference_type = ptrdiff_t;
  using propagate_on_container_move_assignment = std::true_type;
  using is_always_equal = std::true_type;
  constexpr allocator() noexcept = default;
  template <class U>
  constexpr allocator(const std::allocator<U>&) noexcept {}
  zub::x::XValue* allocate(size_t n) {
    if (n > size_t(PTRDIFF_MAX) / sizeof(zub::x::XValue)) throw std::bad_array_new_length();
    return static_cast<zub::x::XValue*>(zub::x::x_pool_take(n * sizeof(zub::x::XValue)));
  }
  void deallocate(zub::x::XValue* p, size_t n) noexcept { zub::x::x_pool_give(p, n * sizeof(zub::x::XValue)); }
  friend constexpr bool operator==(const allocator&, const allocator&) noexcept { return true; }
};

namespace zub::x {

// Where the characters of a text begin, so that reading it by position takes the
// same time wherever the position lies. Characters are counted by their first bytes
// (every byte that is not a UTF-8 continuation byte), as utf8_length counts them.
struct TextPositions {
  static constexpr size_t kMarkEvery = 64;
  size_t bytes = 0;             // bytes of the text gone through
  size_t chars = 0;             // characters begun in them
  std::vector<size_t> marks;    // where characters 0, 64, 128, ... begin; none while every byte is ASCII
  bool ascii = true;
  // Goes on through the text from `bytes` to its end.
  void extend(std::string_view text);
  // The bytes of character `k` (k < chars) of `text`.
  std::string_view char_at(std::string_view text, size_t k) const;
};

// Immutable shared UTF-8 text (changed in place only while nothing else
// holds it, which must then call `changed`, or `appended` for text added at
// the end).
struct XString : XObj {
 private:
  friend struct XObject;
  // Placed first, so that the count, the hint, the hash and the text (a short
  // one keeps its bytes in the string itself) lie in the object's first 56
  // bytes: a key looked up or compared is read from one or two cache lines.
  // hint_: entry position where an object last found this very key object;
  // none at first, so that a key made for one look-up reads no entry for it.
  mutable uint32_t hint_ = UINT32_MAX;
  mutable size_t hash_ = 0;  // 0: not worked out yet

 public:
  std::string text;

 private:
  mutable size_t held_ = 0;
  // Made the first time a position or the length is asked for; texts that are never
  // read by position pay nothing for it.
  mutable std::unique_ptr<TextPositions> positions_;

  const TextPositions& positions() const;

 public:
  explicit XString(std::string t) : XObj(XKind::String), text(std::move(t)) { x_hold(held_, text.size()); }
  // With its hash_text already worked out.
  XString(std::string t, size_t hash) : XString(std::move(t)) { hash_ = hash; }
  ~XString() { t_x_held_bytes -= held_; }
  static void* operator new(size_t bytes) { return x_pool_take(bytes); }
  static void operator delete(void* p, size_t bytes) { x_pool_give(p, bytes); }
  // Hash of the text, worked out once: object keys are looked up by it.
  size_t hash() const {
    if (!hash_) hash_ = hash_text(text);
    return hash_;
  }
  // In `own` while every byte of the text is known to begin a character (no
  // UTF-8 continuation bytes): character k is then byte k. Reading a short
  // text by position would otherwise walk it from its start at every read.
  static constexpr uint8_t kOneByteChars = 1;
  // In `own` once the text was counted whole with no positions made (a text
  // made and asked its length once): added to after, it makes its positions,
  // found as it grows, rather than being counted whole at every length.
  static constexpr uint8_t kCountedWhole = 2;
  // After any change to the text.
  void changed() {
    hash_ = 0;
    own = 0;
    positions_.reset();
    x_hold(held_, text.size());
  }
  // After text was added at the end: the positions already found stay.
  void appended() {
    hash_ = 0;
    own &= kCountedWhole;
    x_hold(held_, text.size() + (positions_ ? positions_->marks.capacity() * sizeof(size_t) : 0));
  }
  // Set in every hash, so that none is 0 (not worked out yet). The top bit:
  // the low bits pick a table's slot and must all vary (with the lowest one
  // set in every hash, half the slots of every index went unused).
  static constexpr size_t kHashMark = size_t(1) << 63;
  // Eight bytes a step, the last (or only) ones read as words that may
  // overlap those before: a key of a few dozen bytes takes a few multiplies
  // in line, not a call through the library's byte loop. Never 0.
  static size_t hash_text(std::string_view t) {
    const char* p = t.data();
    size_t n = t.size();
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (uint64_t(n) * 0xC2B2AE3D27D4EB4Full);
    auto mix = [&h](uint64_t w) {
      h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 29;
    };
    if (n >= 8) {
      for (; n > 8; p += 8, n -= 8) mix(load_bytes<8>(p));
      mix(load_bytes<8>(p + n - 8));
    } else if (n >= 4) {
      mix(load_bytes<4>(p) | (load_bytes<4>(p + n - 4) << 32));
    } else if (n) {
      mix(uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << 8 | uint64_t(uint8_t(p[n - 1])) << 16);
    }
    h *= 0x94D049BB133111EBull;
    h ^= h >> 32;
    return size_t(h) | kHashMark;
  }
  // Whether `n` bytes at `a` and `b` are the same, compared as words in line
  // (for short texts: the made texts, keys).
  static bool same_bytes(const char* a, const char* b, size_t n) {
    if (n >= 8) {
      for (; n > 8; a += 8, b += 8, n -= 8)
        if (load_bytes<8>(a) != load_bytes<8>(b)) return false;
      return load_bytes<8>(a + n - 8) == load_bytes<8>(b + n - 8);
    }
    if (n >= 4) return ((load_bytes<4>(a) ^ load_bytes<4>(b)) | (load_bytes<4>(a + n - 4) ^ load_bytes<4>(b + n - 4))) == 0;
    return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
  }
  template <size_t N>
  static uint64_t load_bytes(const char* p) {
    if constexpr (N == 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      return w;
    } else {
      uint32_t w;
      std::memcpy(&w, p, 4);
      return w;
    }
  }
  // Whether two texts hold the same bytes: the same object at once, then
  // lengths, then kept hashes when both are known; bytes last.
  friend bool same_text(const XString& a, const XString& b) {
    if (&a == &b) return true;
    if (a.text.size() != b.text.size()) return false;
    if (a.hash_ && b.hash_ && a.hash_ != b.hash_) return false;
    return a.text == b.text;
  }
  // The number of characters, and the bytes of character `k` (k < char_count()):
  // worked out once for the text, then at once for every position.
  size_t char_count() const;
  std::string_view char_at(size_t k) const;
};
Ref<XString> make_text(std::string_view t);

// In line: read wherever texts are compared, joined or looked up.
inline const std::string& XValue::as_text() const { return string_obj()->text; }

// Code that grows `items` calls `grown` after.
struct XList : XObj {
  std::vector<XValue> items;
  XList() : XObj(XKind::Index) {}
  explicit XList(std::vector<XValue> v) : XObj(XKind::Index), items(std::move(v)) { grown(); }
  ~XList() { t_x_held_bytes -= held_; }
  static void* operator new(size_t bytes) { return x_pool_take(bytes); }
  static void operator delete(void* p, size_t bytes) { x_pool_give(p, bytes); }
  void grown() {
    if (items.capacity() * sizeof(XValue) != held_) x_hold(held_, items.capacity() * sizeof(XValue));
  }

 private:
  size_t held_ = 0;
};

struct ObjectEntry {
  Ref<XString> key;
  XValue value;
};

// The keys of an object, in order: every object whose keys are the same
// texts in the same order has the same layout (objects made by one literal,
// or given the same keys one after another), so the position of a key found
// once in an object of a layout is its position in every object of it. A
// layout is one key longer than its parent; the layouts one key longer are
// found from it by their last key. Objects and sites hold layouts by count;
// a parent does not hold its children, which leave it when they go.
struct XLayout {
  uint32_t refs = 1;
  uint32_t size = 0;         // keys
  XLayout* parent = nullptr; // held; null for the empty layout
  Ref<XString> key;          // the last key; null for the empty layout
  // Some key text is held twice (an object literal may repeat one): an
  // entry holding a key object is then not always the first of its text.
  bool repeats = false;
  // Some key is the name of a built-in method (Has, Keys, ...): without one,
  // an object of this layout has no entry that a method call could find
  // before the built-in.
  bool method_key = false;
  // A bit per key, picked by its hash: a key whose bit is clear is none of
  // the layout's, found without walking its parents.
  uint32_t key_bits = 0;
  std::vector<XLayout*, PoolAllocator<XLayout*>> children;  // while there are a few
  // Past a few children: all of them, by their key's text.
  std::unique_ptr<std::unordered_map<std::string_view, XLayout*>> by_key;
  static void* operator new(size_t bytes) { return x_pool_take(bytes); }
  static void operator delete(void* p, size_t bytes) { x_pool_give(p, bytes); }
};
inline void x_layout_retain(XLayout* l) { ++l->refs; }
void x_layout_free(XLayout* l);
inline void x_layout_release(XLayout* l) {
  if (--l->refs == 0) x_layout_free(l);
}

// What one place in the code (a field read or write) learnt of the objects
// it met: the layout it last met, and where its key lies in objects of it.
// An object of that layout holds the key where the site says when its layout
// is `met`, so a read or write that needs no look-up makes one compare.
struct ObjectSite {
  static constexpr uint32_t kNoEntry = UINT32_MAX;
  // `met` before any layout: neither a layout (8-aligned) nor one with the
  // absent bit, nor null (an object without a layout).
  static constexpr uintptr_t kNoneMet = 2;
  // The layout met (held), its low bit set when the key is absent from it.
  uintptr_t met = kNoneMet;
  uint32_t offset = 0;  // bytes from the first entry to the key's entry
  // The stamp of the last object without a layout found to lack the key
  // (see XObject::find_at); 0: none.
  uint64_t absent = 0;
  ObjectSite() = default;
  ObjectSite(const ObjectSite& o) : met(o.met), offset(o.offset), absent(o.absent) {
    if (XLayout* l = layout()) x_layout_retain(l);
  }
  ObjectSite& operator=(const ObjectSite& o) {
    if (XLayout* l = o.layout()) x_layout_retain(l);
    if (XLayout* l = layout()) x_layout_release(l);
    met = o.met;
    offset = o.offset;
    absent = o.absent;
    return *this;
  }
  ~ObjectSite() {
    if (XLayout* l = layout()) x_layout_release(l);
  }
  // The layout met, or null.
  XLayout* layout() const { return met == kNoneMet ? nullptr : reinterpret_cast<XLayout*>(met & ~uintptr_t(1)); }
  // Learns that objects of `l` hold the key at `position` (kNoEntry: not at all).
  void learn(XLayout* l, uint32_t position);
};

// The entries of an object, read like a vector: contiguous, in the room
// made with the object until they outgrow it, then in a block of their own.
// The object grows and frees them.
class ObjectEntries {
 public:
  ObjectEntries() = default;
  ObjectEntries(const ObjectEntries&) = delete;
  ObjectEntries& operator=(const ObjectEntries&) = delete;
  size_t size() const { return size_; }
  size_t capacity() const { return cap_; }
  bool empty() const { return size_ == 0; }
  ObjectEntry* data() { return data_; }
  const ObjectEntry* data() const { return data_; }
  ObjectEntry* begin() { return data_; }
  ObjectEntry* end() { return data_ + size_; }
  const ObjectEntry* begin() const { return data_; }
  const ObjectEntry* end() const { return data_ + size_; }
  ObjectEntry& operator[](size_t i) { return data_[i]; }
  const ObjectEntry& operator[](size_t i) const { return data_[i]; }
  ObjectEntry& front() { return data_[0]; }
  const ObjectEntry& front() const { return data_[0]; }
  ObjectEntry& back() { return data_[size_ - 1]; }
  const ObjectEntry& back() const { return data_[size_ - 1]; }
  // Takes out the entry at `position`; the later ones move down.
  ObjectEntry take(size_t position) {
    ObjectEntry removed = std::move(data_[position]);
    for (size_t i = position + 1; i < size_; ++i) data_[i - 1] = std::move(data_[i]);
    data_[--size_].~ObjectEntry();
    return removed;
  }
  // Drops the entries for which `gone` holds; the rest keep their order.
  template <class F>
  void erase_if(F gone) {
    size_t kept = 0;
    for (size_t i = 0; i < size_; ++i)
      if (!gone(data_[i])) {
        if (kept != i) data_[kept] = std::move(data_[i]);
        ++kept;
      }
    for (size_t i = kept; i < size_; ++i) data_[i].~ObjectEntry();
    size_ = uint32_t(kept);
  }

 private:
  friend struct XObject;
  ObjectEntry* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
};

// What an object's hash index keeps besides its slots, in the same block
// right before them (the object holds the slots and their count).
struct ObjectIndex {
  size_t indexed = 0;  // entries [0, indexed) are in the slots
  // A key held by more than one entry (an object literal may repeat one):
  // only the first is indexed, and this links each such entry's position to
  // that of the next entry with its key, which takes its place in the index
  // when it is removed. Null while no key repeats.
  std::unique_ptr<std::unordered_map<uint32_t, uint32_t>> next_same;
};

// Entries in the order they were added (the order the language shows),
// with a hash index beside them once there are more than a few. Add entries
// with `add` and remove them with `remove`; values may be changed in place.
//
// A removed entry of an indexed object stays behind as a hole (no key), so
// removal moves nothing and the index stays valid; the holes are closed up
// when they pass half the entries and before the entries are handed out.
//
// An object is made with room for the entries its literal gives, right
// after its 64 bytes: a record and its fields are one block, and its first
// fields share the cache lines of its header.
struct XObject : XObj {
  // Room past this is not made: a literal with more keys is a table.
  static constexpr size_t kMostRoom = 32;
  static Ref<XObject> make(size_t room = 0);
  XObject(const XObject&) = delete;
  XObject& operator=(const XObject&) = delete;
  ~XObject();
  // Made with its room in one block (see make), whose size `own` keeps.
  static void operator delete(XObject* p, std::destroying_delete_t) {
    const size_t bytes = sizeof(XObject) + size_t(p->own >> kRoomShift) * sizeof(ObjectEntry);
    p->~XObject();
    x_pool_give(p, bytes);
  }
  // The entries in order, without holes, to be changed: the object's keys
  // may change, so it leaves its layout.
  ObjectEntries& entries() {
    if (holes_) close_holes();
    ready_ = false;
    stamp_ = 0;
    drop_layout();
    own = uint8_t((own | kMethodKeys) & ~kUniqueKeys);
    return entries_;
  }
  // The entries in order, without holes, to be read.
  std::span<const ObjectEntry> view() {
    if (holes_) close_holes();
    return {entries_.data(), entries_.size()};
  }
  // Lets go of every entry (for the cycle collector): the object stays,
  // empty and without a layout.
  void let_go_entries();
  // The layout of the object's keys; null once it has none (a key was
  // removed, or it has more keys than a record has).
  const XLayout* layout() const { return layout_; }
  // Whether a key may name a built-in method (false: a method's name is no
  // entry's key, and the look-up for one is skipped).
  bool may_name_method() const { return layout_ ? layout_->method_key : (own & kMethodKeys) != 0; }
  // Number of entries.
  size_t size() const { return entries_.size() - holes_; }
  void reserve(size_t n) {
    if (n > entries_.cap_) regrow(n);
  }
  // First entry with that key, or null.
  ObjectEntry* find(std::string_view key) { return find(key, XString::hash_text(key)); }
  [[gnu::always_inline]] ObjectEntry* find(const XString& key) {
    // In line: an index that is up to date, and the entry where this very key
    // object was last found, or the index's first probe, holding it. With no
    // key held twice, an entry holding the key object is its only entry.
    if (!ready_) {
      // A record: with no key text held twice, the entry holding this key
      // object is its only entry. Records of one shape hold a key at one
      // position, so the hint that one of them left finds it in the next.
      if (layout_ ? !layout_->repeats : (own & kUniqueKeys) != 0) {
        const uint32_t h = key.hint_;
        if (h < entries_.size() && entries_[h].key.get() == &key) return &entries_[h];
      }
    } else {
      const uint32_t h = key.hint_;
      if (h < entries_.size() && entries_[h].key.get() == &key && !repeats_) return &entries_[h];
      const uint32_t p = slots_[key.hash() & index_mask()];
      // A free first probe: no entry has the key (absent keys are asked for
      // as often as present ones, by Has and reads that may miss).
      if (p == 0) return nullptr;
      if (entries_[p - 1].key.get() == &key) {
        key.hint_ = p - 1;
        return &entries_[p - 1];
      }
    }
    ObjectEntry* e = find(key.text, key.hash(), &key);
    if (e && e->key.get() == &key) key.hint_ = uint32_t(e - entries_.data());
    return e;
  }
  // `same`: a key object that is known to hold `key` (found without comparing texts).
  [[gnu::hot]] ObjectEntry* find(std::string_view key, size_t hash, const XString* same = nullptr);
  // find for the key of one place in the code: one compare when the object
  // has the layout the site last met and holds the key, else out of line:
  // none when that layout lacks it, or the look-up, which the site learns. A
  // table (no layout) the site last found without the key, and which has
  // gained no key since, still lacks it: a method called on a table is
  // looked for among its entries first, and is almost never there.
  ObjectEntry* find_at(const XString& key, ObjectSite& site) {
    if (knows(site)) [[likely]]
      return &known_entry(site);
    return find_and_learn(key, site);
  }
  // find_at for a built-in method's name (`key`): an object whose layout has
  // no key naming one has no entry of it, and the site learns that layout
  // without a look-up, as find_at would have it learn.
  ObjectEntry* find_method_at(const XString& key, ObjectSite& site) {
    if (knows(site)) [[likely]]
      return &known_entry(site);
    if (lacks(site)) return nullptr;
    if (layout_ && !layout_->method_key) {
      site.learn(layout_, ObjectSite::kNoEntry);
      return nullptr;
    }
    if (!layout_ && !(own & kMethodKeys)) return nullptr;
    return find_and_learn(key, site);
  }
  // The entry of the site's key when the object has the layout the site last
  // met and holds the key there; null otherwise (find_at works out the rest).
  ObjectEntry* known_at(const ObjectSite& site) { return knows(site) ? &known_entry(site) : nullptr; }
  // Whether the object has the layout the site last met and holds the key
  // there: one compare, which every read and write of a member through a
  // site makes first. A table (no layout) never passes: `met` is never null.
  [[gnu::always_inline]] bool knows(const ObjectSite& site) const {
    return reinterpret_cast<uintptr_t>(layout_) == site.met;
  }
  // Whether the object has the layout the site last met, which lacks the key.
  [[gnu::always_inline]] bool lacks(const ObjectSite& site) const {
    return (reinterpret_cast<uintptr_t>(layout_) | 1) == site.met;
  }
  // The entry of the site's key, once `knows` holds, and its value.
  [[gnu::always_inline]] ObjectEntry& known_entry(const ObjectSite& site) {
    return *reinterpret_cast<ObjectEntry*>(reinterpret_cast<char*>(entries_.data_) + site.offset);
  }
  XValue& known_value(const ObjectSite& site) { return known_entry(site).value; }
  // Appends an entry (the caller has looked the key up).
  void add(Ref<XString> key, XValue value) {
    if (entries_.size_ == entries_.cap_) grow();
    new (entries_.data_ + entries_.size_) ObjectEntry{std::move(key), std::move(value)};
    ++entries_.size_;
    ready_ = false;
    // Only an object without a layout (which it never regains) has a stamp.
    if (layout_)
      extend_layout();
    else
      added_to_table();
    if (entries_.cap_ != charged_) hold_entries();
  }
  // add for a key that came from a value (an index store, `t[k]: v`): an
  // object past a record's keys that gains them so is a table keyed at run
  // time, whose keys come in any order, so it leaves its layout rather than
  // growing a chain of layouts no site reads. A smaller one keeps it: a
  // record filled from a list of field names is read by those names.
  [[gnu::always_inline]] void add_keyed(Ref<XString>&& key, XValue&& value) {
    if (layout_ && entries_.size_ >= kMostKeyedRecordKeys) {
      const bool unique = !layout_->repeats;
      drop_layout();
      if (unique) own |= kUniqueKeys;
    }
    add(std::move(key), std::move(value));
  }
  // Appends an entry of an object whose layout is given after all its
  // entries are in (see take_layout).
  void add_unlaid(Ref<XString> key, XValue value) {
    if (entries_.size_ == entries_.cap_) grow();
    new (entries_.data_ + entries_.size_) ObjectEntry{std::move(key), std::move(value)};
    ++entries_.size_;
    ready_ = false;
    if (entries_.cap_ != charged_) hold_entries();
  }
  // Takes `l`, the layout that add would have reached from the empty one
  // with the keys of the entries, in their order.
  void take_layout(XLayout* l) {
    x_layout_retain(l);
    if (layout_) x_layout_release(layout_);
    layout_ = l;
  }
  // Takes out an entry that `find` gave; the others keep their order.
  ObjectEntry remove(ObjectEntry* entry);

 private:
  static constexpr size_t kIndexFrom = 8;  // fewer entries are scanned
  // Keys an object given them by index stores holds as a record: a record
  // filled from a list of its field names keeps its layout; past these, it
  // is a table.
  static constexpr size_t kMostKeyedRecordKeys = 16;
  explicit XObject(uint32_t room);
  ObjectEntry* room() { return reinterpret_cast<ObjectEntry*>(this + 1); }
  // Full: twice the entries (one at first), as a vector grows.
  void grow() { regrow(entries_.size_ ? 2 * size_t(entries_.size_) : 1); }
  // Moves the entries to a block of `cap` of them.
  void regrow(size_t cap);
  // Charges what the entries' storage holds now.
  void hold_entries() {
    size_t was = size_t(charged_) * sizeof(ObjectEntry);
    x_hold(was, size_t(entries_.cap_) * sizeof(ObjectEntry));
    charged_ = entries_.cap_;
  }
  ObjectEntry* find_and_learn(const XString& key, ObjectSite& site);
  // After a key was added at the end: the layout one key longer, if any.
  void extend_layout();
  // The same for an object without a layout: its stamp goes, and whether the
  // key names a method is kept.
  void added_to_table();
  void drop_layout() {
    if (!layout_) return;
    if (layout_->method_key) own |= kMethodKeys;
    x_layout_release(std::exchange(layout_, nullptr));
  }
  // Whether a key's text is a built-in method's name.
  static bool names_method(std::string_view text);
  // In `own` once the object has no layout: some key may name a built-in
  // method; no key text is held twice (as a layout's `repeats` tells).
  static constexpr uint8_t kMethodKeys = 1;
  static constexpr uint8_t kUniqueKeys = 2;
  // Above those two bits: the room made with the object.
  static constexpr uint8_t kRoomShift = 2;
  static_assert(kMostRoom < (256 >> kRoomShift));
  void sync_index();
  void rebuild_index();
  void free_index();
  void close_holes();
  // The entry at `position` leaves: the next entry of its key, if any, is indexed in its place.
  void promote_next_same(size_t position);
  // In the order a look-up reads them, from the object's first bytes: the
  // flags (in the room left after XObj), the layout, the entries, then the
  // index, so that a key found by its hint reads the object's first line.
  bool ready_ = false;  // the index holds every entry as it is now
  bool stale_ = false;  // positions moved: rebuild before use
  uint8_t index_bits_ = 0;  // the index has 2^index_bits_ slots
  bool repeats_ = false;    // the index links repeated keys (next_same is set)
  XLayout* layout_;     // held; null: none
  ObjectEntries entries_;
  uint32_t holes_ = 0;    // removed entries still in entries_ (only once indexed)
  uint32_t charged_ = 0;  // entries' room charged against the held bytes
  // Drawn when a site finds a key absent from this object while it has no
  // layout, and dropped when it gains a key: no two objects, nor one
  // object before and after a new key, share a stamp. 0: none.
  uint64_t stamp_ = 0;
  // The index's slots (open addressing: entry position + 1, 0 when free),
  // made when first needed: read from the object's first line, with their
  // count and whether keys repeat, so a look-up follows one pointer.
  uint32_t* slots_ = nullptr;
  size_t index_mask() const { return (size_t(1) << index_bits_) - 1; }
  ObjectIndex* index() const { return reinterpret_cast<ObjectIndex*>(slots_) - 1; }
};
static_assert(sizeof(XObject) == 64);

// `type` is the declared type in the declaration of the field that made or
// last redeclared the slot; the instance's class keeps that declaration.
struct FieldSlot {
  const TypeSpec* type;
  Ref<XString> name;
  XValue value;
};

// Run-time class: its declaration and the class named after RIDE.
// `layout` is filled by the interpreter when the class is built: the field
// names of a full instance in slot order (ancestors first).
struct Fn;

// What a name is on one class: the slot of the field of that name and the
// method the chain gives it (the nearest class's), worked out by the walk
// once for each class and name, then found by the name's address. Sites
// inside inherited methods meet every subclass, so they miss often.
struct ClassMember {
  Ref<XString> name;  // an interned text; held, so its address stays its own
  int32_t field = -1;
  const FunctionDecl* method = nullptr;
  const Fn* method_fn = nullptr;  // compiled in the code that filled the table
  std::shared_ptr<const FunctionDecl> method_ref;
};

class ClassMembers {
 public:
  ClassMember* find(const XString* name) {
    if (slots_.empty()) return nullptr;
    for (size_t i = spot(name);; i = (i + 1) & (slots_.size() - 1)) {
      const XString* k = slots_[i].name.get();
      if (k == name) return &slots_[i];
      if (!k) return nullptr;
    }
  }
  // Adds a name not in the table yet; the entry stays where it is until the next add.
  ClassMember& add(ClassMember m);

 private:
  size_t spot(const XString* name) const {
    return size_t((uintptr_t(name) >> 4) * 0x9E3779B97F4A7C15ull >> shift_);
  }
  std::vector<ClassMember> slots_;  // a power of two of them, at most half used
  size_t count_ = 0;
  unsigned shift_ = 64;
};

struct Class : XObj {
  std::shared_ptr<const ClassDecl> decl;
  Ref<Class> parent;
  std::vector<std::string> layout;
  // The interpreter's plan for making instances, cached like XFunction::compiled.
  mutable uint64_t plan_owner = 0;
  mutable const void* plan = nullptr;
  // What each name looked up on the class is here, for the code tagged.
  mutable uint64_t members_owner = 0;
  mutable ClassMembers members;
  Class() : XObj(XKind::Class) {}
  const std::string& name() const;
  // Slot position of a field name in a full instance, or -1.
  int field_position(std::string_view name) const;
};

// The field slots of an instance: as many as its class's plan makes, in the
// instance's own block right after it (the `fields` member is the last one
// of the instance, so the slots begin where it ends).
class FieldSlots {
 public:
  FieldSlots() = default;
  FieldSlots(const FieldSlots&) = delete;
  FieldSlots& operator=(const FieldSlots&) = delete;
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  FieldSlot* begin() { return data(); }
  FieldSlot* end() { return data() + size_; }
  const FieldSlot* begin() const { return data(); }
  const FieldSlot* end() const { return data() + size_; }
  FieldSlot& operator[](size_t i) { return data()[i]; }
  const FieldSlot& operator[](size_t i) const { return data()[i]; }
  // Makes the next slot; the instance was made with room for it.
  void push_back(FieldSlot slot) {
    if (size_ == room_) [[unlikely]]
      std::abort();
    new (data() + size_) FieldSlot(std::move(slot));
    ++size_;
  }

 private:
  friend struct Instance;
  FieldSlot* data() { return reinterpret_cast<FieldSlot*>(this + 1); }
  const FieldSlot* data() const { return reinterpret_cast<const FieldSlot*>(this + 1); }
  uint32_t size_ = 0;
  uint32_t room_ = 0;
};

// An instance and its slots are one block: reading a field reads the line
// of the instance's header or the next ones, with no pointer to follow.
struct Instance : XObj {
  Ref<Class> cls;
  FieldSlots fields;  // last: the slots follow it
  // An instance with room for `room` slots (its class's plan has that many).
  static Ref<Instance> make(Ref<Class> c, size_t room);
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance() { let_go_fields(); }
  // Made with room for its slots in one block (see make).
  static void operator delete(Instance* p, std::destroying_delete_t) {
    const size_t bytes = sizeof(Instance) + size_t(p->fields.room_) * sizeof(FieldSlot);
    p->~Instance();
    x_pool_give(p, bytes);
  }
  FieldSlot* field(std::string_view name);
  // Whether slot `i` is made (an instance being built has its first slots
  // only; -1 never is).
  bool has_slot(int32_t i) const { return uint64_t(int64_t(i)) < fields.size_; }
  // Lets go of every slot (for the cycle collector and the end): the
  // instance keeps none.
  void let_go_fields() {
    // Emptied first: what the slots' values free in turn finds no slots here.
    const uint32_t n = std::exchange(fields.size_, 0);
    for (uint32_t i = 0; i < n; ++i) fields.data()[i].~FieldSlot();
  }

 private:
  Instance(Ref<Class> c, uint32_t room) : XObj(XKind::Instance), cls(std::move(c)) { fields.room_ = room; }
};
static_assert(sizeof(Instance) == 32 && alignof(Instance) == alignof(FieldSlot));

// A function value. `compiled` caches the interpreter's compiled form.
struct XFunction : XObj {
  std::shared_ptr<const FunctionDecl> decl;
  mutable uint64_t compiled_owner = 0;
  mutable const void* compiled = nullptr;
  explicit XFunction(std::shared_ptr<const FunctionDecl> d) : XObj(XKind::Function), decl(std::move(d)) {}
};

struct XBoundMethod : XObj {
  Ref<Instance> self;
  Ref<XFunction> fn;
  XBoundMethod(Ref<Instance> s, Ref<XFunction> f) : XObj(XKind::BoundMethod), self(std::move(s)), fn(std::move(f)) {}
};

// A facet of an engine object, made by the script host.
struct Feature : XObj {
  Ref<XString> name;
  int64_t object = 0;
  Feature(Ref<XString> n, int64_t o) : XObj(XKind::Feature), name(std::move(n)), object(o) {}
};

// ---- construction ----
XValue x_value_list(std::vector<XValue> items);
XValue x_value_object(std::vector<std::pair<std::string, XValue>> entries);
XValue x_value_feature(std::string_view name, int64_t object);
XValue default_value(const TypeSpec& type);

// ---- queries ----
bool values_equal(const XValue& a, const XValue& b);
std::string x_value_type_name(const XValue& v);
[[gnu::hot]] bool is_truthy(const XValue& v);

// Longest text a list or object is turned into (shared sub-lists can double it at
// every level), and the longest line one DISPLAY makes: a Console keeps its lines, so
// a loop of large ones would hold gigabytes.
inline constexpr size_t kMaxValueTextBytes = size_t(64) << 20;
inline constexpr size_t kMaxDisplayBytes = size_t(1) << 20;

// The message of a script that spent its step budget.
inline constexpr std::string_view kStepBudgetMessage = "script ran too long without returning (infinite LOOP?)";

// A script's step counter as the work of turning values into text sees it:
// every item of a list or object written is one step, so a huge list costs
// what the loop that wrote it would, and a conversion stops with the budget's
// message once the counter passes the budget. Empty: nothing is counted.
// A script's steps: the interpreter's counter starts at kStepsFrom, so that
// its budget ends at kStepsTo, where the sign bit begins (a statement's check
// is then an add and a sign test). A meter whose budget is kStepsTo shows its
// counts from kStepsFrom; the meter stays two words, passed in registers.
inline constexpr uint64_t kScriptStepBudget = 5000000;
inline constexpr uint64_t kStepsTo = (uint64_t(1) << 63) - 1;
inline constexpr uint64_t kStepsFrom = kStepsTo - kScriptStepBudget;

struct StepMeter {
  uint64_t* steps = nullptr;
  uint64_t budget = 0;
  // Counts one step; false when that passes the budget.
  bool charge() const { return !steps || ++*steps <= budget; }
  // The steps left before the budget is passed.
  uint64_t left() const {
    if (!steps) return UINT64_MAX;
    return *steps < budget ? budget - *steps : 0;
  }
  // Counts `n` steps at once: a built-in going through `n` items of a list or object
  // (copying, moving, comparing, making them) costs what a loop doing it would. False,
  // counting nothing, when they would pass the budget; the work is then not to be done.
  bool charge_items(uint64_t n) const {
    if (!steps) return true;
    if (n > left()) return false;
    *steps += n;
    return true;
  }
  // charge_items, with the budget's message when the steps are refused.
  std::optional<std::string> spend(uint64_t n) const {
    if (charge_items(n)) return std::nullopt;
    return refusal(n);
  }
  // spend for work on `n` bytes of text (reading, copying, converting them), at
  // kTextBytesPerStep bytes a step.
  std::optional<std::string> spend_bytes(uint64_t n) const;
  // The budget's message for `n` steps of one operation's work that were refused. It says
  // that it is the step budget, how much of it was spent and what the operation needed: a
  // loop of a few rounds that doubles a list is stopped here, and is no endless LOOP.
  std::string refusal(uint64_t n) const;
};

// Bytes of text an operation goes through for one step: about what a statement costs,
// so work on the longest text fits in one call and a loop of it ends at the budget.
inline constexpr uint64_t kTextBytesPerStep = 64;
inline std::optional<std::string> StepMeter::spend_bytes(uint64_t n) const { return spend(n / kTextBytesPerStep); }

// Display text. A list or object nested deeper than the display limit, or one
// that contains itself, shows "..." at that point; a list or object whose text
// passes `limit` bytes fails with `too_large` as soon as it does, and one that
// runs out of the meter's steps with the budget's message. Every path that
// turns a value into text uses this rule.
inline constexpr std::string_view kTextTooLargeMessage = "value is too large to turn into text";
std::expected<std::string, std::string> try_fmt_x_value(const XValue& v, StepMeter meter,
                                                         size_t limit = kMaxValueTextBytes,
                                                         std::string_view too_large = kTextTooLargeMessage);
// Appends a value's text to a line that DISPLAY or a log writes, keeping the
// line within kMaxDisplayBytes ("value is too large to display" past it).
std::expected<void, std::string> append_display_text(std::string& line, const XValue& v, StepMeter meter);
// The same text where a failure cannot be reported: a text beyond the size
// limit is cut there and ends in "...".
std::string fmt_x_value(const XValue& v, size_t limit = kMaxValueTextBytes);
// FLOAT display rule alone.
std::string fmt_x_float(double f);

// ---- instances ----
std::optional<TypeSpec> instance_field_type(const Instance& inst, std::string_view name);
std::optional<XValue> instance_get_field(const Instance& inst, std::string_view name);
bool instance_set_field(Instance& inst, std::string_view name, XValue value);

// Position in a list or text of `length`, negative indexes counting from the end.
std::expected<size_t, XError> resolve_index(const XValue& index, size_t length, uint32_t line);

// ---- numbers ----
// FLOAT to INTEGER: truncation, saturating at the limits, NaN giving 0.
int64_t saturating_int(double f);
// An INTEGER, or a FLOAT with a whole value; none otherwise.
std::optional<int64_t> whole_number(const XValue& v);

// Number of Unicode scalar values in UTF-8 text.
size_t utf8_length(std::string_view s);

}  // namespace zub::x
