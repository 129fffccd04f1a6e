#pragma once
// Draw items grouped into instanced draws.

#include <cstdint>
#include <vector>

#include "zub/render/draw/draw_items.hpp"

namespace zub::render {

struct DrawBatch {
  DrawItem item;  // the batch's first item
  std::uint32_t first_instance = 0;
  std::uint32_t instance_count = 0;
};

struct DrawBatches {
  std::vector<DrawBatch> batches;   // in the order of their first items
  std::vector<Instance> instances;  // each batch's records contiguous
};

// With merge_anywhere equal items join the first batch of their key wherever they
// stand (opaque lists); without, only neighbours merge (blended lists keep order).
DrawBatches build_draw_batches(const std::vector<DrawItem>& items, bool merge_anywhere);

}  // namespace zub::render
