#pragma once
// SortedMap<K, V>: a map held as one array of (key, value) pairs sorted by key, for
// maps read in bulk and then mostly walked or looked up, such as a manifest's
// thousands of settings: one block for all entries instead of a node each, walked in
// key order as std::map is. Entries that come in key order go on at the end; a key
// out of order moves the ones after it, so a reader of many unordered entries hands
// them all over at once (assign_unordered) and pays one sort.
//
//   SortedMap<std::string, int> m;
//   m.insert_or_assign("a", 1);
//   for (const auto& [key, value] : m) ...

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zub {

template <class K, class V>
class SortedMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  SortedMap() = default;
  SortedMap(std::initializer_list<value_type> items) { assign_unordered(std::vector<value_type>(items)); }

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  void reserve(std::size_t n) { items_.reserve(n); }
  // The room reserved, for a caller that advises the system on it.
  std::pair<void*, std::size_t> room() { return {items_.data(), items_.capacity() * sizeof(value_type)}; }

  template <class Q>
  iterator find(const Q& key) {
    auto it = lower(key);
    return it != items_.end() && !(key < it->first) ? it : items_.end();
  }
  template <class Q>
  const_iterator find(const Q& key) const {
    return const_cast<SortedMap*>(this)->find(key);
  }
  template <class Q>
  bool contains(const Q& key) const {
    return find(key) != end();
  }
  template <class Q>
  V& at(const Q& key) {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("SortedMap::at");
    return it->second;
  }
  template <class Q>
  const V& at(const Q& key) const {
    return const_cast<SortedMap*>(this)->at(key);
  }
  V& operator[](const K& key) { return place(key)->second; }

  std::pair<iterator, bool> insert_or_assign(K key, V value) {
    if (items_.empty() || items_.back().first < key) {
      items_.emplace_back(std::move(key), std::move(value));
      return {items_.end() - 1, true};
    }
    auto it = lower(key);
    if (it != items_.end() && !(key < it->first)) {
      it->second = std::move(value);
      return {it, false};
    }
    return {items_.emplace(it, std::move(key), std::move(value)), true};
  }
  // The value under `key`, made in place when there was none: for entries that come
  // in key order, each past every one held, which costs no look-up.
  V& append(K key) {
    if (items_.empty() || items_.back().first < key) return items_.emplace_back(std::move(key), V{}).second;
    return place(key)->second;
  }
  template <class Q>
  std::size_t erase(const Q& key) {
    auto it = find(key);
    if (it == end()) return 0;
    items_.erase(it);
    return 1;
  }

  // Entries in any order; of a key given more than once, the last one stays.
  void assign_unordered(std::vector<value_type> items) {
    std::stable_sort(items.begin(), items.end(), [](const value_type& a, const value_type& b) { return a.first < b.first; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i + 1 < items.size() && !(items[i].first < items[i + 1].first)) continue;  // a later one of the key follows
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
    items.erase(items.begin() + std::ptrdiff_t(kept), items.end());
    items_ = std::move(items);
  }

  friend bool operator==(const SortedMap&, const SortedMap&) = default;

 private:
  template <class Q>
  iterator lower(const Q& key) {
    return std::lower_bound(items_.begin(), items_.end(), key,
                            [](const value_type& e, const Q& k) { return e.first < k; });
  }
  iterator place(const K& key) {
    auto it = lower(key);
    if (it == items_.end() || key < it->first) it = items_.emplace(it, key, V{});
    return it;
  }

  std::vector<value_type> items_;
};

}  // namespace zub
