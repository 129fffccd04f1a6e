#include "zub/ecs/kept_room.hpp"

#include <cstdint>
#include <mutex>
#include <vector>

namespace zub::ecs::detail {

namespace {

// A kept block starts with its length; the caller's room follows, aligned as
// operator new's own.
constexpr std::size_t header = alignof(std::max_align_t);

struct Kept {
  struct Block {
    void* base;
    std::size_t length;  // header included
  };
  static constexpr std::size_t limit = std::size_t{64} << 20;
  std::mutex mutex;
  std::vector<Block> blocks;
  std::size_t bytes = 0;
};

Kept& kept() {
  static Kept* k = new Kept;  // never destroyed: rows may go during exit
  return *k;
}

// The smallest kept block that holds `length` and is less than twice that (a larger
// one would hold much more than it is asked for), or null.
void* take_kept(std::size_t length) {
  Kept& k = kept();
  std::lock_guard lock(k.mutex);
  std::size_t best = k.blocks.size();
  for (std::size_t i = 0; i < k.blocks.size(); ++i) {
    const std::size_t l = k.blocks[i].length;
    if (l >= length && l / 2 < length && (best == k.blocks.size() || l < k.blocks[best].length)) best = i;
  }
  if (best == k.blocks.size()) return nullptr;
  const Kept::Block b = k.blocks[best];
  k.blocks[best] = k.blocks.back();
  k.blocks.pop_back();
  k.bytes -= b.length;
  return b.base;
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
  const std::size_t length = *static_cast<std::size_t*>(base);
  Kept& k = kept();
  {
    std::lock_guard lock(k.mutex);
    if (k.bytes + length <= Kept::limit) {
      try {
        k.blocks.push_back({base, length});
        k.bytes += length;
        return;
      } catch (...) {
      }
    }
  }
  ::operator delete(base);
}

std::size_t kept_room_bytes() {
  Kept& k = kept();
  std::lock_guard lock(k.mutex);
  return k.bytes;
}

}  // namespace zub::ecs::detail
