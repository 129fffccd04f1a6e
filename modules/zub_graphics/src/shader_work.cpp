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
                   Branch = 249, BranchConditional = 250;
}

// Counts stop growing here, far above any limit and far below overflow.
constexpr uint64_t count_cap = uint64_t{1} << 52;
uint64_t add(uint64_t a, uint64_t b) { return std::min(a + b, count_cap); }
uint64_t times(uint64_t a, uint64_t b) { return a != 0 && b > count_cap / a ? count_cap : std::min(a * b, count_cap); }

constexpr uint64_t extended_instruction_work = 8;

// A block of a function: where it may go, and the merge block it declares as a header.
struct Block {
  uint32_t label = 0;
  std::vector<uint32_t> next;  // successor labels
  uint32_t merge = 0;          // 0: no header
  uint32_t order_depth = 0;    // constructs open where it stands in the file
};

struct FunctionWork {
  uint64_t own = 0;
  std::vector<uint32_t> calls;        // callee ids, once per call
  std::vector<uint32_t> call_depths;  // the nesting of branches and loops at each call
  uint32_t depth = 0;                 // the deepest nesting in the function itself
  std::vector<uint32_t> open_merges;  // merge blocks of the constructs open here, in file order
  std::vector<Block> blocks;          // in file order; the first is the entry
  std::vector<uint32_t> call_blocks;  // the block of each call
};

// Immediate dominators of a graph whose node 0 is the entry (Lengauer and Tarjan's
// simple form, without recursion, in O(n log n): a module's graph is outside input).
// Nodes the entry does not reach get none.
constexpr uint32_t no_node = UINT32_MAX;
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

// The nesting of each block, from the structured control flow itself: a block lies in
// the construct of every header that dominates it unless that header's merge block
// dominates it too, wherever the blocks stand in the file. Blocks the entry never
// reaches keep the count of where they stand.
std::vector<uint32_t> block_nesting(const std::vector<Block>& blocks) {
  const size_t n = blocks.size();
  std::unordered_map<uint32_t, uint32_t> index;
  for (uint32_t i = 0; i < n; ++i) index.emplace(blocks[i].label, i);
  std::vector<std::vector<uint32_t>> next(n);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t label : blocks[i].next)
      if (auto to = index.find(label); to != index.end()) next[i].push_back(to->second);
  std::vector<uint32_t> depth(n);
  for (uint32_t i = 0; i < n; ++i) depth[i] = blocks[i].order_depth;
  if (n == 0) return depth;
  const std::vector<uint32_t> idom = immediate_dominators(next);
  std::vector<std::vector<uint32_t>> children(n);
  for (uint32_t i = 1; i < n; ++i)
    if (idom[i] != no_node) children[idom[i]].push_back(i);
  // Down the dominator tree: a header opens its construct for everything below it, and
  // its merge block, met below it, closes it again.
  std::unordered_map<uint32_t, uint32_t> open_headers;  // merge label -> headers above declaring it
  uint32_t open = 0;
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
    depth[b] = open;
    stack.push_back(v);
  };
  enter(0);
  while (!stack.empty()) {
    Visit& v = stack.back();
    if (v.child < children[v.block].size()) {
      enter(children[v.block][v.child++]);
      continue;
    }
    const Visit done = v;
    stack.pop_back();
    if (done.opened) {
      --open_headers[blocks[done.block].merge];
      --open;
    }
    if (done.closed) open += open_headers[blocks[done.block].label];
  }
  return depth;
}

// The function's own nesting and that of each of its calls, once the module has been read.
void measure_nesting(FunctionWork& f) {
  const std::vector<uint32_t> depth = block_nesting(f.blocks);
  f.depth = 0;
  for (uint32_t d : depth) f.depth = std::max(f.depth, d);
  f.call_depths.clear();
  for (uint32_t b : f.call_blocks) f.call_depths.push_back(b < depth.size() ? depth[b] : 0);
}

struct Walk {
  std::unordered_map<uint32_t, uint64_t> numbers;   // value type id -> numbers it holds
  std::unordered_set<uint32_t> arrayed;             // value types holding an array at some level
  std::unordered_map<uint32_t, uint32_t> pointee;   // pointer type id -> pointed-at type id
  std::unordered_map<uint32_t, uint64_t> integers;  // integer constant id -> value
  std::unordered_map<uint32_t, uint32_t> type_of;   // result id -> its type id
  std::map<uint32_t, FunctionWork> functions;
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

  spv_result_t take(const spv_parsed_instruction_t& inst) {
    const uint32_t* w = inst.words;
    if (inst.result_id && inst.type_id) type_of[inst.result_id] = inst.type_id;
    switch (inst.opcode) {
      case op::TypeBool:
      case op::TypeInt:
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
      bool counted = inst.opcode == op::Variable || inst.opcode == op::ConstantComposite ||
                     inst.opcode == op::SpecConstantComposite || inst.opcode == op::ConstantNull;
      if (counted) module_work = add(module_work, work);
      return SPV_SUCCESS;
    }
    FunctionWork& f = functions[*function];
    f.own = add(f.own, work);
    if (inst.opcode == op::Label && inst.num_words > 1) {
      // In file order, a construct is open from its header's merge instruction to its
      // merge block's label: the count kept for blocks the entry never reaches.
      auto open = std::find(f.open_merges.begin(), f.open_merges.end(), w[1]);
      f.open_merges.erase(open, f.open_merges.end());
      f.blocks.push_back({w[1], {}, 0, static_cast<uint32_t>(f.open_merges.size())});
      return SPV_SUCCESS;
    }
    if (inst.opcode == op::FunctionCall && inst.num_words > 3) {
      f.calls.push_back(w[3]);
      f.call_blocks.push_back(f.blocks.empty() ? no_node : static_cast<uint32_t>(f.blocks.size() - 1));
    }
    if (f.blocks.empty()) return SPV_SUCCESS;  // code before any block: the validator refuses it
    Block& block = f.blocks.back();
    if ((inst.opcode == op::SelectionMerge || inst.opcode == op::LoopMerge) && inst.num_words > 1) {
      block.merge = w[1];
      f.open_merges.push_back(w[1]);
      block.order_depth = std::max(block.order_depth, static_cast<uint32_t>(f.open_merges.size()));
    }
    if (inst.opcode == op::Branch && inst.num_words > 1) block.next.push_back(w[1]);
    if (inst.opcode == op::BranchConditional && inst.num_words > 3) block.next.insert(block.next.end(), {w[2], w[3]});
    if (inst.opcode == op::Switch)
      for (uint16_t i = 1; i < inst.num_operands; ++i)
        if (inst.operands[i].type == SPV_OPERAND_TYPE_ID) block.next.push_back(w[inst.operands[i].offset]);
    return SPV_SUCCESS;
  }
};

struct Inlined {
  uint64_t work = 0;
  uint64_t depth = 0;
};

// The work and nesting of `entry` with every call inlined; none when calls go round.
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
      sum = {f->second.own, f->second.depth};
      for (size_t i = 0; i < f->second.calls.size(); ++i) {
        const Inlined& callee = total[f->second.calls[i]];
        sum.work = add(sum.work, callee.work);
        sum.depth = std::max(sum.depth, add(f->second.call_depths[i], callee.depth));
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
  for (auto& [id, f] : walk.functions) measure_nesting(f);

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
  uint64_t work = std::max(add(inlined->work, walk.module_work), all);
  if (work > shader_work_limit)
    return fail("its code with every call inlined is {} instructions, over the limit of {}",
                work >= count_cap ? std::string("billions of") : std::to_string(work), shader_work_limit);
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
