#pragma once
// Memory that only the process's end needs to give back.

#include <atomic>
#include <type_traits>
#include <utility>

namespace zub::core {

namespace detail {

struct LeftToProcessEnd {
  LeftToProcessEnd* next = nullptr;
  virtual ~LeftToProcessEnd() = default;
};

template <class T>
struct LeftValue final : LeftToProcessEnd {
  explicit LeftValue(T&& v) : value(std::move(v)) {}
  T value;
};

// Everything left, linked from static storage: reachable to the end, so that leak
// checkers do not count it as lost.
inline std::atomic<LeftToProcessEnd*> left_to_process_end{nullptr};

}  // namespace detail

// Takes `value` off the caller. It is never destroyed, but stays reachable: the process
// is ending and hands its memory back whole, which is far quicker than freeing many
// small pieces one by one. Under the address sanitizer it is destroyed here, so that
// its destructors stay checked. Only for plain memory: nothing that must flush or join.
template <class T>
void leave_to_process_end(T&& value) {
  using Held = std::remove_cvref_t<T>;
#if defined(__SANITIZE_ADDRESS__)
  Held gone(std::forward<T>(value));
#else
  auto* left = new detail::LeftValue<Held>(Held(std::forward<T>(value)));
  left->next = detail::left_to_process_end.load(std::memory_order_relaxed);
  while (!detail::left_to_process_end.compare_exchange_weak(left->next, left, std::memory_order_release,
                                                           std::memory_order_relaxed)) {
  }
#endif
}

}  // namespace zub::core
