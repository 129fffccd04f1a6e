#pragma once
// Guard against running out of machine stack. The outermost entry point on a
// thread works out how far down the thread's stack may go (its real end less
// a safety margin) and evaluation refuses to go deeper.

#include <cstddef>

#include "zub/x/value.hpp"

namespace zub::x {

extern constinit thread_local const char* t_stack_floor ZUB_X_HOT_TLS;

// Past the floor in use: the real floor, when that one is still to be
// worked out, decides.
bool stack_past_floor(const char* here);

inline bool stack_nearly_full() {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  return here < t_stack_floor && stack_past_floor(here);
}

// The lowest address script evaluation may use on this thread.
const char* script_stack_floor(const char* here);
// The floor of a first entry on a thread: a bound above the real one, which
// is worked out only if script evaluation reaches it (asking for the thread's
// stack reads the process's memory map, much of a short script's run).
const char* first_stack_floor(const char* here);

// Marks the start of script execution on this thread for its lifetime
// (nested entry points keep the outer mark).
class StackMark {
 public:
  StackMark() {
    if (!t_stack_floor) {
      t_stack_floor = first_stack_floor(static_cast<const char*>(__builtin_frame_address(0)));
      owner_ = true;
    }
  }
  ~StackMark();
  StackMark(const StackMark&) = delete;
  StackMark& operator=(const StackMark&) = delete;

 private:
  bool owner_ = false;
};

}  // namespace zub::x
