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
  // The item at each place of the instance array, so that the array is written once in
  // order rather than filled with defaults and then overwritten.
  std::vector<std::uint32_t> item_at(items.size());
  std::vector<std::uint32_t> filled(out.batches.size(), 0);
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    std::uint32_t b = batch_of[i];
    item_at[out.batches[b].first_instance + filled[b]++] = i;
  }
  reserve_list(out.instances, items.size());
  for (std::uint32_t i : item_at) out.instances.push_back(items[i].instance);
  return out;
}

namespace {

// The six planes of the clip volume over a clip-space vector: each is at least 0
// inside (w + x, w - x, w + y, w - y, z, w - z).
struct ClipPlanes {
  double v[6];
};
ClipPlanes clip_planes(const double (&c)[4]) {
  return {{c[3] + c[0], c[3] - c[0], c[3] + c[1], c[3] - c[1], c[2], c[3] - c[2]}};
}

}  // namespace

bool box_outside_view(const Mat4& clip_from_world, const Mat4& model, Vec3 lo, Vec3 hi) {
  // In doubles, so that only the device's own rounding is left to allow for.
  const double centre[3] = {(double(lo.x) + hi.x) / 2, (double(lo.y) + hi.y) / 2, (double(lo.z) + hi.z) / 2};
  const double half[3] = {(double(hi.x) - lo.x) / 2, (double(hi.y) - lo.y) / 2, (double(hi.z) - lo.z) / 2};
  // The box's middle and half sides in the world, and the size of the terms of a
  // world position (what its rounding is a share of).
  double mid[4], side[3][4], reach[4];
  for (int k = 0; k < 4; ++k) {
    const double m0 = model.at(k, 0), m1 = model.at(k, 1), m2 = model.at(k, 2), m3 = model.at(k, 3);
    mid[k] = m0 * centre[0] + m1 * centre[1] + m2 * centre[2] + m3;
    side[0][k] = m0 * half[0], side[1][k] = m1 * half[1], side[2][k] = m2 * half[2];
    reach[k] = std::fabs(m0) * (std::fabs(centre[0]) + half[0]) + std::fabs(m1) * (std::fabs(centre[1]) + half[1]) +
               std::fabs(m2) * (std::fabs(centre[2]) + half[2]) + std::fabs(m3);
  }
  // The same through the clip matrix.
  double clip_mid[4], clip_side[3][4], bound[4];
  for (int r = 0; r < 4; ++r) {
    const double c0 = clip_from_world.at(r, 0), c1 = clip_from_world.at(r, 1), c2 = clip_from_world.at(r, 2),
                 c3 = clip_from_world.at(r, 3);
    clip_mid[r] = c0 * mid[0] + c1 * mid[1] + c2 * mid[2] + c3 * mid[3];
    for (int i = 0; i < 3; ++i) clip_side[i][r] = c0 * side[i][0] + c1 * side[i][1] + c2 * side[i][2] + c3 * side[i][3];
    bound[r] = std::fabs(c0) * reach[0] + std::fabs(c1) * reach[1] + std::fabs(c2) * reach[2] + std::fabs(c3) * reach[3];
  }
  const ClipPlanes most_at_mid = clip_planes(clip_mid);
  const ClipPlanes sides[3] = {clip_planes(clip_side[0]), clip_planes(clip_side[1]), clip_planes(clip_side[2])};
  // A device's position is two sums of four products each (model, then clip), which
  // round by at most 8 float steps (about 5e-7) of their terms' size; eight times that.
  constexpr double rounding = 4e-6;
  const double slack[6] = {bound[3] + bound[0], bound[3] + bound[0], bound[3] + bound[1],
                           bound[3] + bound[1], bound[2],            bound[3] + bound[2]};
  for (int p = 0; p < 6; ++p) {
    // The plane's greatest value over the box. A non-finite matrix gives NaN or an
    // infinite slack here, and so is never found outside.
    const double most =
        most_at_mid.v[p] + std::fabs(sides[0].v[p]) + std::fabs(sides[1].v[p]) + std::fabs(sides[2].v[p]);
    if (most + rounding * slack[p] < 0) return true;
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
