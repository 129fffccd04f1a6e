#include "zub/ecs/growable.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace zub::ecs::detail {

namespace {

// From this size on a block is mapped pages of its own, sized in steps of 2 MiB, so
// that it can grow by remapping: the kernel moves the pages, nothing is copied, and
// no page is touched fresh twice. (No huge-page advice: on a machine short of free
// huge pages the kernel would compact memory inside the page fault, which stalls a
// scene load for far longer than the small pages cost.)
constexpr std::size_t mapped_from = std::size_t{1} << 20;
constexpr std::size_t step = std::size_t{2} << 20;

std::size_t mapped_length(std::size_t bytes) { return (bytes + step - 1) / step * step; }

// Blocks given back are kept for the next ones, up to a bound, as malloc keeps its
// heap: a world built after another (a scene loaded again, play mode stopped) then
// fills pages that are already there instead of faulting in fresh ones.
struct Spares {
  struct Block {
    void* block;
    std::size_t length;
  };
  static constexpr std::size_t limit = std::size_t{64} << 20;
  std::mutex mutex;
  std::vector<Block> blocks;
  std::size_t bytes = 0;
};

Spares& spares() {
  static Spares* s = new Spares;  // never destroyed: blocks may be given back during exit
  return *s;
}

// The smallest kept block of at least `want` bytes, or null.
void* take_spare(std::size_t& want) {
  Spares& s = spares();
  std::lock_guard lock(s.mutex);
  std::size_t best = s.blocks.size();
  for (std::size_t i = 0; i < s.blocks.size(); ++i)
    if (s.blocks[i].length >= want && (best == s.blocks.size() || s.blocks[i].length < s.blocks[best].length)) best = i;
  if (best == s.blocks.size()) return nullptr;
  Spares::Block b = s.blocks[best];
  s.blocks[best] = s.blocks.back();
  s.blocks.pop_back();
  s.bytes -= b.length;
  want = b.length;
  return b.block;
}

void give_back(void* block, std::size_t length) noexcept {
  Spares& s = spares();
  {
    std::lock_guard lock(s.mutex);
    if (s.bytes + length <= Spares::limit) {
      try {
        s.blocks.push_back({block, length});
        s.bytes += length;
        return;
      } catch (...) {
      }
    }
  }
  ::munmap(block, length);
}

}  // namespace

void* resize_block(void* block, std::size_t used, std::size_t had, std::size_t& want) {
  if (want < mapped_from) {
    void* p = std::realloc(block, want);
    if (!p) throw std::bad_alloc();
    return p;
  }
  if (want > SIZE_MAX - step) throw std::bad_alloc();
  want = mapped_length(want);
  if (block && had >= mapped_from) {
    void* p = ::mremap(block, mapped_length(had), want, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
  void* p = take_spare(want);
  if (!p) {
    p = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
  }
  if (used) std::memcpy(p, block, used);
  std::free(block);
  return p;
}

void release_block(void* block, std::size_t had) noexcept {
  if (!block) return;
  if (had >= mapped_from) give_back(block, mapped_length(had));
  else std::free(block);
}

}  // namespace zub::ecs::detail
