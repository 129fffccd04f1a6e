// From the syntax tree to the compiled tree: locals become slots, names of
// globals become indices of the code's names, string literals become shared
// STRING constants. Compiling reads nothing of an interpreter but its code, so
// what it makes serves every interpreter of that code.

#include <atomic>

#include "internal.hpp"

namespace zub::x {

namespace {

struct LocalVar {
  std::string_view name;
  uint32_t slot;
  TypeSpec type;
};

class Compiler {
 public:
  Compiler(Code& code, Arena& arena, bool top_level) : s_(code), a_(arena), top_level_(top_level) {}

  uint32_t slot_count() const { return next_slot_; }
  // Bit i: slot i (of the first 32) may hold a value that owns a heap object.
  uint32_t heap_slots() const { return heap_slots_; }

  void open_scope() { scopes_.emplace_back(); }
  void close_scope() { scopes_.pop_back(); }

  uint32_t declare(std::string_view name, const TypeSpec& type, bool* duplicate) {
    auto& inner = scopes_.back();
    bool dup = false;
    for (const auto& v : inner)
      if (v.name == name) dup = true;
    if (duplicate) *duplicate = dup;
    uint32_t slot = next_slot_++;
    const bool heap = may_hold_heap(type);
    if (slot < 32 && heap) heap_slots_ |= 1u << slot;
    slot_heap_.push_back(heap);
    in_loop_body_.push_back(false);
    if (!dup) inner.push_back({name, slot, type});
    return slot;
  }

  const LocalVar* lookup(std::string_view name) const {
    for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s)
      for (const auto& v : *s)
        if (v.name == name) return &v;
    return nullptr;
  }

  // Whether the record or anything under it reads the local in `slot`.
  // Walked with a work list: a piece may be a chain of any length.
  static bool reads_local(const Node* e, uint32_t slot) {
    std::vector<const Node*> todo{e};
    while (!todo.empty()) {
      const Node* n = todo.back();
      todo.pop_back();
      if (!n) continue;
      if (n->op == Op::Local && n->slot == slot) return true;
      todo.push_back(n->a);
      todo.push_back(n->b);
      // An operator's `args` are its chain's operands again (see ev_fold).
      if (n->op != Op::Bin) todo.insert(todo.end(), n->args.begin(), n->args.end());
    }
    return false;
  }

  // `s: s + p1 + p2 ...` into a local: the links of the chain (`b` the piece),
  // in order, into `exprs`. With more than one, no piece may read the local,
  // which changes as they are added.
  static void append_pieces(SNode& n) {
    std::vector<Node*> pieces;
    Node* e = n.expr;
    for (; e->op == Op::Bin && e->bin == BinaryOp::Add; e = e->a) {
      pieces.push_back(e);
      if (e->a->op == Op::Local && e->a->slot == n.target->slot) break;
    }
    if (e->op != Op::Bin || e->bin != BinaryOp::Add) return;
    std::reverse(pieces.begin(), pieces.end());
    if (pieces.size() > 1)
      for (const Node* p : pieces)
        if (reads_local(p->b, n.target->slot)) return;
    n.op = SOp::AppendLocal;
    n.exprs = std::move(pieces);
  }

  // Declarations at the top of a program go to the globals.
  bool at_top() const { return top_level_ && scopes_.empty(); }

  Node* node(Op op, uint32_t line) {
    Node& n = a_.nodes.emplace_back();
    n.op = op;
    n.line = line;
    return &n;
  }

  // The operand a chain link is applied to: the left side of an operator,
  // the receiver of a member, index or call.
  static const Expr* chain_child(const Expr& e) {
    using namespace ast;
    switch (e.kind) {
      case ExprKind::BinaryExpr: return e.as<BinaryExpr>().left.get();
      case ExprKind::Member: return e.as<Member>().target.get();
      case ExprKind::Subscript: return e.as<Subscript>().target.get();
      case ExprKind::Call: {
        const auto& c = e.as<Call>();
        if (const auto* m = c.callee->get_if<Member>()) return m->target.get();
        return c.callee.get();
      }
      default: return nullptr;
    }
  }

  // Chains (`1 + 2 + ...`, `s.Upper().Upper()...`) are compiled from their
  // innermost operand outwards in a loop; only real nesting recurses.
  Node* expr(const Expr& e) {
    std::vector<const Expr*> spine;
    const Expr* cur = &e;
    while (const Expr* c = chain_child(*cur)) {
      spine.push_back(cur);
      cur = c;
    }
    Node* acc = link(*cur, nullptr);
    select_eval(*acc);
    size_t height = 0;
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
      acc = link(**it, acc);
      acc->long_chain = ++height >= kFlatChain;
      select_eval(*acc);
    }
    return acc;
  }

  // One node; `inner` is the compiled chain operand for the chain kinds.
  Node* link(const Expr& e, Node* inner) {
    using namespace ast;
    switch (e.kind) {
      case ExprKind::IntegerLiteral: {
        Node* n = node(Op::Const, e.line);
        n->value = XValue::integer(e.as<IntegerLiteral>().value);
        return n;
      }
      case ExprKind::FloatLiteral: {
        Node* n = node(Op::Const, e.line);
        n->value = XValue::number(e.as<FloatLiteral>().value);
        return n;
      }
      case ExprKind::TextLiteral: {
        Node* n = node(Op::Const, e.line);
        n->value = XValue::string(s_.intern(e.as<TextLiteral>().text.str()));
        return n;
      }
      case ExprKind::BoolLiteral: {
        Node* n = node(Op::Const, e.line);
        n->value = XValue::boolean(e.as<BoolLiteral>().value);
        return n;
      }
      case ExprKind::NullLiteral: return node(Op::Const, e.line);
      case ExprKind::This: return node(Op::This, e.line);
      case ExprKind::NameRef: {
        const auto& r = e.as<NameRef>();
        if (const LocalVar* v = lookup(r.name.str())) {
          Node* n = node(Op::Local, e.line);
          n->slot = v->slot;
          n->word_kind = word_kind_of(v->type);
          return n;
        }
        Node* n = node(Op::Name, e.line);
        n->name = s_.intern(r.name.str());
        n->global = s_.global(r.name.str());
        if (auto b = builtin_by_name(r.name.str())) n->builtin = int8_t(*b);
        n->module_name = r.name == "Math" || r.name == "Rotation";
        return n;
      }
      case ExprKind::ListLiteral: {
        Node* n = node(Op::List, e.line);
        for (const auto& i : e.as<ListLiteral>().items) n->args.push_back(expr(*i));
        return n;
      }
      case ExprKind::ObjectLiteral: {
        Node* n = node(Op::Object, e.line);
        for (const auto& en : e.as<ObjectLiteral>().entries) {
          n->keys.push_back(s_.intern(en.key.str()));
          n->args.push_back(expr(*en.value));
        }
        return n;
      }
      case ExprKind::UnaryExpr: {
        const auto& u = e.as<UnaryExpr>();
        Node* operand = expr(*u.operand);
        // A negative number written in the source (`-1`) is a constant, as the
        // negation of a constant number always gives the same value.
        if (u.op != UnaryOp::Not && operand->op == Op::Const && operand->value.is_number()) {
          Node* n = node(Op::Const, e.line);
          const XValue& v = operand->value;
          n->value = v.is(XKind::Integer) ? XValue::integer(int64_t(0 - uint64_t(v.as_int())))
                                          : XValue::number(-v.as_float());
          return n;
        }
        Node* n = node(u.op == UnaryOp::Not ? Op::Not : Op::Neg, e.line);
        n->a = operand;
        return n;
      }
      case ExprKind::BinaryExpr: {
        const auto& b = e.as<BinaryExpr>();
        Op op = b.op == BinaryOp::And ? Op::And : b.op == BinaryOp::Or ? Op::Or : Op::Bin;
        Node* n = node(op, e.line);
        n->bin = b.op;
        n->a = inner;
        n->b = expr(*b.right);
        return n;
      }
      case ExprKind::Call: {
        const auto& c = e.as<Call>();
        Node* n;
        if (const auto* m = c.callee->get_if<Member>()) {
          n = node(Op::CallMember, e.line);
          n->a = inner;
          n->name = s_.intern(m->name.str());
          n->math = math_member_id(m->name.str());
          n->method = method_id(m->name.str());
        } else {
          n = node(Op::Call, e.line);
          n->a = inner;
        }
        for (const auto& arg : c.args) n->args.push_back(expr(*arg));
        for (size_t i = 0; i < n->args.size() && i < 32; ++i) {
          const Node* a = n->args[i];
          if (a->op == Op::Local ? a->word_kind != XKind::Null : a->op == Op::Const && a->value.is(XKind::Integer))
            n->args_words |= 1u << i;
        }
        return n;
      }
      case ExprKind::Member: {
        const auto& m = e.as<Member>();
        Node* n = node(Op::Member, e.line);
        n->a = inner;
        n->name = s_.intern(m.name.str());
        n->component = component_of(m.name.str());
        n->math = math_member_id(m.name.str());
        n->method = method_id(m.name.str());
        return n;
      }
      case ExprKind::Subscript: {
        const auto& sub = e.as<Subscript>();
        Node* n = node(Op::Index, e.line);
        n->a = inner;
        n->b = expr(*sub.index);
        return n;
      }
      case ExprKind::New: {
        const auto& nw = e.as<New>();
        Node* n = node(Op::New, e.line);
        n->name = s_.intern(nw.class_name.str());
        for (const auto& arg : nw.args) n->args.push_back(expr(*arg));
        return n;
      }
      case ExprKind::Convert: {
        const auto& cv = e.as<Convert>();
        Node* n = node(Op::Convert, e.line);
        n->type = cv.type;
        for (const auto& arg : cv.args) n->args.push_back(expr(*arg));
        return n;
      }
      case ExprKind::Spawn: {
        const auto& sp = e.as<Spawn>();
        Node* n = node(Op::Spawn, e.line);
        n->invoke = sp.invoke;
        for (const auto& arg : sp.args) n->args.push_back(expr(*arg));
        return n;
      }
      case ExprKind::Exist: {
        Node* n = node(Op::Exist, e.line);
        n->a = expr(*e.as<Exist>().operand);
        return n;
      }
    }
    return node(Op::Const, e.line);
  }

  static int8_t component_of(std::string_view name) {
    if (name.size() != 1) return -1;
    switch (name[0]) {
      case 'x':
      case 'X': return 0;
      case 'y':
      case 'Y': return 1;
      case 'z':
      case 'Z': return 2;
      default: return -1;
    }
  }

  // A VECTOR component target (`p.x: 1`) also needs its container as a
  // target, to store the changed vector back; that container's node is the
  // one already compiled for the member, so each level is compiled once.
  Target* target(const Expr& e) {
    using namespace ast;
    Target* first = nullptr;
    Target** link = &first;
    const Expr* cur = &e;
    Node* compiled = nullptr;  // the node of `cur` when already compiled
    for (;;) {
      Target& t = a_.targets.emplace_back();
      *link = &t;
      switch (cur->kind) {
        case ExprKind::NameRef: {
          const auto& r = cur->as<NameRef>();
          if (const LocalVar* v = lookup(r.name.str())) {
            t.kind = TargetKind::Local;
            t.slot = v->slot;
            t.type = v->type;
            t.accept = accept_mask(v->type);
            t.name = s_.intern(r.name.str());
          } else {
            t.kind = TargetKind::Name;
            t.name = s_.intern(r.name.str());
            t.global = s_.global(r.name.str());
          }
          return first;
        }
        case ExprKind::Member: {
          const auto& m = cur->as<Member>();
          t.kind = TargetKind::Member;
          t.obj = compiled ? compiled->a : expr(*m.target);
          t.name = s_.intern(m.name.str());
          t.component = component_of(m.name.str());
          if (t.component < 0) return first;
          link = &t.inner;
          compiled = t.obj;
          cur = m.target.get();
          continue;
        }
        case ExprKind::Subscript: {
          const auto& sub = cur->as<Subscript>();
          t.kind = TargetKind::Index;
          t.obj = compiled ? compiled->a : expr(*sub.target);
          t.index = compiled ? compiled->b : expr(*sub.index);
          return first;
        }
        default: t.kind = TargetKind::Invalid; return first;
      }
    }
  }

  SBlock* block(const Block& b) {
    SBlock& out = a_.blocks.emplace_back();
    const uint32_t from = next_slot_;
    open_scope();
    for (const auto& st : b) out.stmts.push_back(stmt(*st));
    close_scope();
    for (uint32_t i = from; i < next_slot_; ++i) {
      if (!slot_heap_[i] || in_loop_body_[i]) continue;
      if (out.locals_from == out.locals_to) out.locals_from = i;
      out.locals_to = i + 1;
    }
    join_statements(out, a_);
    return &out;
  }

  // The body of a LOOP or GRAB: every round's end lets go of what it declares,
  // whatever way the round ended, so the blocks around it have none of it to
  // let go of.
  SBlock* loop_body(const Block& b) {
    const uint32_t from = next_slot_;
    SBlock* out = block(b);
    std::fill(in_loop_body_.begin() + from, in_loop_body_.end(), true);
    return out;
  }

  // Statements of a block without opening a scope of their own (a function
  // body's outermost statements share the scope opened for them).
  SBlock* stmts_in_current_scope(const Block& b) {
    SBlock& out = a_.blocks.emplace_back();
    for (const auto& st : b) out.stmts.push_back(stmt(*st));
    join_statements(out, a_);
    return &out;
  }

  SNode* snode(SOp op, uint32_t line) {
    SNode& n = a_.stmts.emplace_back();
    n.op = op;
    n.line = line;
    return &n;
  }

  SNode* stmt(const Stmt& st) {
    SNode* n = stmt_node(st);
    select_exec(*n);
    return n;
  }

  SNode* stmt_node(const Stmt& st) {
    using namespace ast;
    switch (st.kind) {
      case StmtKind::Take: {
        SNode* n = snode(SOp::Take, st.line);
        n->rare = std::make_unique<SNodeRare>();
        n->rare->items = st.as<Take>().items;
        return n;
      }
      case StmtKind::Class: return snode(SOp::ClassDef, stmt_line(st));
      case StmtKind::Function: {
        const auto& fd = st.as<Function>();
        SNode* n = snode(SOp::FunctionDef, fd.decl->line);
        n->rare = std::make_unique<SNodeRare>();
        n->rare->fdecl = fd.decl;
        n->name = s_.intern(fd.decl->name.str());
        if (at_top()) {
          n->global = s_.global(fd.decl->name.str());
        } else {
          n->slot = declare(fd.decl->name.str(), TypeSpec::of(TypeKind::Any), &n->duplicate);
        }
        return n;
      }
      case StmtKind::Var: {
        const auto& v = st.as<Var>();
        SNode* n = snode(SOp::VarLocal, st.line);
        n->type = v.type;
        n->name = s_.intern(v.name.str());
        // The initial value is compiled before the name exists.
        if (v.init) n->expr = expr(*v.init);
        if (at_top()) {
          n->op = SOp::VarGlobal;
          n->global = s_.global(v.name.str());
        } else {
          n->slot = declare(v.name.str(), v.type, &n->duplicate);
        }
        return n;
      }
      case StmtKind::Assign: {
        const auto& as = st.as<Assign>();
        SNode* n = snode(SOp::Assign, st.line);
        n->expr = expr(*as.value);
        n->target = target(*as.target);
        // `s: s + x` (and `s: s + x + y ...`) on a local STRING appends in place when
        // nothing else holds the text.
        if (n->target->kind == TargetKind::Local &&
            (n->target->type.kind == TypeKind::String || n->target->type.kind == TypeKind::Any))
          append_pieces(*n);
        return n;
      }
      case StmtKind::If: {
        const auto& i = st.as<If>();
        SNode* n = snode(SOp::If, st.line);
        for (const auto& br : i.branches) {
          Node* c = expr(*br.cond);
          n->branches.emplace_back(c, block(br.body));
        }
        if (i.else_body) n->else_body = block(*i.else_body);
        return n;
      }
      case StmtKind::Loop: {
        const auto& l = st.as<Loop>();
        SNode* n = snode(SOp::Loop, st.line);
        n->expr = expr(*l.cond);
        n->body = loop_body(l.body);
        return n;
      }
      case StmtKind::Grab: {
        const auto& g = st.as<Grab>();
        SNode* n = snode(SOp::Grab, st.line);
        n->expr = expr(*g.source);
        n->name = s_.intern(g.var.str());
        // The loop variable lives in a scope of its own around the body's scope.
        open_scope();
        n->slot = declare(g.var.str(), TypeSpec::of(TypeKind::Any), nullptr);
        n->body = loop_body(g.body);
        close_scope();
        return n;
      }
      case StmtKind::Give: {
        SNode* n = snode(SOp::Give, st.line);
        for (const auto& v : st.as<Give>().values) n->exprs.push_back(expr(*v));
        return n;
      }
      case StmtKind::Exit: return snode(SOp::Exit, st.line);
      case StmtKind::Skip: return snode(SOp::Skip, st.line);
      case StmtKind::Display: {
        SNode* n = snode(SOp::Display, st.line);
        for (const auto& v : st.as<Display>().values) n->exprs.push_back(expr(*v));
        return n;
      }
      case StmtKind::Wait: {
        SNode* n = snode(SOp::Wait, st.line);
        n->expr = expr(*st.as<Wait>().seconds);
        return n;
      }
      case StmtKind::NewInstance: {
        const auto& ni = st.as<NewInstance>();
        SNode* n = snode(SOp::NewVar, st.line);
        for (const auto& arg : ni.args) n->exprs.push_back(expr(*arg));
        n->name = s_.intern(ni.name.str());
        n->type = TypeSpec::named(ni.class_name);
        if (at_top()) {
          n->op = SOp::NewVarGlobal;
          n->global = s_.global(ni.name.str());
        } else {
          n->slot = declare(ni.name.str(), n->type, &n->duplicate);
        }
        return n;
      }
      case StmtKind::ExprStmt: {
        const auto& es = st.as<ExprStmt>();
        SNode* n = snode(SOp::Expr, es.expr->line);
        n->expr = expr(*es.expr);
        return n;
      }
    }
    return snode(SOp::Expr, st.line);
  }

 private:
  Code& s_;
  Arena& a_;
  bool top_level_;
  std::vector<std::vector<LocalVar>> scopes_;
  uint32_t next_slot_ = 0;
  uint32_t heap_slots_ = 0;
  std::vector<bool> slot_heap_;  // per slot: whether it may hold a heap value
  std::vector<bool> in_loop_body_;  // per slot: declared in a LOOP's or GRAB's body
};

}  // namespace

const Fn* InterpreterState::compiled(const std::shared_ptr<const FunctionDecl>& decl) {
  Code& code = this->code();
  auto it = code.fns.find(decl.get());
  if (it != code.fns.end()) return it->second.get();
  auto fn = std::make_unique<Fn>();
  fn->decl = decl;
  Compiler c(code, code.arena, false);
  // Parameters form the outer scope; the body's statements a scope inside it.
  c.open_scope();
  for (const auto& p : decl->params) {
    c.declare(p.name.str(), p.type, nullptr);
    fn->param_accept.push_back(accept_mask(p.type));
    fn->param_taken.emplace_back();
  }
  if (decl->results.size() == 1) fn->result_accept = accept_mask(decl->results[0]);
  fn->nparams = uint32_t(decl->params.size());
  fn->nresults = uint32_t(decl->results.size());
  fn->body = c.block(decl->body);
  c.close_scope();
  fn->nslots = c.slot_count();
  if (fn->nslots <= kInlineSlots) fn->inline_params = fn->nparams;
  fn->heap_slots = c.heap_slots();
  if (fn->nresults == 1) fn->give_accept = fn->result_accept;
  fn->value = make_ref<XFunction>(decl);
  fn->value->compiled_owner = code.id;
  fn->value->compiled = fn.get();
  const Fn* out = fn.get();
  code.fns.emplace(decl.get(), std::move(fn));
  return out;
}

const Fn* InterpreterState::compile_value(const XFunction& f) {
  const Fn* fn = compiled(f.decl);
  f.compiled_owner = code_id;
  f.compiled = fn;
  return fn;
}

const Fn& InterpreterState::compiled_top(const Program& program, std::unique_ptr<Fn>& own) {
  Code& code = this->code();
  if (program.serial != 0)
    if (auto it = code.tops.find(program.serial); it != code.tops.end()) return *it->second;
  auto fn = std::make_unique<Fn>();
  // A program of no serial is compiled anew each run: its records go with it.
  Compiler c(code, program.serial != 0 ? code.arena : fn->arena, true);
  fn->body = c.stmts_in_current_scope(program.statements);
  fn->nslots = c.slot_count();
  const Fn& out = *fn;
  // A program of no serial cannot be told from the next one at its address.
  if (program.serial != 0)
    code.tops.emplace(program.serial, std::move(fn));
  else
    own = std::move(fn);
  return out;
}

const ClassInits& InterpreterState::class_inits(const std::shared_ptr<const ClassDecl>& decl) {
  Code& code = this->code();
  auto it = code.inits.find(decl.get());
  if (it != code.inits.end()) return *it->second;
  auto ci = std::make_unique<ClassInits>();
  ci->decl = decl;
  Compiler c(code, code.arena, false);
  c.open_scope();
  for (const auto& f : decl->fields) {
    ci->inits.push_back(f.init ? c.expr(*f.init) : nullptr);
    ci->names.push_back(code.intern(f.name.str()));
  }
  const ClassInits& out = *ci;
  code.inits.emplace(decl.get(), std::move(ci));
  return out;
}

namespace {

std::atomic<uint64_t> g_next_code_id{1};

// This thread's live code by program serial. Values of the interpreter are
// not shared between threads, so neither is code.
struct Codes {
  std::unordered_map<uint64_t, std::weak_ptr<Code>> by_serial;
  // The entry asked for last (entries stay in place until swept): a scene starts
  // one program for many interpreters in a row.
  uint64_t last_serial = 0;
  std::weak_ptr<Code>* last = nullptr;
  std::weak_ptr<Code>& held(uint64_t serial) {
    if (!last || last_serial != serial) {
      last = &by_serial[serial];
      last_serial = serial;
    }
    return *last;
  }
};
Codes& codes_by_serial() {
  thread_local Codes codes;
  return codes;
}

}  // namespace

Code::Code() : id(g_next_code_id.fetch_add(1)) {}

std::shared_ptr<Code> Code::of(const Program& p) {
  if (p.serial == 0) return std::shared_ptr<Code>(new Code);
  Codes& all = codes_by_serial();
  auto& codes = all.by_serial;
  std::weak_ptr<Code>& held = all.held(p.serial);
  if (auto live = held.lock()) return live;
  // Made with new, so that the code's memory goes with its last interpreter
  // while the table still names it.
  std::shared_ptr<Code> made(new Code);
  held = made;
  // Entries of programs whose interpreters are all gone are dropped as the
  // table doubles.
  thread_local size_t sweep_at = 64;
  if (codes.size() >= sweep_at) {
    std::erase_if(codes, [](const auto& e) { return e.second.expired(); });
    all.last = nullptr;  // its entry may be gone
    sweep_at = std::max<size_t>(64, codes.size() * 2);
  }
  return made;
}

Ref<XString> Code::intern(std::string_view text) {
  if (auto it = texts.find(text); it != texts.end()) return it->second;
  Ref<XString> t = make_text(text);
  t->hash();
  texts.emplace(std::string_view(t->text), t);
  return t;
}

uint32_t Code::global(std::string_view name) {
  if (auto it = global_index.find(name); it != global_index.end()) return it->second;
  const auto at = uint32_t(global_names.size());
  global_names.push_back(intern(name));
  global_index.emplace(std::string_view(global_names.back()->text), at);
  return at;
}

uint32_t Code::find_global(std::string_view name) const {
  auto it = global_index.find(name);
  return it == global_index.end() ? kNoGlobal : it->second;
}

const GlobalSlot* InterpreterState::defined_global(std::string_view name) const {
  if (!code_) return nullptr;
  const uint32_t at = code_->find_global(name);
  return at == kNoGlobal ? nullptr : globals.defined(at);
}

}  // namespace zub::x
