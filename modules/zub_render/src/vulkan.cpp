// The renderer object: creation of its fixed objects, the built-in pipelines
// per colour format, texture sets, and tear-down.
#include "zub/render/vulkan.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "builtin_shader.hpp"
#include "post_passes.hpp"
#include "volume_shadows.hpp"
#include "water_ray_upload.hpp"
#include "zub/core/log.hpp"
#include "zub/core/thread.hpp"
#include "zub/render/records.hpp"
#include "zub/render/shapes.hpp"
#include "zub/render/upload.hpp"

namespace zub::render {

using namespace zub::graphics;

namespace {

Error vk(VkResult r) { return vk_error(r); }

// `flags`, when given, must hold one entry per binding, because the count is taken from
// `bindings`. Without it the flags structure is left out of the chain.
Result<VkDescriptorSetLayout> make_set_layout(const Gfx& gfx, std::span<const VkDescriptorSetLayoutBinding> bindings,
                                              const VkDescriptorBindingFlags* flags = nullptr) {
  VkDescriptorSetLayoutBindingFlagsCreateInfo flag_info{
      VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO};
  flag_info.bindingCount = static_cast<uint32_t>(bindings.size());
  flag_info.pBindingFlags = flags;
  VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  info.pNext = flags ? &flag_info : nullptr;
  info.bindingCount = static_cast<uint32_t>(bindings.size());
  info.pBindings = bindings.data();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  if (VkResult r = vkCreateDescriptorSetLayout(gfx.device, &info, nullptr, &layout); r != VK_SUCCESS)
    return std::unexpected(vk(r));
  return layout;
}

constexpr VkShaderStageFlags vertex = VK_SHADER_STAGE_VERTEX_BIT;
constexpr VkShaderStageFlags fragment = VK_SHADER_STAGE_FRAGMENT_BIT;

// One descriptor per binding, with no immutable sampler.
VkDescriptorSetLayoutBinding binding(uint32_t index, VkDescriptorType type, VkShaderStageFlags stages) {
  return {index, type, 1, stages, nullptr};
}

// Each layout is stored in `r` as soon as it exists, so `destroy_renderer` can release the earlier
// ones if a later one fails. The set numbers come from the array in `create_pool_and_sampler`, not
// from the order of creation here.
Result<void> create_layouts(VulkanRenderer& r, const Gfx& gfx) {
  // Set 0: the frame record, the shadow map and, with ray queries, the scene's acceleration structure.
  const VkDescriptorSetLayoutBinding frame_bindings[] = {
      binding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, vertex | fragment),
      binding(1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, fragment),
      binding(2, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, fragment),
  };
  // One entry per binding above. Partially bound lets the acceleration structure stay unwritten as
  // long as no shader actually reads it.
  const VkDescriptorBindingFlags frame_flags[] = {0, 0, VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT};
  // Without ray queries the layout stops after the first two bindings, since the third's
  // descriptor type belongs to an extension the device may not have enabled.
  auto set0 = r.ray_query ? make_set_layout(gfx, frame_bindings, frame_flags)
                          : make_set_layout(gfx, std::span(frame_bindings, 2));
  if (!set0) return std::unexpected(set0.error());
  r.frame_set_layout = *set0;

  const VkDescriptorSetLayoutBinding texture_bindings[] = {
      binding(0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, fragment),
      binding(1, VK_DESCRIPTOR_TYPE_SAMPLER, fragment),
  };
  auto set1 = make_set_layout(gfx, texture_bindings);
  if (!set1) return std::unexpected(set1.error());
  r.texture_set_layout = *set1;

  const VkDescriptorSetLayoutBinding grass_bindings[] = {binding(0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, vertex)};
  auto set3 = make_set_layout(gfx, grass_bindings);
  if (!set3) return std::unexpected(set3.error());
  r.grass_set_layout = *set3;

  const VkDescriptorSetLayoutBinding scene_input_bindings[] = {
      binding(0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, fragment),
      binding(1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, fragment),
      binding(2, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, fragment),
  };
  auto set2 = make_set_layout(gfx, scene_input_bindings);
  if (!set2) return std::unexpected(set2.error());
  r.scene_inputs_set_layout = *set2;

  // Left empty on devices without ray tracing pipelines; `create_renderer` takes that as the sign
  // to skip water reflections.
  if (gfx.ray_tracing_pipeline) {
    constexpr VkShaderStageFlags raygen = VK_SHADER_STAGE_RAYGEN_BIT_KHR;
    constexpr VkShaderStageFlags hit = VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
    const VkDescriptorSetLayoutBinding ray_bindings[] = {
        binding(0, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, raygen | hit),
        binding(1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, raygen),
        binding(2, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, raygen),
        binding(3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, hit),
        binding(4, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_MISS_BIT_KHR),
        binding(5, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, hit),
    };
    auto ray = make_set_layout(gfx, ray_bindings);
    if (!ray) return std::unexpected(ray.error());
    r.ray_set_layout = *ray;
  }
  return {};
}

// Runs after `create_layouts`, whose four set layouts it reads, and before anything that allocates
// a set or binds the sampler.
Result<void> create_pool_and_sampler(VulkanRenderer& r, const Gfx& gfx) {
  // The position in this array is the set number shaders use: 0 frame, 1 texture, 2 scene inputs,
  // 3 grass. Reordering it breaks every pipeline built on the layout.
  const VkDescriptorSetLayout sets[] = {r.frame_set_layout, r.texture_set_layout, r.scene_inputs_set_layout,
                                        r.grass_set_layout};
  // One range shared by both stages, so a push has to name both stage flags.
  VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(Push)};
  VkPipelineLayoutCreateInfo lci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  lci.setLayoutCount = 4;
  lci.pSetLayouts = sets;
  lci.pushConstantRangeCount = 1;
  lci.pPushConstantRanges = &push;
  if (VkResult e = vkCreatePipelineLayout(gfx.device, &lci, nullptr, &r.pipeline_layout); e != VK_SUCCESS)
    return std::unexpected(vk(e));

  // Acceleration-structure descriptors exist only on devices that enabled them.
  // Each uniform slot's ray set holds one structure, two uniform buffers, one
  // storage image and two storage buffers.
  std::vector<VkDescriptorPoolSize> sizes = {
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1},
      {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 608},
      {VK_DESCRIPTOR_TYPE_SAMPLER, 512},
      {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 512 + 2 * uniform_slots},
      {VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, 1 + uniform_slots},
      {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 3 + uniform_slots},
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2 * uniform_slots}};
  // Index 4 is the acceleration structure entry. A size inserted ahead of it in the list would
  // make this erase the wrong one.
  if (!gfx.ray_query && !gfx.ray_tracing_pipeline) sizes.erase(sizes.begin() + 4);
  VkDescriptorPoolCreateInfo pci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  // Lets single sets be returned to the pool, not only the pool as a whole.
  pci.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
  // The `uniform_slots` part is for the ray sets, one per slot. More kinds of set need room both
  // here and in the sizes above.
  pci.maxSets = 1055 + uniform_slots;
  pci.poolSizeCount = static_cast<uint32_t>(sizes.size());
  pci.pPoolSizes = sizes.data();
  if (VkResult e = vkCreateDescriptorPool(gfx.device, &pci, nullptr, &r.descriptor_pool); e != VK_SUCCESS)
    return std::unexpected(vk(e));

  VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  sci.magFilter = VK_FILTER_LINEAR;
  sci.minFilter = VK_FILTER_LINEAR;
  sci.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  sci.addressModeU = sci.addressModeV = sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
  sci.minLod = 0.0f;
  // Far above the level count of any real image, so in practice every mip level can be chosen.
  sci.maxLod = 1000.0f;
  sci.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
  if (VkResult e = vkCreateSampler(gfx.device, &sci, nullptr, &r.sampler); e != VK_SUCCESS)
    return std::unexpected(vk(e));
  return {};
}

// The set comes back unwritten, and the caller must fill its bindings before use. A pool with no
// room left shows up here as an error.
Result<VkDescriptorSet> allocate_set(const VulkanRenderer& r, const Gfx& gfx, VkDescriptorSetLayout layout) {
  VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  ai.descriptorPool = r.descriptor_pool;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  if (VkResult e = vkAllocateDescriptorSets(gfx.device, &ai, &set); e != VK_SUCCESS) return std::unexpected(vk(e));
  return set;
}

// Fills only binding 0 of the frame set; the shadow map and acceleration structure bindings are
// not written here.
Result<void> create_frame_set(VulkanRenderer& r, const Gfx& gfx) {
  auto uniforms =
      create_buffer(gfx, frame_uniforms_size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, MemoryUse::Upload, "frame uniforms");
  if (!uniforms) return std::unexpected(uniforms.error());
  // Stored before the set is allocated, so tear-down finds the buffer if that allocation fails.
  r.frame_uniforms = *uniforms;
  auto set = allocate_set(r, gfx, r.frame_set_layout);
  if (!set) return std::unexpected(set.error());
  r.frame_set = *set;
  // The range is one record, not the whole buffer. The dynamic offset given at bind time moves
  // this window to the record wanted.
  VkDescriptorBufferInfo buffer{r.frame_uniforms.handle, 0, frame_record_size};
  VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  write.dstSet = r.frame_set;
  write.dstBinding = 0;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
  write.pBufferInfo = &buffer;
  vkUpdateDescriptorSets(gfx.device, 1, &write, 0, nullptr);
  return {};
}

// Fills `r.shape_meshes` with one vertex and one index buffer per shape id. Shapes uploaded before
// a failure stay in the map, where `destroy_renderer` finds them.
Result<void> upload_shapes(VulkanRenderer& r, const Gfx& gfx) {
  // The extra usages let acceleration structures be built straight from these buffers. They are
  // asked for only where ray tracing pipelines are enabled.
  VkBufferUsageFlags ray_usage = gfx.ray_tracing_pipeline
                                     ? VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT |
                                           VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR
                                     : 0;
  for (uint8_t id = 0; id < shape_count; ++id) {
    ShapeMesh shape = shape_mesh(id);
    std::string_view name = shape_name(id);
    GpuMesh mesh;
    auto vertices = create_buffer_with_data<MeshVertex>(
        gfx, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | ray_usage, shape.vertices, name);
    if (!vertices) return std::unexpected(vertices.error());
    mesh.vertex_buffer = *vertices;
    auto indices = create_buffer_with_data<uint32_t>(
        gfx, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT | ray_usage, shape.indices, name);
    if (!indices) {
      // The mesh is not in the map yet, so tear-down would miss this buffer; it is freed by hand.
      destroy_buffer(gfx, mesh.vertex_buffer);
      return std::unexpected(indices.error());
    }
    mesh.index_buffer = *indices;
    mesh.index_count = static_cast<uint32_t>(shape.indices.size());
    mesh.vertex_count = static_cast<uint32_t>(shape.vertices.size());
    r.shape_meshes.emplace(id, mesh);
  }
  return {};
}

// ---- pipeline table ----

enum class Input : uint8_t { None, Mesh, MeshInstance, InstanceOnly, Terrain };

// Describes one pipeline of a set. Building, listing, releasing and overlaying variants all walk
// the table of these rows, so a pipeline is added by giving it a field and a row.
struct PipelineRow {
  // Exactly one of the two member pointers is set in each row; code that finds this one null uses
  // the other without a further test.
  VkPipeline PipelineSet::*member;
  std::optional<VkPipeline> PipelineSet::*optional_member;  // the wireframe pipelines
  const char* vertex_entry;
  // Null means depth only: `build_rows` then passes no fragment module either.
  const char* fragment_entry;
  // Chooses the vertex and instance layouts in `build_rows`. With `None` the vertex stage gets no
  // vertex buffers.
  Input input;
  VkCullModeFlags cull;
  VkPolygonMode polygon;
  bool depth_test;
  // Off for each blended row: these are tested against the depth of solid surfaces but do not hide
  // what is drawn behind them later.
  bool depth_write;
  BlendMode blend;
  // Set for the shadow-map rows, which use one sample whatever the renderer's sample count and
  // write no colour.
  bool single_sampled;
};

constexpr VkCullModeFlags none = VK_CULL_MODE_NONE;
constexpr VkPolygonMode fill = VK_POLYGON_MODE_FILL;
constexpr VkPolygonMode line = VK_POLYGON_MODE_LINE;

// In creation order.
const PipelineRow pipeline_rows[] = {
    {&PipelineSet::mesh, nullptr, "vs_mesh", "fs_mesh", Input::Mesh, none, fill, true, true, BlendMode::Opaque, false},
    {&PipelineSet::shadow_mesh, nullptr, "vs_mesh", "fs_shadow_mesh", Input::Mesh, none, fill, true, true,
     BlendMode::Opaque, true},
    {&PipelineSet::instanced_mesh, nullptr, "vs_instanced", "fs_mesh", Input::MeshInstance, none, fill, true, true,
     BlendMode::Opaque, false},
    // The two above with back faces culled: the fragment stage discards them for items
    // drawn one-sided, so culling leaves out work and nothing of the picture.
    {&PipelineSet::culled_mesh, nullptr, "vs_mesh", "fs_mesh", Input::Mesh, VK_CULL_MODE_BACK_BIT, fill, true, true,
     BlendMode::Opaque, false},
    {&PipelineSet::culled_instanced_mesh, nullptr, "vs_instanced", "fs_mesh", Input::MeshInstance,
     VK_CULL_MODE_BACK_BIT, fill, true, true, BlendMode::Opaque, false},
    {nullptr, &PipelineSet::wire_mesh, "vs_mesh", "fs_mesh", Input::Mesh, none, line, true, true, BlendMode::Opaque,
     false},
    {nullptr, &PipelineSet::wire_instanced_mesh, "vs_instanced", "fs_mesh", Input::MeshInstance, none, line, true,
     true, BlendMode::Opaque, false},
    {&PipelineSet::transparent_mesh, nullptr, "vs_mesh", "fs_mesh", Input::Mesh, none, fill, true, false,
     BlendMode::Alpha, false},
    {&PipelineSet::transparent_instanced_mesh, nullptr, "vs_instanced", "fs_mesh", Input::MeshInstance, none, fill,
     true, false, BlendMode::Alpha, false},
    {&PipelineSet::water, nullptr, "vs_water", "fs_water", Input::None, none, fill, true, false, BlendMode::Alpha,
     false},
    {&PipelineSet::instanced_water, nullptr, "vs_water_instanced", "fs_water", Input::InstanceOnly, none, fill, true,
     false, BlendMode::Alpha, false},
    {&PipelineSet::sprite, nullptr, "vs_mesh", "fs_sprite", Input::Mesh, none, fill, true, false, BlendMode::Alpha,
     false},
    {&PipelineSet::instanced_sprite, nullptr, "vs_instanced", "fs_sprite", Input::MeshInstance, none, fill, true,
     false, BlendMode::Alpha, false},
    {&PipelineSet::grid, nullptr, "vs_mesh", "fs_grid", Input::Mesh, none, fill, true, false, BlendMode::Alpha, false},
    {&PipelineSet::backdrop, nullptr, "vs_full", "fs_backdrop", Input::None, none, fill, false, false,
     BlendMode::Opaque, false},
    {&PipelineSet::terrain, nullptr, "vs_terrain", "fs_terrain", Input::Terrain, VK_CULL_MODE_BACK_BIT, fill, true,
     true, BlendMode::Opaque, false},
    {&PipelineSet::shadow_terrain, nullptr, "vs_terrain", "fs_shadow_terrain", Input::Terrain, none, fill, true, true,
     BlendMode::Opaque, true},
    {nullptr, &PipelineSet::wire_terrain, "vs_terrain", "fs_terrain", Input::Terrain, none, line, true, true,
     BlendMode::Opaque, false},
    {&PipelineSet::shadow_instanced_mesh, nullptr, "vs_instanced", "fs_shadow_mesh", Input::MeshInstance, none, fill,
     true, true, BlendMode::Opaque, true},
    // Depth alone, no fragment stage: the map of items without an alpha cut.
    {&PipelineSet::shadow_plain_mesh, nullptr, "vs_depth_mesh", nullptr, Input::Mesh, none, fill, true, true,
     BlendMode::Opaque, true},
    {&PipelineSet::shadow_plain_instanced_mesh, nullptr, "vs_depth_instanced", nullptr, Input::MeshInstance, none,
     fill, true, true, BlendMode::Opaque, true},
    // The same for closed shapes: their faces turned from the light are always behind.
    {&PipelineSet::shadow_culled_mesh, nullptr, "vs_depth_mesh", nullptr, Input::Mesh, VK_CULL_MODE_BACK_BIT, fill,
     true, true, BlendMode::Opaque, true},
    {&PipelineSet::shadow_culled_instanced_mesh, nullptr, "vs_depth_instanced", nullptr, Input::MeshInstance,
     VK_CULL_MODE_BACK_BIT, fill, true, true, BlendMode::Opaque, true},
};

// Counts must lie between 1 and 4, since they index `formats`. The stride is taken as given and
// not checked against the sum of the components.
VertexLayout float_layout(uint32_t stride, std::initializer_list<std::pair<uint32_t, uint32_t>> components) {
  // (location, component count) in order, packed from offset 0.
  static constexpr VkFormat formats[] = {VK_FORMAT_UNDEFINED, VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT,
                                         VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT};
  VertexLayout layout;
  layout.stride = stride;
  uint32_t offset = 0;
  for (auto [location, count] : components) {
    layout.attributes.push_back({location, formats[count], offset});
    offset += count * 4;
  }
  return layout;
}

const VertexLayout& mesh_layout() {
  // Three, three and two floats at offsets 0, 12 and 24 make 32 bytes. This has to match
  // `MeshVertex`, which `upload_shapes` copies into the buffers as it is.
  static const VertexLayout layout = float_layout(32, {{0, 3}, {1, 3}, {2, 2}});
  return layout;
}
const VertexLayout& terrain_layout() {
  // The mesh layout plus three floats at offset 32, 44 bytes in all. Location 3 is also the first
  // one of the instance layout, so the two cannot be used in one pipeline.
  static const VertexLayout layout = float_layout(44, {{0, 3}, {1, 3}, {2, 2}, {3, 3}});
  return layout;
}
const VertexLayout& instance_layout() {
  // Eight groups of four floats, 8 * 16 = 128 bytes. Locations start at 3 because the mesh layout
  // takes 0 to 2 in the same pipeline.
  static const VertexLayout layout =
      float_layout(128, {{3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}});
  return layout;
}

// The set must own its pipelines and the device must be done with them. Clearing it afterwards
// leaves no stale handles behind.
void destroy_set(PipelineSet& set, const Gfx& gfx) {
  for (VkPipeline p : pipelines_of(set)) vkDestroyPipeline(gfx.device, p, nullptr);
  set = PipelineSet{};
}

}  // namespace

const VertexLayout& mesh_vertex_layout() { return mesh_layout(); }
const VertexLayout& terrain_vertex_layout() { return terrain_layout(); }
const VertexLayout& instance_vertex_layout() { return instance_layout(); }

// Works from the table, so a `PipelineSet` field without a row would be neither listed nor
// destroyed. Empty fields are skipped, which lets partly built sets and variants pass through.
std::vector<VkPipeline> pipelines_of(const PipelineSet& set) {
  std::vector<VkPipeline> out;
  for (const PipelineRow& row : pipeline_rows) {
    if (row.member && set.*row.member) out.push_back(set.*row.member);
    if (row.optional_member && (set.*row.optional_member)) out.push_back(*(set.*row.optional_member));
  }
  return out;
}

// Order matters: layouts, then the pool and sampler, then the sets allocated from them. Pipelines
// are not built here but by `create_pipelines`, once a colour format is known.
Result<VulkanRenderer> create_renderer(Gfx& gfx) {
  VulkanRenderer r;
  r.ray_query = gfx.ray_query;
  // Whatever was made before a failure is released with the renderer's own tear-down.
  auto failed = [&](Error error) -> Result<VulkanRenderer> {
    destroy_renderer(r, gfx);
    return std::unexpected(std::move(error));
  };

  // The sample count and ray query support are fixed into the shader text, so the module fits only
  // a renderer with these settings.
  std::string text = specialise_builtin_shader(gfx.sample_count, gfx.ray_query);
  auto module = create_shader_module(gfx, text, "zub builtin");
  // Nothing has been made yet, so this one failure returns without the tear-down.
  if (!module) return std::unexpected(module.error());
  r.builtin_module = *module;

  if (auto made = create_layouts(r, gfx); !made) return failed(made.error());
  if (auto made = create_pool_and_sampler(r, gfx); !made) return failed(made.error());
  if (auto made = create_frame_set(r, gfx); !made) return failed(made.error());
  if (auto made = upload_shapes(r, gfx); !made) return failed(made.error());

  r.last_shader_check = std::chrono::steady_clock::now();
  const uint8_t white[4] = {255, 255, 255, 255};
  auto texture = create_texture(gfx, 1, 1, white, true, "white");
  if (!texture) return failed(texture.error());
  r.white_texture = *texture;
  r.last_texture_check = std::chrono::steady_clock::now();

  r.sample_count = gfx.sample_count;
  r.ray_pipelines_unavailable = !gfx.ray_tracing_pipeline;
  // Needs the pool, the texture set layout and the sampler, all made above.
  auto white_set = create_texture_set(r, gfx, r.white_texture.view);
  if (!white_set) return failed(white_set.error());
  r.white_set = *white_set;

  // Water reflections are optional: a device that cannot build them still renders.
  if (r.ray_set_layout) {
    auto rays = create_water_ray_pipeline(gfx, *r.ray_set_layout);
    if (!rays) {
      // Only a warning: `water_rays` stays empty and creation goes on.
      zub::log::get("zub_render::vulkan")->warn("water ray tracing disabled: {}", rays.error().chain());
    } else {
      r.water_rays = *rays;
      for (uint32_t slot = 0; slot < uniform_slots; ++slot) {
        auto set = allocate_set(r, gfx, *r.ray_set_layout);
        // Running out of sets is not an error either. The short list is noticed below and emptied,
        // while the sets already taken stay in the pool until it is destroyed.
        if (!set) break;
        r.ray_sets_by_slot.push_back(*set);
      }
      // A slot without its set would trace with another view's camera.
      if (r.ray_sets_by_slot.size() != uniform_slots) r.ray_sets_by_slot.clear();
    }
  }
  return r;
}

namespace {

// The rows whose fragments run shade(), which ShadeNeeds specialises.
bool row_shades(const PipelineRow& row) {
  // The null test must come first, as a `string_view` cannot be made from a null pointer. Names
  // are compared by content, and the wireframe rows match too.
  return row.fragment_entry && (std::string_view(row.fragment_entry) == "fs_mesh" ||
                                std::string_view(row.fragment_entry) == "fs_terrain");
}

// The rows `wanted` takes, built for one colour format with the shader's constants for
// `needs`; what failed is released and the first row's failure reported.
Result<PipelineSet> build_rows(VulkanRenderer& r, const Gfx& gfx, uint32_t color_format,
                               bool (*wanted)(const PipelineRow&), ShadeNeeds needs) {
  // Each row is built on its own thread: a device compiles pipelines side by side, and
  // a set is a frame's first wait.
  constexpr size_t rows = std::size(pipeline_rows);
  // An empty optional means the row was not asked for, and a filled one holds the pipeline or its
  // error. Each job writes only its own element, so no lock is needed.
  std::array<std::optional<Result<VkPipeline>>, rows> made;
  std::vector<std::function<void()>> builds;
  for (size_t i = 0; i < rows; ++i) {
    const PipelineRow& row = pipeline_rows[i];
    // Wireframe needs line polygon mode, an optional device feature. Without it these fields stay
    // empty and the set still counts as complete.
    if (row.optional_member && !gfx.fill_mode_non_solid) continue;
    if (wanted && !wanted(row)) continue;
    // `i` is captured by value because the jobs run after the loop has ended. The row is looked up
    // again inside, since the outer reference belongs to a finished iteration.
    builds.push_back([&, i] {
      const PipelineRow& row = pipeline_rows[i];
      PipelineDesc desc;
      // Rows with input `None` or `InstanceOnly` keep the default vertex layout; the latter still
      // gets the instance layout below.
      if (row.input == Input::Mesh || row.input == Input::MeshInstance) desc.vertex_layout = mesh_layout();
      if (row.input == Input::Terrain) desc.vertex_layout = terrain_layout();
      desc.depth_format = VK_FORMAT_D32_SFLOAT;
      desc.vertex_module = r.builtin_module;
      desc.vertex_entry = row.vertex_entry;
      desc.fragment_entry = row.fragment_entry;
      desc.layout = r.pipeline_layout;
      desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
      desc.cull_mode = row.cull;
      // What takes the terrain layout (terrain, vertex-coloured meshes) is drawn one at a
      // time, each with the front face its matrix gives.
      desc.dynamic_front_face = row.input == Input::Terrain;
      desc.polygon_mode = row.polygon;
      desc.color_format = static_cast<VkFormat>(color_format);
      desc.samples = row.single_sampled ? 1 : r.sample_count;
      desc.depth_test = row.depth_test;
      desc.depth_write = row.depth_write;
      desc.blend = row.blend;
      // The single-sampled rows are the shadow-map pass's: depth only, nothing is
      // written to its compatibility target.
      if (row.single_sampled) desc.color_write_mask = 0;
      // Other fragment entries do not run the shared shading, so they get no constants and come
      // out the same whatever `needs` holds.
      if (row_shades(row))
        desc.fragment_constants = {needs.shadows ? VK_TRUE : VK_FALSE, needs.extra_lights ? VK_TRUE : VK_FALSE};
      bool instanced = row.input == Input::MeshInstance || row.input == Input::InstanceOnly;
      made[i] = create_graphics_pipeline(gfx.device, desc, row.fragment_entry ? r.builtin_module : VK_NULL_HANDLE,
                                         instanced ? &instance_layout() : nullptr);
    });
  }
  // Few helpers: each thread takes its own stack and allocator arena, and a driver short
  // of memory while it compiles may fail worse than a refused allocation; four threads
  // already build a set about three times as fast as one.
  const size_t helpers = std::min<size_t>(std::max(std::thread::hardware_concurrency(), 2u) - 1, 3);
  // The jobs write into locals of this function, so the results may be read only once all of them
  // have finished.
  core::run_side_by_side(builds, helpers);
  PipelineSet set;
  std::optional<Error> failure;  // the first row's that failed, as one at a time would report
  // Collected in table order, so the error reported does not depend on which thread finished
  // first. Later successes are still stored after a failure, so that `destroy_set` can reach them.
  for (size_t i = 0; i < rows; ++i) {
    if (!made[i]) continue;
    const PipelineRow& row = pipeline_rows[i];
    if (!*made[i]) {
      if (!failure) failure = made[i]->error();
      continue;
    }
    // The first star opens the optional, the second the result.
    if (row.member) set.*row.member = **made[i];
    else set.*row.optional_member = **made[i];
  }
  if (failure) {
    destroy_set(set, gfx);
    return std::unexpected(std::move(*failure));
  }
  return set;
}

}  // namespace

// Builds on first use and caches in the renderer. Each colour format has one full set, and each
// further pair of format and needs adds a variant of it. The returned pointer leads into those
// caches, so it must not be kept past `destroy_renderer`.
Result<const PipelineSet*> create_pipelines(VulkanRenderer& r, const Gfx& gfx, uint32_t color_format,
                                            ShadeNeeds needs) {
  auto whole = r.pipeline_sets.find(color_format);
  if (whole == r.pipeline_sets.end()) {
    // A null filter takes every row the device supports.
    auto built = build_rows(r, gfx, color_format, nullptr, ShadeNeeds{});
    if (!built) return std::unexpected(built.error());
    whole = r.pipeline_sets.emplace(color_format, *built).first;
  }
  // The full set was built with default needs, so it answers such a request directly. It also
  // serves all requests when specialising is turned off.
  if (needs == ShadeNeeds{} || !r.specialise_shading) return &whole->second;
  const auto key = std::pair{color_format, needs};
  if (auto found = r.shading_variants.find(key); found != r.shading_variants.end()) return &found->second.whole;
  // Compiles only the rows that shade; the rest are borrowed from the full set of the same format.
  auto own = build_rows(r, gfx, color_format, row_shades, needs);
  if (!own) return std::unexpected(own.error());
  // `own` holds the pipelines made for this variant. `whole` starts as a copy of the shared
  // handles and has the shading rows replaced below, so drawing code sees one complete set.
  VulkanRenderer::ShadingVariant variant{*own, whole->second};
  for (const PipelineRow& row : pipeline_rows) {
    if (!row_shades(row)) continue;
    // A wireframe field left empty for lack of the device feature is copied across as empty.
    if (row.member) variant.whole.*row.member = variant.own.*row.member;
    else variant.whole.*row.optional_member = variant.own.*row.optional_member;
  }
  return &r.shading_variants.emplace(key, variant).first->second.whole;
}

// Pairs the view with the renderer's shared sampler, in the two bindings of set 1. The view must
// outlive its use through the set, and its image must be in the shader read-only layout when
// sampled.
Result<VkDescriptorSet> create_texture_set(VulkanRenderer& r, const Gfx& gfx, VkImageView view) {
  auto set = allocate_set(r, gfx, r.texture_set_layout);
  if (!set) return set;
  VkDescriptorImageInfo image{VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkDescriptorImageInfo sampler{r.sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
  VkWriteDescriptorSet writes[2]{};
  writes[0] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  writes[0].dstSet = *set;
  writes[0].dstBinding = 0;
  writes[0].descriptorCount = 1;
  writes[0].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  writes[0].pImageInfo = &image;
  writes[1] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  writes[1].dstSet = *set;
  writes[1].dstBinding = 1;
  writes[1].descriptorCount = 1;
  writes[1].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
  writes[1].pImageInfo = &sampler;
  vkUpdateDescriptorSets(gfx.device, 2, writes, 0, nullptr);
  return set;
}

// Also runs on a half-built renderer when `create_renderer` fails, so each step has to cope with
// objects that were never made.
void destroy_renderer(VulkanRenderer& r, const Gfx& gfx) {
  if (!gfx.device) return;
  // Submitted frames may still use any of the objects below, so nothing is released before the
  // device is idle.
  vkDeviceWaitIdle(gfx.device);
  // The cache and pass releases run while the descriptor pool, layouts and sampler still exist;
  // keep them ahead of the handles destroyed at the end.
  release_upload_caches(r, gfx);
  for (ViewTargets& targets : r.view_targets) destroy_view_targets(targets, r, gfx);
  r.view_targets.clear();
  if (r.shadow_map) destroy_shadow_map_targets(*r.shadow_map, gfx);
  r.shadow_map.reset();
  release_volume_shadows(r, gfx);
  release_post_resources(r, gfx);
  release_water_ray_scene(r, gfx);
  if (r.water_rays) destroy_water_ray_pipeline(*r.water_rays, gfx);
  r.water_rays.reset();
  // Only `own` is destroyed. `whole` also holds handles that belong to the format's full set,
  // which the next loop releases; destroying it too would free them twice.
  for (auto& [key, variant] : r.shading_variants) destroy_set(variant.own, gfx);
  r.shading_variants.clear();
  for (auto& [format, set] : r.pipeline_sets) destroy_set(set, gfx);
  r.pipeline_sets.clear();
  for (auto& [id, mesh] : r.shape_meshes) {
    destroy_buffer(gfx, mesh.vertex_buffer);
    destroy_buffer(gfx, mesh.index_buffer);
  }
  r.shape_meshes.clear();
  destroy_image(gfx, r.white_texture);
  destroy_buffer(gfx, r.frame_uniforms);
  for (auto* buffers : {&r.instance_buffers, &r.depth_instance_buffers, &r.shadow_map_instances, &r.prepass_instances})
    for (auto& slot : *buffers) {
      // Slots are filled only when used, so an empty one is normal.
      if (slot) destroy_buffer(gfx, *slot);
      slot.reset();
    }

  // Takes the handle by reference and clears it, so null handles are skipped and a repeated call
  // does not destroy anything twice.
  auto destroy = [&](auto& handle, auto fn) {
    if (handle) fn(gfx.device, handle, nullptr);
    handle = VK_NULL_HANDLE;
  };
  destroy(r.sampler, vkDestroySampler);
  if (r.ray_set_layout) vkDestroyDescriptorSetLayout(gfx.device, *r.ray_set_layout, nullptr);
  r.ray_set_layout.reset();
  destroy(r.descriptor_pool, vkDestroyDescriptorPool);  // frees every set allocated from it
  // These handles died with the pool, so they are only cleared, not freed one by one.
  r.frame_set = VK_NULL_HANDLE;
  r.white_set = VK_NULL_HANDLE;
  r.ray_sets_by_slot.clear();
  destroy(r.pipeline_layout, vkDestroyPipelineLayout);
  destroy(r.frame_set_layout, vkDestroyDescriptorSetLayout);
  destroy(r.texture_set_layout, vkDestroyDescriptorSetLayout);
  destroy(r.scene_inputs_set_layout, vkDestroyDescriptorSetLayout);
  destroy(r.grass_set_layout, vkDestroyDescriptorSetLayout);
  // Pipelines do not need their shader module once built; it is kept until here because
  // `create_pipelines` may build more sets at any time.
  destroy(r.builtin_module, vkDestroyShaderModule);
}

}  // namespace zub::render
