// Statement execution and whole programs.

#include <fmt/format.h>

#include "internal.hpp"
#include "zub/x/helpers.hpp"
#include "zub/x/parser.hpp"

namespace zub::x {

bool InterpreterState::fail(uint32_t line, std::string message) {
  err = XError{std::move(message), {}, line, 0};
  return false;
}

bool InterpreterState::fail(XError e) {
  err = std::move(e);
  return false;
}

bool InterpreterState::fail_budget(uint32_t line) {
  return fail(line, std::string(kStepBudgetMessage));
}

// Out of line so the message's string is built only where it fails.
bool InterpreterState::fail_recursion(uint32_t line) { return fail(line, "too much recursion"); }

bool InterpreterState::key_text(const XValue& v, uint32_t line, std::string& out) {
  auto t = try_fmt_x_value(v, meter());
  if (!t) return fail(line, std::move(t.error()));
  out = std::move(*t);
  return true;
}

__attribute__((noinline)) bool InterpreterState::safe_point(uint32_t line) {
  x_collect_cycles();
  if (x_held_bytes() <= t_x_held_limit) return true;
  return fail(line, fmt::format("script holds too much memory: {} MiB in lists, objects and texts (the limit is {} MiB)",
                                x_held_bytes() >> 20, t_x_held_limit >> 20));
}

bool InterpreterState::declare_global(GlobalSlot* g, const TypeSpec& type, XValue v) {
  // Any in place of Any changes nothing (only a class type reads its name): most
  // globals are declared so into a fresh slot, and copying the type costs a count.
  if (type.kind != TypeKind::Any || g->type.kind != TypeKind::Any) g->type = type;
  g->accept = accept_mask(type);
  g->set(std::move(v));
  g->defined = true;
  return true;
}

bool InterpreterState::grab_items(const XValue& source, uint32_t line, CoEntry& e) {
  e.next = 0;
  e.counting = false;
  e.items.clear();
  switch (source.kind()) {
    case XKind::Integer:
      // Items of a count are made one at a time: a huge count costs steps, not memory.
      e.counting = true;
      e.count = source.as_int() > 0 ? source.as_int() : 0;
      return true;
    // The items are taken at the start, each a step, as a loop copying them would take.
    case XKind::String:
      if (auto why = meter().spend(text_character_count(source.as_text()))) return fail(line, std::move(*why));
      e.items = text_characters(source.as_text(), [this](std::string_view c) { return character_text(c); });
      return true;
    case XKind::Index: {
      const auto& items = source.as_list().items;
      if (auto why = meter().spend(items.size())) return fail(line, std::move(*why));
      if (source.as_list().refs == 1) [[unlikely]] {
        // Both callers hold the GRAB's evaluated value: a list nothing else
        // holds (`GRAB k IN o.Keys()`) hands its items over, none counted up
        // now and down when the list goes. The list keeps the room it was
        // charged for until it goes with the value, as before.
        e.items.swap(source.as_list().items);
        return true;
      }
      e.items.assign(items.begin(), items.end());  // into the room the list already has
      return true;
    }
    case XKind::Object:
      if (auto why = meter().spend(source.as_object().size())) return fail(line, std::move(*why));
      e.items = object_key_list(source.as_object().view());
      return true;
    default: return fail(line, "cannot GRAB items from " + x_value_type_name(source));
  }
}

namespace {

bool item_at(CoEntry& e, XValue& out) {
  if (e.counting) {
    if (int64_t(e.next) >= e.count) return false;
    out = XValue::integer(int64_t(e.next++));
    return true;
  }
  // Each item is read once: it is handed over, not copied.
  if (e.next >= e.items.size()) return false;
  out = std::move(e.items[e.next++]);
  return true;
}

}  // namespace

// ---- statement handlers ----

namespace {

using S = InterpreterState;

// Stores into a local the value of its assignment.
[[gnu::always_inline]] inline Flow store_local(S& s, const SNode* st, XValue&& v, Frame& f) {
  const Target* t = st->target;
  if (local_takes(st, t->accept, t->type, v)) {
    store_taken(f.slots[t->slot], t->accept, std::move(v));
    return Flow::Normal;
  }
  return store_into_local(s, st, std::move(v), f);
}

}  // namespace

namespace {

// `container[index]: v`; a list or object in a local (or, with CHAIN, at the
// end of a chain place_of finds, `Heap[i]`, `grid.cells[k]`) at an index in a
// local or constant is stored in line, anything else goes through assign.
template <bool CHAIN>
[[gnu::always_inline]] inline Flow assign_index(InterpreterState& s, const SNode* st, Frame& f) {
  XValue v;
  if (!s.eval(st->expr, f, v)) return Flow::Error;
  const Target* t = st->target;
  const XValue* cp = CHAIN ? place_of(t->obj, f) : in_place(t->obj, f);
  const XValue* ip = known_key(t->index, f);
  if (cp && ip && store_at_index(*cp, *ip, t, v)) return Flow::Normal;
  return s.assign(t, std::move(v), st->line, f) ? Flow::Normal : Flow::Error;
}

}  // namespace

Flow exec_assign_index(InterpreterState& s, const SNode* st, Frame& f, XValue&) { return assign_index<false>(s, st, f); }

Flow exec_assign_index_chain(InterpreterState& s, const SNode* st, Frame& f, XValue&) {
  return assign_index<true>(s, st, f);
}

// `local: v`.
Flow exec_assign_local(InterpreterState& s, const SNode* st, Frame& f, XValue&) {
  // Filled at once by the value's handler, as a declaration's is.
  XValue v(XValue::Unset{});
  if (!s.eval(st->expr, f, v)) return Flow::Error;
  return store_local(s, st, std::move(v), f);
}

// `local.F: v` with v evaluated: a value of the field's type (or an INTEGER
// into a FLOAT field) is stored in place when the cache knows the slot, and
// into an OBJECT's entry of that key when it has one; anything else goes
// through assign, which reads the local again.
namespace {

// v into a field slot whose declared type takes it as it is (an INTEGER
// into a FLOAT field, as its float); false, v untouched, for anything else.
[[gnu::always_inline]] inline bool store_in_slot(const Target* t, FieldSlot* slot, XValue&& v) {
  const uint32_t takes = field_accept(t, slot);
  if (widens_into_float(takes, v)) {
    slot->value.set_number(double(v.as_int()));
    return true;
  }
  if (field_takes(t, takes, v)) [[likely]] {
    slot->value = std::move(v);
    return true;
  }
  if (type_accepts_as_is(*slot->type, v)) {
    field_took(t, v);
    slot->value = std::move(v);
    return true;
  }
  return false;
}

// What store_field_value leaves of a name: a global the target keeps, else
// assign. Out of line, so the store into a field keeps its own path as small.
__attribute__((noinline)) Flow store_name_or_assign(S& s, const SNode* st, XValue&& v, Frame& f) {
  if (GlobalSlot* g = global_target(st->target, f))
    if (store_in_global(g, std::move(v))) return Flow::Normal;
  return s.assign(st->target, std::move(v), st->line, f) ? Flow::Normal : Flow::Error;
}

[[gnu::always_inline]] inline Flow store_field_value(S& s, const SNode* st, XValue&& v, Frame& f) {
  if (FieldSlot* slot = cached_field(st->target, f)) {
    if (store_in_slot(st->target, slot, std::move(v))) return Flow::Normal;
  } else if (XValue* entry = cached_entry(st->target, f)) {
    *entry = std::move(v);
    return Flow::Normal;
  }
  if (may_be_global(st->target, f)) return store_name_or_assign(s, st, std::move(v), f);
  return s.assign(st->target, std::move(v), st->line, f) ? Flow::Normal : Flow::Error;
}

}  // namespace

Flow store_assigned_field(InterpreterState& s, const SNode* st, XValue&& v, Frame& f) {
  return store_field_value(s, st, std::move(v), f);
}

Flow store_field_of(InterpreterState& s, const SNode* st, const XValue* c, XValue&& v, Frame& f) {
  if (c) {
    if (FieldSlot* slot = cached_field_of(st->target, *c)) {
      if (store_in_slot(st->target, slot, std::move(v))) return Flow::Normal;
    } else if (XValue* entry = cached_entry_of(st->target, *c)) {
      *entry = std::move(v);
      return Flow::Normal;
    }
  }
  return s.assign(st->target, std::move(v), st->line, f) ? Flow::Normal : Flow::Error;
}

// The store in line: no call between the value and its field.
Flow exec_assign_field(InterpreterState& s, const SNode* st, Frame& f, XValue&) {
  // Filled at once by the value's handler, as a declaration's is.
  XValue v(XValue::Unset{});
  if (!s.eval(st->expr, f, v)) return Flow::Error;
  return store_field_value(s, st, std::move(v), f);
}

__attribute__((noinline)) Flow store_into_local(InterpreterState& s, const SNode* st, XValue&& v, Frame& f) {
  if (widens_into_float(st->accept, v)) {
    f.slots[st->slot].set_number(double(v.as_int()));
    return Flow::Normal;
  }
  if (st->op != SOp::VarLocal) return s.assign(st->target, std::move(v), st->line, f) ? Flow::Normal : Flow::Error;
  if (!type_accepts_as_is(st->type, v)) {
    auto r = check_declared_type(st->type, std::move(v), st->name->text, st->line);
    if (!r) {
      s.fail(std::move(r.error()));
      return Flow::Error;
    }
    v = std::move(*r);
  }
  f.slots[st->slot] = std::move(v);
  return Flow::Normal;
}

// A local declared with a first value, in a block that has no other of its name.
Flow exec_var_local(InterpreterState& s, const SNode* st, Frame& f, XValue&) {
  XValue v(XValue::Unset{});
  if (!s.eval(st->expr, f, v)) return Flow::Error;
  if (local_takes(st, st->accept, st->type, v)) [[likely]] {
    store_taken(f.slots[st->slot], st->accept, std::move(v));
    return Flow::Normal;
  }
  return store_into_local(s, st, std::move(v), f);
}

namespace {

Flow ex_assign(S& s, const SNode* st, Frame& f, XValue&) {
  XValue v;
  if (!s.eval(st->expr, f, v)) return Flow::Error;
  return s.assign(st->target, std::move(v), st->line, f) ? Flow::Normal : Flow::Error;
}

[[gnu::hot]] Flow ex_if(S& s, const SNode* st, Frame& f, XValue& give) {
  for (const auto& [cond, body] : st->branches) {
    bool c;
    if (!s.truth(cond, f, c)) return Flow::Error;
    if (c) return s.run_block(body, f, give);
  }
  if (st->else_body) return s.run_block(st->else_body, f, give);
  return Flow::Normal;
}

// IF with one branch and no ELSE.
Flow ex_if_one(S& s, const SNode* st, Frame& f, XValue& give) {
  const auto& [cond, body] = st->branches.front();
  bool c;
  if (!s.truth(cond, f, c)) return Flow::Error;
  return c ? s.run_block(body, f, give) : Flow::Normal;
}

[[gnu::hot]] Flow ex_loop(S& s, const SNode* st, Frame& f, XValue& give) {
  for (;;) {
    bool c;
    if (!s.truth(st->expr, f, c)) return Flow::Error;
    if (!c) return Flow::Normal;
    if (!s.count_round(st->line)) return Flow::Error;
    Flow fl = s.run_block(st->body, f, give);
    end_round(st->body, f);
    if (fl == Flow::Give || fl == Flow::Error) return fl;
    if (fl == Flow::Exit) return Flow::Normal;
  }
}

// LOOP over a constant that is true: nothing to test before each round.
Flow ex_loop_always(S& s, const SNode* st, Frame& f, XValue& give) {
  for (;;) {
    if (!s.count_round(st->line)) return Flow::Error;
    Flow fl = s.run_block(st->body, f, give);
    end_round(st->body, f);
    if (fl == Flow::Give || fl == Flow::Error) return fl;
    if (fl == Flow::Exit) return Flow::Normal;
  }
}

Flow ex_give_none(S&, const SNode*, Frame&, XValue& give) {
  give = XValue::null();
  return Flow::Give;
}

Flow ex_give_one(S& s, const SNode* st, Frame& f, XValue& give) {
  return s.eval_given(st->exprs[0], f, give) ? Flow::Give : Flow::Error;
}

// `GIVE n` of a local of one word's kind (see Node::word_kind), or of such a
// constant: its word written into the place the call fills, with no copy to
// count.
template <XKind K, bool CONST>
Flow ex_give_word(S&, const SNode* st, Frame& f, XValue& give) {
  const Node* e = st->exprs[0];
  const XValue& v = CONST ? e->value : f.slots[e->slot];
  if constexpr (K == XKind::Integer) give.set_integer(v.as_int());
  else if constexpr (K == XKind::Float) give.set_number(v.as_float());
  else give.set_boolean(v.as_bool());
  return Flow::Give;
}

template <bool CONST>
ExecFn give_word_for(XKind k) {
  switch (k) {
    case XKind::Integer: return ex_give_word<XKind::Integer, CONST>;
    case XKind::Float: return ex_give_word<XKind::Float, CONST>;
    case XKind::Bool: return ex_give_word<XKind::Bool, CONST>;
    default: return ex_give_one;
  }
}


Flow ex_expr(S& s, const SNode* st, Frame& f, XValue&) {
  XValue v(XValue::Unset{});
  return s.eval(st->expr, f, v) ? Flow::Normal : Flow::Error;
}

Flow ex_rest(S& s, const SNode* st, Frame& f, XValue& give) { return s.exec_rest(st, f, give); }

// EXIT and SKIP, which most loops that search hold, with no hop through exec_rest.
Flow ex_exit(S&, const SNode*, Frame&, XValue&) { return Flow::Exit; }
Flow ex_skip(S&, const SNode*, Frame&, XValue&) { return Flow::Skip; }


}  // namespace

Flow ex_give_computed(S& s, const SNode* st, Frame& f, XValue& give) {
  return st->expr->ev(s, st->expr, f, give) ? Flow::Give : Flow::Error;
}

void select_exec(SNode& st) {
  switch (st.op) {
    case SOp::Assign: {
      const Target* t = st.target;
      if (t->kind == TargetKind::Local) {
        st.slot = t->slot;
        st.accept = t->accept;
        st.type = t->type;  // as a declaration's, for the handlers both share
        st.ex = select_var_item(st);
        if (!st.ex) st.ex = select_local_bin(st);
        if (!st.ex) st.ex = exec_assign_local;
        st.flat = select_flat(st);
      } else if (t->kind == TargetKind::Index) {
        st.ex = select_assign_item(st);
        if (!st.ex)
          st.ex = t->obj->op != Op::Local && is_place_chain(t->obj) ? exec_assign_index_chain : exec_assign_index;
      } else if ((t->kind == TargetKind::Member && t->obj->op == Op::Local) || t->kind == TargetKind::Name) {
        st.ex = select_field_bin(st);
        if (!st.ex) st.ex = exec_assign_field;
      } else if (t->kind == TargetKind::Member && is_place_chain(t->obj)) {
        st.ex = t->obj->op == Op::Name ? select_field_update(st) : nullptr;
        if (!st.ex) st.ex = ex_assign_chain_field;
      } else {
        st.ex = ex_assign;
      }
      return;
    }
    case SOp::If:
      st.tests = chain_tests(st);
      st.ex = select_if(st);
      if (!st.ex) st.ex = st.branches.size() == 1 && !st.else_body ? ex_if_one : ex_if;
      return;
    case SOp::Loop:
      st.ex = select_loop(st);
      if (!st.ex) st.ex = st.expr->op == Op::Const && is_truthy(st.expr->value) ? ex_loop_always : ex_loop;
      return;
    case SOp::Give:
      st.ex = st.exprs.size() == 1 ? ex_give_one : st.exprs.empty() ? ex_give_none : ex_rest;
      if (st.exprs.size() == 1 && st.exprs[0]->op == Op::Local) st.ex = give_word_for<false>(st.exprs[0]->word_kind);
      if (st.exprs.size() == 1 && st.exprs[0]->op == Op::Const) st.ex = give_word_for<true>(st.exprs[0]->value.kind());
      if (st.exprs.size() == 1 && st.exprs[0]->op != Op::Local && st.exprs[0]->op != Op::Const) {
        st.expr = st.exprs[0];
        st.ex = select_give_bin(*st.expr);
        if (!st.ex) st.ex = ex_give_computed;
      }
      return;
    case SOp::Expr:
      st.ex = select_call_stmt(*st.expr);
      if (!st.ex) st.ex = ex_expr;
      return;
    case SOp::VarLocal:
      if (st.expr && !st.duplicate) {
        st.accept = accept_mask(st.type);
        st.ex = select_var_item(st);
        if (!st.ex) st.ex = select_local_bin(st);
        if (!st.ex) st.ex = exec_var_local;
        return;
      }
      st.ex = ex_rest;
      return;
    case SOp::Exit: st.ex = ex_exit; return;
    case SOp::Skip: st.ex = ex_skip; return;
    default: st.ex = ex_rest; return;
  }
}

bool InterpreterState::take_once(const std::string& text) {
  if (!taken) taken = std::make_unique<std::unordered_set<std::string>>();
  return taken->insert(text).second;
}

// The statements of exec_rest that a program runs once (a TAKE, a function
// defined in a block) or that only fail: out of the way of those that run
// in loops.
__attribute__((noinline)) Flow InterpreterState::exec_once(const SNode* s, Frame& f) {
  switch (s->op) {
    case SOp::Take: {
      for (const TakeItem& item : s->rare->items) {
        const std::string& text = item.text.str();
        if (!item.is_path()) {
          if (text != "Math" && text != "Rotation" && !host->is_host_module(text)) {
            fail(s->line, fmt::format("unknown module `{}`", text));
            return Flow::Error;
          }
          declare_global(global_slot(text), TypeSpec::of(TypeKind::Any), XValue::module(make_text(text)));
          continue;
        }
        if (!take_once(text)) continue;
        auto source = host->read_source(text);
        if (!source) {
          fail(s->line, fmt::format("cannot TAKE \"{}\": file not found", text));
          return Flow::Error;
        }
        // Held here: another interpreter of this code may take a changed
        // text of the file while this one runs it.
        std::shared_ptr<const Program> program;
        Code::Taken& kept = code().taken[text];
        if (kept.program && kept.source == *source) {
          program = kept.program;
        } else {
          auto parsed = parse_program(*source);
          if (!parsed) {
            XError e = std::move(parsed.error());
            e.file = text;
            fail(std::move(e));
            return Flow::Error;
          }
          program = std::make_shared<const Program>(std::move(*parsed));
          kept.source = std::move(*source);
          kept.program = program;
        }
        if (!run_program(*program)) {
          if (err.file.empty()) err.file = text;
          return Flow::Error;
        }
      }
      return Flow::Normal;
    }

    case SOp::ClassDef: fail(s->line, "classes must be declared at the top level"); return Flow::Error;

    case SOp::FunctionDef: {
      XValue fn = XValue::object(make_ref<XFunction>(s->rare->fdecl));
      if (s->global != kNoGlobal) {
        declare_global(&globals.at(s->global), TypeSpec::of(TypeKind::Any), std::move(fn));
        return Flow::Normal;
      }
      if (s->duplicate) {
        fail(s->line, fmt::format("`{}` is already declared in this block", s->name->text));
        return Flow::Error;
      }
      f.slots[s->slot] = std::move(fn);
      return Flow::Normal;
    }

    case SOp::Wait:
      fail(s->line, "WAIT only works in a coroutine's own body: start the method with Time.Start(\"Name\")");
      return Flow::Error;

    default: return Flow::Normal;
  }
}

// Every statement without a handler of its own; the step is already counted.
__attribute__((noinline)) Flow InterpreterState::exec_rest(const SNode* s, Frame& f, XValue& give) {
  switch (s->op) {
    case SOp::Take:
    case SOp::ClassDef:
    case SOp::FunctionDef:
    case SOp::Wait: return exec_once(s, f);

    case SOp::VarLocal:
    case SOp::VarGlobal: {
      XValue v;
      if (s->expr) {
        if (!eval(s->expr, f, v)) return Flow::Error;
        if (!type_accepts_as_is(s->type, v)) {
          auto r = check_declared_type(s->type, std::move(v), s->name->text, s->line);
          if (!r) {
            fail(std::move(r.error()));
            return Flow::Error;
          }
          v = std::move(*r);
        }
      } else {
        v = default_value(s->type);
      }
      if (s->op == SOp::VarGlobal) {
        declare_global(&globals.at(s->global), s->type, std::move(v));
        return Flow::Normal;
      }
      if (s->duplicate) {
        fail(s->line, fmt::format("`{}` is already declared in this block", s->name->text));
        return Flow::Error;
      }
      f.slots[s->slot] = std::move(v);
      return Flow::Normal;
    }

    case SOp::AppendLocal: {
      if (s->exprs.size() > 1) return append_chain(s, f);
      XValue r;
      if (!eval(s->expr->b, f, r)) return Flow::Error;
      XValue& slot = f.slots[s->target->slot];
      if (slot.is(XKind::String) && slot.string_obj()->refs == 1) {
        // Nothing else holds the text, so joining in place is invisible.
        std::string& text = slot.string_obj()->text;
        if (r.is(XKind::String)) {
          if (text.size() + r.as_text().size() > kMaxTextBytes) {
            fail(s->line, text_too_large());
            return Flow::Error;
          }
          if (auto e = meter().spend_bytes(r.as_text().size())) {  // what is copied in
            fail(s->line, std::move(*e));
            return Flow::Error;
          }
          text += r.as_text();
        } else {
          auto t = try_fmt_x_value(r, meter());
          if (!t || text.size() + t->size() > kMaxTextBytes) {
            fail(s->line, t ? text_too_large() : std::move(t.error()));
            return Flow::Error;
          }
          text += *t;
        }
        slot.string_obj()->appended();  // its hash and the memory it holds
        return Flow::Normal;
      }
      auto v = apply_operator(BinaryOp::Add, slot, std::move(r), meter());
      if (!v) {
        fail(s->expr->line, std::move(v.error()));
        return Flow::Error;
      }
      return assign(s->target, std::move(*v), s->line, f) ? Flow::Normal : Flow::Error;
    }

    case SOp::Grab: {
      XValue source;
      if (!eval(s->expr, f, source)) return Flow::Error;
      CoEntry items;
      items.items = take_items();
      struct GiveBack {
        InterpreterState& s;
        std::vector<XValue>& items;
        ~GiveBack() { s.give_items(std::move(items)); }
      } give_back{*this, items.items};
      if (!grab_items(source, s->line, items)) return Flow::Error;
      XValue item;
      while (item_at(items, item)) {
        if (!count_round(s->line)) return Flow::Error;
        f.slots[s->slot] = std::move(item);
        Flow fl = run_block(s->body, f, give);
        end_round(s->body, f);
        if (fl == Flow::Give || fl == Flow::Error) return fl;
        if (fl == Flow::Exit) break;
      }
      f.slots[s->slot] = XValue();
      return Flow::Normal;
    }

    case SOp::Give: {
      if (s->exprs.empty()) {
        give = XValue::null();
      } else if (s->exprs.size() == 1) {
        if (!eval_given(s->exprs[0], f, give)) return Flow::Error;
      } else {
        std::vector<XValue> values;
        values.reserve(s->exprs.size());
        if (!eval_args(s->exprs, f, values)) return Flow::Error;
        give = x_value_list(std::move(values));
      }
      return Flow::Give;
    }

    case SOp::Display: {
      std::string text;
      for (size_t i = 0; i < s->exprs.size(); ++i) {
        XValue v;
        if (!eval(s->exprs[i], f, v)) return Flow::Error;
        if (i) text += ' ';
        if (auto t = append_display_text(text, v, meter()); !t) {
          fail(s->line, std::move(t.error()));
          return Flow::Error;
        }
      }
      host->display(text);
      return Flow::Normal;
    }

    case SOp::NewVar:
    case SOp::NewVarGlobal: {
      Ref<Class> cls;
      if (!lookup_class(s->type.class_name.str(), s->line, cls)) return Flow::Error;
      std::vector<XValue> args;
      if (!eval_args(s->exprs, f, args)) return Flow::Error;
      XValue inst;
      if (!instantiate(cls, args, s->line, inst)) return Flow::Error;
      if (s->op == SOp::NewVarGlobal) {
        declare_global(&globals.at(s->global), s->type, std::move(inst));
        return Flow::Normal;
      }
      if (s->duplicate) {
        fail(s->line, fmt::format("`{}` is already declared in this block", s->name->text));
        return Flow::Error;
      }
      f.slots[s->slot] = std::move(inst);
      return Flow::Normal;
    }

    case SOp::Assign:
    case SOp::If:
    case SOp::Loop:
    case SOp::Expr:
    case SOp::Exit:
    case SOp::Skip:
    case SOp::Joined: break;  // handlers of their own
  }
  return Flow::Normal;
}

// `s: s + p1 + p2 ...` on a local STRING: while nothing else holds the text,
// each piece is evaluated and added at its end in turn, every link charged
// and bounded as joining two texts is. A failure leaves the text as it was.
Flow InterpreterState::append_chain(const SNode* s, Frame& f) {
  XValue& slot = f.slots[s->target->slot];
  if (!slot.is(XKind::String) || slot.string_obj()->refs != 1) {
    XValue v;
    if (!eval(s->expr, f, v)) return Flow::Error;
    return assign(s->target, std::move(v), s->line, f) ? Flow::Normal : Flow::Error;
  }
  // No piece reads the local and nothing a piece runs can store into this
  // frame, so the text stays this local's alone while the pieces are added.
  XString& str = *slot.string_obj();
  const size_t from = str.text.size();
  auto undo = [&] {
    str.text.resize(from);
    str.changed();
    return Flow::Error;
  };
  for (const Node* link : s->exprs) {
    XValue r;
    if (!eval(link->b, f, r)) return undo();
    if (auto e = append_to_text(str, r, meter())) return fail(link->line, std::move(*e)), undo();
  }
  return Flow::Normal;
}

}  // namespace zub::x
