// Draw items grouped into instanced draws with one flat instance array.
#include "zub/render/draw/batches.hpp"

#include <functional>
#include <unordered_map>

namespace zub::render {
namespace {

// The item's fields that decide batching: everything but its Instance.
struct KeyView {
  const DrawItem* item;
  friend bool operator==(const KeyView& a, const KeyView& b) {
    const DrawItem& x = *a.item;
    const DrawItem& y = *b.item;
    return x.texture == y.texture && x.fragment_shader == y.fragment_shader && x.mesh == y.mesh &&
           x.index_count == y.index_count && x.first_index == y.first_index && x.kind == y.kind;
  }
};

struct KeyHash {
  std::size_t operator()(const KeyView& k) const {
    const DrawItem& d = *k.item;
    std::size_t h = std::hash<std::string>{}(d.texture);
    auto mix = [&](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(d.fragment_shader));
    mix(static_cast<std::size_t>(d.mesh.kind));
    switch (d.mesh.kind) {
      case MeshKey::Kind::Shape: mix(static_cast<std::size_t>(d.mesh.shape)); break;
      case MeshKey::Kind::Asset: mix(std::hash<std::string>{}(d.mesh.asset)); break;
      case MeshKey::Kind::Deformed: mix(std::hash<ecs::Entity>{}(d.mesh.entity)); break;
      case MeshKey::Kind::Water: break;
    }
    mix(d.index_count ? *d.index_count + 1ull : 0ull);
    mix(d.first_index);
    mix(static_cast<std::size_t>(d.kind));
    return h;
  }
};

}  // namespace

DrawBatches build_draw_batches(const std::vector<DrawItem>& items, bool merge_anywhere) {
  DrawBatches out;
  // Per batch, the positions of its items; flattened at the end.
  std::vector<std::vector<std::uint32_t>> members;
  std::unordered_map<KeyView, std::size_t, KeyHash> index;
  std::vector<const DrawItem*> firsts;
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    const DrawItem& item = items[i];
    if (merge_anywhere) {
      auto [it, fresh] = index.try_emplace(KeyView{&item}, firsts.size());
      if (!fresh) {
        members[it->second].push_back(i);
        continue;
      }
    } else if (!firsts.empty() && KeyView{firsts.back()} == KeyView{&item}) {
      members.back().push_back(i);
      continue;
    }
    firsts.push_back(&item);
    members.push_back({i});
  }
  out.batches.reserve(firsts.size());
  out.instances.reserve(items.size());
  for (std::size_t b = 0; b < firsts.size(); ++b) {
    DrawBatch batch{*firsts[b], static_cast<std::uint32_t>(out.instances.size()),
                    static_cast<std::uint32_t>(members[b].size())};
    for (std::uint32_t i : members[b]) out.instances.push_back(items[i].instance);
    out.batches.push_back(std::move(batch));
  }
  return out;
}

}  // namespace zub::render
