#include "zub/ecs/kept_room.hpp"

#include <cstdint>

#include "kept_blocks.hpp"

namespace zub::ecs::detail {

namespace {

// A kept block starts with its length; the caller's room follows, aligned as
// operator new's own.
constexpr std::size_t header = alignof(std::max_align_t);

KeptBlocks& kept() {
  static KeptBlocks* k = new KeptBlocks(std::size_t{64} << 20);  // never destroyed: rows may go during exit
  return *k;
}

// The smallest kept block that holds `length` and is less than twice that (a larger
// one would hold much more than it is asked for), or null.
void* take_kept(std::size_t length) {
  std::size_t got = 0;
  return kept().take(length, length > SIZE_MAX / 2 ? SIZE_MAX : 2 * length - 1, got);
}

}  // namespace

void* take_room(std::size_t bytes) {
  if (bytes < kept_from) return ::operator new(bytes);
  if (bytes > SIZE_MAX - header) throw std::bad_alloc();
  const std::size_t length = bytes + header;
  void* base = take_kept(length);
  if (!base) {
    base = ::operator new(length);
    *static_cast<std::size_t*>(base) = length;
  }
  return static_cast<char*>(base) + header;
}

void give_room(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (bytes < kept_from) {
    ::operator delete(block);
    return;
  }
  void* base = static_cast<char*>(block) - header;
  if (!kept().give(base, *static_cast<std::size_t*>(base))) ::operator delete(base);
}

std::size_t kept_room_bytes() { return kept().bytes(); }

}  // namespace zub::ecs::detail
