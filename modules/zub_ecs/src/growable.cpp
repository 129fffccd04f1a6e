#include "zub/ecs/growable.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kept_blocks.hpp"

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

// Blocks given back are kept for the next ones, up to 64 MiB.
KeptBlocks& spares() {
  static KeptBlocks* s = new KeptBlocks(std::size_t{64} << 20);  // never destroyed: blocks may be given back during exit
  return *s;
}

// The smallest kept block of at least `want` bytes, or null.
void* take_spare(std::size_t& want) { return spares().take(want, SIZE_MAX, want); }

void give_back(void* block, std::size_t length) noexcept {
  if (!spares().give(block, length)) ::munmap(block, length);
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
