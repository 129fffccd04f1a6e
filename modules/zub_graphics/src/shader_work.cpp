// Counting the driver's work in a SPIR-V module, over SPIRV-Tools' instruction parser.
#include "zub/graphics/shader_work.hpp"

#include <spirv-tools/libspirv.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

namespace zub::graphics {

namespace {

namespace op {
constexpr uint32_t TypeBool = 20, TypeInt = 21, TypeFloat = 22, TypeVector = 23, TypeMatrix = 24, TypeArray = 28,
                   TypeStruct = 30, TypePointer = 32, Constant = 43, ConstantComposite = 44, ConstantNull = 46,
                   SpecConstant = 50, SpecConstantComposite = 51, Function = 54, FunctionEnd = 56,
                   FunctionCall = 57, Variable = 59, ExtInst = 12, Label = 248, SelectionMerge = 247, Switch = 251, Store = 62, CopyMemory = 63, LoopMerge = 246,
                   Branch = 249, BranchConditional = 250, Load = 61, IAdd = 128, ISub = 130, IEqual = 170,
                   SLessThanEqual = 179, Phi = 245, AccessChain = 65, InBoundsAccessChain = 66, CopyObject = 83;
constexpr uint32_t storage_function = 7;
}

// Counts stop growing here, far above any limit and far below overflow.
constexpr uint64_t count_cap = uint64_t{1} << 52;
uint64_t add(uint64_t a, uint64_t b) { return std::min(a + b, count_cap); }
uint64_t times(uint64_t a, uint64_t b) { return a != 0 && b > count_cap / a ? count_cap : std::min(a * b, count_cap); }

constexpr uint64_t extended_instruction_work = 8;

// The driver's time grows with the square of the calls in one function (once inlined,
// each body's variables and blocks are walked for every other one; calls spread over
// many small functions cost little) and of the loads and stores of module variables
// (each is weighed against the others before any becomes a plain value): lavapipe took
// over 10 s for 8,000 calls of a one-line function from one function, as long for 4,000
// of one with a parameter, 12 s for 21,000 stores to a module variable. They count as
// their squares over these shares, on top of their instructions.
constexpr uint64_t call_square_share = 32;
constexpr uint64_t module_access_square_share = 4096;

// A block of a function: where it may go, the construct it heads and its own work.
struct Block {
  uint32_t label = 0;
  std::vector<uint32_t> next;   // successor labels
  uint32_t merge = 0;           // 0: no header
  uint32_t continue_label = 0;  // a loop header's continue target; 0: no loop header
  uint32_t order_depth = 0;     // constructs open where it stands in the file
  uint64_t work = 0;
  uint32_t condition = 0, if_true = 0, if_false = 0;  // its conditional branch, if it ends in one
};

constexpr uint32_t no_node = UINT32_MAX;

// A store through a function's own variable, and the block it stands in.
struct Store {
  uint32_t value;
  uint32_t block;
};

struct FunctionWork {
  uint64_t own = 0;
  uint64_t module_accesses = 0;       // loads and stores of module variables
  uint64_t before_blocks = 0;         // the function and its parameters
  std::vector<uint32_t> calls;        // callee ids, once per call
  std::vector<uint32_t> call_depths;  // the nesting of branches and loops at each call
  std::vector<uint64_t> call_rounds;  // the rounds the loops around each call make
  uint32_t depth = 0;                 // the deepest nesting in the function itself
  std::vector<uint32_t> open_merges;  // merge blocks of the constructs open here, in file order
  std::vector<Block> blocks;          // in file order; the first is the entry
  std::vector<uint32_t> call_blocks;  // the block of each call
  std::vector<uint64_t> block_rounds;  // how often each block runs per call of the function
  std::unordered_map<uint32_t, std::vector<Store>> stores;  // variable id -> stores through it
};

// Immediate dominators of a graph whose node 0 is the entry (Lengauer and Tarjan's
// simple form, without recursion, in O(n log n): a module's graph is outside input).
// Nodes the entry does not reach get none.
std::vector<uint32_t> immediate_dominators(const std::vector<std::vector<uint32_t>>& next) {
  const size_t n = next.size();
  std::vector<uint32_t> number(n, no_node), vertex, parent(n, no_node);
  std::vector<std::pair<uint32_t, size_t>> stack = {{0, 0}};
  number[0] = 0;
  vertex.push_back(0);
  while (!stack.empty()) {
    auto& [v, i] = stack.back();
    if (i == next[v].size()) {
      stack.pop_back();
      continue;
    }
    const uint32_t w = next[v][i++];
    if (number[w] != no_node) continue;
    number[w] = static_cast<uint32_t>(vertex.size());
    vertex.push_back(w);
    parent[w] = v;
    stack.push_back({w, 0});
  }
  std::vector<std::vector<uint32_t>> before(n);
  for (uint32_t v = 0; v < n; ++v)
    if (number[v] != no_node)
      for (uint32_t w : next[v]) before[w].push_back(v);
  // In preorder numbers from here on.
  const size_t reached = vertex.size();
  std::vector<uint32_t> semi(reached), label(reached), ancestor(reached, no_node), idom(reached, no_node);
  std::vector<std::vector<uint32_t>> bucket(reached);
  for (uint32_t i = 0; i < reached; ++i) semi[i] = label[i] = i;
  std::vector<uint32_t> path;
  auto eval = [&](uint32_t v) {
    if (ancestor[v] == no_node) return v;
    // Path compression: the ancestors nearest the root first.
    path.clear();
    for (uint32_t x = v; ancestor[ancestor[x]] != no_node; x = ancestor[x]) path.push_back(x);
    for (auto y = path.rbegin(); y != path.rend(); ++y) {
      const uint32_t a = ancestor[*y];
      if (semi[label[a]] < semi[label[*y]]) label[*y] = label[a];
      ancestor[*y] = ancestor[a];
    }
    return label[v];
  };
  for (uint32_t w = static_cast<uint32_t>(reached); w-- > 1;) {
    for (uint32_t v : before[vertex[w]]) {
      const uint32_t u = eval(number[v]);
      semi[w] = std::min(semi[w], semi[u]);
    }
    bucket[semi[w]].push_back(w);
    const uint32_t p = number[parent[vertex[w]]];
    ancestor[w] = p;
    for (uint32_t v : bucket[p]) {
      const uint32_t u = eval(v);
      idom[v] = semi[u] < semi[v] ? u : p;
    }
    bucket[p].clear();
  }
  for (uint32_t w = 1; w < reached; ++w)
    if (idom[w] != semi[w]) idom[w] = idom[idom[w]];
  std::vector<uint32_t> out(n, no_node);
  for (uint32_t w = 1; w < reached; ++w) out[vertex[w]] = vertex[idom[w]];
  return out;
}

// A function's blocks as the structured control flow arranges them: the dominator
// tree, each block's span in its preorder, and each block's nesting.
struct Shape {
  std::unordered_map<uint32_t, uint32_t> index;  // label -> block
  std::vector<std::vector<uint32_t>> children;   // in the dominator tree
  std::vector<uint32_t> first, last;             // preorder span of each block's subtree; no_node: not reached
  std::vector<uint32_t> depth;

  bool dominates(uint32_t a, uint32_t b) const {
    return first[a] != no_node && first[b] != no_node && first[a] <= first[b] && last[b] <= last[a];
  }
  uint32_t block_of(uint32_t label) const {
    auto found = index.find(label);
    return found == index.end() ? no_node : found->second;
  }
};

// The nesting of each block, from the structured control flow itself: a block lies in
// the construct of every header that dominates it unless that header's merge block
// dominates it too, wherever the blocks stand in the file. Blocks the entry never
// reaches keep the count of where they stand.
Shape function_shape(const std::vector<Block>& blocks) {
  Shape shape;
  const size_t n = blocks.size();
  for (uint32_t i = 0; i < n; ++i) shape.index.emplace(blocks[i].label, i);
  std::vector<std::vector<uint32_t>> next(n);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t label : blocks[i].next)
      if (uint32_t to = shape.block_of(label); to != no_node) next[i].push_back(to);
  shape.depth.resize(n);
  for (uint32_t i = 0; i < n; ++i) shape.depth[i] = blocks[i].order_depth;
  shape.first.assign(n, no_node);
  shape.last.assign(n, no_node);
  shape.children.resize(n);
  if (n == 0) return shape;
  const std::vector<uint32_t> idom = immediate_dominators(next);
  for (uint32_t i = 1; i < n; ++i)
    if (idom[i] != no_node) shape.children[idom[i]].push_back(i);
  // Down the dominator tree: a header opens its construct for everything below it, and
  // its merge block, met below it, closes it again.
  std::unordered_map<uint32_t, uint32_t> open_headers;  // merge label -> headers above declaring it
  uint32_t open = 0, order = 0;
  struct Visit {
    uint32_t block;
    size_t child;
    bool opened, closed;
  };
  std::vector<Visit> stack;
  auto enter = [&](uint32_t b) {
    Visit v{b, 0, false, false};
    if (auto m = open_headers.find(blocks[b].label); m != open_headers.end() && m->second > 0) {
      v.closed = true;
      open -= m->second;
    }
    if (blocks[b].merge) {
      v.opened = true;
      ++open_headers[blocks[b].merge];
      ++open;
    }
    shape.depth[b] = open;
    shape.first[b] = order++;
    stack.push_back(v);
  };
  enter(0);
  while (!stack.empty()) {
    Visit& v = stack.back();
    if (v.child < shape.children[v.block].size()) {
      enter(shape.children[v.block][v.child++]);
      continue;
    }
    const Visit done = v;
    stack.pop_back();
    shape.last[done.block] = order - 1;
    if (done.opened) {
      --open_headers[blocks[done.block].merge];
      --open;
    }
    if (done.closed) open += open_headers[blocks[done.block].label];
  }
  return shape;
}

// What the loop count reads back of a result: the instruction that made it and where.
struct Def {
  uint32_t opcode = 0;
  uint32_t a = 0, b = 0;  // its first two id operands; for a phi, where its pairs start and how many
  uint32_t function = 0;
  uint32_t block = no_node;
};

struct Walk {
  std::unordered_map<uint32_t, uint64_t> numbers;   // value type id -> numbers it holds
  std::unordered_set<uint32_t> arrayed;             // value types holding an array at some level
  std::unordered_map<uint32_t, uint32_t> pointee;   // pointer type id -> pointed-at type id
  std::unordered_map<uint32_t, uint64_t> integers;  // integer constant id -> value
  std::unordered_map<uint32_t, uint32_t> type_of;   // result id -> its type id
  std::map<uint32_t, FunctionWork> functions;
  // What loop counts are read from: 32-bit integer constants (never specialisation
  // constants, which the pipeline may change), the results of the instructions a loop
  // counter is made of, and the functions' own variables, with those whose pointer goes
  // anywhere but a load or a store (a call, a copy, an access chain).
  std::unordered_set<uint32_t> int32_types;
  std::unordered_map<uint32_t, uint32_t> int32_constants;  // id -> its word
  std::unordered_map<uint32_t, Def> defs;
  std::vector<uint32_t> phi_pairs;                          // value, parent label; for each phi's `Def`
  std::unordered_map<uint32_t, uint32_t> variables;         // function variable id -> its initializer, or 0
  std::unordered_set<uint32_t> escaped;
  std::unordered_set<uint32_t> module_pointers;  // module variables, and access chains into them
  uint64_t module_work = 0;  // module variables and constants, counted once
  std::optional<uint32_t> function;
  std::string refusal;

  uint64_t numbers_of(uint32_t type) const {
    auto found = numbers.find(type);
    return found == numbers.end() ? 0 : found->second;
  }
  uint64_t pointee_numbers(uint32_t pointer_type) const {
    auto found = pointee.find(pointer_type);
    return found == pointee.end() ? 0 : numbers_of(found->second);
  }
  // A variable holding an array costs the driver in proportion to the square of its numbers (an
  // element indexed at run time is chosen among all of them, per access and per store).
  uint64_t variable_work(uint32_t pointer_type) const {
    auto found = pointee.find(pointer_type);
    if (found == pointee.end()) return 1;
    uint64_t n = numbers_of(found->second);
    return std::max<uint64_t>(1, arrayed.contains(found->second) ? times(n, n) / 4 : n);
  }

  spv_result_t value_type(uint32_t id, uint64_t n) {
    numbers[id] = n;
    if (n <= shader_value_limit) return SPV_SUCCESS;
    refusal = fmt::format("it holds a value of {} numbers, over the limit of {}", n, shader_value_limit);
    return SPV_ERROR_INVALID_BINARY;
  }

  // Inside a function: the results a loop count may read, the function's variables, and
  // every use of a variable's pointer other than loading or storing through it.
  void remember(const spv_parsed_instruction_t& inst, uint32_t block) {
    const uint32_t* w = inst.words;
    for (uint16_t i = 0; i < inst.num_operands; ++i) {
      if (inst.operands[i].type != SPV_OPERAND_TYPE_ID) continue;
      const uint32_t id = w[inst.operands[i].offset];
      const bool through = (inst.opcode == op::Load && i == 2) || (inst.opcode == op::Store && i == 0);
      if (!through && variables.contains(id)) escaped.insert(id);
    }
    Def def{inst.opcode, 0, 0, *function, block};
    switch (inst.opcode) {
      case op::Variable:
        if (inst.num_words > 3 && w[3] == op::storage_function) variables[w[2]] = inst.num_words > 4 ? w[4] : 0;
        return;
      case op::Load:
        if (inst.num_words < 4) return;
        def.a = w[3];
        break;
      case op::Phi:
        if (inst.num_words < 3) return;
        def.a = static_cast<uint32_t>(phi_pairs.size());
        def.b = (inst.num_words - 3) / 2;
        phi_pairs.insert(phi_pairs.end(), w + 3, w + 3 + 2 * def.b);
        break;
      default:
        const bool arithmetic = inst.opcode == op::IAdd || inst.opcode == op::ISub;
        const bool comparison = inst.opcode >= op::IEqual && inst.opcode <= op::SLessThanEqual;
        if (!(arithmetic || comparison) || inst.num_words < 5) return;
        def.a = w[3];
        def.b = w[4];
        break;
    }
    defs[inst.result_id] = def;
  }

  spv_result_t take(const spv_parsed_instruction_t& inst) {
    const uint32_t* w = inst.words;
    if (inst.result_id && inst.type_id) type_of[inst.result_id] = inst.type_id;
    switch (inst.opcode) {
      case op::TypeInt:
        if (inst.num_words > 2 && w[2] == 32) int32_types.insert(w[1]);
        return value_type(w[1], 1);
      case op::TypeBool:
      case op::TypeFloat: return value_type(w[1], 1);
      case op::TypeVector:
      case op::TypeMatrix: return value_type(w[1], times(numbers_of(w[2]), w[3]));
      case op::TypeArray: {
        auto length = integers.find(w[3]);
        if (length == integers.end()) {
          refusal = "it holds an array whose length is not a plain constant";
          return SPV_ERROR_INVALID_BINARY;
        }
        arrayed.insert(w[1]);
        return value_type(w[1], times(numbers_of(w[2]), length->second));
      }
      case op::TypeStruct: {
        uint64_t n = 0;
        for (uint16_t i = 2; i < inst.num_words; ++i) {
          n = add(n, numbers_of(w[i]));
          if (arrayed.contains(w[i])) arrayed.insert(w[1]);
        }
        return value_type(w[1], n);
      }
      case op::TypePointer: pointee[w[1]] = w[3]; return SPV_SUCCESS;
      case op::Constant:
      case op::SpecConstant:
        if (inst.num_words == 4) integers[w[2]] = w[3];
        else if (inst.num_words == 5) integers[w[2]] = std::min(w[3] | (uint64_t{w[4]} << 32), count_cap);
        if (inst.num_words == 4 && inst.opcode == op::Constant && int32_types.contains(w[1])) int32_constants[w[2]] = w[3];
        break;
      case op::Function: function = w[2]; functions[w[2]]; return SPV_SUCCESS;
      case op::FunctionEnd: function.reset(); return SPV_SUCCESS;
      default: break;
    }
    uint64_t work = 1;
    if (inst.type_id) work = std::max(work, numbers_of(inst.type_id));
    if (inst.opcode == op::Variable) work = variable_work(inst.type_id);
    if (inst.opcode == op::Store && inst.num_words > 2) work = std::max(work, numbers_of(type_of[w[2]]));
    if (inst.opcode == op::CopyMemory && inst.num_words > 1) work = std::max(work, pointee_numbers(type_of[w[1]]));
    // Extended instructions (sin, pow, atan...) become series of instructions in the driver.
    if (inst.opcode == op::ExtInst) work = times(work, extended_instruction_work);
    work = std::max<uint64_t>(work, inst.num_words / 4);  // long operand lists: switches, phis
    // Drivers turn a switch into a chain of tests, in more than linear time over its cases.
    if (inst.opcode == op::Switch && inst.num_words > 3) {
      uint64_t cases = (inst.num_words - 3) / 2;
      work = std::max(work, times(cases, cases) / 256);
    }
    if (!function) {
      if (inst.opcode == op::Variable && inst.num_words > 2) module_pointers.insert(w[2]);
      bool counted = inst.opcode == op::Variable || inst.opcode == op::ConstantComposite ||
                     inst.opcode == op::SpecConstantComposite || inst.opcode == op::ConstantNull;
      if (counted) module_work = add(module_work, work);
      return SPV_SUCCESS;
    }
    FunctionWork& f = functions[*function];
    f.own = add(f.own, work);
    const bool chain = inst.opcode == op::AccessChain || inst.opcode == op::InBoundsAccessChain ||
                       inst.opcode == op::CopyObject;
    if (chain && inst.num_words > 3 && module_pointers.contains(w[3])) module_pointers.insert(w[2]);
    if ((inst.opcode == op::Load && inst.num_words > 3 && module_pointers.contains(w[3])) ||
        (inst.opcode == op::Store && inst.num_words > 2 && module_pointers.contains(w[1])) ||
        (inst.opcode == op::CopyMemory && inst.num_words > 2 &&
         (module_pointers.contains(w[1]) || module_pointers.contains(w[2]))))
      f.module_accesses = add(f.module_accesses, 1);
    if (inst.opcode == op::Label && inst.num_words > 1) {
      // In file order, a construct is open from its header's merge instruction to its
      // merge block's label: the count kept for blocks the entry never reaches.
      auto open = std::find(f.open_merges.begin(), f.open_merges.end(), w[1]);
      f.open_merges.erase(open, f.open_merges.end());
      f.blocks.push_back({.label = w[1], .order_depth = static_cast<uint32_t>(f.open_merges.size())});
    }
    const uint32_t at = f.blocks.empty() ? no_node : static_cast<uint32_t>(f.blocks.size() - 1);
    remember(inst, at);
    if (inst.opcode == op::Label) return SPV_SUCCESS;
    if (inst.opcode == op::FunctionCall && inst.num_words > 3) {
      f.calls.push_back(w[3]);
      f.call_blocks.push_back(at);
    }
    if (at == no_node) {  // code before any block: the function and its parameters
      f.before_blocks = add(f.before_blocks, work);
      return SPV_SUCCESS;
    }
    Block& block = f.blocks.back();
    block.work = add(block.work, work);
    if (inst.opcode == op::Store && inst.num_words > 2 && variables.contains(w[1]))
      f.stores[w[1]].push_back({w[2], at});
    if ((inst.opcode == op::SelectionMerge || inst.opcode == op::LoopMerge) && inst.num_words > 1) {
      block.merge = w[1];
      f.open_merges.push_back(w[1]);
      block.order_depth = std::max(block.order_depth, static_cast<uint32_t>(f.open_merges.size()));
    }
    if (inst.opcode == op::LoopMerge && inst.num_words > 2) block.continue_label = w[2];
    if (inst.opcode == op::Branch && inst.num_words > 1) block.next.push_back(w[1]);
    if (inst.opcode == op::BranchConditional && inst.num_words > 3) {
      block.next.insert(block.next.end(), {w[2], w[3]});
      block.condition = w[1];
      block.if_true = w[2];
      block.if_false = w[3];
    }
    if (inst.opcode == op::Switch)
      for (uint16_t i = 1; i < inst.num_operands; ++i)
        if (inst.operands[i].type == SPV_OPERAND_TYPE_ID) block.next.push_back(w[inst.operands[i].offset]);
    return SPV_SUCCESS;
  }
};

// Rounds of the loop headed by block `h`: its static count where its exit test reads a
// counter that starts from constants and steps by a constant once a round, the device's
// cap otherwise. A counter is a phi of the header, or a variable of the function that
// only loads and stores reach, stored once in the loop (as `i = i + step`, in a block
// every round that goes on runs once) and only with constants outside it, one of them on
// every way in.
// Breaks and returns only end a loop sooner, so the count bounds every run of it.
class LoopCount {
 public:
  LoopCount(const Walk& walk, const FunctionWork& f, const Shape& shape, uint32_t function)
      : walk_(walk), f_(f), shape_(shape), function_(function) {}

  uint64_t rounds(uint32_t h) const {
    const Block& header = f_.blocks[h];
    const uint32_t merge = shape_.block_of(header.merge), cont = shape_.block_of(header.continue_label);
    // The exit test: in the header, or in the one block the header always goes on to.
    uint32_t test = h;
    if (!header.condition && header.next.size() == 1) test = shape_.block_of(header.next[0]);
    if (test == no_node || cont == no_node || !f_.blocks[test].condition) return device_loop_rounds;
    const Block& t = f_.blocks[test];
    if ((t.if_true == header.merge) == (t.if_false == header.merge)) return device_loop_rounds;
    const bool stay_when = t.if_false == header.merge;
    const Def* cmp = def(t.condition);
    if (!cmp || cmp->opcode < op::IEqual || cmp->opcode > op::SLessThanEqual) return device_loop_rounds;
    // The counter on the left, the constant bound on the right.
    uint32_t opcode = cmp->opcode, counter = cmp->a;
    auto bound = constant(cmp->b);
    if (!bound) {
      bound = constant(cmp->a);
      counter = cmp->b;
      opcode = mirrored(opcode);
    }
    if (!bound) return device_loop_rounds;
    std::optional<Counter> c = phi_counter(counter, h);
    if (!c) c = variable_counter(counter, h, test, cont, merge);
    if (!c) return device_loop_rounds;
    if (!stay_when) opcode = negated(opcode);
    // Unsigned comparisons are 172, 174, 176 and 178; equality is counted as signed.
    const bool is_signed = opcode - op::IEqual < 2 || (opcode - op::IEqual) % 2 == 1;
    uint64_t most = 0;
    for (uint32_t start : c->starts) {
      auto r = rounds_from(value(start, is_signed), value(*bound, is_signed), as_signed(c->step), opcode, is_signed);
      if (!r) return device_loop_rounds;
      most = std::max(most, *r);
    }
    return most;
  }

 private:
  struct Counter {
    std::vector<uint32_t> starts;  // words it may start from
    uint32_t step = 0;             // word added each round
  };
  // Stores through one variable read past this many are not followed: the loop is counted at the cap.
  static constexpr size_t store_reading_limit = 64;

  const Def* def(uint32_t id) const {
    auto found = walk_.defs.find(id);
    if (found == walk_.defs.end() || found->second.function != function_ || found->second.block >= f_.blocks.size())
      return nullptr;
    return &found->second;
  }
  std::optional<uint32_t> constant(uint32_t id) const {
    auto found = walk_.int32_constants.find(id);
    return found == walk_.int32_constants.end() ? std::nullopt : std::optional<uint32_t>(found->second);
  }
  bool in_loop(uint32_t h, uint32_t merge, uint32_t b) const {
    return shape_.dominates(h, b) && !(merge != no_node && shape_.dominates(merge, b));
  }
  // The step of `value` = `base` + constant (or - constant), if it is one.
  std::optional<uint32_t> step_from(uint32_t base, uint32_t value) const {
    const Def* d = def(value);
    if (!d) return std::nullopt;
    if (d->opcode == op::IAdd && d->a == base) return constant(d->b);
    if (d->opcode == op::IAdd && d->b == base) return constant(d->a);
    if (d->opcode == op::ISub && d->a == base)
      if (auto k = constant(d->b)) return 0u - *k;
    return std::nullopt;
  }

  std::optional<Counter> phi_counter(uint32_t id, uint32_t h) const {
    const Def* phi = def(id);
    if (!phi || phi->opcode != op::Phi || phi->block != h) return std::nullopt;
    const uint32_t merge = shape_.block_of(f_.blocks[h].merge);
    Counter c;
    std::optional<uint32_t> step;
    for (uint32_t i = 0; i < phi->b; ++i) {
      const uint32_t value = walk_.phi_pairs[phi->a + 2 * i], parent = shape_.block_of(walk_.phi_pairs[phi->a + 2 * i + 1]);
      if (parent == no_node) return std::nullopt;
      if (in_loop(h, merge, parent)) {
        auto s = step_from(id, value);
        if (!s || (step && *step != *s)) return std::nullopt;
        step = s;
      } else if (auto k = constant(value)) {
        c.starts.push_back(*k);
      } else {
        return std::nullopt;
      }
    }
    if (!step || c.starts.empty()) return std::nullopt;
    c.step = *step;
    return c;
  }

  std::optional<Counter> variable_counter(uint32_t id, uint32_t h, uint32_t test, uint32_t cont,
                                          uint32_t merge) const {
    const Def* load = def(id);
    if (!load || load->opcode != op::Load || load->block != test) return std::nullopt;
    const uint32_t variable = load->a;
    auto init = walk_.variables.find(variable);
    auto stores = f_.stores.find(variable);
    if (init == walk_.variables.end() || walk_.escaped.contains(variable) || stores == f_.stores.end() ||
        stores->second.size() > store_reading_limit)
      return std::nullopt;
    // The one store in the loop runs once in every round that goes on, after the test: it
    // stands in the loop itself, in no construct inside it, on every way to the continue target.
    auto once_a_round = [&](uint32_t b) {
      return b != h && b != test && shape_.depth[b] == shape_.depth[h] && shape_.dominates(b, cont);
    };
    Counter c;
    std::optional<uint32_t> step;
    bool set_on_the_way_in = false;
    if (init->second) {
      auto k = constant(init->second);
      if (!k) return std::nullopt;
      c.starts.push_back(*k);
      set_on_the_way_in = true;
    }
    for (const Store& store : stores->second) {
      if (!in_loop(h, merge, store.block)) {
        auto k = constant(store.value);
        if (!k) return std::nullopt;
        c.starts.push_back(*k);
        set_on_the_way_in = set_on_the_way_in || shape_.dominates(store.block, h);
        continue;
      }
      // The one store in the loop: the variable loaded in the same block, plus a step.
      if (step || !once_a_round(store.block)) return std::nullopt;
      if (const Def* v = def(store.value))
        for (uint32_t operand : {v->a, v->b})
          if (const Def* l = def(operand);
              !step && l && l->opcode == op::Load && l->a == variable && l->block == store.block)
            step = step_from(operand, store.value);
      if (!step || *step == 0) return std::nullopt;
    }
    if (!step || !set_on_the_way_in) return std::nullopt;
    c.step = *step;
    return c;
  }

  static int64_t value(uint32_t word, bool is_signed) {
    return is_signed ? int64_t{static_cast<int32_t>(word)} : int64_t{word};
  }
  static int64_t as_signed(uint32_t word) { return static_cast<int32_t>(word); }

  // The comparison with its operands swapped, and the one that holds when it does not.
  static uint32_t mirrored(uint32_t opcode) {
    if (opcode <= op::IEqual + 1) return opcode;  // equal, not equal
    const uint32_t k = opcode - op::IEqual;       // 2..9: >, >=, <, <= in pairs of unsigned, signed
    return op::IEqual + (k < 6 ? k + 4 : k - 4);
  }
  static uint32_t negated(uint32_t opcode) {
    const uint32_t k = opcode - op::IEqual;
    static constexpr uint32_t to[] = {1, 0, 8, 9, 6, 7, 4, 5, 2, 3};  // == !=, > <=, >= <, < >=, <= >
    return op::IEqual + to[k];
  }

  // Rounds of `counter OP bound` holding from `start` on, adding `step` each round; none
  // when the counter would leave its range (wrap round) before the test fails.
  static std::optional<uint64_t> rounds_from(int64_t start, int64_t bound, int64_t step, uint32_t opcode,
                                             bool is_signed) {
    const int64_t low = is_signed ? INT32_MIN : 0, high = is_signed ? INT32_MAX : int64_t{UINT32_MAX};
    const uint32_t k = opcode - op::IEqual;
    const bool up = k >= 6, strict = k == 2 || k == 3 || k == 6 || k == 7;
    if (k == 0) {  // ==
      if (start != bound) return 0;
      return step == 0 ? std::nullopt : std::optional<uint64_t>(1);
    }
    if (k == 1) {  // !=
      const int64_t gap = bound - start;
      if (gap == 0) return 0;
      if (step == 0 || gap % step != 0 || gap / step < 0) return std::nullopt;
      return static_cast<uint64_t>(gap / step);
    }
    // Counting up to a bound (<, <=) or down to one (>, >=).
    const int64_t gap = up ? bound - start : start - bound, stride = up ? step : -step;
    if (gap < 0 || (gap == 0 && strict)) return 0;
    if (stride <= 0) return std::nullopt;
    const int64_t n = strict ? (gap + stride - 1) / stride : gap / stride + 1;
    const int64_t last = start + n * step;  // the value the test fails on
    if (last < low || last > high) return std::nullopt;
    return static_cast<uint64_t>(n);
  }

  const Walk& walk_;
  const FunctionWork& f_;
  const Shape& shape_;
  uint32_t function_;
};

// The function's nesting, that of each of its calls, and how often each of its blocks
// and calls runs per call of the function, once the module has been read.
void measure_function(const Walk& walk, uint32_t id, FunctionWork& f) {
  const Shape shape = function_shape(f.blocks);
  f.depth = 0;
  for (uint32_t d : shape.depth) f.depth = std::max(f.depth, d);
  f.call_depths.clear();
  for (uint32_t b : f.call_blocks) f.call_depths.push_back(b < shape.depth.size() ? shape.depth[b] : 0);

  // Down the dominator tree again, with the loops open at each block, innermost last:
  // a loop closes at its merge block, and every block in it runs its rounds times
  // those of the loops around it.
  const LoopCount count(walk, f, shape, id);
  struct Loop {
    uint32_t merge;
    uint64_t rounds;  // its own times those of the loops around it
    uint32_t outer;
  };
  std::vector<Loop> loops;
  f.block_rounds.assign(f.blocks.size(), 1);
  if (!f.blocks.empty()) {
    std::vector<std::pair<uint32_t, uint32_t>> stack = {{0, no_node}};  // block, innermost loop around it
    while (!stack.empty()) {
      auto [b, loop] = stack.back();
      stack.pop_back();
      if (loop != no_node && f.blocks[b].label == loops[loop].merge) loop = loops[loop].outer;
      if (f.blocks[b].continue_label) {
        const uint64_t around = loop == no_node ? 1 : loops[loop].rounds;
        loops.push_back({f.blocks[b].merge, times(around, std::max<uint64_t>(1, count.rounds(b))), loop});
        loop = static_cast<uint32_t>(loops.size() - 1);
      }
      f.block_rounds[b] = loop == no_node ? 1 : loops[loop].rounds;
      for (uint32_t child : shape.children[b]) stack.push_back({child, loop});
    }
  }
  f.call_rounds.clear();
  for (uint32_t b : f.call_blocks) f.call_rounds.push_back(b < f.block_rounds.size() ? f.block_rounds[b] : 1);
}

struct Inlined {
  uint64_t work = 0;   // the code the driver makes
  uint64_t depth = 0;
  uint64_t run = 0;    // the instructions one pixel runs, every loop round counted
  uint64_t call_passes = 0;  // the calls' share of the driver's passes, every copy counted
  uint64_t module_accesses = 0;
};

// The work, nesting and run of `entry` with every call inlined; none when calls go round.
std::optional<Inlined> inlined_work(const std::map<uint32_t, FunctionWork>& functions, uint32_t entry) {
  enum class State : uint8_t { open, done };
  std::unordered_map<uint32_t, State> state;
  std::unordered_map<uint32_t, Inlined> total;
  // Post-order without recursion: a call chain may be as long as the module.
  std::vector<std::pair<uint32_t, size_t>> stack = {{entry, 0}};
  state[entry] = State::open;
  while (!stack.empty()) {
    auto& [id, next] = stack.back();
    auto f = functions.find(id);
    if (f != functions.end() && next < f->second.calls.size()) {
      uint32_t callee = f->second.calls[next++];
      auto s = state.find(callee);
      if (s == state.end()) {
        state[callee] = State::open;
        stack.push_back({callee, 0});
      } else if (s->second == State::open) {
        return std::nullopt;
      }
      continue;
    }
    Inlined sum;
    if (f != functions.end()) {
      const FunctionWork& fw = f->second;
      sum = {fw.own, fw.depth, fw.before_blocks, times(fw.calls.size(), fw.calls.size()) / call_square_share,
             fw.module_accesses};
      for (size_t b = 0; b < fw.blocks.size(); ++b) sum.run = add(sum.run, times(fw.block_rounds[b], fw.blocks[b].work));
      for (size_t i = 0; i < fw.calls.size(); ++i) {
        const Inlined& callee = total[fw.calls[i]];
        sum.work = add(sum.work, callee.work);
        sum.depth = std::max(sum.depth, add(fw.call_depths[i], callee.depth));
        sum.run = add(sum.run, times(fw.call_rounds[i], callee.run));
        sum.call_passes = add(sum.call_passes, callee.call_passes);
        sum.module_accesses = add(sum.module_accesses, callee.module_accesses);
      }
    }
    total[id] = sum;
    state[id] = State::done;
    stack.pop_back();
  }
  return total[entry];
}

}  // namespace

Result<void> check_shader_work(std::span<const uint32_t> words, uint32_t entry_id) {
  Walk walk;
  spv_context context = spvContextCreate(SPV_ENV_VULKAN_1_3);
  auto on_instruction = [](void* user, const spv_parsed_instruction_t* inst) {
    return static_cast<Walk*>(user)->take(*inst);
  };
  spv_diagnostic diagnostic = nullptr;
  spv_result_t parsed =
      spvBinaryParse(context, &walk, words.data(), words.size(), nullptr, on_instruction, &diagnostic);
  std::string parse_error = diagnostic && diagnostic->error ? diagnostic->error : "malformed module";
  spvDiagnosticDestroy(diagnostic);
  spvContextDestroy(context);
  if (!walk.refusal.empty()) return fail(walk.refusal);
  if (parsed != SPV_SUCCESS) return fail("invalid SPIR-V: {}", parse_error);
  // Every call has its nesting, also in a function the module leaves unended.
  for (auto& [id, f] : walk.functions) measure_function(walk, id, f);

  auto inlined = inlined_work(walk.functions, entry_id);
  if (!inlined) return fail("its functions call themselves");
  // Functions the entry never calls are still read by the validator and the driver.
  uint64_t all = walk.module_work, deepest = inlined->depth;
  for (const auto& [id, f] : walk.functions) {
    all = add(all, f.own);
    deepest = std::max<uint64_t>(deepest, f.depth);
  }
  if (deepest > shader_nesting_limit)
    return fail("its branches and loops nest {} deep with every call inlined, over the limit of {}", deepest,
                shader_nesting_limit);
  const uint64_t driver_passes = add(inlined->call_passes,
                                     times(inlined->module_accesses, inlined->module_accesses) / module_access_square_share);
  uint64_t work = std::max(add(add(inlined->work, walk.module_work), driver_passes), all);
  if (work > shader_work_limit)
    return fail("its code with every call inlined is {} instructions, over the limit of {}",
                work >= count_cap ? std::string("billions of") : std::to_string(work), shader_work_limit);
  if (inlined->run > shader_pixel_work_limit)
    return fail("its work per pixel with every loop round counted is {} instructions, over the limit of {}",
                inlined->run >= count_cap ? std::string("billions of") : std::to_string(inlined->run),
                shader_pixel_work_limit);
  return {};
}

std::vector<uint32_t> without_unrolling(std::span<const uint32_t> words) {
  constexpr uint32_t dont_unroll = 0x2, dependency_infinite = 0x4;
  std::vector<uint32_t> out(words.begin(), words.begin() + std::min<size_t>(5, words.size()));
  out.reserve(words.size());
  for (size_t i = 5; i < words.size();) {
    uint32_t count = words[i] >> 16, opcode = words[i] & 0xFFFF;
    if (count == 0 || i + count > words.size()) {
      out.insert(out.end(), words.begin() + i, words.end());
      break;
    }
    if (opcode == op::LoopMerge && count >= 4) {
      // The controls kept take no parameters, so the instruction is four words.
      out.insert(out.end(), {(4u << 16) | op::LoopMerge, words[i + 1], words[i + 2],
                             (words[i + 3] & dependency_infinite) | dont_unroll});
    } else {
      out.insert(out.end(), words.begin() + i, words.begin() + i + count);
    }
    i += count;
  }
  return out;
}

}  // namespace zub::graphics
