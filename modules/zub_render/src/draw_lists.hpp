#pragma once
// The world's draw lists and batches as the frame's passes use them.

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "zub/core/matrix.hpp"
#include "zub/ecs/world.hpp"
#include "zub/render/draw/batches.hpp"
#include "zub/render/draw/draw_items.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/records.hpp"
#include "zub/render/shapes.hpp"
#include "zub/render/vulkan.hpp"

namespace zub::render {

// gather_draw_items with the world's Resources and the renderer's model cache.
DrawLists gather_scene(const VulkanRenderer& renderer, const ecs::World& world, const SceneView& view,
                       const Mat4* cull = nullptr);
bool lists_have_water(const DrawLists& lists);

// What the depth-only passes of one view (shadow map, shadow-volume prepass) draw:
// the view's opaque items batched as the main pass batches them, instanced from the
// slot's own buffer, and its terrain.
struct DepthDraws {
  DrawLists lists;
  DrawBatches batches;                      // of lists.opaque
  std::optional<VkBuffer> instance_buffer;  // absent: one instance at a time with push constants
};

// A depth pass's pipelines: 32-byte mesh vertices one at a time and instanced, and
// 44-byte vertices (terrain and vertex-coloured deformed meshes).
struct DepthPipelines {
  VkPipeline mesh = VK_NULL_HANDLE;
  VkPipeline instanced = VK_NULL_HANDLE;
  VkPipeline terrain = VK_NULL_HANDLE;
  // Optional: depth alone without a fragment stage, for batches whose every instance is
  // one-sided without an alpha cut (the volume prepass culls the back faces its
  // fragment stage would discard; the shadow map draws both faces either way).
  VkPipeline plain_mesh = VK_NULL_HANDLE;
  VkPipeline plain_instanced = VK_NULL_HANDLE;
  // Optional: plain with back faces culled, for closed built-in shapes none of whose
  // instances is mirrored (a pass that draws both faces otherwise).
  VkPipeline culled_mesh = VK_NULL_HANDLE;
  VkPipeline culled_instanced = VK_NULL_HANDLE;

  // Every pipeline, the absent ones as null handles, for destroying them.
  std::array<VkPipeline, 7> all() const {
    return {mesh, instanced, terrain, plain_mesh, plain_instanced, culled_mesh, culled_instanced};
  }
};

// A local box's corners through `clip_from_local`: corner n takes the greatest x when
// bit 1 of n is set, the greatest y for bit 2, the greatest z for bit 4, else the least.
inline std::array<Vec4, 8> box_clip_corners(const Mat4& clip_from_local, Vec3 lo, Vec3 hi) {
  std::array<Vec4, 8> out;
  for (int n = 0; n < 8; ++n)
    out[n] = transform4(clip_from_local, {n & 1 ? hi.x : lo.x, n & 2 ? hi.y : lo.y, n & 4 ? hi.z : lo.z, 1});
  return out;
}

// Gathers and uploads the view's depth draws on first need; later calls of the same
// frame call return `held`.
Result<const DepthDraws*> depth_draws(VulkanRenderer& renderer, const graphics::Gfx& gfx, uint32_t slot,
                                      const ecs::World& world, const SceneView& view, std::optional<DepthDraws>& held);

// Records batches (instanced from `instance_buffer` when it is given) and terrain
// with a depth pass's pipelines; returns the draws recorded.
uint32_t record_depth_items(const VulkanRenderer& renderer, VkCommandBuffer cmd, const DrawBatches& batches,
                            std::optional<VkBuffer> instance_buffer, std::span<const TerrainDraw> terrain,
                            const DepthPipelines& pipelines);
inline uint32_t record_depth_items(const VulkanRenderer& renderer, VkCommandBuffer cmd, const DepthDraws& draws,
                                   const DepthPipelines& pipelines) {
  return record_depth_items(renderer, cmd, draws.batches, draws.instance_buffer, draws.lists.terrain, pipelines);
}

// The batches of `draws` that can reach a target drawn with `view_proj`, their
// instances uploaded into `buffer`: instances of built-in shapes wholly outside its
// clip volume are left out (append_batches_in_view; the depth pipelines clamp no depth).
struct DepthBatches {
  DrawBatches batches;
  std::optional<VkBuffer> instance_buffer;
};
Result<DepthBatches> depth_batches_in_view(const VulkanRenderer& renderer, const graphics::Gfx& gfx,
                                           std::optional<graphics::GpuBuffer>& buffer, const DrawBatches& batches,
                                           const Mat4& view_proj);

struct PreparedBatches {
  DrawBatches opaque;
  DrawBatches ordered;               // first instances already moved past the opaque ones
  std::vector<Instance> instances;   // opaque first, then ordered
  std::optional<VkBuffer> instance_buffer;  // absent: one instance at a time with push constants
};

// Batches the lists and uploads the instances into the slot's buffer when allowed;
// `opaque`, when given, is lists.opaque already batched and is taken. `cull`, when
// given, leaves out what lies outside that view (append_batches_in_view): for lists
// gathered whole, not those gather_scene culled already.
Result<PreparedBatches> prepare_batches(VulkanRenderer& renderer, const graphics::Gfx& gfx, uint32_t slot,
                                        const DrawLists& lists, const Mat4* cull, DrawBatches* opaque = nullptr);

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
