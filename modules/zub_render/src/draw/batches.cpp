// Draw items grouped into instanced draws with one flat instance array.
#include "zub/render/draw/batches.hpp"

#include <functional>
#include <unordered_map>

#include "large_lists.hpp"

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
    std::size_t h = d.texture.hash();
    auto mix = [&](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(d.fragment_shader.hash());
    mix(static_cast<std::size_t>(d.mesh.kind));
    switch (d.mesh.kind) {
      case MeshKey::Kind::Shape: mix(static_cast<std::size_t>(d.mesh.shape)); break;
      case MeshKey::Kind::Asset: mix(d.mesh.asset.hash()); break;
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
  // The batch of every item, then a counting pass lays the batches out in order.
  std::vector<std::uint32_t> batch_of(items.size());
  std::vector<std::uint32_t> firsts;  // item index of each batch's first item
  std::unordered_map<KeyView, std::uint32_t, KeyHash> index;
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    const DrawItem& item = items[i];
    auto next = static_cast<std::uint32_t>(firsts.size());
    if (merge_anywhere) {
      auto [it, fresh] = index.try_emplace(KeyView{&item}, next);
      if (!fresh) {
        batch_of[i] = it->second;
        continue;
      }
    } else if (!firsts.empty() && KeyView{&items[firsts.back()]} == KeyView{&item}) {
      batch_of[i] = next - 1;
      continue;
    }
    firsts.push_back(i);
    batch_of[i] = next;
  }
  out.batches.reserve(firsts.size());
  for (std::uint32_t f : firsts) out.batches.push_back({items[f], 0, 0});
  for (std::uint32_t b : batch_of) ++out.batches[b].instance_count;
  std::uint32_t at = 0;
  for (DrawBatch& batch : out.batches) {
    batch.first_instance = at;
    at += batch.instance_count;
  }
  reserve_list(out.instances, items.size());
  out.instances.resize(items.size());
  std::vector<std::uint32_t> filled(out.batches.size(), 0);
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    std::uint32_t b = batch_of[i];
    out.instances[out.batches[b].first_instance + filled[b]++] = items[i].instance;
  }
  return out;
}

}  // namespace zub::render
