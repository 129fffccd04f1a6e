#pragma once
// Draw items grouped into instanced draws.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/render/draw/draw_items.hpp"
#include "zub/render/shapes.hpp"

namespace zub::render {

struct DrawBatch {
  DrawItem item;  // the batch's first item
  std::uint32_t first_instance = 0;
  std::uint32_t instance_count = 0;
  // Its instances before any were culled: a batch gathered with several is drawn
  // instanced however few are left, so culling never changes how the rest are drawn.
  std::uint32_t gathered_count = 0;
};

// Whether a batch is drawn as one instanced draw when instancing is available.
inline bool drawn_instanced(const DrawBatch& batch) { return std::max(batch.instance_count, batch.gathered_count) > 1; }

struct DrawBatches {
  std::vector<DrawBatch> batches;   // in the order of their first items
  std::vector<Instance> instances;  // each batch's records contiguous
};

// With merge_anywhere equal items join the first batch of their key wherever they
// stand (opaque lists); without, only neighbours merge (blended lists keep order).
DrawBatches build_draw_batches(const std::vector<DrawItem>& items, bool merge_anywhere);

// The box of the built-in shape an item draws, or nothing when it draws another kind.
inline const ShapeBounds* builtin_shape_bounds(const DrawItem& item) {
  if (item.kind != DrawKind::Model || item.mesh.kind != MeshKey::Kind::Shape) return nullptr;
  return &shape_bounds(static_cast<std::uint8_t>(item.mesh.shape));
}

// Whether the local box lo..hi placed by `model` lies wholly beyond one plane of the
// clip volume of `clip_from_world` (-w <= x, y <= w, 0 <= z <= w) by more than the
// products can round, so that no device's sums put a corner back inside. Without depth
// clamping such a box draws nothing. A non-finite corner proves nothing.
bool box_outside_view(const Mat4& clip_from_world, const Mat4& model, Vec3 lo, Vec3 hi);

// Appends the batches of `from` to `to` without the instances of built-in shapes whose
// box lies outside the view of `clip_from_world`; other kinds are kept whole. A batch
// left without instances goes; the others keep their order and their gathered count.
void append_batches_in_view(const DrawBatches& from, const Mat4& clip_from_world, DrawBatches& to);

}  // namespace zub::render
