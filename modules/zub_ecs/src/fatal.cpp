/*
 * Raises the store's failures as FatalError exceptions and numbers types from one counter shared
 * by the whole process.
 */
#include "zub/ecs/fatal.hpp"

#include <atomic>

#include <fmt/format.h>

#include "zub/ecs/borrow.hpp"
#include "zub/ecs/type_info.hpp"

namespace zub::ecs {

void fatal(std::string message) { throw FatalError(std::move(message)); }

namespace detail {

TypeId next_type_id() {
  static std::atomic<TypeId> next{0};
  // Relaxed order is enough: ids need only differ, and no other data is published through the
  // counter.
  return next.fetch_add(1, std::memory_order_relaxed);
}

void borrow_conflict(std::string_view what, bool held_exclusively) {
  fatal(fmt::format("{} is already borrowed{}", what, held_exclusively ? " exclusively" : ""));
}

}  // namespace detail
}  // namespace zub::ecs
