// Expression evaluation and assignment.

#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "../value/text.hpp"
#include "call_inline.hpp"
#include "internal.hpp"
#include "stack.hpp"

namespace zub::x {

namespace {

// VECTOR arithmetic of the common kinds; false for anything else.
[[gnu::always_inline]] inline bool vector_fast(BinaryOp op, const XValue& a, const XValue& b, XValue& out) {
  // Two vectors work component by component, so (1, 2, 3) * (2, 2, 2) is (2, 4, 6); a vector with
  // a number takes only Multiply and Divide. On false, out is untouched and the caller goes on to
  // the general operator.
  if (a.is(XKind::Vector)) {
    const Vec3d& p = a.as_vec();
    if (b.is(XKind::Vector)) {
      const Vec3d& q = b.as_vec();
      switch (op) {
        case BinaryOp::Add: out = XValue::vector(p.x + q.x, p.y + q.y, p.z + q.z); return true;
        case BinaryOp::Subtract: out = XValue::vector(p.x - q.x, p.y - q.y, p.z - q.z); return true;
        case BinaryOp::Multiply: out = XValue::vector(p.x * q.x, p.y * q.y, p.z * q.z); return true;
        default: return false;
      }
    }
    if (b.is_number()) {
      double k = b.number_value();
      if (op == BinaryOp::Multiply) {
        out = XValue::vector(p.x * k, p.y * k, p.z * k);
        return true;
      }
      if (op == BinaryOp::Divide) {
        out = XValue::vector(p.x / k, p.y / k, p.z / k);
        return true;
      }
    }
    return false;
  }
  // With the number on the left only Multiply is taken; `2 - v` or `2 / v` is left to the general
  // operator.
  if (a.is_number() && b.is(XKind::Vector) && op == BinaryOp::Multiply) {
    double k = a.number_value();
    const Vec3d& q = b.as_vec();
    out = XValue::vector(k * q.x, k * q.y, k * q.z);
    return true;
  }
  return false;
}

}  // namespace

// An open-addressing table: a taken slot sends the search to the next one, wrapping with a mask,
// which needs a power of two as the size. It does not look for an equal name, so callers add only
// names that are absent. The returned reference lasts until a later add grows the table.
ClassMember& ClassMembers::add(ClassMember m) {
  // At least half of the slots stay free, so the search for an empty one ends. An empty table goes
  // to 8 slots; the fifth member gives 5 * 2 > 8 and makes it 16.
  if ((count_ + 1) * 2 > slots_.size()) {
    std::vector<ClassMember> old(std::max<size_t>(8, slots_.size() * 2));
    // After the swap slots_ is the new, empty table and old holds the entries to be placed again.
    old.swap(slots_);
    // Follows the table's size, 61 for 8 slots and 60 for 16, and is set before any entry is
    // placed in the new table.
    shift_ = 64 - unsigned(std::countr_zero(slots_.size()));
    for (ClassMember& e : old)
      if (e.name) {
        size_t i = spot(e.name.get());
        while (slots_[i].name) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = std::move(e);
      }
  }
  // Found only after any growth, because a position in the old table means nothing in the new one.
  size_t i = spot(m.name.get());
  while (slots_[i].name) i = (i + 1) & (slots_.size() - 1);
  ++count_;
  return slots_[i] = std::move(m);
}

const ClassMember& InterpreterState::add_class_member(const Class& cls, const XString& name) {
  // The table on the class serves one code_id at a time. Entries filled in under another one name
  // that code's methods, so they are dropped before the first new entry is added.
  if (cls.members_owner != code_id) {
    cls.members = ClassMembers();
    cls.members_owner = code_id;
  }
  ClassMember m;
  m.name = Ref<XString>::share(const_cast<XString*>(&name));
  m.field = cls.field_position(name.text);
  m.method = find_method(&cls, name.text, &m.method_ref);
  // A name that is no method leaves both method and method_fn null, so method is tested before
  // method_fn is used.
  m.method_fn = m.method ? compiled(m.method_ref) : nullptr;
  return cls.members.add(std::move(m));
}

void InterpreterState::fill_cache(MemberCache& c, const Class* cls, const XString& name) {
  if (!take_kept(c, cls)) look_up_member(c, cls, name);
}

void InterpreterState::look_up_member(MemberCache& c, const Class* cls, const XString& name) {
  // The first class seen at a site lives in the cache itself. When a second one comes, the first
  // moves to at[0] of a new KeptClasses and the second goes to at[1]; a site that meets one class
  // never makes that block.
  if (c.cls && !c.kept) {
    c.kept = std::make_unique<KeptClasses>();
    c.kept->at[0] = {c.cls, c.field, c.method_fn, c.method, std::move(c.keep)};
    c.kept_next = 1;
  }
  const ClassMember& m = class_member(*cls, name);
  // The cache compares classes by address, so it holds a reference: a freed class could otherwise
  // leave its address to another one and match wrongly.
  Ref<Class> keep = Ref<Class>::share(const_cast<Class*>(cls));
  if (KeptClasses* kept = c.kept.get()) {
    kept->at[c.kept_next] = {cls, m.field, m.method_fn, m.method, std::move(keep)};
    // The places are filled in a ring, so once all are taken the next class replaces the entry
    // stored longest ago.
    c.kept_next = (c.kept_next + 1) % KeptClasses::kCount;
  } else {
    c.keep = std::move(keep);
  }
  // The cache's own fields describe the class just looked up, wherever its reference is held, so
  // the quick test at the call site reads one place.
  c.cls = cls;
  c.field = m.field;
  c.method_fn = m.method_fn;
  c.method = m.method;
}

XValue InterpreterState::bound_method(Instance* self, const Fn& fn) {
  return XValue::object(make_ref<XBoundMethod>(Ref<Instance>::share(self), fn.value));
}

bool InterpreterState::eval_args(const std::vector<Node*>& nodes, Frame& f, std::vector<XValue>& out) {
  for (const Node* n : nodes) {
    XValue v;
    // Arguments run from left to right, and the first failure stops the rest; those already made
    // stay in out.
    if (!eval(n, f, v)) return false;
    out.push_back(std::move(v));
  }
  return true;
}

// Gives a pointer to the value where it lies, without a copy, or to tmp when it had to be
// computed; null means an error was raised. Callers compare the result with &tmp to learn whether
// the value is theirs to move from.
const XValue* InterpreterState::operand(const Node* n, Frame& f, XValue& tmp) {
  if (const XValue* p = in_place(n, f)) return p;
  return eval(n, f, tmp) ? &tmp : nullptr;
}

bool InterpreterState::eval_args(const std::vector<Node*>& nodes, Frame& f, ArgBuf& out) {
  for (const Node* n : nodes) {
    XValue v;
    if (!eval(n, f, v)) return false;
    out.push(std::move(v));
  }
  return true;
}

XValue InterpreterState::made_text(std::string&& text) {
  // Only short texts are shared through the table; a longer one becomes a string of its own,
  // taking over the buffer.
  if (text.size() > kMadeTextBytes) return XValue::taken_string(std::move(text));
  return made_short(text, &text);
}

XValue InterpreterState::made_text(std::string_view text) {
  if (text.size() > kMadeTextBytes) return XValue::string(text);
  return made_short(text, nullptr);
}

// `own`: a string holding the text, taken over when the text is new.
XValue InterpreterState::made_short(std::string_view text, std::string* own) {
  // The hash picks one set of kMadeWays places, and a text is looked for only there. The table
  // itself is made at the first short text.
  const size_t h = XString::hash_text(text);
  if (!made_texts) {
    made_size = kMadeFirst;
    made_texts = std::make_unique<MadeSet[]>(made_size / kMadeWays);
  }
  MadeText* set = made_set(h);
  const uint32_t tag = made_tag(h);
  // The tag rules out other texts cheaply, but equal tags prove nothing: length and bytes decide.
  for (size_t w = 0; w < kMadeWays; ++w)
    if (const XString* t = set[w].text.get(); set[w].tag == tag && t && t->text.size() == text.size() &&
                                              XString::same_bytes(t->text.data(), text.data(), text.size())) {
      // Marks a text that was asked for again, which is what lets a full set grow the table.
      set[w].again = true;
      return XValue::string(set[w].text);
    }
  MadeText* room = nullptr;
  for (;;) {
    bool again = false;
    for (size_t w = 0; w < kMadeWays && !room; ++w) {
      // A place can be reused when it is empty or when the table is the only holder of its text,
      // shown by a count of 1.
      if (!set[w].text || set[w].text->refs == 1) room = &set[w];
      again |= set[w].again;
    }
    // Texts held but never made again (a list of names, each made once) are
    // no reason to grow.
    if (room || !again || made_size == kMadeTexts) break;
    grow_made_texts();
    // Growing replaces the whole table, so the old set pointer is dead and the set is found again
    // from the same hash.
    set = made_set(h);
  }
  // A full set gives up one of its places in turn. Holders of the replaced text keep it; it is
  // just no longer found here.
  if (!room) room = &set[made_turn++ % kMadeWays];
  room->tag = tag;
  // When own is given, text is a view into it and must not be read after this move; the hash was
  // taken earlier for that reason.
  room->text = make_ref<XString>(own ? std::move(*own) : std::string(text), h);
  room->again = false;
  return XValue::string(room->text);
}

XTextResult InterpreterState::text_made_by(const XValue& r, MethodId id, std::string_view name,
                                           std::span<XValue> args) {
  // r must be a text. A true result from spend_bytes is the refusal, so that case and long texts
  // both go to value_method.
  const std::string& t = r.as_text();
  // The charge is value_method's; a refusal is left to it for its message.
  if (t.size() > kMadeTextBytes || meter().spend_bytes(t.size())) return value_method(r, id, name, args, meter());
  if (id == MethodId::Trim) {
    const std::string_view trimmed = trim_white_space(t);
    // When nothing was trimmed the receiver itself is returned and no text is made.
    return trimmed.size() == t.size() ? r : made_text(trimmed);
  }
  // Whatever is neither Trim nor Upper is treated as Lower, so callers pass only those three.
  return made_text(id == MethodId::Upper ? text_upper(t) : text_lower(t));
}

// ASCII, the usual case, converted here: the bytes are looked up with no
// string made for them, a single character among the characters' own. Under
// a step's bytes, the conversion is charged nothing.
bool InterpreterState::ascii_case_made(const XValue& r, MethodId id, XValue& out) {
  static_assert(kMadeTextBytes < kTextBytesPerStep);
  const std::string& t = r.as_text();
  char buf[kMadeTextBytes];
  // The length is tested before ascii_case writes, since buf holds no more than kMadeTextBytes. On
  // false, out is unchanged and the caller has to take the general way.
  if (id == MethodId::Trim || t.size() > kMadeTextBytes || !ascii_case(t, id == MethodId::Upper, buf)) return false;
  const std::string_view made(buf, t.size());
  out = t.size() == 1 ? character_text(made) : made_text(made);
  return true;
}

void InterpreterState::grow_made_texts() {
  std::unique_ptr<MadeSet[]> old = std::move(made_texts);
  // The number of old sets is taken before made_size doubles, as the loop below walks the old
  // table.
  const size_t old_sets = made_size / kMadeWays;
  made_size *= 2;
  made_texts = std::make_unique<MadeSet[]>(made_size / kMadeWays);
  // Twice the sets, each old set's texts split between two: every one finds room.
  for (size_t i = 0; i < old_sets; ++i)
    for (MadeText& m : old[i].way) {
      if (!m.text) continue;
      MadeText* set = made_set(m.text->hash());
      size_t w = 0;
      while (set[w].text) ++w;
      // The entry moves whole, so its tag and its again mark stay with the text.
      set[w] = std::move(m);
    }
}

bool InterpreterState::binary_values(const Node* n, const XValue* lp, const XValue* rp, XValue& l, XValue& r,
                                     XValue& out) {
  // lp and rp point either at l and r, which are temporaries, or at values lying elsewhere. Two
  // integers have a path of their own; a mixed pair such as 1 + 2.5 is computed as floating point.
  // A fast path that declines falls through to apply_operator.
  if (lp->is(XKind::Integer) && rp->is(XKind::Integer)) {
    if (int_fast(n->bin, lp->as_int(), rp->as_int(), out)) return true;
  } else if (lp->is_number() && rp->is_number()) {
    if (float_fast(n->bin, lp->number_value(), rp->number_value(), out)) return true;
  } else if (vector_fast(n->bin, *lp, *rp, out)) {
    return true;
  } else if (bool b; lp->is(XKind::String) && rp->is(XKind::String) &&
                     text_fast(n->bin, *lp->string_obj(), *rp->string_obj(), b)) {
    out.set_boolean(b);
    return true;
  } else if (lp == &l && l.is(XKind::String) && l.string_obj()->refs == 1 && n->bin == BinaryOp::Add) {
    // A text just made (a link of `a + b + c ...`) and held only here grows
    // in place: a chain of pieces is one text, not one per link.
    if (auto e = append_to_text(*l.string_obj(), *rp, meter())) return fail(n->line, std::move(*e));
    out = std::move(l);
    return true;
  }
  // Only temporaries are moved from. An operand read in place still belongs to its variable and is
  // passed as a copy.
  auto res = apply_operator(n->bin, lp == &l ? std::move(l) : *lp, rp == &r ? std::move(r) : *rp, meter());
  if (!res) return fail(n->line, std::move(res.error()));
  out = std::move(*res);
  return true;
}

// A chain of operators or postfix links (`1 + 2 + ...`, `s.Upper().Upper()`)
// walked in a loop from its innermost operand, so its length costs no stack.
__attribute__((noinline)) bool InterpreterState::eval_chain(const Node* n, Frame& f, XValue& out) {
  // Links are collected from the outermost inwards and applied in reverse. For `1 + 2 + 3` the
  // spine holds the link adding 3, then the one adding 2; acc starts as 1 and becomes 3, then 6.
  std::vector<const Node*> spine;
  const Node* cur = n;
  while (is_link(cur->op)) {
    spine.push_back(cur);
    cur = cur->a;
  }
  XValue acc;
  if (!eval(cur, f, acc)) return false;
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
    const Node* link = *it;
    // The result gets a value of its own because acc is still being read as the link's left
    // operand.
    XValue next;
    if (!apply_link(link, acc, f, next)) return false;
    acc = std::move(next);
  }
  out = std::move(acc);
  return true;
}

// Applies one link to a left side that is already computed. It may move out of left, so the caller
// must not use that value afterwards.
bool InterpreterState::apply_link(const Node* n, XValue& left, Frame& f, XValue& out) {
  switch (n->op) {
    case Op::Bin: {
      XValue r;
      const XValue* rp = operand(n->b, f, r);
      if (!rp) return false;
      // Passing left both as the pointer and as the temporary marks it as free to reuse, which
      // lets a chain of text additions grow one string.
      return binary_values(n, &left, rp, left, r, out);
    }
    case Op::And:
    case Op::Or: {
      bool l = is_truthy(left);
      // A false left side settles AND and a true one settles OR, and the right side is then not
      // run. The result is a boolean, not the operand's own value.
      if (n->op == Op::And ? !l : l) {
        out = XValue::boolean(l);
        return true;
      }
      XValue r;
      if (!eval(n->b, f, r)) return false;
      out = XValue::boolean(is_truthy(r));
      return true;
    }
    case Op::CallMember: return call_member_on(n, left, f, out);
    case Op::Call: return call_value(n, left, f, out);
    case Op::Index: {
      XValue i;
      if (!eval(n->b, f, i)) return false;
      return index_value(n, left, i, out);
    }
    case Op::Member: return member_of(n, left, out);
    default: return fail(n->line, "invalid expression");
  }
}

bool InterpreterState::call_member_on(const Node* n, XValue& recv, Frame& f, XValue& out) {
  if (recv.is(XKind::Instance)) {
    Instance* inst = &recv.as_instance();
    MemberCache& c = n->cache;
    // The cached look-up holds for one class, so an instance of another class refills it first.
    if (c.cls != inst->cls.get()) fill_cache(c, inst->cls.get(), *n->name);
    // In a call the method is tried before the field, while member_of, which reads without
    // calling, tries the field first.
    if (c.method) return call_nodes_inline(*c.method_fn, inst, n, f, out);
    if (inst->has_slot(c.field)) {
      // A field holding a function or bound method: its value is taken
      // after the arguments, as the general path takes it. Arguments that
      // are locals or constants run nothing, so then it is taken first and
      // they are made straight in the callee's frame.
      if (std::all_of(n->args.begin(), n->args.end(), local_or_const)) {
        // The callee is copied out of the field, so it stays alive even if the call assigns that
        // field.
        XValue callee = inst->fields[size_t(c.field)].value;
        return call_value(n, callee, f, out);
      }
      ArgBuf args;
      if (!eval_args(n->args, f, args)) return false;
      if (inst->has_slot(c.field)) {
        XValue callee = inst->fields[size_t(c.field)].value;
        return invoke_value(callee, args.view(), n->line, out);
      }
      return invoke_member(recv, n, n->name->text, args.view(), n->line, out);
    }
  }
  // Receivers that are no instance, and instances with neither a method nor a filled field of this
  // name, have their arguments evaluated before invoke_member decides.
  ArgBuf args;
  if (!eval_args(n->args, f, args)) return false;
  return invoke_member(recv, n, n->name->text, args.view(), n->line, out);
}

bool InterpreterState::call_value(const Node* n, XValue& callee, Frame& f, XValue& out) {
  // A plain function runs without an instance; a bound method passes the one it carries. Both
  // evaluate the argument nodes as part of the call, while kinds not handled here get a finished
  // list.
  if (callee.is(XKind::Function)) return call_with_nodes(*compiled(callee.as_function()), nullptr, n, f, out);
  if (callee.is(XKind::BoundMethod)) {
    const XBoundMethod& bm = callee.as_bound();
    return call_with_nodes(*compiled(*bm.fn), bm.self.get(), n, f, out);
  }
  // A class called by name makes an instance as NEW does.
  if (callee.is(XKind::Class)) return instantiate_with_nodes(callee.ref<Class>(), n, f, out);
  ArgBuf args;
  if (!eval_args(n->args, f, args)) return false;
  return invoke_value(callee, args.view(), n->line, out);
}

bool InterpreterState::index_value(const Node* n, const XValue& t, const XValue& i, XValue& out) {
  switch (t.kind()) {
    case XKind::Index: {
      const auto& items = t.as_list().items;
      if (i.is(XKind::Integer)) {
        int64_t k = i.as_int();
        // The sign is tested before the cast, as -1 would turn into a huge unsigned number.
        // Negative, too large and non-integer indexes go on to resolve_index, which gives a
        // position or the error.
        if (k >= 0 && uint64_t(k) < items.size()) {
          out = items[size_t(k)];
          return true;
        }
      }
      auto pos = resolve_index(i, items.size(), n->line);
      if (!pos) return fail(std::move(pos.error()));
      out = items[*pos];
      return true;
    }
    case XKind::String: {
      const XString& s = *t.string_obj();
      if ((s.own & XString::kOneByteChars) && i.is(XKind::Integer)) {
        // Character k is byte k: the walk of a tokenizer over its line.
        const int64_t k = i.as_int();
        if (k >= 0 && uint64_t(k) < s.text.size()) {
          out = character_text(std::string_view(s.text).substr(size_t(k), 1));
          return true;
        }
      }
      // Without the one-byte flag, positions count characters and not bytes, so both the length
      // and the access go through the character functions.
      auto pos = resolve_index(i, s.char_count(), n->line);
      if (!pos) return fail(std::move(pos.error()));
      out = character_text(s.char_at(*pos));
      return true;
    }
    case XKind::Vector: {
      // A vector is indexed like a list of three: 0 is x, 1 is y and 2 is z.
      auto pos = resolve_index(i, 3, n->line);
      if (!pos) return fail(std::move(pos.error()));
      const Vec3d& p = t.as_vec();
      out = XValue::number(*pos == 0 ? p.x : *pos == 1 ? p.y : p.z);
      return true;
    }
    case XKind::Object: {
      XObject& o = t.as_object();
      ObjectEntry* e = nullptr;
      if (i.is(XKind::String)) {
        e = o.find(*i.string_obj());
      } else {
        // A key that is not a string is turned into text first, so entries are found by text
        // alone.
        std::string key;
        if (!key_text(i, n->line, key)) return false;
        e = o.find(key);
      }
      // A missing key reads as null and is no error.
      out = e ? e->value : XValue::null();
      return true;
    }
    default: return fail(n->line, "cannot index into " + x_value_type_name(t));
  }
}


bool InterpreterState::member_of(const Node* n, XValue& t, XValue& out) {
  switch (t.kind()) {
    case XKind::Vector:
      // A negative component means the name is not one of the vector's three; it then goes to
      // value_method below.
      if (n->component >= 0) {
        const Vec3d& p = t.as_vec();
        out = XValue::number(n->component == 0 ? p.x : n->component == 1 ? p.y : p.z);
        return true;
      }
      break;
    case XKind::Object: {
      ObjectEntry* e = t.as_object().find_at(*n->name, n->cache.object);
      out = e ? e->value : XValue::null();
      return true;
    }
    case XKind::Instance: {
      Instance* inst = &t.as_instance();
      MemberCache& c = n->cache;
      if (c.cls != inst->cls.get()) fill_cache(c, inst->cls.get(), *n->name);
      // The field comes first; a method read without a call gives a value bound to this instance,
      // to be called later.
      if (inst->has_slot(c.field)) {
        out = inst->fields[size_t(c.field)].value;
        return true;
      }
      if (c.method) {
        out = bound_method(inst, *c.method_fn);
        return true;
      }
      return fail(n->line, fmt::format("`{}` has no field `{}`", inst->cls->name(), n->name->text));
    }
    // Reading a member of a module is a call of it with no arguments.
    case XKind::Module: return invoke_member(t, n, n->name->text, {}, n->line, out);
    case XKind::Feature: {
      auto r = host->get_script_field(t.as_feature(), n->name->text);
      if (!r) return fail(n->line, fmt::format("{}.{}: {}", t.as_feature().name->text, n->name->text, r.error()));
      out = std::move(*r);
      return true;
    }
default: break;
  }
  // For the remaining kinds a member read without parentheses is carried out as a value method
  // with no arguments.
  auto r = value_method(t, n->method, n->name->text, {}, meter());
  if (!r) return fail(n->line, std::move(r.error()));
  out = std::move(*r);
  return true;
}

// The caller has checked with has_slot that `at` exists. A value that fits the declared type is
// stored directly; otherwise check_declared_type gives the value to store or an error, and on an
// error the field keeps its old value.
bool InterpreterState::store_field(Instance& inst, size_t at, XValue v, std::string_view name, uint32_t line) {
  FieldSlot& slot = inst.fields[at];
  if (type_accepts_as_is(*slot.type, v)) {
    slot.value = std::move(v);
    return true;
  }
  auto r = check_declared_type(*slot.type, std::move(v), name, line);
  if (!r) return fail(std::move(r.error()));
  // Nothing ran since the look-up, so the slot is where it was.
  inst.fields[at].value = std::move(*r);
  return true;
}

bool InterpreterState::assign(const Target* t, XValue v, uint32_t line, Frame& f) {
  switch (t->kind) {
    case TargetKind::Local: {
      XValue& slot = f.slots[t->slot];
      // The two cheap tests come first and spare the full check, which needs the name for its
      // message. A refused value leaves the variable as it was.
      if (accepts(t->accept, v) || type_accepts_as_is(t->type, v)) {
        slot = std::move(v);
        return true;
      }
      auto r = check_declared_type(t->type, std::move(v), t->name ? t->name->text : std::string(), line);
      if (!r) return fail(std::move(r.error()));
      slot = std::move(*r);
      return true;
    }

    case TargetKind::Name: {
      const std::string& name = t->name->text;
      // Inside a method a field of the instance hides a global of the same name; a name that is no
      // field goes on to the globals.
      if (f.self) {
        const Class* cls = f.self->cls.get();
        MemberCache& c = t->cache;
        if (c.cls != cls) fill_cache(c, cls, *t->name);
        if (f.self->has_slot(c.field))
          return store_field(*f.self, size_t(c.field), std::move(v), name, line);
      }
      // The site stores into a global: later stores may find it kept (see may_be_global).
      if (GlobalSlot* g = learn_global_target(t, globals)) {
        // The kind of the present value decides: a name that now holds a function, class or module
        // cannot be assigned to.
        XKind k = g->value().kind();
        if (k == XKind::Function || k == XKind::Class || k == XKind::Module)
          return fail(line, fmt::format("cannot assign to `{}`", name));
        if (type_accepts_as_is(g->type, v)) {
          g->set(std::move(v));
          return true;
        }
        auto r = check_declared_type(g->type, std::move(v), name, line);
        if (!r) return fail(std::move(r.error()));
        g->set(std::move(*r));
        return true;
      }
      return fail(line, fmt::format("`{0}` is not declared; declare it with a type first, e.g. `FLOAT {0}: 0.0`", name));
    }

    case TargetKind::Member: {
      XValue c;
      if (!eval(t->obj, f, c)) return false;
      const std::string& name = t->name->text;
      switch (c.kind()) {
        case XKind::Vector: {
          if (t->component < 0) return fail(line, fmt::format("VECTOR has no field `{}`", name));
          if (!v.is_number()) return fail(line, "VECTOR components are numbers");
          // The vector is changed as a copy and then stored whole through the inner target.
          // Setting `a.pos.x` to 5 with a.pos at (1, 2, 3) assigns (5, 2, 3) to a.pos, under the
          // rules for that target.
          Vec3d p = c.as_vec();
          double d = v.number_value();
          (t->component == 0 ? p.x : t->component == 1 ? p.y : p.z) = d;
          return assign(t->inner, XValue::vector(p), line, f);
        }
        case XKind::Object: {
          auto& o = c.as_object();
          // Object entries carry no declared type here, so a value of another kind may replace the
          // old one, and an unknown name adds an entry.
          if (ObjectEntry* e = o.find_at(*t->name, t->cache.object)) {
            e->value = std::move(v);
          } else {
            o.add(t->name, std::move(v));
          }
          return true;
        }
        case XKind::Instance: {
          Instance& inst = c.as_instance();
          MemberCache& mc = t->cache;
          if (mc.cls != inst.cls.get()) fill_cache(mc, inst.cls.get(), *t->name);
          // A field of the class whose slot is not made yet (the instance is
          // being built) is missing as well.
          if (!inst.has_slot(mc.field))
            return fail(line, fmt::format("`{}` has no field `{}`", inst.cls->name(), name));
          return store_field(inst, size_t(mc.field), std::move(v), name, line);
        }
        case XKind::Module: {
          // Setting a member of a module calls its setter: assigning to `Volume` calls `SetVolume`
          // with the value as the one argument.
          XValue arg[1] = {std::move(v)};
          auto r = host->call_member(c.as_text(), "Set" + name, arg);
          if (!r) return fail(line, std::move(r.error()));
          return true;
        }
        case XKind::Feature: {
          auto r = host->set_script_field(c.as_feature(), name, std::move(v));
          if (!r) return fail(line, fmt::format("{}.{}: {}", c.as_feature().name->text, name, r.error()));
          return true;
        }
        default: return fail(line, fmt::format("cannot set `{}` on {}", name, x_value_type_name(c)));
      }
    }

    case TargetKind::Index: {
      XValue cv, i;
      const XValue* cp = operand(t->obj, f, cv);
      if (!cp || !eval(t->index, f, i)) return false;
      const XValue& c = *cp;
      // v is used again below, so store_at_index must leave it intact whenever it returns false.
      if (store_at_index(c, i, t, v)) return true;
      if (c.is(XKind::Index)) {
        auto& items = c.as_list().items;
        auto pos = resolve_index(i, items.size(), line);
        if (!pos) return fail(std::move(pos.error()));
        // This replaces an item that is there; assigning by index does not lengthen the list.
        items[*pos] = std::move(v);
        return true;
      }
      if (c.is(XKind::Object)) {
        auto& o = c.as_object();
        std::string key;
        if (!key_text(i, line, key)) return false;
        if (ObjectEntry* e = o.find(key)) {
          e->value = std::move(v);
        } else {
          // A key that is not found becomes a new entry under its text form, unlike a list, where
          // an index must name an existing item.
          add_at_index(o, t, make_text(key), std::move(v));
        }
        return true;
      }
      return fail(line, "cannot index-assign into " + x_value_type_name(c));
    }

    case TargetKind::Invalid: break;
  }
  return fail(line, "invalid assignment target");
}

}  // namespace zub::x
