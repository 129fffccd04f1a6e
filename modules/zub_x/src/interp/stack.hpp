#pragma once
// Guard against running out of machine stack. The outermost entry point on a
// thread works out how far down the thread's stack may go (its real end less
// a safety margin) and evaluation refuses to go deeper.

#include <cstddef>

#include "zub/x/value.hpp"

namespace zub::x {

extern constinit thread_local const char* t_stack_floor ZUB_X_HOT_TLS;

inline bool stack_nearly_full() {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  return here < t_stack_floor;
}

// The lowest address script evaluation may use on this thread.
const char* script_stack_floor(const char* here);

// Marks the start of script execution on this thread for its lifetime
// (nested entry points keep the outer mark).
class StackMark {
 public:
  StackMark() {
    if (!t_stack_floor) {
      t_stack_floor = script_stack_floor(static_cast<const char*>(__builtin_frame_address(0)));
      owner_ = true;
    }
  }
  ~StackMark() {
    if (owner_) t_stack_floor = nullptr;
  }
  StackMark(const StackMark&) = delete;
  StackMark& operator=(const StackMark&) = delete;

 private:
  bool owner_ = false;
};

}  // namespace zub::x
