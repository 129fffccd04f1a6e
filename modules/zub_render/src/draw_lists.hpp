#pragma once
// The world's draw lists and batches as the frame's passes use them.

#include <optional>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/render/draw/batches.hpp"
#include "zub/render/draw/draw_items.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/records.hpp"
#include "zub/render/vulkan.hpp"

namespace zub::render {

// gather_draw_items with the world's Resources and the renderer's model cache.
DrawLists gather_scene(const VulkanRenderer& renderer, const ecs::World& world, const SceneView& view);
bool lists_have_water(const DrawLists& lists);

// The opaque items and terrain of the lists with depth-only pipelines (shadow map).
void record_depth_items(const VulkanRenderer& renderer, VkCommandBuffer cmd, const DrawLists& lists,
                        VkPipeline mesh_pipeline, VkPipeline terrain_pipeline);

struct PreparedBatches {
  DrawBatches opaque;
  DrawBatches ordered;               // first instances already moved past the opaque ones
  std::vector<Instance> instances;   // opaque first, then ordered
  std::optional<VkBuffer> instance_buffer;  // absent: one instance at a time with push constants
};

// Batches the lists and uploads the instances into the slot's buffer when allowed.
Result<PreparedBatches> prepare_batches(VulkanRenderer& renderer, const graphics::Gfx& gfx, uint32_t slot,
                                        const DrawLists& lists);

struct BatchContext {
  VulkanRenderer& renderer;
  const graphics::Gfx& gfx;
  VkCommandBuffer cmd;
  const PipelineSet& set;
  uint32_t format;
  const SceneView& view;
  const PreparedBatches& batches;
};

void draw_batch(BatchContext& context, const DrawBatch& batch, VkPipeline& last);
void record_terrain(BatchContext& context, const DrawLists& lists);
// Grass of the world's TerrainGrass fields whose shader pipeline exists.
void record_grass(BatchContext& context, const ecs::World& world);

// Per-format pipelines of the loaded material and grass shaders; failures are logged.
void prepare_material_pipelines(VulkanRenderer& renderer, const graphics::Gfx& gfx, uint32_t format,
                                const ecs::World& world);

// The GPU mesh of an item's mesh key, or none.
const GpuMesh* find_item_mesh(const VulkanRenderer& renderer, const MeshKey& mesh);

}  // namespace zub::render
