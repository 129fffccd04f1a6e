#include "stack.hpp"

#include "zub/platform/platform.hpp"

namespace zub::x {

constinit thread_local const char* t_stack_floor ZUB_X_HOT_TLS = nullptr;

namespace {
// Room left below the floor for what runs without checking (library calls,
// the host, formatting).
constexpr size_t kMargin = size_t(256) << 10;
// Used when the thread's stack cannot be asked for.
constexpr size_t kFallbackDepth = size_t(768) << 10;

// The thread's stack bounds never change; asking for them can be slow (for
// the main thread it reads the process's memory map), so it is done once.
constinit thread_local const char* t_thread_floor = nullptr;

const char* thread_floor(const char* here) {
  if (auto bounds = platform::thread_stack_bounds()) {
    const char* lo = bounds->low;
    if (here > lo + 2 * kMargin) return lo + kMargin;
  }
  return here - kFallbackDepth;
}

}  // namespace

const char* script_stack_floor(const char* here) {
  if (!t_thread_floor) t_thread_floor = thread_floor(here);
  // A floor above the current frame (the fallback measured from a higher
  // frame) would stop everything; measure again from here then.
  if (t_thread_floor >= here) t_thread_floor = thread_floor(here);
  return t_thread_floor;
}

}  // namespace zub::x
