#pragma once
// The call path of user functions, inlined where calls are made most: the
// arguments are evaluated straight into the callee's slots on the machine
// stack, the body runs with the caller's result as the place its GIVE fills,
// and only unusual cases (a wrong argument count, a large frame, arguments
// that need a conversion, results that need a check) leave the line.

#include <bit>
#include <new>
#include <utility>

#include "internal.hpp"

namespace zub::x {

// The slots of a small frame on the machine stack, made one by one as the
// arguments are evaluated (the rest null); only those made are destroyed.
class InlineSlots {
 public:
  InlineSlots() = default;
  [[gnu::always_inline]] ~InlineSlots() {
    for (size_t i = 0; i < n_; ++i) data()[i].~XValue();
  }
  InlineSlots(const InlineSlots&) = delete;
  InlineSlots& operator=(const InlineSlots&) = delete;
  XValue* data() { return reinterpret_cast<XValue*>(buf_); }
  // The count of slots made, for make_arg to count in as it makes them.
  size_t& made() { return n_; }
  [[gnu::always_inline]] XValue& add(XValue v) { return *new (data() + n_++) XValue(std::move(v)); }
  [[gnu::always_inline]] void fill_to(size_t n) {
    while (n_ < n) new (data() + n_++) XValue();
  }

 private:
  alignas(XValue) unsigned char buf_[kInlineSlots * sizeof(XValue)];
  size_t n_ = 0;
};

// Slots [from, to) of a frame (at most kInlineSlots) made null as Unset makes
// them, with no loop: every call with locals pays this before its body.
[[gnu::always_inline]] inline void fill_unset(XValue* sl, size_t from, size_t to) {
  static_assert(kInlineSlots == 16 && sizeof(XValue) == 32 && uint8_t(XKind::Null) == 0);
  if (to <= from) return;
  XValue* p = sl + from;
  auto put = [p](size_t i) { new (p + i) XValue(XValue::Unset{}); };
  switch (to - from) {
    case 16: put(15); [[fallthrough]];
    case 15: put(14); [[fallthrough]];
    case 14: put(13); [[fallthrough]];
    case 13: put(12); [[fallthrough]];
    case 12: put(11); [[fallthrough]];
    case 11: put(10); [[fallthrough]];
    case 10: put(9); [[fallthrough]];
    case 9: put(8); [[fallthrough]];
    case 8: put(7); [[fallthrough]];
    case 7: put(6); [[fallthrough]];
    case 6: put(5); [[fallthrough]];
    case 5: put(4); [[fallthrough]];
    case 4: put(3); [[fallthrough]];
    case 3: put(2); [[fallthrough]];
    case 2: put(1); [[fallthrough]];
    case 1: put(0); [[fallthrough]];
    default: break;
  }
}

// The body runs with `out` as the place its GIVE fills: nothing but this call
// can see `out` until it returns.
[[gnu::always_inline]] inline bool InterpreterState::run_body(const Fn& fn, Instance* self, XValue* slots,
                                                              XValue& out) {
  Frame f{slots, self, &globals};
  ++depth;
  Flow fl = run_block(fn.body, f, out);
  --depth;
  if (fl == Flow::Give && accepts(fn.give_accept, out)) [[likely]]
    return true;
  // A VOID body that ends or leaves by a bare GIVE (which leaves `out` null).
  if (fn.nresults == 0 && (fl == Flow::Normal || (fl == Flow::Give && out.is_null()))) {
    out = XValue::null();
    return true;
  }
  return finish_call(fn, fl, out, out);
}

// What every call checks between its arguments being made and its body
// running, in this order: the depth, a due collection, then the arguments
// that need more than their kind test (`convert`).
[[gnu::always_inline]] inline bool InterpreterState::ready_to_run(const Fn& fn, XValue* slots, size_t nargs,
                                                                  uint32_t line, bool convert) {
  if (depth >= Interpreter::kMaxDepth) [[unlikely]]
    return fail_recursion(line);
  // A safe point: every value in use is held by a count.
  if (t_x_collection_due) [[unlikely]]
    if (!safe_point(line)) return false;
  if (convert) [[unlikely]]
    return check_params(fn, slots, nargs);
  return true;
}

[[gnu::always_inline]] inline bool InterpreterState::call_prepared(const Fn& fn, Instance* self, XValue* slots,
                                                                   size_t nargs, uint32_t line, XValue& out) {
  bool convert = false;
  for (size_t i = 0; i < nargs; ++i) convert |= !takes_param(fn, i, slots[i]);
  return ready_to_run(fn, slots, nargs, line, convert) && run_body(fn, self, slots, out);
}

// Makes an argument in its slot `at` of the callee's frame, counting it in
// `made` once it is there; `convert` notes one that needs more than its kind
// test or the class its parameter last took.
// `plain`: the site's record knows the argument for an INTEGER constant or a
// local of one word's kind the parameter takes as it is.
[[gnu::always_inline]] inline bool InterpreterState::make_arg(const Node* e, Frame& f, XValue* at, bool plain,
                                                              uint32_t accept, const Ref<Class>& taken, size_t& made,
                                                              bool& convert) {
  if (plain) [[likely]] {
    new (at) XValue(XValue::OneWord{}, e->op == Op::Local ? f.slots[e->slot] : e->value);
    ++made;
    return true;
  }
  // `n - 1` and the like, the usual argument of a recursive call, in line.
  if (e->step && f.slots[e->sa].is(XKind::Integer)) {
    new (at) XValue(XValue::integer(int64_t(uint64_t(f.slots[e->sa].as_int()) + uint64_t(e->delta))));
    ++made;
  } else if (const XValue* v = in_place_or_item(e, f)) {
    // A local, a constant, an item of a local list (`heap[i]`) or a known
    // member of a local (`u.x`) is copied straight into its slot, made there
    // once: no handler, no temporary.
    new (at) XValue(*v);
    ++made;
  } else {
    new (at) XValue(XValue::Unset{});
    ++made;
    if (!eval(e, f, *at)) return false;
  }
  if (!accepts(accept, *at)) [[unlikely]]
    convert |= !(at->is(XKind::Instance) && at->as_instance().cls.get() == taken.get());
  return true;
}

template <size_t... I>
[[gnu::always_inline]] inline bool InterpreterState::make_args(Node* const* a, Frame& f, XValue* sl, uint32_t plain,
                                                               const uint32_t* accept, const Ref<Class>* taken,
                                                               size_t& made, bool& convert,
                                                               std::index_sequence<I...>) {
  return (make_arg(a[I], f, sl + I, (plain >> I) & 1u, accept[I], taken[I], made, convert) && ...);
}

// Evaluates the argument nodes straight into the callee's frame and calls.
// Whether an argument needs more than its kind test is noted as it is made;
// the test itself comes after the depth check, as in call_prepared.
template <size_t N>
[[gnu::always_inline]] inline bool InterpreterState::call_nodes_inline(const Fn& fn, Instance* self,
                                                                       const Node* site, Frame& f, XValue& out) {
  const std::vector<Node*>& args = site->args;
  const uint32_t line = site->line;
  const size_t n = N == kAnyArgs ? args.size() : N;
  // The site's record, kept only for a callee whose frame this path makes,
  // stands for the test of the count as well.
  uint32_t plain;
  if (site->args_fn == &fn) [[likely]] {
    plain = site->args_plain;
  } else {
    if (n != fn.inline_params) return call_with_nodes_slow(fn, self, site, f, out);
    plain = plan_args(site, fn);
  }
  // The count of slots made lives in this frame, not beside the slots whose
  // address the arguments' evaluation is given, so it stays in a register.
  alignas(XValue) unsigned char buffer[kInlineSlots * sizeof(XValue)];
  XValue* const sl = reinterpret_cast<XValue*>(buffer);
  struct Made {
    XValue* slots;
    size_t n = 0;
    [[gnu::always_inline]] ~Made() {
      for (size_t i = 0; i < n; ++i) slots[i].~XValue();
    }
  } made{sl};
  Node* const* a = args.data();
  const uint32_t* accept = fn.param_accept.data();
  const Ref<Class>* taken = fn.param_taken.data();
  bool convert = false;
  if constexpr (N != kAnyArgs) {
    // A known count: one pass each, with no loop. One copy whatever the
    // record knows: a second for sites with no plain argument would double
    // the code each call handler holds for a test of a bit per argument.
    if (!make_args(a, f, sl, plain, accept, taken, made.n, convert, std::make_index_sequence<N>{})) return false;
  } else {
    for (size_t i = 0; i < n; ++i)
      if (!make_arg(a[i], f, sl + i, i < 32 && ((plain >> i) & 1u), accept[i], taken[i], made.n, convert))
        return false;
  }
  fill_unset(sl, n, fn.nslots);
  made.n = fn.nslots;
  if (!ready_to_run(fn, sl, n, line, convert)) return false;
  // The arguments are taken: only the slots that may hold a heap value have
  // anything to let go, whichever way the body ends.
  made.n = 0;
  const bool ok = run_body(fn, self, sl, out);
  for (uint32_t m = fn.heap_slots; m; m &= m - 1) sl[std::countr_zero(m)].~XValue();
  return ok;
}

}  // namespace zub::x
