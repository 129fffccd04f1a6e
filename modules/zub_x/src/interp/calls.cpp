// User-function calls, classes and instances, and the entry points of the
// script host.

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <new>

#include <fmt/format.h>

#include "call_inline.hpp"
#include "internal.hpp"
#include "stack.hpp"

namespace zub::x {



namespace {

std::atomic<uint64_t> g_next_table_id{1};

std::string count_message(const FunctionDecl& d, size_t got) {
  return fmt::format("`{}` expects {} argument(s), got {}", d.name.str(), d.params.size(), got);
}

}  // namespace

GlobalTable::GlobalTable() : id_(g_next_table_id.fetch_add(1)) { near_[0] = &first_; }

GlobalTable::~GlobalTable() {
  // Last made, first gone; the table's own slot goes last, with the table.
  if (far_)
    for (uint32_t c = kChunks; c-- > kNear;) delete[] far_[c - kNear];
  for (uint32_t c = kNear; c-- > 1;) delete[] near_[c];
}

// A read's node and a store's target each keep the global they found, by its table.
template <class Site>
GlobalSlot* learn_global_of(const Site* site, GlobalTable& t) {
  GlobalSlot* g = t.defined(site->global);
  if (g) {
    site->global_owner = t.id();
    site->global_at = g;
  }
  return g;
}

GlobalSlot* learn_global(const Node* o, GlobalTable& t) { return learn_global_of(o, t); }
GlobalSlot* learn_global_target(const Target* t, GlobalTable& table) { return learn_global_of(t, table); }

GlobalSlot& GlobalTable::at_far(uint32_t i) {
  const uint32_t c = chunk_of(i);
  if (!far_) far_ = std::make_unique<GlobalSlot*[]>(kChunks - kNear);
  GlobalSlot*& chunk = far_[c - kNear];
  if (!chunk) chunk = new GlobalSlot[size_t(1) << c];
  return chunk[i + 1 - (uint32_t(1) << c)];
}

const GlobalSlot* GlobalTable::defined_far(uint32_t i) const {
  if (i == kNoGlobal || !far_) return nullptr;
  const uint32_t c = chunk_of(i);
  const GlobalSlot* chunk = far_[c - kNear];
  if (!chunk) return nullptr;
  const GlobalSlot& g = chunk[i + 1 - (uint32_t(1) << c)];
  return g.defined ? &g : nullptr;
}

uint64_t InterpreterState::clock_seed() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  if (ns.count() < 0) return 0x9e3779b97f4a7c15ull;
  return uint64_t(ns.count());
}

// ---- calls ----

// Arguments that need more than a kind test: conversions, class checks, errors.
// An instance of a class riding its parameter's, where the parameter has
// already taken another class (a site over several classes), passes with
// nothing called, so it costs no frame.
__attribute__((noinline)) bool InterpreterState::check_params(const Fn& fn, XValue* slots, size_t nargs) {
  for (size_t i = 0; i < nargs; ++i) {
    if (accepts(fn.param_accept[i], slots[i])) continue;
    if (slots[i].is(XKind::Instance) && fn.param_taken[i]) {
      const TypeSpec& t = fn.decl->params[i].type;
      if (t.kind == TypeKind::Class && instance_of_type(t, slots[i].as_instance())) continue;
    }
    return check_params_from(fn, slots, nargs, i);
  }
  return true;
}

__attribute__((noinline)) bool InterpreterState::check_params_from(const Fn& fn, XValue* slots, size_t nargs,
                                                                   size_t from) {
  const FunctionDecl& d = *fn.decl;
  for (size_t i = from; i < nargs; ++i) {
    if (accepts(fn.param_accept[i], slots[i])) continue;
    if (widens_into_float(fn.param_accept[i], slots[i])) {
      slots[i].set_number(double(slots[i].as_int()));
      continue;
    }
    const Param& p = d.params[i];
    if (type_accepts_as_is(p.type, slots[i])) {
      if (slots[i].is(XKind::Instance)) fn.param_taken[i] = slots[i].as_instance().cls;
      continue;
    }
    auto r = check_declared_type(p.type, std::move(slots[i]), p.name.str(), d.line);
    if (!r) return fail(std::move(r.error()));
    slots[i] = std::move(*r);
  }
  return true;
}

// Every way a body can end but a single accepted result or a VOID return.
// An instance given for a class result (of the class or one riding it), the
// common case here, is taken with nothing called, so it costs no frame.
__attribute__((noinline)) bool InterpreterState::finish_call(const Fn& fn, Flow fl, XValue& give, XValue& out) {
  if (fl == Flow::Give && fn.nresults == 1 && give.is(XKind::Instance)) {
    const TypeSpec& t = fn.decl->results[0];
    if (t.kind == TypeKind::Class && instance_of_type(t, give.as_instance())) {
      if (&give != &out) out = std::move(give);
      return true;
    }
  }
  return finish_call_rest(fn, fl, give, out);
}

__attribute__((noinline)) bool InterpreterState::finish_call_rest(const Fn& fn, Flow fl, XValue& give, XValue& out) {
  const FunctionDecl& d = *fn.decl;
  switch (fl) {
    case Flow::Error: return false;
    case Flow::Normal: give = XValue::null(); break;
    case Flow::Give: break;
    case Flow::Exit:
    case Flow::Skip: return fail(d.line, "EXIT/SKIP used outside of LOOP or GRAB");
  }
  const auto& results = d.results;
  if (results.empty()) {
    if (!give.is_null()) return fail(d.line, fmt::format("VOID function `{}` cannot GIVE a value", d.name.str()));
    out = XValue::null();
    return true;
  }
  if (results.size() == 1) {
    if (accepts(fn.result_accept, give) || type_accepts_as_is(results[0], give)) {
      out = std::move(give);
      return true;
    }
    if (widens_into_float(fn.result_accept, give)) {
      out.set_number(double(give.as_int()));
      return true;
    }
    auto r = check_declared_type(results[0], std::move(give), "return value", d.line);
    if (!r) return fail(std::move(r.error()));
    out = std::move(*r);
    return true;
  }
  if (!give.is(XKind::Index) || give.as_list().items.size() != results.size())
    return fail(d.line, fmt::format("`{}` must GIVE {} values", d.name.str(), results.size()));
  std::vector<XValue> values;
  values.reserve(results.size());
  for (size_t i = 0; i < results.size(); ++i) {
    auto r = check_declared_type(results[i], give.as_list().items[i], "return value", d.line);
    if (!r) return fail(std::move(r.error()));
    values.push_back(std::move(*r));
  }
  out = x_value_list(std::move(values));
  return true;
}

// A wrong argument count, or a frame too large for the machine stack.
__attribute__((noinline)) bool InterpreterState::call_with_nodes_slow(const Fn& fn, Instance* self,
                                                                      const Node* site, Frame& f, XValue& out) {
  const std::vector<Node*>& args = site->args;
  const uint32_t line = site->line;
  const size_t n = args.size();
  if (n != fn.nparams) {
    std::vector<XValue> values;
    if (!eval_args(args, f, values)) return false;
    return fail(line, count_message(*fn.decl, n));
  }
  // The arguments are made in the callee's slots as call_nodes_inline makes
  // them (a local, an item or a member copied where it lies, `n - 1` in
  // line), and checked in the same order: only where the slots live differs.
  StackSlots slots(frame_slots, fn.nslots);
  XValue* const sl = slots.data();
  Node* const* a = args.data();
  const uint32_t* accept = fn.param_accept.data();
  const Ref<Class>* taken = fn.param_taken.data();
  size_t made = 0;
  bool convert = false;
  for (size_t i = 0; i < n; ++i)
    if (!make_arg(a[i], f, sl + i, false, accept[i], taken[i], made, convert)) return false;
  return ready_to_run(fn, sl, n, line, convert) && run_body(fn, self, sl, out);
}

__attribute__((noinline)) bool InterpreterState::call_with_nodes(const Fn& fn, Instance* self, const Node* site,
                                                                 Frame& f, XValue& out) {
  return call_nodes_inline(fn, self, site, f, out);
}

// Only for a site whose argument count is the callee's; an argument of index
// 32 or more is never in the record. Only the arguments args_words names are
// looked at: a site over many callees plans again at every change of callee.
__attribute__((noinline)) uint32_t InterpreterState::plan_args(const Node* site, const Fn& fn) {
  uint32_t plain = 0;
  for (uint32_t m = site->args_words; m; m &= m - 1) {
    const uint32_t i = uint32_t(std::countr_zero(m));
    const Node* e = site->args[i];
    const XKind k = e->op == Op::Local ? e->word_kind : XKind::Integer;
    if (accepts(fn.param_accept[i], k)) plain |= 1u << i;
  }
  site->args_fn = &fn;
  site->args_plain = plain;
  return plain;
}

bool InterpreterState::call_user_function(const Fn& fn, Instance* self, std::span<XValue> args, uint32_t line,
                                          XValue& out) {
  const size_t n = args.size();
  if (n != fn.nparams) return fail(line, count_message(*fn.decl, n));
  if (fn.nslots <= kInlineSlots) {
    InlineSlots slots;
    for (size_t i = 0; i < n; ++i) slots.add(std::move(args[i]));
    slots.fill_to(fn.nslots);
    return call_prepared(fn, self, slots.data(), n, line, out);
  }
  StackSlots slots(frame_slots, fn.nslots);
  for (size_t i = 0; i < n; ++i) slots.data()[i] = std::move(args[i]);
  return call_prepared(fn, self, slots.data(), n, line, out);
}

// ---- classes ----

const FunctionDecl* InterpreterState::find_method(const Class* cls, std::string_view name,
                                                  std::shared_ptr<const FunctionDecl>* ref) {
  for (const Class* c = cls; c; c = c->parent.get())
    for (const auto& m : c->decl->methods)
      if (m->name == name) {
        if (ref) *ref = m;
        return m.get();
      }
  return nullptr;
}

bool InterpreterState::lookup_class(std::string_view name, uint32_t line, Ref<Class>& out) {
  const auto& classes = class_table().classes;
  auto it = classes.find(std::string(name));
  if (it == classes.end()) return fail(line, fmt::format("unknown class `{}`", name));
  out = it->second;
  return true;
}

bool InterpreterState::resolve_class(const std::string& name, std::vector<std::string>& building, Ref<Class>& out) {
  const ClassTable& table = class_table();
  if (auto it = table.classes.find(name); it != table.classes.end()) {
    out = it->second;
    return true;
  }
  auto dit = table.decls.find(name);
  if (dit == table.decls.end()) return fail(0, fmt::format("unknown class `{}`", name));
  std::shared_ptr<const ClassDecl> decl = dit->second;
  if (std::find(building.begin(), building.end(), name) != building.end())
    return fail(decl->line, fmt::format("class `{}` RIDEs itself", name));
  building.push_back(name);
  Ref<Class> parent;
  if (decl->parent) {
    const std::string& pname = decl->parent->str();
    if (!class_table().decls.count(pname))
      return fail(decl->line, fmt::format("`{}` RIDEs unknown class `{}`", name, pname));
    if (!resolve_class(pname, building, parent)) return false;
  }
  building.pop_back();
  // A class holds nothing of one interpreter: one declaration on the same
  // parent is one class for every interpreter of the code.
  Ref<Class>& shared = code().classes[decl.get()];
  Ref<Class> cls = shared;
  if (!cls || cls->parent.get() != parent.get()) {
    cls = make_ref<Class>();
    cls->decl = decl;
    cls->parent = parent;
    if (parent) cls->layout = parent->layout;
    for (const auto& fd : decl->fields)
      if (cls->field_position(fd.name.str()) < 0) cls->layout.push_back(fd.name.str());
    shared = cls;
    ++code().class_changes;
  }
  own_class_table().classes.emplace(name, cls);
  out = std::move(cls);
  return true;
}

const ClassPlan& InterpreterState::class_plan(const Class& cls) {
  if (cls.plan_owner == code_id) return *static_cast<const ClassPlan*>(cls.plan);
  auto plan = std::make_unique<ClassPlan>();
  std::vector<const Class*> chain;
  for (const Class* c = &cls; c; c = c->parent.get()) chain.push_back(c);
  std::vector<std::string_view> names;  // fields in slot order, as they are added
  for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
    const ClassInits& ci = class_inits((*c)->decl);
    const auto& fields = (*c)->decl->fields;
    for (size_t i = 0; i < fields.size(); ++i) {
      ClassPlan::Step step{&fields[i], ci.inits[i], &ci.names[i], -1};
      if (step.init && step.init->op == Op::Const) {
        auto r = check_declared_type(fields[i].type, step.init->value, fields[i].name.str(), fields[i].line);
        if (r && !r->heap()) {
          step.ready = true;
          step.value = std::move(*r);
        }
      }
      auto at = std::find(names.begin(), names.end(), std::string_view(fields[i].name.str()));
      if (at != names.end())
        step.existing = int32_t(at - names.begin());
      else
        names.push_back(fields[i].name.str());
      plan->steps.push_back(step);
    }
  }
  plan->nfields = names.size();
  if (find_method(&cls, "New", &plan->ctor)) plan->ctor_fn = compiled(plan->ctor);
  const ClassPlan* out = plan.get();
  code().plans[&cls] = std::move(plan);
  cls.plan = out;
  cls.plan_owner = code_id;
  return *out;
}

// A new instance of `cls` with its fields set as its plan has them; false
// when an initial value fails.
bool InterpreterState::make_instance(const Ref<Class>& cls, const ClassPlan& plan, Ref<Instance>& inst) {
  inst = Instance::make(cls, plan.nfields);
  Frame f{nullptr, inst.get(), &globals};
  for (const ClassPlan::Step& step : plan.steps) {
    const FieldDecl& fd = *step.decl;
    XValue v;
    if (step.ready) {
      v = step.value;
    } else if (step.init) {
      if (!eval(step.init, f, v)) return false;
      if (!type_accepts_as_is(fd.type, v)) {
        auto r = check_declared_type(fd.type, std::move(v), fd.name.str(), fd.line);
        if (!r) return fail(std::move(r.error()));
        v = std::move(*r);
      }
    } else {
      v = default_value(fd.type);
    }
    if (step.existing >= 0) {
      FieldSlot& slot = inst->fields[size_t(step.existing)];
      slot.type = &fd.type;
      slot.value = std::move(v);
    } else {
      inst->fields.push_back({&fd.type, *step.name, std::move(v)});
    }
  }
  return true;
}

bool InterpreterState::instantiate(const Ref<Class>& cls, std::span<XValue> args, uint32_t line, XValue& out) {
  const ClassPlan& plan = class_plan(*cls);
  Ref<Instance> inst;
  if (!make_instance(cls, plan, inst)) return false;
  if (plan.ctor_fn) {
    XValue ignored;
    if (!call_user_function(*plan.ctor_fn, inst.get(), args, line, ignored)) return false;
  } else if (!args.empty()) {
    return fail(line, fmt::format("`{}` takes no arguments (add a `New` method)", cls->name()));
  }
  out = XValue::object(std::move(inst));
  return true;
}

// `NEW C(...)` at `site`: the arguments are made in the constructor's frame,
// as call_nodes_inline makes them, before the fields are set (the order the
// general way evaluates them in); the checks and the body come after, as
// call_user_function has them. Other counts and large frames go the general way.
bool InterpreterState::instantiate_with_nodes(const Ref<Class>& cls, const Node* site, Frame& f, XValue& out) {
  const ClassPlan& plan = class_plan(*cls);
  const Fn* ctor = plan.ctor_fn;
  const size_t n = site->args.size();
  if (!ctor || n != ctor->inline_params) {
    ArgBuf args;
    if (!eval_args(site->args, f, args)) return false;
    return instantiate(cls, args.view(), site->line, out);
  }
  InlineSlots slots;
  XValue* const sl = slots.data();
  bool convert = false;
  for (size_t i = 0; i < n; ++i)
    if (!make_arg(site->args[i], f, sl + i, false, ctor->param_accept[i], ctor->param_taken[i], slots.made(),
                  convert))
      return false;
  slots.fill_to(ctor->nslots);
  Ref<Instance> inst;
  if (!make_instance(cls, plan, inst)) return false;
  XValue ignored;
  if (!ready_to_run(*ctor, sl, n, site->line, convert) || !run_body(*ctor, inst.get(), sl, ignored)) return false;
  out = XValue::object(std::move(inst));
  return true;
}

// ---- coroutines ----

Coroutine::Coroutine() = default;
Coroutine::Coroutine(std::unique_ptr<CoroutineState> s) : s_(std::move(s)) {}
Coroutine::Coroutine(Coroutine&&) noexcept = default;
Coroutine& Coroutine::operator=(Coroutine&&) noexcept = default;
Coroutine::~Coroutine() = default;

// ---- the interpreter object ----

namespace {

// Per-entry bookkeeping: the host for this call, the stack mark, and the
// host of an enclosing entry restored afterwards.
class Entry {
 public:
  Entry(InterpreterState& s, ScriptHost* host) : s_(s), saved_(s.host), saved_meter_(host->steps) {
    s.host = host;
    host->steps = s.meter();
  }
  ~Entry() {
    s_.host->steps = saved_meter_;
    s_.host = saved_;
  }

 private:
  InterpreterState& s_;
  ScriptHost* saved_;
  StepMeter saved_meter_;
  StackMark mark_;
};

}  // namespace

Interpreter::Interpreter(std::string file) : Interpreter(std::make_shared<const std::string>(std::move(file))) {}

// Default-initialised: every member has its own initialiser, so clearing the whole
// state first (as value-initialising does) would only write it twice.
Interpreter::Interpreter(std::shared_ptr<const std::string> file) : s_(std::make_unique_for_overwrite<InterpreterState>()) {
  s_->id = s_->globals.id();
  static const auto no_file = std::make_shared<const std::string>();
  s_->file = file ? std::move(file) : no_file;
}

Interpreter::~Interpreter() {
  // What the script's globals kept in cycles goes with it.
  if (!s_) return;
  s_.reset();
  x_collect_cycles();
}
Interpreter::Interpreter(Interpreter&&) noexcept = default;
Interpreter& Interpreter::operator=(Interpreter&&) noexcept = default;

XError Interpreter::attach_file(XError e) const {
  if (e.file.empty()) e.file = *s_->file;
  return e;
}

XResult<void> Interpreter::run_program(const Program& program, ScriptHost& host) {
  Entry entry(*s_, &host);
  if (!s_->code_) s_->adopt(Code::of(program));
  if (!s_->run_program(program)) return std::unexpected(std::move(s_->err));
  return {};
}

XResult<XValue> Interpreter::instantiate_by_name(std::string_view class_name, std::vector<XValue> args,
                                                 ScriptHost& host) {
  Entry entry(*s_, &host);
  s_->steps = InterpreterState::kStepsFrom;
  const auto& classes = s_->class_table().classes;
  auto it = classes.find(std::string(class_name));
  if (it == classes.end())
    return std::unexpected(attach_file(XError{fmt::format("unknown class `{}`", class_name), {}, 0, 0}));
  XValue out;
  Ref<Class> cls = it->second;
  if (!s_->instantiate(cls, args, 0, out)) return std::unexpected(attach_file(std::move(s_->err)));
  return out;
}

XResult<XValue> Interpreter::call_method(const XValue& receiver, std::string_view method, std::vector<XValue> args,
                                         ScriptHost& host) {
  s_->steps = InterpreterState::kStepsFrom;
  if (!receiver.is(XKind::Instance))
    return std::unexpected(attach_file(XError{"call_method on a non-instance", {}, 0, 0}));
  auto found = find_method(receiver, method);
  if (!found)
    return std::unexpected(attach_file(
        XError{fmt::format("`{}` has no method `{}`", receiver.as_instance().cls->name(), method), {}, 0, 0}));
  return call_method(receiver, *found, args, host);
}

std::optional<Interpreter::Method> Interpreter::find_method(const XValue& receiver, std::string_view name) {
  if (!receiver.is(XKind::Instance)) return std::nullopt;
  std::shared_ptr<const FunctionDecl> decl;
  if (!s_->find_method(receiver.as_instance().cls.get(), name, &decl)) return std::nullopt;
  return Method{decl.get(), s_->compiled(decl)};
}

XResult<XValue> Interpreter::call_method(const XValue& receiver, const Method& method, std::span<XValue> args,
                                         ScriptHost& host) {
  Entry entry(*s_, &host);
  s_->steps = InterpreterState::kStepsFrom;
  XValue keep = receiver;
  XValue out;
  if (!s_->call_user_function(*static_cast<const Fn*>(method.compiled), &receiver.as_instance(), args, 0, out))
    return std::unexpected(attach_file(std::move(s_->err)));
  return out;
}

XResult<XValue> Interpreter::call_function(std::string_view name, std::vector<XValue> args, ScriptHost& host) {
  return call_function_moving(name, args, host);
}

XResult<XValue> Interpreter::call_function_moving(std::string_view name, std::span<XValue> args, ScriptHost& host) {
  Entry entry(*s_, &host);
  s_->steps = InterpreterState::kStepsFrom;
  const GlobalSlot* g = s_->defined_global(name);
  if (!g || !g->value().is(XKind::Function))
    return std::unexpected(attach_file(XError{fmt::format("no function `{}`", name), {}, 0, 0}));
  XValue fn = g->value();
  XValue out;
  if (!s_->call_user_function(*s_->compiled(fn.as_function()), nullptr, args, 0, out))
    return std::unexpected(attach_file(std::move(s_->err)));
  return out;
}

bool Interpreter::has_function(std::string_view name) const {
  const GlobalSlot* g = s_->defined_global(name);
  return g && g->value().is(XKind::Function);
}

XResult<Coroutine> Interpreter::start_coroutine(const XValue* receiver, std::string_view name,
                                                std::vector<XValue> args, ScriptHost& host) {
  Entry entry(*s_, &host);
  std::shared_ptr<const FunctionDecl> decl;
  Ref<Instance> self;
  if (receiver && receiver->is(XKind::Instance)) {
    self = receiver->ref<Instance>();
    if (!s_->find_method(self->cls.get(), name, &decl))
      return std::unexpected(
          attach_file(XError{fmt::format("`{}` has no method `{}`", self->cls->name(), name), {}, 0, 0}));
  } else {
    const GlobalSlot* g = s_->defined_global(name);
    if (!g || !g->value().is(XKind::Function))
      return std::unexpected(attach_file(XError{fmt::format("no function `{}`", name), {}, 0, 0}));
    decl = g->value().as_function().decl;
  }
  if (args.size() != decl->params.size())
    return std::unexpected(attach_file(XError{count_message(*decl, args.size()), {}, decl->line, 0}));
  const Fn* fn = s_->compiled(decl);
  auto co = std::make_unique<CoroutineState>();
  co->owner = s_->id;
  co->fn = fn;
  co->self = std::move(self);
  co->slots.resize(std::max<uint32_t>(fn->nslots, 1));
  for (size_t i = 0; i < args.size(); ++i) {
    const Param& p = decl->params[i];
    auto r = check_declared_type(p.type, std::move(args[i]), p.name.str(), decl->line);
    if (!r) return std::unexpected(attach_file(std::move(r.error())));
    co->slots[i] = std::move(*r);
  }
  CoEntry body;
  body.kind = CoEntry::Kind::Block;
  body.block = fn->body;
  co->blocks.push_back(std::move(body));
  return Coroutine(std::move(co));
}

XResult<ResumeOutcome> Interpreter::resume_coroutine(Coroutine& co, ScriptHost& host) {
  Entry entry(*s_, &host);
  CoroutineState* st = co.state();
  if (!st) return ResumeOutcome::finished();
  if (st->owner != s_->id)
    return std::unexpected(attach_file(XError{"this coroutine belongs to another script", {}, 0, 0}));
  ResumeOutcome out;
  if (!s_->resume(*st, out)) return std::unexpected(attach_file(std::move(s_->err)));
  return out;
}

XResult<void> Interpreter::assign_instance_field(const XValue& target, std::string_view field, XValue value) {
  if (!target.is(XKind::Instance)) return std::unexpected(XError{"not a script instance", {}, 0, 0});
  Instance& inst = target.as_instance();
  auto type = instance_field_type(inst, field);
  if (!type) return std::unexpected(XError{fmt::format("`{}` has no field `{}`", inst.cls->name(), field), {}, 0, 0});
  auto r = check_declared_type(*type, std::move(value), field, 0);
  if (!r) return std::unexpected(std::move(r.error()));
  instance_set_field(inst, field, std::move(*r));
  return {};
}

const std::string& Interpreter::file() const { return *s_->file; }

std::vector<std::string> Interpreter::class_names() const {
  std::vector<std::string> out;
  for (const auto& [name, decl] : s_->class_table().decls) out.push_back(name);
  return out;
}

std::optional<XValue> Interpreter::global(std::string_view name) const {
  const GlobalSlot* g = s_->defined_global(name);
  if (!g) return std::nullopt;
  return g->value();
}

uint64_t Interpreter::code_id() const { return s_->code_ ? s_->code_->id : 0; }
uint64_t Interpreter::steps() const { return s_->steps - InterpreterState::kStepsFrom; }
void Interpreter::set_steps(uint64_t steps) {
  // Counting on from the largest counts would wrap round to a fresh budget;
  // a count set that far past the budget is held 2^62 past it, still spent.
  s_->steps = InterpreterState::kStepsFrom + std::min(steps, kStepBudget + (uint64_t(1) << 62));
}
uint64_t Interpreter::step_budget() const { return kStepBudget; }
uint32_t Interpreter::depth() const { return s_->depth; }
uint64_t Interpreter::rng_state() const { return s_->seeded_rng_state(); }
int64_t Interpreter::noise_seed() const { return s_->noise_seed; }

namespace {

// The type of the globals a program's start declares, made once: a scene starts a
// program for every instance, and each TypeSpec made takes a count of its text.
const TypeSpec& any_type() {
  static const TypeSpec any = TypeSpec::of(TypeKind::Any);
  return any;
}

// A top-level statement that steps 1 and 2 of run_program have done.
bool declared_by_registration(const SNode* s) {
  return s->op == SOp::ClassDef || (s->op == SOp::FunctionDef && s->global != kNoGlobal);
}

}  // namespace

// A program's start, kept apart from the statements' handlers: its code in their
// file took the inlining room the handlers' own hot paths need.
const ProgramStart* InterpreterState::start_as_recorded(const Program& p) {
  if (p.serial == 0 || !no_classes()) return nullptr;
  Code& code = this->code();
  auto it = code.starts.find(p.serial);
  if (it == code.starts.end()) return nullptr;
  const ProgramStart& start = it->second;
  // A class of the code rebuilt since (on another parent) would be built again here;
  // with no class made since the record, none was.
  if (start.table && start.class_changes != code.class_changes)
    for (const auto& [name, cls] : start.table->classes)
      if (auto at = code.classes.find(cls->decl.get()); at == code.classes.end() || at->second.get() != cls.get())
        return nullptr;
  class_table_ = start.table;
  for (const ProgramStart::Global& g : start.globals)
    declare_global(&globals.at(g.index), any_type(),
                   g.function ? XValue::object(make_ref<XFunction>(g.function)) : XValue::object(g.cls));
  return &start;
}

bool InterpreterState::run_program(const Program& p) {
  // A scene starts a script's program once per instance: when the top level only
  // declares, the recorded start is all of it.
  if (const ProgramStart* taken = start_as_recorded(p); taken && taken->declarations_only) return true;
  else if (!taken) {
    // Recorded when this interpreter starts with no classes: any other that does
    // ends the same way.
    const bool fresh = p.serial != 0 && no_classes();
    ProgramStart start;
    // 1. Registration.
    for (const auto& st : p.statements) {
      if (st->kind == StmtKind::Class) {
        const auto& decl = st->as<ast::Class>().decl;
        if (!own_class_table().decls.emplace(decl->name.str(), decl).second)
          return fail(decl->line, fmt::format("class `{}` is declared twice", decl->name.str()));
      } else if (st->kind == StmtKind::Function) {
        const auto& decl = st->as<ast::Function>().decl;
        const uint32_t index = code().global(decl->name.str());
        declare_global(&globals.at(index), any_type(), XValue::object(make_ref<XFunction>(decl)));
        if (fresh) start.globals.push_back({index, decl, {}});
      }
    }
    // 2. Building every class declared so far.
    std::vector<std::string> names;
    names.reserve(class_table().decls.size());
    for (const auto& [name, decl] : class_table().decls) names.push_back(name);
    for (const auto& name : names) {
      std::vector<std::string> building;
      Ref<Class> cls;
      if (!resolve_class(name, building, cls)) return false;
      const uint32_t index = code().global(name);
      if (fresh) start.globals.push_back({index, {}, cls});
      declare_global(&globals.at(index), any_type(), XValue::object(std::move(cls)));
    }
    if (fresh) {
      start.table = class_table_;
      start.class_changes = code().class_changes;
      std::unique_ptr<Fn> unused;  // a program of a serial keeps its top in the code
      const auto& run = compiled_top(p, unused).body->stmts;
      start.declarations_only = std::all_of(run.begin(), run.end(), declared_by_registration);
      code().starts.insert_or_assign(p.serial, std::move(start));
    }
  }
  // 3. Running the other top-level statements.
  std::unique_ptr<Fn> own;
  const Fn& top = compiled_top(p, own);
  std::vector<XValue> slots(top.nslots);
  Frame f{slots.data(), nullptr, &globals};
  for (const SNode* s : top.body->stmts) {
    if (declared_by_registration(s)) continue;
    XValue give;
    switch (exec(s, f, give)) {
      case Flow::Normal: break;
      case Flow::Error: return false;
      case Flow::Give: return fail(s->line, "GIVE is only allowed inside a function");
      case Flow::Exit:
      case Flow::Skip: return fail(s->line, "EXIT/SKIP are only allowed inside LOOP or GRAB");
    }
  }
  return true;
}

}  // namespace zub::x
