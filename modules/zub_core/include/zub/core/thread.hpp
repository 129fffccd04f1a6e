#pragma once
// Detached worker threads with a name the system shows (top, gdb, /proc).

#include <functional>
#include <string>

#include "zub/core/error.hpp"

namespace zub::core {

// Starts a detached thread with that name (Linux keeps its first 15 bytes); the error
// of the thread start otherwise. An exception leaving the body ends only that thread.
Result<void> spawn_named_thread(std::string name, std::function<void()> body);

}  // namespace zub::core
