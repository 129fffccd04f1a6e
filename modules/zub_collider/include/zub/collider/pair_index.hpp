#pragma once
// Unordered pairs of nodes with each node's partners kept beside them, every position
// tracked: a node's pairs are listed and dropped in the time of its own pairs, and no
// drop searches a list. `Less` orders a pair's two nodes; `Hash` hashes one node.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zub::collider {

template <class Node, class Hash, class Less>
class PairIndex {
 public:
  using Pair = std::pair<Node, Node>;  // smaller node first

  static Pair ordered(Node a, Node b) { return Less{}(b, a) ? Pair{b, a} : Pair{a, b}; }

  // False when the pair was there already.
  bool insert(Node a, Node b) {
    Pair key = ordered(a, b);
    auto [it, added] = pairs_.try_emplace(key);
    if (!added) return false;
    std::vector<Node>& first = partners_[key.first];
    it->second.in_first = static_cast<std::uint32_t>(first.size());
    first.push_back(key.second);
    std::vector<Node>& second = partners_[key.second];
    it->second.in_second = static_cast<std::uint32_t>(second.size());
    second.push_back(key.first);
    return true;
  }

  // False when there was no such pair.
  bool erase(Node a, Node b) {
    auto it = pairs_.find(ordered(a, b));
    if (it == pairs_.end()) return false;
    auto [key, places] = *it;
    pairs_.erase(it);
    take_out(key.first, places.in_first);
    take_out(key.second, places.in_second);
    return true;
  }

  // Drops every pair that holds `n`.
  void erase_node(Node n) {
    auto list = partners_.find(n);
    if (list == partners_.end()) return;
    std::vector<Node> partners = std::move(list->second);
    partners_.erase(list);
    for (Node other : partners) {
      auto it = pairs_.find(ordered(n, other));
      Places places = it->second;
      pairs_.erase(it);
      take_out(other, Less{}(n, other) ? places.in_second : places.in_first);
    }
  }

  bool contains(Node a, Node b) const { return pairs_.contains(ordered(a, b)); }

  // The other node of each pair that holds `n`, in no particular order; valid until the next change.
  std::span<const Node> partners(Node n) const {
    auto it = partners_.find(n);
    if (it == partners_.end()) return {};
    return it->second;
  }

  std::size_t size() const { return pairs_.size(); }
  bool empty() const { return pairs_.empty(); }
  void clear() {
    pairs_.clear();
    partners_.clear();
  }

 private:
  struct Places {
    std::uint32_t in_first = 0;   // of `second` among the partners of `first`
    std::uint32_t in_second = 0;  // of `first` among the partners of `second`
  };
  struct PairHash {
    std::size_t operator()(const Pair& p) const noexcept {
      Hash h;
      return h(p.first) * 0x9E3779B97F4A7C15ull ^ h(p.second);
    }
  };

  // Takes the partner at `at` out of `owner`'s list and mends the place of the one
  // that the last moved into the gap.
  void take_out(Node owner, std::uint32_t at) {
    auto list = partners_.find(owner);
    std::vector<Node>& partners = list->second;
    Node moved = partners.back();
    partners[at] = moved;
    partners.pop_back();
    if (partners.empty()) {
      partners_.erase(list);
      return;
    }
    if (at == partners.size()) return;  // the last one went: nothing moved
    Places& places = pairs_.find(ordered(owner, moved))->second;
    (Less{}(owner, moved) ? places.in_first : places.in_second) = at;
  }

  std::unordered_map<Pair, Places, PairHash> pairs_;
  std::unordered_map<Node, std::vector<Node>, Hash> partners_;
};

}  // namespace zub::collider
