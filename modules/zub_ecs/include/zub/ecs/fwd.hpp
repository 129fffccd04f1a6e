#pragma once
// Cheap forward declarations of the store's types, for headers that only pass them along.

#include <cstdint>

namespace zub::ecs {

struct Entity;
class World;
class ComponentStorage;
template <class T> class SparseSet;
template <class T> class BorrowCell;
template <class T> class SharedGuard;
template <class T> class ExclusiveGuard;
template <class T> class TakenResource;
using TypeId = std::uint32_t;

}  // namespace zub::ecs
