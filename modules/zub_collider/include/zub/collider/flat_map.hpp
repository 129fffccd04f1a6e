#pragma once
// A hash map in one array (open addressing, linear probing, backward-shift erasure):
// the pair indexes insert and erase a pair per contact, and a node per entry of
// std::unordered_map cost an allocation and a cache miss each.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zub::collider {

template <class Key, class Value, class Hash>
class FlatMap {
 public:
  Value* find(const Key& key) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (!s.entry) return nullptr;
      if (s.entry->first == key) return &s.entry->second;
    }
  }
  const Value* find(const Key& key) const { return const_cast<FlatMap*>(this)->find(key); }

  // The value under `key`, made (value-initialised) when there was none; true when made.
  std::pair<Value*, bool> try_emplace(const Key& key) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (!s.entry) {
        s.entry.emplace(key, Value{});
        ++size_;
        return {&s.entry->second, true};
      }
      if (s.entry->first == key) return {&s.entry->second, false};
    }
  }

  bool erase(const Key& key) {
    if (slots_.empty()) return false;
    std::size_t i = home(key);
    for (;; i = (i + 1) & mask()) {
      if (!slots_[i].entry) return false;
      if (slots_[i].entry->first == key) break;
    }
    // Shift back the entries after the gap that may not stay behind it.
    for (std::size_t j = (i + 1) & mask();; j = (j + 1) & mask()) {
      if (!slots_[j].entry) break;
      std::size_t h = home(slots_[j].entry->first);
      bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
      if (stays) continue;
      slots_[i].entry = std::move(slots_[j].entry);
      i = j;
    }
    slots_[i].entry.reset();
    --size_;
    return true;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    slots_.clear();
    size_ = 0;
  }

 private:
  struct Slot {
    std::optional<std::pair<Key, Value>> entry;
  };

  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t home(const Key& key) const {
    std::uint64_t h = Hash{}(key);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<std::size_t>(h) & mask();
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_ = std::vector<Slot>(old.empty() ? 16 : old.size() * 2);
    size_ = 0;
    for (Slot& s : old)
      if (s.entry) *try_emplace(s.entry->first).first = std::move(s.entry->second);
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace zub::collider
