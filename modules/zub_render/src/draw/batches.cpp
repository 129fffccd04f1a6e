// Draw items grouped into instanced draws with one flat instance array.
#include "zub/render/draw/batches.hpp"

#include <cmath>
#include <functional>
#include <stdexcept>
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
  for (DrawBatch& batch : out.batches) batch.gathered_count = batch.instance_count;
  reserve_list(out.instances, items.size());
  out.instances.resize(items.size());
  std::vector<std::uint32_t> filled(out.batches.size(), 0);
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    std::uint32_t b = batch_of[i];
    out.instances[out.batches[b].first_instance + filled[b]++] = items[i].instance;
  }
  return out;
}

bool box_outside_view(const Mat4& clip_from_world, const Mat4& model, Vec3 lo, Vec3 hi) {
  // In doubles, so that only the device's own rounding is left to allow for.
  const double centre[3] = {(double(lo.x) + hi.x) / 2, (double(lo.y) + hi.y) / 2, (double(lo.z) + hi.z) / 2};
  const double half[3] = {(double(hi.x) - lo.x) / 2, (double(hi.y) - lo.y) / 2, (double(hi.z) - lo.z) / 2};
  double q[4][4], bound[4];  // q[row][col] of clip_from_world * model; bound[row] of its terms
  for (int row = 0; row < 4; ++row) {
    double b = 0;
    for (int col = 0; col < 4; ++col) {
      double s = 0, a = 0;
      for (int k = 0; k < 4; ++k) {
        s += double(clip_from_world.at(row, k)) * model.at(k, col);
        a += std::fabs(double(clip_from_world.at(row, k))) * std::fabs(double(model.at(k, col)));
      }
      if (!std::isfinite(s) || !std::isfinite(a)) return false;
      q[row][col] = s;
      b += a * (col < 3 ? std::fabs(centre[col]) + half[col] : 1.0);
    }
    bound[row] = b;
  }
  // Each plane of the clip volume as its weights of the clip rows x, y, z, w.
  constexpr double planes[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 0}, {0, 0, -1, 1}};
  // A device's position is two sums of four products each (model, then clip), which
  // round by at most 8 float steps (about 5e-7) of their terms' size; eight times that.
  constexpr double rounding = 4e-6;
  for (const auto& plane : planes) {
    double most = 0, slack = 0;  // the plane's greatest value over the box; its rounding
    for (int col = 0; col < 4; ++col) {
      double v = 0;
      for (int row = 0; row < 4; ++row) v += plane[row] * q[row][col];
      most += col < 3 ? v * centre[col] + std::fabs(v) * half[col] : v;
    }
    for (int row = 0; row < 4; ++row) slack += std::fabs(plane[row]) * bound[row];
    if (most + rounding * slack < 0) return true;
  }
  return false;
}

void append_batches_in_view(const DrawBatches& from, const Mat4& clip_from_world, DrawBatches& to) {
  for (const DrawBatch& batch : from.batches) {
    if (std::uint64_t{batch.first_instance} + batch.instance_count > from.instances.size())
      throw std::logic_error("batch instances outside the instance array");
    const Instance* first = from.instances.data() + batch.first_instance;
    DrawBatch kept = batch;
    kept.first_instance = static_cast<std::uint32_t>(to.instances.size());
    if (const ShapeBounds* bounds = builtin_shape_bounds(batch.item)) {
      for (std::uint32_t i = 0; i < batch.instance_count; ++i)
        if (!box_outside_view(clip_from_world, first[i].model, bounds->lo, bounds->hi)) to.instances.push_back(first[i]);
    } else {
      to.instances.insert(to.instances.end(), first, first + batch.instance_count);
    }
    kept.instance_count = static_cast<std::uint32_t>(to.instances.size()) - kept.first_instance;
    if (kept.instance_count > 0) to.batches.push_back(std::move(kept));
  }
}

}  // namespace zub::render
