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
                   FunctionCall = 57, Variable = 59, ExtInst = 12, Label = 248, SelectionMerge = 247, Switch = 251, Store = 62, CopyMemory = 63, LoopMerge = 246;
}

// Counts stop growing here, far above any limit and far below overflow.
constexpr uint64_t count_cap = uint64_t{1} << 52;
uint64_t add(uint64_t a, uint64_t b) { return std::min(a + b, count_cap); }
uint64_t times(uint64_t a, uint64_t b) { return a != 0 && b > count_cap / a ? count_cap : std::min(a * b, count_cap); }

constexpr uint64_t extended_instruction_work = 8;

struct FunctionWork {
  uint64_t own = 0;
  std::vector<uint32_t> calls;        // callee ids, once per call
  std::vector<uint32_t> call_depths;  // the nesting of branches and loops at each call
  uint32_t depth = 0;                 // the deepest nesting in the function itself
  std::vector<uint32_t> open_merges;  // merge blocks of the constructs open here, in order
};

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
    if (inst.opcode == op::FunctionCall && inst.num_words > 3) {
      f.calls.push_back(w[3]);
      f.call_depths.push_back(static_cast<uint32_t>(f.open_merges.size()));
    }
    // A construct is open from its header's merge instruction to its merge block's label.
    if ((inst.opcode == op::SelectionMerge || inst.opcode == op::LoopMerge) && inst.num_words > 1) {
      f.open_merges.push_back(w[1]);
      f.depth = std::max(f.depth, static_cast<uint32_t>(f.open_merges.size()));
    }
    if (inst.opcode == op::Label && inst.num_words > 1) {
      auto open = std::find(f.open_merges.begin(), f.open_merges.end(), w[1]);
      f.open_merges.erase(open, f.open_merges.end());
    }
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
