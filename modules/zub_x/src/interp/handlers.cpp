// The handlers of expression records, and of the statements whose fast form
// depends on their operands (LOOP and IF over a comparison, list item stores
// and declarations), and the choice among them. A handler is chosen once, when
// its record is compiled, from the record's kind, operator and the kinds of
// its operands; locals, constants and list items are then read in place and
// integer and float arithmetic runs without a temporary value.
//
// Every handler that evaluates another record checks the machine stack first,
// so that nesting of any shape ends in "too much recursion" rather than a crash.

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <fmt/format.h>

#include "call_inline.hpp"
#include "internal.hpp"
#include "stack.hpp"
#include "zub/x/helpers.hpp"
#include "zub/x/lexer.hpp"

namespace zub::x {

namespace {

using S = InterpreterState;

// What an operand is: a local slot, a constant, anything that needs
// evaluating, or an item of a container in a local, read in place when the
// other operand runs no code: an item of a list at an index in a local or a
// constant (`a[i]`), or a member of an instance or object (`a.F`).
enum class Opd : uint8_t { L, C, E, X };

Opd mode_of(const Node* n) { return n->op == Op::Local ? Opd::L : n->op == Op::Const ? Opd::C : Opd::E; }

bool is_arithmetic(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add:
    case BinaryOp::Subtract:
    case BinaryOp::Multiply:
    case BinaryOp::Divide:
    case BinaryOp::Modulo: return true;
    default: return false;
  }
}

// `i + k`, `i - k`, `i * k`, `i / k` or `i % k` of locals and constants.
bool is_flat_sum(const Node* n) {
  return n->op == Op::Bin && !n->long_chain && is_arithmetic(n->bin) && local_or_const(n->a) && local_or_const(n->b);
}

// A flat sum, or one whose operands are flat sums (`y * w + x`): an index
// found without running code.
bool is_pure_sum(const Node* n) {
  if (n->op != Op::Bin || n->long_chain || !is_arithmetic(n->bin)) return false;
  auto side = [](const Node* e) { return local_or_const(e) || is_flat_sum(e); };
  return side(n->a) && side(n->b);
}

// A sum with a sum for an operand (the ones of two locals or constants have
// handlers by operator).
bool is_nested_sum(const Node* n) { return is_pure_sum(n) && (n->a->op == Op::Bin || n->b->op == Op::Bin); }

// The INTEGER in a local or constant; false for anything else.
[[gnu::always_inline]] inline bool int_leaf(const Node* e, Frame& f, int64_t& out) {
  const XValue& v = e->op == Op::Local ? f.slots[e->slot] : e->value;
  if (!v.is(XKind::Integer)) return false;
  out = v.as_int();
  return true;
}

// `a OP b` on INTEGERs as the operator makes it; false for what the general
// path words or wraps its own way (a division by zero or by -1).
template <BinaryOp OP>
[[gnu::always_inline]] inline bool int_op(int64_t a, int64_t b, int64_t& out) {
  if constexpr (OP == BinaryOp::Add) {
    out = int64_t(uint64_t(a) + uint64_t(b));
  } else if constexpr (OP == BinaryOp::Subtract) {
    out = int64_t(uint64_t(a) - uint64_t(b));
  } else if constexpr (OP == BinaryOp::Multiply) {
    out = int64_t(uint64_t(a) * uint64_t(b));
  } else {
    if (b == 0 || b == -1) return false;
    out = OP == BinaryOp::Divide ? a / b : a % b;
  }
  return true;
}

[[gnu::always_inline]] inline bool int_apply(BinaryOp op, int64_t a, int64_t b, int64_t& out) {
  switch (op) {
    case BinaryOp::Add: return int_op<BinaryOp::Add>(a, b, out);
    case BinaryOp::Subtract: return int_op<BinaryOp::Subtract>(a, b, out);
    case BinaryOp::Multiply: return int_op<BinaryOp::Multiply>(a, b, out);
    case BinaryOp::Divide: return int_op<BinaryOp::Divide>(a, b, out);
    default: return int_op<BinaryOp::Modulo>(a, b, out);
  }
}

[[gnu::always_inline]] inline bool int_flat(const Node* e, Frame& f, int64_t& out) {
  int64_t a, b;
  return int_leaf(e->a, f, a) && int_leaf(e->b, f, b) && int_apply(e->bin, a, b, out);
}

// The INTEGER a pure sum (see is_pure_sum) gives; false for anything else.
[[gnu::always_inline]] inline bool int_sum(const Node* e, Frame& f, int64_t& out) {
  int64_t a, b;
  if (!(e->a->op == Op::Bin ? int_flat(e->a, f, a) : int_leaf(e->a, f, a))) return false;
  if (!(e->b->op == Op::Bin ? int_flat(e->b, f, b) : int_leaf(e->b, f, b))) return false;
  return int_apply(e->bin, a, b, out);
}

// A number of either kind, as the operators make it.
struct Num {
  bool is_int;
  int64_t i;
  double d;
  double as_double() const { return is_int ? double(i) : d; }
};

[[gnu::always_inline]] inline bool num_leaf(const Node* e, Frame& f, Num& out) {
  const XValue& v = e->op == Op::Local ? f.slots[e->slot] : e->value;
  if (v.is(XKind::Integer)) {
    out.is_int = true;
    out.i = v.as_int();
    return true;
  }
  if (!v.is(XKind::Float)) return false;
  out.is_int = false;
  out.d = v.as_float();
  return true;
}

// `a op b` as the operators make it: on INTEGERs when both are (see
// int_apply), else on doubles; false for what the general path works out
// its own way (a remainder of FLOATs among them).
[[gnu::always_inline]] inline bool num_apply(BinaryOp op, const Num& a, const Num& b, Num& out) {
  if (a.is_int && b.is_int) {
    out.is_int = true;
    return int_apply(op, a.i, b.i, out.i);
  }
  const double x = a.as_double(), y = b.as_double();
  out.is_int = false;
  switch (op) {
    case BinaryOp::Add: out.d = x + y; return true;
    case BinaryOp::Subtract: out.d = x - y; return true;
    case BinaryOp::Multiply: out.d = x * y; return true;
    case BinaryOp::Divide: out.d = x / y; return true;
    default: return false;
  }
}

// An operand of a pure sum: a local, a constant or a flat sum of them.
[[gnu::always_inline]] inline bool num_side(const Node* x, Frame& f, Num& v) {
  if (x->op != Op::Bin) return num_leaf(x, f, v);
  Num l, r;
  return num_leaf(x->a, f, l) && num_leaf(x->b, f, r) && num_apply(x->bin, l, r, v);
}

// The number a pure sum (see is_pure_sum) of numbers gives, each operation
// on the kinds of its own operands; false for anything else.
[[gnu::always_inline]] inline bool num_sum(const Node* e, Frame& f, Num& out) {
  Num a, b;
  return num_side(e->a, f, a) && num_side(e->b, f, b) && num_apply(e->bin, a, b, out);
}

// `a[i]` with a local or constant index (or the sum of two), or `a.F`, on a
// local, or a name (a field of THIS or a global): mode X.
// A cell of a grid held as a list of rows (`g[y][x]`, the row itself such an
// item) is one too: no code runs to find it either.
Opd value_mode(const Node* n) {
  if (n->op == Op::Index && !n->long_chain && (local_or_const(n->b) || is_pure_sum(n->b)) &&
      (n->a->op == Op::Local || (n->a->op == Op::Index && value_mode(n->a) == Opd::X)))
    return Opd::X;
  if (n->op == Op::Member && !n->long_chain && n->a->op == Op::Local) return Opd::X;
  if (n->op == Op::Name) return Opd::X;
  return mode_of(n);
}

// A list item read in place (`a[i]`) of a list in a local, not a member or a cell.
bool is_item(const Node* n) { return n->op == Op::Index && n->a->op == Op::Local && value_mode(n) == Opd::X; }

// A cell read in place (`g[y][x]`): its container is an item read in place.
bool is_cell(const Node* n) { return n->op == Op::Index && n->a->op == Op::Index && value_mode(n) == Opd::X; }

// Modes of the two operands of an operator. An item is read in place only
// where no code runs after it is read: with the other operand also in place,
// or after the other operand is evaluated. A left item with a right side
// that runs code is copied out before that side runs (it could change the
// container).
std::pair<Opd, Opd> pure_modes(const Node* a, const Node* b) { return {value_mode(a), value_mode(b)}; }

const XValue kNull;

// Kept out of line so that the list case stays small where it is inlined.
__attribute__((noinline)) const XValue* object_item(const XValue& t, const XValue& key) {
  const ObjectEntry* e = t.as_object().find(*key.string_obj());
  return e ? &e->value : &kNull;
}

// The member `o` (a member record of mode X) names: a field of an instance
// whose slot the record's cache knows for its class, or an object's entry;
// null for anything else (left to the general path, which fills the cache
// and makes the errors).
[[gnu::hot]] __attribute__((noinline)) const XValue* member_item(const XValue& t, const Node* o) {
  if (t.is(XKind::Object)) {
    const ObjectEntry* e = t.as_object().find_at(*o->name, o->cache.object);
    return e ? &e->value : &kNull;
  }
  return nullptr;
}

[[gnu::always_inline]] inline const XValue* field_in_place(const XValue& t, const Node* o) {
  if (t.is(XKind::Instance)) {
    const Instance& inst = t.as_instance();
    const MemberCache& c = o->cache;
    if (c.cls == inst.cls.get() && inst.has_slot(c.field))
      return &inst.fields[size_t(c.field)].value;
    if (c.kept) [[unlikely]]
      return kept_field(inst, o->cache);
    return nullptr;
  }
  // A record of the layout the site knows: one compare, in line.
  if (t.is(XKind::Object))
    if (XObject& obj = t.as_object(); obj.knows(o->cache.object)) return &obj.known_value(o->cache.object);
  return member_item(t, o);
}

// Whether the name record `o` may be a field or method of THIS rather than
// a global: THIS has one of that name, or its class is not the one the
// record's cache was filled for.
[[gnu::always_inline]] inline bool this_may_name(const Node* o, const Frame& f) {
  if (!f.self) return false;
  const MemberCache& c = o->cache;
  return c.cls != f.self->cls.get() || f.self->has_slot(c.field) || c.method;
}

// A name as ev_name resolves it, read in place: a field of THIS whose slot
// the record's cache knows, or a global the site keeps (see global_of) when
// THIS has no field or method of that name (or there is no THIS); null for
// anything else, which the general path reads (and the site then keeps).
[[gnu::always_inline]] inline const XValue* name_in_place(const Node* o, Frame& f) {
  if (f.self) {
    const MemberCache& c = o->cache;
    if (c.cls != f.self->cls.get()) return nullptr;
    if (f.self->has_slot(c.field)) return &f.self->fields[size_t(c.field)].value;
    if (c.method) return nullptr;
  }
  return keeps_global(o, f.globals->id()) ? &o->global_at->value() : nullptr;
}

// The item of `t` at `index` found in place: a list's item at an INTEGER in
// range, or an OBJECT's entry at a text key (NULL when it has none).
[[gnu::always_inline]] inline const XValue* item_at(const XValue& t, const XValue& index) {
  if (t.is(XKind::Index) && index.is(XKind::Integer)) {
    const auto& items = t.as_list().items;
    const int64_t k = index.as_int();
    if (k < 0 || uint64_t(k) >= items.size()) return nullptr;
    return &items[size_t(k)];
  }
  if (t.is(XKind::Object) && index.is(XKind::String)) return object_item(t, index);
  return nullptr;
}

// One link of a place chain (see is_place_chain) read from its container t
// where it lies; null for anything its handlers would do more for (a cache
// to fill, a negative index, an error), which they then do from the start.
[[gnu::always_inline]] inline const XValue* link_in_place(const Node* n, const XValue& t, Frame& f) {
  if (n->op == Op::Member) return field_in_place(t, n);
  return item_at(t, n->b->op == Op::Local ? f.slots[n->b->slot] : n->b->value);
}

// The root of a place chain where it lies; null when `n` is a link.
[[gnu::always_inline]] inline const XValue* root_in_place(const Node* n, Frame& f, bool& is_root) {
  is_root = true;
  if (n->op == Op::Local) return &f.slots[n->slot];
  if (n->op == Op::Name) return name_in_place(n, f);
  is_root = false;
  return nullptr;
}

// What `l[k]` or `l.F` (l a local, k a local or constant; a record whose
// arg_read is not 0) reads where it lies: that record alone says where both
// lie, the most common link below another.
[[gnu::always_inline]] inline const XValue* read_by_arg(const Node* x, Frame& f) {
  switch (x->arg_read) {
    case 1: return item_at(f.slots[x->sa], f.slots[x->sb]);
    case 2: return item_at(f.slots[x->sa], x->b->value);
    default: return field_in_place(f.slots[x->sa], x);
  }
}

// What the chain `n` below a link reads, where it lies: a root, or a link
// over a root in line, or a longer chain out of line.
[[gnu::always_inline]] inline const XValue* place_below(const Node* n, Frame& f) {
  bool root;
  if (const XValue* r = root_in_place(n, f, root); root) return r;
  const XValue* t = root_in_place(n->a, f, root);
  if (!root) t = n->a->arg_read ? read_by_arg(n->a, f) : place_of(n->a, f);
  return t ? link_in_place(n, *t, f) : nullptr;
}

// The value the chain `n` (see is_place_chain), a link, reads, where it lies;
// null as link_in_place has it. None of it runs code.
[[gnu::always_inline]] inline const XValue* place_in_line(const Node* n, Frame& f) {
  const Node* x = n->a;
  const XValue* t = x->arg_read ? read_by_arg(x, f) : place_below(x, f);
  return t ? link_in_place(n, *t, f) : nullptr;
}

}  // namespace

const XValue* place_of(const Node* n, Frame& f) { return place_below(n, f); }

namespace {

// The item of list `t` at the index `e` (see is_pure_sum) works out from
// INTEGERs; null for anything else, a negative index or a division by zero
// included (the general path makes their errors).
__attribute__((noinline)) const XValue* item_at_nested_sum(const XValue& t, const Node* e, Frame& f) {
  int64_t k;
  if (!t.is(XKind::Index) || !int_sum(e, f, k)) return nullptr;
  const auto& items = t.as_list().items;
  return uint64_t(k) < items.size() ? &items[size_t(k)] : nullptr;
}

// item_at_sum of a sum that is not nested: it calls nothing.
[[gnu::always_inline]] inline const XValue* item_at_flat_sum(const XValue& t, const Node* e, Frame& f) {
  const XValue& x = e->a->op == Op::Local ? f.slots[e->sa] : e->a->value;
  const XValue& y = e->b->op == Op::Local ? f.slots[e->sb] : e->b->value;
  if (!t.is(XKind::Index) || !x.is(XKind::Integer) || !y.is(XKind::Integer)) return nullptr;
  const int64_t a = x.as_int(), b = y.as_int();
  uint64_t k;
  switch (e->bin) {
    case BinaryOp::Add: k = uint64_t(a) + uint64_t(b); break;
    case BinaryOp::Subtract: k = uint64_t(a) - uint64_t(b); break;
    case BinaryOp::Multiply: k = uint64_t(a) * uint64_t(b); break;
    default:
      // Division and remainder of non-negative numbers by a positive one, the
      // index of every grid and ring.
      if (a < 0 || b <= 0) return nullptr;
      k = uint64_t(e->bin == BinaryOp::Divide ? a / b : a % b);
  }
  const auto& items = t.as_list().items;
  return k < items.size() ? &items[size_t(k)] : nullptr;
}

[[gnu::always_inline]] inline const XValue* item_at_sum(const XValue& t, const Node* e, Frame& f) {
  if (e->nested) [[unlikely]]
    return item_at_nested_sum(t, e, f);
  return item_at_flat_sum(t, e, f);
}

// The shape of a list item's index, fixed when the record is compiled: a
// local or constant, a local plus or minus an INTEGER constant (`at + 1`),
// or another sum (see is_pure_sum). Plus and Minus: the sum or difference of
// two locals (`c + w`), with no operator or operand kind to ask at run time.
enum class Ix : uint8_t { At, Step, Sum, Plus, Minus };

Ix index_shape(const Node* index) { return index->op != Op::Bin ? Ix::At : index->step ? Ix::Step : Ix::Sum; }

// index_shape, with a sum of two locals told apart by its operator.
Ix flat_index_shape(const Node* index) {
  const Ix ix = index_shape(index);
  if (ix != Ix::Sum || index->nested || index->a->op != Op::Local || index->b->op != Op::Local) return ix;
  return index->bin == BinaryOp::Add ? Ix::Plus : index->bin == BinaryOp::Subtract ? Ix::Minus : Ix::Sum;
}

// The item of list `t` at `index` (of shape IX) when it is there; null for
// anything else, a negative index included (the general path makes the errors).
template <Ix IX>
[[gnu::always_inline]] inline const XValue* list_item(const XValue& t, const Node* index, Frame& f) {
  if constexpr (IX == Ix::Sum) {
    return item_at_sum(t, index, f);
  } else if constexpr (IX == Ix::Plus || IX == Ix::Minus) {
    const XValue& x = f.slots[index->sa];
    const XValue& y = f.slots[index->sb];
    if (!t.is(XKind::Index) || !x.is(XKind::Integer) || !y.is(XKind::Integer)) return nullptr;
    const uint64_t k = IX == Ix::Plus ? uint64_t(x.as_int()) + uint64_t(y.as_int())
                                      : uint64_t(x.as_int()) - uint64_t(y.as_int());
    const auto& items = t.as_list().items;
    return k < items.size() ? &items[size_t(k)] : nullptr;
  } else {
    const XValue& x = IX == Ix::Step             ? f.slots[index->sa]
                      : index->op == Op::Local ? f.slots[index->slot]
                                               : index->value;
    if (!t.is(XKind::Index) || !x.is(XKind::Integer)) return nullptr;
    const uint64_t k = uint64_t(x.as_int()) + uint64_t(IX == Ix::Step ? index->delta : 0);
    const auto& items = t.as_list().items;
    return k < items.size() ? &items[size_t(k)] : nullptr;
  }
}


const XValue* cell_in_place(const Node* o, Frame& f);

// item_in_place for an item (`o->op` is Op::Index): a list's item or an
// OBJECT's entry. An item of mode X has arg_read 1 or 2 (a local or constant
// index) unless its index is worked out or it is a cell (see is_cell, marked
// `nested`): the plain case is told apart by one test of the record itself.
[[gnu::always_inline]] inline const XValue* list_or_entry(const Node* o, Frame& f) {
  if (o->arg_read == 0) {
    if (o->nested) [[unlikely]]
      return cell_in_place(o, f);
    return item_at_sum(f.slots[o->sa], o->b, f);
  }
  return item_at(f.slots[o->sa], o->arg_read == 1 ? f.slots[o->sb] : o->b->value);
}

// The item of `row` at `ix`, a local, a constant or a pure sum, read in place.
[[gnu::always_inline]] inline const XValue* item_of(const XValue& row, const Node* ix, Frame& f) {
  if (ix->op == Op::Bin) return item_at_sum(row, ix, f);
  return item_at(row, ix->op == Op::Local ? f.slots[ix->slot] : ix->value);
}

// A cell: its row (an item or a cell itself, in a grid of more levels) is
// found first, out of line, so that the reads of items stay small.
__attribute__((noinline)) const XValue* cell_in_place(const Node* o, Frame& f) {
  const XValue* row = list_or_entry(o->a, f);
  return row ? item_of(*row, o->b, f) : nullptr;
}

// `G[i]` with G a name (see name_in_place): the row of a cell read through a
// global (`dirs[d][0]`), found as one through a local is.
[[gnu::always_inline]] inline const XValue* name_item_in_place(const Node* o, Frame& f) {
  const XValue* t = name_in_place(o->a, f);
  return t ? item_of(*t, o->b, f) : nullptr;
}

// The item `o` (a record of mode X) names: an item of a list, the value of
// an object's STRING key, a member or a name; null for anything else (left
// to the general path, which also makes the errors).
[[gnu::always_inline]] inline const XValue* item_in_place(const Node* o, Frame& f) {
  if (o->op == Op::Member) return field_in_place(f.slots[o->sa], o);
  if (o->op == Op::Name) return name_in_place(o, f);
  return list_or_entry(o, f);
}

// name_in_place's null for a global the site does not keep: interpreters
// that share the code take turns at it. The look-up, out of line, for the
// leaves of INTEGER and FLOAT trees, which count a leaf they cannot read as a
// miss of the tree.
__attribute__((noinline)) const XValue* global_leaf(const Node* o, Frame& f) {
  if (this_may_name(o, f)) return nullptr;
  const GlobalSlot* g = learn_global(o, *f.globals);
  return g ? &g->value() : nullptr;
}

// item_in_place for a leaf of a tree.
[[gnu::always_inline]] inline const XValue* leaf_in_place(const Node* o, Frame& f) {
  if (o->op != Op::Name) return item_in_place(o, f);
  if (const XValue* v = name_in_place(o, f)) [[likely]]
    return v;
  return global_leaf(o, f);
}

// Item `i` of the list `t`, in range; null for anything else, with `far` set
// for an OBJECT's entry under a text key (found with a call).
[[gnu::always_inline]] inline const XValue* list_item_at(const XValue& t, const XValue& i, bool& far) {
  if (!t.is(XKind::Index) || !i.is(XKind::Integer)) [[unlikely]] {
    far = t.is(XKind::Object) && i.is(XKind::String);
    return nullptr;
  }
  const auto& items = t.as_list().items;
  const uint64_t k = uint64_t(i.as_int());  // a negative index is out of range here
  return k < items.size() ? &items[size_t(k)] : nullptr;
}

// item_in_place for an item (an Index record) where finding it calls
// nothing: a list's item at an index in place or at a sum that is not
// nested, and null where item_in_place gives null too; null with `far` set
// for the rest (cells, OBJECT entries by key, nested sums), which
// item_in_place finds with a call.
[[gnu::always_inline]] inline const XValue* list_item_in_reach(const Node* o, Frame& f, bool& far) {
  const XValue& t = f.slots[o->sa];
  if (o->arg_read == 0) {
    if (o->nested || o->b->nested) [[unlikely]] {
      far = true;
      return nullptr;
    }
    return item_at_flat_sum(t, o->b, f);
  }
  return list_item_at(t, o->arg_read == 1 ? f.slots[o->sb] : o->b->value, far);
}

// item_in_place where finding the item calls nothing, as list_item_in_reach;
// a member its site knows and a name too. A fast path that reads only this
// needs no machine frame; it leaves what is out of reach (`far`) to an
// out-of-line half that reads with item_in_place.
[[gnu::always_inline]] inline const XValue* item_in_reach(const Node* o, Frame& f, bool& far) {
  if (o->op == Op::Member) {
    const XValue* p = known_member(o, f);
    if (!p) far = f.slots[o->sa].is(XKind::Instance) || f.slots[o->sa].is(XKind::Object);
    return p;
  }
  if (o->op == Op::Name) return name_in_place(o, f);
  return list_item_in_reach(o, f, far);
}

template <Opd M>
[[gnu::always_inline]] inline const XValue* opd(S& s, const Node* n, Frame& f, XValue& tmp) {
  if constexpr (M == Opd::L) return &f.slots[n->slot];
  else if constexpr (M == Opd::C) return &n->value;
  else if constexpr (M == Opd::X) {
    if (const XValue* p = item_in_place(n, f)) return p;
    return n->ev(s, n, f, tmp) ? &tmp : nullptr;
  } else return n->ev(s, n, f, tmp) ? &tmp : nullptr;
}

// The left operand when the right one runs code: an item is copied out.
template <Opd M>
[[gnu::always_inline]] inline const XValue* opd_left(S& s, const Node* n, Frame& f, XValue& tmp) {
  if constexpr (M == Opd::X) {
    if (const XValue* p = item_in_place(n, f)) {
      tmp = *p;
      return &tmp;
    }
    return n->ev(s, n, f, tmp) ? &tmp : nullptr;
  } else {
    return opd<M>(s, n, f, tmp);
  }
}

// An operand read in place (never of mode E); null when an item is not there.
template <Opd M>
[[gnu::always_inline]] inline const XValue* pure_a(const Node* n, Frame& f) {
  static_assert(M != Opd::E);
  if constexpr (M == Opd::L) return &f.slots[n->sa];
  else if constexpr (M == Opd::C) return &n->a->value;
  else return item_in_place(n->a, f);
}
template <Opd M>
[[gnu::always_inline]] inline const XValue* pure_b(const Node* n, Frame& f) {
  static_assert(M != Opd::E);
  if constexpr (M == Opd::L) return &f.slots[n->sb];
  else if constexpr (M == Opd::C) return &n->b->value;
  else return item_in_place(n->b, f);
}
// pure_a and pure_b read with item_in_reach: they call nothing.
template <Opd M>
[[gnu::always_inline]] inline const XValue* reach_a(const Node* n, Frame& f, bool& far) {
  if constexpr (M == Opd::X) return item_in_reach(n->a, f, far);
  else return pure_a<M>(n, f);
}
template <Opd M>
[[gnu::always_inline]] inline const XValue* reach_b(const Node* n, Frame& f, bool& far) {
  if constexpr (M == Opd::X) return item_in_reach(n->b, f, far);
  else return pure_b<M>(n, f);
}
template <Opd M>
[[gnu::always_inline]] inline const XValue& ref_a(const Node* n, Frame& f) {
  static_assert(M == Opd::L || M == Opd::C);
  return *pure_a<M>(n, f);
}
template <Opd M>
[[gnu::always_inline]] inline const XValue& ref_b(const Node* n, Frame& f) {
  static_assert(M == Opd::L || M == Opd::C);
  return *pure_b<M>(n, f);
}

[[gnu::always_inline]] inline bool stack_ok(S& s, const Node* n) {
  if (stack_nearly_full()) [[unlikely]]
    return s.fail_recursion(n->line);
  return true;
}

// f(op as a constant) for a comparison operator, else `otherwise`: how a
// handler made for one comparison is picked.
template <class R, class F>
R by_comparison(BinaryOp op, R otherwise, F&& f) {
  using B = BinaryOp;
  switch (op) {
    case B::Equal: return f(std::integral_constant<B, B::Equal>{});
    case B::NotEqual: return f(std::integral_constant<B, B::NotEqual>{});
    case B::Less: return f(std::integral_constant<B, B::Less>{});
    case B::Greater: return f(std::integral_constant<B, B::Greater>{});
    case B::LessEqual: return f(std::integral_constant<B, B::LessEqual>{});
    case B::GreaterEqual: return f(std::integral_constant<B, B::GreaterEqual>{});
    default: return otherwise;
  }
}

// f(op as a constant) for an operator of arithmetic or a comparison, else
// `otherwise`.
template <class R, class F>
R by_operator(BinaryOp op, R otherwise, F&& f) {
  using B = BinaryOp;
  switch (op) {
    case B::Add: return f(std::integral_constant<B, B::Add>{});
    case B::Subtract: return f(std::integral_constant<B, B::Subtract>{});
    case B::Multiply: return f(std::integral_constant<B, B::Multiply>{});
    case B::Divide: return f(std::integral_constant<B, B::Divide>{});
    case B::Modulo: return f(std::integral_constant<B, B::Modulo>{});
    default: return by_comparison<R>(op, otherwise, f);
  }
}

// Equality of numbers is decided on their float values (2^53 + 1 equals
// 2^53). Two different integers meet as floats only past 2^53 (an integer
// under it is exact, and nothing past it rounds under it), so the
// conversions, slow and on the way to the branch, are made for those alone.
// A test that a branch follows (JUMP) goes on the integers' own compare, so
// it is decided as soon as they are read; a value (`k: a != b`) keeps the
// compare a flag, as a branch on data that comes either way would miss.
template <bool JUMP>
[[gnu::always_inline]] inline bool int_same(int64_t a, int64_t b) {
  constexpr uint64_t k = uint64_t(1) << 53;
  if constexpr (JUMP) {
    return a == b || (uint64_t(a) + (k - 1) >= 2 * k - 1 && double(a) == double(b));
  } else {
    if (uint64_t(a) + (k - 1) >= 2 * k - 1) [[unlikely]]
      return double(a) == double(b);
    return a == b;
  }
}

template <BinaryOp OP, bool JUMP = true>
[[gnu::always_inline]] inline bool int_compare(int64_t a, int64_t b) {
  if constexpr (OP == BinaryOp::Less) return a < b;
  else if constexpr (OP == BinaryOp::Greater) return a > b;
  else if constexpr (OP == BinaryOp::LessEqual) return a <= b;
  else if constexpr (OP == BinaryOp::GreaterEqual) return a >= b;
  else if constexpr (OP == BinaryOp::Equal) return int_same<JUMP>(a, b);
  else return !int_same<JUMP>(a, b);
}

template <BinaryOp OP>
[[gnu::always_inline]] inline bool float_compare(double a, double b) {
  if constexpr (OP == BinaryOp::Less) return a < b;
  else if constexpr (OP == BinaryOp::Greater) return a > b;
  else if constexpr (OP == BinaryOp::LessEqual) return a <= b;
  else if constexpr (OP == BinaryOp::GreaterEqual) return a >= b;
  else if constexpr (OP == BinaryOp::Equal) return a == b;
  else return a != b;
}

// Equality with NULL on either side: only NULL equals NULL.
template <BinaryOp OP>
[[gnu::always_inline]] inline bool null_equality(const XValue& l, const XValue& r, bool& out) {
  if constexpr (OP == BinaryOp::Equal || OP == BinaryOp::NotEqual) {
    if (l.is_null() || r.is_null()) {
      out = (l.is_null() && r.is_null()) == (OP == BinaryOp::Equal);
      return true;
    }
  }
  return false;
}

// Whether two texts are equal, decided as text_fast does where that takes no
// call: the same text, lengths that differ or a few bytes compared as words;
// false (undecided) for the rest and for other operators.
template <BinaryOp OP>
[[gnu::always_inline]] inline bool text_equality_in_line(const XString& a, const XString& b, bool& out) {
  if constexpr (OP == BinaryOp::Equal || OP == BinaryOp::NotEqual) {
    const size_t n = a.text.size(), m = b.text.size();
    if (std::min(n, m) >= kTextBytesPerStep) return false;
    bool same;
    if (&a == &b) {
      same = true;
    } else if (n != m) {
      same = false;
    } else if (n <= 16) {
      same = XString::same_bytes(a.text.data(), b.text.data(), n);
    } else {
      return false;
    }
    out = same == (OP == BinaryOp::Equal);
    return true;
  }
  return false;
}

// The comparisons that put numbers in order.
template <BinaryOp OP>
constexpr bool kOrdering = OP == BinaryOp::Less || OP == BinaryOp::Greater || OP == BinaryOp::LessEqual ||
                           OP == BinaryOp::GreaterEqual;

// Two numbers, not both INTEGERs, compared as the operators compare them:
// as floats, an INTEGER as its float (`d <= radius`). False when either is
// not a number. Called where compare_fast gave up, out of its hot paths, for
// the orderings (an equality that compare_fast left is rarely of numbers).
template <BinaryOp OP>
[[gnu::always_inline]] inline bool floats_compare(const XValue& l, const XValue& r, bool& out) {
  if (!l.is_number() || !r.is_number()) return false;
  out = float_compare<OP>(l.number_value(), r.number_value());
  return true;
}

// Two integers, two floats or two short texts compared in line, or a test
// against NULL; false for anything else. TEXTS false: only what calls
// nothing, the rest of two texts left to the caller (see both_texts).
template <BinaryOp OP, bool TEXTS = true>
[[gnu::always_inline]] inline bool compare_fast(const XValue& l, const XValue& r, bool& out) {
  if (l.is(XKind::Integer) && r.is(XKind::Integer)) {
    out = int_compare<OP>(l.as_int(), r.as_int());
    return true;
  }
  if (l.is(XKind::Float) && r.is(XKind::Float)) {
    out = float_compare<OP>(l.as_float(), r.as_float());
    return true;
  }
  if (l.is(XKind::String) && r.is(XKind::String)) {
    if constexpr (TEXTS) return text_fast(OP, *l.string_obj(), *r.string_obj(), out);
    return text_equality_in_line<OP>(*l.string_obj(), *r.string_obj(), out);
  }
  return null_equality<OP>(l, r, out);
}

// Whether both operands a comparison handler holds in place are texts. Such
// handlers compare numbers with no text path of their own and hand texts,
// with the operands already found, to a function that has one, by a tail
// call: the text path calls memcmp, and where it is in line every run of the
// handler, numbers too, saves and restores registers for it.
[[gnu::always_inline]] inline bool both_texts(const XValue* l, const XValue* r) {
  return l && r && l->is(XKind::String) && r->is(XKind::String);
}

// ---- leaves ----

bool ev_const(S&, const Node* n, Frame&, XValue& out) {
  out = n->value;
  return true;
}

bool ev_local(S&, const Node* n, Frame& f, XValue& out) {
  out = f.slots[n->slot];
  return true;
}

// ---- operators ----

// `OP` is the operator when known at compile time; And stands for "read it from
// the record" (And and Or never reach a Bin record).
constexpr BinaryOp kAnyOp = BinaryOp::And;

// Operands that run no code, but not two integers or two floats in place:
// evaluated again the general way (an item out of range fails there).
__attribute__((noinline)) bool bin_slow(S& s, const Node* n, Frame& f, XValue& out) {
  XValue l, r;
  const XValue* lp = s.operand(n->a, f, l);
  if (!lp) return false;
  const XValue* rp = s.operand(n->b, f, r);
  if (!rp) return false;
  return s.binary_values(n, lp, rp, l, r, out);
}

// Two numbers worked out where they lie: INTEGERs as INTEGERs, anything with a
// FLOAT as FLOATs; false when they are not two numbers or the short way does not
// hold (overflow, division by zero), leaving them to the general path.
[[gnu::always_inline]] inline bool numbers_fast(BinaryOp op, const XValue& l, const XValue& r, XValue& out) {
  if (l.is(XKind::Integer) && r.is(XKind::Integer)) return int_fast(op, l.as_int(), r.as_int(), out);
  if (l.is(XKind::Float) && r.is(XKind::Float)) return float_fast(op, l.as_float(), r.as_float(), out);
  if (l.is_number() && r.is_number()) return float_fast(op, l.number_value(), r.number_value(), out);  // an INTEGER with a FLOAT
  return false;
}

// The operator worked out on two values where they lie, for two numbers, two
// texts or NULL in an equality; false leaves the rest to the general path.
template <BinaryOp OP>
[[gnu::always_inline]] inline bool bin_values_fast(BinaryOp op, const XValue& l, const XValue& r, XValue& out) {
  if (numbers_fast(op, l, r, out)) return true;
  if (bool b; l.is(XKind::String) && r.is(XKind::String) && text_fast(op, *l.string_obj(), *r.string_obj(), b)) {
    // Two texts compared where they lie: an entry read by a text key is
    // not looked up again by the general path.
    out.set_boolean(b);
    return true;
  } else if (bool eq; null_equality<OP>(l, r, eq)) {
    out.set_boolean(eq);
    return true;
  }
  return false;
}

template <BinaryOp OP, Opd A, Opd B>
[[gnu::always_inline]] inline bool ev_bin(S& s, const Node* n, Frame& f, XValue& out) {
  const BinaryOp op = OP == kAnyOp ? n->bin : OP;
  if constexpr (A != Opd::E && B != Opd::E) {
    const XValue* lp = pure_a<A>(n, f);
    const XValue* rp = pure_b<B>(n, f);
    if ((A != Opd::X || lp) && (B != Opd::X || rp))
      if (bin_values_fast<OP>(op, *lp, *rp, out)) return true;
    return bin_slow(s, n, f, out);
  }
  if (!stack_ok(s, n)) return false;
  // Evaluating one operand cannot change a local of this frame, so locals are
  // read in place.
  XValue l(XValue::Unset{}), r(XValue::Unset{});
  const XValue* lp = opd_left<A>(s, n->a, f, l);
  if (!lp) return false;
  const XValue* rp = opd<B>(s, n->b, f, r);
  if (!rp) return false;
  if (numbers_fast(op, *lp, *rp, out)) return true;
  return s.binary_values(n, lp, rp, l, r, out);
}

// The link of a fold (see ev_fold) that applies its operator to operand `j`
// (from 1): the fold's record is the last link, each one's left side the one before.
__attribute__((noinline)) const Node* fold_link(const Node* n, size_t j) {
  for (size_t k = n->args.size() - 1; k > j; --k) n = n->a;
  return n;
}

// `a OP b OP c ...` with the same operator throughout, its operands in
// `args` from the innermost: evaluated left to right in one loop, as the
// links one inside the other would, the value so far held here.
template <BinaryOp OP>
bool ev_fold(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  Node* const* ops = n->args.data();
  const size_t m = n->args.size();
  XValue acc(XValue::Unset{});
  if (!s.eval(ops[0], f, acc)) return false;
  for (size_t j = 1; j < m; ++j) {
    XValue r(XValue::Unset{});
    if (!s.eval(ops[j], f, r)) return false;
    if (acc.is(XKind::Integer) && r.is(XKind::Integer)) {
      if (int_fast(OP, acc.as_int(), r.as_int(), acc)) continue;
    } else if (acc.is(XKind::Float) && r.is(XKind::Float)) {
      if (float_fast(OP, acc.as_float(), r.as_float(), acc)) continue;
    } else if (acc.is_number() && r.is_number()) {  // an INTEGER with a FLOAT
      if (float_fast(OP, acc.number_value(), r.number_value(), acc)) continue;
    }
    XValue l(std::move(acc));
    if (!s.binary_values(fold_link(n, j), &l, &r, l, r, acc)) return false;
  }
  out = std::move(acc);
  return true;
}

// `a OP b` on FLOATs (or an INTEGER with a FLOAT, as their floats) as
// float_fast makes it; false for the rest (a remainder).
[[gnu::always_inline]] inline bool float_apply(BinaryOp op, double a, double b, double& out) {
  switch (op) {
    case BinaryOp::Add: out = a + b; return true;
    case BinaryOp::Subtract: out = a - b; return true;
    case BinaryOp::Multiply: out = a * b; return true;
    case BinaryOp::Divide: out = a / b; return true;
    default: return false;
  }
}

// How far the links went (see run_links): Int, the value an INTEGER, in `v`;
// Float, a FLOAT, in `d`; Value, any value, in `acc`.
enum class Links : uint8_t { Fail, Int, Float, Value };

// The links of `n` from the `j`th on, applied to `acc` with no value held
// unboxed: the kinds tested as ev_bin tests them, the rest by the link's
// record.
[[gnu::always_inline]] inline Links links_rest(S& s, const Node* n, Frame& f, size_t j, XValue& acc) {
  Node* const* ops = n->args.data();
  const size_t m = n->args.size();
  for (; j < m; ++j) {
    const Node* link = ops[j];
    const Node* b = link->b;
    const XValue& r = b->op == Op::Local ? f.slots[b->slot] : b->value;
    const BinaryOp op = link->bin;
    if (acc.is(XKind::Integer) && r.is(XKind::Integer)) {
      if (int_fast(op, acc.as_int(), r.as_int(), acc)) continue;
    } else if (acc.is(XKind::Float) && r.is(XKind::Float)) {
      if (float_fast(op, acc.as_float(), r.as_float(), acc)) continue;
    } else if (acc.is_number() && r.is_number()) {  // an INTEGER with a FLOAT
      if (float_fast(op, acc.number_value(), r.number_value(), acc)) continue;
    }
    XValue l(std::move(acc)), rv(XValue::Unset{});
    if (!s.binary_values(link, &l, &r, l, rv, acc)) return Links::Fail;
  }
  return Links::Value;
}

// `base op1 k1 op2 k2 ...`: arithmetic links one inside the other, each with
// a local or constant on its right, the links in `args` after the base from
// the innermost. The base is evaluated by its handler and each link applied
// to the value so far in one loop, as the nested links would, without a
// record per link. A base that is not an operator is an item read in place
// (`p.head - 1 - ...`): when it is not a number there, the first link is
// evaluated by its own handler instead, as before it was taken in.
[[gnu::always_inline]] inline Links run_links(S& s, const Node* n, Frame& f, int64_t& v, double& d, XValue& acc) {
  if (!stack_ok(s, n)) return Links::Fail;
  Node* const* ops = n->args.data();
  const size_t m = n->args.size();
  size_t j = 1;
  const XValue* in = &acc;
  if (ops[0]->op == Op::Bin) {
    if (!ops[0]->ev(s, ops[0], f, acc)) return Links::Fail;
  } else if (in = item_in_place(ops[0], f); !in || !in->is_number()) {
    j = 2;
    if (!ops[1]->ev(s, ops[1], f, acc)) return Links::Fail;
    in = &acc;
  }
  if (in->is_number()) {
    // Numbers held unboxed until a link needs the general way: INTEGERs,
    // then FLOATs from the first link with a FLOAT on its right.
    size_t from_int = m;
    bool real = in->is(XKind::Float);
    if (real) {
      d = in->as_float();
    } else {
      v = in->as_int();
      for (; j < m; ++j) {
        const Node* b = ops[j]->b;
        const XValue& r = b->op == Op::Local ? f.slots[b->slot] : b->value;
        if (!r.is(XKind::Integer) || !int_apply(ops[j]->bin, v, r.as_int(), v)) break;
      }
      if (j == m) return Links::Int;
      const Node* b = ops[j]->b;
      real = (b->op == Op::Local ? f.slots[b->slot] : b->value).is(XKind::Float);
      d = double(v);
      from_int = j;
    }
    if (real) {
      for (; j < m; ++j) {
        const Node* b = ops[j]->b;
        const XValue& r = b->op == Op::Local ? f.slots[b->slot] : b->value;
        if (!r.is_number() || !float_apply(ops[j]->bin, d, r.number_value(), d)) break;
      }
      if (j == m) return Links::Float;
    }
    if (j == from_int) acc.set_integer(v);
    else acc.set_number(d);
  }
  return links_rest(s, n, f, j, acc);
}

bool ev_links(S& s, const Node* n, Frame& f, XValue& out) {
  int64_t v;
  double d;
  XValue acc(XValue::Unset{});
  switch (run_links(s, n, f, v, d, acc)) {
    case Links::Fail: return false;
    case Links::Int: out.set_integer(v); return true;
    case Links::Float: out.set_number(d); return true;
    case Links::Value: break;
  }
  out = std::move(acc);
  return true;
}

// An operand of a join: a local or constant, or an item, member or name
// read where it lies (its text is copied out before the next operand runs),
// else evaluated into `tmp`.
[[gnu::always_inline]] inline const XValue* join_operand(S& s, const Node* n, size_t k, Frame& f, XValue& tmp) {
  const Node* o = n->args[k];
  if (const XValue* p = in_place(o, f)) return p;
  if (k < 64 && (uint64_t(n->delta) >> k) & 1)
    if (const XValue* p = item_in_place(o, f)) return p;
  return o->ev(s, o, f, tmp) ? &tmp : nullptr;
}

// Copies a piece of a short join as words, in line: the last word (or the
// only ones) may overlap those before, so no byte past either end is read
// or written.
[[gnu::always_inline]] inline void copy_short(char* to, const char* from, size_t n) {
  auto word = [](char* d, const char* p, auto w) {
    std::memcpy(&w, p, sizeof w);
    std::memcpy(d, &w, sizeof w);
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) word(to + i, from + i, uint64_t());
    word(to + n - 8, from + n - 8, uint64_t());
  } else if (n >= 4) {
    word(to, from, uint32_t());
    word(to + n - 4, from + n - 4, uint32_t());
  } else if (n) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// Room for the text of operands `from` on, `have` bytes already there.
void join_room(const Node* n, std::string& text, size_t from, size_t have) {
  for (size_t k = from; k < n->args.size(); ++k) {
    const Node* o = n->args[k];
    have += o->op == Op::Const && o->value.is(XKind::String) ? o->value.as_text().size() : 8;
  }
  // A short text keeps its bytes in the string itself: no room asked for.
  if (have > 15) text.reserve(have);
}

// The rest of a join from operand `j`, each piece added to `text`, charged
// and bounded as its link is; then the text is made.
__attribute__((noinline)) bool join_rest(S& s, const Node* n, Frame& f, std::string& text, size_t j, XValue& out) {
  for (const size_t m = n->args.size(); j < m; ++j) {
    XValue r(XValue::Unset{});
    const XValue* rp = join_operand(s, n, j, f, r);
    if (!rp) return false;
    if (auto e = append_text_piece(text, *rp, s.meter())) [[unlikely]]
      return s.fail(fold_link(n, j)->line, std::move(*e));
  }
  out = s.made_text(std::move(text));
  return true;
}

// `a + ":" + b ...`: a chain of `+` with a text among its constants, its
// operands in `args` from the innermost (see join_handler). Worked left to
// right as the links would be; from the first text on, each piece is added
// to one string, charged and bounded as its link is, and the text is made
// once at the end instead of once per link.
bool ev_join(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  const size_t m = n->args.size();
  XValue acc(XValue::Unset{});
  const XValue* ap = join_operand(s, n, 0, f, acc);
  if (!ap) return false;
  if (ap->is(XKind::String) && ap->as_text().size() < kTextBytesPerStep) [[likely]] {
    // While the whole stays under a step's bytes no piece costs a step: it
    // is built here, and looked up among the made texts with no string of
    // its own, so a key made again allocates nothing.
    char buf[kTextBytesPerStep];
    size_t len = ap->as_text().size();
    copy_short(buf, ap->as_text().data(), len);
    for (size_t j = 1; j < m; ++j) {
      XValue r(XValue::Unset{});
      const XValue* rp = join_operand(s, n, j, f, r);
      if (!rp) return false;
      if (rp->is(XKind::String) && len + rp->as_text().size() < kTextBytesPerStep) {
        copy_short(buf + len, rp->as_text().data(), rp->as_text().size());
        len += rp->as_text().size();
        continue;
      }
      if (rp->is(XKind::Integer)) {
        const fmt::format_int digits(rp->as_int());
        if (len + digits.size() < kTextBytesPerStep) {
          copy_short(buf + len, digits.data(), digits.size());
          len += digits.size();
          continue;
        }
      }
      // The piece takes the whole to a step's bytes, or is neither text nor
      // INTEGER: from here on the general way.
      std::string text;
      join_room(n, text, j, len);
      text.assign(buf, len);
      if (auto e = append_text_piece(text, *rp, s.meter())) return s.fail(fold_link(n, j)->line, std::move(*e));
      return join_rest(s, n, f, text, j + 1, out);
    }
    out = s.made_text(std::string_view(buf, len));
    return true;
  }
  std::string text;
  size_t j = 1;
  if (ap->is(XKind::String)) {
    join_room(n, text, 1, ap->as_text().size());
    text.append(ap->as_text());
  } else {
    // Numbers before the first text add as numbers; the link that meets a
    // text starts the string with the value so far.
    if (ap != &acc) acc = *ap;
    for (;; ++j) {
      if (j == m) {
        out = std::move(acc);
        return true;
      }
      XValue r(XValue::Unset{});
      const XValue* rp = s.operand(n->args[j], f, r);
      if (!rp) return false;
      if (rp->is(XKind::String)) {
        join_room(n, text, j, 24);
        if (auto e = append_operand_text(text, acc, s.meter()))
          return s.fail(fold_link(n, j)->line, std::move(*e));
        if (auto e = append_text_piece(text, *rp, s.meter())) return s.fail(fold_link(n, j)->line, std::move(*e));
        ++j;
        break;
      }
      XValue l(std::move(acc));
      if (!s.binary_values(fold_link(n, j), &l, rp, l, r, acc)) return false;
    }
  }
  return join_rest(s, n, f, text, j, out);
}

// A sum of numbers that are not all INTEGERs, or one the INTEGER path words
// its own way: out of line, so that the INTEGER path keeps a small frame.
// The general way; also the handler of a sum with a constant that is not a
// number (`x + ":" + y` joins texts).
__attribute__((noinline)) bool sum_general(S& s, const Node* n, Frame& f, XValue& out) {
  return ev_bin<kAnyOp, Opd::E, Opd::E>(s, n, f, out);
}

__attribute__((noinline)) bool sum_slow(S& s, const Node* n, Frame& f, XValue& out) {
  if (Num v; num_sum(n, f, v)) {
    if (v.is_int)
      out.set_integer(v.i);
    else
      out.set_number(v.d);
    return true;
  }
  return sum_general(s, n, f, out);
}

// ---- FLOATs of arithmetic read in place ----

template <BinaryOp OP>
[[gnu::always_inline]] inline double float_of(double a, double b) {
  if constexpr (OP == BinaryOp::Add) return a + b;
  else if constexpr (OP == BinaryOp::Subtract) return a - b;
  else if constexpr (OP == BinaryOp::Multiply) return a * b;
  else return a / b;
}

// How a FloatFn reads an operand: a local, a constant, an operator with a
// FloatFn of its own (E), a read in place (X), an item of a local list at a
// local or constant index (At) or at a local plus a constant (Step), found
// with no shape to ask, a member of a local (F), an OBJECT's tested first,
// or the end of a longer chain place_of finds (P: `s.A.X`, `Items[i].W`).
enum class Fo : uint8_t { L, C, E, X, At, Step, F, P };

// The value a leaf operand of mode M holds where it lies, or null.
template <Fo M>
[[gnu::always_inline]] inline const XValue* float_leaf(const Node* o, Frame& f) {
  if constexpr (M == Fo::L) return &f.slots[o->slot];
  else if constexpr (M == Fo::C) return &o->value;
  else if constexpr (M == Fo::X) return leaf_in_place(o, f);
  else if constexpr (M == Fo::F) {
    const XValue& t = f.slots[o->sa];
    if (t.is(XKind::Object))
      if (XObject& obj = t.as_object(); obj.knows(o->cache.object)) [[likely]]
        return &obj.known_value(o->cache.object);
    return field_in_place(t, o);
  } else if constexpr (M == Fo::P) {
    return place_in_line(o, f);
  } else {
    constexpr Ix IX = M == Fo::At ? Ix::At : Ix::Step;
    if (const XValue* p = list_item<IX>(f.slots[o->sa], o->b, f)) [[likely]]
      return p;
    return list_or_entry(o, f);  // an OBJECT's entry at a text key
  }
}

// An operand of a FloatFn: an operator gives its FLOAT; a leaf gives the
// number it holds, `is_int` set for an INTEGER. False when there is none.
// The number `v` holds as a double, `is_int` set for an INTEGER; false for anything else.
[[gnu::always_inline]] inline bool number_of(const XValue& v, double& out, bool& is_int) {
  if (v.is(XKind::Float)) {
    is_int = false;
    out = v.as_float();
    return true;
  }
  if (!v.is(XKind::Integer)) return false;
  is_int = true;
  out = double(v.as_int());
  return true;
}

template <Fo M>
[[gnu::always_inline]] inline bool float_side(const Node* o, Frame& f, double& out, bool& is_int) {
  if constexpr (M == Fo::E) {
    is_int = false;
    return o->fv(o, f, out);
  } else {
    const XValue* v = float_leaf<M>(o, f);
    if (M != Fo::L && M != Fo::C && !v) return false;
    return number_of(*v, out, is_int);
  }
}

// The FloatFn of `a OP b`: a FLOAT when either side is one and the other a
// number, as the operator makes it (an INTEGER with a FLOAT, as its float);
// two INTEGERs make an INTEGER, left to the handler.
template <BinaryOp OP, Fo A, Fo B>
bool fv_bin(const Node* n, Frame& f, double& out) {
  double x, y;
  bool xi, yi;
  if (!float_side<A>(n->a, f, x, xi) || !float_side<B>(n->b, f, y, yi) || (xi && yi)) return false;
  out = float_of<OP>(x, y);
  return true;
}

// How a FloatFn reads `o` (see Fo); false when it cannot.
bool float_operand(const Node* o, Fo& m) {
  if (o->op == Op::Bin || (o->op == Op::CallMember && o->fv) || (o->op == Op::Member && o->fv)) {
    m = Fo::E;
    return o->fv != nullptr;
  }
  if (o->op == Op::Const && !o->value.is_number()) return false;
  switch (value_mode(o)) {
    case Opd::L: m = Fo::L; return true;
    case Opd::C: m = Fo::C; return true;
    case Opd::E:
      m = Fo::P;
      return is_place_link(o);
    case Opd::X: break;
  }
  m = o->op == Op::Member ? Fo::F : Fo::X;
  if (o->op == Op::Index && o->a->op == Op::Local) {
    const Ix ix = index_shape(o->b);
    if (ix == Ix::At) m = Fo::At;
    if (ix == Ix::Step) m = Fo::Step;
  }
  return true;
}

template <BinaryOp OP>
FloatFn fv_for(Fo a, Fo b) {
#define ZUB_X_FV_ROW(A)                                                                                        \
  {                                                                                                            \
    fv_bin<OP, A, Fo::L>, fv_bin<OP, A, Fo::C>, fv_bin<OP, A, Fo::E>, fv_bin<OP, A, Fo::X>, fv_bin<OP, A, Fo::At>, \
        fv_bin<OP, A, Fo::Step>, fv_bin<OP, A, Fo::F>, fv_bin<OP, A, Fo::P>                                    \
  }
  static constexpr FloatFn table[8][8] = {ZUB_X_FV_ROW(Fo::L),  ZUB_X_FV_ROW(Fo::C),    ZUB_X_FV_ROW(Fo::E),
                                          ZUB_X_FV_ROW(Fo::X),  ZUB_X_FV_ROW(Fo::At),   ZUB_X_FV_ROW(Fo::Step),
                                          ZUB_X_FV_ROW(Fo::F),  ZUB_X_FV_ROW(Fo::P)};
#undef ZUB_X_FV_ROW
  return table[size_t(a)][size_t(b)];
}

// The FloatFn of `n`, or null when it is not arithmetic over such operands.
FloatFn float_handler(const Node& n) {
  Fo a, b;
  if (n.op != Op::Bin || n.long_chain || !float_operand(n.a, a) || !float_operand(n.b, b)) return nullptr;
  switch (n.bin) {
    case BinaryOp::Add: return fv_for<BinaryOp::Add>(a, b);
    case BinaryOp::Subtract: return fv_for<BinaryOp::Subtract>(a, b);
    case BinaryOp::Multiply: return fv_for<BinaryOp::Multiply>(a, b);
    case BinaryOp::Divide: return fv_for<BinaryOp::Divide>(a, b);
    default: return nullptr;
  }
}

// Whether a FloatFn over `n` is worth asking first: an operand is an
// operator or the end of a chain (see Fo::P).
bool float_tree_sides(const Node& n) {
  auto deep = [](const Node* o) {
    return o->op == Op::Bin || ((o->op == Op::CallMember || o->op == Op::Member) && o->fv) ||
           (value_mode(o) == Opd::E && is_place_link(o));
  };
  return deep(n.a) || deep(n.b);
}

// How many times a tree's FloatFn or IntFn may give nothing before it is left alone.
constexpr uint8_t kTreeMisses = 8;

// The FLOAT of the tree `n` (an operator with a FloatFn) when it is still
// asked and gives one; false otherwise, a miss counted.
[[gnu::always_inline]] inline bool tree_float(const Node* n, Frame& f, double& d) {
  if (n->float_misses >= kTreeMisses) return false;
  if (n->fv(n, f, d)) [[likely]]
    return true;
  ++n->float_misses;
  return false;
}

// ---- INTEGERs of arithmetic read in place ----

// Trees of INTEGER arithmetic higher than this are left to their handlers:
// int_tree recurses once per level.
constexpr uint8_t kIntTreeHeight = 12;

// How an IntFn reads an operand: a local, an INTEGER constant, an operator
// with an IntFn of its own (E), a read in place (X), or an operator over two
// locals or constants (F), worked out in line.
enum class Io : uint8_t { L, C, E, X, F };

// The INTEGER of an INTEGER tree's node (see int_height), each operator
// applied as int_op applies it with no value made for it; false when an
// operand is no INTEGER or an operator is left to the general path (a
// division by zero or by -1), which works the tree out again: it runs no
// code, so the errors are the general path's own.
using IntFn = bool (*)(const Node*, Frame&, int64_t&);
bool int_tree(const Node* e, Frame& f, int64_t& out);

template <Io M>
[[gnu::always_inline]] inline bool int_side(const Node* o, Frame& f, int64_t& out) {
  if constexpr (M == Io::E) {
    return int_tree(o, f, out);
  } else if constexpr (M == Io::F) {
    return int_flat(o, f, out);
  } else if constexpr (M == Io::C) {
    out = o->value.as_int();  // an INTEGER constant (see int_tree_height)
    return true;
  } else {
    const XValue* v = M == Io::L ? &f.slots[o->slot] : leaf_in_place(o, f);
    if (M == Io::X && !v) return false;
    if (!v->is(XKind::Integer)) return false;
    out = v->as_int();
    return true;
  }
}

template <BinaryOp OP, Io A, Io B>
bool iv_bin(const Node* n, Frame& f, int64_t& out) {
  int64_t x, y;
  return int_side<A>(n->a, f, x) && int_side<B>(n->b, f, y) && int_op<OP>(x, y, out);
}

#define ZUB_X_IV_ROW(OP, A) \
  iv_bin<OP, A, Io::L>, iv_bin<OP, A, Io::C>, iv_bin<OP, A, Io::E>, iv_bin<OP, A, Io::X>, iv_bin<OP, A, Io::F>
#define ZUB_X_IV_OP(OP)                                                                                  \
  ZUB_X_IV_ROW(OP, Io::L), ZUB_X_IV_ROW(OP, Io::C), ZUB_X_IV_ROW(OP, Io::E), ZUB_X_IV_ROW(OP, Io::X), \
      ZUB_X_IV_ROW(OP, Io::F)
// By operator (Add .. Modulo), then the modes of the two operands; a node's
// `int_fn` is its place here plus one.
constexpr IntFn kIntFns[] = {ZUB_X_IV_OP(BinaryOp::Add), ZUB_X_IV_OP(BinaryOp::Subtract),
                             ZUB_X_IV_OP(BinaryOp::Multiply), ZUB_X_IV_OP(BinaryOp::Divide),
                             ZUB_X_IV_OP(BinaryOp::Modulo)};
#undef ZUB_X_IV_OP
#undef ZUB_X_IV_ROW

bool int_tree(const Node* e, Frame& f, int64_t& out) { return kIntFns[e->int_fn - 1](e, f, out); }

// The height of the INTEGER tree `n` roots, or 0 (see int_height), and its
// IntFn's place in kIntFns.
void int_tree_of(Node& n) {
  if (n.op != Op::Bin || n.long_chain || !is_arithmetic(n.bin)) return;
  auto side = [](const Node* o, Io& m) -> int {
    if (o->op == Op::Bin) {
      m = is_flat_sum(o) ? Io::F : Io::E;
      return o->int_height ? o->int_height : -1;
    }
    if (o->op == Op::Const) {
      m = Io::C;
      return o->value.is(XKind::Integer) ? 0 : -1;
    }
    m = o->op == Op::Local ? Io::L : Io::X;
    return o->op == Op::Local || value_mode(o) == Opd::X ? 0 : -1;
  };
  Io ma, mb;
  const int a = side(n.a, ma), b = side(n.b, mb);
  if (a < 0 || b < 0 || 1 + std::max(a, b) > kIntTreeHeight) return;
  static_assert(uint32_t(BinaryOp::Add) == 0 && uint32_t(BinaryOp::Modulo) == 4);
  n.int_height = uint8_t(1 + std::max(a, b));
  n.int_fn = uint8_t(1 + uint32_t(n.bin) * 25 + uint32_t(ma) * 5 + uint32_t(mb));
}

// Whether `e` roots an INTEGER tree with an operator for an operand, still
// asked; a sum of flat sums works its INTEGERs out in its own handler.
bool is_int_tree(const Node* e) { return e->int_height >= 2 && !e->nested; }

// The INTEGER of the tree `n` when it is still asked and gives one; false
// otherwise, a miss counted.
[[gnu::always_inline]] inline bool tree_int(const Node* n, Frame& f, int64_t& v) {
  if (n->int_misses >= kTreeMisses) return false;
  if (int_tree(n, f, v)) [[likely]]
    return true;
  ++n->int_misses;
  return false;
}

// An INTEGER tree's root: its INTEGER made at once, else the handler it had,
// which is its handler again once the misses are many.
bool ev_int_tree(S& s, const Node* n, Frame& f, XValue& out) {
  if (int64_t v; tree_int(n, f, v)) [[likely]] {
    out.set_integer(v);
    return true;
  }
  if (n->int_misses >= kTreeMisses) const_cast<Node*>(n)->ev = n->general_ev;
  return n->general_ev(s, n, f, out);
}

// An operator over operators with a FloatFn: its FLOAT made at once, else
// the handler it had, which is its handler again once the misses are many.
bool ev_float_tree(S& s, const Node* n, Frame& f, XValue& out) {
  if (double d; tree_float(n, f, d)) [[likely]] {
    out.set_number(d);
    return true;
  }
  // Both handlers give the same, so the record may change its own at any time:
  // a tree of INTEGERs goes on as one.
  if (n->float_misses >= kTreeMisses) const_cast<Node*>(n)->ev = is_int_tree(n) ? ev_int_tree : n->general_ev;
  return n->general_ev(s, n, f, out);
}

// Whether a pure sum (see is_pure_sum) has a constant that is not a number.
bool has_other_constant(const Node* n) {
  auto other = [](const Node* e) { return e->op == Op::Const && !e->value.is_number(); };
  auto side = [&](const Node* e) { return e->op == Op::Bin ? other(e->a) || other(e->b) : other(e); };
  return side(n->a) || side(n->b);
}

// A sum with a sum for an operand (see is_pure_sum), worked out in line on
// INTEGERs; anything else is evaluated the general way (it runs no code).
bool ev_sum(S& s, const Node* n, Frame& f, XValue& out) {
  int64_t v;
  if (int_sum(n, f, v)) {
    out.set_integer(v);
    return true;
  }
  return sum_slow(s, n, f, out);
}

// A sum of a flat sum and a local or constant (`seed * k + c`, `(x / 16) % 3`),
// both operators known: worked out in line on INTEGERs with no test of an
// operator. FLAT_LEFT: the flat sum is the left operand.
template <BinaryOp OP, BinaryOp INNER, bool FLAT_LEFT>
bool ev_sum_of(S& s, const Node* n, Frame& f, XValue& out) {
  const Node* flat = FLAT_LEFT ? n->a : n->b;
  int64_t x, y, in, leaf, v;
  if (int_leaf(flat->a, f, x) && int_leaf(flat->b, f, y) && int_op<INNER>(x, y, in)) [[likely]] {
    const Node* e = FLAT_LEFT ? n->b : n->a;
    if (int_leaf(e, f, leaf)) [[likely]] {
      if (int_op<OP>(FLAT_LEFT ? in : leaf, FLAT_LEFT ? leaf : in, v)) {
        out.set_integer(v);
        return true;
      }
    } else if constexpr (OP != BinaryOp::Modulo) {
      // An INTEGER sum met by a FLOAT (`(h / k) / 32768.0`) goes on as floats.
      const XValue& lv = e->op == Op::Local ? f.slots[e->slot] : e->value;
      if (lv.is(XKind::Float)) {
        const double d = double(in), w = lv.as_float();
        out.set_number(FLAT_LEFT ? float_of<OP>(d, w) : float_of<OP>(w, d));
        return true;
      }
    }
  }
  return sum_slow(s, n, f, out);
}

// The handlers of a nested sum with one flat operand, by its two operators
// (see ev_sum_of): K<OP, INNER, FLAT_LEFT>::fn, or `otherwise` for other
// operators or shapes.
template <template <BinaryOp, BinaryOp, bool> class K, BinaryOp OP, bool FLAT_LEFT>
constexpr decltype(K<OP, OP, FLAT_LEFT>::fn) sums_by_inner[] = {
    K<OP, BinaryOp::Add, FLAT_LEFT>::fn, K<OP, BinaryOp::Subtract, FLAT_LEFT>::fn,
    K<OP, BinaryOp::Multiply, FLAT_LEFT>::fn, K<OP, BinaryOp::Divide, FLAT_LEFT>::fn,
    K<OP, BinaryOp::Modulo, FLAT_LEFT>::fn};

template <template <BinaryOp, BinaryOp, bool> class K, BinaryOp OP>
auto sum_of(BinaryOp inner, bool flat_left) {
  return flat_left ? sums_by_inner<K, OP, true>[size_t(inner)] : sums_by_inner<K, OP, false>[size_t(inner)];
}

template <template <BinaryOp, BinaryOp, bool> class K, class Fn>
Fn sum_of_handler(const Node& n, Fn otherwise) {
  const bool left = n.a->op == Op::Bin, right = n.b->op == Op::Bin;
  if (left == right) return otherwise;
  const BinaryOp inner = left ? n.a->bin : n.b->bin;
  switch (n.bin) {
    case BinaryOp::Add: return sum_of<K, BinaryOp::Add>(inner, left);
    case BinaryOp::Subtract: return sum_of<K, BinaryOp::Subtract>(inner, left);
    case BinaryOp::Multiply: return sum_of<K, BinaryOp::Multiply>(inner, left);
    case BinaryOp::Divide: return sum_of<K, BinaryOp::Divide>(inner, left);
    case BinaryOp::Modulo: return sum_of<K, BinaryOp::Modulo>(inner, left);
    default: return otherwise;
  }
}

template <BinaryOp OP, BinaryOp INNER, bool FLAT_LEFT>
struct EvSumOf {
  static constexpr EvalFn fn = ev_sum_of<OP, INNER, FLAT_LEFT>;
};

// The handler of a nested sum (see is_nested_sum) of numbers: by its two
// operators when one operand is a flat sum, else the general ev_sum.
EvalFn sum_handler(const Node& n) { return sum_of_handler<EvSumOf>(n, ev_sum); }

// Chains of links deep enough to matter are walked in a loop.
bool ev_chain(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  return s.eval_chain(n, f, out);
}

// AND and OR: a left side equal to `SETTLES` (false for AND, true for OR) is the
// answer, and the right side is not evaluated.
template <bool SETTLES>
bool ev_and_or(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  bool l;
  if (!s.truth(n->a, f, l)) return false;
  if (l == SETTLES) {
    out = XValue::boolean(SETTLES);
    return true;
  }
  bool r;
  if (!s.truth(n->b, f, r)) return false;
  out = XValue::boolean(r);
  return true;
}

bool ev_not(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  bool v;
  if (!s.truth(n->a, f, v)) return false;
  out = XValue::boolean(!v);
  return true;
}

bool ev_neg(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  XValue v;
  if (!s.eval(n->a, f, v)) return false;
  switch (v.kind()) {
    case XKind::Integer: out = XValue::integer(int64_t(0 - uint64_t(v.as_int()))); return true;
    case XKind::Float: out = XValue::number(-v.as_float()); return true;
    case XKind::Vector: {
      const Vec3d& p = v.as_vec();
      out = XValue::vector(-p.x, -p.y, -p.z);
      return true;
    }
    default: return s.fail(n->line, "cannot negate " + x_value_type_name(v));
  }
}

bool ev_exist(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  XValue v;
  if (!s.eval(n->a, f, v)) return false;
  out = XValue::boolean(!v.is_null());
  return true;
}

// ---- names, members, indexing ----

bool ev_this(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  if (!f.self) return s.fail(n->line, "THIS is only available inside a class");
  out = XValue::object(Ref<Instance>::share(f.self));
  return true;
}

bool ev_name(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  if (f.self) {
    // A field or method of THIS comes before a global of that name.
    const Class* cls = f.self->cls.get();
    MemberCache& c = n->cache;
    if (c.cls != cls) s.fill_cache(c, cls, *n->name);
    if (f.self->has_slot(c.field)) {
      out = f.self->fields[size_t(c.field)].value;
      return true;
    }
    if (c.method) {
      out = s.bound_method(f.self, *c.method_fn);
      return true;
    }
  }
  if (const GlobalSlot* g = global_of(n, f, s.id)) {
    out = g->value();
    return true;
  }
  if (n->builtin >= 0) {
    out = XValue::builtin(Builtin(n->builtin));
    return true;
  }
  if (n->module_name || s.host->is_host_module(n->name->text))
    return s.fail(n->line, fmt::format("`{0}` is a module; add `TAKE {0}` at the top of the file", n->name->text));
  return s.fail(n->line, fmt::format("unknown name `{}`{}", n->name->text, keyword_case_hint(n->name->text)));
}

template <Opd A>
bool ev_member(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  XValue t;
  const XValue* tp = opd<A>(s, n->a, f, t);
  if (!tp) return false;
  if (tp->is(XKind::Instance)) {
    // A field whose slot the record already knows for this class.
    const Instance& inst = tp->as_instance();
    const MemberCache& c = n->cache;
    if (c.cls == inst.cls.get() && inst.has_slot(c.field)) {
      out = inst.fields[size_t(c.field)].value;
      return true;
    }
  } else if (const XValue* entry = member_item(*tp, n)) {
    out = *entry;
    return true;
  }
  if (tp != &t) t = *tp;
  return s.member_of(n, t, out);
}

}  // namespace

// A chain of member and index reads on a local or a name (a field of THIS
// or a global) with local or constant keys (`quest.goals[key]`,
// `Items[i].Count`): what ev_member and ev_index read along it, found where
// each link lies rather than copied out link by link. A chain of kFlatChain
// links or more is evaluated in a loop, not here.
bool is_place_chain(const Node* n) {
  for (;; n = n->a) {
    if (n->op == Op::Local || n->op == Op::Name) return true;
    if (n->long_chain) return false;
    if (n->op == Op::Index ? !local_or_const(n->b) : n->op != Op::Member) return false;
  }
}

// The value is made first, then its container found, as assign does.
Flow ex_assign_chain_field(S& s, const SNode* st, Frame& f, XValue&) {
  XValue v(XValue::Unset{});
  if (!s.eval(st->expr, f, v)) return Flow::Error;
  return store_field_of(s, st, place_of(st->target->obj, f), std::move(v), f);
}

namespace {

// `c.F` with c such a chain of two links or more (`quest.goals[key].have`):
// the member is read where it lies, with no link copied out and let go.
// Anything else takes ev_member, which reads the chain again from the start
// (that runs no code) and makes the errors.
bool ev_member_chain(S& s, const Node* n, Frame& f, XValue& out) {
  if (const XValue* t = place_in_line(n->a, f))
    if (const XValue* v = field_in_place(*t, n)) {
      out = *v;
      return true;
    }
  return ev_member<Opd::E>(s, n, f, out);
}

// `G.F` with G a name (a global, or a field of THIS): G read where it lies,
// not copied out and let go again. Anything else (a global the site does not
// keep yet, a member its cache does not know) takes ev_member, which reads
// both again (that runs no code) and makes the errors.
bool ev_member_of_name(S& s, const Node* n, Frame& f, XValue& out) {
  if (const XValue* t = name_in_place(n->a, f))
    if (const XValue* v = field_in_place(*t, n)) {
      out = *v;
      return true;
    }
  return ev_member<Opd::E>(s, n, f, out);
}

__attribute__((noinline)) bool index_slow(S& s, const Node* n, Frame& f, XValue& out) {
  return s.index_value(n, *in_place(n->a, f), *in_place(n->b, f), out);
}

template <Opd A, Opd B>
bool ev_index(S& s, const Node* n, Frame& f, XValue& out) {
  if constexpr (A != Opd::E && B != Opd::E) {
    const XValue& t = ref_a<A>(n, f);
    const XValue& i = ref_b<B>(n, f);
    if (t.is(XKind::Index) && i.is(XKind::Integer)) {
      const auto& items = t.as_list().items;
      int64_t k = i.as_int();
      if (k >= 0 && uint64_t(k) < items.size()) {
        out = items[size_t(k)];
        return true;
      }
    } else if (t.is(XKind::Object) && i.is(XKind::String)) {
      ObjectEntry* e = t.as_object().find(*i.string_obj());
      if (e) out = e->value;
      else out = XValue::null();
      return true;
    }
    return index_slow(s, n, f, out);
  }
  if (!stack_ok(s, n)) return false;
  XValue t, i;
  const XValue* tp = opd<A>(s, n->a, f, t);
  if (!tp) return false;
  const XValue* ip = opd<B>(s, n->b, f, i);
  if (!ip) return false;
  if (tp->is(XKind::Index) && ip->is(XKind::Integer)) {
    const auto& items = tp->as_list().items;
    int64_t k = ip->as_int();
    if (k >= 0 && uint64_t(k) < items.size()) {
      out = items[size_t(k)];
      return true;
    }
  } else if (tp->is(XKind::Object) && ip->is(XKind::String)) {
    // A computed text key (`row[target.kind]`), as often as a list's index.
    out = *object_item(*tp, *ip);
    return true;
  }
  return s.index_value(n, *tp, *ip, out);
}

// `l.F[i]` with l a local and i a local or constant: the field or entry is
// read where it lies, not copied out first. Anything else takes ev_index,
// which reads it again (that runs no code) and makes the errors.
template <Opd B>
bool ev_index_field(S& s, const Node* n, Frame& f, XValue& out) {
  if (const XValue* t = field_in_place(f.slots[n->a->sa], n->a)) {
    const XValue& i = ref_b<B>(n, f);
    if (t->is(XKind::Index) && i.is(XKind::Integer)) {
      const auto& items = t->as_list().items;
      const int64_t k = i.as_int();
      if (k >= 0 && uint64_t(k) < items.size()) {
        out = items[size_t(k)];
        return true;
      }
    } else if (t->is(XKind::Object) && i.is(XKind::String)) {
      out = *object_item(*t, i);
      return true;
    }
  }
  return ev_index<Opd::E, B>(s, n, f, out);
}

// `t[i]` with the key `i` found where it lies: an OBJECT's entry or a list's
// item in range, read out; anything else takes ev_index, which makes the errors.
template <Opd A>
[[gnu::always_inline]] inline bool index_by_key_in_place(S& s, const Node* n, Frame& f, const XValue* i,
                                                          XValue& out) {
  if (i) {
    const XValue& t = ref_a<A>(n, f);
    if (t.is(XKind::Object) && i->is(XKind::String)) {
      out = *object_item(t, *i);
      return true;
    }
    if (t.is(XKind::Index) && i->is(XKind::Integer)) {
      const auto& items = t.as_list().items;
      const int64_t k = i->as_int();
      if (k >= 0 && uint64_t(k) < items.size()) {
        out = items[size_t(k)];
        return true;
      }
    }
  }
  return ev_index<A, Opd::E>(s, n, f, out);
}

// `t[l.F]` with t a local or constant and l a local: the key is read where
// it lies in the record or instance, not copied out first. Anything else
// takes ev_index, which reads it again (that runs no code) and makes the
// errors.
template <Opd A>
bool ev_index_by_field(S& s, const Node* n, Frame& f, XValue& out) {
  return index_by_key_in_place<A>(s, n, f, field_in_place(f.slots[n->b->sa], n->b), out);
}

// `G[i]` with G a name (a global, or a field of THIS), or `g[y][x]` with g a
// local (a grid's cell), and i, y, x locals, constants or sums of them (see
// is_pure_sum): the container is read where it lies (`Place`), not copied out
// and let go again. Anything else takes ev_index, which reads both again (that
// runs no code) and makes the errors.
template <Ix IX, const XValue* (*Place)(const Node*, Frame&)>
bool ev_index_in_place(S& s, const Node* n, Frame& f, XValue& out) {
  if (const XValue* t = Place(n->a, f)) {
    if (const XValue* item = list_item<IX>(*t, n->b, f)) {
      out = *item;
      return true;
    }
    if constexpr (IX == Ix::At) {
      const XValue& i = n->b->op == Op::Local ? f.slots[n->b->slot] : n->b->value;
      if (t->is(XKind::Object) && i.is(XKind::String)) {
        out = *object_item(*t, i);
        return true;
      }
    }
  }
  return ev_index<Opd::E, Opd::E>(s, n, f, out);
}

template <const XValue* (*Place)(const Node*, Frame&)>
EvalFn index_in_place_for(const Node* index) {
  switch (flat_index_shape(index)) {
    case Ix::At: return ev_index_in_place<Ix::At, Place>;
    case Ix::Step: return ev_index_in_place<Ix::Step, Place>;
    case Ix::Plus: return ev_index_in_place<Ix::Plus, Place>;
    case Ix::Minus: return ev_index_in_place<Ix::Minus, Place>;
    case Ix::Sum: return ev_index_in_place<Ix::Sum, Place>;
  }
  return ev_index_in_place<Ix::Sum, Place>;
}

// A local's value where it lies, as a Place.
[[gnu::always_inline]] inline const XValue* slot_in_place(const Node* o, Frame& f) { return &f.slots[o->slot]; }

// `G[e]` or `l[e]` with G a name (a global, or a field of THIS), l a local,
// and e an INTEGER tree whose leaves are read in place (`tiles[y * width +
// x]`, width a global): the container is read where it lies and the index
// worked out with no value made for it. Anything else takes ev_index, which
// reads both again (neither runs code) and makes the errors.
template <const XValue* (*Place)(const Node*, Frame&)>
bool ev_index_at_tree(S& s, const Node* n, Frame& f, XValue& out) {
  if (const XValue* t = Place(n->a, f))
    if (int64_t k; t->is(XKind::Index) && tree_int(n->b, f, k)) {
      const auto& items = t->as_list().items;
      if (k >= 0 && uint64_t(k) < items.size()) [[likely]] {
        out = items[size_t(k)];
        return true;
      }
    }
  return ev_index<Opd::E, Opd::E>(s, n, f, out);
}

// `g[y][x]` with g a local and y, x locals or constants: a cell of a grid
// held as a list of rows, both levels read where they lie with no shape to
// ask at run time. Anything else (not lists, an index that is not an INTEGER
// or is out of range, a row that is a text or an object) takes ev_index,
// which reads both again (that runs no code) and makes the errors.
// The cell `g[y][x]` of row node r (`g[y]`) at index node ix; null for
// anything else. The row's own record says where g and y lie (its arg_read),
// so the records of g and y are not read.
[[gnu::always_inline]] inline const XValue* grid_cell(const Node* r, const Node* ix, Frame& f) {
  const XValue& g = f.slots[r->sa];
  const XValue& y = r->arg_read == 1 ? f.slots[r->sb] : r->b->value;
  const XValue& x = ix->op == Op::Local ? f.slots[ix->slot] : ix->value;
  if (g.is(XKind::Index) && y.is(XKind::Integer) && x.is(XKind::Integer)) [[likely]] {
    const auto& rows = g.as_list().items;
    const uint64_t j = uint64_t(y.as_int());
    if (j < rows.size() && rows[size_t(j)].is(XKind::Index)) {
      const auto& cells = rows[size_t(j)].as_list().items;
      const uint64_t i = uint64_t(x.as_int());
      if (i < cells.size()) return &cells[size_t(i)];
    }
  }
  return nullptr;
}

[[gnu::always_inline]] inline const XValue* grid_cell_in_place(const Node* n, Frame& f) { return grid_cell(n->a, n->b, f); }

// A row read through grid_cell: a local's item at a local or constant.
bool is_grid_row(const Node* r) {
  return r->op == Op::Index && !r->long_chain && r->a->op == Op::Local && local_or_const(r->b) && r->arg_read != 0;
}

bool is_grid_cell(const Node* n) {
  return n->op == Op::Index && !n->long_chain && is_item(n->a) && is_grid_row(n->a) && local_or_const(n->b);
}

bool ev_grid_cell(S& s, const Node* n, Frame& f, XValue& out) {
  if (const XValue* p = grid_cell_in_place(n, f)) {
    out = *p;
    return true;
  }
  return ev_index<Opd::E, Opd::E>(s, n, f, out);
}

// `t[a op b]` with t a local or constant and the index a sum (see
// is_pure_sum): the index is worked out in line when its operands are
// integers and t is a list. Anything else takes ev_index, which evaluates the
// index again (it runs no code) and makes the errors.
template <Opd A>
bool ev_index_bin(S& s, const Node* n, Frame& f, XValue& out) {
  if (const XValue* item = item_at_sum(ref_a<A>(n, f), n->b, f)) {
    out = *item;
    return true;
  }
  return ev_index<A, Opd::E>(s, n, f, out);
}

// The same with t a local and the index's shape known (`l[at + 1]`,
// `l[c - w]`): list_item finds the item with no operator to ask.
template <Ix IX>
bool ev_index_list_at(S& s, const Node* n, Frame& f, XValue& out) {
  if (const XValue* item = list_item<IX>(f.slots[n->sa], n->b, f)) {
    out = *item;
    return true;
  }
  return ev_index<Opd::L, Opd::E>(s, n, f, out);
}

EvalFn index_bin_handler(const Node& n) {
  if (mode_of(n.a) == Opd::C) return ev_index_bin<Opd::C>;
  switch (flat_index_shape(n.b)) {
    case Ix::Step: return ev_index_list_at<Ix::Step>;
    case Ix::Plus: return ev_index_list_at<Ix::Plus>;
    case Ix::Minus: return ev_index_list_at<Ix::Minus>;
    default: return ev_index_bin<Opd::L>;
  }
}

// ---- calls ----

// A callee that is not a global function called from plain code.
__attribute__((noinline)) bool call_value_slow(S& s, const Node* n, Frame& f, XValue& out) {
  XValue callee;
  if (!s.eval(n->a, f, callee)) return false;
  return s.call_value(n, callee, f, out);
}

// The first call of a global function by name: its compiled body is kept
// in the global's slot for the calls after.
__attribute__((noinline)) bool call_global_first(S& s, GlobalSlot& g, const Node* n, Frame& f, XValue& out) {
  if (!g.value().is(XKind::Function)) return call_value_slow(s, n, f, out);
  g.fn = s.compiled(g.value().as_function());
  return s.call_with_nodes(*g.fn, nullptr, n, f, out);
}

// A method of THIS called by its name alone: one instance per count that
// every handler of calls of names shares, so that the global function's
// path, which most calls take, is the only call path each handler holds.
template <size_t N>
__attribute__((noinline)) bool call_self_method(S& s, const Fn& fn, const Node* n, Frame& f, XValue& out) {
  if constexpr (N > kTwinArgs) return s.call_with_nodes(fn, f.self, n, f, out);
  else return s.call_nodes_inline<N>(fn, f.self, n, f, out);
}

// A call of a name. N: the call's argument count when it is small, else
// kAnyArgs. Inlined into the handlers that make such calls most (a GIVE of
// an operator over two calls, a call as a statement), so that the call's
// path takes no machine frame of its own there.
// CHECKED: the caller's handler has just checked the stack in this frame.
template <size_t N, bool CHECKED = false>
[[gnu::always_inline]] inline bool call_name(S& s, const Node* n, Frame& f, XValue& out) {
  if (!CHECKED && !stack_ok(s, n)) return false;
  const Node* c = n->a;
  if (f.self) {
    // In a method a field or method of THIS comes first, as ev_name has it.
    // A method is called on THIS with no bound method made (whoever called
    // this frame holds THIS); a field takes the general way.
    const Class* cls = f.self->cls.get();
    MemberCache& mc = c->cache;
    if (mc.cls != cls) s.fill_cache(mc, cls, *c->name);
    if (f.self->has_slot(mc.field)) return call_value_slow(s, n, f, out);
    if (mc.method) return call_self_method<N>(s, *mc.method_fn, n, f, out);
  }
  // A global function called by name: no copy of the value (the code owns
  // the compiled body). A defined global stays defined.
  if (GlobalSlot* g = global_of(c, f, s.id)) {
    if (g->fn) [[likely]]
      return s.call_nodes_inline<N>(*g->fn, nullptr, n, f, out);
    return call_global_first(s, *g, n, f, out);
  }
  return call_value_slow(s, n, f, out);
}

template <size_t N>
bool ev_call_name(S& s, const Node* n, Frame& f, XValue& out) {
  return call_name<N>(s, n, f, out);
}

// The handlers of calls of names with 0 to 8 arguments, by count: a known
// count makes its arguments with no loop and no test of the count.
constexpr EvalFn call_name_by_count[] = {ev_call_name<0>, ev_call_name<1>, ev_call_name<2>,
                                         ev_call_name<3>, ev_call_name<4>, ev_call_name<5>,
                                         ev_call_name<6>, ev_call_name<7>, ev_call_name<8>};

bool ev_call(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  XValue callee;
  if (!s.eval(n->a, f, callee)) return false;
  return s.call_value(n, callee, f, out);
}

bool ev_call_member(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  XValue recv;
  if (!s.eval(n->a, f, recv)) return false;
  return s.call_member_on(n, recv, f, out);
}

// A member call that may be a method of an instance: the method its cache
// knows for the receiver's class is called here. N: the call's argument
// count when it is small, else kAnyArgs.
// The method the member site `n` names in the class of `inst`, or null when
// the name is a field there or names nothing (call_member_on's cases). A site
// over instances of a few classes takes the one it meets from its cache.
[[gnu::always_inline]] inline const Fn* method_at(S& s, const Node* n, Instance* inst) {
  MemberCache& c = n->cache;
  if (c.cls != inst->cls.get()) [[unlikely]]
    if (!take_kept(c, inst->cls.get())) s.look_up_member(c, inst->cls.get(), *n->name);
  return c.method ? c.method_fn : nullptr;
}

// A member call whose receiver is not a local: its own instance per count,
// so that the handler holds one call path, the local receiver's.
template <size_t N>
__attribute__((noinline)) bool call_method_of_value(S& s, const Node* n, Frame& f, XValue& out) {
  XValue recv(XValue::Unset{});
  if (!s.eval(n->a, f, recv)) return false;
  if (recv.is(XKind::Instance)) {
    Instance* inst = &recv.as_instance();
    if (const Fn* m = method_at(s, n, inst)) return s.call_nodes_inline<N>(*m, inst, n, f, out);
  }
  return s.call_member_on(n, recv, f, out);
}

template <size_t N>
bool ev_call_method(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  if (n->a->op != Op::Local) return call_method_of_value<N>(s, n, f, out);
  // The local holds its instance for the whole call: the arguments cannot
  // store into this frame, and the body runs in a frame of its own. So
  // THIS is passed with no counted copy of it.
  const XValue& r = f.slots[n->a->slot];
  if (r.is(XKind::Instance)) [[likely]] {
    Instance* inst = &r.as_instance();
    if (const Fn* m = method_at(s, n, inst)) [[likely]]
      return s.call_nodes_inline<N>(*m, inst, n, f, out);
  }
  XValue recv = r;
  return s.call_member_on(n, recv, f, out);
}

// Whether the name record `m`, the receiver of a member call, is the module
// Math as ev_name would resolve it: no field or method of THIS of that name,
// and a global holding that module. Here with the cache of THIS filled.
[[gnu::always_inline]] inline bool math_module_known(const Node* m, Frame& f) {
  if (this_may_name(m, f)) return false;
  const GlobalSlot* g = global_of(m, f);
  if (!g || !g->value().is(XKind::Module)) return false;
  const std::string& module = g->value().as_text();
  return module.size() == 4 && std::memcmp(module.data(), "Math", 4) == 0;  // in line, not a library compare
}

// The same, the cache filled first.
[[gnu::always_inline]] inline bool is_math_module(S& s, const Node* m, Frame& f) {
  if (f.self && m->cache.cls != f.self->cls.get()) s.fill_cache(m->cache, f.self->cls.get(), *m->name);
  return math_module_known(m, f);
}

// A number a Math call's FloatFn reads for an argument: a local, a constant,
// a member of a local, or the FLOAT of an operator or a Math call with a
// FloatFn; false for anything else.
[[gnu::always_inline]] inline bool math_arg(const Node* o, Frame& f, double& d, bool& is_int) {
  const XValue* v;
  switch (o->op) {
    case Op::Local: v = &f.slots[o->slot]; break;
    case Op::Const: v = &o->value; break;
    case Op::Bin:
    case Op::CallMember: is_int = false; return o->fv && o->fv(o, f, d);
    case Op::Member:
      if (o->a->op != Op::Local || !(v = field_in_place(f.slots[o->sa], o))) return false;
      break;
    default: return false;
  }
  return number_of(*v, d, is_int);
}

// The FloatFn of `Math.F(...)` for the functions math_float_of works out.
template <size_t K>
bool fv_math(const Node* n, Frame& f, double& out) {
  if (!math_module_known(n->a, f)) return false;
  double x[K];
  bool xi[K];
  for (size_t i = 0; i < K; ++i)
    if (!math_arg(n->args[i], f, x[i], xi[i])) return false;
  return math_float_of(n->math, x, xi, out);
}

FloatFn math_float_handler(const Node& n) {
  const size_t k = math_numbers_taken(n.math);
  if (n.a->op != Op::Name || k == 0 || n.args.size() != k || n.math == MathId::Floor || n.math == MathId::Ceil ||
      n.math == MathId::Round)
    return nullptr;
  return k == 1 ? fv_math<1> : k == 2 ? fv_math<2> : fv_math<3>;
}

// `Math.F(...)` with at most three arguments: the arguments are evaluated
// into place and the function is called without the general member call;
// the functions of numbers alone are worked out here (math_of_numbers). A receiver that is not
// the module takes the general member call.
// K: the number of arguments, so that the site makes no more values than it has
// arguments and its loop is spelled out.
template <size_t K>
bool ev_call_math(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  if (n->a->op != Op::Name || !is_math_module(s, n->a, f)) return ev_call_member(s, n, f, out);
  // Locals and constants are read where they lie (nothing a later argument
  // runs can store into this frame); the others are evaluated into place.
  XValue args[K == 0 ? 1 : K];
  const XValue* in[K == 0 ? 1 : K];
  constexpr size_t k = K;
  for (size_t i = 0; i < k; ++i) {
    const Node* a = n->args[i];
    if (a->op == Op::Local) {
      in[i] = &f.slots[a->slot];
    } else if (a->op == Op::Const) {
      in[i] = &a->value;
    } else {
      if (!s.eval(a, f, args[i])) return false;
      in[i] = &args[i];
    }
  }
  if (math_of_numbers(n->math, in, k, out)) return true;
  for (size_t i = 0; i < k; ++i)
    if (in[i] != &args[i]) args[i] = *in[i];
  return s.call_math(n->math, n->name->text, std::span<XValue>(args, k), n->line, out);
}

// ev_call_math for a call with a FloatFn: its FLOAT made first, with no value
// held for an argument; a site whose result keeps being no FLOAT (an
// INTEGER, an error) takes ev_call_math from then on (both give the same).
template <size_t K>
bool ev_call_math_float(S& s, const Node* n, Frame& f, XValue& out) {
  if (double d; n->fv(n, f, d)) [[likely]] {
    out.set_number(d);
    return true;
  }
  if (++n->float_misses >= kTreeMisses) const_cast<Node*>(n)->ev = ev_call_math<K>;
  return ev_call_math<K>(s, n, f, out);
}

// `v.Add(x)` with one argument: a list takes the item in line; anything else
// (and a list at its size limit, which fails there) goes the general way,
// with the receiver and then the argument evaluated once, as there.
// Appends `v` to the list `recv`; a list at its size limit fails the general way.
[[gnu::always_inline]] inline bool add_to_list(S& s, const Node* n, const XValue& recv, XValue&& v, XValue& out) {
  auto& items = recv.as_list().items;
  if (items.size() < kMaxListItems) [[likely]] {
    items.push_back(std::move(v));
    recv.as_list().grown();
    out = XValue::null();
    return true;
  }
  ArgBuf args;
  args.push(std::move(v));
  XValue held = recv;
  return s.invoke_member(held, n, n->name->text, args.view(), n->line, out);
}

bool ev_call_add(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  if (n->a->op == Op::Local && f.slots[n->a->slot].is(XKind::Index)) {
    // A list in a local is used where it lies: the local holds it while the
    // item is evaluated, and nothing the item runs can store into this frame.
    XValue v;
    if (!s.eval(n->args[0], f, v)) return false;
    return add_to_list(s, n, f.slots[n->a->slot], std::move(v), out);
  }
  XValue recv;
  if (!s.eval(n->a, f, recv)) return false;
  if (!recv.is(XKind::Index)) return s.call_member_on(n, recv, f, out);
  XValue v;
  if (!s.eval(n->args[0], f, v)) return false;
  return add_to_list(s, n, recv, std::move(v), out);
}

// `local.Remove(k)` of a value in a local that is no instance: the built-in
// is called with no method looked for. A list's item at an INTEGER index
// inside it is taken out where the list lies, its moves counted as the
// built-in counts them. An instance takes the method call's handler.
bool ev_call_remove(S& s, const Node* n, Frame& f, XValue& out) {
  if (n->a->op != Op::Local || f.slots[n->a->slot].is(XKind::Instance)) return ev_call_method<1>(s, n, f, out);
  if (!stack_ok(s, n)) return false;
  XValue at(XValue::Unset{});
  if (!s.eval(n->args[0], f, at)) return false;
  // Nothing the argument runs can store into this frame: the local still holds the value.
  const XValue& recv = f.slots[n->a->slot];
  if (recv.is(XKind::Index) && at.is(XKind::Integer)) {
    auto& items = recv.as_list().items;
    const size_t pos = size_t(at.as_int());
    if (uint64_t(at.as_int()) < items.size() && s.meter().charge_items(items.size() - pos)) {
      out = remove_list_element(items, pos);
      return true;
    }
  }
  ArgBuf args;
  args.push(std::move(at));
  XValue held = recv;
  return s.invoke_member(held, n, n->name->text, args.view(), n->line, out);
}

// `local.Add(v)` as a statement, the local holding a list: the item (`i + 1`
// in line) goes straight in, with no value made for the call. Anything else
// is evaluated as the expression it is.
Flow ex_add_stmt(S& s, const SNode* st, Frame& f, XValue&) {
  const Node* n = st->expr;
  if (f.slots[n->a->slot].is(XKind::Index)) [[likely]] {
    const Node* e = n->args[0];
    XValue v(XValue::Unset{});
    if (e->step && f.slots[e->sa].is(XKind::Integer))
      v.set_integer(int64_t(uint64_t(f.slots[e->sa].as_int()) + uint64_t(e->delta)));
    else if (!s.eval(e, f, v))
      return Flow::Error;
    // Nothing the item runs can store into this frame: the local still holds the list.
    const XValue& recv = f.slots[n->a->slot];
    auto& items = recv.as_list().items;
    if (items.size() < kMaxListItems) [[likely]] {
      items.push_back(std::move(v));
      recv.as_list().grown();
      return Flow::Normal;
    }
    XValue out(XValue::Unset{});
    return add_to_list(s, n, recv, std::move(v), out) ? Flow::Normal : Flow::Error;
  }
  XValue out(XValue::Unset{});
  return s.eval(n, f, out) ? Flow::Normal : Flow::Error;
}

// `local.Add(v)` as a statement with v a local or constant: the item is copied
// from where it lies, with no handler run to make it. Anything else (not a list,
// or a list at its size limit) goes as ex_add_stmt takes it.
template <Opd V>
Flow ex_add_value(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* n = st->expr;
  const XValue& recv = f.slots[n->a->slot];
  if (recv.is(XKind::Index)) [[likely]] {
    auto& items = recv.as_list().items;
    if (items.size() < kMaxListItems) [[likely]] {
      const Node* e = n->args[0];
      if constexpr (V == Opd::L)
        items.push_back(f.slots[e->slot]);
      else
        items.push_back(e->value);
      recv.as_list().grown();
      return Flow::Normal;
    }
  }
  return ex_add_stmt(s, st, f, give);
}

// `Length()` of a list (its count) or a text (its characters), as the
// built-in gives it: neither kind has members of its own to call instead.
// False for any other receiver.
// The text's count out of line, so that a list's stays as small.
__attribute__((noinline)) bool text_length(const XValue& r, XValue& out) {
  if (!r.is(XKind::String)) return false;
  out = XValue::integer(int64_t(r.string_obj()->char_count()));
  return true;
}

[[gnu::always_inline]] inline bool length_in_place(const XValue& r, XValue& out) {
  if (r.is(XKind::Index)) [[likely]] {
    out = XValue::integer(int64_t(r.as_list().items.size()));
    return true;
  }
  return text_length(r, out);
}

// `v.Length()` of a list or a text, counted in line (one in a local is not
// even copied); anything else goes the general way, the receiver evaluated once.
bool ev_call_length(S& s, const Node* n, Frame& f, XValue& out) {
  if (n->a->op == Op::Local && length_in_place(f.slots[n->a->slot], out)) return true;
  if (!stack_ok(s, n)) return false;
  XValue recv;
  if (!s.eval(n->a, f, recv)) return false;
  if (length_in_place(recv, out)) return true;
  return s.call_member_on(n, recv, f, out);
}

// `v.Has(k)` of an object and a STRING key, looked up in line (an object in
// a local is not even copied). An entry named Has that can be called, a key
// of another kind and a receiver of another kind go the general way, the
// receiver and the key evaluated once, in that order, as there.
__attribute__((noinline)) bool call_has_slow(S& s, const Node* n, Frame& f, XValue& out) {
  XValue held;
  const XValue* recv = &held;
  if (n->a->op == Op::Local) {
    recv = &f.slots[n->a->slot];
  } else if (!s.eval(n->a, f, held)) {
    return false;
  }
  if (!recv->is(XKind::Object)) {
    if (recv != &held) held = *recv;
    return s.call_member_on(n, held, f, out);
  }
  // Nothing the key runs can store into this frame: a local still holds the
  // object. A key in a local or constant is read where it lies.
  XValue key;
  const XValue* kp = in_place(n->args[0], f);
  if (!kp) {
    if (!s.eval(n->args[0], f, key)) return false;
    kp = &key;
  }
  XObject& o = recv->as_object();
  const ObjectEntry* own = o.find_at(*n->name, n->cache.object);
  const XKind k = own ? own->value.kind() : XKind::Null;
  if (kp->is(XKind::String) && k != XKind::Function && k != XKind::BoundMethod && k != XKind::Builtin) {
    out.set_boolean(o.find(*kp->string_obj()) != nullptr);
    return true;
  }
  if (recv != &held) held = *recv;
  ArgBuf args;
  args.push(kp == &key ? std::move(key) : *kp);
  return s.invoke_member(held, n, n->name->text, args.view(), n->line, out);
}

// A key read where it lies: a local, a constant, or a member of a local
// that its site already knows (`r.product`), which runs no code; null for
// anything else.
[[gnu::always_inline]] inline const XValue* key_in_place(const Node* k, Frame& f) {
  if (const XValue* p = in_place(k, f)) return p;
  if (k->op == Op::Member && !k->long_chain && k->a->op == Op::Local) return field_in_place(f.slots[k->sa], k);
  return nullptr;
}

// `t.Has(k)` with t an OBJECT read in place and k a text in a local, a
// constant or a member of a local: looked up in line, with no value held for
// either; false for anything else (a method of that name among the entries
// included), which the general way does.
[[gnu::always_inline]] inline bool has_in_line(const XValue& recv, const Node* n, Frame& f, XValue& out) {
  const XValue* kp = key_in_place(n->args[0], f);
  if (!recv.is(XKind::Object) || !kp || !kp->is(XKind::String)) return false;
  XObject& o = recv.as_object();
  // A record none of whose keys names a built-in method has no entry Has:
  // records of many layouts (each with keys of its own) skip the look-up.
  if (o.may_name_method()) {
    const ObjectEntry* own = o.find_at(*n->name, n->cache.object);
    const XKind k = own ? own->value.kind() : XKind::Null;
    if (k == XKind::Function || k == XKind::BoundMethod || k == XKind::Builtin) [[unlikely]]
      return false;
  }
  out.set_boolean(o.find(*kp->string_obj()) != nullptr);
  return true;
}

// `t.Has(k)` with t a local.
bool ev_call_has(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  if (n->a->op == Op::Local && has_in_line(f.slots[n->a->slot], n, f, out)) return true;
  return call_has_slow(s, n, f, out);
}

// `l.F.Has(k)` (`quest.goals.Has(what)`): the receiver is read where it lies
// in the record or instance, not copied out and let go.
bool ev_call_has_field(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  if (const XValue* r = field_in_place(f.slots[n->a->sa], n->a); r && has_in_line(*r, n, f, out)) return true;
  return call_has_slow(s, n, f, out);
}

// `l.F.Length()` with l a local: a list or a text in the field or entry is
// counted where it lies; anything else goes the general way.
bool ev_call_length_field(S& s, const Node* n, Frame& f, XValue& out) {
  if (const XValue* r = field_in_place(f.slots[n->a->sa], n->a); r && length_in_place(*r, out)) return true;
  return ev_call_length(s, n, f, out);
}

// `c.Length()` and `c.Has(k)` with c any other chain place_of finds (`Items`
// a field of THIS, `rows[y]`, `world.cells`): the receiver read where it
// lies, as in the two above.
bool ev_call_length_place(S& s, const Node* n, Frame& f, XValue& out) {
  if (const XValue* r = place_of(n->a, f); r && length_in_place(*r, out)) return true;
  return ev_call_length(s, n, f, out);
}

bool ev_call_has_place(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  if (const XValue* r = place_of(n->a, f); r && has_in_line(*r, n, f, out)) return true;
  return call_has_slow(s, n, f, out);
}

// Whether the built-in methods of `r` are what a member call on it may call:
// a text, list, VECTOR or OBJECT (an OBJECT's own entry of the name first).
[[gnu::always_inline]] inline bool has_builtins(const XValue& r) {
  const XKind k = r.kind();
  return k == XKind::String || k == XKind::Index || k == XKind::Vector || k == XKind::Object;
}

// The built-in method its site names, called on `r` (has_builtins) with its
// arguments made, as invoke_member calls it.
__attribute__((noinline)) bool call_builtin(S& s, const Node* n, const XValue& r, std::span<XValue> args,
                                            XValue& out) {
  if (r.is(XKind::Object)) return s.invoke_member(r, n, n->name->text, args, n->line, out);
  auto res = value_method(r, n->method, n->name->text, args, s.meter());
  if (!res) return s.fail(n->line, std::move(res.error()));
  out = std::move(*res);
  return true;
}

// A site that meets an instance calls methods of classes: from then on it is
// run by the handler of such calls, which gives the same for every receiver.
template <size_t N>
[[gnu::cold]] void to_method_calls(const Node* n) {
  const_cast<Node*>(n)->ev = ev_call_method<N>;
}

// `v.M(...)` with M a built-in method's name and N arguments: a receiver with
// built-ins (a local read where it lies) has its method called with the
// arguments in an array of their own, with no list of arguments and no look-up
// by name. Any other receiver (an instance, a module...) goes as a method call,
// the receiver evaluated once.

template <size_t N>
bool ev_call_builtin(S& s, const Node* n, Frame& f, XValue& out) {
  if (n->a->op == Op::Local && !has_builtins(f.slots[n->a->slot])) {
    if (f.slots[n->a->slot].is(XKind::Instance)) to_method_calls<N>(n);
    return ev_call_method<N>(s, n, f, out);
  }
  if (!stack_ok(s, n)) return false;
  XValue held(XValue::Unset{});
  if (n->a->op != Op::Local) {
    if (!s.eval(n->a, f, held)) return false;
    if (!has_builtins(held)) {
      if (held.is(XKind::Instance)) {
        to_method_calls<N>(n);
        Instance* inst = &held.as_instance();
        if (const Fn* m = method_at(s, n, inst)) return s.call_nodes_inline<N>(*m, inst, n, f, out);
      }
      return s.call_member_on(n, held, f, out);
    }
  }
  XValue args[N == 0 ? 1 : N];
  for (size_t i = 0; i < N; ++i) {
    const Node* a = n->args[i];
    if (const XValue* p = in_place(a, f))
      args[i] = *p;
    else if (!s.eval(a, f, args[i]))
      return false;
  }
  // Nothing an argument runs can store into this frame: a local still holds the receiver.
  const XValue& r = n->a->op == Op::Local ? f.slots[n->a->slot] : held;
  return call_builtin(s, n, r, std::span<XValue>(args, N), out);
}

// ev_call_builtin with a receiver place_of finds (`kinds[k].seasons`, a
// global) and arguments that are locals or constants: a text, list or VECTOR
// there is used where it lies, as nothing the call runs can store over it.
// Anything else goes as ev_call_builtin has it.
template <size_t N>
bool ev_call_builtin_place(S& s, const Node* n, Frame& f, XValue& out) {
  const XValue* r = place_of(n->a, f);
  if (!r || !has_builtins(*r) || r->is(XKind::Object)) return ev_call_builtin<N>(s, n, f, out);
  if (!stack_ok(s, n)) return false;
  XValue args[N == 0 ? 1 : N];
  for (size_t i = 0; i < N; ++i) args[i] = *in_place(n->args[i], f);
  return call_builtin(s, n, *r, std::span<XValue>(args, N), out);
}

// ---- values made by the expression ----

bool ev_list(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  std::vector<XValue> items;
  items.reserve(n->args.size());
  if (!s.eval_args(n->args, f, items)) return false;
  out = x_value_list(std::move(items));
  return true;
}

bool ev_object(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  auto o = XObject::make(n->args.size());
  o->reserve(n->args.size());
  // The literal's keys are the same each time, and so is the layout they
  // lead to: once met, it is taken whole, not found again key by key.
  ObjectSite& site = n->cache.object;
  XLayout* known = site.layout();
  for (size_t i = 0; i < n->args.size(); ++i) {
    XValue v;
    if (!s.eval(n->args[i], f, v)) return false;
    if (known)
      o->add_unlaid(n->keys[i], std::move(v));
    else
      o->add(n->keys[i], std::move(v));
  }
  if (known) {
    o->take_layout(known);
  } else if (XLayout* made = const_cast<XLayout*>(o->layout()); made && !site.layout()) {
    x_layout_retain(made);
    site.met = reinterpret_cast<uintptr_t>(made);
  }
  out = XValue::object(std::move(o));
  return true;
}

bool ev_new(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  // A class once found stays what its name means in this interpreter.
  MemberCache& c = n->cache;
  if (!c.keep && !s.lookup_class(n->name->text, n->line, c.keep)) return false;
  Ref<Class> cls = c.keep;
  return s.instantiate_with_nodes(cls, n, f, out);
}

bool ev_convert(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  if (n->args.size() == 1) {
    // One value: numbers and truth values are converted here, with no list
    // of arguments; the rest as convert_value does.
    XValue v(XValue::Unset{});
    if (!s.eval(n->args[0], f, v)) return false;
    switch (n->type.kind) {
      case TypeKind::Integer:
        if (v.is(XKind::Integer)) {
          out = std::move(v);
          return true;
        }
        if (v.is(XKind::Float)) {
          out.set_integer(saturating_int(v.as_float()));
          return true;
        }
        break;
      case TypeKind::Float:
        if (v.is_number()) {
          out.set_number(v.number_value());
          return true;
        }
        break;
      case TypeKind::Bool: out.set_boolean(is_truthy(v)); return true;
      default: break;
    }
    auto r = convert_value(n->type, std::span<XValue>(&v, 1), s.meter());
    if (!r) return s.fail(n->line, std::move(r.error()));
    out = std::move(*r);
    return true;
  }
  ArgBuf args;
  if (!s.eval_args(n->args, f, args)) return false;
  auto r = convert_value(n->type, args.view(), s.meter());
  if (!r) return s.fail(n->line, std::move(r.error()));
  out = std::move(*r);
  return true;
}

bool ev_spawn(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  ArgBuf args;
  if (!s.eval_args(n->args, f, args)) return false;
  auto r = s.host->spawn(args.view(), n->invoke);
  if (!r) return s.fail(n->line, fmt::format("{}: {}", n->invoke ? "INVOKE" : "INSTANTIATE", r.error()));
  out = std::move(*r);
  return true;
}

// ---- truth values ----

[[gnu::hot]] __attribute__((noinline)) bool tr_value(S& s, const Node* n, Frame& f, bool& out) {
  XValue v;
  if (!s.eval(n, f, v)) return false;
  out = is_truthy(v);
  return true;
}

// A constant as a condition: no copy of it is made.
bool tr_const(S&, const Node* n, Frame&, bool& out) {
  out = n->value.is(XKind::Bool) ? n->value.as_bool() : is_truthy(n->value);
  return true;
}

// A call of a name with N arguments as a condition (NEG: under NOT, whose
// stack check comes first): a BOOL result is tested here, anything else as
// tr_value tests it.
template <size_t N, bool NEG>
bool tr_call(S& s, const Node* n, Frame& f, bool& out) {
  if constexpr (NEG) {
    if (!stack_ok(s, n)) return false;
    n = n->a;
  }
  XValue v;
  if (!ev_call_name<N>(s, n, f, v)) return false;
  out = v.is(XKind::Bool) ? v.as_bool() : is_truthy(v);
  if constexpr (NEG) out = !out;
  return true;
}

template <bool NEG>
constexpr TruthFn call_truth_by_count[] = {tr_call<0, NEG>, tr_call<1, NEG>, tr_call<2, NEG>,
                                           tr_call<3, NEG>, tr_call<4, NEG>, tr_call<5, NEG>,
                                           tr_call<6, NEG>, tr_call<7, NEG>, tr_call<8, NEG>};

// tr_call for a call of a name with few enough arguments, else null.
TruthFn call_truth(const Node& call, bool neg) {
  if (call.op != Op::Call || call.long_chain || call.a->op != Op::Name) return nullptr;
  if (call.args.size() >= std::size(call_name_by_count)) return nullptr;
  return neg ? call_truth_by_count<true>[call.args.size()] : call_truth_by_count<false>[call.args.size()];
}

// An item, member or name (mode X) as a condition, read where it lies.
bool tr_item(S& s, const Node* n, Frame& f, bool& out) {
  if (const XValue* p = item_in_place(n, f)) {
    out = p->is(XKind::Bool) ? p->as_bool() : is_truthy(*p);
    return true;
  }
  return tr_value(s, n, f, out);
}


// The rest of the test of two operands found in place once compare_fast
// gave up on them.
template <BinaryOp OP>
[[gnu::noinline]] bool cmp_in_place_rest(S& s, const Node* n, Frame& f, bool& out, const XValue* lp,
                                         const XValue* rp) {
  if (floats_compare<OP>(*lp, *rp, out)) return true;
  return tr_value(s, n, f, out);
}

// The rest of tr_cmp's test of a computed value `l` against `r` (a local or
// constant), once they are not two INTEGERs.
template <BinaryOp OP>
[[gnu::noinline]] bool cmp_computed_rest(S& s, const Node* n, XValue& l, const XValue& r, bool& out) {
  if (compare_fast<OP>(l, r, out) || (kOrdering<OP> && floats_compare<OP>(l, r, out))) return true;
  XValue unused, v;
  if (!s.binary_values(n, &l, &r, l, unused, v)) return false;
  out = is_truthy(v);
  return true;
}

template <BinaryOp OP, Opd A, Opd B>
bool tr_cmp(S& s, const Node* n, Frame& f, bool& out) {
  if constexpr (A != Opd::E && B != Opd::E) {
    const XValue* lp = pure_a<A>(n, f);
    const XValue* rp = pure_b<B>(n, f);
    if ((A != Opd::X || lp) && (B != Opd::X || rp)) {
      if (compare_fast<OP>(*lp, *rp, out)) return true;
      if constexpr (kOrdering<OP>) return cmp_in_place_rest<OP>(s, n, f, out, lp, rp);
    }
    return tr_value(s, n, f, out);
  }
  if constexpr (A == Opd::E && (B == Opd::L || B == Opd::C)) {
    // A computed value (a call's result, a sum of members) against a local
    // or constant: two numbers of one kind are compared here, anything else
    // as below.
    if (!stack_ok(s, n)) return false;
    XValue l;
    if (!n->a->ev(s, n->a, f, l)) return false;
    const XValue& r = B == Opd::L ? f.slots[n->b->slot] : n->b->value;
    if (l.is(XKind::Integer) && r.is(XKind::Integer)) [[likely]] {
      out = int_compare<OP>(l.as_int(), r.as_int());
      return true;
    }
    if (l.is(XKind::Float) && r.is(XKind::Float)) {
      out = float_compare<OP>(l.as_float(), r.as_float());
      return true;
    }
    return cmp_computed_rest<OP>(s, n, l, r, out);
  }
  if (!stack_ok(s, n)) return false;
  XValue l, r;
  const XValue* lp = opd_left<A>(s, n->a, f, l);
  if (!lp) return false;
  const XValue* rp = opd<B>(s, n->b, f, r);
  if (!rp) return false;
  if (compare_fast<OP>(*lp, *rp, out)) return true;
  XValue v;
  if (!s.binary_values(n, lp, rp, l, r, v)) return false;
  out = is_truthy(v);
  return true;
}

// A side of tr_cmp_places: a local, a constant, or a chain of two links or
// more (E; see is_long_place).
template <Opd M>
[[gnu::always_inline]] inline const XValue* place_side(const Node* o, Frame& f) {
  if constexpr (M == Opd::L) return &f.slots[o->slot];
  else if constexpr (M == Opd::C) return &o->value;
  else return place_in_line(o, f);
}

// `c OP v`, `v OP c` or `c OP d` with c and d such chains and v a local or
// constant (`q.goals[k].have < q.goals[k].need`): both compared where they
// lie. Anything else goes as tr_cmp, which reads them again (that runs no
// code) and makes the errors; so does a stack tr_cmp would refuse.
template <BinaryOp OP, Opd A, Opd B>
bool tr_cmp_places(S& s, const Node* n, Frame& f, bool& out) {
  const XValue* lp = place_side<A>(n->a, f);
  const XValue* rp = place_side<B>(n->b, f);
  if (lp && rp && compare_fast<OP, false>(*lp, *rp, out) && !stack_nearly_full()) [[likely]]
    return true;
  return tr_cmp<OP, A, B>(s, n, f, out);
}

// The mode of tr_cmp that reads an operand a FloatFn reads as M.
constexpr Opd opd_of(Fo m) {
  return m == Fo::L ? Opd::L : m == Fo::C ? Opd::C : m == Fo::E || m == Fo::P ? Opd::E : Opd::X;
}

// Whether a side of tr_cmp_floats is still worth asking for a FLOAT: an
// operator whose tree has given INTEGERs (or nothing) often is not, nor the
// end of a chain that has held no number often (a text, say).
template <Fo M>
[[gnu::always_inline]] inline bool float_side_asked(const Node* o) {
  return (M != Fo::E && M != Fo::P) || o->float_misses < kTreeMisses;
}

// A side of tr_cmp_floats: an operator's FLOAT, a miss counted when it gives
// none, or a leaf's number where it lies. Not tree_float: float_side_asked
// has tested the misses already, and testing them again shows (bullets +0.2 %).
template <Fo M>
[[gnu::always_inline]] inline bool float_cmp_side(const Node* o, Frame& f, double& out, bool& is_int) {
  if constexpr (M == Fo::E) {
    is_int = false;
    if (o->fv(o, f, out)) [[likely]]
      return true;
    ++o->float_misses;
    return false;
  } else if constexpr (M == Fo::P) {
    if (float_side<M>(o, f, out, is_int)) [[likely]]
      return true;
    ++o->float_misses;
    return false;
  } else {
    return float_side<M>(o, f, out, is_int);
  }
}

// `a OP b` with an operator of FLOAT arithmetic on a side (`x - r <= cam.W`,
// `d * d < r * r`) and a number on the other: both worked out where they lie
// and compared as floats, an INTEGER leaf as its float in an ordering (as
// the operators compare them). Anything else (an operator of INTEGERs, an
// equality with an INTEGER, texts) goes as tr_cmp, which works the sides
// out again: they run no code.
template <BinaryOp OP, Fo A, Fo B>
bool tr_cmp_floats(S& s, const Node* n, Frame& f, bool& out) {
  // Ends of chains that hold INTEGERs are still compared where they lie.
  constexpr auto leaf_or_place = [](Fo m) { return m == Fo::L || m == Fo::C || m == Fo::P; };
  constexpr bool kPlaces = (A == Fo::P || B == Fo::P) && leaf_or_place(A) && leaf_or_place(B);
  constexpr TruthFn general = kPlaces ? tr_cmp_places<OP, opd_of(A), opd_of(B)> : tr_cmp<OP, opd_of(A), opd_of(B)>;
  if (!float_side_asked<A>(n->a) || !float_side_asked<B>(n->b)) [[unlikely]] {
    // Its operators give INTEGERs: the record is the general handler's from
    // now on (both give the same).
    const_cast<Node*>(n)->tr = general;
    return general(s, n, f, out);
  }
  double x, y;
  bool xi, yi;
  if (float_cmp_side<A>(n->a, f, x, xi) && float_cmp_side<B>(n->b, f, y, yi)) [[likely]] {
    if (kOrdering<OP> ? !(xi && yi) : !(xi || yi)) [[likely]] {
      out = float_compare<OP>(x, y);
      return true;
    }
    // Two INTEGERs (ends of chains both) compare as INTEGERs, on the general
    // path; an end of a chain that keeps holding one is left to it.
    if constexpr (A == Fo::P) ++n->a->float_misses;
    if constexpr (B == Fo::P) ++n->b->float_misses;
  }
  return general(s, n, f, out);
}

// The item `o` names when it is `l.F[k]` (l a local, k a local or constant)
// and there: a list's item at an INTEGER index in range, or an object's
// entry at a text key (NULL when it has none); null for anything else.
[[gnu::always_inline]] inline const XValue* field_item_in_place(const Node* o, Frame& f) {
  const XValue* t = field_in_place(f.slots[o->a->sa], o->a);
  if (!t) return nullptr;
  const XValue& i = o->b->op == Op::Local ? f.slots[o->sb] : o->b->value;
  if (t->is(XKind::Index) && i.is(XKind::Integer)) {
    const auto& items = t->as_list().items;
    const uint64_t k = uint64_t(i.as_int());  // a negative index is out of range here
    return k < items.size() ? &items[size_t(k)] : nullptr;
  }
  if (t->is(XKind::Object) && i.is(XKind::String)) return object_item(*t, i);
  return nullptr;
}

// `l.F[k] OP v` (RIGHT: `v OP l.F[k]`) for OP of arithmetic, with v read in
// place: two numbers worked out where they lie. Anything else goes as
// ev_bin, which reads them again (that runs no code) and makes the errors.
template <BinaryOp OP, bool RIGHT, Opd M>
bool ev_bin_field_item(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;  // as ev_bin checks first
  const XValue* fp = field_item_in_place(RIGHT ? n->b : n->a, f);
  const XValue* vp = RIGHT ? pure_a<M>(n, f) : pure_b<M>(n, f);
  if (fp && (M != Opd::X || vp)) [[likely]] {
    const XValue& l = RIGHT ? *vp : *fp;
    const XValue& r = RIGHT ? *fp : *vp;
    if (numbers_fast(OP, l, r, out)) return true;
  }
  if constexpr (RIGHT) return ev_bin<OP, M, Opd::E>(s, n, f, out);
  else return ev_bin<OP, Opd::E, M>(s, n, f, out);
}

// `l.F[k] OP v` (RIGHT: `v OP l.F[k]`) with v read in place: both compared
// where they lie, not copied out first. Anything else goes as tr_cmp, which
// reads them again (that runs no code) and makes the errors.
template <BinaryOp OP, bool RIGHT, Opd M>
bool tr_cmp_field_item(S& s, const Node* n, Frame& f, bool& out) {
  if (!stack_ok(s, n)) return false;  // as tr_cmp checks first
  const XValue* fp = field_item_in_place(RIGHT ? n->b : n->a, f);
  const XValue* vp = RIGHT ? pure_a<M>(n, f) : pure_b<M>(n, f);
  if (fp && (M != Opd::X || vp) && compare_fast<OP>(RIGHT ? *vp : *fp, RIGHT ? *fp : *vp, out)) [[likely]]
    return true;
  if constexpr (RIGHT) return tr_cmp<OP, M, Opd::E>(s, n, f, out);
  else return tr_cmp<OP, Opd::E, M>(s, n, f, out);
}

// `i OP l.Length()` (or the count on the left) with i a local or a constant
// and l a local: a list's count is compared where it lies, as a loop over a
// list asks every time round. Anything else goes as tr_cmp, which counts the
// same way when it gets there.
// RIGHT: the count is the right operand; M: the mode of the other one.
template <BinaryOp OP, bool RIGHT, Opd M>
bool tr_cmp_count(S& s, const Node* n, Frame& f, bool& out) {
  const XValue& list = f.slots[(RIGHT ? n->b : n->a)->a->slot];
  const XValue& v = RIGHT ? *pure_a<M>(n, f) : *pure_b<M>(n, f);
  if (list.is(XKind::Index) && v.is(XKind::Integer) && !stack_nearly_full()) [[likely]] {
    const int64_t count = int64_t(list.as_list().items.size());
    out = RIGHT ? int_compare<OP>(v.as_int(), count) : int_compare<OP>(count, v.as_int());
    return true;
  }
  if constexpr (RIGHT) return tr_cmp<OP, M, Opd::E>(s, n, f, out);
  else return tr_cmp<OP, Opd::E, M>(s, n, f, out);
}

// The INTEGER a local, a constant or a sum of them (see is_pure_sum) gives,
// as its operator would make it; false for anything else.
// INNER: the operator of a flat sum when known, else kAnyOp.
template <bool SUM, BinaryOp INNER = kAnyOp>
[[gnu::always_inline]] inline bool int_operand(const Node* e, Frame& f, int64_t& out) {
  if constexpr (!SUM) {
    return int_leaf(e, f, out);
  } else {
    if (INNER == kAnyOp && e->nested) [[unlikely]]
      return int_sum(e, f, out);
    const XValue& x = e->a->op == Op::Local ? f.slots[e->sa] : e->a->value;
    const XValue& y = e->b->op == Op::Local ? f.slots[e->sb] : e->b->value;
    if (!x.is(XKind::Integer) || !y.is(XKind::Integer)) return false;
    if constexpr (INNER == kAnyOp)
      return int_apply(e->bin, x.as_int(), y.as_int(), out);
    else
      return int_op<INNER>(x.as_int(), y.as_int(), out);
  }
}

// The comparison of two numbers each worked out on the kinds of its own
// operands (see num_apply), as the operators compare them: two INTEGERs as
// INTEGERs, an ordering with a FLOAT as floats, an equality of two FLOATs as
// floats; false for anything else (an equality of an INTEGER with a FLOAT is
// left to the general path).
template <BinaryOp OP>
[[gnu::always_inline]] inline bool num_compare(const Num& a, const Num& b, bool& out) {
  if (a.is_int && b.is_int) {
    out = int_compare<OP, false>(a.i, b.i);
    return true;
  }
  if (!kOrdering<OP> && (a.is_int || b.is_int)) return false;
  out = float_compare<OP>(a.as_double(), b.as_double());
  return true;
}

// What a comparison of sums (see tr_cmp_sums) gives once its sides are not
// both INTEGERs (`x + r >= 0.0` of FLOATs): the numbers worked out where
// they lie and compared; anything else (texts, a division by zero) is
// evaluated the general way (the sums run no code).
// INNER as for tr_cmp_sums: a flat sum of two FLOATs by a known operator
// is worked out with no operator or kind to ask.
template <bool SUM, BinaryOp INNER>
[[gnu::always_inline]] inline bool num_operand(const Node* e, Frame& f, Num& out) {
  if constexpr (!SUM) {
    return num_leaf(e, f, out);
  } else {
    if constexpr (INNER != kAnyOp && INNER != BinaryOp::Modulo) {
      const XValue& x = e->a->op == Op::Local ? f.slots[e->sa] : e->a->value;
      const XValue& y = e->b->op == Op::Local ? f.slots[e->sb] : e->b->value;
      if (x.is(XKind::Float) && y.is(XKind::Float)) [[likely]] {
        out.is_int = false;
        out.d = float_of<INNER>(x.as_float(), y.as_float());
        return true;
      }
    }
    return num_sum(e, f, out);
  }
}

template <BinaryOp OP, bool SA, bool SB, BinaryOp INNER>
[[gnu::always_inline]] inline bool cmp_sums_of_numbers(const Node* n, Frame& f, bool& out) {
  Num a, b;
  return num_operand<SA, INNER>(n->a, f, a) && num_operand<SB, INNER>(n->b, f, b) && num_compare<OP>(a, b, out);
}

// A side of a comparison of sums as a number where that calls nothing and
// takes few registers: a leaf, or a flat sum of two FLOATs by a known
// operator; false for the rest (cmp_sums_of_numbers works it out).
template <bool SUM, BinaryOp INNER>
[[gnu::always_inline]] inline bool flat_num_operand(const Node* e, Frame& f, Num& out) {
  if constexpr (!SUM) {
    return num_leaf(e, f, out);
  } else if constexpr (INNER == kAnyOp || INNER == BinaryOp::Modulo) {
    return false;
  } else {
    const XValue& x = e->a->op == Op::Local ? f.slots[e->sa] : e->a->value;
    const XValue& y = e->b->op == Op::Local ? f.slots[e->sb] : e->b->value;
    if (!x.is(XKind::Float) || !y.is(XKind::Float)) return false;
    out.is_int = false;
    out.d = float_of<INNER>(x.as_float(), y.as_float());
    return true;
  }
}

// Flat sums of FLOATs (`x + r >= 0.0`) compared where that calls nothing, so
// the rests below need no machine frame on that path; false, `out` as it
// was, for what cmp_sums_of_numbers or the general way works out.
template <BinaryOp OP, bool SA, bool SB, BinaryOp INNER>
[[gnu::always_inline]] inline bool cmp_flat_float_sums(const Node* n, Frame& f, bool& out) {
  if constexpr (INNER != kAnyOp && INNER != BinaryOp::Modulo) {
    Num a, b;
    return flat_num_operand<SA, INNER>(n->a, f, a) && flat_num_operand<SB, INNER>(n->b, f, b) &&
           num_compare<OP>(a, b, out);
  }
  return false;
}

// The rest of tr_cmp_sums and ev_cmp_sums once their sides are not both
// INTEGERs: out of line, one call in the place of the general one, so that
// their INTEGER paths stay as small; what cmp_flat_float_sums leaves goes on
// to their general halves.
template <BinaryOp OP, bool SA, bool SB, BinaryOp INNER>
__attribute__((noinline)) bool tr_cmp_sums_general(S& s, const Node* n, Frame& f, bool& out) {
  if (cmp_sums_of_numbers<OP, SA, SB, INNER>(n, f, out)) return true;
  return tr_value(s, n, f, out);
}

template <BinaryOp OP, bool SA, bool SB, BinaryOp INNER>
__attribute__((noinline)) bool tr_cmp_sums_rest(S& s, const Node* n, Frame& f, bool& out) {
  if (cmp_flat_float_sums<OP, SA, SB, INNER>(n, f, out)) [[likely]]
    return true;
  return tr_cmp_sums_general<OP, SA, SB, INNER>(s, n, f, out);
}

template <BinaryOp OP, bool SA, bool SB, BinaryOp INNER>
__attribute__((noinline)) bool ev_cmp_sums_general(S& s, const Node* n, Frame& f, XValue& out) {
  if (bool v; cmp_sums_of_numbers<OP, SA, SB, INNER>(n, f, v)) {
    out.set_boolean(v);
    return true;
  }
  return sum_general(s, n, f, out);
}

template <BinaryOp OP, bool SA, bool SB, BinaryOp INNER>
__attribute__((noinline)) bool ev_cmp_sums_rest(S& s, const Node* n, Frame& f, XValue& out) {
  // An `out` that holds a heap object is let go of by the general half.
  if (bool v; !out.heap() && cmp_flat_float_sums<OP, SA, SB, INNER>(n, f, v)) [[likely]] {
    out.copy_plain(XValue::boolean(v));
    return true;
  }
  return ev_cmp_sums_general<OP, SA, SB, INNER>(s, n, f, out);
}

// A comparison whose sides are locals, constants or sums of them, at least
// one a sum (`x + 1 < w`), worked out in line on INTEGERs; other numbers out
// of line (see cmp_sums_of_numbers), anything else the general way.
// INNER: the operator of the one sum when it is flat and known, else kAnyOp.
// In line where an IF or a LOOP runs it (see ex_if_on, ex_loop_on).
template <BinaryOp OP, bool SA, bool SB, BinaryOp INNER = kAnyOp>
[[gnu::always_inline]] inline bool tr_cmp_sums(S& s, const Node* n, Frame& f, bool& out) {
  int64_t a, b;
  if (int_operand<SA, INNER>(n->a, f, a) && int_operand<SB, INNER>(n->b, f, b)) {
    out = int_compare<OP>(a, b);
    return true;
  }
  return tr_cmp_sums_rest<OP, SA, SB, INNER>(s, n, f, out);
}

// The same comparison as a value (`flags[k]: n % 3 != 0`): its BOOL in line;
// other numbers as above, anything else the general way.
template <BinaryOp OP, bool SA, bool SB, BinaryOp INNER = kAnyOp>
bool ev_cmp_sums(S& s, const Node* n, Frame& f, XValue& out) {
  int64_t a, b;
  if (int_operand<SA, INNER>(n->a, f, a) && int_operand<SB, INNER>(n->b, f, b)) {
    out.set_boolean(int_compare<OP, false>(a, b));
    return true;
  }
  return ev_cmp_sums_rest<OP, SA, SB, INNER>(s, n, f, out);
}

// `list[i] OP v` (i a local or constant, or a sum of them; v a local or
// constant) as a condition: the item is found without asking what kind of
// item record it is. Anything else is evaluated the general way.
// `table[key] OP v` shares the shape: an OBJECT's entry under a text key is
// read in place too, not evaluated twice by the general path. Out of line, so
// that the list's path stays a leaf.
template <BinaryOp OP, Opd B>
__attribute__((noinline)) bool tr_cmp_entry(S& s, const Node* n, Frame& f, bool& out) {
  const XValue& t = f.slots[n->a->sa];
  const XValue& key = n->a->b->op == Op::Local ? f.slots[n->a->b->slot] : n->a->b->value;
  if (!key.is(XKind::String)) return tr_value(s, n, f, out);
  const XValue& l = *object_item(t, key);
  if (compare_fast<OP>(l, *pure_b<B>(n, f), out)) return true;
  if constexpr (kOrdering<OP>) return cmp_in_place_rest<OP>(s, n, f, out, &l, pure_b<B>(n, f));
  return tr_value(s, n, f, out);
}

// The rest of tr_cmp_list_item for two texts found in place.
template <BinaryOp OP>
__attribute__((noinline)) bool tr_cmp_item_texts(S& s, const Node* n, Frame& f, const XValue& l, const XValue& r,
                                                 bool& out) {
  if (compare_fast<OP>(l, r, out)) return true;
  return tr_value(s, n, f, out);
}

template <BinaryOp OP, Ix IX, Opd B>
bool tr_cmp_list_item(S& s, const Node* n, Frame& f, bool& out) {
  const Node* item = n->a;
  const XValue* lp = list_item<IX>(f.slots[item->sa], item->b, f);
  if (lp) [[likely]] {
    const XValue& r = *pure_b<B>(n, f);
    if (compare_fast<OP, false>(*lp, r, out)) return true;
    if (both_texts(lp, &r)) return tr_cmp_item_texts<OP>(s, n, f, *lp, r, out);
  } else if constexpr (IX == Ix::At) {
    if (f.slots[item->sa].is(XKind::Object)) return tr_cmp_entry<OP, B>(s, n, f, out);
  }
  return tr_value(s, n, f, out);
}

// `g[y][x] OP v` (see is_grid_cell; v a local or constant) as a condition:
// the cell is found as ev_grid_cell finds it and compared where it lies.
// Anything else is evaluated the general way.
template <BinaryOp OP, Opd B>
bool tr_cmp_cell(S& s, const Node* n, Frame& f, bool& out) {
  const XValue* lp = grid_cell_in_place(n->a, f);
  if (lp) [[likely]] {
    const XValue& r = *pure_b<B>(n, f);
    if (compare_fast<OP, false>(*lp, r, out)) return true;
    if (both_texts(lp, &r)) return tr_cmp_item_texts<OP>(s, n, f, *lp, r, out);
  }
  return tr_value(s, n, f, out);
}

// A BOOL read where it lies (`In`) as a condition; anything else by `Slow`.
template <const XValue* (*In)(const Node*, Frame&), TruthFn Slow>
[[gnu::always_inline]] inline bool tr_in_place(S& s, const Node* n, Frame& f, bool& out) {
  const XValue* p = In(n, f);
  if (p && p->is(XKind::Bool)) {
    out = p->as_bool();
    return true;
  }
  return Slow(s, n, f, out);
}

// `g[y][x]` (see is_grid_cell) as a condition, and NOT of it below: a BOOL
// cell read where it lies; anything else as tr_item and tr_not.
bool tr_cell(S& s, const Node* n, Frame& f, bool& out) { return tr_in_place<grid_cell_in_place, tr_item>(s, n, f, out); }

// The member `n` (`local.F`) names, when the local holds an instance whose
// class the record's cache knows, or an OBJECT; null for anything else.
[[gnu::always_inline]] inline const XValue* cached_member(const Node* n, Frame& f) {
  return field_in_place(f.slots[n->sa], n);
}

__attribute__((noinline)) bool tr_field_slow(S& s, const Node* n, Frame& f, bool& out) {
  return tr_in_place<cached_member, tr_item>(s, n, f, out);
}

// `local.F` as a condition: a BOOL field read where it lies; anything else as tr_item.
bool tr_field(S& s, const Node* n, Frame& f, bool& out) {
  const XValue* p = known_member(n, f);
  if (p && p->is(XKind::Bool)) [[likely]] {
    out = p->as_bool();
    return true;
  }
  return tr_field_slow(s, n, f, out);
}

// `local.F OP v` (v a local or constant) as a condition: the field is found
// without asking what kind of item record it is. Anything else is evaluated
// the general way.
template <BinaryOp OP, Opd B>
__attribute__((noinline)) bool tr_cmp_field_slow(S& s, const Node* n, Frame& f, bool& out) {
  const XValue* lp = cached_member(n->a, f);
  if (lp) {
    if (compare_fast<OP>(*lp, *pure_b<B>(n, f), out)) return true;
    if constexpr (kOrdering<OP>) return cmp_in_place_rest<OP>(s, n, f, out, lp, pure_b<B>(n, f));
  }
  return tr_value(s, n, f, out);
}

template <BinaryOp OP, Opd B>
bool tr_cmp_field(S& s, const Node* n, Frame& f, bool& out) {
  const XValue* lp = known_member(n->a, f);
  if (lp && compare_fast<OP>(*lp, *pure_b<B>(n, f), out)) [[likely]]
    return true;
  return tr_cmp_field_slow<OP, B>(s, n, f, out);
}

// `G OP v`, `v OP G` or `G OP H` (G and H names, v a local or constant; X
// the mode of a name): globals their sites keep read where they lie and
// compared with no call. Anything else goes as tr_cmp, which reads them again
// (that runs no code) and makes the errors.
template <BinaryOp OP, Opd A, Opd B>
bool tr_cmp_name(S& s, const Node* n, Frame& f, bool& out) {
  const XValue* lp = A == Opd::X ? name_in_place(n->a, f) : pure_a<A>(n, f);
  const XValue* rp = B == Opd::X ? name_in_place(n->b, f) : pure_b<B>(n, f);
  if (lp && rp && compare_fast<OP, false>(*lp, *rp, out)) [[likely]]
    return true;
  return tr_cmp<OP, A, B>(s, n, f, out);
}

bool tr_not(S& s, const Node* n, Frame& f, bool& out) {
  if (!stack_ok(s, n)) return false;
  bool v;
  if (!s.truth(n->a, f, v)) return false;
  out = !v;
  return true;
}

// `NOT item` (mode X) and `NOT local.F`: a BOOL read where it lies (`In`),
// anything else as tr_not over the operand's own test (`Slow`).
template <const XValue* (*In)(const Node*, Frame&), TruthFn Slow>
bool tr_not_in_place(S& s, const Node* n, Frame& f, bool& out) {
  if (!stack_ok(s, n)) return false;
  const XValue* p = In(n->a, f);
  if (p && p->is(XKind::Bool)) [[likely]] {
    out = !p->as_bool();
    return true;
  }
  bool v;
  if (!Slow(s, n->a, f, v)) return false;
  out = !v;
  return true;
}
constexpr TruthFn tr_not_item = tr_not_in_place<item_in_place, tr_item>;
constexpr TruthFn tr_not_cell = tr_not_in_place<grid_cell_in_place, tr_item>;
constexpr TruthFn tr_not_field = tr_not_in_place<known_member, tr_field_slow>;

// A place chain of two links or more (see is_place_chain: `l[i].done`,
// `a.b.c`) as a condition, and NOT of it: a BOOL read where it lies;
// anything else as tr_value evaluates it (the read in place runs no code).
bool tr_chain(S& s, const Node* n, Frame& f, bool& out) { return tr_in_place<place_in_line, tr_value>(s, n, f, out); }
constexpr TruthFn tr_not_chain = tr_not_in_place<place_in_line, tr_value>;

// Whether `n` is such a chain.
bool is_long_place(const Node& n) {
  const auto link = [](const Node& e) { return (e.op == Op::Member || e.op == Op::Index) && !e.long_chain; };
  return link(n) && link(*n.a) && is_place_chain(&n);
}

// tr_cmp_places for a comparison it takes, else null.
TruthFn cmp_places_handler(const Node& n) {
  const bool pa = is_long_place(*n.a), pb = is_long_place(*n.b);
  const Opd a = pa ? Opd::E : mode_of(n.a), b = pb ? Opd::E : mode_of(n.b);
  if (!(pa || pb) || (!pa && a == Opd::E) || (!pb && b == Opd::E)) return nullptr;
  return by_comparison<TruthFn>(n.bin, nullptr, [&](auto k) -> TruthFn {
    constexpr BinaryOp OP = decltype(k)::value;
    if (a == Opd::E && b == Opd::E) return tr_cmp_places<OP, Opd::E, Opd::E>;
    if (a == Opd::E) return b == Opd::L ? tr_cmp_places<OP, Opd::E, Opd::L> : tr_cmp_places<OP, Opd::E, Opd::C>;
    return a == Opd::L ? tr_cmp_places<OP, Opd::L, Opd::E> : tr_cmp_places<OP, Opd::C, Opd::E>;
  });
}

// `NOT list[i]` with the list in a local and the index of shape IX: the item
// is found as list_item finds it, with no question of what kind of record it
// is or, for `c - w`, of its operator. Anything else as tr_not_item.
template <Ix IX>
bool tr_not_list_item(S& s, const Node* n, Frame& f, bool& out) {
  if (!stack_ok(s, n)) return false;
  const Node* item = n->a;
  const XValue* p = list_item<IX>(f.slots[item->sa], item->b, f);
  if (p && p->is(XKind::Bool)) [[likely]] {
    out = !p->as_bool();
    return true;
  }
  bool v;
  if (!tr_item(s, item, f, v)) return false;
  out = !v;
  return true;
}

// tr_not_item, or tr_not_list_item for the shape of a list item's index.
TruthFn not_item_handler(const Node& item) {
  if (!is_item(&item)) return tr_not_item;
  switch (flat_index_shape(item.b)) {
    case Ix::At: return tr_not_list_item<Ix::At>;
    case Ix::Step: return tr_not_list_item<Ix::Step>;
    case Ix::Plus: return tr_not_list_item<Ix::Plus>;
    case Ix::Minus: return tr_not_list_item<Ix::Minus>;
    case Ix::Sum: return tr_not_list_item<Ix::Sum>;
  }
  return tr_not_item;
}

bool tr_and(S& s, const Node* n, Frame& f, bool& out) {
  if (!stack_ok(s, n)) return false;
  if (!s.truth(n->a, f, out)) return false;
  return !out || s.truth(n->b, f, out);
}

bool tr_or(S& s, const Node* n, Frame& f, bool& out) {
  if (!stack_ok(s, n)) return false;
  if (!s.truth(n->a, f, out)) return false;
  return out || s.truth(n->b, f, out);
}

// `a AND b AND c ...` (OR: ANY true) with its operands in `args`, in order:
// tested in one loop until one decides.
template <bool ANY>
[[gnu::always_inline]] inline bool joined_truth(S& s, const Node* n, Frame& f, bool& out) {
  for (const Node* c : n->args) {
    if (!c->tr(s, c, f, out)) return false;
    if (out == ANY) return true;
  }
  return true;
}

// In line where a LOOP runs it (see ex_loop_on).
template <bool ANY>
[[gnu::always_inline]] inline bool tr_joined(S& s, const Node* n, Frame& f, bool& out) {
  if (!stack_ok(s, n)) return false;
  return joined_truth<ANY>(s, n, f, out);
}

// An AND led by a comparison of locals or constants (`i < n AND ...`): that
// one is compared in line, anything it does not decide by its handler.
// In line where a LOOP runs it (see ex_loop_on); an AND of two, the most
// common, hands its second operand to that one's handler with no loop.
template <BinaryOp OP, Opd A, Opd B>
[[gnu::always_inline]] inline bool tr_and_cmp(S& s, const Node* n, Frame& f, bool& out) {
  if (!stack_ok(s, n)) return false;
  const Node* const* it = n->args.data();
  const Node* first = *it;
  if (!compare_fast<OP>(ref_a<A>(first, f), ref_b<B>(first, f), out)) [[unlikely]]
    if (!first->tr(s, first, f, out)) return false;
  if (!out) return true;
  const size_t count = n->args.size();
  if (count == 2) return it[1]->tr(s, it[1], f, out);
  for (const Node* const* end = it + count; ++it != end;) {
    const Node* e = *it;
    if (!e->tr(s, e, f, out)) return false;
    if (!out) return true;
  }
  return true;
}

// The outcomes (less, equal, greater: bits 0-2) a comparison holds for, and
// bit 3 for the two that test equality, which INTEGERs past 2^53 decide on
// their floats.
constexpr uint8_t kEqualOp = 8;
[[gnu::always_inline]] inline uint8_t outcomes(BinaryOp op) {
  using B = BinaryOp;
  switch (op) {
    case B::Less: return 1;
    case B::Equal: return 2 | kEqualOp;
    case B::Greater: return 4;
    case B::LessEqual: return 3;
    case B::GreaterEqual: return 6;
    default: return 5 | kEqualOp;
  }
}

// Whether every operand of the AND `n` compares two locals or INTEGER
// constants (a text or FLOAT constant is never compared in line).
bool all_cmps(const Node& n) {
  const auto side = [](const Node* e) {
    return e->op == Op::Local || (e->op == Op::Const && e->value.is(XKind::Integer));
  };
  for (const Node* c : n.args)
    if (c->op != Op::Bin || c->long_chain || !by_comparison<bool>(c->bin, false, [](auto) { return true; }) ||
        !side(c->a) || !side(c->b))
      return false;
  return true;
}

// tr_and_cmp for an AND whose first operand it takes, else null.
TruthFn and_cmp_handler(const Node& n) {
  const Node& first = *n.args.front();
  if (first.op != Op::Bin || first.long_chain) return nullptr;
  const Opd a = mode_of(first.a), b = mode_of(first.b);
  return by_comparison<TruthFn>(first.bin, nullptr, [&](auto k) -> TruthFn {
    constexpr BinaryOp OP = decltype(k)::value;
    if (a == Opd::L && b == Opd::L) return tr_and_cmp<OP, Opd::L, Opd::L>;
    if (a == Opd::L && b == Opd::C) return tr_and_cmp<OP, Opd::L, Opd::C>;
    return nullptr;
  });
}

// Whether `n` is an AND (ANY false) or OR chain whose operands are gathered
// in `args` (tested by tr_joined, or tr_and_cmp).
template <bool ANY>
bool is_joined(const Node& n) {
  return n.op == (ANY ? Op::Or : Op::And) && !n.long_chain;
}

// Gathers the operands of an AND or OR chain into `n.args` (the inner link
// has gathered its own).
void join_operands(Node& n) {
  if (n.a->op == n.op && !n.a->long_chain) n.args = n.a->args;
  else n.args = {n.a};
  n.args.push_back(n.b);
}

// ---- LOOP over a comparison ----

// The slots of a frame never move while it runs, so the loops below keep
// their operands' addresses instead of reading them again past every call.
// An item in place (mode X) is found again each pass, as the list may change.
template <Opd M>
struct Held {
  const XValue* p;
  const Node* item;
  Held(const Node* n, Frame& f) : p(M == Opd::L ? &f.slots[n->slot] : M == Opd::C ? &n->value : nullptr), item(n) {}
  [[gnu::always_inline]] const XValue* get(Frame& f) const {
    if constexpr (M == Opd::X) return item_in_place(item, f);
    else return p;
  }
};

// An item in place: the container and the index stay in their slots.
template <>
struct Held<Opd::X> {
  const XValue* t;
  const XValue* index;  // null for a member, a name, a cell or an index worked out
  const Node* item;
  Held(const Node* n, Frame& f)
      : t(n->op == Op::Name ? nullptr : &f.slots[n->sa]),
        index(n->op != Op::Index || n->nested || n->b->op == Op::Bin ? nullptr
              : n->b->op == Op::Local                  ? &f.slots[n->sb]
                                                       : &n->b->value),
        item(n) {}
  [[gnu::always_inline]] const XValue* get(Frame& f) const {
    if (!index) return item_in_place(item, f);
    if (t->is(XKind::Index) && index->is(XKind::Integer)) {
      const auto& items = t->as_list().items;
      const uint64_t k = uint64_t(index->as_int());  // a negative index is out of range here
      return k < items.size() ? &items[size_t(k)] : nullptr;
    }
    if (t->is(XKind::Object) && index->is(XKind::String)) return object_item(*t, *index);
    return nullptr;
  }
};

// What the body of a LOOP is: any block, one that declares variables (let go
// of at the end of each round), the single statement `local: local +
// constant` (or minus), the step of a scanning loop, run in line when the
// value is an integer, or a flat block: statements that all have a short way
// (see FlatFn) and declare nothing.
enum class Body : uint8_t { Any, Declares, Add, Sub, Flat };

// The rest of a flat round from statement k on, once k's values need its
// handler: k's step is counted, the rest go as run_block runs them.
__attribute__((noinline)) Flow flat_rest(S& s, const SNode* const* run, size_t n, size_t k, Frame& f,
                                         XValue& give) {
  Flow fl = run[k]->ex(s, run[k], f, give);
  for (size_t i = k + 1; fl == Flow::Normal && i < n; ++i) fl = s.exec(run[i], f, give);
  return fl;
}

template <BinaryOp OP, Opd A, Opd B>
Flow ex_loop_flat(S& s, const SNode* st, Frame& f, XValue& give);

// A round of a LOOP whose body is the one statement `i: i + k` (or minus,
// see Body), `one`, from i's slot `from` into its slot `to`: the round's step
// and its statement's are counted together when both fit and no collection
// is due (one that fails stops the round at its step), and an INTEGER is
// stepped in line. False when the round failed.
template <Body BODY>
[[gnu::always_inline]] inline bool step_round(S& s, const SNode* st, const SNode* one, const XValue* from, XValue* to,
                                              uint64_t delta, Frame& f, XValue& give) {
  static_assert(BODY == Body::Add || BODY == Body::Sub);
  if (s.steps < s.step_budget && s.step_budget - s.steps >= 2 && !t_x_collection_due) [[likely]] {
    s.steps += 2;
  } else {
    if (!s.count_round(st->line)) return false;
    if (++s.steps > s.step_budget) return s.fail_budget(one->line);
  }
  if (from->is(XKind::Integer)) {
    const uint64_t v = uint64_t(from->as_int());
    to->set_integer(int64_t(BODY == Body::Add ? v + delta : v - delta));
    return true;
  }
  return one->ex(s, one, f, give) != Flow::Error;
}

// The condition tested in line: two integers in place need no call.
template <BinaryOp OP, Opd A, Opd B, Body BODY>
Flow ex_loop_cmp(S& s, const SNode* st, Frame& f, XValue& give) {
  static_assert(A != Opd::E && B != Opd::E);
  if constexpr (BODY == Body::Flat) return ex_loop_flat<OP, A, B>(s, st, f, give);
  const Node* c = st->expr;
  const Held<A> ha(c->a, f);
  const Held<B> hb(c->b, f);
  constexpr bool kStep = BODY == Body::Add || BODY == Body::Sub;
  const SNode* one = !kStep ? nullptr : st->body->stmts.front();
  const XValue* from = !kStep ? nullptr : &f.slots[one->expr->sa];
  XValue* to = !kStep ? nullptr : &f.slots[one->slot];
  const uint64_t delta = !kStep ? 0 : uint64_t(one->expr->b->value.as_int());
  for (;;) {
    bool go;
    const XValue* lp = ha.get(f);
    const XValue* rp = hb.get(f);
    if ((A != Opd::X || lp) && (B != Opd::X || rp) && compare_fast<OP>(*lp, *rp, go)) {
    } else if (!c->tr(s, c, f, go)) {
      return Flow::Error;
    }
    if (!go) return Flow::Normal;
    if constexpr (kStep) {
      if (!step_round<BODY>(s, st, one, from, to, delta, f, give)) return Flow::Error;
    } else {
      if (!s.count_round(st->line)) return Flow::Error;
      Flow fl = s.run_block(st->body, f, give);
      if constexpr (BODY == Body::Declares) end_round(st->body, f);
      if (fl == Flow::Give || fl == Flow::Error) return fl;
      if (fl == Flow::Exit) return Flow::Normal;
    }
  }
}

// `LOOP (list[i] OP v)[ i: i + k ]` (or minus), with v a local or constant
// that is neither the list nor i: a scan over a list of integers. While the
// list, i and v hold what the scan needs, the rounds run here with i and the
// step count in registers (nothing in a round can change the list, v or the
// collector's state); at the first round that needs anything else, the
// state is stored and the general loop carries on from it.
template <BinaryOp OP, Opd B, Body BODY>
Flow ex_scan(S& s, const SNode* st, Frame& f, XValue& give) {
  static_assert(BODY == Body::Add || BODY == Body::Sub);
  static_assert(B == Opd::L || B == Opd::C);
  const Node* c = st->expr;
  const XValue& t = f.slots[c->a->sa];
  XValue& index = f.slots[c->a->sb];
  const XValue& v = B == Opd::L ? f.slots[c->sb] : c->b->value;
  if (t.is(XKind::Index) && index.is(XKind::Integer) && v.is(XKind::Integer) && !t_x_collection_due) [[likely]] {
    const auto& items = t.as_list().items;
    const XValue* const data = items.data();
    const uint64_t size = items.size();
    const int64_t bound = v.as_int();
    const uint64_t k0 = uint64_t(st->body->stmts.front()->expr->b->value.as_int());
    const uint64_t delta = BODY == Body::Add ? k0 : 0 - k0;
    const uint64_t budget = s.step_budget;
    uint64_t steps = s.steps;
    uint64_t k = uint64_t(index.as_int());
    bool done = false;
    // A negative index is out of range here too: the general loop fails on it.
    while (k < size && data[k].is(XKind::Integer)) {
      if (!int_compare<OP>(data[k].as_int(), bound)) {
        done = true;
        break;
      }
      // The round's step and its statement's, as the general loop counts them.
      if (!(steps < budget && budget - steps >= 2)) break;
      steps += 2;
      k += delta;
    }
    s.steps = steps;
    index.set_integer(int64_t(k));
    if (done) return Flow::Normal;
  }
  return ex_loop_cmp<OP, Opd::X, B, BODY>(s, st, f, give);
}

// The branch of an IF with one branch, once its condition held. GIVE1: the
// branch is one GIVE of one value, run here as run_block and its handler
// would (its step counted the same way).
template <bool GIVE1>
[[gnu::always_inline]] inline Flow if_branch(S& s, const SBlock* body, Frame& f, XValue& give) {
  if constexpr (GIVE1) {
    const SNode* g = body->run.front();
    if (++s.steps > s.step_budget) [[unlikely]] {
      s.fail_budget(g->line);
      return Flow::Error;
    }
    return s.eval_given(g->exprs.front(), f, give) ? Flow::Give : Flow::Error;
  }
  return s.run_block(body, f, give);
}

// What ex_if_cmp leaves out of line, so that its own path needs no frame:
// a condition that takes no fast path, and a GIVE1 branch whose step or
// value is not plain.
template <bool GIVE1>
__attribute__((noinline)) Flow if_cmp_general(S& s, const SNode* st, Frame& f, XValue& give) {
  const auto& [c, body] = st->branches.front();
  bool go;
  if (!c->tr(s, c, f, go)) return Flow::Error;
  return go ? if_branch<GIVE1>(s, body, f, give) : Flow::Normal;
}

// What ex_if_cmp leaves out of line once compare_fast gave up on its
// operands in place: two numbers of two kinds put in order.
// The operands are found again (they run no code), so that ex_if_cmp calls
// out as it would call if_cmp_general.
template <BinaryOp OP, Opd A, Opd B, bool GIVE1>
__attribute__((noinline)) Flow if_cmp_rest(S& s, const SNode* st, Frame& f, XValue& give) {
  const auto& [c, body] = st->branches.front();
  const XValue* lp = pure_a<A>(c, f);
  const XValue* rp = pure_b<B>(c, f);
  bool go;
  if (lp && rp && floats_compare<OP>(*lp, *rp, go)) return go ? if_branch<GIVE1>(s, body, f, give) : Flow::Normal;
  return if_cmp_general<GIVE1>(s, st, f, give);
}

__attribute__((noinline)) Flow give1_general(S& s, const SBlock* body, Frame& f, XValue& give) {
  return if_branch<true>(s, body, f, give);
}

// IF with one branch over a comparison, tested in line. GIVE1: the branch is
// one GIVE of one value; a local or constant is given here.
template <BinaryOp OP, Opd A, Opd B, bool GIVE1>
Flow if_cmp_texts(S& s, const SNode* st, Frame& f, XValue& give, const XValue* lp, const XValue* rp);

// The IF once its operands are found (lp, rp; null where an X operand was
// not). TEXTS false: two texts go on in if_cmp_texts, given the operands.
template <BinaryOp OP, Opd A, Opd B, bool GIVE1, bool TEXTS>
[[gnu::always_inline]] inline Flow if_cmp_on(S& s, const SNode* st, Frame& f, XValue& give, const XValue* lp,
                                             const XValue* rp) {
  const SBlock* body = st->branches.front().second;
  bool go;
  if (!((A != Opd::X || lp) && (B != Opd::X || rp) && compare_fast<OP, TEXTS>(*lp, *rp, go))) {
    if (!TEXTS && both_texts(lp, rp)) return if_cmp_texts<OP, A, B, GIVE1>(s, st, f, give, lp, rp);
    if constexpr (kOrdering<OP>) return if_cmp_rest<OP, A, B, GIVE1>(s, st, f, give);
    return if_cmp_general<GIVE1>(s, st, f, give);
  }
  if (!go) return Flow::Normal;
  if constexpr (GIVE1) {
    const SNode* g = body->run.front();
    const Node* e = g->exprs.front();
    if (!local_or_const(e) || s.steps >= s.step_budget || give.heap()) [[unlikely]]
      return give1_general(s, body, f, give);
    ++s.steps;
    place_given(e, f, give);
    return Flow::Give;
  }
  return s.run_block(body, f, give);
}

template <BinaryOp OP, Opd A, Opd B, bool GIVE1>
[[gnu::noinline]] Flow if_cmp_texts(S& s, const SNode* st, Frame& f, XValue& give, const XValue* lp,
                                    const XValue* rp) {
  return if_cmp_on<OP, A, B, GIVE1, true>(s, st, f, give, lp, rp);
}

template <BinaryOp OP, Opd A, Opd B, bool GIVE1 = false>
Flow ex_if_cmp(S& s, const SNode* st, Frame& f, XValue& give) {
  static_assert(A != Opd::E && B != Opd::E);
  const Node* c = st->branches.front().first;
  return if_cmp_on<OP, A, B, GIVE1, false>(s, st, f, give, pure_a<A>(c, f), pure_b<B>(c, f));
}

// ---- operators over fields of locals ----

// An operand of an operator whose X operands are all fields of locals
// (`a.next < b.next`, `u.hp - 3`): a field its site knows, found with no
// call (known_member), else a local or constant. Such a handler calls
// nothing on its own path and needs no machine frame; a field its site does
// not know in line (another class, a layout met first, a kept class) goes
// the whole way, which reads the operands again (that runs no code).
template <Opd M>
[[gnu::always_inline]] inline const XValue* field_a(const Node* n, Frame& f) {
  if constexpr (M == Opd::X) return known_member(n->a, f);
  else return pure_a<M>(n, f);
}
template <Opd M>
[[gnu::always_inline]] inline const XValue* field_b(const Node* n, Frame& f) {
  if constexpr (M == Opd::X) return known_member(n->b, f);
  else return pure_b<M>(n, f);
}

template <BinaryOp OP>
EvalFn bin_for(Opd a, Opd b);
template <BinaryOp OP, bool GIVE1>
ExecFn if_for_body(Opd a, Opd b);

// A field not where its site last found it goes to the handler the operator
// has over any operands of these modes, which reads them again. That is
// rare once a site has met its records: it is called through its pointer,
// not made again here, and kept apart from the hot code.
template <BinaryOp OP, Opd A, Opd B>
[[gnu::cold]] __attribute__((noinline)) bool fields_bin_whole(S& s, const Node* n, Frame& f, XValue& out) {
  EvalFn whole = bin_for<OP>(A, B);
  asm("" : "+r"(whole));  // a call, not a copy of the handler in line
  return whole(s, n, f, out);
}

// ev_bin's operator on operands read in place (lp, rp; null where an X
// operand was not found), for the handlers over fields.
template <BinaryOp OP, Opd A, Opd B>
[[gnu::always_inline]] inline bool bin_in_place(S& s, const Node* n, Frame& f, XValue& out, const XValue* lp,
                                                const XValue* rp) {
  if ((A != Opd::X || lp) && (B != Opd::X || rp))
    if (bin_values_fast<OP>(OP, *lp, *rp, out)) return true;
  return bin_slow(s, n, f, out);
}

// Fields found that are not two numbers (texts, NULL, VECTORs).
template <BinaryOp OP, Opd A, Opd B>
__attribute__((noinline)) bool fields_bin_found(S& s, const Node* n, Frame& f, XValue& out, const XValue* lp,
                                                const XValue* rp) {
  return bin_in_place<OP, A, B>(s, n, f, out, lp, rp);
}

template <BinaryOp OP, Opd A, Opd B>
bool ev_bin_fields(S& s, const Node* n, Frame& f, XValue& out) {
  static_assert(OP != kAnyOp);
  const XValue* lp = field_a<A>(n, f);
  const XValue* rp = field_b<B>(n, f);
  if ((A != Opd::X || lp) && (B != Opd::X || rp)) [[likely]] {
    if (numbers_fast(OP, *lp, *rp, out)) return true;
    return fields_bin_found<OP, A, B>(s, n, f, out, lp, rp);
  }
  return fields_bin_whole<OP, A, B>(s, n, f, out);
}

template <BinaryOp OP, Opd A, Opd B, bool GIVE1>
[[gnu::cold]] __attribute__((noinline)) Flow fields_if_whole(S& s, const SNode* st, Frame& f, XValue& give) {
  ExecFn whole = if_for_body<OP, GIVE1>(A, B);
  asm("" : "+r"(whole));
  return whole(s, st, f, give);
}

template <BinaryOp OP, Opd A, Opd B, bool GIVE1>
Flow ex_if_fields(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* c = st->branches.front().first;
  const XValue* lp = field_a<A>(c, f);
  const XValue* rp = field_b<B>(c, f);
  if ((A != Opd::X || lp) && (B != Opd::X || rp)) [[likely]]
    return if_cmp_on<OP, A, B, GIVE1, false>(s, st, f, give, lp, rp);
  return fields_if_whole<OP, A, B, GIVE1>(s, st, f, give);
}

// IF with one branch over an AND (ANY false) or OR chain: its operands are
// tested here, not through the chain's own handler. GIVE1: the branch is one
// GIVE of one value.
template <bool ANY, bool GIVE1>
Flow ex_if_joined(S& s, const SNode* st, Frame& f, XValue& give) {
  const auto& [c, body] = st->branches.front();
  if (!stack_ok(s, c)) return Flow::Error;
  bool go;
  if (!joined_truth<ANY>(s, c, f, go)) return Flow::Error;
  return go ? if_branch<GIVE1>(s, body, f, give) : Flow::Normal;
}

// The rest of an AND once its first operand held, and the branch.
template <bool GIVE1>
[[gnu::always_inline]] inline Flow if_and_rest(S& s, const SNode* st, const Node* c, Frame& f, XValue& give) {
  const Node* const* it = c->args.data();
  bool go;
  for (const Node* const* end = it + c->args.size(); ++it != end;) {
    const Node* e = *it;
    if (!e->tr(s, e, f, go)) return Flow::Error;
    if (!go) return Flow::Normal;
  }
  return if_branch<GIVE1>(s, st->branches.front().second, f, give);
}

// The same over an AND whose first operand compares locals or constants
// (`i < n AND ...`): that one is tested in line, the rest as above.
template <BinaryOp OP, Opd A, Opd B, bool GIVE1>
Flow ex_if_and_cmp(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* c = st->branches.front().first;
  if (!stack_ok(s, c)) return Flow::Error;
  const Node* first = c->args.front();
  bool go;
  if (!compare_fast<OP>(ref_a<A>(first, f), ref_b<B>(first, f), go)) [[unlikely]]
    if (!first->tr(s, first, f, go)) return Flow::Error;
  if (!go) return Flow::Normal;
  return if_and_rest<GIVE1>(s, st, c, f, give);
}

// And one whose first operand compares INTEGER sums of them (`x < w - 1`),
// as tr_cmp_sums works them out; anything else by that operand's handler.
// INNER: the operator of the one sum when it is flat and adds or subtracts,
// else kAnyOp.
template <BinaryOp OP, bool SA, bool SB, BinaryOp INNER>
Flow ex_if_and_sums(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* c = st->branches.front().first;
  if (!stack_ok(s, c)) return Flow::Error;
  const Node* first = c->args.front();
  bool go;
  int64_t a, b;
  if (int_operand<SA, INNER>(first->a, f, a) && int_operand<SB, INNER>(first->b, f, b)) [[likely]] {
    go = int_compare<OP>(a, b);
  } else if (!tr_cmp_sums_rest<OP, SA, SB, INNER>(s, first, f, go)) {
    return Flow::Error;
  }
  if (!go) return Flow::Normal;
  return if_and_rest<false>(s, st, c, f, give);
}

// And one whose first operand compares two sums, each of two locals by a
// known operator (`c + w < w * h`): the four slots are read and worked out
// with no operator or Local-or-constant choice to make at run time; anything
// else by that operand's handler.
template <BinaryOp OP, BinaryOp IA, BinaryOp IB>
Flow ex_if_and_pairs(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* c = st->branches.front().first;
  if (!stack_ok(s, c)) return Flow::Error;
  const Node* first = c->args.front();
  const XValue& w = f.slots[first->a->sa];
  const XValue& x = f.slots[first->a->sb];
  const XValue& y = f.slots[first->b->sa];
  const XValue& z = f.slots[first->b->sb];
  bool go;
  if (w.is(XKind::Integer) && x.is(XKind::Integer) && y.is(XKind::Integer) && z.is(XKind::Integer)) [[likely]] {
    int64_t a, b;
    int_op<IA>(w.as_int(), x.as_int(), a);
    int_op<IB>(y.as_int(), z.as_int(), b);
    go = int_compare<OP>(a, b);
  } else if (!first->tr(s, first, f, go)) {
    return Flow::Error;
  }
  if (!go) return Flow::Normal;
  return if_and_rest<false>(s, st, c, f, give);
}

// And one whose first operand compares a local with a local plus or minus
// an INTEGER constant (`x < w - 1`, STEP_LEFT for `i + 1 < n`).
template <BinaryOp OP, bool STEP_LEFT>
Flow ex_if_and_step(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* c = st->branches.front().first;
  if (!stack_ok(s, c)) return Flow::Error;
  const Node* first = c->args.front();
  const Node* step = STEP_LEFT ? first->a : first->b;
  const XValue& v = f.slots[step->sa];
  const XValue& u = f.slots[(STEP_LEFT ? first->b : first->a)->slot];
  bool go;
  if (v.is(XKind::Integer) && u.is(XKind::Integer)) [[likely]] {
    const int64_t k = int64_t(uint64_t(v.as_int()) + uint64_t(step->delta));
    go = STEP_LEFT ? int_compare<OP>(k, u.as_int()) : int_compare<OP>(u.as_int(), k);
  } else if (!first->tr(s, first, f, go)) {
    return Flow::Error;
  }
  if (!go) return Flow::Normal;
  return if_and_rest<false>(s, st, c, f, give);
}

// The operator of a sum of two locals that adds, subtracts or multiplies;
// kAnyOp for anything else.
BinaryOp local_pair_op(const Node* e) {
  if (e->op != Op::Bin || e->nested || e->a->op != Op::Local || e->b->op != Op::Local) return kAnyOp;
  const BinaryOp op = e->bin;
  return op == BinaryOp::Add || op == BinaryOp::Subtract || op == BinaryOp::Multiply ? op : kAnyOp;
}

template <BinaryOp OP>
ExecFn if_and_pairs_for(const Node& first) {
  using B = BinaryOp;
  const B ia = local_pair_op(first.a), ib = local_pair_op(first.b);
  if (ia == kAnyOp || ib == kAnyOp) return nullptr;
  auto with = [&]<B IA>() -> ExecFn {
    return ib == B::Add ? ex_if_and_pairs<OP, IA, B::Add>
           : ib == B::Subtract ? ex_if_and_pairs<OP, IA, B::Subtract>
                               : ex_if_and_pairs<OP, IA, B::Multiply>;
  };
  return ia == B::Add ? with.template operator()<B::Add>()
         : ia == B::Subtract ? with.template operator()<B::Subtract>()
                             : with.template operator()<B::Multiply>();
}

template <BinaryOp OP>
ExecFn if_and_cmp_for(const Node& first, bool give1) {
  const Opd a = mode_of(first.a), b = mode_of(first.b);
  if (a == Opd::L && b == Opd::L) return give1 ? ex_if_and_cmp<OP, Opd::L, Opd::L, true> : ex_if_and_cmp<OP, Opd::L, Opd::L, false>;
  if (a == Opd::L && b == Opd::C) return give1 ? ex_if_and_cmp<OP, Opd::L, Opd::C, true> : ex_if_and_cmp<OP, Opd::L, Opd::C, false>;
  auto side = [](const Node* e) { return local_or_const(e) ? 0 : is_pure_sum(e) ? 1 : -1; };
  const int sa = side(first.a), sb = side(first.b);
  if (give1 || sa < 0 || sb < 0 || sa + sb == 0) return nullptr;
  if (sa && sb) {
    if (ExecFn pairs = if_and_pairs_for<OP>(first)) return pairs;
    return ex_if_and_sums<OP, true, true, kAnyOp>;
  }
  const Node* one = sa ? first.a : first.b;
  if (one->step && (sa ? first.b : first.a)->op == Op::Local)
    return sa ? ex_if_and_step<OP, true> : ex_if_and_step<OP, false>;
  const bool flat = one->a->op != Op::Bin && one->b->op != Op::Bin;
  const BinaryOp inner = flat ? one->bin : kAnyOp;
  auto pick = [&]<bool SA>() -> ExecFn {
    if (inner == BinaryOp::Add) return ex_if_and_sums<OP, SA, !SA, BinaryOp::Add>;
    if (inner == BinaryOp::Subtract) return ex_if_and_sums<OP, SA, !SA, BinaryOp::Subtract>;
    return ex_if_and_sums<OP, SA, !SA, kAnyOp>;
  };
  return sa ? pick.template operator()<true>() : pick.template operator()<false>();
}

// ---- list items and declarations from values in place ----

template <Opd M>
[[gnu::always_inline]] inline const XValue* pure_value(const Node* n, Frame& f) {
  if constexpr (M == Opd::L) return &f.slots[n->slot];
  else if constexpr (M == Opd::C) return &n->value;
  else return item_in_place(n, f);
}

// `list[i]: v` with the list in a local (or, NAMED, under a name: a global
// or a field of THIS, read in place as name_in_place reads it), the index a
// local or constant (or one worked out from two, see is_pure_sum) and v read
// in place: the item is copied straight into its place (v may be that very
// item). Anything else takes the general handler (for a name, the one that
// finds it as a chain's start, OBJECT entries by key included), which
// evaluates the value again (it runs no code) and makes the errors.
template <Opd V, Ix IX, bool NAMED = false>
Flow ex_assign_item(S& s, const SNode* st, Frame& f, XValue& give) {
  const Target* t = st->target;
  if (const XValue* v = pure_value<V>(st->expr, f)) {
    const XValue* list = NAMED ? name_in_place(t->obj, f) : &f.slots[t->obj->slot];
    // The list's items are the script's to change; the look-up only reads.
    if (XValue* item = NAMED && !list ? nullptr : const_cast<XValue*>(list_item<IX>(*list, t->index, f))) {
      *item = *v;
      return Flow::Normal;
    }
  }
  if constexpr (NAMED) return exec_assign_index_chain(s, st, f, give);
  return exec_assign_index(s, st, f, give);
}

// `c[k]: e` with c a local, k a local or constant and e evaluated (an
// operator, a call): the container and the key are read from their slots,
// with no asking what records name them. Anything else is stored by assign,
// which makes the errors.
template <bool KEY_LOCAL>
Flow ex_assign_at(S& s, const SNode* st, Frame& f, XValue&) {
  XValue v;
  if (!s.eval(st->expr, f, v)) return Flow::Error;
  const Target* t = st->target;
  const XValue& k = KEY_LOCAL ? f.slots[t->index->slot] : t->index->value;
  if (store_at_index(f.slots[t->obj->slot], k, t, v)) return Flow::Normal;
  return s.assign(t, std::move(v), st->line, f) ? Flow::Normal : Flow::Error;
}

// The cell `g[y][x]: v` stores into, at indexes of any shape read in place
// (see value_mode), in grids of any number of levels: the row is found as a
// read finds it, the cell as an item of a list; null for anything else.
[[gnu::always_inline]] inline const XValue* any_cell(const Node* r, const Node* ix, Frame& f) {
  const XValue* row = list_or_entry(r, f);
  if (!row) return nullptr;
  if (ix->op == Op::Bin) return item_at_sum(*row, ix, f);
  const XValue& x = ix->op == Op::Local ? f.slots[ix->slot] : ix->value;
  if (!row->is(XKind::Index) || !x.is(XKind::Integer)) return nullptr;
  const auto& cells = row->as_list().items;
  const uint64_t i = uint64_t(x.as_int());
  return i < cells.size() ? &cells[size_t(i)] : nullptr;
}

// `g[y][x]: v` with g a local grid and y, x locals or constants (see
// grid_cell_in_place), or at indexes of any shape (see any_cell), v a local,
// a constant, an item read in place or another cell: no code runs before the
// store, and v is copied straight into the cell (v may be that very cell). Anything else takes the general
// handler, which evaluates the value again and makes the errors.
template <const XValue* (*Value)(const Node*, Frame&),
          const XValue* (*Cell)(const Node*, const Node*, Frame&) = grid_cell>
Flow ex_assign_cell(S& s, const SNode* st, Frame& f, XValue& give) {
  if (const XValue* v = Value(st->expr, f)) {
    // The grid's rows are the script's to change; the look-up only reads.
    if (XValue* cell = const_cast<XValue*>(Cell(st->target->obj, st->target->index, f))) {
      *cell = *v;
      return Flow::Normal;
    }
  }
  return exec_assign_index(s, st, f, give);
}

template <Opd V, bool NAMED>
ExecFn assign_item_for(const Node* index) {
  switch (flat_index_shape(index)) {
    case Ix::At: return ex_assign_item<V, Ix::At, NAMED>;
    case Ix::Step: return ex_assign_item<V, Ix::Step, NAMED>;
    case Ix::Plus: return ex_assign_item<V, Ix::Plus, NAMED>;
    case Ix::Minus: return ex_assign_item<V, Ix::Minus, NAMED>;
    case Ix::Sum: break;
  }
  return ex_assign_item<V, Ix::Sum, NAMED>;
}

template <Opd V>
ExecFn assign_item_for(const Node* index, bool named) {
  return named ? assign_item_for<V, true>(index) : assign_item_for<V, false>(index);
}

// `c[i]: c[i] OP v` with c and i the same locals on both sides and v a local or
// constant: the item (of a list, or an object's STRING key) is found once and
// updated in place when the operator's fast path takes both values. Anything
// else takes the general handler, which evaluates the value again (it runs no
// code) and makes the errors.
// `c[k]: c[k] + p` with the item a STRING nothing else holds and p a text or
// an INTEGER: the text grows where it lies, charged and bounded as the
// operator is (see binary_values), instead of being copied out, joined into a
// new text and stored back over it. False (nothing done) for anything else.
bool appends_in_place(const XValue* item, const XValue& r) {
  if (!item || !item->is(XKind::String) || item->string_obj()->refs != 1) return false;
  return r.is(XKind::Integer) || (r.is(XKind::String) && r.string_obj() != item->string_obj());
}
__attribute__((noinline)) Flow append_in_place(S& s, const Node* e, XValue& item, const XValue& r) {
  if (auto m = append_to_text(*item.string_obj(), r, s.meter())) return s.fail(e->line, std::move(*m)), Flow::Error;
  return Flow::Normal;
}

// Floats, texts, and anything else by the general handler.
template <BinaryOp OP>
__attribute__((noinline)) Flow update_item_slow(S& s, const SNode* st, Frame& f, XValue& give, XValue* item,
                                                const XValue& r) {
  if (OP == BinaryOp::Add && appends_in_place(item, r)) return append_in_place(s, st->expr, *item, r);
  if (item && item->is_number() && r.is_number() && !(item->is(XKind::Integer) && r.is(XKind::Integer))) {
    XValue out;
    if (float_fast(OP, item->number_value(), r.number_value(), out)) {
      *item = std::move(out);
      return Flow::Normal;
    }
  }
  return exec_assign_index(s, st, f, give);
}

template <BinaryOp OP, Opd B>
Flow ex_update_item(S& s, const SNode* st, Frame& f, XValue& give) {
  static_assert(OP == BinaryOp::Add || OP == BinaryOp::Subtract || OP == BinaryOp::Multiply);
  const Node* e = st->expr;
  const XValue& c = f.slots[e->a->sa];
  const XValue& i = f.slots[e->a->sb];
  const XValue& r = B == Opd::L ? f.slots[e->sb] : e->b->value;
  XValue* item = nullptr;
  if (c.is(XKind::Object) && i.is(XKind::String)) {
    if (ObjectEntry* entry = c.as_object().find(*i.string_obj())) item = &entry->value;
  } else if (c.is(XKind::Index) && i.is(XKind::Integer)) {
    auto& items = c.as_list().items;
    const uint64_t k = uint64_t(i.as_int());  // a negative index is out of range here
    if (k < items.size()) item = &items[size_t(k)];
  }
  if (item && item->is(XKind::Integer) && r.is(XKind::Integer)) {
    int_fast(OP, item->as_int(), r.as_int(), *item);  // these three always take the short way
    return Flow::Normal;
  }
  return update_item_slow<OP>(s, st, f, give, item, r);
}

// `c[k]: c[k] OP v` with c a local, k a local, a constant or a member of a
// local (`stock[r.product]`) and v read in place (a local, a constant, or an
// item or member of a local, `d.gain`): the item is found once and updated
// in place, as ex_update_item does. The general path evaluates `c[k] OP v`
// first and reads the key for the store after it; none of these reads runs
// code, so reading them all first gives the same. Anything else takes the
// general handler, which evaluates it all again and makes the errors.
template <BinaryOp OP, Opd V>
Flow ex_update_keyed(S& s, const SNode* st, Frame& f, XValue& give) {
  static_assert(OP == BinaryOp::Add || OP == BinaryOp::Subtract || OP == BinaryOp::Multiply);
  const Target* t = st->target;
  const XValue& c = f.slots[t->obj->slot];
  const XValue* ip = known_key(t->index, f);
  const XValue* rp = pure_value<V>(st->expr->b, f);
  XValue* item = nullptr;
  if (ip && rp) {
    if (c.is(XKind::Object) && ip->is(XKind::String)) {
      if (ObjectEntry* entry = c.as_object().find(*ip->string_obj())) item = &entry->value;
    } else if (c.is(XKind::Index) && ip->is(XKind::Integer)) {
      auto& items = c.as_list().items;
      const uint64_t k = uint64_t(ip->as_int());  // a negative index is out of range here
      if (k < items.size()) item = &items[size_t(k)];
    }
  }
  if (item && item->is(XKind::Integer) && rp->is(XKind::Integer)) {
    int_fast(OP, item->as_int(), rp->as_int(), *item);
    return Flow::Normal;
  }
  return update_item_slow<OP>(s, st, f, give, item, item ? *rp : kNull);
}

template <BinaryOp OP>
ExecFn update_item_for(bool local) {
  return local ? ex_update_item<OP, Opd::L> : ex_update_item<OP, Opd::C>;
}

template <BinaryOp OP>
ExecFn update_keyed_for(Opd v) {
  return v == Opd::L ? ex_update_keyed<OP, Opd::L> : v == Opd::C ? ex_update_keyed<OP, Opd::C> : ex_update_keyed<OP, Opd::X>;
}

// Two keys that always read the same: the same local, equal INTEGER or text
// constants, or the same member of the same local.
bool same_key(const Node* x, const Node* y) {
  if (x->op != y->op) return false;
  switch (x->op) {
    case Op::Local: return x->slot == y->slot;
    case Op::Const:
      if (x->value.is(XKind::Integer) && y->value.is(XKind::Integer)) return x->value.as_int() == y->value.as_int();
      return x->value.is(XKind::String) && y->value.is(XKind::String) && x->value.as_text() == y->value.as_text();
    case Op::Member:
      return value_mode(x) == Opd::X && value_mode(y) == Opd::X && x->sa == y->sa && x->name->text == y->name->text;
    default: return false;
  }
}

// The handler for `c[k]: c[k] OP v` with a key or value ex_update_item does
// not read (see ex_update_keyed), or null.
ExecFn select_update_keyed(const SNode& st) {
  const Target* t = st.target;
  const Node* e = st.expr;
  if (t->obj->op != Op::Local || e->op != Op::Bin || e->long_chain) return nullptr;
  const Node* item = e->a;
  if (item->op != Op::Index || item->long_chain || item->a->op != Op::Local || item->sa != t->obj->slot ||
      !same_key(item->b, t->index))
    return nullptr;
  const Opd v = value_mode(e->b);
  if (v == Opd::E) return nullptr;
  switch (e->bin) {
    case BinaryOp::Add: return update_keyed_for<BinaryOp::Add>(v);
    case BinaryOp::Subtract: return update_keyed_for<BinaryOp::Subtract>(v);
    case BinaryOp::Multiply: return update_keyed_for<BinaryOp::Multiply>(v);
    default: return nullptr;
  }
}

// The handler for `c[i]: c[i] OP v` (see ex_update_item), or null.
ExecFn select_update_item(const SNode& st) {
  const Target* t = st.target;
  const Node* e = st.expr;
  if (t->obj->op != Op::Local || t->index->op != Op::Local) return nullptr;
  if (e->op != Op::Bin || e->long_chain || !local_or_const(e->b)) return nullptr;
  const Node* item = e->a;
  if (!is_item(item) || item->b->op != Op::Local || item->sa != t->obj->slot ||
      item->sb != t->index->slot)
    return nullptr;
  const bool local = e->b->op == Op::Local;
  switch (e->bin) {
    case BinaryOp::Add: return update_item_for<BinaryOp::Add>(local);
    case BinaryOp::Subtract: return update_item_for<BinaryOp::Subtract>(local);
    case BinaryOp::Multiply: return update_item_for<BinaryOp::Multiply>(local);
    default: return nullptr;
  }
}

// Whether evaluating `n` runs no script code: a local, a constant, a read in
// place (mode X) or an operator over such, two levels down.
bool runs_no_code(const Node* n, int depth = 2) {
  if (value_mode(n) != Opd::E) return true;
  return depth > 0 && n->op == Op::Bin && !n->long_chain && runs_no_code(n->a, depth - 1) &&
         runs_no_code(n->b, depth - 1);
}

// What ex_update_by leaves to binary_values: the item copied out and the
// result stored back, as ev_bin and exec_assign_index do it.
__attribute__((noinline)) Flow update_by_slow(S& s, const Node* e, XValue* item, XValue& r) {
  if (e->bin == BinaryOp::Add && appends_in_place(item, r)) return append_in_place(s, e, *item, r);
  XValue l = *item;
  XValue v;
  if (!s.binary_values(e, &l, &r, l, r, v)) return Flow::Error;
  *item = std::move(v);
  return Flow::Normal;
}

// `c[i]: c[i] OP e` with c and i the same locals on both sides and e
// evaluated, but running no code (`px[i]: px[i] + vx[i] * dt`): the item is
// found once and updated where it lies. The general path reads the item,
// evaluates e, applies OP and stores into the item at the same key; e cannot
// change the list, so the item found first is the one it stores into, and
// everything is done in that order. An item that is not there takes the
// general handler, which makes the error.
template <BinaryOp OP>
Flow ex_update_by(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* e = st->expr;
  const XValue& c = f.slots[e->a->sa];
  const XValue& i = f.slots[e->a->sb];
  XValue* item = nullptr;
  if (c.is(XKind::Index) && i.is(XKind::Integer)) {
    auto& items = c.as_list().items;
    const uint64_t k = uint64_t(i.as_int());  // a negative index is out of range here
    if (k < items.size()) item = &items[size_t(k)];
  } else if (c.is(XKind::Object) && i.is(XKind::String)) {
    if (ObjectEntry* entry = c.as_object().find(*i.string_obj())) item = &entry->value;
  }
  if (!item) [[unlikely]]
    return exec_assign_index(s, st, f, give);
  if (!stack_ok(s, e)) return Flow::Error;
  XValue r(XValue::Unset{});
  if (!e->b->ev(s, e->b, f, r)) return Flow::Error;
  const BinaryOp op = OP == kAnyOp ? e->bin : OP;
  if (item->is(XKind::Integer) && r.is(XKind::Integer)) {
    if (int_fast(op, item->as_int(), r.as_int(), *item)) return Flow::Normal;
  } else if (item->is(XKind::Float) && r.is(XKind::Float)) {
    if (float_fast(op, item->as_float(), r.as_float(), *item)) return Flow::Normal;
  } else if (item->is_number() && r.is_number()) {  // an INTEGER with a FLOAT
    if (float_fast(op, item->number_value(), r.number_value(), *item)) return Flow::Normal;
  }
  return update_by_slow(s, e, item, r);
}

// The handler for `c[i]: c[i] OP e` with e evaluated (see ex_update_by), or null.
ExecFn select_update_by(const SNode& st) {
  const Target* t = st.target;
  const Node* e = st.expr;
  if (t->obj->op != Op::Local || t->index->op != Op::Local) return nullptr;
  if (e->op != Op::Bin || e->long_chain || value_mode(e->b) != Opd::E || !runs_no_code(e->b)) return nullptr;
  const Node* item = e->a;
  if (!is_item(item) || item->b->op != Op::Local || item->sa != t->obj->slot || item->sb != t->index->slot)
    return nullptr;
  switch (e->bin) {
    case BinaryOp::Add: return ex_update_by<BinaryOp::Add>;
    case BinaryOp::Subtract: return ex_update_by<BinaryOp::Subtract>;
    case BinaryOp::Multiply: return ex_update_by<BinaryOp::Multiply>;
    default: return ex_update_by<kAnyOp>;
  }
}

// The general handler of a declaration or a store into a local.
Flow local_general(S& s, const SNode* st, Frame& f, XValue& give) {
  return st->op == SOp::VarLocal ? exec_var_local(s, st, f, give) : exec_assign_local(s, st, f, give);
}

// The handlers below serve `TYPE t: v` and `t: v` alike: v read in place
// runs no code, so the general handler may read it again.

// The store of `v`, found in place (null: not found), into the local `st`
// names when it calls nothing: the local's type takes v's kind (or v is an
// instance of the class it last took), and the local is of a plain kind or
// holds no heap object, so nothing is let go of. False, with nothing
// changed, otherwise. A handler that tries this first and leaves the rest
// to an out-of-line half needs no machine frame for it.
[[gnu::always_inline]] inline bool store_found(const SNode* st, Frame& f, const XValue* v) {
  if (!v) return false;
  if (!accepts(st->accept, *v) && !(v->is(XKind::Instance) && v->as_instance().cls.get() == st->accepted.get()))
    return false;
  XValue& slot = f.slots[st->slot];
  if (plain_local(st->accept)) {
    slot.copy_plain(*v);
    return true;
  }
  if (slot.heap()) return false;
  new (&slot) XValue(*v);
  return true;
}

// A declaration or store of the value `v` found in place (null: not there)
// as the general handler stores it, or by that handler.
[[gnu::always_inline]] inline Flow store_read(S& s, const SNode* st, Frame& f, XValue& give, const XValue* v) {
  if (v && local_takes(st, st->accept, st->type, *v)) {
    store_taken(f.slots[st->slot], st->accept, *v);
    return Flow::Normal;
  }
  return local_general(s, st, f, give);
}
// What store_found leaves of a value found (a heap value to let go of, a
// class-typed local's first instance).
__attribute__((noinline)) Flow store_read_rest(S& s, const SNode* st, Frame& f, XValue& give, const XValue* v) {
  return store_read(s, st, f, give, v);
}
// The one-way handler: the value READ finds stored as store_read stores it.
template <auto READ>
__attribute__((noinline)) Flow ex_var_read(S& s, const SNode* st, Frame& f, XValue& give) {
  return store_read(s, st, f, give, READ(st->expr, f));
}

// READ the value's reader; REACH reads what READ does where that calls
// nothing (see item_in_reach), so the handler's fast path needs no frame. A
// site that meets a value out of reach (an OBJECT's entry by key, say) will
// meet more: it takes the one-way handler from then on, which gives the same.
template <auto READ, auto REACH>
Flow ex_var_found(S& s, const SNode* st, Frame& f, XValue& give) {
  bool far = false;
  const XValue* v = REACH(st->expr, f, far);
  if (store_found(st, f, v)) [[likely]]
    return Flow::Normal;
  if (v) return store_read_rest(s, st, f, give, v);
  // Nothing in place: the general handler reads it (or makes the error).
  if (!far) return local_general(s, st, f, give);
  const_cast<SNode*>(st)->ex = ex_var_read<READ>;
  return ex_var_read<READ>(s, st, f, give);
}

// What the handlers below read: a local or constant, an item, an item of a
// local list at an index of shape IX, a cell (see is_grid_cell), an item at a
// sum of locals and constants.
// Their readers in reach of a fast path, as REACH: a local or constant, a
// cell and an item at an index of shape Step, Plus or Minus call nothing.
template <auto READ>
[[gnu::always_inline]] inline const XValue* all_in_reach(const Node* e, Frame& f, bool&) { return READ(e, f); }
template <Opd V>
[[gnu::always_inline]] inline const XValue* found_value(const Node* e, Frame& f) { return pure_value<V>(e, f); }
template <Ix IX>
[[gnu::always_inline]] inline const XValue* found_list_item(const Node* e, Frame& f) {
  return IX == Ix::At ? list_or_entry(e, f) : list_item<IX>(f.slots[e->sa], e->b, f);
}
[[gnu::always_inline]] inline const XValue* found_item_at_sum(const Node* e, Frame& f) {
  return item_at_sum(f.slots[e->sa], e->b, f);
}
[[gnu::always_inline]] inline const XValue* sum_item_in_reach(const Node* e, Frame& f, bool& far) {
  far = e->b->nested;
  return far ? nullptr : item_at_flat_sum(f.slots[e->sa], e->b, f);
}

// `TYPE t: v` with v a local or constant its type takes as it is.
template <Opd V>
constexpr ExecFn ex_var_value = ex_var_found<found_value<V>, all_in_reach<found_value<V>>>;
// `TYPE t: list[i]` taking the item as it is.
constexpr ExecFn ex_var_item = ex_var_found<item_in_place, item_in_reach>;
// `TYPE t: list[i]` with the list in a local and the index of shape IX: the
// item found as list_item finds it (or, for a local or constant index, an
// OBJECT's entry under a text key), with no question of what kind of record
// it is.
template <Ix IX>
constexpr ExecFn ex_var_list_item =
    ex_var_found<found_list_item<IX>, IX == Ix::At ? list_item_in_reach : all_in_reach<found_list_item<IX>>>;
// The same with the index a local (`board[i]`, arg_read 1) or a constant (2),
// as the site's record knows it: list_item_in_reach with no question of
// which it is.
template <uint8_t READ>
[[gnu::always_inline]] inline const XValue* item_at_read_in_reach(const Node* o, Frame& f, bool& far) {
  return list_item_at(f.slots[o->sa], READ == 1 ? f.slots[o->sb] : o->b->value, far);
}
template <uint8_t READ>
constexpr ExecFn ex_var_list_item_read = ex_var_found<found_list_item<Ix::At>, item_at_read_in_reach<READ>>;
// `TYPE t: g[y][x]` (see is_grid_cell): the cell found as ev_grid_cell finds it.
constexpr ExecFn ex_var_cell = ex_var_found<grid_cell_in_place, all_in_reach<grid_cell_in_place>>;
// `TYPE t: list[a op b]` (a and b locals or constants): as ex_var_item, the
// item found without asking what kind of item record it is.
constexpr ExecFn ex_var_item_at_sum = ex_var_found<found_item_at_sum, sum_item_in_reach>;
// The same at a nested sum, never in reach: read the one way.
constexpr ExecFn ex_var_item_at_nested_sum = ex_var_read<found_item_at_sum>;

#define ZUB_X_MODES4(H, OP)                                                                              \
  {                                                                                                      \
    {H<OP, Opd::L, Opd::L>, H<OP, Opd::L, Opd::C>, H<OP, Opd::L, Opd::E>, H<OP, Opd::L, Opd::X>},        \
        {H<OP, Opd::C, Opd::L>, H<OP, Opd::C, Opd::C>, H<OP, Opd::C, Opd::E>, H<OP, Opd::C, Opd::X>},    \
        {H<OP, Opd::E, Opd::L>, H<OP, Opd::E, Opd::C>, H<OP, Opd::E, Opd::E>, H<OP, Opd::E, Opd::X>},    \
        {H<OP, Opd::X, Opd::L>, H<OP, Opd::X, Opd::C>, H<OP, Opd::X, Opd::E>, H<OP, Opd::X, Opd::X>},    \
  }

#define ZUB_X_MODES2(H, ...)                                                                       \
  {                                                                                                \
    {H<__VA_ARGS__ Opd::L, Opd::L>, H<__VA_ARGS__ Opd::L, Opd::C>, H<__VA_ARGS__ Opd::L, Opd::E>}, \
        {H<__VA_ARGS__ Opd::C, Opd::L>, H<__VA_ARGS__ Opd::C, Opd::C>, H<__VA_ARGS__ Opd::C, Opd::E>}, \
        {H<__VA_ARGS__ Opd::E, Opd::L>, H<__VA_ARGS__ Opd::E, Opd::C>, H<__VA_ARGS__ Opd::E, Opd::E>}, \
  }

// ---- a local set from an operator ----

constexpr uint32_t kIntBit = 1u << uint32_t(XKind::Integer);
constexpr uint32_t kFloatBit = 1u << uint32_t(XKind::Float);
constexpr uint32_t kBoolBit = 1u << uint32_t(XKind::Bool);

template <BinaryOp OP>
constexpr bool kCompare = OP == BinaryOp::Less || OP == BinaryOp::Greater || OP == BinaryOp::LessEqual ||
                          OP == BinaryOp::GreaterEqual || OP == BinaryOp::Equal || OP == BinaryOp::NotEqual;

// The float case of store_fast, on the operands' values as floats.
template <BinaryOp OP>
[[gnu::always_inline]] inline bool store_floats(double a, double b, uint32_t accept, XValue& d) {
  if constexpr (kCompare<OP>) {
    if (!(accept & kBoolBit)) return false;
    d.set_boolean(float_compare<OP>(a, b));
    return true;
  } else if constexpr (OP == BinaryOp::Add || OP == BinaryOp::Subtract || OP == BinaryOp::Multiply ||
                       OP == BinaryOp::Divide) {
    if (!(accept & kFloatBit)) return false;
    d.set_number(OP == BinaryOp::Add        ? a + b
                 : OP == BinaryOp::Subtract ? a - b
                 : OP == BinaryOp::Multiply ? a * b
                                            : a / b);
    return true;
  }
  return false;
}

// Two integers or two floats whose result the local's type takes as it is,
// made straight in its slot (`d` may be one of the operands); false for
// anything else (an INTEGER with a FLOAT too: kept off this path, which
// every loop of integers runs), with nothing changed.
template <BinaryOp OP>
[[gnu::always_inline]] inline bool store_fast(const XValue& l, const XValue& r, uint32_t accept, XValue& d) {
  if (l.is(XKind::Integer) && r.is(XKind::Integer)) {
    if constexpr (kCompare<OP>) {
      if (!(accept & kBoolBit)) return false;
      d.set_boolean(int_compare<OP, false>(l.as_int(), r.as_int()));
      return true;
    } else {
      if (!(accept & kIntBit)) return false;
      XValue v;
      if (!int_fast(OP, l.as_int(), r.as_int(), v)) return false;
      d.set_integer(v.as_int());
      return true;
    }
  }
  if (l.is(XKind::Float) && r.is(XKind::Float)) return store_floats<OP>(l.as_float(), r.as_float(), accept, d);
  return false;
}

// What ex_local_bin leaves out of line for operands in place (lp, rp; null
// where one was not found): the INTEGER two INTEGERs make stored into a
// FLOAT as its float (`FLOAT dx: x - t.x`); anything else by the general
// handler, which reads the operands again.
template <BinaryOp OP>
__attribute__((noinline)) Flow local_bin_rest(S& s, const SNode* st, Frame& f, XValue& give, const XValue* lp,
                                              const XValue* rp) {
  if constexpr (!kCompare<OP>) {
    XValue v;
    if (lp && rp && lp->is(XKind::Integer) && rp->is(XKind::Integer) && (st->accept & kIntoFloat) &&
        int_fast(OP, lp->as_int(), rp->as_int(), v)) {
      f.slots[st->slot].set_number(double(v.as_int()));
      return Flow::Normal;
    }
  }
  return local_general(s, st, f, give);
}

// `TYPE t: a OP b` and `t: a OP b` into a local: the operator's record is
// run here, its result stored straight into the slot when the local's type
// takes it as it is. Operands in place that take no fast path go to the
// general handler, which evaluates them again (they run no code); evaluated
// operands go to the operator's general path.
// What ex_local_bin leaves when an operand in place was out of reach (see
// item_in_reach), and the handler of such a site from then on: the operands
// read with item_in_place.
template <BinaryOp OP, Opd A, Opd B>
__attribute__((noinline)) Flow local_bin_found(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* e = st->expr;
  const XValue* lp = pure_a<A>(e, f);
  const XValue* rp = pure_b<B>(e, f);
  if ((A != Opd::X || lp) && (B != Opd::X || rp) && store_fast<OP>(*lp, *rp, st->accept, f.slots[st->slot]))
    return Flow::Normal;
  return local_bin_rest<OP>(s, st, f, give, lp, rp);
}

template <BinaryOp OP, Opd A, Opd B>
Flow ex_local_bin(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* e = st->expr;
  if constexpr (A != Opd::E && B != Opd::E) {
    bool far = false;
    const XValue* lp = reach_a<A>(e, f, far);
    const XValue* rp = reach_b<B>(e, f, far);
    if ((A != Opd::X || lp) && (B != Opd::X || rp) && store_fast<OP>(*lp, *rp, st->accept, f.slots[st->slot]))
      return Flow::Normal;
    if (far) {
      // As in ex_var_found: a site out of reach once takes the one-way handler.
      const_cast<SNode*>(st)->ex = local_bin_found<OP, A, B>;
      return local_bin_found<OP, A, B>(s, st, f, give);
    }
    return local_bin_rest<OP>(s, st, f, give, lp, rp);
  } else {
    if (!stack_ok(s, e)) return Flow::Error;
    XValue l(XValue::Unset{}), r(XValue::Unset{});
    const XValue* lp = opd_left<A>(s, e->a, f, l);
    if (!lp) return Flow::Error;
    const XValue* rp = opd<B>(s, e->b, f, r);
    if (!rp) return Flow::Error;
    if (store_fast<OP>(*lp, *rp, st->accept, f.slots[st->slot])) return Flow::Normal;
    XValue v;
    if (!s.binary_values(e, lp, rp, l, r, v)) return Flow::Error;
    if (accepts(st->accept, v)) {
      store_taken(f.slots[st->slot], st->accept, std::move(v));
      return Flow::Normal;
    }
    return store_into_local(s, st, std::move(v), f);
  }
}

// `TYPE t: links` and `t: links` into a local (see ev_links): the INTEGER
// or FLOAT the links make stored straight into the slot when the local's
// type takes it; any other value as ex_local_bin stores what the last link
// made.
Flow ex_local_links(S& s, const SNode* st, Frame& f, XValue&) {
  int64_t v;
  double d;
  XValue acc(XValue::Unset{});
  switch (run_links(s, st->expr, f, v, d, acc)) {
    case Links::Fail: return Flow::Error;
    case Links::Int:
      if (st->accept & kIntBit) [[likely]] {
        f.slots[st->slot].set_integer(v);
        return Flow::Normal;
      }
      if (st->accept & kIntoFloat) {
        f.slots[st->slot].set_number(double(v));
        return Flow::Normal;
      }
      acc.set_integer(v);
      break;
    case Links::Float:
      if (st->accept & kFloatBit) {
        f.slots[st->slot].set_number(d);
        return Flow::Normal;
      }
      acc.set_number(d);
      break;
    case Links::Value: break;
  }
  if (accepts(st->accept, acc)) {
    store_taken(f.slots[st->slot], st->accept, std::move(acc));
    return Flow::Normal;
  }
  return store_into_local(s, st, std::move(acc), f);
}

// The short ways of ex_local_bin with operands in place and of
// exec_assign_local with a value in place, for flat loop bodies.
template <BinaryOp OP, Opd A, Opd B>
bool flat_local_bin(const SNode* st, XValue* slots) {
  const Node* e = st->expr;
  const XValue& l = A == Opd::L ? slots[e->sa] : e->a->value;
  const XValue& r = B == Opd::L ? slots[e->sb] : e->b->value;
  return store_fast<OP>(l, r, st->accept, slots[st->slot]);
}

template <Opd V>
bool flat_local_value(const SNode* st, XValue* slots) {
  const XValue& v = V == Opd::L ? slots[st->expr->slot] : st->expr->value;
  if (accepts(st->accept, v)) {
    store_taken(slots[st->slot], st->accept, v);
    return true;
  }
  if (!widens_into_float(st->accept, v)) return false;
  slots[st->slot].set_number(double(v.as_int()));
  return true;
}

// The condition of a flat loop when it takes no fast path: 1 it holds, 0 it
// does not, -1 it failed. Out of line, so the loop's own path keeps its
// values in registers.
__attribute__((noinline)) int flat_loop_test(S& s, const Node* c, Frame& f) {
  bool go;
  if (!c->tr(s, c, f, go)) return -1;
  return go;
}

// `local: a OP b` on INTEGERs into a local that takes them and holds nothing
// to let go of, for OP + - * and b a local (B = L) or constant: the
// commonest flat statements, tested for by their short way and run in line
// with no call. False, with nothing changed, for anything else.
template <BinaryOp OP, Opd B>
[[gnu::always_inline]] inline bool flat_int_in_line(const SNode* one, XValue* slots) {
  if (one->flat != flat_local_bin<OP, Opd::L, B>) return false;
  const Node* e = one->expr;
  const XValue& l = slots[e->sa];
  const XValue& r = B == Opd::L ? slots[e->sb] : e->b->value;
  XValue& d = slots[one->slot];
  if (!l.is(XKind::Integer) || !r.is(XKind::Integer) || !(one->accept & (1u << uint32_t(XKind::Integer))) ||
      d.heap())
    return false;
  return int_fast(OP, l.as_int(), r.as_int(), d);  // + - * always take the short way
}

[[gnu::always_inline]] inline bool flat_in_line(const SNode* one, XValue* slots) {
  return flat_int_in_line<BinaryOp::Add, Opd::C>(one, slots) || flat_int_in_line<BinaryOp::Add, Opd::L>(one, slots) ||
         flat_int_in_line<BinaryOp::Subtract, Opd::C>(one, slots) ||
         flat_int_in_line<BinaryOp::Subtract, Opd::L>(one, slots) ||
         flat_int_in_line<BinaryOp::Multiply, Opd::C>(one, slots) ||
         flat_int_in_line<BinaryOp::Multiply, Opd::L>(one, slots);
}

// A flat round from statement k on, the round's steps not yet handed over
// (`steps` is the count before the round): the short ways through their
// functions, then as the way one by one from the first that is not taken.
__attribute__((noinline)) Flow flat_tail(S& s, const SNode* const* run, size_t n, size_t k, uint64_t steps,
                                         Frame& f, XValue& give) {
  for (; k < n; ++k) {
    if (!run[k]->flat(run[k], f.slots)) {
      s.steps = steps + 2 + k;
      return flat_rest(s, run, n, k, f, give);
    }
  }
  s.steps = steps + 1 + n;
  return Flow::Normal;
}

// A round of a LOOP counted and run the general way; out of line, so the
// loops whose rounds mostly go in line keep their values in registers.
__attribute__((noinline)) Flow counted_round(S& s, const SNode* st, Frame& f, XValue& give) {
  return s.count_round(st->line) ? s.run_block(st->body, f, give) : Flow::Error;
}

// LOOP over a comparison with a flat body: the round's step and its
// statements' are counted at once when they all fit, as nothing on the short
// ways reads the count. A statement whose values need its handler goes on
// from the count that the way one by one has there.
template <BinaryOp OP, Opd A, Opd B>
Flow ex_loop_flat(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* c = st->expr;
  const Held<A> ha(c->a, f);
  const Held<B> hb(c->b, f);
  const SNode* const* run = st->body->run.data();
  const size_t n = st->body->run.size();
  XValue* const slots = f.slots;
  // The count is kept here while only short ways run in line, and handed
  // over to the interpreter before anything else runs (it may read or
  // change it). A whole round fits while the count is under `limit`.
  // (The budget is fixed and far above any block's length.)
  uint64_t steps = s.steps;
  const uint64_t limit = S::step_budget - n;
  for (;;) {
    bool go;
    const XValue* lp = ha.get(f);
    const XValue* rp = hb.get(f);
    if (!((A != Opd::X || lp) && (B != Opd::X || rp) && compare_fast<OP>(*lp, *rp, go))) {
      s.steps = steps;
      const int t = flat_loop_test(s, c, f);
      if (t < 0) return Flow::Error;
      go = t;
      steps = s.steps;
    }
    if (!go) {
      s.steps = steps;
      return Flow::Normal;
    }
    Flow fl;
    if (steps < limit && !t_x_collection_due) [[likely]] {
      size_t k = 0;
      while (k < n && flat_in_line(run[k], slots)) ++k;
      if (k == n) [[likely]] {
        steps += 1 + n;
        continue;
      }
      fl = flat_tail(s, run, n, k, steps, f, give);
    } else {
      s.steps = steps;
      fl = counted_round(s, st, f, give);
    }
    if (fl == Flow::Give || fl == Flow::Error) return fl;
    if (fl == Flow::Exit) return Flow::Normal;
    steps = s.steps;
  }
}

// `TYPE t: s` and `t: s` into a local, s a sum with a sum for an operand (see
// is_pure_sum): an INTEGER made in line when the local's type takes it as it
// is; anything else takes the general handler (the sum runs no code).
Flow ex_local_sum(S& s, const SNode* st, Frame& f, XValue& give) {
  int64_t v;
  if ((st->accept & (1u << uint32_t(XKind::Integer))) && int_sum(st->expr, f, v)) {
    f.slots[st->slot].set_integer(v);
    return Flow::Normal;
  }
  return local_general(s, st, f, give);
}

// `TYPE t: s` and `t: s` as ex_local_sum, s a sum of a flat sum and a local or
// constant (`need * weight + bias`), both operators known as in ev_sum_of.
template <BinaryOp OP, BinaryOp INNER, bool FLAT_LEFT>
Flow ex_local_sum_of(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* n = st->expr;
  const Node* flat = FLAT_LEFT ? n->a : n->b;
  int64_t x, y, in, leaf, v;
  if ((st->accept & (1u << uint32_t(XKind::Integer))) && int_leaf(flat->a, f, x) && int_leaf(flat->b, f, y) &&
      int_op<INNER>(x, y, in) && int_leaf(FLAT_LEFT ? n->b : n->a, f, leaf) &&
      int_op<OP>(FLAT_LEFT ? in : leaf, FLAT_LEFT ? leaf : in, v)) [[likely]] {
    f.slots[st->slot].set_integer(v);
    return Flow::Normal;
  }
  return ex_local_sum(s, st, f, give);
}

// `TYPE t: e` and `t: e` into a local whose type takes an INTEGER, e an
// INTEGER tree (see is_int_tree): the INTEGER made straight in the slot;
// anything else takes the general handler (the tree runs no code).
Flow ex_local_int(S& s, const SNode* st, Frame& f, XValue& give) {
  if (int64_t v; tree_int(st->expr, f, v)) [[likely]] {
    f.slots[st->slot].set_integer(v);
    return Flow::Normal;
  }
  return local_general(s, st, f, give);
}

// The value of `e`, an operator with a FloatFn that gave none: by the handler
// it had (ev_float_tree would ask the FloatFn again).
__attribute__((noinline)) bool float_tree_general(S& s, const Node* e, Frame& f, XValue& out) {
  return (e->ev == ev_float_tree ? e->general_ev : e->ev)(s, e, f, out);
}

// Whether `e` has a FloatFn and an operator or the end of a chain (which
// its handler would copy out) for an operand.
bool is_float_tree(const Node* e) { return e->op == Op::Bin && e->fv && float_tree_sides(*e); }

// `TYPE t: e` and `t: e` into a FLOAT local, e an operator with a FloatFn
// (see is_float_tree): the FLOAT made straight in the slot; any other value
// stored as ex_local_bin stores what its operator made.
Flow ex_local_float(S& s, const SNode* st, Frame& f, XValue&) {
  const Node* e = st->expr;
  if (double d; tree_float(e, f, d)) [[likely]] {
    f.slots[st->slot].set_number(d);
    return Flow::Normal;
  }
  XValue v;
  if (!float_tree_general(s, e, f, v)) return Flow::Error;
  if (accepts(st->accept, v)) {
    store_taken(f.slots[st->slot], st->accept, std::move(v));
    return Flow::Normal;
  }
  return store_into_local(s, st, std::move(v), f);
}

// `list[i]: e` with the list in a local, i as ex_assign_item takes it and e
// an operator with a FloatFn: its FLOAT stored straight into the item.
// Anything else takes the general handler, which evaluates e again (it runs
// no code) and makes the errors.
template <Ix IX>
Flow ex_assign_float(S& s, const SNode* st, Frame& f, XValue& give) {
  const Target* t = st->target;
  if (double d; tree_float(st->expr, f, d))
    // The list's items are the script's to change; the look-up only reads.
    if (XValue* item = const_cast<XValue*>(list_item<IX>(f.slots[t->obj->slot], t->index, f))) {
      item->set_number(d);
      return Flow::Normal;
    }
  // A tree of INTEGERs: the general handler from now on, as in ex_field_float.
  if (st->expr->float_misses >= kTreeMisses) [[unlikely]]
    const_cast<SNode*>(st)->ex = exec_assign_index;
  return exec_assign_index(s, st, f, give);
}

ExecFn assign_float_for(const Node* index) {
  switch (flat_index_shape(index)) {
    case Ix::At: return ex_assign_float<Ix::At>;
    case Ix::Step: return ex_assign_float<Ix::Step>;
    case Ix::Plus: return ex_assign_float<Ix::Plus>;
    case Ix::Minus: return ex_assign_float<Ix::Minus>;
    case Ix::Sum: break;
  }
  return ex_assign_float<Ix::Sum>;
}

ExecFn field_bin_handler(BinaryOp op, Opd a, Opd b);
ExecFn field_bin_plain(const SNode& st);

// `local.F: e` (or `F: e`) with e an operator with a FloatFn (see
// is_float_tree): its FLOAT stored straight into a field that takes one, or
// an OBJECT's entry. Any other value is stored as ex_field_bin stores what
// its operator made; a container the target's cache does not know takes the
// general handler, which evaluates e again (it runs no code).
Flow field_float_rest(S& s, const SNode* st, Frame& f, XValue& give);

// ex_field_float's FLOAT `d` when the target is no field or entry it knows:
// into a global the target keeps that takes it, else by the general
// handler. Out of line, so that the store into a field keeps its path.
__attribute__((noinline)) Flow field_float_global(S& s, const SNode* st, Frame& f, XValue& give, double d) {
  if (GlobalSlot* g = global_target(st->target, f))
    if (g->accept & kFloatBit) {
      g->place().set_number(d);
      return Flow::Normal;
    }
  return exec_assign_field(s, st, f, give);
}

Flow ex_field_float(S& s, const SNode* st, Frame& f, XValue& give) {
  const Target* t = st->target;
  if (double d; tree_float(st->expr, f, d)) [[likely]] {
    if (FieldSlot* slot = cached_field(t, f)) {
      if (field_accept(t, slot) & kFloatBit) {
        slot->value.set_number(d);
        return Flow::Normal;
      }
    } else if (XValue* entry = cached_entry(t, f)) {
      entry->set_number(d);
      return Flow::Normal;
    }
    if (may_be_global(t, f)) return field_float_global(s, st, f, give, d);
    return exec_assign_field(s, st, f, give);
  }
  return field_float_rest(s, st, f, give);
}

// ex_field_float once the tree gave no FLOAT; out of line, so that the
// store of one keeps few registers.
__attribute__((noinline)) Flow field_float_rest(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* e = st->expr;
  const Target* t = st->target;
  if (e->float_misses >= kTreeMisses) [[unlikely]] {
    // A tree of INTEGERs: the statement takes the handler it would have had
    // (both give the same, so it may change at any time).
    const ExecFn plain = field_bin_plain(*st);
    const_cast<SNode*>(st)->ex = plain ? plain : exec_assign_field;
    return st->ex(s, st, f, give);
  }
  XValue v;
  if (!float_tree_general(s, e, f, v)) return Flow::Error;
  if (FieldSlot* slot = cached_field(t, f)) {
    if (field_takes(t, field_accept(t, slot), v)) {
      slot->value = std::move(v);
      return Flow::Normal;
    }
  } else if (XValue* entry = cached_entry(t, f)) {
    *entry = std::move(v);
    return Flow::Normal;
  }
  return store_assigned_field(s, st, std::move(v), f);
}

ExecFn give_bin_plain(const Node& e);

// `GIVE e` with e an operator with a FloatFn: as ex_give_bin.
Flow ex_give_float(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* e = st->expr;
  if (double d; tree_float(e, f, d)) [[likely]] {
    give.set_number(d);
    return Flow::Give;
  }
  if (e->float_misses >= kTreeMisses) [[unlikely]] {
    // A tree of INTEGERs: the handler the GIVE would have had, as in ex_field_float.
    const ExecFn plain = give_bin_plain(*e);
    const_cast<SNode*>(st)->ex = plain ? plain : ex_give_computed;
    return st->ex(s, st, f, give);
  }
  return float_tree_general(s, e, f, give) ? Flow::Give : Flow::Error;
}

template <BinaryOp OP, BinaryOp INNER, bool FLAT_LEFT>
struct ExLocalSumOf {
  static constexpr ExecFn fn = ex_local_sum_of<OP, INNER, FLAT_LEFT>;
};

// What ex_field_bin leaves of operands in place: their result (read again,
// which runs no code) into a global the target keeps that takes it, else by
// the general handler. Out of line, so that the store into a field keeps its
// path.
template <BinaryOp OP, Opd A, Opd B>
__attribute__((noinline)) Flow field_bin_global(S& s, const SNode* st, Frame& f, XValue& give) {
  const XValue* lp = pure_a<A>(st->expr, f);
  const XValue* rp = pure_b<B>(st->expr, f);
  if ((A != Opd::X || lp) && (B != Opd::X || rp))
    if (GlobalSlot* g = global_target(st->target, f))
      if (store_fast<OP>(*lp, *rp, g->accept, g->place())) return Flow::Normal;
  return exec_assign_field(s, st, f, give);
}

// `local.F: a OP b`: as ex_local_bin, into a field of an instance in a local
// whose slot the target's cache knows; the result goes straight into the
// field when its declared type takes it as it is.
template <BinaryOp OP, Opd A, Opd B>
Flow ex_field_bin(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* e = st->expr;
  if constexpr (A != Opd::E && B != Opd::E) {
    const XValue* lp = pure_a<A>(e, f);
    const XValue* rp = pure_b<B>(e, f);
    if ((A != Opd::X || lp) && (B != Opd::X || rp))
      if (FieldSlot* slot = cached_field(st->target, f)) {
        if (store_fast<OP>(*lp, *rp, field_accept(st->target, slot), slot->value)) return Flow::Normal;
      } else if (XValue* entry = cached_entry(st->target, f)) {
        if (store_fast<OP>(*lp, *rp, kAcceptAll, *entry)) return Flow::Normal;
      }
    if (may_be_global(st->target, f)) return field_bin_global<OP, A, B>(s, st, f, give);
    return exec_assign_field(s, st, f, give);
  } else {
    if (!stack_ok(s, e)) return Flow::Error;
    XValue l(XValue::Unset{}), r(XValue::Unset{});
    const XValue* lp = opd_left<A>(s, e->a, f, l);
    if (!lp) return Flow::Error;
    const XValue* rp = opd<B>(s, e->b, f, r);
    if (!rp) return Flow::Error;
    if (FieldSlot* slot = cached_field(st->target, f)) {
      if (store_fast<OP>(*lp, *rp, field_accept(st->target, slot), slot->value)) return Flow::Normal;
    } else if (XValue* entry = cached_entry(st->target, f)) {
      if (store_fast<OP>(*lp, *rp, kAcceptAll, *entry)) return Flow::Normal;
    }
    XValue v;
    if (!s.binary_values(e, lp, rp, l, r, v)) return Flow::Error;
    return store_assigned_field(s, st, std::move(v), f);
  }
}

// ex_field_update's fast path missed: the target's site is asked in full (a
// look-up it learns, a field type it learns), then the general handler.
template <BinaryOp OP, Opd B>
__attribute__((noinline)) Flow field_update_rest(S& s, const SNode* st, Frame& f, XValue& give) {
  const Target* t = st->target;
  // A name's member: the store of a chain (see select_exec), which finds G again.
  if (t->obj && t->obj->op != Op::Local) return ex_assign_chain_field(s, st, f, give);
  if (const XValue* rp = pure_b<B>(st->expr, f); B != Opd::X || rp) {
    if (FieldSlot* slot = cached_field(t, f)) {
      if (store_fast<OP>(slot->value, *rp, field_accept(t, slot), slot->value)) return Flow::Normal;
    } else if (XValue* entry = cached_entry(t, f)) {
      if (store_fast<OP>(*entry, *rp, kAcceptAll, *entry)) return Flow::Normal;
    }
  }
  return exec_assign_field(s, st, f, give);
}

// The field or entry `t` stores into when its site knows it with nothing to
// learn, and the kinds it takes as they are; null otherwise. Calls nothing.
[[gnu::always_inline]] inline XValue* known_target(const Target* t, Frame& f, uint32_t& accept) {
  const Instance* inst;
  if (const Node* obj = t->obj) {
    const XValue* cp = obj->op == Op::Local ? &f.slots[obj->slot] : name_in_place(obj, f);
    if (!cp) return nullptr;
    const XValue& c = *cp;
    if (c.is(XKind::Object)) {
      XObject& o = c.as_object();
      if (!o.knows(t->cache.object)) return nullptr;
      accept = kAcceptAll;
      return &o.known_value(t->cache.object);
    }
    if (!c.is(XKind::Instance)) return nullptr;
    inst = &c.as_instance();
  } else if (!(inst = f.self)) {
    return nullptr;
  }
  const MemberCache& mc = t->cache;
  if (mc.cls != inst->cls.get() || !inst->has_slot(mc.field)) return nullptr;
  FieldSlot& slot = const_cast<Instance*>(inst)->fields[size_t(mc.field)];
  if (t->field_type != slot.type) return nullptr;
  accept = t->field_accept;
  return &slot.value;
}

// `c.F: c.F OP b` with c a local or a name (or `F: F OP b`, F a field of
// THIS), b a local, a constant or an item read in place: the field or entry
// is found once, by the target's site, and updated where it lies. The read names the same
// place (same container, same name), and a class or a layout finds one place
// under a name, so the value read is the one the store replaces. Anything
// the fast path does not take goes out of line, and from there to the
// general handler, which reads both again (that runs no code).
template <BinaryOp OP, Opd B>
Flow ex_field_update(S& s, const SNode* st, Frame& f, XValue& give) {
  uint32_t accept;
  bool far = false;
  if (XValue* place = known_target(st->target, f, accept)) [[likely]]
    if (const XValue* rp = reach_b<B>(st->expr, f, far); B != Opd::X || rp) [[likely]]
      if (store_fast<OP>(*place, *rp, accept, *place)) [[likely]]
        return Flow::Normal;
  return field_update_rest<OP, B>(s, st, f, give);
}

// Whether `a`, the left operand of the value stored by `t`, reads the place
// `t` stores into: `local.F` of the same local, or the same name.
bool reads_target(const Target* t, const Node* a) {
  if (a->long_chain || !t->name || !a->name) return false;
  if (t->kind == TargetKind::Name) return a->op == Op::Name && a->name->text == t->name->text;
  if (t->kind != TargetKind::Member || !t->obj || a->op != Op::Member || a->name->text != t->name->text) return false;
  const Node* c = t->obj;
  const Node* r = a->a;
  if (c->op == Op::Local) return r->op == Op::Local && r->slot == c->slot;
  return c->op == Op::Name && r->op == Op::Name && c->name && r->name && c->name->text == r->name->text;
}

template <BinaryOp OP>
ExecFn field_update_for(Opd b) {
  switch (b) {
    case Opd::L: return ex_field_update<OP, Opd::L>;
    case Opd::C: return ex_field_update<OP, Opd::C>;
    case Opd::X: return ex_field_update<OP, Opd::X>;
    case Opd::E: return nullptr;
  }
  return nullptr;
}

// ex_field_update for `c.F: a OP b` when a reads the target; null otherwise.
ExecFn field_update_handler(const SNode& st) {
  const Node* e = st.expr;
  if (e->op != Op::Bin || e->long_chain || !reads_target(st.target, e->a)) return nullptr;
  const Opd mb = value_mode(e->b);
  switch (e->bin) {
    case BinaryOp::Add: return field_update_for<BinaryOp::Add>(mb);
    case BinaryOp::Subtract: return field_update_for<BinaryOp::Subtract>(mb);
    case BinaryOp::Multiply: return field_update_for<BinaryOp::Multiply>(mb);
    default: return nullptr;
  }
}

// The handler of `c.F: a OP b` with no FloatFn: the update in place when a
// reads the target, else ex_field_bin for the operands' modes (or null).
ExecFn field_bin_plain(const SNode& st) {
  if (ExecFn h = field_update_handler(st)) return h;
  const Node* e = st.expr;
  const auto [ma, mb] = pure_modes(e->a, e->b);
  return field_bin_handler(e->bin, ma, mb);
}

// `GIVE a OP b`: the operator runs in the GIVE's own handler, one machine
// frame fewer on the way back from a recursive call (`GIVE F(n - 1) + F(n - 2)`).
template <BinaryOp OP, Opd A, Opd B>
Flow ex_give_bin(S& s, const SNode* st, Frame& f, XValue& give) {
  return ev_bin<OP, A, B>(s, st->expr, f, give) ? Flow::Give : Flow::Error;
}

__attribute__((noinline)) Flow give_calls_slow(S& s, const Node* n, XValue& give, XValue& r) {
  XValue l(std::move(give));
  return s.binary_values(n, &l, &r, l, r, give) ? Flow::Give : Flow::Error;
}

// `GIVE F(..) OP G(..)`, both calls of names with N arguments: as
// ex_give_bin, with the calls' paths in this handler (`GIVE Fib(n - 1) +
// Fib(n - 2)` takes one machine frame per call, not two).
template <BinaryOp OP, size_t N>
Flow ex_give_calls(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* n = st->expr;
  if (!stack_ok(s, n)) return Flow::Error;
  // Nothing but this GIVE sees `give` until it is done, so the left value
  // waits there.
  if (!call_name<N, true>(s, n->a, f, give)) return Flow::Error;
  XValue r(XValue::Unset{});
  if (!call_name<N, true>(s, n->b, f, r)) return Flow::Error;
  if (give.is(XKind::Integer) && r.is(XKind::Integer)) {
    if (int_fast(OP, give.as_int(), r.as_int(), give)) return Flow::Give;
  } else if (give.is(XKind::Float) && r.is(XKind::Float)) {
    if (float_fast(OP, give.as_float(), r.as_float(), give)) return Flow::Give;
  } else if (give.is_number() && r.is_number()) {  // an INTEGER with a FLOAT
    if (float_fast(OP, give.number_value(), r.number_value(), give)) return Flow::Give;
  }
  return give_calls_slow(s, n, give, r);
}

template <BinaryOp OP>
ExecFn give_calls_for(const Node& e) {
  static constexpr ExecFn handlers[] = {ex_give_calls<OP, 0>, ex_give_calls<OP, 1>, ex_give_calls<OP, 2>,
                                        ex_give_calls<OP, 3>};
  for (size_t k = 0; k < 4; ++k)
    if (e.a->ev == call_name_by_count[k] && e.b->ev == call_name_by_count[k]) return handlers[k];
  return nullptr;
}

// A call of a name as a statement, its path in the statement's handler.
template <size_t N>
Flow ex_call_stmt(S& s, const SNode* st, Frame& f, XValue&) {
  XValue v(XValue::Unset{});
  return call_name<N>(s, st->expr, f, v) ? Flow::Normal : Flow::Error;
}

template <BinaryOp OP>
ExecFn give_bin_for(Opd a, Opd b) {
  static constexpr ExecFn table[4][4] = ZUB_X_MODES4(ex_give_bin, OP);
  return table[int(a)][int(b)];
}

template <BinaryOp OP>
ExecFn field_bin_for(Opd a, Opd b) {
  static constexpr ExecFn table[4][4] = ZUB_X_MODES4(ex_field_bin, OP);
  return table[int(a)][int(b)];
}

template <BinaryOp OP>
ExecFn local_bin_for(Opd a, Opd b) {
  static constexpr ExecFn table[4][4] = ZUB_X_MODES4(ex_local_bin, OP);
  return table[int(a)][int(b)];
}

// ---- statements run together ----

// The list and the two indices of a joined swap, read in place.
struct SwapOperands {
  const SNode* first;
  const XValue& c;
  const XValue& k;
  const XValue& m;
};
[[gnu::always_inline]] inline SwapOperands swap_operands(const SNode* st, Frame& f) {
  const SNode* first = st->joined[0];
  const Node* read = first->expr;
  const Node* other = st->joined[1]->expr;
  return {first, f.slots[read->sa], read->b->op == Op::Local ? f.slots[read->sb] : read->b->value,
          other->b->op == Op::Local ? f.slots[other->sb] : other->b->value};
}

// `T t: a[k]  a[k]: a[m]  a[m]: t`, a swap of two items of a list in a local
// at indices in locals or constants. The first statement's step is counted
// by the caller; with the list, both indices and the first item as the
// statements need them and room for the other two steps, the three run here
// as they would one by one. Anything else runs them one by one. This is the
// way for any items; ex_swap below moves two integers itself.
__attribute__((noinline)) Flow swap_general(S& s, const SNode* st, Frame& f, XValue& give) {
  const auto [first, c, k, m] = swap_operands(st, f);
  if (c.is(XKind::Index) && k.is(XKind::Integer) && m.is(XKind::Integer) && s.steps <= s.step_budget &&
      s.step_budget - s.steps >= 2) {
    auto& items = c.as_list().items;
    const uint64_t a = uint64_t(k.as_int()), b = uint64_t(m.as_int());
    if (a < items.size() && b < items.size() &&
        (accepts(first->accept, items[a]) || type_accepts_as_is(first->type, items[a]))) {
      s.steps += 2;
      XValue& t = f.slots[first->slot];
      t = items[a];
      // The two items trade places with no count moved: only the copy in t is
      // new, and nothing still held is listed as a possible cycle.
      if (a != b) std::swap(items[a], items[b]);
      return Flow::Normal;
    }
  }
  Flow fl = first->ex(s, first, f, give);
  for (size_t i = 1; fl == Flow::Normal && i < st->joined.size(); ++i) fl = s.exec(st->joined[i], f, give);
  return fl;
}

// Two integers, with a local that holds nothing to let go of, are moved
// here with no call, so this path needs no machine frame.
Flow ex_swap(S& s, const SNode* st, Frame& f, XValue& give) {
  const auto [first, c, k, m] = swap_operands(st, f);
  XValue& t = f.slots[first->slot];
  if (c.is(XKind::Index) && k.is(XKind::Integer) && m.is(XKind::Integer) && !t.heap() && s.steps <= s.step_budget &&
      s.step_budget - s.steps >= 2) {
    auto& items = c.as_list().items;
    const uint64_t a = uint64_t(k.as_int()), b = uint64_t(m.as_int());
    const uint64_t size = items.size();
    if (a < size && b < size && items[a].is(XKind::Integer) && items[b].is(XKind::Integer) &&
        accepts(first->accept, items[a])) [[likely]] {
      s.steps += 2;
      const int64_t x = items[a].as_int(), y = items[b].as_int();
      new (&t) XValue(XValue::integer(x));
      new (&items[a]) XValue(XValue::integer(y));
      new (&items[b]) XValue(XValue::integer(x));
      return Flow::Normal;
    }
  }
  return swap_general(s, st, f, give);
}

// `IF (a OP b)[ GIVE v ]` and the statement after it, with a, b and v locals
// or constants (`IF (n < 2)[ GIVE n ]` at the top of a recursive function).
// The first statement's step is counted by the caller. The test and the
// GIVE run here as the IF's own handler runs them; when the test fails, the
// next statement's step is counted and its handler is jumped to, as
// run_block would. Anything else runs the two one by one: the IF's own
// handler, then the next statement as run_block runs it.
// The step budget ran out before the statement at `line`; a tail call, so
// the handlers that stop there need no frame for it.
[[gnu::cold, gnu::noinline]] Flow budget_stop(S& s, uint32_t line) {
  s.fail_budget(line);
  return Flow::Error;
}

__attribute__((noinline)) Flow if_give_general(S& s, const SNode* st, Frame& f, XValue& give) {
  const SNode* first = st->joined[0];
  Flow fl = first->ex(s, first, f, give);
  if (fl != Flow::Normal) return fl;
  return s.exec(st->joined[1], f, give);
}

template <BinaryOp OP, Opd A, Opd B>
Flow if_give_next_texts(S& s, const SNode* st, Frame& f, XValue& give, const XValue* lp, const XValue* rp);

// The IF and the statement after it once the operands are found. TEXTS
// false: two texts go on in if_give_next_texts, given the operands.
template <BinaryOp OP, Opd A, Opd B, bool TEXTS>
[[gnu::always_inline]] inline Flow if_give_next_on(S& s, const SNode* st, Frame& f, XValue& give, const XValue* lp,
                                                   const XValue* rp) {
  bool go;
  if (compare_fast<OP, TEXTS>(*lp, *rp, go)) [[likely]] {
    if (go) {
      if (s.steps < s.step_budget && !give.heap()) [[likely]] {
        ++s.steps;
        place_given(st->exprs.front(), f, give);
        return Flow::Give;
      }
    } else {
      const SNode* next = st->joined[1];
      if (++s.steps > s.step_budget) [[unlikely]]
        return budget_stop(s, next->line);
      return next->ex(s, next, f, give);
    }
  }
  if (!TEXTS && both_texts(lp, rp)) return if_give_next_texts<OP, A, B>(s, st, f, give, lp, rp);
  return if_give_general(s, st, f, give);
}

template <BinaryOp OP, Opd A, Opd B>
[[gnu::noinline]] Flow if_give_next_texts(S& s, const SNode* st, Frame& f, XValue& give, const XValue* lp,
                                          const XValue* rp) {
  return if_give_next_on<OP, A, B, true>(s, st, f, give, lp, rp);
}

template <BinaryOp OP, Opd A, Opd B>
Flow ex_if_give_next(S& s, const SNode* st, Frame& f, XValue& give) {
  static_assert(A != Opd::E && A != Opd::X && B != Opd::E && B != Opd::X);
  const Node* c = st->expr;
  return if_give_next_on<OP, A, B, false>(s, st, f, give, pure_a<A>(c, f), pure_b<B>(c, f));
}

// `IF (a AND b ...)[ GIVE v ]` (or OR) and the statement after it, v a local
// or constant: as ex_if_give_next, with the chain's operands tested here.
// The condition may run code, so it is never tested twice: a GIVE whose step
// or value is not plain goes the way of the IF's own branch.
template <bool ANY>
Flow ex_if_joined_give_next(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* c = st->expr;
  if (!stack_ok(s, c)) return Flow::Error;
  bool go;
  if (!joined_truth<ANY>(s, c, f, go)) return Flow::Error;
  if (go) {
    if (s.steps < s.step_budget && !give.heap()) [[likely]] {
      ++s.steps;
      place_given(st->exprs.front(), f, give);
      return Flow::Give;
    }
    return give1_general(s, st->joined[0]->branches.front().second, f, give);
  }
  const SNode* next = st->joined[1];
  if (++s.steps > s.step_budget) [[unlikely]] {
    s.fail_budget(next->line);
    return Flow::Error;
  }
  return next->ex(s, next, f, give);
}

template <BinaryOp OP>
ExecFn if_give_for(Opd a, Opd b) {
  static constexpr ExecFn table[2][2] = {{ex_if_give_next<OP, Opd::L, Opd::L>, ex_if_give_next<OP, Opd::L, Opd::C>},
                                         {ex_if_give_next<OP, Opd::C, Opd::L>, ex_if_give_next<OP, Opd::C, Opd::C>}};
  return table[int(a)][int(b)];
}

// The handler for an IF and the statement after it (see ex_if_give_next), or null.
ExecFn select_if_give(const SNode& st) {
  if (st.op != SOp::If || st.branches.size() != 1 || st.else_body) return nullptr;
  const auto& [cond, body] = st.branches.front();
  const auto& run = body->run;
  if (run.size() != 1 || run.front()->op != SOp::Give || run.front()->exprs.size() != 1 ||
      !local_or_const(run.front()->exprs.front()))
    return nullptr;
  if (is_joined<false>(*cond)) return ex_if_joined_give_next<false>;
  if (is_joined<true>(*cond)) return ex_if_joined_give_next<true>;
  if (cond->op != Op::Bin || cond->long_chain || !local_or_const(cond->a) || !local_or_const(cond->b))
    return nullptr;
  const Opd a = mode_of(cond->a), b = mode_of(cond->b);
  return by_comparison<ExecFn>(cond->bin, nullptr, [&](auto k) { return if_give_for<decltype(k)::value>(a, b); });
}

// The same local or the same constant, as an index.
bool same_index(const Node* x, const Node* y) {
  if (x->op == Op::Local && y->op == Op::Local) return x->slot == y->slot;
  return x->op == Op::Const && y->op == Op::Const && x->value.is(XKind::Integer) && y->value.is(XKind::Integer) &&
         x->value.as_int() == y->value.as_int();
}

bool is_swap(const SNode& s1, const SNode& s2, const SNode& s3) {
  if (s1.op != SOp::VarLocal || (s1.ex != ex_var_item && s1.ex != ex_var_list_item<Ix::At> &&
                                 s1.ex != ex_var_list_item_read<1> && s1.ex != ex_var_list_item_read<2>))
    return false;
  if (s2.op != SOp::Assign || s2.ex != ex_assign_item<Opd::X, Ix::At>) return false;
  if (s3.op != SOp::Assign || s3.ex != ex_assign_item<Opd::L, Ix::At>) return false;
  const Node* r1 = s1.expr;  // a[k]
  const Node* r2 = s2.expr;  // a[m]
  if (!is_item(r1) || !is_item(r2)) return false;
  const Target* t2 = s2.target;
  const Target* t3 = s3.target;
  const uint32_t list = r1->a->slot, t = s1.slot;
  // The new local must be none of the others (it may shadow one of them).
  auto not_t = [t](const Node* n) { return n->op != Op::Local || n->slot != t; };
  return list != t && r2->a->slot == list && t2->obj->slot == list && t3->obj->slot == list &&
         not_t(r1->b) && not_t(r2->b) && same_index(r1->b, t2->index) && same_index(r2->b, t3->index) &&
         s3.expr->op == Op::Local && s3.expr->slot == t;
}

// ---- choosing ----

template <BinaryOp OP>
EvalFn bin_for(Opd a, Opd b) {
  static constexpr EvalFn table[4][4] = ZUB_X_MODES4(ev_bin, OP);
  return table[int(a)][int(b)];
}

// Only operands that run no code (E never comes here).
template <BinaryOp OP, Body BODY>
ExecFn loop_for(Opd a, Opd b) {
  static constexpr ExecFn table[4][4] = {
      {ex_loop_cmp<OP, Opd::L, Opd::L, BODY>, ex_loop_cmp<OP, Opd::L, Opd::C, BODY>, nullptr,
       ex_loop_cmp<OP, Opd::L, Opd::X, BODY>},
      {ex_loop_cmp<OP, Opd::C, Opd::L, BODY>, ex_loop_cmp<OP, Opd::C, Opd::C, BODY>, nullptr,
       ex_loop_cmp<OP, Opd::C, Opd::X, BODY>},
      {nullptr, nullptr, nullptr, nullptr},
      {ex_loop_cmp<OP, Opd::X, Opd::L, BODY>, ex_loop_cmp<OP, Opd::X, Opd::C, BODY>, nullptr,
       ex_loop_cmp<OP, Opd::X, Opd::X, BODY>},
  };
  return table[int(a)][int(b)];
}

template <BinaryOp OP>
ExecFn loop_for(Opd a, Opd b, Body body) {
  switch (body) {
    case Body::Add: return loop_for<OP, Body::Add>(a, b);
    case Body::Sub: return loop_for<OP, Body::Sub>(a, b);
    case Body::Declares: return loop_for<OP, Body::Declares>(a, b);
    case Body::Flat: return loop_for<OP, Body::Flat>(a, b);
    case Body::Any: break;
  }
  return loop_for<OP, Body::Any>(a, b);
}

template <BinaryOp OP, bool GIVE1>
ExecFn if_for_body(Opd a, Opd b) {
  static constexpr ExecFn table[4][4] = {
      {ex_if_cmp<OP, Opd::L, Opd::L, GIVE1>, ex_if_cmp<OP, Opd::L, Opd::C, GIVE1>, nullptr,
       ex_if_cmp<OP, Opd::L, Opd::X, GIVE1>},
      {ex_if_cmp<OP, Opd::C, Opd::L, GIVE1>, ex_if_cmp<OP, Opd::C, Opd::C, GIVE1>, nullptr,
       ex_if_cmp<OP, Opd::C, Opd::X, GIVE1>},
      {nullptr, nullptr, nullptr, nullptr},
      {ex_if_cmp<OP, Opd::X, Opd::L, GIVE1>, ex_if_cmp<OP, Opd::X, Opd::C, GIVE1>, nullptr,
       ex_if_cmp<OP, Opd::X, Opd::X, GIVE1>},
  };
  return table[int(a)][int(b)];
}

template <BinaryOp OP>
ExecFn if_for(Opd a, Opd b, bool give1) {
  return give1 ? if_for_body<OP, true>(a, b) : if_for_body<OP, false>(a, b);
}

template <BinaryOp OP>
TruthFn cmp_for(Opd a, Opd b) {
  static constexpr TruthFn table[4][4] = ZUB_X_MODES4(tr_cmp, OP);
  return table[int(a)][int(b)];
}

// Whether an operator's operands are fields of locals (mode X members) and
// locals or constants, at least one a field.
bool over_fields(const Node& n, Opd a, Opd b) {
  auto side = [](const Node* e, Opd m) { return m == Opd::L || m == Opd::C || (m == Opd::X && e->op == Op::Member); };
  return (a == Opd::X || b == Opd::X) && side(n.a, a) && side(n.b, b);
}

// The modes an operator over fields has a handler for, as an index: X X,
// X L, X C, L X, C X; -1 for others.
int fields_modes(Opd a, Opd b) {
  if (a == Opd::X) return b == Opd::X ? 0 : b == Opd::L ? 1 : b == Opd::C ? 2 : -1;
  if (b == Opd::X) return a == Opd::L ? 3 : a == Opd::C ? 4 : -1;
  return -1;
}

template <BinaryOp OP>
EvalFn bin_fields_for(int k) {
  static constexpr EvalFn table[] = {ev_bin_fields<OP, Opd::X, Opd::X>, ev_bin_fields<OP, Opd::X, Opd::L>,
                                     ev_bin_fields<OP, Opd::X, Opd::C>, ev_bin_fields<OP, Opd::L, Opd::X>,
                                     ev_bin_fields<OP, Opd::C, Opd::X>};
  return table[k];
}

template <BinaryOp OP, bool GIVE1>
ExecFn if_fields_for(int k) {
  static constexpr ExecFn table[] = {ex_if_fields<OP, Opd::X, Opd::X, GIVE1>, ex_if_fields<OP, Opd::X, Opd::L, GIVE1>,
                                     ex_if_fields<OP, Opd::X, Opd::C, GIVE1>, ex_if_fields<OP, Opd::L, Opd::X, GIVE1>,
                                     ex_if_fields<OP, Opd::C, Opd::X, GIVE1>};
  return table[k];
}

// ev_bin_fields for an operator of arithmetic or a comparison over fields;
// null for anything else.
EvalFn fields_bin_handler(const Node& n, Opd a, Opd b) {
  const int k = fields_modes(a, b);
  if (k < 0 || !over_fields(n, a, b)) return nullptr;
  return by_operator<EvalFn>(n.bin, nullptr, [&](auto op) { return bin_fields_for<decltype(op)::value>(k); });
}

EvalFn bin_handler(BinaryOp op, Opd a, Opd b) {
  return by_operator<EvalFn>(op, bin_for<kAnyOp>(a, b), [&](auto k) { return bin_for<decltype(k)::value>(a, b); });
}

ExecFn field_bin_handler(BinaryOp op, Opd a, Opd b) {
  switch (op) {
    case BinaryOp::Add: return field_bin_for<BinaryOp::Add>(a, b);
    case BinaryOp::Subtract: return field_bin_for<BinaryOp::Subtract>(a, b);
    case BinaryOp::Multiply: return field_bin_for<BinaryOp::Multiply>(a, b);
    case BinaryOp::Divide: return field_bin_for<BinaryOp::Divide>(a, b);
    default: return nullptr;
  }
}

template <BinaryOp OP>
FlatFn flat_bin_for(Opd a, Opd b) {
  static constexpr FlatFn table[2][2] = {{flat_local_bin<OP, Opd::L, Opd::L>, flat_local_bin<OP, Opd::L, Opd::C>},
                                         {flat_local_bin<OP, Opd::C, Opd::L>, flat_local_bin<OP, Opd::C, Opd::C>}};
  return table[int(a)][int(b)];
}

FlatFn flat_bin_handler(BinaryOp op, Opd a, Opd b) {
  return by_operator<FlatFn>(op, nullptr, [&](auto k) { return flat_bin_for<decltype(k)::value>(a, b); });
}

ExecFn local_bin_handler(BinaryOp op, Opd a, Opd b) {
  return by_operator<ExecFn>(op, nullptr, [&](auto k) { return local_bin_for<decltype(k)::value>(a, b); });
}

TruthFn cmp_handler(BinaryOp op, Opd a, Opd b) {
  return by_comparison<TruthFn>(op, tr_value, [&](auto k) { return cmp_for<decltype(k)::value>(a, b); });
}

// tr_cmp_list_item for `list[i] OP v`; null for anything else.
// ev_fold for a chain of at least three operands under one of `+ - *`, one of
// them computed (a chain of values in place has its handlers by operator),
// gathering its operands into `n.args`; null for anything else.
EvalFn fold_handler(Node& n) {
  if (n.long_chain || n.a->op != Op::Bin || n.a->bin != n.bin || n.a->long_chain) return nullptr;
  EvalFn h = n.bin == BinaryOp::Add        ? ev_fold<BinaryOp::Add>
             : n.bin == BinaryOp::Subtract ? ev_fold<BinaryOp::Subtract>
             : n.bin == BinaryOp::Multiply ? ev_fold<BinaryOp::Multiply>
                                           : nullptr;
  if (!h) return nullptr;
  std::vector<Node*> ops = n.a->ev == h ? n.a->args : std::vector<Node*>{n.a->a, n.a->b};
  ops.push_back(n.b);
  bool computed = false;
  for (const Node* o : ops) computed |= value_mode(o) == Opd::E;
  if (!computed) return nullptr;
  n.args = std::move(ops);
  return h;
}

// A link ev_links takes in: arithmetic on a computed left side (itself such
// an operator, but not a nested sum, whose handler finds it faster) and a
// local or constant.
bool chain_link(const Node* n) {
  return n->op == Op::Bin && !n->long_chain && is_arithmetic(n->bin) && local_or_const(n->b) &&
         n->a->op == Op::Bin && !n->a->long_chain && !n->a->nested && is_arithmetic(n->a->bin);
}

// ev_links for at least two such links over a base, gathering the base and
// the links into `n.args`; null for anything else.
EvalFn links_handler(Node& n) {
  std::vector<Node*> ops;
  Node* cur = &n;
  for (; chain_link(cur); cur = cur->a) ops.push_back(cur);
  // A first link on an item read in place takes it as the base, under two
  // links at least (two alone run faster by their handlers by operator).
  if (ops.size() >= 2 && cur->op == Op::Bin && !cur->long_chain && is_arithmetic(cur->bin) && local_or_const(cur->b) &&
      value_mode(cur->a) == Opd::X) {
    ops.push_back(cur);
    cur = cur->a;
  }
  if (ops.size() < 2) return nullptr;
  ops.push_back(cur);
  std::reverse(ops.begin(), ops.end());
  n.args = std::move(ops);
  return ev_links;
}

// ev_join for a chain of `+` one of whose operands is a text constant,
// gathering its operands into `n.args`; null for anything else.
EvalFn join_handler(Node& n) {
  if (n.op != Op::Bin || n.bin != BinaryOp::Add || n.long_chain) return nullptr;
  std::vector<Node*> ops;
  Node* cur = &n;
  for (; cur->op == Op::Bin && cur->bin == BinaryOp::Add && (cur == &n || !cur->long_chain); cur = cur->a)
    ops.push_back(cur->b);
  ops.push_back(cur);
  std::reverse(ops.begin(), ops.end());
  bool text = false;
  uint64_t items = 0;
  for (size_t k = 0; k < ops.size(); ++k) {
    text |= ops[k]->op == Op::Const && ops[k]->value.is(XKind::String);
    if (k < 64 && value_mode(ops[k]) == Opd::X) items |= uint64_t(1) << k;
  }
  if (!text) return nullptr;
  n.args = std::move(ops);
  n.delta = int64_t(items);
  return ev_join;
}

// tr_cmp_field for `local.F OP v`; null for anything else.
TruthFn cmp_field_handler(const Node& n) {
  const Node* a = n.a;
  if (a->op != Op::Member || value_mode(a) != Opd::X || !local_or_const(n.b)) return nullptr;
  const bool local = n.b->op == Op::Local;
  return by_comparison<TruthFn>(n.bin, nullptr, [&](auto k) -> TruthFn {
    constexpr BinaryOp OP = decltype(k)::value;
    return local ? tr_cmp_field<OP, Opd::L> : tr_cmp_field<OP, Opd::C>;
  });
}

// tr_cmp_name for a comparison of a name with a local, a constant or a name;
// null for anything else.
TruthFn cmp_name_handler(const Node& n) {
  const auto side = [](const Node* o) { return o->op == Op::Name ? Opd::X : mode_of(o); };
  const Opd a = side(n.a), b = side(n.b);
  if ((a != Opd::X && b != Opd::X) || a == Opd::E || b == Opd::E) return nullptr;
  return by_comparison<TruthFn>(n.bin, nullptr, [&](auto k) -> TruthFn {
    constexpr BinaryOp OP = decltype(k)::value;
    constexpr Opd L = Opd::L, C = Opd::C, X = Opd::X;
    static constexpr TruthFn table[4][4] = {{nullptr, nullptr, nullptr, tr_cmp_name<OP, L, X>},
                                            {nullptr, nullptr, nullptr, tr_cmp_name<OP, C, X>},
                                            {},
                                            {tr_cmp_name<OP, X, L>, tr_cmp_name<OP, X, C>, nullptr,
                                             tr_cmp_name<OP, X, X>}};
    return table[int(a)][int(b)];
  });
}

// `l.F[k]` with l a local and k a local or constant, read by field_item_in_place.
bool is_field_item(const Node* e) {
  return e->op == Op::Index && !e->long_chain && e->a->op == Op::Member && value_mode(e->a) == Opd::X &&
         local_or_const(e->b);
}

// ev_bin_field_item for `l.F[k] OP v` (or `v OP l.F[k]`) with OP of
// arithmetic and v in place; null for anything else.
EvalFn bin_field_item_handler(const Node& n) {
  const bool right = is_field_item(n.b) && value_mode(n.a) != Opd::E;
  if (!right && !(is_field_item(n.a) && value_mode(n.b) != Opd::E)) return nullptr;
  const Opd m = value_mode(right ? n.a : n.b);
  auto pick = [&](auto k) -> EvalFn {
    constexpr BinaryOp OP = decltype(k)::value;
    if (right)
      return m == Opd::L ? ev_bin_field_item<OP, true, Opd::L>
             : m == Opd::C ? ev_bin_field_item<OP, true, Opd::C>
                           : ev_bin_field_item<OP, true, Opd::X>;
    return m == Opd::L ? ev_bin_field_item<OP, false, Opd::L>
           : m == Opd::C ? ev_bin_field_item<OP, false, Opd::C>
                         : ev_bin_field_item<OP, false, Opd::X>;
  };
  using B = BinaryOp;
  switch (n.bin) {
    case B::Add: return pick(std::integral_constant<B, B::Add>{});
    case B::Subtract: return pick(std::integral_constant<B, B::Subtract>{});
    case B::Multiply: return pick(std::integral_constant<B, B::Multiply>{});
    case B::Divide: return pick(std::integral_constant<B, B::Divide>{});
    default: return nullptr;
  }
}

// tr_cmp_field_item for a comparison of `l.F[k]` with a value in place; null
// for anything else.
TruthFn cmp_field_item_handler(const Node& n) {
  const bool right = is_field_item(n.b) && value_mode(n.a) != Opd::E;
  if (!right && !(is_field_item(n.a) && value_mode(n.b) != Opd::E)) return nullptr;
  const Opd m = value_mode(right ? n.a : n.b);
  return by_comparison<TruthFn>(n.bin, nullptr, [&](auto k) -> TruthFn {
    constexpr BinaryOp OP = decltype(k)::value;
    if (right)
      return m == Opd::L ? tr_cmp_field_item<OP, true, Opd::L>
             : m == Opd::C ? tr_cmp_field_item<OP, true, Opd::C>
                           : tr_cmp_field_item<OP, true, Opd::X>;
    return m == Opd::L ? tr_cmp_field_item<OP, false, Opd::L>
           : m == Opd::C ? tr_cmp_field_item<OP, false, Opd::C>
                         : tr_cmp_field_item<OP, false, Opd::X>;
  });
}

// `l.Length()` with l a local, read by tr_cmp_count.
bool is_local_count(const Node* e) {
  return e->op == Op::CallMember && e->args.empty() && e->name && e->name->text == "Length" &&
         e->a->op == Op::Local;
}

// tr_cmp_count for a comparison of a local list's count with a local or a
// constant; null for anything else.
TruthFn cmp_count_handler(const Node& n) {
  const bool right = is_local_count(n.b) && local_or_const(n.a);
  if (!right && !(is_local_count(n.a) && local_or_const(n.b))) return nullptr;
  const bool local = (right ? n.a : n.b)->op == Op::Local;
  return by_comparison<TruthFn>(n.bin, nullptr, [&](auto k) -> TruthFn {
    constexpr BinaryOp OP = decltype(k)::value;
    if (right) return local ? tr_cmp_count<OP, true, Opd::L> : tr_cmp_count<OP, true, Opd::C>;
    return local ? tr_cmp_count<OP, false, Opd::L> : tr_cmp_count<OP, false, Opd::C>;
  });
}

// tr_cmp_cell for `g[y][x] OP v`; null for anything else.
TruthFn cmp_cell_handler(const Node& n) {
  if (!is_grid_cell(n.a) || !local_or_const(n.b)) return nullptr;
  const bool local = n.b->op == Op::Local;
  return by_comparison<TruthFn>(n.bin, nullptr, [&](auto k) -> TruthFn {
    constexpr BinaryOp OP = decltype(k)::value;
    return local ? tr_cmp_cell<OP, Opd::L> : tr_cmp_cell<OP, Opd::C>;
  });
}

TruthFn cmp_list_item_handler(const Node& n) {
  const Node* a = n.a;
  if (!is_item(a) || !local_or_const(n.b)) return nullptr;
  const Ix ix = flat_index_shape(a->b);
  const bool local = n.b->op == Op::Local;
  return by_comparison<TruthFn>(n.bin, nullptr, [&](auto k) -> TruthFn {
    constexpr BinaryOp OP = decltype(k)::value;
    switch (ix) {
      case Ix::At: return local ? tr_cmp_list_item<OP, Ix::At, Opd::L> : tr_cmp_list_item<OP, Ix::At, Opd::C>;
      case Ix::Step: return local ? tr_cmp_list_item<OP, Ix::Step, Opd::L> : tr_cmp_list_item<OP, Ix::Step, Opd::C>;
      case Ix::Plus: return local ? tr_cmp_list_item<OP, Ix::Plus, Opd::L> : tr_cmp_list_item<OP, Ix::Plus, Opd::C>;
      case Ix::Minus:
        return local ? tr_cmp_list_item<OP, Ix::Minus, Opd::L> : tr_cmp_list_item<OP, Ix::Minus, Opd::C>;
      case Ix::Sum: break;
    }
    return local ? tr_cmp_list_item<OP, Ix::Sum, Opd::L> : tr_cmp_list_item<OP, Ix::Sum, Opd::C>;
  });
}

// tr_cmp_sums for `a OP b` when one side is a sum and the other a sum, a
// local or a constant; null otherwise.
// VALUE: ev_cmp_sums, for the comparison read as a value.
template <bool VALUE, class R = std::conditional_t<VALUE, EvalFn, TruthFn>>
R cmp_sums_for(const Node& n) {
  auto side = [](const Node* e) { return local_or_const(e) ? 0 : is_pure_sum(e) ? 1 : -1; };
  const int sa = side(n.a), sb = side(n.b);
  if (sa < 0 || sb < 0 || sa + sb == 0) return nullptr;
  // One flat sum (`i % 4 == 3`): by its operator too.
  const Node* one = sa && sb ? nullptr : sa ? n.a : n.b;
  const bool flat = one && one->a->op != Op::Bin && one->b->op != Op::Bin;
  return by_comparison<R>(n.bin, nullptr, [&](auto k) -> R {
    constexpr BinaryOp OP = decltype(k)::value;
    auto pick = [&]<bool SA, bool SB, BinaryOp INNER = kAnyOp>() -> R {
      if constexpr (VALUE) return ev_cmp_sums<OP, SA, SB, INNER>;
      else return tr_cmp_sums<OP, SA, SB, INNER>;
    };
    if (sa && sb) return pick.template operator()<true, true>();
    auto by_inner = [&]<bool SA>() -> R {
      constexpr bool SB = !SA;
      if (!flat) return pick.template operator()<SA, SB>();
      switch (one->bin) {
        case BinaryOp::Add: return pick.template operator()<SA, SB, BinaryOp::Add>();
        case BinaryOp::Subtract: return pick.template operator()<SA, SB, BinaryOp::Subtract>();
        case BinaryOp::Multiply: return pick.template operator()<SA, SB, BinaryOp::Multiply>();
        case BinaryOp::Divide: return pick.template operator()<SA, SB, BinaryOp::Divide>();
        default: return pick.template operator()<SA, SB, BinaryOp::Modulo>();
      }
    };
    return sa ? by_inner.template operator()<true>() : by_inner.template operator()<false>();
  });
}

TruthFn cmp_sums_handler(const Node& n) { return cmp_sums_for<false>(n); }

// tr_cmp_floats for a comparison of numbers a FloatFn reads, at least one
// side an operator with a FloatFn or the end of a chain (P); null for
// anything else.
TruthFn cmp_floats_handler(const Node& n) {
  Fo a, b;
  auto deep = [](Fo m) { return m == Fo::E || m == Fo::P; };
  // A Math call alone on a side keeps the handler its comparison had.
  auto tree = [](const Node* o, Fo m) { return (m == Fo::E && (o->op == Op::Bin || o->op == Op::Member)) || m == Fo::P; };
  if (n.long_chain || !float_operand(n.a, a) || !float_operand(n.b, b) || (!tree(n.a, a) && !tree(n.b, b)))
    return nullptr;
  return by_comparison<TruthFn>(n.bin, nullptr, [&](auto k) -> TruthFn {
    constexpr BinaryOp OP = decltype(k)::value;
// Every left side against a right side B, and a left side A against every right one.
#define ZUB_X_FLOATS_BY_LEFT(B)                                                                                      \
  tr_cmp_floats<OP, Fo::L, B>, tr_cmp_floats<OP, Fo::C, B>, tr_cmp_floats<OP, Fo::E, B>, tr_cmp_floats<OP, Fo::X, B>, \
      tr_cmp_floats<OP, Fo::At, B>, tr_cmp_floats<OP, Fo::Step, B>, tr_cmp_floats<OP, Fo::F, B>,                   \
      tr_cmp_floats<OP, Fo::P, B>
#define ZUB_X_FLOATS_BY_RIGHT(A)                                                                                     \
  tr_cmp_floats<OP, A, Fo::L>, tr_cmp_floats<OP, A, Fo::C>, tr_cmp_floats<OP, A, Fo::E>, tr_cmp_floats<OP, A, Fo::X>, \
      tr_cmp_floats<OP, A, Fo::At>, tr_cmp_floats<OP, A, Fo::Step>, tr_cmp_floats<OP, A, Fo::F>,                   \
      tr_cmp_floats<OP, A, Fo::P>
    // A deep left side (E, P) by the right one; else a deep right side by the left one.
    static constexpr TruthFn left[2][8] = {{ZUB_X_FLOATS_BY_RIGHT(Fo::E)}, {ZUB_X_FLOATS_BY_RIGHT(Fo::P)}};
    static constexpr TruthFn right[2][8] = {{ZUB_X_FLOATS_BY_LEFT(Fo::E)}, {ZUB_X_FLOATS_BY_LEFT(Fo::P)}};
#undef ZUB_X_FLOATS_BY_LEFT
#undef ZUB_X_FLOATS_BY_RIGHT
    if (deep(a)) return left[a == Fo::P][size_t(b)];
    return right[b == Fo::P][size_t(a)];
  });
}

ExecFn loop_handler(BinaryOp op, Opd a, Opd b, Body body) {
  return by_comparison<ExecFn>(op, nullptr, [&](auto k) { return loop_for<decltype(k)::value>(a, b, body); });
}

// ex_if_fields for an IF over a comparison of fields; null for anything else.
ExecFn fields_if_handler(const Node& cond, Opd a, Opd b, bool give1) {
  const int k = fields_modes(a, b);
  if (k < 0 || !over_fields(cond, a, b)) return nullptr;
  return by_comparison<ExecFn>(cond.bin, nullptr, [&](auto op) {
    constexpr BinaryOp OP = decltype(op)::value;
    return give1 ? if_fields_for<OP, true>(k) : if_fields_for<OP, false>(k);
  });
}

ExecFn if_handler(BinaryOp op, Opd a, Opd b, bool give1) {
  return by_comparison<ExecFn>(op, nullptr, [&](auto k) { return if_for<decltype(k)::value>(a, b, give1); });
}

EvalFn index_handler(Opd a, Opd b) {
  static constexpr EvalFn table[3][3] = ZUB_X_MODES2(ev_index, );
  return table[int(a)][int(b)];
}

#undef ZUB_X_MODES2
#undef ZUB_X_MODES4

// What the body of a LOOP is (see Body).
Body body_of(const SNode& loop) {
  if (!loop.body) return Body::Any;
  if (loop.body->locals_from != loop.body->locals_to) return Body::Declares;
  const auto& run = loop.body->run;
  const bool flat = !run.empty() && std::all_of(run.begin(), run.end(), [](const SNode* st) { return st->flat; });
  const Body any = flat ? Body::Flat : Body::Any;
  if (loop.body->stmts.size() != 1) return any;
  const SNode& st = *loop.body->stmts.front();
  if (st.op != SOp::Assign || st.target->kind != TargetKind::Local) return any;
  const Node* e = st.expr;
  if (e->op != Op::Bin || e->long_chain || e->a->op != Op::Local || e->b->op != Op::Const ||
      !e->b->value.is(XKind::Integer) || !(st.accept & (1u << uint32_t(XKind::Integer))))
    return any;
  if (e->bin == BinaryOp::Add) return Body::Add;
  if (e->bin == BinaryOp::Subtract) return Body::Sub;
  return any;
}

template <BinaryOp OP>
ExecFn scan_for(Opd b, Body body) {
  if (body == Body::Add) return b == Opd::L ? ex_scan<OP, Opd::L, Body::Add> : ex_scan<OP, Opd::C, Body::Add>;
  return b == Opd::L ? ex_scan<OP, Opd::L, Body::Sub> : ex_scan<OP, Opd::C, Body::Sub>;
}

// The handler for a scan (see ex_scan), or null.
ExecFn select_scan(const SNode& loop, Opd ma, Opd mb, Body body) {
  if (body != Body::Add && body != Body::Sub) return nullptr;
  const Node& cond = *loop.expr;
  if (ma != Opd::X || !is_item(cond.a) || cond.a->b->op != Op::Local) return nullptr;
  if (mb != Opd::L && mb != Opd::C) return nullptr;
  const SNode& one = *loop.body->stmts.front();
  const uint32_t i = one.target->slot, list = cond.a->a->slot;
  if (one.expr->a->slot != i || cond.a->b->slot != i || list == i) return nullptr;
  if (mb == Opd::L && (cond.b->slot == i || cond.b->slot == list)) return nullptr;
  return by_comparison<ExecFn>(cond.bin, nullptr, [&](auto k) { return scan_for<decltype(k)::value>(mb, body); });
}

// ---- LOOP and IF over a condition whose handler is known when compiled ----

// A LOOP whose condition has the truth handler TR: TR is called directly,
// and so inlined, instead of through the record every round. The rounds go
// as ex_loop runs them.
// BODY: a body that is one step (see Body) runs in line, as ex_loop_cmp runs it.
template <TruthFn TR, Body BODY = Body::Any>
Flow ex_loop_on(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* c = st->expr;
  for (;;) {
    bool go;
    if (!TR(s, c, f, go)) return Flow::Error;
    if (!go) return Flow::Normal;
    if constexpr (BODY == Body::Add || BODY == Body::Sub) {
      const SNode* one = st->body->stmts.front();
      if (!step_round<BODY>(s, st, one, &f.slots[one->expr->sa], &f.slots[one->slot],
                            uint64_t(one->expr->b->value.as_int()), f, give))
        return Flow::Error;
      continue;
    }
    if (!s.count_round(st->line)) return Flow::Error;
    Flow fl = s.run_block(st->body, f, give);
    end_round(st->body, f);
    if (fl == Flow::Give || fl == Flow::Error) return fl;
    if (fl == Flow::Exit) return Flow::Normal;
  }
}

// The same for an IF with one branch, as ex_if_one runs it.
template <TruthFn TR>
Flow ex_if_on(S& s, const SNode* st, Frame& f, XValue& give) {
  const auto& [c, body] = st->branches.front();
  bool go;
  if (!TR(s, c, f, go)) return Flow::Error;
  return go ? s.run_block(body, f, give) : Flow::Normal;
}

// A way of an IF run by a tail call, so that a handler whose own path calls
// nothing else needs no machine frame.
__attribute__((noinline)) Flow run_ways_block(S& s, const SBlock* body, Frame& f, XValue& give) {
  return s.run_block(body, f, give);
}
__attribute__((noinline, cold)) Flow way_over_budget(S& s, const SNode* one) {
  s.fail_budget(one->line);
  return Flow::Error;
}
// A way of one statement (the most common: `ELSE IF (v == 2)[ n: n + 1 ]`)
// goes straight to that statement's handler, its step counted as exec
// counts it; what it gives back is what run_block would.
[[gnu::always_inline]] inline Flow run_way(S& s, const SBlock* body, Frame& f, XValue& give) {
  const SNode* one = body->only;
  if (!one) return run_ways_block(s, body, f, give);
  if (++s.steps > s.step_budget) [[unlikely]]
    return way_over_budget(s, one);
  return one->ex(s, one, f, give);
}

// ex_if_on over a comparison of INTEGER sums (tr_cmp_sums): decided here
// while both sides are INTEGERs, its branch run by a tail call, so that a
// test that fails needs no machine frame; anything else goes by ex_if_on,
// which works the sides out again (they run no code).
// ELSE: an IF with one branch and an ELSE, whose other values go as ex_if
// runs it.
Flow chain_from(S& s, const SNode* st, size_t i, Frame& f, XValue& give);
template <BinaryOp OP, bool SA, bool SB, BinaryOp INNER, bool ELSE>
Flow ex_if_sums(S& s, const SNode* st, Frame& f, XValue& give) {
  const auto& [c, body] = st->branches.front();
  int64_t a, b;
  if (int_operand<SA, INNER>(c->a, f, a) && int_operand<SB, INNER>(c->b, f, b)) [[likely]] {
    if (int_compare<OP>(a, b)) return run_way(s, body, f, give);
    return ELSE ? run_way(s, st->else_body, f, give) : Flow::Normal;
  }
  if constexpr (ELSE) return chain_from(s, st, 0, f, give);
  return ex_if_on<tr_cmp_sums<OP, SA, SB, INNER>>(s, st, f, give);
}

// The same over a BOOL that READ finds where it lies (a field its site
// knows, a cell), as TR reads it; anything else goes by ex_if_on, or with
// ELSE as ex_if runs it.
template <const XValue* (*READ)(const Node*, Frame&), TruthFn TR, bool ELSE = false>
Flow ex_if_held(S& s, const SNode* st, Frame& f, XValue& give) {
  const auto& [c, body] = st->branches.front();
  const XValue* p = READ(c, f);
  if (p && p->is(XKind::Bool)) [[likely]] {
    if (p->as_bool()) return run_way(s, body, f, give);
    return ELSE ? run_way(s, st->else_body, f, give) : Flow::Normal;
  }
  if constexpr (ELSE) return chain_from(s, st, 0, f, give);
  return ex_if_on<TR>(s, st, f, give);
}

template <BinaryOp OP, bool SA, bool SB, BinaryOp INNER = kAnyOp, bool ELSE = false>
struct IfSums {
  static constexpr TruthFn tr = tr_cmp_sums<OP, SA, SB, INNER>;
  static constexpr ExecFn fn = ex_if_sums<OP, SA, SB, INNER, ELSE>;
};

// H::fn for the one of HS whose H::tr is `tr`, else null.
template <class... HS>
ExecFn sums_among(TruthFn tr) {
  ExecFn r = nullptr;
  ((tr == HS::tr ? (r = HS::fn, 0) : 0), ...);
  return r;
}

// ex_if_sums for the tr_cmp_sums forms an IF with one branch takes in.
template <BinaryOp OP, bool ELSE>
ExecFn if_sums_for(TruthFn tr) {
  using B = BinaryOp;
  constexpr B any = kAnyOp;
  return sums_among<IfSums<OP, true, true, any, ELSE>, IfSums<OP, true, false, B::Add, ELSE>,
                    IfSums<OP, true, false, B::Subtract, ELSE>, IfSums<OP, true, false, B::Modulo, ELSE>,
                    IfSums<OP, true, false, any, ELSE>, IfSums<OP, false, true, B::Add, ELSE>,
                    IfSums<OP, false, true, B::Subtract, ELSE>, IfSums<OP, false, true, any, ELSE>>(tr);
}

// ex_if_held or ex_if_sums for an IF with one branch and an ELSE over a
// field, a cell or a comparison of sums; else null.
ExecFn else_held_handler(const Node& cond) {
  if (cond.tr == tr_field) return ex_if_held<known_member, tr_field, true>;
  if (cond.tr == tr_cell) return ex_if_held<grid_cell_in_place, tr_cell, true>;
  if (cond.op != Op::Bin || cond.long_chain) return nullptr;
  return by_comparison<ExecFn>(cond.bin, nullptr,
                               [&](auto k) { return if_sums_for<decltype(k)::value, true>(cond.tr); });
}

// Whether an equality of the INTEGER `a` is decided on INTEGERs: within 2^53
// of zero, where a FLOAT of it is exact.
[[gnu::always_inline]] inline bool exact_int(int64_t a) {
  constexpr uint64_t k = uint64_t(1) << 53;
  return uint64_t(a) + (k - 1) < 2 * k - 1;
}

// Whether the INTEGERs `a` and `b` have one of the outcomes `holds` (see
// outcomes); false, undecided, for an equality past 2^53, which the
// comparison's handler decides on floats.
[[gnu::always_inline]] inline bool int_outcome(uint8_t holds, int64_t a, int64_t b, bool& out) {
  if ((holds & kEqualOp) && !exact_int(a)) return false;
  out = (holds >> ((a > b) - (a < b) + 1)) & 1;
  return true;
}

// A LOOP over an AND of two comparisons of locals and constants (`back <
// size AND want >= 0`): the four sides stay where they are for the loop's
// life, and while all four are INTEGERs both are compared here by the
// operators their records hold, after the AND's stack check; any other
// round tests the AND by its handler. The rounds go as ex_loop runs them.
Flow ex_loop_cmps(S& s, const SNode* st, Frame& f, XValue& give) {
  const Node* c = st->expr;
  const Node* x = c->args[0];
  const Node* y = c->args[1];
  const auto side = [&f](const Node* e) { return e->op == Op::Local ? &f.slots[e->slot] : &e->value; };
  const XValue *xa = side(x->a), *xb = side(x->b), *ya = side(y->a), *yb = side(y->b);
  const uint8_t hx = outcomes(x->bin), hy = outcomes(y->bin);
  for (;;) {
    bool go, second;
    if (xa->is(XKind::Integer) && xb->is(XKind::Integer) && ya->is(XKind::Integer) && yb->is(XKind::Integer) &&
        int_outcome(hx, xa->as_int(), xb->as_int(), go) && int_outcome(hy, ya->as_int(), yb->as_int(), second))
        [[likely]] {
      if (!stack_ok(s, c)) return Flow::Error;
      go = go && second;
    } else if (!c->tr(s, c, f, go)) {
      return Flow::Error;
    }
    if (!go) return Flow::Normal;
    if (!s.count_round(st->line)) return Flow::Error;
    Flow fl = s.run_block(st->body, f, give);
    end_round(st->body, f);
    if (fl == Flow::Give || fl == Flow::Error) return fl;
    if (fl == Flow::Exit) return Flow::Normal;
  }
}

// H<TR> for the one of TRS that `tr` is, else null.
template <template <TruthFn> class H, TruthFn... TRS>
ExecFn on_among(TruthFn tr) {
  ExecFn r = nullptr;
  ((tr == TRS ? (r = H<TRS>::fn, 0) : 0), ...);
  return r;
}

template <Body BODY>
struct LoopWith {
  template <TruthFn TR>
  struct On {
    static constexpr ExecFn fn = ex_loop_on<TR, BODY>;
  };
};
template <TruthFn TR>
struct IfWith {
  static constexpr ExecFn fn = ex_if_on<TR>;
};

// The conditions (by OP) whose handler a LOOP takes in: a comparison of
// sums of locals and constants (one flat sum by its operator when it adds or
// subtracts, as ex_if_and_sums), of a local list's count, and an AND led by
// a comparison of locals or constants.
// BODY: Add or Sub for a body that is one step, else Any.
template <Body BODY>
struct LoopOn {
  template <BinaryOp OP>
  static ExecFn on(TruthFn tr) {
    using B = BinaryOp;
    return on_among<LoopWith<BODY>::template On, tr_cmp_sums<OP, true, true>, tr_cmp_sums<OP, true, false, B::Add>,
                    tr_cmp_sums<OP, true, false, B::Subtract>, tr_cmp_sums<OP, true, false>,
                    tr_cmp_sums<OP, false, true, B::Add>, tr_cmp_sums<OP, false, true, B::Subtract>,
                    tr_cmp_sums<OP, false, true>, tr_and_cmp<OP, Opd::L, Opd::L>, tr_and_cmp<OP, Opd::L, Opd::C>>(tr);
  }
  // Any other AND or OR whose operands are gathered.
  static ExecFn any(TruthFn tr) {
    return on_among<LoopWith<BODY>::template On, tr_joined<false>, tr_joined<true>>(tr);
  }
};

// And those an IF with one branch takes in (its ANDs have handlers of their
// own): the same comparisons, a remainder against a local or constant
// (`k % 8 == 0`) among them, and a computed value against one.
struct IfOn {
  template <BinaryOp OP>
  static ExecFn on(TruthFn tr) {
    // The comparisons of sums have their own handler (ex_if_sums).
    if (ExecFn sums = if_sums_for<OP, false>(tr)) return sums;
    return on_among<IfWith, tr_cmp_count<OP, true, Opd::L>, tr_cmp_count<OP, true, Opd::C>,
                    tr_cmp_count<OP, false, Opd::L>, tr_cmp_count<OP, false, Opd::C>, tr_cmp<OP, Opd::E, Opd::L>,
                    tr_cmp<OP, Opd::E, Opd::C>>(tr);
  }
  // An item or member, and NOT of them. (A call's result is not taken in:
  // a second copy of the call's path in the IF saved nothing.)
  static ExecFn any(TruthFn tr) {
    if (tr == tr_field) return ex_if_held<known_member, tr_field>;
    if (tr == tr_cell) return ex_if_held<grid_cell_in_place, tr_cell>;
    return on_among<IfWith, tr_item, tr_not_item, tr_not_list_item<Ix::At>, tr_not_list_item<Ix::Step>,
                    tr_not_list_item<Ix::Plus>, tr_not_list_item<Ix::Minus>, tr_not_list_item<Ix::Sum>, tr_not_field,
                    tr_not, tr_not_cell>(tr);
  }
};

// H's handler over the one the condition `c` has, when it is one that H
// takes in; else null (the general LOOP or IF).
template <class H>
ExecFn on_truth(const Node& c) {
  if (ExecFn any = H::any(c.tr)) return any;
  const Node* cmp = &c;
  if (c.op == Op::And && !c.long_chain) cmp = c.args.front();
  if (cmp->op != Op::Bin || cmp->long_chain) return nullptr;
  return by_comparison<ExecFn>(cmp->bin, nullptr, [&](auto k) { return H::template on<decltype(k)::value>(c.tr); });
}

}  // namespace

ExecFn select_loop(const SNode& loop) {
  const Node& cond = *loop.expr;
  if (is_joined<false>(cond) && cond.args.size() == 2 && all_cmps(cond)) return ex_loop_cmps;
  const Body body = body_of(loop);
  const auto on = [&] {
    return body == Body::Add   ? on_truth<LoopOn<Body::Add>>(cond)
           : body == Body::Sub ? on_truth<LoopOn<Body::Sub>>(cond)
                               : on_truth<LoopOn<Body::Any>>(cond);
  };
  if (cond.op != Op::Bin || cond.long_chain) return on();
  const auto [ma, mb] = pure_modes(cond.a, cond.b);
  if (ma == Opd::E || mb == Opd::E) return on();
  if (ExecFn scan = select_scan(loop, ma, mb, body)) return scan;
  return loop_handler(cond.bin, ma, mb, body);
}

namespace {

// A test of an IF with ELSE or ELSE IF that chain_tests marks: a comparison
// of two locals or INTEGER constants, by the outcomes it holds.
// kEnd marks the place after the last way, so the loop over ways keeps no count.
constexpr uint32_t kInLine = 1, kLocalA = 2, kLocalB = 4, kEnd = 8, kHoldsShift = 4;
constexpr int kChainTests = 4;  // a byte each in SNode::tests

// The rest of an IF with ELSE or ELSE IF from its way `i` on, as ex_if runs it.
__attribute__((noinline)) Flow chain_from(S& s, const SNode* st, size_t i, Frame& f, XValue& give) {
  for (; i < st->branches.size(); ++i) {
    const auto& [c, body] = st->branches[i];
    bool go;
    if (!c->tr(s, c, f, go)) return Flow::Error;
    if (go) return s.run_block(body, f, give);
  }
  if (st->else_body) return s.run_block(st->else_body, f, give);
  return Flow::Normal;
}

// A test that chain_tests marks `t`, of `c`: whether it holds, or undecided
// (other values than INTEGERs, an equality past 2^53).
constexpr int kFails = 0, kHolds = 1, kUndecided = 2;
[[gnu::always_inline]] inline int chain_test(uint32_t t, const Node* c, Frame& f) {
  if (!(t & kInLine)) return kUndecided;
  const XValue* a = t & kLocalA ? &f.slots[c->sa] : &c->a->value;
  const XValue* b = t & kLocalB ? &f.slots[c->sb] : &c->b->value;
  bool go;
  if (!(a->is(XKind::Integer) && b->is(XKind::Integer) &&
        int_outcome(uint8_t(t >> kHoldsShift), a->as_int(), b->as_int(), go))) [[unlikely]]
    return kUndecided;
  return go ? kHolds : kFails;
}

// The ELSE of such an IF once no test held.
[[gnu::always_inline]] inline Flow chain_else(S& s, const SNode* st, Frame& f, XValue& give) {
  if (st->else_body) return run_way(s, st->else_body, f, give);
  return Flow::Normal;
}

// Its ways from the third on, the first two having failed.
__attribute__((noinline)) Flow chain_rest(S& s, const SNode* st, Frame& f, XValue& give) {
  const auto* ways = st->branches.data();
  uint32_t tests = st->tests >> 16;
  for (size_t i = 2;; ++i, tests >>= 8) {
    const uint32_t t = tests & 0xff;
    if (t & kEnd) break;
    switch (chain_test(t, ways[i].first, f)) {
      case kHolds: return run_way(s, ways[i].second, f, give);
      case kUndecided: return chain_from(s, st, i, f, give);
      default: break;
    }
  }
  return chain_else(s, st, f, give);
}

// An IF with ELSE or ELSE IF whose first test compares two locals or INTEGER
// constants (modes A, B) by OP: while they are INTEGERs it is decided here
// with no call, and so are the next marked tests (chain_tests); the first
// other test, or other values, and the rest of the chain go as ex_if runs
// them (such a comparison calls nothing and counts no step, so its handler
// may test it again).
template <BinaryOp OP, Opd A, Opd B>
Flow ex_if_chain(S& s, const SNode* st, Frame& f, XValue& give) {
  const auto* ways = st->branches.data();
  {
    const Node* c = ways[0].first;
    const XValue* a = pure_a<A>(c, f);
    const XValue* b = pure_b<B>(c, f);
    if (!(a->is(XKind::Integer) && b->is(XKind::Integer)) || (!kOrdering<OP> && !exact_int(a->as_int())))
        [[unlikely]]
      return chain_from(s, st, 0, f, give);
    if (int_compare<OP>(a->as_int(), b->as_int())) return run_way(s, ways[0].second, f, give);
  }
  // The second way in line and with nothing held across it, so that the
  // handler keeps to the registers a call may change; the rest out of line.
  const uint32_t tests = st->tests;
  const uint32_t t = (tests >> 8) & 0xff;
  if (t & kEnd) return chain_else(s, st, f, give);
  switch (chain_test(t, ways[1].first, f)) {
    case kHolds: return run_way(s, ways[1].second, f, give);
    case kUndecided: return chain_from(s, st, 1, f, give);
    default: break;
  }
  if ((tests >> 16) & kEnd) return chain_else(s, st, f, give);
  return chain_rest(s, st, f, give);
}

template <BinaryOp OP>
ExecFn chain_for(uint32_t t) {
  const bool la = t & kLocalA, lb = t & kLocalB;
  return la ? (lb ? ex_if_chain<OP, Opd::L, Opd::L> : ex_if_chain<OP, Opd::L, Opd::C>)
            : (lb ? ex_if_chain<OP, Opd::C, Opd::L> : ex_if_chain<OP, Opd::C, Opd::C>);
}

// The field `v` (`local.F`) names where known_member does not know it: a
// record of another layout, a kept field; null for the rest.
__attribute__((noinline)) const XValue* member_found(const Node* v, Frame& f) {
  return field_in_place(f.slots[v->sa], v);
}

// An IF with ELSE or ELSE IF whose every test is `v == constant`, v the
// same local or field of a local in each (a state machine's dispatch): v is
// found once (none of the tests runs code, so it is what each would read)
// and held against each constant in line while both are INTEGERs or both
// texts, as the comparison's handler decides them; anything else goes from
// that test on as ex_if runs the chain.
template <bool FIELD>
Flow ex_if_switch(S& s, const SNode* st, Frame& f, XValue& give) {
  const auto* ways = st->branches.data();
  const size_t n = st->branches.size();
  const Node* v = ways[0].first->a;
  const XValue* p = FIELD ? known_member(v, f) : &f.slots[v->slot];
  if (!p) [[unlikely]] {
    p = member_found(v, f);
    if (!p) return chain_from(s, st, 0, f, give);
  }
  for (size_t i = 0; i < n; ++i) {
    const XValue& k = ways[i].first->b->value;
    bool same;
    if (p->is(XKind::String) && k.is(XKind::String)) {
      if (!text_fast(BinaryOp::Equal, *p->string_obj(), *k.string_obj(), same)) [[unlikely]]
        return chain_from(s, st, i, f, give);
    } else if (p->is(XKind::Integer) && k.is(XKind::Integer) && exact_int(k.as_int())) {
      same = p->as_int() == k.as_int();
    } else {
      return chain_from(s, st, i, f, give);
    }
    if (same) return run_ways_block(s, ways[i].second, f, give);
  }
  if (st->else_body) return run_ways_block(s, st->else_body, f, give);
  return Flow::Normal;
}

// ex_if_switch for a chain it takes, else null.
ExecFn switch_handler(const SNode& st) {
  const Node& first = *st.branches.front().first;
  if (first.op != Op::Bin) return nullptr;
  const Node* v = first.a;
  const bool field = v->op == Op::Member && !v->long_chain && v->a->op == Op::Local;
  if (v->op != Op::Local && !field) return nullptr;
  for (const auto& [c, body] : st.branches) {
    if (c->op != Op::Bin || c->bin != BinaryOp::Equal || c->long_chain || c->b->op != Op::Const) return nullptr;
    const Node* w = c->a;
    if (w->op != v->op || w->long_chain) return nullptr;
    if (field ? w->a->op != Op::Local || w->a->slot != v->a->slot || w->name->text != v->name->text
              : w->slot != v->slot)
      return nullptr;
  }
  return field ? ex_if_switch<true> : ex_if_switch<false>;
}

}  // namespace

uint32_t chain_tests(const SNode& st) {
  if (st.op != SOp::If || (st.branches.size() == 1 && !st.else_body)) return 0;
  const auto side = [](const Node* e) {
    return e->op == Op::Local || (e->op == Op::Const && e->value.is(XKind::Integer));
  };
  uint32_t tests = 0;
  for (size_t i = 0; i < st.branches.size() && i < kChainTests; ++i) {
    const Node* c = st.branches[i].first;
    if (c->op != Op::Bin || c->long_chain || !by_comparison<bool>(c->bin, false, [](auto) { return true; }) ||
        !side(c->a) || !side(c->b))
      continue;
    // An equality with a constant of 53 bits or fewer is decided on INTEGERs
    // whatever the other side is: a larger one is no such float either.
    uint8_t holds = outcomes(c->bin);
    const Node* k = c->a->op == Op::Const ? c->a : c->b->op == Op::Const ? c->b : nullptr;
    if (k && exact_int(k->value.as_int())) holds &= uint8_t(~kEqualOp);
    const uint32_t t = kInLine | (c->a->op == Op::Local ? kLocalA : 0) | (c->b->op == Op::Local ? kLocalB : 0) |
                       uint32_t(holds) << kHoldsShift;
    tests |= t << (8 * i);
  }
  if (st.branches.size() < kChainTests) tests |= kEnd << (8 * st.branches.size());
  return tests;
}

ExecFn select_if(const SNode& st) {
  if (st.branches.size() != 1 || st.else_body) {
    if (!(st.tests & kInLine))
      return st.branches.size() > 1 ? switch_handler(st) : else_held_handler(*st.branches.front().first);
    return by_comparison<ExecFn>(st.branches.front().first->bin, nullptr,
                                 [&](auto k) { return chain_for<decltype(k)::value>(st.tests); });
  }
  const Node& cond = *st.branches.front().first;
  const auto& run = st.branches.front().second->run;
  const bool give1 = run.size() == 1 && run.front()->op == SOp::Give && run.front()->exprs.size() == 1;
  if (is_joined<false>(cond)) {
    const Node& first = *cond.args.front();
    if (first.op == Op::Bin && !first.long_chain)
      if (ExecFn h = by_comparison<ExecFn>(first.bin, nullptr, [&](auto k) {
            return if_and_cmp_for<decltype(k)::value>(first, give1);
          }))
        return h;
    return give1 ? ex_if_joined<false, true> : ex_if_joined<false, false>;
  }
  if (is_joined<true>(cond)) return give1 ? ex_if_joined<true, true> : ex_if_joined<true, false>;
  if (cond.op != Op::Bin || cond.long_chain) return on_truth<IfOn>(cond);
  const auto [ma, mb] = pure_modes(cond.a, cond.b);
  if (ma == Opd::E || mb == Opd::E) return on_truth<IfOn>(cond);
  if (ExecFn fields = fields_if_handler(cond, ma, mb, give1)) return fields;
  return if_handler(cond.bin, ma, mb, give1);
}

ExecFn select_assign_item(const SNode& st) {
  const Target* t = st.target;
  if (ExecFn update = select_update_item(st)) return update;
  if (ExecFn update = select_update_keyed(st)) return update;
  if (ExecFn update = select_update_by(st)) return update;
  if (is_grid_row(t->obj) && local_or_const(t->index)) {
    if (is_grid_cell(st.expr)) return ex_assign_cell<grid_cell_in_place>;
    switch (value_mode(st.expr)) {
      case Opd::L: return ex_assign_cell<pure_value<Opd::L>>;
      case Opd::C: return ex_assign_cell<pure_value<Opd::C>>;
      case Opd::X: return ex_assign_cell<pure_value<Opd::X>>;
      case Opd::E: return nullptr;
    }
  }
  if (t->obj->op == Op::Index && value_mode(t->obj) == Opd::X && (local_or_const(t->index) || is_pure_sum(t->index))) {
    switch (value_mode(st.expr)) {
      case Opd::L: return ex_assign_cell<pure_value<Opd::L>, any_cell>;
      case Opd::C: return ex_assign_cell<pure_value<Opd::C>, any_cell>;
      case Opd::X: return ex_assign_cell<pure_value<Opd::X>, any_cell>;
      case Opd::E: return nullptr;
    }
  }
  // A list under a name (a global, or a field of THIS) is read in place as a local's is.
  const bool named = t->obj->op == Op::Name;
  if ((t->obj->op != Op::Local && !named) || !(local_or_const(t->index) || is_pure_sum(t->index))) return nullptr;
  if (st.expr->op == Op::Bin && st.expr->fv) return named ? nullptr : assign_float_for(t->index);
  switch (value_mode(st.expr)) {
    case Opd::L: return assign_item_for<Opd::L>(t->index, named);
    case Opd::C: return assign_item_for<Opd::C>(t->index, named);
    case Opd::X: return assign_item_for<Opd::X>(t->index, named);
    case Opd::E:
      // ex_assign_at reads its container from a local's slot.
      if (named || !local_or_const(t->index)) return nullptr;
      return t->index->op == Op::Local ? ex_assign_at<true> : ex_assign_at<false>;
  }
  return nullptr;
}

void join_statements(SBlock& b, Arena& arena) {
  b.run.clear();
  const auto& s = b.stmts;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i + 2 < s.size() && is_swap(*s[i], *s[i + 1], *s[i + 2])) {
      SNode& j = arena.stmts.emplace_back();
      j.op = SOp::Joined;
      j.line = s[i]->line;
      j.joined = {s[i], s[i + 1], s[i + 2]};
      j.ex = ex_swap;
      b.run.push_back(&j);
      i += 2;
      continue;
    }
    const bool swap_next = i + 3 < s.size() && is_swap(*s[i + 1], *s[i + 2], *s[i + 3]);
    if (ExecFn h = i + 1 < s.size() && !swap_next ? select_if_give(*s[i]) : nullptr) {
      SNode& j = arena.stmts.emplace_back();
      j.op = SOp::Joined;
      j.line = s[i]->line;
      j.joined = {s[i], s[i + 1]};
      j.expr = s[i]->branches.front().first;
      j.exprs = {s[i]->branches.front().second->run.front()->exprs.front()};
      j.ex = h;
      b.run.push_back(&j);
      i += 1;
      continue;
    }
    b.run.push_back(s[i]);
  }
  b.only = b.run.size() == 1 ? b.run.front() : nullptr;
}

namespace {

// The handler of `GIVE e` for e an operator, as though it had no FloatFn; null for the general one.
ExecFn give_bin_plain(const Node& e) {
  if (e.op != Op::Bin || e.long_chain || !e.args.empty()) return nullptr;
  const auto [ma, mb] = pure_modes(e.a, e.b);
  if (ma == Opd::E && mb == Opd::E) {
    ExecFn calls = e.bin == BinaryOp::Add        ? give_calls_for<BinaryOp::Add>(e)
                   : e.bin == BinaryOp::Subtract ? give_calls_for<BinaryOp::Subtract>(e)
                   : e.bin == BinaryOp::Multiply ? give_calls_for<BinaryOp::Multiply>(e)
                                                 : nullptr;
    if (calls) return calls;
  }
  switch (e.bin) {
    case BinaryOp::Add: return give_bin_for<BinaryOp::Add>(ma, mb);
    case BinaryOp::Subtract: return give_bin_for<BinaryOp::Subtract>(ma, mb);
    case BinaryOp::Multiply: return give_bin_for<BinaryOp::Multiply>(ma, mb);
    default: return nullptr;
  }
}

}  // namespace

ExecFn select_give_bin(const Node& e) {
  if (is_float_tree(&e)) return ex_give_float;
  return give_bin_plain(e);
}

ExecFn select_call_stmt(const Node& e) {
  if (e.ev == ev_call_add && e.a->op == Op::Local) {
    switch (mode_of(e.args[0])) {
      case Opd::L: return ex_add_value<Opd::L>;
      case Opd::C: return ex_add_value<Opd::C>;
      default: return ex_add_stmt;
    }
  }
  // Every count the call handlers know: the statement takes no hop of its own.
  static constexpr ExecFn handlers[] = {ex_call_stmt<0>, ex_call_stmt<1>, ex_call_stmt<2>,
                                        ex_call_stmt<3>, ex_call_stmt<4>, ex_call_stmt<5>,
                                        ex_call_stmt<6>, ex_call_stmt<7>, ex_call_stmt<8>};
  static_assert(std::size(handlers) == std::size(call_name_by_count));
  for (size_t k = 0; k < std::size(handlers); ++k)
    if (e.ev == call_name_by_count[k]) return handlers[k];
  return nullptr;
}

FlatFn select_flat(const SNode& st) {
  if (st.op != SOp::Assign || st.target->kind != TargetKind::Local) return nullptr;
  const Node* e = st.expr;
  if (local_or_const(e)) return e->op == Op::Local ? flat_local_value<Opd::L> : flat_local_value<Opd::C>;
  if (e->op != Op::Bin || e->long_chain || !local_or_const(e->a) || !local_or_const(e->b)) return nullptr;
  // Only where the handler is the one whose short way this is.
  const Opd ma = mode_of(e->a), mb = mode_of(e->b);
  return st.ex == local_bin_handler(e->bin, ma, mb) ? flat_bin_handler(e->bin, ma, mb) : nullptr;
}

// A join of texts is left to its own handler, which builds the text once and
// keeps a short one among the made texts: the same key made again is the same
// text object, found by identity wherever it is looked up.
bool is_join(const Node* e) { return e->ev == ev_join; }

ExecFn select_local_bin(const SNode& st) {
  const Node* e = st.expr;
  if (!e || e->op != Op::Bin || e->long_chain || is_join(e)) return nullptr;
  if (is_float_tree(e) && (st.accept & kFloatBit) && !(st.accept & kIntBit)) return ex_local_float;
  if (e->ev == ev_links) return ex_local_links;
  if (is_nested_sum(e)) return sum_of_handler<ExLocalSumOf>(*e, ex_local_sum);
  if (is_int_tree(e) && (st.accept & kIntBit)) return ex_local_int;
  const auto [ma, mb] = pure_modes(e->a, e->b);
  return local_bin_handler(e->bin, ma, mb);
}

// What ex_field_value leaves: its value (read again, which runs no code)
// into a global the target keeps that takes it, else by the general handler.
// Out of line, so that the store into a field keeps its path.
template <Opd V>
__attribute__((noinline)) Flow field_value_global(S& s, const SNode* st, Frame& f, XValue& give) {
  if (const XValue* v = pure_value<V>(st->expr, f))
      if (GlobalSlot* g = global_target(st->target, f))
        if (store_in_global(g, *v)) return Flow::Normal;
  return exec_assign_field(s, st, f, give);
}

// `local.F: v` with v a local, a constant or an item read in place: copied
// straight into the field when the target's cache knows the slot and the
// field's declared type takes v as it is (an INTEGER into a FLOAT field, as
// its float). Anything else takes the general handler, which evaluates v
// again (it runs no code) and makes the errors.
template <Opd V>
__attribute__((noinline)) Flow field_value_rest(S& s, const SNode* st, Frame& f, XValue& give) {
  if (const XValue* v = pure_value<V>(st->expr, f))
    if (FieldSlot* slot = cached_field(st->target, f)) {
      const uint32_t takes = field_accept(st->target, slot);
      if (widens_into_float(takes, *v)) {
        slot->value.set_number(double(v->as_int()));
        return Flow::Normal;
      }
      if (field_takes(st->target, takes, *v)) [[likely]] {
        slot->value = *v;
        return Flow::Normal;
      }
      if (type_accepts_as_is(*slot->type, *v)) {
        field_took(st->target, *v);
        slot->value = *v;
        return Flow::Normal;
      }
    } else if (XValue* entry = cached_entry(st->target, f)) {
      *entry = *v;
      return Flow::Normal;
    }
  if (may_be_global(st->target, f)) return field_value_global<V>(s, st, f, give);
  return exec_assign_field(s, st, f, give);
}

// The value read with item_in_reach: nothing is called.
template <Opd M>
[[gnu::always_inline]] inline const XValue* reach_value(const Node* n, Frame& f) {
  bool far = false;
  if constexpr (M == Opd::X) return item_in_reach(n, f, far);
  else return pure_value<M>(n, f);
}

// The most common store of all, a value the field takes as it is (by its
// kind, or an instance of the class it last took) into a field or entry the
// target's site knows, or an INTEGER widened into a FLOAT field, is made with
// no look-up to learn; the rest goes out of line, as above.
template <Opd V>
Flow ex_field_value(S& s, const SNode* st, Frame& f, XValue& give) {
  uint32_t accept;
  if (XValue* place = known_target(st->target, f, accept)) [[likely]]
    if (const XValue* v = reach_value<V>(st->expr, f)) [[likely]] {
      if (field_takes(st->target, accept, *v)) [[likely]] {
        *place = *v;
        return Flow::Normal;
      }
      if (widens_into_float(accept, *v)) {
        place->set_number(double(v->as_int()));
        return Flow::Normal;
      }
    }
  return field_value_rest<V>(s, st, f, give);
}

ExecFn select_field_update(const SNode& st) {
  return is_join(st.expr) ? nullptr : field_update_handler(st);
}

ExecFn select_field_bin(const SNode& st) {
  const Node* e = st.expr;
  if (e->op != Op::Bin) {
    switch (value_mode(e)) {
      case Opd::L: return ex_field_value<Opd::L>;
      case Opd::C: return ex_field_value<Opd::C>;
      case Opd::X: return ex_field_value<Opd::X>;
      case Opd::E: return nullptr;
    }
    return nullptr;
  }
  if (e->long_chain || is_join(e)) return nullptr;
  if (is_float_tree(e)) return ex_field_float;
  return field_bin_plain(st);
}

ExecFn select_var_item(const SNode& st) {
  switch (value_mode(st.expr)) {
    case Opd::L: return ex_var_value<Opd::L>;
    case Opd::C: return ex_var_value<Opd::C>;
    case Opd::X:
      if (is_grid_cell(st.expr)) return ex_var_cell;
      if (!is_item(st.expr)) return ex_var_item;
      switch (flat_index_shape(st.expr->b)) {
        case Ix::At:
          return st.expr->arg_read == 1   ? ex_var_list_item_read<1>
                 : st.expr->arg_read == 2 ? ex_var_list_item_read<2>
                                          : ex_var_list_item<Ix::At>;
        case Ix::Step: return ex_var_list_item<Ix::Step>;
        case Ix::Plus: return ex_var_list_item<Ix::Plus>;
        case Ix::Minus: return ex_var_list_item<Ix::Minus>;
        case Ix::Sum: return st.expr->b->nested ? ex_var_item_at_nested_sum : ex_var_item_at_sum;
      }
      return ex_var_item;
    case Opd::E: return nullptr;
  }
  return nullptr;
}

// `t[l[i]]` or `t[G]` with t a local or constant (`dist[open[i]]`): the key
// read where it lies in its list, or as a name, not copied out first, as
// ev_index_by_field reads a member. Anything else takes ev_index, which reads
// it again (that runs no code) and makes the errors.
template <Opd A>
bool ev_index_by_item(S& s, const Node* n, Frame& f, XValue& out) {
  return index_by_key_in_place<A>(s, n, f, item_in_place(n->b, f), out);
}

// `Math.PI` (or E, TAU) read as a member: its number, the receiver known to
// be the module as for a Math call. Anything else takes ev_member.
bool ev_math_constant(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  double d;
  if (is_math_module(s, n->a, f) && math_constant(n->math, d)) [[likely]] {
    out.set_number(d);
    return true;
  }
  return ev_member<Opd::E>(s, n, f, out);
}

// Its FloatFn, for the operators and calls it is an operand of.
bool fv_math_constant(const Node* n, Frame& f, double& out) {
  return math_module_known(n->a, f) && math_constant(n->math, out);
}

// `INTEGER(Math.Floor(x))` (or Ceil, Round): the number read where it lies,
// as the Math call's FloatFn reads its arguments, and rounded into the
// INTEGER the call and the conversion give together, with no value made
// between them. Another receiver or an argument read no such way takes
// ev_convert, which evaluates them again (that runs no code); a site that
// keeps missing takes it from then on.
bool ev_convert_rounded(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  const Node* call = n->args[0];
  double d;
  bool is_int;
  if (is_math_module(s, call->a, f) && math_arg(call->args[0], f, d, is_int)) [[likely]] {
    d = call->math == MathId::Floor ? std::floor(d) : call->math == MathId::Ceil ? std::ceil(d) : std::round(d);
    out.set_integer(saturating_int(d));
    return true;
  }
  if (++n->float_misses >= kTreeMisses) const_cast<Node*>(n)->ev = ev_convert;
  return ev_convert(s, n, f, out);
}

// `INTEGER(e)` of an operator or Math call with a FloatFn (`INTEGER(p.x *
// 10.0)`): its FLOAT made first and cut to an INTEGER as ev_convert cuts it;
// a site whose operand keeps being no FLOAT takes ev_convert from then on.
bool ev_convert_float(S& s, const Node* n, Frame& f, XValue& out) {
  if (!stack_ok(s, n)) return false;
  const Node* a = n->args[0];
  if (double d; a->fv(a, f, d)) [[likely]] {
    out.set_integer(saturating_int(d));
    return true;
  }
  if (++n->float_misses >= kTreeMisses) const_cast<Node*>(n)->ev = ev_convert;
  return ev_convert(s, n, f, out);
}

// `t.Upper()` (or Lower, Trim) with t a local or a place chain: a text
// there is converted where it lies into a made text (text_made_by), with no
// text made for one made before. Anything else takes ev_call_builtin.
bool ev_call_text_case(S& s, const Node* n, Frame& f, XValue& out) {
  const XValue* r = n->a->op == Op::Local ? &f.slots[n->a->slot] : place_of(n->a, f);
  if (!r || !r->is(XKind::String)) return ev_call_builtin<0>(s, n, f, out);
  if (!stack_ok(s, n)) return false;
  if (s.ascii_case_made(*r, n->method, out)) return true;
  auto res = s.text_made_by(*r, n->method, n->name->text, {});
  if (!res) return s.fail(n->line, std::move(res.error()));
  out = std::move(*res);
  return true;
}

// The handler of a conversion: INTEGER of one number worked out in place
// where its operand allows, else the general one.
EvalFn convert_handler(const Node& n) {
  if (n.type.kind != TypeKind::Integer || n.args.size() != 1) return ev_convert;
  const Node* a = n.args[0];
  const bool rounded = a->math == MathId::Floor || a->math == MathId::Ceil || a->math == MathId::Round;
  if (a->op == Op::CallMember && rounded && a->a->op == Op::Name && a->args.size() == 1) return ev_convert_rounded;
  if ((a->op == Op::Bin || a->op == Op::CallMember) && a->fv) return ev_convert_float;
  return ev_convert;
}

void select_eval(Node& n) {
  n.tr = tr_value;
  if (n.a && n.a->op == Op::Local) n.sa = n.a->slot;
  if (n.b && n.b->op == Op::Local) n.sb = n.b->slot;
  if (n.long_chain && is_link(n.op)) {
    n.ev = ev_chain;
    return;
  }
  switch (n.op) {
    case Op::Const:
      n.ev = ev_const;
      n.tr = tr_const;
      return;
    case Op::Local: n.ev = ev_local; return;
    case Op::This: n.ev = ev_this; return;
    case Op::Name:
      n.ev = ev_name;
      n.tr = tr_item;
      return;
    case Op::List: n.ev = ev_list; return;
    case Op::Object: n.ev = ev_object; return;
    case Op::Not:
      n.ev = ev_not;
      n.tr = tr_not;
      if (TruthFn call = call_truth(*n.a, true)) n.tr = call;
      if (n.a->tr == tr_item && (n.a->op == Op::Index || n.a->op == Op::Name)) n.tr = not_item_handler(*n.a);
      if (n.a->tr == tr_field) n.tr = tr_not_field;
      if (n.a->tr == tr_cell) n.tr = tr_not_cell;
      if (n.a->tr == tr_chain) n.tr = tr_not_chain;
      return;
    case Op::Neg: n.ev = ev_neg; return;
    case Op::And:
      n.ev = ev_and_or<false>;
      n.tr = tr_and;
      if (!n.long_chain) {
        join_operands(n);
        n.tr = tr_joined<false>;
        if (TruthFn first = and_cmp_handler(n)) n.tr = first;
      }
      return;
    case Op::Or:
      n.ev = ev_and_or<true>;
      n.tr = tr_or;
      if (!n.long_chain) {
        join_operands(n);
        n.tr = tr_joined<true>;
      }
      return;
    case Op::Bin: {
      const auto [ma, mb] = pure_modes(n.a, n.b);
      n.ev = bin_handler(n.bin, ma, mb);
      if (EvalFn fields = fields_bin_handler(n, ma, mb)) n.ev = fields;
      if (EvalFn item = bin_field_item_handler(n)) n.ev = item;
      if (is_nested_sum(&n)) {
        n.nested = true;
        n.ev = has_other_constant(&n) ? sum_general : sum_handler(n);
      } else if (EvalFn fold = fold_handler(n)) {
        n.ev = fold;
      } else if (EvalFn links = links_handler(n)) {
        n.ev = links;
      }
      if (EvalFn join = join_handler(n)) n.ev = join;
      n.fv = float_handler(n);
      int_tree_of(n);
      // A nested sum keeps its handler, which works INTEGERs out in line.
      if (n.fv && !n.nested && float_tree_sides(n)) {
        n.general_ev = n.ev;
        n.ev = ev_float_tree;
      } else if (is_int_tree(&n) && n.ev != ev_links) {
        // A chain of links keeps its own loop: fewer indirect calls than a
        // handler per operator, and faster for it, though a few more steps.
        n.general_ev = n.ev;
        n.ev = ev_int_tree;
      }
      n.tr = cmp_handler(n.bin, ma, mb);
      if (TruthFn sums = cmp_sums_handler(n)) {
        n.tr = sums;
        n.ev = cmp_sums_for<true>(n);
      } else if (TruthFn floats = cmp_floats_handler(n)) {
        n.tr = floats;
      }
      if (TruthFn item = cmp_list_item_handler(n)) n.tr = item;
      if (TruthFn cell = cmp_cell_handler(n)) n.tr = cell;
      if (TruthFn field = cmp_field_handler(n)) n.tr = field;
      if (TruthFn count = cmp_count_handler(n)) n.tr = count;
      if (TruthFn item = cmp_field_item_handler(n)) n.tr = item;
      if (n.tr == cmp_handler(n.bin, ma, mb))
        if (TruthFn places = cmp_places_handler(n)) n.tr = places;
      if (n.tr == cmp_handler(n.bin, ma, mb))
        if (TruthFn name = cmp_name_handler(n)) n.tr = name;
      if ((n.bin == BinaryOp::Add || n.bin == BinaryOp::Subtract) && ma == Opd::L && mb == Opd::C &&
          n.b->value.is(XKind::Integer)) {
        const uint64_t k = uint64_t(n.b->value.as_int());
        n.step = true;
        n.delta = int64_t(n.bin == BinaryOp::Add ? k : 0 - k);
      }
      return;
    }
    case Op::CallMember: {
      static constexpr EvalFn methods[] = {ev_call_method<0>, ev_call_method<1>, ev_call_method<2>,
                                           ev_call_method<3>, ev_call_method<4>, ev_call_method<5>,
                                           ev_call_method<6>, ev_call_method<7>, ev_call_method<8>};
      n.ev = n.args.size() < std::size(methods) ? methods[n.args.size()] : ev_call_method<kAnyArgs>;
      if (n.method != MethodId::None && n.args.size() <= 2) {
        static constexpr EvalFn builtins[] = {ev_call_builtin<0>, ev_call_builtin<1>, ev_call_builtin<2>};
        n.ev = builtins[n.args.size()];
        static constexpr EvalFn in_places[] = {ev_call_builtin_place<0>, ev_call_builtin_place<1>,
                                               ev_call_builtin_place<2>};
        if (n.a->op != Op::Local && is_place_chain(n.a) && std::all_of(n.args.begin(), n.args.end(), local_or_const))
          n.ev = in_places[n.args.size()];
        const bool text_case = n.method == MethodId::Upper || n.method == MethodId::Lower || n.method == MethodId::Trim;
        if (text_case && n.args.empty() && is_place_chain(n.a)) n.ev = ev_call_text_case;
      }
      if (n.name && n.name->text == "Add" && n.args.size() == 1) n.ev = ev_call_add;
      if (n.method == MethodId::Remove && n.args.size() == 1) n.ev = ev_call_remove;
      if (n.name && n.name->text == "Length" && n.args.empty())
        n.ev = n.a->op == Op::Member && value_mode(n.a) == Opd::X ? ev_call_length_field
               : n.a->op != Op::Local && is_place_chain(n.a)     ? ev_call_length_place
                                                                 : ev_call_length;
      if (n.method == MethodId::Has && n.args.size() == 1)
        n.ev = n.a->op == Op::Member && value_mode(n.a) == Opd::X ? ev_call_has_field
               : n.a->op != Op::Local && is_place_chain(n.a)     ? ev_call_has_place
                                                                 : ev_call_has;
      if (n.math != MathId::None && n.a->op == Op::Name && n.args.size() <= 3) {
        const size_t k = n.args.size();
        n.ev = k == 0 ? ev_call_math<0> : k == 1 ? ev_call_math<1> : k == 2 ? ev_call_math<2> : ev_call_math<3>;
        n.fv = math_float_handler(n);
        if (n.fv) n.ev = k == 1 ? ev_call_math_float<1> : k == 2 ? ev_call_math_float<2> : ev_call_math_float<3>;
      }
      return;
    }
    case Op::Call: {
      const size_t k = n.args.size();
      n.ev = n.a->op != Op::Name                ? ev_call
             : k < std::size(call_name_by_count) ? call_name_by_count[k]
                                                 : ev_call_name<kAnyArgs>;
      if (TruthFn call = call_truth(n, false)) n.tr = call;
      return;
    }
    case Op::Member:
      n.ev = mode_of(n.a) == Opd::L ? ev_member<Opd::L> : mode_of(n.a) == Opd::C ? ev_member<Opd::C> : ev_member<Opd::E>;
      if (mode_of(n.a) == Opd::E && !n.long_chain && is_link(n.a->op) && is_place_chain(n.a)) n.ev = ev_member_chain;
      if (n.a->op == Op::Name && !n.long_chain) n.ev = ev_member_of_name;
      if (double d; n.a->op == Op::Name && math_constant(n.math, d)) {
        n.ev = ev_math_constant;
        n.fv = fv_math_constant;
      }
      if (value_mode(&n) == Opd::X) {
        n.tr = tr_field;
        n.arg_read = 3;
      }
      if (n.tr == tr_value && is_long_place(n)) n.tr = tr_chain;
      return;
    case Op::Index:
      if (value_mode(&n) == Opd::X) n.tr = tr_item;
      n.nested = is_cell(&n);
      if (mode_of(n.a) != Opd::E && is_pure_sum(n.b)) {
        n.ev = index_bin_handler(n);
        return;
      }
      n.ev = index_handler(mode_of(n.a), mode_of(n.b));
      if (mode_of(n.a) != Opd::E && n.b->op == Op::Member && value_mode(n.b) == Opd::X)
        n.ev = mode_of(n.a) == Opd::L ? ev_index_by_field<Opd::L> : ev_index_by_field<Opd::C>;
      else if (mode_of(n.a) != Opd::E && value_mode(n.b) == Opd::X)
        n.ev = mode_of(n.a) == Opd::L ? ev_index_by_item<Opd::L> : ev_index_by_item<Opd::C>;
      if (mode_of(n.a) == Opd::L && mode_of(n.b) != Opd::E) n.arg_read = mode_of(n.b) == Opd::L ? 1 : 2;
      if (n.a->op == Op::Member && value_mode(n.a) == Opd::X && mode_of(n.b) != Opd::E)
        n.ev = mode_of(n.b) == Opd::L ? ev_index_field<Opd::L> : ev_index_field<Opd::C>;
      if (n.a->op == Op::Name && (local_or_const(n.b) || is_pure_sum(n.b)))
        n.ev = index_in_place_for<name_in_place>(n.b);
      if ((n.a->op == Op::Name || n.a->op == Op::Local) && n.b->op == Op::Bin && n.b->int_height &&
          !is_pure_sum(n.b))
        n.ev = n.a->op == Op::Name ? ev_index_at_tree<name_in_place> : ev_index_at_tree<slot_in_place>;
      if (n.a->op == Op::Index && value_mode(n.a) == Opd::X && (local_or_const(n.b) || is_pure_sum(n.b)))
        n.ev = index_in_place_for<item_in_place>(n.b);
      if (n.a->op == Op::Index && n.a->a->op == Op::Name && (local_or_const(n.a->b) || is_pure_sum(n.a->b)) &&
          (local_or_const(n.b) || is_pure_sum(n.b)))
        n.ev = index_in_place_for<name_item_in_place>(n.b);
      if (n.tr == tr_value && is_long_place(n) && !is_grid_cell(&n)) n.tr = tr_chain;
      if (is_grid_cell(&n)) {
        n.ev = ev_grid_cell;
        n.tr = tr_cell;
      }
      return;
    case Op::New: n.ev = ev_new; return;
    case Op::Convert: n.ev = convert_handler(n); return;
    case Op::Spawn: n.ev = ev_spawn; return;
    case Op::Exist: n.ev = ev_exist; return;
  }
  n.ev = ev_const;
}

}  // namespace zub::x
