// The water reflections' ray-tracing pipeline and its shader binding table.
#include "zub/radiance/water_rays.hpp"

#include <array>
#include <cstring>
#include <vector>

#include "zub/graphics/pipeline.hpp"

namespace zub::radiance {

using namespace zub::graphics;

namespace {

// Every pixel's view ray is reflected about the water plane and traced into the scene.
constexpr std::string_view raygen_source = R"glsl(#version 460
#extension GL_EXT_ray_tracing : require
//! entry raygen main

layout(set = 0, binding = 0) uniform accelerationStructureEXT scene;
layout(set = 0, binding = 1, std140) uniform Camera {
  vec4 camera_pos;
  vec4 water_origin;
  vec4 water_normal;
  vec4 viewport;
  mat4 inv_view_proj;
} camera;
// "output" is a reserved word in GLSL.
layout(set = 0, binding = 2, rgba16f) uniform writeonly image2D output_image;

struct Payload {
  vec4 radiance;
};
layout(location = 0) rayPayloadEXT Payload payload;

void main() {
  vec2 uv = (vec2(gl_LaunchIDEXT.xy) + 0.5) / camera.viewport.xy;
  vec4 ndc = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
  vec4 near_point = camera.inv_view_proj * ndc;
  vec4 far_point = camera.inv_view_proj * vec4(ndc.xy, 1.0, 1.0);
  near_point /= near_point.w;
  far_point /= far_point.w;
  vec3 incident = normalize(far_point.xyz - near_point.xyz);
  vec3 origin = camera.water_origin.xyz + camera.water_normal.xyz * 0.01;
  vec3 direction = reflect(incident, normalize(camera.water_normal.xyz));
  payload.radiance = vec4(0.0);
  traceRayEXT(scene, 0u, 0xFFu, 0u, 0u, 0u, origin, 0.001, direction, 1000.0, 0);
  imageStore(output_image, ivec2(gl_LaunchIDEXT.xy), payload.radiance);
}
)glsl";

// Runs when the reflected ray meets nothing between 0.001 and 1000 units, and answers with the
// environment's colour. The payload must keep the same layout and location as in the ray
// generation shader, which reads it back.
constexpr std::string_view miss_source = R"glsl(#version 460
#extension GL_EXT_ray_tracing : require
//! entry miss main

layout(set = 0, binding = 4, std140) uniform Environment {
  vec4 radiance;
} environment;

struct Payload {
  vec4 radiance;
};
layout(location = 0) rayPayloadInEXT Payload payload;

void main() { payload.radiance = environment.radiance; }
)glsl";

// In std430 a Material takes 16 bytes, the size of a RayMaterial, so the table of
// water_ray_materials can be copied into binding 3 unchanged. The custom index is the one
// ray_instance_records wrote.
constexpr std::string_view closest_hit_source = R"glsl(#version 460
#extension GL_EXT_ray_tracing : require
//! entry closesthit main

struct Material {
  vec4 radiance;
};
struct Light {
  vec4 position_range;
  vec4 direction_kind;
  vec4 color;
};
layout(set = 0, binding = 3, std430) readonly buffer Materials { Material materials[]; };
layout(set = 0, binding = 5, std430) readonly buffer Lights { Light lights[]; };

struct Payload {
  vec4 radiance;
};
layout(location = 0) rayPayloadInEXT Payload payload;

void main() {
  // One material per instance, looked up by the instance's custom index; an
  // instance beyond the table reads as black rather than out of bounds.
  int index = gl_InstanceCustomIndexEXT;
  payload.radiance = index >= 0 && index < materials.length() ? materials[index].radiance : vec4(0.0);
  if (lights.length() > 0) payload.radiance *= lights[0].color;
}
)glsl";

// `name` is the key for lookups and the word used in error messages, while `label` goes to the
// shader compiler.
struct Stage {
  std::string_view name;
  std::string_view label;
  std::string_view source;
  VkShaderStageFlagBits bit;
};

// The order is relied on: create_water_ray_pipeline uses the position as index for the compiled
// words, the modules, the stages and the shader groups. Ray generation and miss must stay at 0 and
// 1 and closest hit at 2, or the groups would name the wrong shaders.
constexpr std::array<Stage, 3> stages = {{
    {"raygen", "zub ray water raygen", raygen_source, VK_SHADER_STAGE_RAYGEN_BIT_KHR},
    {"miss", "zub ray water miss", miss_source, VK_SHADER_STAGE_MISS_BIT_KHR},
    {"closest-hit", "zub ray water closest-hit", closest_hit_source, VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR},
}};

// Rounds up to a multiple; alignments 0 and 1 change nothing and never reach the division.
uint64_t align(uint64_t value, uint64_t alignment) {
  return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

constexpr uint32_t spirv_magic = 0x07230203;
constexpr uint32_t op_capability = 17, capability_geometry = 2;

}  // namespace

// The stride respects the handle alignment, and each region starts on the base alignment. For a
// handle of 32 bytes, handle alignment 32 and base alignment 64, the stride is 32, miss starts at
// 64, hit at 128 (96 rounded up) and the size is 160. Zero alignments count as 1.
BindingTableLayout binding_table_layout(uint32_t handle_size, uint32_t handle_alignment, uint32_t base_alignment) {
  BindingTableLayout t;
  t.stride = align(std::max<uint64_t>(handle_size, 4), std::max<uint32_t>(handle_alignment, 1));
  t.miss_offset = align(std::max<uint64_t>(t.stride, 4), std::max<uint32_t>(base_alignment, 1));
  t.hit_offset = align(std::max<uint64_t>(t.miss_offset + t.stride, 4), std::max<uint32_t>(base_alignment, 1));
  t.size = t.hit_offset + t.stride;
  return t;
}

// The name must match exactly; an unknown one gives an empty view. The views point to constant
// text, so they stay valid for the whole run.
std::string_view water_ray_shader_source(std::string_view stage) {
  for (const Stage& s : stages)
    if (s.name == stage) return s.source;
  return {};
}

// Walks the instructions after the five-word SPIR-V header. The first word of each holds its
// length in the high half and its opcode in the low half: 0x00020011 is two words long with opcode
// 17, a capability, and the word after it names which one.
Result<void> check_ray_stage(std::span<const uint32_t> words, std::string_view stage, bool geometry_shader) {
  if (words.empty() || words[0] != spirv_magic) return fail("{} shader is not SPIR-V", stage);
  for (size_t i = 5; i < words.size();) {
    uint32_t count = words[i] >> 16, opcode = words[i] & 0xFFFF;
    // A length of 0 would keep the loop on the same word forever, and one past the end would read
    // outside the span, so the walk ends here.
    if (count == 0 || i + count > words.size()) break;
    if (opcode == op_capability && count > 1 && words[i + 1] == capability_geometry && !geometry_shader)
      return fail("{} shader requires the geometryShader feature", stage);
    i += count;
  }
  return {};
}

// Compiling and checking come before any Vulkan object is made, so the early returns have nothing
// to clean up. From the declaration of `rays` on, failures go through `failed`.
Result<WaterRayPipeline> create_water_ray_pipeline(const Gfx& gfx, VkDescriptorSetLayout set_layout) {
  std::array<std::vector<uint32_t>, 3> words;
  for (size_t i = 0; i < stages.size(); ++i) {
    auto compiled = compile_engine_glsl(stages[i].source, stages[i].label);
    if (!compiled) return std::unexpected(compiled.error());
    words[i] = std::move(*compiled);
  }
  if (!gfx.ray_tracing_pipeline) return fail("ray-tracing extensions and features are unavailable");
  if (gfx.shader_group_handle_size == 0) return fail("ray-tracing pipeline properties are unavailable");
  for (size_t i = 0; i < stages.size(); ++i)
    if (auto checked = check_ray_stage(words[i], stages[i].name, gfx.geometry_shader); !checked)
      return std::unexpected(checked.error());

  WaterRayPipeline rays;
  // Whatever was made before a failure goes with it.
  auto failed = [&](Error error) -> Result<WaterRayPipeline> {
    // Works on a half-made pipeline, because the handles not created yet are still null and are
    // skipped.
    destroy_water_ray_pipeline(rays, gfx);
    return std::unexpected(std::move(error));
  };
  // In the order of `stages`. These point into `rays`, so a module is owned there as soon as it is
  // made and a later failure destroys it.
  VkShaderModule* modules[] = {&rays.raygen_module, &rays.miss_module, &rays.closest_hit_module};
  for (size_t i = 0; i < stages.size(); ++i) {
    auto module = create_shader_module_from_words(gfx, words[i]);
    if (!module) return failed(module.error());
    *modules[i] = *module;
  }

  VkPipelineLayoutCreateInfo lci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  lci.setLayoutCount = 1;
  lci.pSetLayouts = &set_layout;
  if (VkResult r = vkCreatePipelineLayout(gfx.device, &lci, nullptr, &rays.layout); r != VK_SUCCESS)
    return failed(vk_error(r));

  // These entry points are null when the extension is not loaded, and calling one would crash.
  if (!vkCreateRayTracingPipelinesKHR || !vkGetRayTracingShaderGroupHandlesKHR || !vkCmdTraceRaysKHR)
    return failed(Error(fmt::format("creating ray-tracing pipeline: {}",
                                    vk_result_name(VK_ERROR_EXTENSION_NOT_PRESENT))));
  VkPipelineShaderStageCreateInfo stage_infos[3]{};
  for (size_t i = 0; i < stages.size(); ++i) {
    stage_infos[i] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stage_infos[i].stage = stages[i].bit;
    stage_infos[i].module = *modules[i];
    stage_infos[i].pName = "main";
  }
  VkRayTracingShaderGroupCreateInfoKHR groups[3]{};
  // Groups 0 and 1 are general groups for ray generation and miss; group 2 is the triangle hit
  // group. The shader numbers are indices into stage_infos, and VK_SHADER_UNUSED_KHR marks the
  // slots a group does not fill.
  for (uint32_t i = 0; i < 3; ++i) {
    groups[i] = {VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR};
    groups[i].type = i < 2 ? VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR
                           : VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR;
    groups[i].generalShader = i < 2 ? i : VK_SHADER_UNUSED_KHR;
    groups[i].closestHitShader = i == 2 ? 2 : VK_SHADER_UNUSED_KHR;
    groups[i].anyHitShader = VK_SHADER_UNUSED_KHR;
    groups[i].intersectionShader = VK_SHADER_UNUSED_KHR;
  }
  VkRayTracingPipelineCreateInfoKHR pci{VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR};
  pci.stageCount = 3;
  pci.pStages = stage_infos;
  pci.groupCount = 3;
  pci.pGroups = groups;
  // Only the ray generation shader traces; a shader that traced from a hit or miss would need a
  // greater depth.
  pci.maxPipelineRayRecursionDepth = 1;
  pci.layout = rays.layout;
  if (VkResult r = vkCreateRayTracingPipelinesKHR(gfx.device, VK_NULL_HANDLE, VK_NULL_HANDLE, 1, &pci, nullptr,
                                                  &rays.pipeline);
      r != VK_SUCCESS) {
    // Keeps the cleanup in `failed` from destroying a pipeline that was never made.
    rays.pipeline = VK_NULL_HANDLE;
    return failed(Error(fmt::format("creating ray-tracing pipeline: {}", vk_result_name(r))));
  }

  const uint32_t h = gfx.shader_group_handle_size;
  // Vulkan returns the handles packed, without the table's padding: with 32-byte handles, 96 bytes
  // holding them at 0, 32 and 64.
  std::vector<uint8_t> handles(3 * size_t{h});
  if (VkResult r = vkGetRayTracingShaderGroupHandlesKHR(gfx.device, rays.pipeline, 0, 3, handles.size(),
                                                        handles.data());
      r != VK_SUCCESS)
    return failed(vk_error(r));

  const BindingTableLayout table =
      binding_table_layout(h, gfx.shader_group_handle_alignment, gfx.shader_group_base_alignment);
  auto buffer = create_buffer(gfx, table.size,
                              VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT,
                              MemoryUse::Upload, "ray shader binding table");
  if (!buffer) return failed(buffer.error());
  // Stored before the address check below, so that a failure there also frees the buffer.
  rays.binding_table = *buffer;
  std::vector<std::byte> contents(table.size, std::byte{0});
  const uint64_t offsets[] = {0, table.miss_offset, table.hit_offset};
  // Spreads the packed handles to their aligned places, for instance from 0, 32 and 64 to 0, 64
  // and 128. The padding between them stays zero.
  for (size_t i = 0; i < 3; ++i) std::memcpy(contents.data() + offsets[i], handles.data() + i * h, h);
  write_buffer(rays.binding_table, 0, contents);

  VkBufferDeviceAddressInfo address_info{VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO};
  address_info.buffer = rays.binding_table.handle;
  const VkDeviceAddress a = vkGetBufferDeviceAddress(gfx.device, &address_info);
  // The offsets are aligned only relative to the start of the buffer, so the start must be aligned
  // as well for the regions to be valid.
  if (a % std::max<uint32_t>(gfx.shader_group_base_alignment, 1) != 0)
    return failed(Error("ray SBT allocation is not base-aligned"));
  // Each region holds one record, so its size equals its stride, which Vulkan demands of the ray
  // generation region.
  rays.raygen_region = {a, table.stride, table.stride};
  rays.miss_region = {a + table.miss_offset, table.stride, table.stride};
  rays.hit_region = {a + table.hit_offset, table.stride, table.stride};
  return rays;
}

// Fails before recording when there is nothing to dispatch. Otherwise it starts one ray generation
// call per pixel. The pipeline layout has a single set, and the command buffer must be recording
// outside a render pass.
Result<void> trace_water_rays(const WaterRayPipeline& rays, VkCommandBuffer cmd, const VkDescriptorSet* sets,
                              uint32_t set_count, uint32_t width, uint32_t height) {
  if (set_count == 0 || width == 0 || height == 0)
    return fail("ray dispatch has incomplete descriptors or extent");
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, rays.pipeline);
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, rays.layout, 0, set_count, sets, 0, nullptr);
  // The pipeline has no callable shaders, so this region stays empty.
  const VkStridedDeviceAddressRegionKHR callable{};
  vkCmdTraceRaysKHR(cmd, &rays.raygen_region, &rays.miss_region, &rays.hit_region, &callable, width, height, 1);
  return {};
}

// The GPU must be done with the pipeline first. Handles are tested before and cleared after, and
// the regions are reset because their addresses point into the destroyed table.
void destroy_water_ray_pipeline(WaterRayPipeline& rays, const Gfx& gfx) {
  destroy_buffer(gfx, rays.binding_table);
  if (rays.pipeline) vkDestroyPipeline(gfx.device, rays.pipeline, nullptr);
  if (rays.layout) vkDestroyPipelineLayout(gfx.device, rays.layout, nullptr);
  for (VkShaderModule* module : {&rays.raygen_module, &rays.miss_module, &rays.closest_hit_module}) {
    if (*module) vkDestroyShaderModule(gfx.device, *module, nullptr);
    *module = VK_NULL_HANDLE;
  }
  rays.pipeline = VK_NULL_HANDLE;
  rays.layout = VK_NULL_HANDLE;
  rays.raygen_region = rays.miss_region = rays.hit_region = {};
}

}  // namespace zub::radiance
