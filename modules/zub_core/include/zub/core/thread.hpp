#pragma once
// Detached worker threads with a name the system shows (top, gdb, /proc), and tasks
// run side by side.

#include <cstddef>
#include <functional>
#include <span>
#include <string>

#include "zub/core/error.hpp"

namespace zub::core {

// Starts a detached thread with that name (Linux keeps its first 15 bytes); the error
// of the thread start otherwise. An exception leaving the body ends only that thread.
Result<void> spawn_named_thread(std::string name, std::function<void()> body);

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it: for work
// whose recursion the caller bounds but the calling thread's stack may not hold. The
// error of the thread start otherwise; an exception of the body reaches the caller.
Result<void> run_on_own_stack(std::string name, std::size_t stack_bytes, const std::function<void()>& body);

// Runs the tasks on this thread and up to `helpers` more, each task taken by the next
// thread free; fewer helpers when threads cannot start. The first failure is thrown
// here once all have ended.
void run_side_by_side(std::span<const std::function<void()>> tasks, std::size_t helpers);

}  // namespace zub::core
