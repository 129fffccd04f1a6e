#pragma once
// Values by handle without hashing. Handles are handed out counting up and never
// reused, so they index pages of slots directly; a page goes with its last value, so
// a long run of making and removing keeps only the pages that still hold something
// (and a pointer per page of handles ever handed out).

#include <algorithm>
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

  // insert(first + i, value_of(i)) for each i of [0, n), handles that hold none. The
  // pages the run makes are made and filled by parts that run(count, part) may run side
  // by side (part(from, to) for the run's pages from..to): a start files hundreds of
  // thousands, and their fresh pages' first-write faults took a thread a millisecond
  // or two. Running out of memory leaves the table as it was; value_of must not throw.
  template <class ValueOf, class Run>
  void insert_run(std::uint32_t first, std::size_t n, ValueOf&& value_of, Run&& run) {
    if (n == 0) return;
    const std::size_t first_page = first >> page_bits, last_page = (first + n - 1) >> page_bits;
    if (last_page >= pages_.size()) pages_.resize(last_page + 1);
    const std::size_t count = last_page - first_page + 1;
    // The part of page p that the run covers, as handles.
    auto covered = [&](std::size_t p) {
      const std::size_t from = std::max<std::size_t>(first, p << page_bits);
      const std::size_t to = std::min<std::size_t>(first + n, (p + 1) << page_bits);
      return std::pair{from, to};
    };
    auto fill = [&](Page& page, std::size_t p) {
      auto [from, to] = covered(p);
      for (std::size_t h = from; h < to; ++h) {
        const std::size_t at = h & (page_size - 1);
        page.slots[at] = value_of(h - first);
        if (!page.live[at]) {
          page.live[at] = true;
          ++page.count;
        }
      }
    };
    std::vector<std::unique_ptr<Page>> made(count);
    run(count, [&](std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        if (pages_[first_page + k] || made[k]) continue;
        made[k] = std::make_unique<Page>();
        fill(*made[k], first_page + k);
      }
    });
    // Nothing below throws.
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t p = first_page + k;
      if (made[k]) {
        size_ += made[k]->count;
        pages_[p] = std::move(made[k]);
        continue;
      }
      const std::size_t had = pages_[p]->count;
      fill(*pages_[p], p);
      size_ += pages_[p]->count - had;
    }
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
