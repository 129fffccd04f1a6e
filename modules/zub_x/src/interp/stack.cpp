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

// Where the outermost entry began while its floor is the bound above the
// real one; null once the real floor is in use.
constinit thread_local const char* t_entry_here = nullptr;

}  // namespace

StackMark::~StackMark() {
  if (!owner_) return;
  t_stack_floor = nullptr;
  t_entry_here = nullptr;
}

const char* first_stack_floor(const char* here) {
  if (t_thread_floor) return script_stack_floor(here);
  // The real floor is at least kMargin below `here` (see thread_floor).
  t_entry_here = here;
  return here - kMargin;
}

bool stack_past_floor(const char* here) {
  if (t_entry_here) {
    t_stack_floor = script_stack_floor(t_entry_here);
    t_entry_here = nullptr;
  }
  return here < t_stack_floor;
}

const char* script_stack_floor(const char* here) {
  if (!t_thread_floor) t_thread_floor = thread_floor(here);
  // A floor above the current frame (the fallback measured from a higher
  // frame) would stop everything; measure again from here then.
  if (t_thread_floor >= here) t_thread_floor = thread_floor(here);
  return t_thread_floor;
}

}  // namespace zub::x
