#pragma once
// What a project's shader asks of the driver when a pipeline is made. Drivers inline
// every call and expand every composite value element by element, so a small module
// can stand for an unbounded compile: the work is counted over the module as the
// driver will see it, before any pipeline is made from it.

#include <cstdint>
#include <span>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::graphics {

// Instructions of the entry point with every call inlined, an instruction counting the
// numbers it makes (a load of a vec4[8] is 32; eight times that for an extended instruction
// such as sin or pow, which drivers expand into series), a constant composite its numbers, and a
// local or module variable the numbers it holds (a quarter of their square when it holds an
// array, which drivers index by choosing among every element). Inlined calls and loads and
// stores of module variables count their squares over a share on top, as the driver's time
// for them grows so.
inline constexpr uint64_t shader_work_limit = 65536;
// Numbers in one value (an array, structure or matrix, all levels counted): drivers
// spend far more than linear time on larger ones that are indexed at run time.
inline constexpr uint64_t shader_value_limit = 256;

// Instructions one pixel runs through the entry point, calls inlined and each loop
// counted as its rounds times its body (loops inside loops multiply). A loop whose
// rounds are not plain from its counter is counted at the rounds the device allows a
// loop, `device_loop_rounds`.
inline constexpr uint64_t shader_pixel_work_limit = 2'000'000;
inline constexpr uint64_t device_loop_rounds = 65535;

// Branches and loops inside one another, calls inlined: drivers take far more than
// linear time over deep nesting.
inline constexpr uint64_t shader_nesting_limit = 64;

// Refuses a module (parsed, not yet validated: it is read instruction by instruction)
// whose entry `entry` or whole code passes a limit, or whose calls go round in a loop;
// the error says what passed which limit.
Result<void> check_shader_work(std::span<const uint32_t> words, uint32_t entry_id);

// The words with every loop marked not to be unrolled (other loop controls dropped but
// the dependency hint): drivers unroll loops of constant bounds, nested ones into one
// another, so a dozen nested loops of four steps would be millions of copies. A hint,
// never a change of meaning.
std::vector<uint32_t> without_unrolling(std::span<const uint32_t> words);

}  // namespace zub::graphics
