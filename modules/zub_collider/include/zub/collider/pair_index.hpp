#pragma once
// Unordered pairs of nodes with each node's partners kept beside them, every position
// tracked: a node's pairs are listed and dropped in the time of its own pairs, and no
// drop searches a list. `Less` orders a pair's two nodes; `Hash` hashes one node.

#include <cstdint>
#include <span>
#include "zub/collider/flat_map.hpp"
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
    auto [places, added] = pairs_.try_emplace(key);
    if (!added) return false;
    std::vector<Node>& first = *partners_.try_emplace(key.first).first;
    places->in_first = static_cast<std::uint32_t>(first.size());
    first.push_back(key.second);
    std::vector<Node>& second = *partners_.try_emplace(key.second).first;
    places->in_second = static_cast<std::uint32_t>(second.size());
    second.push_back(key.first);
    return true;
  }

  // False when there was no such pair.
  bool erase(Node a, Node b) {
    Pair key = ordered(a, b);
    const Places* found = pairs_.find(key);
    if (!found) return false;
    Places places = *found;
    pairs_.erase(key);
    take_out(key.first, places.in_first);
    take_out(key.second, places.in_second);
    return true;
  }

  // Drops every pair that holds `n`.
  void erase_node(Node n) {
    std::vector<Node>* list = partners_.find(n);
    if (!list) return;
    std::vector<Node> partners = std::move(*list);
    partners_.erase(n);
    for (Node other : partners) {
      Pair key = ordered(n, other);
      Places places = *pairs_.find(key);
      pairs_.erase(key);
      take_out(other, Less{}(n, other) ? places.in_second : places.in_first);
    }
  }

  bool contains(Node a, Node b) const { return pairs_.find(ordered(a, b)) != nullptr; }

  // The other node of each pair that holds `n`, in no particular order; valid until the next change.
  std::span<const Node> partners(Node n) const {
    const std::vector<Node>* list = partners_.find(n);
    if (!list) return {};
    return *list;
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
    std::vector<Node>& partners = *partners_.find(owner);
    Node moved = partners.back();
    partners[at] = moved;
    partners.pop_back();
    if (partners.empty()) {
      partners_.erase(owner);
      return;
    }
    if (at == partners.size()) return;  // the last one went: nothing moved
    Places& places = *pairs_.find(ordered(owner, moved));
    (Less{}(owner, moved) ? places.in_first : places.in_second) = at;
  }

  FlatMap<Pair, Places, PairHash> pairs_;
  FlatMap<Node, std::vector<Node>, Hash> partners_;
};

}  // namespace zub::collider
