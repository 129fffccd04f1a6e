#pragma once
// Memory that only the process's end needs to give back.

#include <type_traits>
#include <utility>

namespace zub::core {

// Takes `value` off the caller. Where nothing counts leaks, it is never destroyed: the
// process is ending and hands its memory back whole, which is far quicker than freeing
// many small pieces one by one. Under the address sanitizer it is destroyed here, so
// that leak checks stay exact. Only for plain memory: nothing that must flush or join.
template <class T>
void leave_to_process_end(T&& value) {
  using Held = std::remove_cvref_t<T>;
#if defined(__SANITIZE_ADDRESS__)
  Held gone(std::forward<T>(value));
#else
  static_cast<void>(new Held(std::forward<T>(value)));
#endif
}

}  // namespace zub::core
