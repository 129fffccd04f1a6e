#pragma once
// Inside of the interpreter: the compiled tree, the interpreter state and the
// evaluation functions shared by the source files of this folder.
//
// A function body is compiled on its first call into Node/SNode records whose
// local variables are slots of a flat array (block scoping is resolved at
// compile time), whose global names are indices into the running
// interpreter's GlobalTable, and whose member look-ups carry a small per-node
// cache keyed by class, or by the layout of an OBJECT's keys. The compiled
// code (Code) belongs to the parsed program, not to one interpreter: every
// interpreter running that parse on this thread shares it, each with its own
// globals. Each
// record is given, once, the handler that runs it: a function specialised for
// its kind, its operator and the kinds of its operands (a local, a constant or
// anything else), which reads locals and constants in place and runs integer
// and float arithmetic without building temporaries. Running a record is one
// indirect call, with no dispatch on its kind. Failures travel as `false` with
// the error parked in InterpreterState::err, so the normal paths carry no
// error objects and throw nothing.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zub/x/ast.hpp"
#include "zub/x/host.hpp"
#include "zub/x/interpreter.hpp"
#include "zub/x/ops.hpp"
#include "zub/x/value.hpp"

namespace zub::x {

struct Fn;
struct Node;
struct SNode;
struct Frame;
struct InterpreterState;
enum class Flow : uint8_t;

// The handlers a record is run by, chosen when it is compiled.
using EvalFn = bool (*)(InterpreterState&, const Node*, Frame&, XValue&);
using TruthFn = bool (*)(InterpreterState&, const Node*, Frame&, bool&);
using ExecFn = Flow (*)(InterpreterState&, const SNode*, Frame&, XValue&);
// The short way of a statement that, taken, runs no code, counts no steps and
// cannot fail; false, with nothing changed, when the values need the
// statement's handler.
using FlatFn = bool (*)(const SNode*, XValue* slots);
// The FLOAT an operator of arithmetic gives when it gives one, read and
// worked out in place with no value made; false, with nothing changed, when
// it gives anything else (an INTEGER, an error...), which its handler then
// works out from the start: none of it runs code.
using FloatFn = bool (*)(const Node*, Frame&, double&);

struct GlobalSlot {
  TypeSpec type;
  bool defined = false;
  // accept_mask(type), so that a store in place tests one bit.
  uint32_t accept = 0;
  // The compiled body of the function the slot holds, in this interpreter's
  // code, kept on its first call by name: such a call reads no more than the
  // slot. Every change of the value goes through `set`, which forgets it.
  mutable const Fn* fn = nullptr;
  const XValue& value() const { return value_; }
  void set(XValue v) {
    value_ = std::move(v);
    fn = nullptr;
  }
  // The value itself, to be changed in place; the kept body is forgotten.
  XValue& place() {
    fn = nullptr;
    return value_;
  }

 private:
  XValue value_;
};

// An index of the code's global names; none for a statement that declares no global.
inline constexpr uint32_t kNoGlobal = UINT32_MAX;

// One interpreter's globals, by the index of their name in its Code. Shared
// code may learn new names while this interpreter runs (another interpreter
// compiling more of it), so the table grows on demand; slots never move, as
// handlers hold them while running code that may compile. Made empty: a scene
// makes an interpreter for every script, most with a few globals.
class GlobalTable {
 public:
  GlobalTable();
  // Chunk 0 is the table's own slot: the table never moves.
  GlobalTable(const GlobalTable&) = delete;
  GlobalTable& operator=(const GlobalTable&) = delete;
  ~GlobalTable();
  GlobalSlot& at(uint32_t i) {
    if (i >= kNearSlots) [[unlikely]]
      return at_far(i);
    const uint32_t c = chunk_of(i);
    if (!near_[c]) [[unlikely]]
      near_[c] = new GlobalSlot[size_t(1) << c];
    return near_[c][i + 1 - (uint32_t(1) << c)];
  }
  // The slot when it is defined, else null. The test for the far chunks is the
  // one for kNoGlobal too: a read of a near global costs what it did with all
  // the chunks in place.
  const GlobalSlot* defined(uint32_t i) const {
    if (i >= kNearSlots) [[unlikely]]
      return defined_far(i);
    const uint32_t c = chunk_of(i);
    const GlobalSlot* chunk = near_[c];
    if (!chunk) return nullptr;
    const GlobalSlot& g = chunk[i + 1 - (uint32_t(1) << c)];
    return g.defined ? &g : nullptr;
  }
  GlobalSlot* defined(uint32_t i) { return const_cast<GlobalSlot*>(std::as_const(*this).defined(i)); }
  // Unique to this table, never 0: keys what a site keeps of its slots.
  uint64_t id() const { return id_; }

 private:
  // Chunk c holds the 2^c slots from index 2^c - 1: an interpreter with a few
  // globals takes a few slots, and a global is still read with one load more
  // than a pointer to it would take.
  static uint32_t chunk_of(uint32_t i) { return uint32_t(std::bit_width(uint64_t(i) + 1)) - 1; }
  // The chunks of the first 255 globals are reached in place, the first of them
  // held here; the rest, made for a code with more names, behind one more
  // pointer. A scene holds a table per script, most with a global or two.
  static constexpr uint32_t kNear = 8, kChunks = 32;
  static constexpr uint32_t kNearSlots = (uint32_t(1) << kNear) - 1;
  [[gnu::cold]] GlobalSlot& at_far(uint32_t i);
  [[gnu::cold]] const GlobalSlot* defined_far(uint32_t i) const;
  uint64_t id_;
  GlobalSlot first_;
  GlobalSlot* near_[kNear] = {};
  std::unique_ptr<GlobalSlot*[]> far_;  // chunks kNear and on, each made with new[]
};

enum class MathId : int8_t {
  None = -1,
  E, PI, TAU, Sin, Cos, Tan, Asin, Acos, Atan, Atan2, Sqrt, Pow, Abs, Sign, Floor, Ceil, Round, Min, Max,
  Clamp, Lerp, Blend, Smooth, MoveToward, Remap, Angle, Radians, Degrees, Random, RandomRange, Seed, Noise,
  NoiseSeed,
};
MathId math_member_id(std::string_view name);

// How many numbers the Math function `id` takes when it is one worked out by
// math_of_numbers; 0 for the others.
constexpr size_t math_numbers_taken(MathId id) {
  switch (id) {
    case MathId::Sin: case MathId::Cos: case MathId::Tan: case MathId::Asin: case MathId::Acos:
    case MathId::Atan: case MathId::Sqrt: case MathId::Radians: case MathId::Degrees: case MathId::Abs:
    case MathId::Sign: case MathId::Floor: case MathId::Ceil: case MathId::Round: return 1;
    case MathId::Atan2: case MathId::Pow: case MathId::Min: case MathId::Max: return 2;
    case MathId::Clamp: return 3;
    default: return 0;
  }
}

// The number the Math constant `id` (E, PI, TAU) stands for; false for the others.
constexpr bool math_constant(MathId id, double& out) {
  switch (id) {
    case MathId::E: out = 2.718281828459045; return true;
    case MathId::PI: out = 3.141592653589793; return true;
    case MathId::TAU: out = 6.283185307179586; return true;
    default: return false;
  }
}

// The FLOAT the Math function `id` gives on the numbers x[0], x[1], ...
// (xi[i]: x[i] was an INTEGER), as many as math_numbers_taken says; false
// when the result is no FLOAT (an INTEGER of Floor, Ceil, Round, of Abs of
// an INTEGER, or an INTEGER that Min or Max picks) or `id` is not one of these.
[[gnu::always_inline]] inline bool math_float_of(MathId id, const double* x, const bool* xi, double& out) {
  switch (id) {
    case MathId::Sin: out = std::sin(x[0]); return true;
    case MathId::Cos: out = std::cos(x[0]); return true;
    case MathId::Tan: out = std::tan(x[0]); return true;
    case MathId::Asin: out = std::asin(x[0]); return true;
    case MathId::Acos: out = std::acos(x[0]); return true;
    case MathId::Atan: out = std::atan(x[0]); return true;
    case MathId::Sqrt: out = std::sqrt(x[0]); return true;
    case MathId::Radians: out = x[0] * 0.017453292519943295; return true;
    case MathId::Degrees: out = x[0] * 57.29577951308232; return true;
    case MathId::Abs:
      if (xi[0]) return false;
      out = std::fabs(x[0]);
      return true;
    case MathId::Sign: out = std::isnan(x[0]) ? x[0] : std::signbit(x[0]) ? -1.0 : 1.0; return true;
    case MathId::Atan2: out = std::atan2(x[0], x[1]); return true;
    case MathId::Pow: out = std::pow(x[0], x[1]); return true;
    case MathId::Min:
    case MathId::Max: {
      if (xi[0] && xi[1]) return false;
      const bool take_a = id == MathId::Min ? x[0] <= x[1] : x[0] >= x[1];
      if (xi[take_a ? 0 : 1]) return false;
      out = x[take_a ? 0 : 1];
      return true;
    }
    case MathId::Clamp: {
      double lo = x[1], hi = x[2];
      if (std::isnan(hi)) hi = lo;
      const double top = hi > lo ? hi : lo;
      double r = x[0];
      if (!std::isnan(x[0])) {
        if (r < lo) r = lo;
        if (r > top) r = top;
      }
      out = r;
      return true;
    }
    default: return false;
  }
}

// The Math functions of numbers alone: the result of `id` on the `k`
// arguments `*a[0]`, `*a[1]`, ... when there are as many as it takes and each is a number;
// false for anything else (the caller then makes the error, or the function
// is not one of these). The one place their arithmetic is written (with
// math_float_of), for a call site's own path and for the general call alike.
[[gnu::always_inline]] inline bool math_of_numbers(MathId id, const XValue* const* at, size_t k, XValue& out) {
  const size_t n = math_numbers_taken(id);
  if (n == 0 || k != n) return false;
  double x[3];
  bool xi[3];
  for (size_t i = 0; i < n; ++i) {
    if (!at[i]->is_number()) return false;
    xi[i] = at[i]->is(XKind::Integer);
    x[i] = at[i]->number_value();
  }
  switch (id) {
    case MathId::Floor: out.set_integer(saturating_int(std::floor(x[0]))); return true;
    case MathId::Ceil: out.set_integer(saturating_int(std::ceil(x[0]))); return true;
    case MathId::Round: out.set_integer(saturating_int(std::round(x[0]))); return true;
    case MathId::Abs:
      if (xi[0]) {
        const int64_t i = at[0]->as_int();
        out.set_integer(i < 0 ? int64_t(0 - uint64_t(i)) : i);
        return true;
      }
      break;
    case MathId::Min:
    case MathId::Max: {
      // The one picked, as it is; two INTEGERs compared as INTEGERs.
      bool take_a;
      if (xi[0] && xi[1])
        take_a = id == MathId::Min ? at[0]->as_int() <= at[1]->as_int() : at[0]->as_int() >= at[1]->as_int();
      else
        take_a = id == MathId::Min ? x[0] <= x[1] : x[0] >= x[1];
      out = take_a ? *at[0] : *at[1];
      return true;
    }
    default: break;
  }
  double d;
  if (!math_float_of(id, x, xi, d)) return false;
  out.set_number(d);
  return true;
}

enum class Op : uint8_t {
  Const,
  This,
  Local,
  Name,
  List,
  Object,
  Not,
  Neg,
  And,
  Or,
  Bin,
  CallMember,
  Call,
  Member,
  Index,
  New,
  Convert,
  Spawn,
  Exist,
};

// What a member site found under its name in one class. What a class finds
// under a name never changes, so an entry kept for a class serves as it is.
struct KeptClass {
  const Class* cls = nullptr;
  int32_t field = -1;
  const Fn* method_fn = nullptr;
  const FunctionDecl* method = nullptr;
  Ref<Class> keep;
};

// The last classes a member site met, made when it meets a second one: a site
// over a list of instances of a few classes takes the entry of the class it
// meets back from here rather than looking the name up again. Outside the
// site, so a site that meets one class stays as small as it was.
struct KeptClasses {
  static constexpr uint32_t kCount = 4;
  KeptClass at[kCount];
};

// Member cache: the class it was filled for, and what the name is there.
// What a read tests first comes first.
struct MemberCache {
  const Class* cls = nullptr;
  int32_t field = -1;
  ObjectSite object;              // the entry of the name in OBJECTs met here
  const Fn* method_fn = nullptr;  // the compiled method, in the same code
  const FunctionDecl* method = nullptr;
  // Keep `cls` from being freed and its address reused: `keep` while the site
  // has met one class, then the entry of `cls` in `kept`.
  Ref<Class> keep;
  std::unique_ptr<KeptClasses> kept;
  uint32_t kept_next = 0;  // the entry of `kept` the next class looked up replaces
};

// Takes the entry of `cls` back to the front of `c` when the site keeps one:
// no look-up and no code run, so a read in place may do it; false otherwise.
[[gnu::always_inline]] inline bool take_kept(MemberCache& c, const Class* cls) {
  if (const KeptClasses* kept = c.kept.get())
    for (const KeptClass& k : kept->at)
      if (k.cls == cls) {
        c.cls = cls;
        c.field = k.field;
        c.method_fn = k.method_fn;
        c.method = k.method;
        return true;
      }
  return false;
}

// The field of `inst` the site `c` names, found through the entry the site
// keeps for the instance's class once its front holds another class; null for
// anything else (left to the general path). Out of line: the reads in place
// that call it stay small.
[[gnu::cold]] __attribute__((noinline)) inline const XValue* kept_field(const Instance& inst, MemberCache& c) {
  const Class* cls = inst.cls.get();
  if (c.cls == cls || !take_kept(c, cls) || !inst.has_slot(c.field)) return nullptr;
  return &inst.fields[size_t(c.field)].value;
}

// Operators and postfix links whose first operand (`a`) is evaluated first:
// long chains of them are evaluated in a loop.
inline bool is_link(Op op) {
  switch (op) {
    case Op::Bin:
    case Op::And:
    case Op::Or:
    case Op::CallMember:
    case Op::Call:
    case Op::Member:
    case Op::Index: return true;
    default: return false;
  }
}

// Chain links deeper than this above their innermost operand are evaluated
// by the loop of eval_chain; shorter chains recurse as usual.
inline constexpr size_t kFlatChain = 16;

// Laid out by use: the first cache line holds what every node's handler and
// the in-line reads of locals and constants look at (its handlers, its kind,
// its slot, its constant, the misses of its tree), the second what operators
// and calls read (operand slots and nodes, the FloatFn, the arguments), the
// third what a member read tests: the name (an OBJECT's key) and the front of
// the cache, so a member of an OBJECT is found with no fourth line; the rest
// is read by calls and names of globals, and when a cache is filled. An
// operator of arithmetic is worked out from its first two lines.
// Aligned to a line, so a node's first line is never split: a walk of the tree
// touches one or two lines per node, not three.
struct alignas(64) Node {
  EvalFn ev = nullptr;          // computes the value
  TruthFn tr = nullptr;         // computes the truth value (conditions)
  XValue value;                 // Const
  Op op = Op::Const;
  BinaryOp bin = BinaryOp::Add;
  bool long_chain = false;      // a link at least kFlatChain above its chain's base
  int8_t component = -1;        // Member: 0,1,2 for x/y/z (either case)
  MathId math = MathId::None;   // Member/CallMember: the Math member of that name
  MethodId method = MethodId::None;  // Member/CallMember: the plain values' method of that name
  bool step = false;            // Bin: `local + constant` or minus, with an INTEGER constant
  bool nested = false;          // Bin: arithmetic with an operand that is arithmetic of locals and constants
  // An argument read where it lies: 1 `l[i]` and 2 `l[3]` (an item of a local),
  // 3 `l.F` (a member of a local); 0 takes the handler.
  uint8_t arg_read = 0;
  // Times `fv` of a tree's root gave no FLOAT; at kTreeMisses it is not
  // asked again (a tree of INTEGERs goes straight to its handler).
  mutable uint8_t float_misses = 0;
  // Bin: `int_fn` is the IntFn's place in their table of the tree of
  // INTEGER arithmetic it roots (see int_height).
  uint8_t int_fn = 0;
  // Times a tree's root met an operand that was no INTEGER; at kTreeMisses
  // the tree is not asked again.
  mutable uint8_t int_misses = 0;
  uint32_t slot = 0;            // Local
  uint32_t sa = 0, sb = 0;      // slots of `a` and `b` when they are locals
  int64_t delta = 0;            // step: the constant added (wrapping); join: bit k set when operand k is an item read in place
  // Bin of arithmetic over leaves read in place or such operators: its
  // FLOAT (see FloatFn).
  FloatFn fv = nullptr;
  Node* a = nullptr;            // operand, left, callee, receiver, target
  Node* b = nullptr;            // right, index
  std::vector<Node*> args;      // arguments, list items, object values
  Ref<XString> name;            // Name, Member, CallMember, New (class name)
  mutable MemberCache cache;
  std::vector<Ref<XString>> keys;  // Object
  TypeSpec type;                // Convert
  // Name: its defined global in the table of that id (see global_of).
  mutable uint64_t global_owner = 0;
  mutable GlobalSlot* global_at = nullptr;
  // Call of a user function: the callee last called here, and bit i set when
  // argument i is an INTEGER constant, or a local of one word's kind (see
  // word_kind), that callee's parameter i takes as it is. Worked out once per
  // callee, so such an argument is copied with no test.
  mutable const Fn* args_fn = nullptr;
  mutable uint32_t args_plain = 0;
  // Bit i: argument i is one the record may take (an INTEGER constant or a
  // local of one word's kind), whatever the callee.
  uint32_t args_words = 0;
  // A Bin with `fv`: the handler `ev` was before it was made to try that first.
  EvalFn general_ev = nullptr;
  // Bin: the height of the tree of INTEGER arithmetic it roots (see
  // int_tree), its operands locals, constants, reads in place or such
  // operators; 0: not one.
  uint8_t int_height = 0;
  // Local: the kind its slot holds whenever it is read, for a local declared
  // INTEGER, FLOAT or BOOL (its stores and its parameter take only that
  // kind); Null for any other.
  XKind word_kind = XKind::Null;
  bool invoke = false;          // Spawn
  bool module_name = false;     // Name: Math or Rotation
  int8_t builtin = -1;          // Name: the builtin of that name
  uint32_t line = 0;
  uint32_t global = kNoGlobal;  // Name
};
static_assert(sizeof(Node) == 320);

enum class TargetKind : uint8_t { Local, Name, Member, Index, Invalid };

// What a store reads first comes first, as in Node.
struct Target {
  TargetKind kind = TargetKind::Invalid;
  int8_t component = -1;
  uint32_t slot = 0;
  uint32_t accept = 0;           // Local: accept_mask(type)
  uint32_t global = kNoGlobal;   // Name
  Node* obj = nullptr;           // Member, Index: the container
  Node* index = nullptr;         // Index
  Ref<XString> name;             // Name, Member
  mutable MemberCache cache;
  // Member, Name: the declared type of the field last stored into and the
  // kinds it takes as they are (accept_mask), so a store tests one bit. The
  // type lives in the declaration of the class it was found in, held here so
  // that no other type takes its address while it is kept.
  mutable const TypeSpec* field_type = nullptr;
  mutable uint32_t field_accept = 0;
  mutable Ref<Class> field_owner;
  // The class of an instance a class-typed field_type was found to take
  // (held, so its address is not reused), taken again with no check.
  mutable Ref<Class> field_taken;
  // Name: the defined global it stores into in the table of that id (see global_target).
  mutable uint64_t global_owner = 0;
  mutable GlobalSlot* global_at = nullptr;
  Target* inner = nullptr;       // Member: the container as a target (VECTOR components)
  TypeSpec type;                 // Local: declared type
};

enum class SOp : uint8_t {
  Take,
  ClassDef,
  FunctionDef,
  VarLocal,
  VarGlobal,
  Assign,
  AppendLocal,
  If,
  Loop,
  Grab,
  Give,
  Exit,
  Skip,
  Display,
  Wait,
  NewVar,
  NewVarGlobal,
  Expr,
  Joined,  // statements run by one handler (only in SBlock::run)
};

// `stmts` are the statements as written (coroutines step through them);
// `run` is what run_block runs: the same, with some runs of statements that
// one handler does together replaced by a Joined record.
struct SBlock {
  std::vector<SNode*> stmts;
  std::vector<SNode*> run;
  // run's one statement when it has one, for the ways that go straight to it.
  const SNode* only = nullptr;
  // The slots a round's end lets go of: of the variables declared in the
  // block and the blocks inside it but not in a LOOP's or GRAB's body (whose
  // rounds let go of their own), from the first to the last that may hold
  // a heap value. A local of a plain kind (see may_hold_heap) takes nothing
  // else, and the next round's declaration writes it before anything can
  // read it, so what it held is left there.
  uint32_t locals_from = 0, locals_to = 0;
};

// A loop body's round has ended: what it declared is gone, so that a value
// made in one round is not still held while the next round makes its own.
[[gnu::always_inline]] inline void end_round(const SBlock* b, Frame& f);

// What only a TAKE or a function declaration reads, apart from their record.
struct SNodeRare {
  std::shared_ptr<const FunctionDecl> fdecl;
  std::vector<TakeItem> items;
};

// Laid out by use, as Node is: the first cache line holds what handlers read
// of every statement, the second the branches and values of IF, GIVE and
// DISPLAY; the rest is read by declarations and the rarer statements.
// Aligned to a line, so a statement's first line is never split. Three lines:
// a size with no factor in common with the cache's sets, so first lines of
// many statements spread over all of them.
struct alignas(64) SNode {
  ExecFn ex = nullptr;
  FlatFn flat = nullptr;   // null: the statement has no such short way
  SOp op = SOp::Expr;
  bool duplicate = false;  // declaration of a name the block already holds
  uint32_t line = 0;
  uint32_t slot = 0;       // also the target's slot of an assignment to a local
  uint32_t accept = 0;     // assignment to a local: accept_mask of its type
  uint32_t global = kNoGlobal;  // a declaration at the top of a program
  uint32_t tests = 0;  // IF with more than one way: how its first tests run in line (chain_tests)
  Node* expr = nullptr;  // init, value, condition, source, seconds, expression
  Target* target = nullptr;
  SBlock* body = nullptr;
  SBlock* else_body = nullptr;
  std::vector<std::pair<Node*, SBlock*>> branches;
  std::vector<Node*> exprs;  // GIVE and DISPLAY values, NEW arguments
  // Declarations and stores into a local of a class type: the class of an
  // instance the type was found to take (held, so its address is not reused).
  mutable Ref<Class> accepted;
  TypeSpec type;
  Ref<XString> name;
  std::vector<const SNode*> joined;  // Joined: the statements, in order
  std::unique_ptr<SNodeRare> rare;   // Take, FunctionDef
};

// Records that never move once made, in blocks that grow with the code: compiling a
// small function costs a few allocations rather than one for each record.
template <class T>
class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  Pool(Pool&& o) noexcept : blocks_(std::exchange(o.blocks_, {})), used_(std::exchange(o.used_, 0)) {}
  Pool& operator=(Pool&& o) noexcept {
    if (this != &o) {
      release();
      blocks_ = std::exchange(o.blocks_, {});
      used_ = std::exchange(o.used_, 0);
    }
    return *this;
  }
  ~Pool() { release(); }

  T& emplace_back() {
    if (blocks_.empty() || used_ == blocks_.back().size) {
      const size_t size = blocks_.empty() ? kFirst : std::min(blocks_.back().size * 2, kLargest);
      blocks_.reserve(blocks_.size() + 1);
      blocks_.push_back({std::allocator<T>().allocate(size), size});
      used_ = 0;
    }
    T* at = blocks_.back().items + used_;
    ::new (static_cast<void*>(at)) T();
    ++used_;
    return *at;
  }

 private:
  static constexpr size_t kFirst = 4, kLargest = 256;
  struct Block {
    T* items;
    size_t size;
  };
  void release() {
    for (size_t b = 0; b < blocks_.size(); ++b) {
      const size_t made = b + 1 == blocks_.size() ? used_ : blocks_[b].size;
      for (size_t i = 0; i < made; ++i) blocks_[b].items[i].~T();
      std::allocator<T>().deallocate(blocks_[b].items, blocks_[b].size);
    }
    blocks_.clear();
    used_ = 0;
  }
  std::vector<Block> blocks_;
  size_t used_ = 0;  // records made in the last block
};

struct Arena {
  Pool<Node> nodes;
  Pool<SNode> stmts;
  Pool<SBlock> blocks;
  Pool<Target> targets;
};

// Frames of at most this many slots live on the machine stack.
inline constexpr size_t kInlineSlots = 16;
// A call site's argument count that is not fixed when the call is compiled.
inline constexpr size_t kAnyArgs = SIZE_MAX;
// Calls of up to this many arguments have the most copies of their path in
// line; those of more take their rarer ways through call_with_nodes.
inline constexpr size_t kTwinArgs = 5;

// The slots of frames too large for the machine stack, in blocks that never
// move, taken and given back last in, first out as calls nest: a call
// allocates only when it goes deeper than the calls before it did. Slots not
// in use are null.
class SlotStack {
 public:
  XValue* take(size_t n) {
    if (blocks_.empty()) blocks_.emplace_back();
    Block* b = &blocks_[top_];
    if (b->size - b->used < n) {
      if (b->used != 0) {
        if (++top_ == blocks_.size()) blocks_.emplace_back();
        b = &blocks_[top_];
      }
      if (b->size < n) *b = Block(std::max(n, kBlockSlots));  // an empty block, made larger
    }
    XValue* p = b->slots.get() + b->used;
    b->used += n;
    return p;
  }
  // Gives back the last `n` slots taken, at `p`, letting their values go.
  void give_back(XValue* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = XValue();
    Block& b = blocks_[top_];
    b.used -= n;
    if (b.used == 0 && top_ > 0) --top_;
  }

 private:
  static constexpr size_t kBlockSlots = 1024;
  struct Block {
    Block() = default;
    explicit Block(size_t n) : slots(new XValue[n]), size(n) {}
    std::unique_ptr<XValue[]> slots;
    size_t size = 0, used = 0;
  };
  std::vector<Block> blocks_;
  size_t top_ = 0;  // the block the last slots were taken from
};

// Slots of a SlotStack for one call, given back when it ends.
class StackSlots {
 public:
  StackSlots(SlotStack& s, size_t n) : stack_(s), p_(s.take(n)), n_(n) {}
  ~StackSlots() { stack_.give_back(p_, n_); }
  StackSlots(const StackSlots&) = delete;
  StackSlots& operator=(const StackSlots&) = delete;
  XValue* data() const { return p_; }

 private:
  SlotStack& stack_;
  XValue* p_;
  size_t n_;
};

// A compiled function body (or a program's top level).
struct Fn {
  std::shared_ptr<const FunctionDecl> decl;
  uint32_t nslots = 0;
  uint32_t nparams = 0;
  uint32_t nresults = 0;
  SBlock* body = nullptr;
  std::vector<uint32_t> param_accept;  // accept_mask of each parameter type
  // Per parameter of a class type: the class of an instance it was found to
  // take (held, so its address is not reused), taken again with no check.
  mutable std::vector<Ref<Class>> param_taken;
  uint32_t result_accept = 0;          // accept_mask of a single result type
  uint32_t give_accept = 0;            // result_accept with one result, else 0
  // nparams when the frame fits on the machine stack, else a count no call has.
  size_t inline_params = SIZE_MAX;
  // Bit i: slot i of a frame on the machine stack may hold a value that owns
  // a heap object. Every store into a local of a plain kind (INTEGER, FLOAT,
  // BOOL, VECTOR) takes only that kind, so once the arguments are taken the
  // other slots hold nothing to let go.
  uint32_t heap_slots = ~0u;
  Ref<XFunction> value;  // the function value of this declaration, for bound methods
  // The records of a top level compiled for one run (of a program of no
  // serial); all others lie in their Code's arena.
  Arena arena;
};

// Compiled field initial values of a class declaration.
struct ClassInits {
  std::shared_ptr<const ClassDecl> decl;
  std::vector<Node*> inits;  // per field, null without an initial value
  std::vector<Ref<XString>> names;
};

// How instances of one class are made: the field initialisations in the
// order they run (ancestors first), where each one lands, and the `New`
// method.
struct ClassPlan {
  struct Step {
    const FieldDecl* decl = nullptr;
    const Node* init = nullptr;         // null: the type's default value
    const Ref<XString>* name = nullptr;
    int32_t existing = -1;              // slot of an ancestor's field of that name, or -1 to add one
    // A constant initial value that owns no heap object, converted to the field's type
    // once: every instance gets it as the initialisation would make it.
    bool ready = false;
    XValue value;
  };
  std::vector<Step> steps;
  size_t nfields = 0;
  std::shared_ptr<const FunctionDecl> ctor;
  const Fn* ctor_fn = nullptr;
};

struct Frame {
  XValue* slots = nullptr;
  Instance* self = nullptr;
  GlobalTable* globals = nullptr;  // the running interpreter's
};

// The defined global the name record `o` reads in the running interpreter.
// Found once and kept at the site with the id of its table: a defined global
// stays defined and its slot never moves, so a read after that is one
// compare. Null while it is not defined (asked again the next time). `id`:
// the table's id, or the interpreter's (the same), where that is at hand.
GlobalSlot* learn_global(const Node* o, GlobalTable& t);
[[gnu::always_inline]] inline bool keeps_global(const Node* o, uint64_t id) { return o->global_owner == id; }
[[gnu::always_inline]] inline GlobalSlot* global_of(const Node* o, const Frame& f, uint64_t id) {
  GlobalSlot* g = keeps_global(o, id) ? o->global_at : nullptr;
  if (!g) [[unlikely]]
    g = learn_global(o, *f.globals);
  return g;
}
[[gnu::always_inline]] inline GlobalSlot* global_of(const Node* o, const Frame& f) {
  return global_of(o, f, f.globals->id());
}

enum class Flow : uint8_t { Normal, Give, Exit, Skip, Error };

inline void end_round(const SBlock* b, Frame& f) {
  for (uint32_t i = b->locals_from; i < b->locals_to; ++i) f.slots[i] = XValue();
}

// Chooses the handlers of a compiled record; its operands are compiled already.
void select_eval(Node& n);
void select_exec(SNode& s);
// A LOOP handler that tests its condition in line, or null for the general one.
ExecFn select_loop(const SNode& loop);
// An IF handler with one branch that tests its condition in line, or null.
ExecFn select_if(const SNode& st);
uint32_t chain_tests(const SNode& st);
// Handlers for `list[i]: v` and `TYPE t: v` whose value is a local, a constant
// or a list item read in place, or null for the general ones below.
ExecFn select_assign_item(const SNode& st);
ExecFn select_var_item(const SNode& st);
// A handler for `GIVE a op b` (the value of a GIVE that is an operator), or null.
ExecFn select_give_bin(const Node& e);
// GIVE of a value that is computed (not a local or constant): its handler straight away.
Flow ex_give_computed(InterpreterState& s, const SNode* st, Frame& f, XValue& give);
// A handler for a call of a name as a statement, or null.
ExecFn select_call_stmt(const Node& e);
// A handler for `TYPE t: a op b` and `t: a op b` into a local, or null.
ExecFn select_local_bin(const SNode& st);
// The short way of a statement whose handler is already chosen (see FlatFn), or null.
FlatFn select_flat(const SNode& st);
// Fills `b.run` from `b.stmts`, joining statements into records of `arena`.
void join_statements(SBlock& b, Arena& arena);
// Hot marks (here and on the general paths of values, operators and calls) go
// only on what nearly every program runs: GCC keeps them together, so the
// interpreter's core shares few instruction-cache lines.
[[gnu::hot]] Flow exec_assign_index(InterpreterState& s, const SNode* st, Frame& f, XValue& give);
// The same with the container found where it lies along a chain of places (see is_place_chain).
Flow exec_assign_index_chain(InterpreterState& s, const SNode* st, Frame& f, XValue& give);
[[gnu::hot]] Flow exec_var_local(InterpreterState& s, const SNode* st, Frame& f, XValue& give);
// Stores a computed value into the local that a declaration or an assignment
// names, as their general handlers do.
Flow store_into_local(InterpreterState& s, const SNode* st, XValue&& v, Frame& f);
[[gnu::hot]] Flow exec_assign_local(InterpreterState& s, const SNode* st, Frame& f, XValue& give);
// `local.F: v`, and its store once v is evaluated.
Flow exec_assign_field(InterpreterState& s, const SNode* st, Frame& f, XValue& give);
Flow store_assigned_field(InterpreterState& s, const SNode* st, XValue&& v, Frame& f);
// The same into the field or entry of `c.F` with the container c found where
// it lies (null when it was not): anything else goes through assign, which
// evaluates c again (that runs no code).
Flow store_field_of(InterpreterState& s, const SNode* st, const XValue* c, XValue&& v, Frame& f);
// Whether `n` is a chain of member and index reads that place_of finds where
// it lies, and that value or null (see handlers.cpp).
bool is_place_chain(const Node* n);
const XValue* place_of(const Node* n, Frame& f);
// A member or item read at the end of such a chain (`s.A.X`, `Items[i]`).
inline bool is_place_link(const Node* n) { return (n->op == Op::Member || n->op == Op::Index) && is_place_chain(n); }
// `c.F: v` with c such a chain (`s.A.X: v`, `Items[i].Count: v`).
Flow ex_assign_chain_field(InterpreterState& s, const SNode* st, Frame& f, XValue& give);

// The slot of the field `c.F` names when c holds an instance whose class the
// target's cache was filled for and the field is made; null otherwise.
[[gnu::always_inline]] inline FieldSlot* cached_field_of(const Target* t, const XValue& c) {
  if (!c.is(XKind::Instance)) return nullptr;
  Instance& inst = c.as_instance();
  const MemberCache& mc = t->cache;
  if (mc.cls != inst.cls.get() || !inst.has_slot(mc.field)) return nullptr;
  return &inst.fields[size_t(mc.field)];
}

// The same for `local.F` (or a name, a field of THIS).
[[gnu::always_inline]] inline FieldSlot* cached_field(const Target* t, Frame& f) {
  if (const Node* obj = t->obj) [[likely]]
    return cached_field_of(t, f.slots[obj->slot]);
  // A name: no container of its own.
  Instance* self = f.self;
  if (!self) return nullptr;
  const MemberCache& mc = t->cache;
  if (mc.cls != self->cls.get() || !self->has_slot(mc.field)) return nullptr;
  return &self->fields[size_t(mc.field)];
}

// The global a name target stores into, found once and kept at the site as
// global_of keeps the one a name reads: null while THIS has a field of that
// name or its class is not the one the target's cache was filled for, while
// the global is not defined, and while it holds a function, class or module,
// which no store replaces. A value of a kind its `accept` takes (or an
// INTEGER into a FLOAT, as its float) may then go straight into place();
// anything else is left to assign, which makes the errors.
GlobalSlot* learn_global_target(const Target* t, GlobalTable& table);
[[gnu::always_inline]] inline GlobalSlot* global_target(const Target* t, Frame& f) {
  if (t->kind != TargetKind::Name) return nullptr;
  if (const Instance* self = f.self) {
    const MemberCache& mc = t->cache;
    if (mc.cls != self->cls.get() || self->has_slot(mc.field)) return nullptr;
  }
  GlobalSlot* g = t->global_owner == f.globals->id() ? t->global_at : learn_global_target(t, *f.globals);
  constexpr uint32_t fixed =
      1u << uint32_t(XKind::Function) | 1u << uint32_t(XKind::Class) | 1u << uint32_t(XKind::Module);
  if (!g || ((fixed >> uint32_t(g->value().kind())) & 1u)) return nullptr;
  return g;
}

// Whether a target that is no field or entry its site knows may be a global
// the site keeps: a name outside a method, or one whose site has stored into
// a global before (a name in a method is mostly a field of THIS, whose site
// may see instances of many classes).
[[gnu::always_inline]] inline bool may_be_global(const Target* t, const Frame& f) {
  return t->kind == TargetKind::Name && (!f.self || t->global_owner == f.globals->id());
}

// The entry `c.F` names when c is an OBJECT with that key, found through the
// target's site; null for anything else.
[[gnu::always_inline]] inline XValue* cached_entry_of(const Target* t, const XValue& c) {
  if (!c.is(XKind::Object)) return nullptr;
  XObject& o = c.as_object();
  // find_at's own first test, made here too: the hit then needs no call.
  if (o.knows(t->cache.object)) [[likely]]
    return &o.known_value(t->cache.object);
  ObjectEntry* e = o.find_at(*t->name, t->cache.object);
  return e ? &e->value : nullptr;
}

// The same for `local.F`.
[[gnu::always_inline]] inline XValue* cached_entry(const Target* t, Frame& f) {
  const Node* obj = t->obj;
  if (!obj) return nullptr;
  return cached_entry_of(t, f.slots[obj->slot]);
}

// A handler for `local.F: a op b` (or `F: a op b`, F a field of THIS), or for
// `local.F: v` with v read in place; null for anything else.
ExecFn select_field_bin(const SNode& st);
// A handler for `G.F: G.F op v` (G a name) that updates the member in place, or null.
ExecFn select_field_update(const SNode& st);

struct CoEntry {
  enum class Kind : uint8_t { Block, Loop, Grab } kind = Kind::Block;
  const SBlock* block = nullptr;  // Block: the statements; Loop, Grab: the body
  const SNode* stmt = nullptr;    // Loop, Grab: the statement
  size_t next = 0;
  bool scope_open = false;
  bool counting = false;  // Grab over an INTEGER: items are 0 .. count-1
  int64_t count = 0;
  std::vector<XValue> items;
};

struct CoroutineState {
  uint64_t owner = 0;
  const Fn* fn = nullptr;
  std::vector<XValue> slots;
  Ref<Instance> self;
  std::vector<CoEntry> blocks;
};

// Argument values of one call: up to four without allocating.
struct ArgBuf {
  XValue inline_values[4];
  size_t count = 0;
  std::vector<XValue> spilled;

  void push(XValue v) {
    if (spilled.empty() && count < 4) {
      inline_values[count++] = std::move(v);
      return;
    }
    spill(std::move(v));
  }
  // Out of line: calls with more arguments than the values in place are few.
  [[gnu::noinline]] void spill(XValue v) {
    if (spilled.empty())
      for (size_t i = 0; i < count; ++i) spilled.push_back(std::move(inline_values[i]));
    spilled.push_back(std::move(v));
  }
  std::span<XValue> view() { return spilled.empty() ? std::span<XValue>(inline_values, count) : std::span<XValue>(spilled); }
};

// An interpreter's classes by name: the declarations registered and the classes built.
struct ClassTable {
  std::unordered_map<std::string, std::shared_ptr<const ClassDecl>> decls;
  std::unordered_map<std::string, Ref<Class>> classes;
};

// What registering and building a program's classes gave an interpreter that ran it
// first, which is the same for every interpreter that runs it first: its class table,
// and the globals declared, in their order (a function or a class each).
struct ProgramStart {
  std::shared_ptr<ClassTable> table;
  struct Global {
    uint32_t index = 0;
    std::shared_ptr<const FunctionDecl> function;
    Ref<Class> cls;
  };
  std::vector<Global> globals;
  // Code::class_changes when recorded: while it holds, every class of the table is still current.
  uint64_t class_changes = 0;
  // The top level only declares: nothing is left to run once the start is taken.
  bool declarations_only = false;
};

// What compiling a parsed program makes, shared by the interpreters that run
// it: function bodies, field initialisations, instance plans, the texts of
// the code, the names of its globals and its classes. Nothing here holds a
// value of one interpreter's own.
struct Code {
  Code();
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;

  // Tags what XFunction::compiled and Class::plan were filled for.
  uint64_t id = 0;

  // The records of every function, class and top level compiled here, in the
  // order they were made: a program's hot records lie together, not among the
  // heap's other blocks. First, so it goes last, after all that points into it.
  Arena arena;

  std::unordered_map<const FunctionDecl*, std::unique_ptr<Fn>> fns;
  std::unordered_map<const ClassDecl*, std::unique_ptr<ClassInits>> inits;
  std::unordered_map<const Class*, std::unique_ptr<ClassPlan>> plans;
  // The top level of each program run with this code, by its serial.
  std::unordered_map<uint64_t, std::unique_ptr<Fn>> tops;

  // Texts of the compiled code (literals, keys, names): one object per text,
  // its hash worked out once, so equal ones compare and find keys by identity.
  // Held here, a text of the table is never changed in place (that takes a
  // text nothing else holds).
  struct TextHash {
    size_t operator()(std::string_view t) const { return XString::hash_text(t); }
  };
  std::unordered_map<std::string_view, Ref<XString>, TextHash> texts;
  Ref<XString> intern(std::string_view text);

  // Names of globals, each given its index once.
  std::vector<Ref<XString>> global_names;
  std::unordered_map<std::string_view, uint32_t, TextHash> global_index;
  uint32_t global(std::string_view name);
  uint32_t find_global(std::string_view name) const;

  // Classes by declaration: the interpreters share one class where they
  // resolve a declaration to the same parent, so the member caches of the
  // shared code keep hitting from one instance to the next.
  std::unordered_map<const ClassDecl*, Ref<Class>> classes;
  // Counts the classes above made or replaced.
  uint64_t class_changes = 0;

  // The start of each program run first by an interpreter of this code, by its serial.
  std::unordered_map<uint64_t, ProgramStart> starts;

  // Files taken by path, parsed once for every interpreter that takes the
  // same text of them.
  struct Taken {
    std::string source;
    std::shared_ptr<const Program> program;
  };
  std::unordered_map<std::string, Taken> taken;

  // The code of this thread's interpreters that run `p`, made when none is
  // alive; a program of no serial gets code of its own.
  static std::shared_ptr<Code> of(const Program& p);
};

struct InterpreterState {
  uint64_t id = 0;  // its globals' id
  // Shared: a scene's instances of one script file name it once.
  std::shared_ptr<const std::string> file;
  // Made on first use: an interpreter takes the code of the first program it runs.
  std::shared_ptr<Code> code_;
  uint64_t code_id = UINT64_MAX;  // code_->id, or a tag nothing carries
  Code& code() {
    if (!code_) adopt(std::shared_ptr<Code>(new Code));
    return *code_;
  }
  void adopt(std::shared_ptr<Code> c) {
    code_ = std::move(c);
    code_id = code_->id;
  }
  GlobalTable globals;
  // Shared with the code's start of the first program, and with the other
  // interpreters that ran it first, until this one changes it; none while empty.
  std::shared_ptr<ClassTable> class_table_;
  const ClassTable& class_table() const {
    static const ClassTable empty;
    return class_table_ ? *class_table_ : empty;
  }
  // Whether no class is registered or built yet: a fresh interpreter's start asks it.
  bool no_classes() const {
    return !class_table_ || (class_table_->decls.empty() && class_table_->classes.empty());
  }
  ClassTable& own_class_table() {
    if (!class_table_)
      class_table_ = std::make_shared<ClassTable>();
    else if (class_table_.use_count() > 1)
      class_table_ = std::make_shared<ClassTable>(*class_table_);
    return *class_table_;
  }
  // Steps 1 and 2 of run_program from a recorded start, when this interpreter has no
  // classes yet and the code's classes are still the ones recorded.
  // The start taken, or null.
  const ProgramStart* start_as_recorded(const Program& p);
  // The files TAKEn, each run once; made at the first: most scripts take none.
  std::unique_ptr<std::unordered_set<std::string>> taken;
  [[gnu::noinline]] bool take_once(const std::string& text);
  // The step counter starts at kStepsFrom (see StepMeter), so the budget
  // is a constant with no load. Counts shown outside are taken from it.
  static constexpr uint64_t step_budget = kStepsTo;
  static constexpr uint64_t kStepsFrom = x::kStepsFrom;
  static_assert(Interpreter::kStepBudget == kScriptStepBudget);
  uint64_t steps = kStepsFrom;
  // 0 until the first random number: most scripts never ask for one, and a scene
  // makes an interpreter for every script, so the clock is read only when one is.
  uint64_t rng_state = 0;
  uint64_t seeded_rng_state() {
    if (rng_state == 0) [[unlikely]]
      rng_state = clock_seed() | 1;
    return rng_state;
  }
  int64_t noise_seed = 0;
  uint32_t depth = 0;

  XError err;
  ScriptHost* host = nullptr;

  // Frames of more than kInlineSlots slots.
  SlotStack frame_slots;
  // Item lists of GRABs that ended, kept empty for the next: a GRAB over a
  // list copies its items without allocating once a list as long was grabbed
  // before. Bounded in lists and in items per list.
  static constexpr size_t kSpareItemLists = 16, kSpareItems = 4096;
  std::vector<std::vector<XValue>> spare_items;
  std::vector<XValue> take_items() {
    if (spare_items.empty()) return {};
    std::vector<XValue> v = std::move(spare_items.back());
    spare_items.pop_back();
    return v;
  }
  void give_items(std::vector<XValue>&& v) {
    v.clear();
    if (v.capacity() != 0 && v.capacity() <= kSpareItems && spare_items.size() < kSpareItemLists)
      spare_items.push_back(std::move(v));
  }
  Ref<XString> intern(std::string_view text) { return code().intern(text); }
  // Short texts joined at run time, by their hash: a join that makes the
  // text of one still here shares it, so that no text is made, its hash is
  // known and the tables that hold it as a key find it by identity. A key
  // made again and again (`name + ":" + n`) costs what a literal does. Held
  // here, a text of the cache is never changed in place; made on first use.
  // Sets of a few ways: a text still held elsewhere (a table's key) is not
  // pushed out by texts only the cache holds, so its bytes made again find
  // that very text and the table finds it by identity. The cache starts
  // small and doubles, up to kMadeTexts, when a set's texts are all held
  // elsewhere and one of them was made again: its size follows the texts
  // the script keeps making, not all it keeps.
  static constexpr size_t kMadeTexts = 4096, kMadeFirst = 64, kMadeWays = 4, kMadeTextBytes = 40;
  // Sixteen bytes, a set of four in one cache line: a look-up reads that
  // line and the text it finds.
  struct MadeText {
    uint32_t tag = 0;    // the high half of the text's hash (the low half picks the set)
    bool again = false;  // made again since it came in
    Ref<XString> text;
  };
  struct alignas(64) MadeSet {
    MadeText way[kMadeWays];
  };
  std::unique_ptr<MadeSet[]> made_texts;
  size_t made_size = 0;    // texts the sets have room for
  uint32_t made_turn = 0;  // the way given up when every way is held elsewhere
  MadeText* made_set(size_t hash) { return made_texts[hash & (made_size / kMadeWays - 1)].way; }
  static uint32_t made_tag(size_t hash) { return uint32_t(uint64_t(hash) >> 32); }
  [[gnu::cold]] void grow_made_texts();
  XValue made_text(std::string&& text);
  // The same for bytes that are no string yet: one is made only for a text
  // not found among the made ones.
  XValue made_text(std::string_view text);
  XValue made_short(std::string_view text, std::string* own);
  // Upper, Lower or Trim of the text `r`, as value_method makes it, except
  // that a short one is a made text: the same few made again and again
  // (`side.Upper()`, `key.Lower()`) allocate nothing. For a text that
  // ascii_case_made, tried first, did not take.
  XTextResult text_made_by(const XValue& r, MethodId id, std::string_view name, std::span<XValue> args);
  // Its Upper or Lower of a short ASCII text into `out`; false, with nothing
  // done, for any other.
  bool ascii_case_made(const XValue& r, MethodId id, XValue& out);
  // The texts of one ASCII character, each made once (from `texts`): reading
  // a text by position makes no new text for them. Made on first use: most
  // scripts never read one, and a scene has an interpreter per script.
  std::unique_ptr<Ref<XString>[]> ascii_texts;
  XValue character_text(std::string_view c) {
    if (c.size() == 1 && static_cast<unsigned char>(c[0]) < 128) {
      if (!ascii_texts) ascii_texts = std::make_unique<Ref<XString>[]>(128);
      Ref<XString>& t = ascii_texts[static_cast<unsigned char>(c[0])];
      if (!t) t = intern(c);
      return XValue::string(t);
    }
    return XValue::string(c);
  }

  // The step counter that text made of values counts against.
  StepMeter meter() { return {&steps, step_budget}; }
  // A value as the text of an OBJECT key, counted against the budget.
  bool key_text(const XValue& v, uint32_t line, std::string& out);

  // ---- failures ----
  // Cold: a branch to a failure is taken at most once a run, so callers keep
  // it out of their hot paths.
  [[gnu::cold]] bool fail(uint32_t line, std::string message);
  [[gnu::cold]] bool fail(XError e);
  [[gnu::cold]] bool fail_budget(uint32_t line);
  [[gnu::cold]] bool fail_recursion(uint32_t line);
  // Where a collection is due: collects cycles, then fails at `line` when the
  // scripts' values still hold more than their limit.
  bool safe_point(uint32_t line);

  // ---- names and code ----
  GlobalSlot* global_slot(std::string_view name) { return &globals.at(code().global(name)); }
  // The global of that name when it is defined, else null.
  const GlobalSlot* defined_global(std::string_view name) const;
  const Fn* compiled(const std::shared_ptr<const FunctionDecl>& decl);
  // The compiled body of a function value, cached in the value.
  const Fn* compiled(const XFunction& f) {
    if (f.compiled_owner == code_id) return static_cast<const Fn*>(f.compiled);
    return compile_value(f);
  }
  const Fn* compile_value(const XFunction& f);
  // The top level of `program`, compiled once for its serial.
  const Fn& compiled_top(const Program& program, std::unique_ptr<Fn>& own);
  const ClassInits& class_inits(const std::shared_ptr<const ClassDecl>& decl);
  const ClassPlan& class_plan(const Class& cls);

  // ---- evaluation (eval.cpp) ----
  // Constants and locals are read in line; everything else goes to its handler.
  bool eval(const Node* n, Frame& f, XValue& out);
  bool eval_chain(const Node* n, Frame& f, XValue& out);
  // One link of a chain applied to its evaluated left side or receiver.
  bool apply_link(const Node* n, XValue& left, Frame& f, XValue& out);
  [[gnu::hot]] bool binary_values(const Node* n, const XValue* lp, const XValue* rp, XValue& l, XValue& r, XValue& out);
  [[gnu::hot]] bool call_member_on(const Node* n, XValue& recv, Frame& f, XValue& out);
  bool call_value(const Node* n, XValue& callee, Frame& f, XValue& out);
  bool index_value(const Node* n, const XValue& t, const XValue& i, XValue& out);
  bool member_of(const Node* n, XValue& t, XValue& out);
  // A local or constant in place, else the value evaluated into `tmp`; null on failure.
  const XValue* operand(const Node* n, Frame& f, XValue& tmp);
  // The truth value of a condition.
  bool truth(const Node* n, Frame& f, bool& out) { return n->tr(*this, n, f, out); }
  bool assign(const Target* t, XValue v, uint32_t line, Frame& f);
  // Stores into the field at slot `at` of `inst` as a member assignment does:
  // tested against the slot's declared type, converted where it says so.
  bool store_field(Instance& inst, size_t at, XValue v, std::string_view name, uint32_t line);
  // Evaluates argument nodes into `out` (appended).
  bool eval_args(const std::vector<Node*>& nodes, Frame& f, std::vector<XValue>& out);
  bool eval_args(const std::vector<Node*>& nodes, Frame& f, ArgBuf& out);

  // ---- statements (exec.cpp) ----
  // Counts the step and runs the statement's handler.
  Flow exec(const SNode* s, Frame& f, XValue& give);
  Flow append_chain(const SNode* s, Frame& f);
  [[gnu::hot]] Flow exec_rest(const SNode* s, Frame& f, XValue& give);
  [[gnu::cold]] Flow exec_once(const SNode* s, Frame& f);
  Flow run_block(const SBlock* b, Frame& f, XValue& give);
  // Counts one round of a LOOP or GRAB at `line` and collects cycles when due;
  // false when the budget ran out.
  bool count_round(uint32_t line);
  bool run_program(const Program& p);
  bool grab_items(const XValue& source, uint32_t line, CoEntry& e);

  // ---- calls and classes (calls.cpp) ----
  // Calls with arguments already in place; `slots` holds fn.nslots values.
  bool call_prepared(const Fn& fn, Instance* self, XValue* slots, size_t nargs, uint32_t line, XValue& out);
  bool run_body(const Fn& fn, Instance* self, XValue* slots, XValue& out);
  // Evaluates the value of a GIVE (see place_given).
  bool eval_given(const Node* e, Frame& f, XValue& give);
  // The checks of a call whose arguments are made, before its body runs.
  bool ready_to_run(const Fn& fn, XValue* slots, size_t nargs, uint32_t line, bool convert);
  bool check_params(const Fn& fn, XValue* slots, size_t nargs);
  // check_params from argument `from` on, those before it taken.
  bool check_params_from(const Fn& fn, XValue* slots, size_t nargs, size_t from);
  bool finish_call(const Fn& fn, Flow fl, XValue& give, XValue& out);
  bool finish_call_rest(const Fn& fn, Flow fl, XValue& give, XValue& out);
  bool call_user_function(const Fn& fn, Instance* self, std::span<XValue> args, uint32_t line, XValue& out);
  // Evaluates the argument nodes straight into the callee's frame.
  // `site` is the call: its argument nodes, its line and its record of them.
  bool call_with_nodes(const Fn& fn, Instance* self, const Node* site, Frame& f, XValue& out);
  // N: the number of argument nodes when the call site knows it, else kAnyArgs.
  template <size_t N = kAnyArgs>
  bool call_nodes_inline(const Fn& fn, Instance* self, const Node* site, Frame& f, XValue& out);
  bool make_arg(const Node* e, Frame& f, XValue* at, bool plain, uint32_t accept, const Ref<Class>& taken,
                size_t& made, bool& convert);
  template <size_t... I>
  bool make_args(Node* const* a, Frame& f, XValue* sl, uint32_t plain, const uint32_t* accept,
                 const Ref<Class>* taken, size_t& made, bool& convert, std::index_sequence<I...>);
  // Fills the site's record of its arguments for `fn` (see Node::args_plain).
  uint32_t plan_args(const Node* site, const Fn& fn);
  bool call_with_nodes_slow(const Fn& fn, Instance* self, const Node* site, Frame& f, XValue& out);
  bool instantiate(const Ref<Class>& cls, std::span<XValue> args, uint32_t line, XValue& out);
  bool make_instance(const Ref<Class>& cls, const ClassPlan& plan, Ref<Instance>& inst);
  // `NEW C(...)`: the arguments made in the constructor's frame.
  bool instantiate_with_nodes(const Ref<Class>& cls, const Node* site, Frame& f, XValue& out);
  bool lookup_class(std::string_view name, uint32_t line, Ref<Class>& out);
  bool resolve_class(const std::string& name, std::vector<std::string>& building, Ref<Class>& out);
  bool declare_global(GlobalSlot* g, const TypeSpec& type, XValue v);
  XValue bound_method(Instance* self, const Fn& fn);
  // The Fn of a method found on the class chain, or null.
  const FunctionDecl* find_method(const Class* cls, std::string_view name, std::shared_ptr<const FunctionDecl>* ref);
  // What `name` (interned in this code) is on `cls`, as find_method and
  // Class::field_position give it.
  const ClassMember& class_member(const Class& cls, const XString& name) {
    if (cls.members_owner == code_id) [[likely]]
      if (const ClassMember* m = cls.members.find(&name)) return *m;
    return add_class_member(cls, name);
  }
  const ClassMember& add_class_member(const Class& cls, const XString& name);
  void fill_cache(MemberCache& c, const Class* cls, const XString& name);
  // fill_cache for a class the site does not keep: the name looked up in it.
  [[gnu::cold]] __attribute__((noinline)) void look_up_member(MemberCache& c, const Class* cls, const XString& name);

  // ---- built-ins (builtins.cpp) ----
  bool invoke_value(const XValue& callee, std::span<XValue> args, uint32_t line, XValue& out);
  bool invoke_member(const XValue& receiver, const Node* site, std::string_view name, std::span<XValue> args,
                     uint32_t line, XValue& out);
  bool call_math(MathId id, std::string_view name, std::span<XValue> args, uint32_t line, XValue& out);
  double next_random();
  // A seed from the wall clock, never 0 once ORed with 1.
  static uint64_t clock_seed();

  // ---- coroutines (coroutine.cpp) ----
  bool resume(CoroutineState& co, ResumeOutcome& out);
};


// Set in the accept_mask of FLOAT, which stores an INTEGER as its float.
inline constexpr uint32_t kIntoFloat = 1u << 31;

// Kinds a declared type takes as they are, one bit per XKind: a class name
// takes only NULL so (an instance needs its class tested), VOID nothing;
// FLOAT has kIntoFloat too.
inline uint32_t accept_mask(const TypeSpec& t) {
  auto bit = [](XKind k) { return 1u << uint32_t(k); };
  switch (t.kind) {
    case TypeKind::Any: return 0xFFFFu;
    case TypeKind::String: return bit(XKind::String);
    case TypeKind::Integer: return bit(XKind::Integer);
    case TypeKind::Float: return bit(XKind::Float) | kIntoFloat;
    case TypeKind::Bool: return bit(XKind::Bool);
    case TypeKind::Index: return bit(XKind::Index) | bit(XKind::Null);
    case TypeKind::Object: return bit(XKind::Object) | bit(XKind::Null);
    case TypeKind::Vector: return bit(XKind::Vector);
    case TypeKind::Class: return bit(XKind::Null);
    default: return 0;
  }
}
// The kind a local of this type always holds when it is of one word's kind
// (no VECTOR, nothing on the heap), else Null.
inline XKind word_kind_of(const TypeSpec& t) {
  switch (t.kind) {
    case TypeKind::Integer: return XKind::Integer;
    case TypeKind::Float: return XKind::Float;
    case TypeKind::Bool: return XKind::Bool;
    default: return XKind::Null;
  }
}
// Whether a local of this type can hold a value that owns a heap object.
inline bool may_hold_heap(const TypeSpec& t) {
  switch (t.kind) {
    case TypeKind::Integer:
    case TypeKind::Float:
    case TypeKind::Bool:
    case TypeKind::Vector: return false;
    default: return true;
  }
}
// What ANY takes: every kind (an OBJECT's entries have no declared type).
inline constexpr uint32_t kAcceptAll = 0xFFFFu;
inline bool accepts(uint32_t mask, XKind k) { return (mask >> uint32_t(k)) & 1u; }
inline bool accepts(uint32_t mask, const XValue& v) { return accepts(mask, v.kind()); }

// Whether `v`, stored where a type of kinds `accept` is declared, is stored
// as its float: an INTEGER into a FLOAT, as check_declared_type makes it.
[[gnu::always_inline]] inline bool widens_into_float(uint32_t accept, const XValue& v) {
  return (accept & kIntoFloat) && v.is(XKind::Integer);
}
// accept_mask of the declared type of the field `slot` that `t` stores into.
// Only reached once cached_field found the slot: the cache holds the
// instance's class, whose declarations hold the field's type.
[[gnu::cold]] __attribute__((noinline)) inline void learn_field_type(const Target* t, const FieldSlot* slot) {
  const TypeSpec& type = *slot->type;
  t->field_type = &type;
  t->field_owner = Ref<Class>::share(const_cast<Class*>(t->cache.cls));
  t->field_accept = accept_mask(type);
  t->field_taken = {};
}
[[gnu::always_inline]] inline uint32_t field_accept(const Target* t, const FieldSlot* slot) {
  if (t->field_type != slot->type) [[unlikely]] learn_field_type(t, slot);
  return t->field_accept;
}
// Whether the field `t` stores into, its field_accept `takes`, takes `v` as
// it is: by its kind or as an instance of the class it last took.
[[gnu::always_inline]] inline bool field_takes(const Target* t, uint32_t takes, const XValue& v) {
  return accepts(takes, v) || (v.is(XKind::Instance) && v.as_instance().cls.get() == t->field_taken.get());
}
// After type_accepts_as_is took `v` for that field: an instance's class is taken from now on.
inline void field_took(const Target* t, const XValue& v) {
  if (v.is(XKind::Instance)) t->field_taken = v.as_instance().cls;
}
// Whether parameter `i` of `fn` takes `v` as it is: by its kind, or as an
// instance of the class it last took.
inline bool takes_param(const Fn& fn, size_t i, const XValue& v) {
  return accepts(fn.param_accept[i], v) ||
         (v.is(XKind::Instance) && v.as_instance().cls.get() == fn.param_taken[i].get());
}

// Fast acceptance test: true when check_declared_type would pass `v`
// unchanged, so the call can be skipped.
// Whether `inst` is of the class `t` names or of one riding it. Names of one
// file are one shared text, so the class is recognised by pointer.
[[gnu::always_inline]] inline bool instance_of_type(const TypeSpec& t, const Instance& inst) {
  for (const Class* c = inst.cls.get(); c; c = c->parent.get())
    if (c->decl->name.same(t.class_name)) return true;
  return false;
}

inline bool type_accepts_as_is(const TypeSpec& t, const XValue& v) {
  switch (t.kind) {
    case TypeKind::Any: return true;
    case TypeKind::String: return v.is(XKind::String);
    case TypeKind::Integer: return v.is(XKind::Integer);
    case TypeKind::Float: return v.is(XKind::Float);
    case TypeKind::Bool: return v.is(XKind::Bool);
    case TypeKind::Index: return v.is(XKind::Index) || v.is_null();
    case TypeKind::Object: return v.is(XKind::Object) || v.is_null();
    case TypeKind::Vector: return v.is(XKind::Vector);
    case TypeKind::Class: {
      // Anything but NULL and an instance of the class takes the full check.
      if (v.is_null()) return true;
      return v.is(XKind::Instance) && instance_of_type(t, v.as_instance());
    }
    default: return false;
  }
}

__attribute__((noinline)) inline bool local_takes_slow(const SNode* st, const TypeSpec& type, const XValue& v) {
  if (!type_accepts_as_is(type, v)) return false;
  if (v.is(XKind::Instance)) st->accepted = v.as_instance().cls;
  return true;
}

// Whether a local whose declared type takes the kinds `accept` is of a plain
// kind (see may_hold_heap): its slot never holds a value that owns a heap
// object. (A VOID local, which takes no kind, is never stored into.)
[[gnu::always_inline]] inline bool plain_local(uint32_t accept) {
  // kIntoFloat marks how an INTEGER is stored, not a kind held.
  constexpr uint32_t plain = 1u << uint32_t(XKind::Integer) | 1u << uint32_t(XKind::Float) |
                             1u << uint32_t(XKind::Bool) | 1u << uint32_t(XKind::Vector) | kIntoFloat;
  return (accept & ~plain) == 0;
}

// Stores `v`, which the declared type of a local (its kinds `accept`) took
// as it is, into the local's slot: a plain local's value is copied over with
// nothing to take or let go.
template <class V>
[[gnu::always_inline]] inline void store_taken(XValue& slot, uint32_t accept, V&& v) {
  if (plain_local(accept)) slot.copy_plain(v);
  else slot = std::forward<V>(v);
}

// `v` into the global `g` a name target stores into (see global_target)
// when its declared type takes it as it is, an INTEGER into a FLOAT as its
// float; false, with `v` untouched, for anything else.
template <class V>
[[gnu::always_inline]] inline bool store_in_global(GlobalSlot* g, V&& v) {
  if (accepts(g->accept, v)) [[likely]] {
    g->place() = std::forward<V>(v);
    return true;
  }
  if (!widens_into_float(g->accept, v)) return false;
  g->place().set_number(double(v.as_int()));
  return true;
}

// Whether the declared type of the local that `st` declares or stores into
// (its kinds `accept`, its type `type`) takes `v` as it is, as
// type_accepts_as_is; an instance of the class last taken is taken at once.
[[gnu::always_inline]] inline bool local_takes(const SNode* st, uint32_t accept, const TypeSpec& type,
                                               const XValue& v) {
  if (accepts(accept, v)) return true;
  if (v.is(XKind::Instance) && v.as_instance().cls.get() == st->accepted.get()) return true;
  return local_takes_slow(st, type, v);
}

// Integer and float arithmetic and comparisons that need no error path.
[[gnu::always_inline]] inline bool int_fast(BinaryOp op, int64_t a, int64_t b, XValue& out) {
  uint64_t ua = uint64_t(a), ub = uint64_t(b);
  switch (op) {
    case BinaryOp::Add: out.set_integer(int64_t(ua + ub)); return true;
    case BinaryOp::Subtract: out.set_integer(int64_t(ua - ub)); return true;
    case BinaryOp::Multiply: out.set_integer(int64_t(ua * ub)); return true;
    // Division by zero is an error, left to the full path; -1 is spelled out
    // so that the lowest value divided by it wraps instead of trapping.
    case BinaryOp::Divide:
      if (b == 0) return false;
      out.set_integer(b == -1 ? int64_t(0 - ua) : a / b);
      return true;
    case BinaryOp::Modulo:
      if (b == 0) return false;
      out.set_integer(b == -1 ? 0 : a % b);
      return true;
    case BinaryOp::Less: out.set_boolean(a < b); return true;
    case BinaryOp::Greater: out.set_boolean(a > b); return true;
    case BinaryOp::LessEqual: out.set_boolean(a <= b); return true;
    case BinaryOp::GreaterEqual: out.set_boolean(a >= b); return true;
    // Equality of numbers is decided on their float values (2^53 + 1 equals 2^53).
    case BinaryOp::Equal: out.set_boolean(double(a) == double(b)); return true;
    case BinaryOp::NotEqual: out.set_boolean(double(a) != double(b)); return true;
    default: return false;
  }
}

[[gnu::always_inline]] inline bool float_fast(BinaryOp op, double a, double b, XValue& out) {
  switch (op) {
    case BinaryOp::Add: out.set_number(a + b); return true;
    case BinaryOp::Subtract: out.set_number(a - b); return true;
    case BinaryOp::Multiply: out.set_number(a * b); return true;
    case BinaryOp::Divide: out.set_number(a / b); return true;
    case BinaryOp::Less: out.set_boolean(a < b); return true;
    case BinaryOp::Greater: out.set_boolean(a > b); return true;
    case BinaryOp::LessEqual: out.set_boolean(a <= b); return true;
    case BinaryOp::GreaterEqual: out.set_boolean(a >= b); return true;
    case BinaryOp::Equal: out.set_boolean(a == b); return true;
    case BinaryOp::NotEqual: out.set_boolean(a != b); return true;
    default: return false;
  }
}

// A comparison of two texts where it costs no step (the shorter one under a
// step's bytes); false for other operators and longer texts, which the
// general path charges for.
inline bool text_fast(BinaryOp op, const XString& a, const XString& b, bool& out) {
  if (std::min(a.text.size(), b.text.size()) >= kTextBytesPerStep) return false;
  switch (op) {
    case BinaryOp::Equal: out = same_text(a, b); return true;
    case BinaryOp::NotEqual: out = !same_text(a, b); return true;
    case BinaryOp::Less: out = a.text.compare(b.text) < 0; return true;
    case BinaryOp::Greater: out = a.text.compare(b.text) > 0; return true;
    case BinaryOp::LessEqual: out = a.text.compare(b.text) <= 0; return true;
    case BinaryOp::GreaterEqual: out = a.text.compare(b.text) >= 0; return true;
    default: return false;
  }
}

// ---- the short paths taken at every node ----

// Whether `n` is a local or a constant: read in place, it runs nothing and
// cannot fail.
[[gnu::always_inline]] inline bool local_or_const(const Node* n) { return n->op == Op::Local || n->op == Op::Const; }

// A local or constant in place, else null (nothing is evaluated).
[[gnu::always_inline]] inline const XValue* in_place(const Node* n, Frame& f) {
  if (n->op == Op::Local) return &f.slots[n->slot];
  if (n->op == Op::Const) return &n->value;
  return nullptr;
}

// The member `n` (`local.F`) names when its site already knows where it lies:
// a field of an instance of the class its cache was filled for, or an entry of
// an OBJECT of the layout its site last met; null for anything else. It calls
// nothing, so a handler whose fast path is this alone needs no machine frame.
[[gnu::always_inline]] inline const XValue* known_member(const Node* n, Frame& f) {
  const XValue& t = f.slots[n->sa];
  if (t.is(XKind::Instance)) {
    const Instance& inst = t.as_instance();
    const MemberCache& c = n->cache;
    return c.cls == inst.cls.get() && inst.has_slot(c.field) ? &inst.fields[size_t(c.field)].value : nullptr;
  }
  if (t.is(XKind::Object))
    if (XObject& obj = t.as_object(); obj.knows(n->cache.object)) return &obj.known_value(n->cache.object);
  return nullptr;
}

// A key read where it lies: a local, a constant, or a member of a local
// (`r.product`) whose site knows where it lies in the record or instance,
// which runs no code; null for anything else.
[[gnu::always_inline]] inline const XValue* known_key(const Node* k, Frame& f) {
  if (const XValue* p = in_place(k, f)) return p;
  if (k->op != Op::Member || k->long_chain || k->a->op != Op::Local) return nullptr;
  return known_member(k, f);
}

// A key new to `o` stored by `t` (`o[k]: v`): one written as a constant is a
// record's field as `o.k: v` is; any other makes `o` a table.
[[gnu::always_inline]] inline void add_at_index(XObject& o, const Target* t, Ref<XString>&& key, XValue&& v) {
  if (t->index->op == Op::Const)
    o.add(std::move(key), std::move(v));
  else
    o.add_keyed(std::move(key), std::move(v));
}

// `c[k]: v` stored where it lies: an item of a list in range, or an
// OBJECT's entry under a text key (the key object itself: looked up by its
// cached hash and, when new, shared as the key). False, with v untouched, for
// anything else, which assign stores or makes the error of.
[[gnu::always_inline]] inline bool store_at_index(const XValue& c, const XValue& k, const Target* t, XValue& v) {
  if (c.is(XKind::Index) && k.is(XKind::Integer)) {
    auto& items = c.as_list().items;
    const uint64_t i = uint64_t(k.as_int());  // a negative index is out of range here
    if (i >= items.size()) return false;
    items[size_t(i)] = std::move(v);
    return true;
  }
  if (!c.is(XKind::Object) || !k.is(XKind::String)) return false;
  XObject& o = c.as_object();
  if (ObjectEntry* e = o.find(*k.string_obj())) {
    e->value = std::move(v);
  } else {
    add_at_index(o, t, k.ref<XString>(), std::move(v));
  }
  return true;
}

// The item `l[i]` names, with l a local list and i a local or constant
// INTEGER in range; null for anything else (left to the node's handler,
// which reads the same item or makes the error).
[[gnu::always_inline]] inline const XValue* list_item_in_place(const Node* n, Frame& f) {
  const XValue& t = f.slots[n->sa];
  const XValue& i = n->arg_read == 1 ? f.slots[n->sb] : n->b->value;
  if (!t.is(XKind::Index) || !i.is(XKind::Integer)) return nullptr;
  const auto& items = t.as_list().items;
  const uint64_t k = uint64_t(i.as_int());
  return k < items.size() ? &items[size_t(k)] : nullptr;
}

// An argument read where it lies: a local, a constant, an item of a local
// list, or a member of a local its site already knows (known_member); null
// for anything else, which its handler evaluates (and makes the errors of).
// None of these runs code or counts a step.
[[gnu::always_inline]] inline const XValue* in_place_or_item(const Node* n, Frame& f) {
  if (n->op == Op::Local) return &f.slots[n->slot];
  if (n->op == Op::Const) return &n->value;
  if (n->op == Op::Index) [[unlikely]]
    return n->arg_read ? list_item_in_place(n, f) : nullptr;
  if (n->op == Op::Member) return n->arg_read ? known_member(n, f) : nullptr;
  return nullptr;
}

// The value a GIVE of the local or constant `e` hands back, made in `give`,
// which holds nothing to let go of. A GIVE ends its frame, so a local's heap
// value is taken from its slot rather than copied and let go of there.
[[gnu::always_inline]] inline void place_given(const Node* e, Frame& f, XValue& give) {
  if (e->op == Op::Local) {
    XValue& v = f.slots[e->slot];
    if (v.heap()) {
      new (&give) XValue(std::move(v));
      return;
    }
    new (&give) XValue(v);
    return;
  }
  new (&give) XValue(e->value);
}

// The same into a `give` that may hold a value; `e` may be any expression.
[[gnu::always_inline]] inline bool InterpreterState::eval_given(const Node* e, Frame& f, XValue& give) {
  if (e->op == Op::Local && f.slots[e->slot].heap()) {
    give = std::move(f.slots[e->slot]);
    return true;
  }
  return eval(e, f, give);
}

[[gnu::always_inline]] inline bool InterpreterState::eval(const Node* n, Frame& f, XValue& out) {
  if (n->op == Op::Local) {
    out = f.slots[n->slot];
    return true;
  }
  if (n->op == Op::Const) {
    out = n->value;
    return true;
  }
  return n->ev(*this, n, f, out);
}

[[gnu::always_inline]] inline Flow InterpreterState::exec(const SNode* s, Frame& f, XValue& give) {
  if (++steps > step_budget) [[unlikely]] {
    fail_budget(s->line);
    return Flow::Error;
  }
  return s->ex(*this, s, f, give);
}

[[gnu::always_inline]] inline bool InterpreterState::count_round(uint32_t line) {
  if (++steps > step_budget) [[unlikely]]
    return fail_budget(line);
  if (t_x_collection_due) [[unlikely]]
    return safe_point(line);
  return true;
}

[[gnu::always_inline]] inline Flow InterpreterState::run_block(const SBlock* b, Frame& f, XValue& give) {
  for (const SNode* s : b->run) {
    Flow fl = exec(s, f, give);
    if (fl != Flow::Normal) return fl;
  }
  return Flow::Normal;
}

}  // namespace zub::x
