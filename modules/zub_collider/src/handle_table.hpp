#pragma once
// Values by handle without hashing. Handles are handed out counting up and never
// reused, so they index pages of slots directly; a page goes with its last value, so
// a long run of making and removing keeps only the pages that still hold something
// (and a pointer per page of handles ever handed out).

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zub::collider::engine {

template <class T>
class HandleTable {
 public:
  static constexpr unsigned page_bits = 9;
  static constexpr std::size_t page_size = std::size_t{1} << page_bits;

  // Inlined where it is called: a start's events look up two handles each.
  [[gnu::always_inline]] T* find(std::uint32_t handle) {
    Page* page = page_of(handle);
    std::size_t at = handle & (page_size - 1);
    return page && std::as_const(page->live)[at] ? &page->slots[at] : nullptr;
  }
  [[gnu::always_inline]] const T* find(std::uint32_t handle) const { return const_cast<HandleTable*>(this)->find(handle); }
  bool contains(std::uint32_t handle) const { return find(handle) != nullptr; }

  // Puts the value under a handle that holds none. Room is made first, so running out
  // of memory leaves the table as it was.
  T& insert(std::uint32_t handle, T value) {
    std::size_t p = handle >> page_bits;
    if (p >= pages_.size()) pages_.resize(p + 1);
    if (!pages_[p]) pages_[p] = std::make_unique<Page>();
    Page& page = *pages_[p];
    std::size_t at = handle & (page_size - 1);
    page.slots[at] = std::move(value);
    if (!page.live[at]) {
      page.live[at] = true;
      ++page.count;
      ++size_;
    }
    return page.slots[at];
  }

  // Takes the handle's value out (it is destroyed here); its page goes with its last one.
  void erase(std::uint32_t handle) {
    Page* page = page_of(handle);
    std::size_t at = handle & (page_size - 1);
    if (!page || !page->live[at]) return;
    page->live[at] = false;
    page->slots[at] = T{};
    --size_;
    if (--page->count == 0) pages_[handle >> page_bits].reset();
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Calls visit(handle, value) for every value, by handle.
  template <class Visit>
  void for_each(Visit&& visit) {
    for (std::size_t p = 0; p < pages_.size(); ++p)
      if (Page* page = pages_[p].get())
        for (std::size_t at = 0; at < page_size; ++at)
          if (page->live[at]) visit(static_cast<std::uint32_t>((p << page_bits) | at), page->slots[at]);
  }

 private:
  struct Page {
    std::array<T, page_size> slots{};
    std::bitset<page_size> live;
    std::size_t count = 0;
  };
  [[gnu::always_inline]] Page* page_of(std::uint32_t handle) const {
    std::size_t p = handle >> page_bits;
    return p < pages_.size() ? pages_[p].get() : nullptr;
  }

  std::vector<std::unique_ptr<Page>> pages_;
  std::size_t size_ = 0;
};

}  // namespace zub::collider::engine
