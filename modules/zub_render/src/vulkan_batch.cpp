// Batch drawing and the per-format pipelines of material shaders.
#include <bit>

#include "draw_lists.hpp"
#include "zub/core/log.hpp"
#include "zub/graphics/pipeline.hpp"

namespace zub::render {

using namespace zub::graphics;

namespace {

auto log() { return zub::log::get("zub_render::vulkan"); }

Result<VkPipeline> material_pipeline(VulkanRenderer& r, const Gfx& gfx, VkShaderModule module, uint32_t format,
                                     const char* vertex_entry, bool instanced, bool transparent) {
  PipelineDesc desc;
  desc.vertex_layout = mesh_vertex_layout();
  desc.depth_format = VK_FORMAT_D32_SFLOAT;
  desc.vertex_module = r.builtin_module;
  desc.vertex_entry = vertex_entry;
  desc.fragment_entry = "fs_main";
  desc.layout = r.pipeline_layout;
  desc.color_format = static_cast<VkFormat>(format);
  desc.samples = r.sample_count;
  desc.depth_test = true;
  desc.depth_write = !transparent;
  desc.blend = transparent ? BlendMode::Alpha : BlendMode::Opaque;
  return create_graphics_pipeline(gfx.device, desc, module, instanced ? &instance_vertex_layout() : nullptr);
}

std::optional<std::pair<VkPipeline, VkPipeline>> material_pair(VulkanRenderer& r, const Gfx& gfx,
                                                               const std::string& path, VkShaderModule module,
                                                               uint32_t format, bool instanced) {
  const char* entry = instanced ? "vs_instanced" : "vs_mesh";
  auto opaque = material_pipeline(r, gfx, module, format, entry, instanced, false);
  Result<VkPipeline> transparent = opaque ? material_pipeline(r, gfx, module, format, entry, instanced, true)
                                          : Result<VkPipeline>(std::unexpected(opaque.error()));
  if (opaque && transparent) return std::pair{*opaque, *transparent};
  if (opaque) vkDestroyPipeline(gfx.device, *opaque, nullptr);
  const Error& error = opaque ? transparent.error() : opaque.error();
  log()->error("{}material shader {}: {}", instanced ? "instanced " : "", path, error.chain());
  return std::nullopt;
}

}  // namespace

void release_material_shader(MaterialShader& shader, const Gfx& gfx) {
  for (PipelinePairs* table : {&shader.mesh_pipelines, &shader.instanced_pipelines}) {
    for (auto& [format, pair] : *table) {
      if (!pair) continue;
      vkDestroyPipeline(gfx.device, pair->first, nullptr);
      vkDestroyPipeline(gfx.device, pair->second, nullptr);
    }
    table->clear();
  }
  for (auto& [format, pipeline] : shader.grass_pipelines)
    if (pipeline) vkDestroyPipeline(gfx.device, *pipeline, nullptr);
  shader.grass_pipelines.clear();
  if (shader.module) vkDestroyShaderModule(gfx.device, *shader.module, nullptr);
  shader.module.reset();
}

void prepare_material_pipelines(VulkanRenderer& r, const Gfx& gfx, uint32_t format, const ecs::World&) {
  for (auto& [path, shader] : r.material_shaders) {
    if (!shader.module || shader.mesh_pipelines.contains(format)) continue;
    shader.mesh_pipelines[format] = material_pair(r, gfx, path, *shader.module, format, false);
    shader.instanced_pipelines[format] = material_pair(r, gfx, path, *shader.module, format, true);
  }
}

PreparedBatches prepare_batches(VulkanRenderer&, const Gfx&, uint32_t, const DrawLists&) { return {}; }

void record_opaque_batches(BatchContext&, VkPipeline&) {}
void record_ordered_batches(BatchContext&, VkPipeline&) {}
void record_terrain(BatchContext&, const DrawLists&) {}

DrawLists gather_scene(const VulkanRenderer&, const ecs::World&, const SceneView&) { return {}; }

void record_depth_items(const VulkanRenderer&, VkCommandBuffer, const DrawLists&, const ecs::World&, VkPipeline,
                        VkPipeline) {}

}  // namespace zub::render
