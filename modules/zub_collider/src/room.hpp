#pragma once
// Room made at once for the large arrays of a start (its pairs, looks and events).

#include <cstddef>

#include "zub/platform/platform.hpp"

namespace zub::collider::engine {

// Room for `n` elements. A large new buffer is asked to be backed by huge pages before
// it is first written: a start writes tens of megabytes of fresh arrays, and with small
// pages the faults of their first writes cost as much as the work that fills them.
template <class Vector>
void reserve_room(Vector& v, std::size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  constexpr std::size_t large = std::size_t{4} << 20;
  const std::size_t bytes = v.capacity() * sizeof(typename Vector::value_type);
  if (bytes >= large) platform::advise_huge_pages(v.data(), bytes);
}

}  // namespace zub::collider::engine
