#pragma once
// The world's draw lists and batches as the frame's passes use them.

#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/records.hpp"
#include "zub/render/vulkan.hpp"

namespace zub::render {

struct DrawLists {
  bool has_water = false;
};

DrawLists gather_scene(const VulkanRenderer& renderer, const ecs::World& world, const SceneView& view);

// The opaque items and terrain of the lists with depth-only pipelines (shadow map).
void record_depth_items(const VulkanRenderer& renderer, VkCommandBuffer cmd, const DrawLists& lists,
                        const ecs::World& world, VkPipeline mesh_pipeline, VkPipeline terrain_pipeline);

struct PreparedBatches {
  std::vector<Instance> instances;
  std::optional<VkBuffer> instance_buffer;  // absent: one instance at a time with push constants
};

// Batches the lists and uploads the instances into the slot's buffer when allowed.
PreparedBatches prepare_batches(VulkanRenderer& renderer, const graphics::Gfx& gfx, uint32_t slot,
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

void record_opaque_batches(BatchContext& context, VkPipeline& last);
void record_ordered_batches(BatchContext& context, VkPipeline& last);
void record_terrain(BatchContext& context, const DrawLists& lists);

// Per-format pipelines of the loaded material and grass shaders; failures are logged.
void prepare_material_pipelines(VulkanRenderer& renderer, const graphics::Gfx& gfx, uint32_t format,
                                const ecs::World& world);

}  // namespace zub::render
