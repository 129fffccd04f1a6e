#pragma once
// The change count of one component type's storage, for callers that look whether
// anything of a few kinds changed since they last did.

#include <cstdint>

#include "zub/ecs/world.hpp"

namespace zub::ecs {

// 0 while no T was ever stored; the count only grows.
template <class T>
std::uint64_t changes_of(const World& world) {
  auto storage = world.storage_ref<T>();
  return storage ? storage->changes() : 0;
}

}  // namespace zub::ecs
