// Creation and tear-down of the shadow-volume state, the caster geometry cache
// and the per-view targets.
#include "zub/shadow/vulkan.hpp"

#include <algorithm>
#include <atomic>

#include "zub/core/log.hpp"
#include "zub/graphics/onetime.hpp"
#include "zub/graphics/pipeline.hpp"
#include "zub/graphics/vulkan.hpp"

namespace zub::shadow {

using namespace zub::graphics;

namespace {

auto log() { return zub::log::get("zub_shadow::vulkan"); }

// Leaves the enclosing function with the error, so it fits just in functions that return a Result.
// Any code other than VK_SUCCESS counts as a failure, and the do/while makes the macro a single
// statement after an if.
#define ZUB_VK_TRY(expr)                                                 \
  do {                                                                   \
    if (VkResult zub_vk_result = (expr); zub_vk_result != VK_SUCCESS)    \
      return std::unexpected(vk_error(zub_vk_result));                   \
  } while (0)

// What every shadow pipeline shares: shaders of the volume module (no fragment
// stage unless one is named), no colour written, depth tested with "less" and
// never written, no culling.
PipelineDesc volume_pipeline_desc(const ShadowVolumes& s) {
  PipelineDesc d;
  d.vertex_module = s.volume_module;
  d.vertex_entry = "vs_volume";
  d.fragment_entry = nullptr;
  d.layout = s.volume_layout;
  d.color_format = VK_FORMAT_R8G8B8A8_UNORM;
  d.depth_test = true;
  d.depth_compare = VK_COMPARE_OP_LESS;
  d.color_write_mask = 0;
  return d;
}

// Vertices of four-f32 attributes at locations 0, 1, ...
VertexLayout float4_layout(uint32_t stride, std::initializer_list<uint32_t> offsets) {
  VertexLayout layout;
  layout.stride = stride;
  uint32_t location = 0;
  // Locations follow the order of the offsets: {0, 16} puts location 0 at byte 0 and location 1 at
  // byte 16, which vs_debug reads as position and colour.
  for (uint32_t offset : offsets) layout.attributes.push_back({location++, VK_FORMAT_R32G32B32A32_SFLOAT, offset});
  return layout;
}

// The fragment module is passed on just when the description names a fragment entry; the stencil
// passes have none and touch nothing but the stencil.
Result<VkPipeline> create_volume_pipeline(const Gfx& gfx, const ShadowVolumes& s, const PipelineDesc& d) {
  return create_graphics_pipeline(gfx.device, d, d.fragment_entry ? s.volume_module : VK_NULL_HANDLE);
}

// Each pipeline goes into s as soon as it exists. If a later one fails, destroy_shadow_volumes
// finds the earlier ones there and frees them.
Result<void> create_volume_pipelines(const Gfx& gfx, ShadowVolumes& s) {
  PipelineDesc volume = volume_pipeline_desc(s);
  volume.vertex_layout = float4_layout(16, {0});
  volume.depth_format = volume.stencil_format = s.depth_stencil_format;
  // Depth clamping turns off clipping at the near and far planes. Where the device has it, volumes
  // that reach past those planes stay closed, which the depth-fail count relies on.
  volume.depth_clamp = s.depth_clamp;
  const auto keep = VK_STENCIL_OP_KEEP, inc = VK_STENCIL_OP_INCREMENT_AND_WRAP, dec = VK_STENCIL_OP_DECREMENT_AND_WRAP;
  // Counts where the volume lies behind the scene: the two orientations step in opposite
  // directions, so a volume wholly behind a surface cancels to zero. Wrapping matters because the
  // order of triangles is arbitrary: a decrement first gives 0 to 255, and the increment brings it
  // back to 0, while a saturating decrement would end at 1.
  volume.stencil = StencilTest{{keep, keep, dec, VK_COMPARE_OP_ALWAYS, 0xFF}, {keep, keep, inc, VK_COMPARE_OP_ALWAYS, 0xFF}};
  auto fail_pipeline = create_volume_pipeline(gfx, s, volume);
  if (!fail_pipeline) return std::unexpected(fail_pipeline.error());
  s.depth_fail = *fail_pipeline;
  // The same count taken where the depth test passes, with the directions exchanged. It needs no
  // caps, but it goes wrong once the camera is inside a volume, which is what the depth-fail
  // variant is for.
  volume.stencil = StencilTest{{keep, inc, keep, VK_COMPARE_OP_ALWAYS, 0xFF}, {keep, dec, keep, VK_COMPARE_OP_ALWAYS, 0xFF}};
  auto pass_pipeline = create_volume_pipeline(gfx, s, volume);
  if (!pass_pipeline) return std::unexpected(pass_pipeline.error());
  s.depth_pass = *pass_pipeline;

  PipelineDesc mask = volume_pipeline_desc(s);
  mask.vertex_entry = "vs_full";
  mask.fragment_entry = "fs_mask";
  mask.depth_format = mask.stencil_format = s.depth_stencil_format;
  // The full-screen triangle sits at a fixed depth of 0.5, so a depth test would drop it wherever
  // the scene is nearer.
  mask.depth_test = false;
  mask.depth_compare = VK_COMPARE_OP_ALWAYS;
  // The operations all keep the stencil value, so writing the mask leaves the counts as they were.
  mask.stencil = StencilTest{{keep, keep, keep, VK_COMPARE_OP_NOT_EQUAL, 0}, {keep, keep, keep, VK_COMPARE_OP_NOT_EQUAL, 0}};
  // Shadow is subtracted from what the mask already holds, in keeping with a mask where 1 means
  // lit.
  mask.blend = BlendMode::ReverseSubtract;
  const VkColorComponentFlags channels[4] = {VK_COLOR_COMPONENT_R_BIT, VK_COLOR_COMPONENT_G_BIT,
                                             VK_COLOR_COMPONENT_B_BIT, VK_COLOR_COMPONENT_A_BIT};
  // The colour write mask is part of the pipeline, so each channel needs its own. This lets four
  // independent shadow results share one RGBA image without disturbing each other.
  for (int c = 0; c < 4; ++c) {
    mask.color_write_mask = channels[c];
    auto made = create_volume_pipeline(gfx, s, mask);
    if (!made) return std::unexpected(made.error());
    s.mask[c] = *made;
  }
  return {};
}

// Makes bindings 0 to count - 1, each a single storage buffer for compute. The counts used in
// build(), 5 and 3, must match sets 0 and 1 of the extrusion shader.
Result<VkDescriptorSetLayout> storage_layout(const Gfx& gfx, uint32_t count) {
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  for (uint32_t i = 0; i < count; ++i)
    bindings.push_back({i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
  VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  info.bindingCount = count;
  info.pBindings = bindings.data();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  ZUB_VK_TRY(vkCreateDescriptorSetLayout(gfx.device, &info, nullptr, &layout));
  return layout;
}

// Both compute pipelines use the same layout, so bound sets and push constants stay compatible
// when switching between them, even though cs_allocate reads nothing from set 1.
Result<VkPipeline> compute_pipeline(const Gfx& gfx, const ShadowVolumes& s, const char* entry) {
  VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module = s.extrude_module;
  info.stage.pName = entry;
  info.layout = s.compute_layout;
  VkPipeline pipeline = VK_NULL_HANDLE;
  ZUB_VK_TRY(vkCreateComputePipelines(gfx.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline));
  return pipeline;
}

// Fills s step by step and returns at the first failure without cleaning up; create_shadow_volumes
// does that. So a new handle has to be stored in s before the next step that can fail. Modules and
// layouts come first because the pipelines are made from them.
Result<void> build(const Gfx& gfx, const gamesys::shadow::ShadowSettings& settings, ShadowVolumes& s) {
  if (!gfx.depth_stencil_format) return fail("no depth/stencil attachment format on this GPU");
  s.depth_stencil_format = *gfx.depth_stencil_format;
  s.depth_clamp = gfx.depth_clamp;
  s.non_solid_fill = gfx.fill_mode_non_solid;

  auto extrude = create_shader_module(gfx, extrusion_shader_source(), "zub_shadow extrude");
  if (!extrude) return std::unexpected(extrude.error());
  s.extrude_module = *extrude;
  auto volume = create_shader_module(gfx, volume_shader_source(), "zub_shadow volume");
  if (!volume) return std::unexpected(volume.error());
  s.volume_module = *volume;

  auto set0 = storage_layout(gfx, 5);
  if (!set0) return std::unexpected(set0.error());
  s.compute_set0 = *set0;
  auto set1 = storage_layout(gfx, 3);
  if (!set1) return std::unexpected(set1.error());
  s.compute_set1 = *set1;
  {
    VkDescriptorSetLayout sets[2] = {s.compute_set0, s.compute_set1};
    // 32 bytes are the eight uints of the compute shader's push block. A field added there must
    // also grow this range.
    VkPushConstantRange range{VK_SHADER_STAGE_COMPUTE_BIT, 0, 32};
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = 2;
    info.pSetLayouts = sets;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &range;
    ZUB_VK_TRY(vkCreatePipelineLayout(gfx.device, &info, nullptr, &s.compute_layout));
  }
  auto cs_extrude = compute_pipeline(gfx, s, "cs_extrude");
  if (!cs_extrude) return std::unexpected(cs_extrude.error());
  s.cs_extrude = *cs_extrude;
  auto cs_allocate = compute_pipeline(gfx, s, "cs_allocate");
  if (!cs_allocate) return std::unexpected(cs_allocate.error());
  s.cs_allocate = *cs_allocate;
  {
    VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                                         nullptr};
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    info.bindingCount = 1;
    info.pBindings = &binding;
    ZUB_VK_TRY(vkCreateDescriptorSetLayout(gfx.device, &info, nullptr, &s.volume_set));
    // 80 bytes: a 4x4 float matrix (64) and one vec4 (16), visible to both stages because vertex
    // shaders read the matrix and fragment shaders the colour.
    VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 80};
    VkPipelineLayoutCreateInfo layout{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout.setLayoutCount = 1;
    layout.pSetLayouts = &s.volume_set;
    layout.pushConstantRangeCount = 1;
    layout.pPushConstantRanges = &range;
    ZUB_VK_TRY(vkCreatePipelineLayout(gfx.device, &layout, nullptr, &s.volume_layout));
    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 8};
    VkDescriptorPoolCreateInfo pool{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // view_targets_for frees single sets when it evicts a target, which Vulkan permits just for
    // pools made with this flag.
    pool.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    pool.maxSets = 8;
    pool.poolSizeCount = 1;
    pool.pPoolSizes = &size;
    ZUB_VK_TRY(vkCreateDescriptorPool(gfx.device, &pool, nullptr, &s.mask_descriptor_pool));
  }
  for (ShadowFrameSlot& slot : s.frame_slots) {
    // 5120 descriptors are 1024 sets of five storage buffers, the size of set 0. The pool lacks
    // the flag for freeing single sets, so they are given back by resetting the pool as a whole.
    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 5120};
    VkDescriptorPoolCreateInfo pool{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pool.maxSets = 1024;
    pool.poolSizeCount = 1;
    pool.pPoolSizes = &size;
    ZUB_VK_TRY(vkCreateDescriptorPool(gfx.device, &pool, nullptr, &slot.pool));
    auto readback = create_buffer(gfx, 4 * alloc_table_bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback,
                                  "shadow volume counters readback");
    if (!readback) return std::unexpected(readback.error());
    slot.readback = *readback;
  }

  if (gfx.timestamp_period > 0) {
    // Optional: without it the statistics only lack the GPU time.
    VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = 4;
    s.timestamps_supported = vkCreateQueryPool(gfx.device, &info, nullptr, &s.query_pool) == VK_SUCCESS;
    // A null handle makes destroy_shadow_volumes skip the pool after a failed creation.
    if (!s.timestamps_supported) s.query_pool = VK_NULL_HANDLE;
  }

  VkPhysicalDeviceProperties properties;
  vkGetPhysicalDeviceProperties(gfx.physical_device, &properties);
  const PoolSize pool = shadow_pool_size(settings.vertex_budget, properties.limits.maxStorageBufferRange);
  s.max_storage_range = properties.limits.maxStorageBufferRange;
  s.max_groups_x = properties.limits.maxComputeWorkGroupCount[0];
  s.vertex_budget = clamped_vertex_budget(settings.vertex_budget);
  s.pool_vertices = pool.vertices;
  s.pool_clamped = pool.clamped_to_device;
  // The pool is split in two: the lower half is handed out through pool_ranges, the upper half is
  // the arena. An odd size gives the arena the extra vertex: 65537 becomes 32768 below and 32769
  // above.
  s.arena_first = pool.vertices / 2;
  s.arena_size = pool.vertices - pool.vertices / 2;
  // A pool clamped down to one vertex has an empty lower half. An empty range must not enter the
  // list, whose entries are expected to have a length.
  if (pool.vertices / 2 > 0) s.pool_ranges.push_back({0, pool.vertices / 2});
  if (pool.clamped_to_device)
    log()->warn("shadow volume pool clamped to the device's storage-buffer range: {} vertices instead of {}",
                pool.vertices, s.vertex_budget);

  struct BufferSpec {
    GpuBuffer* buffer;
    uint64_t size;
    VkBufferUsageFlags usage;
    const char* label;
  };
  const VkBufferUsageFlags transfer = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  // A vertex is one vec4 of 16 bytes, and a draw command is also 16 bytes: four uints, with the
  // vertex count at index 0 and the first vertex at index 2, as the compute shader addresses them.
  // The pool and the debug buffer are written as storage and then drawn as vertex buffers, hence
  // both usages.
  const BufferSpec buffers[] = {
      {&s.pool, pool.vertices * 16, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
       "shadow volume pool"},
      {&s.indirect, 16 * uint64_t{command_count},
       VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | transfer,
       "shadow volume indirect draws"},
      {&s.debug, 16777216, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
       "shadow volume debug"},
      {&s.alloc, alloc_table_bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | transfer, "shadow volume allocation table"},
  };
  for (const BufferSpec& spec : buffers) {
    auto made = create_buffer(gfx, spec.size, spec.usage, MemoryUse::DeviceLocal, spec.label);
    if (!made) return std::unexpected(made.error());
    *spec.buffer = *made;
  }
  // New device memory has undefined contents. Without the fill, a command drawn before its first
  // use by the compute passes could carry a random vertex count.
  auto cleared = submit_now(gfx, [&](VkCommandBuffer cmd) {
    vkCmdFillBuffer(cmd, s.indirect.handle, 0, VK_WHOLE_SIZE, 0);
    vkCmdFillBuffer(cmd, s.alloc.handle, 0, VK_WHOLE_SIZE, 0);
  });
  if (!cleared) return std::unexpected(cleared.error());
  // Commands 0 and 1 stay out of the free list because record_debug_views draws the debug lines
  // and triangles from them. Pushing downwards leaves 2 at the back of the list.
  for (uint32_t c = command_count - 1; c >= 2; --c) s.free_commands.push_back(c);

  if (auto made = create_volume_pipelines(gfx, s); !made) return std::unexpected(made.error());
  // At 16 bytes a vertex, 65536 vertices make one megabyte, so 4194304 vertices are logged as 64.
  log()->info("shadow volumes: {} depth/stencil, depth clamp {}, {} MB pool", format_name(s.depth_stencil_format),
              s.depth_clamp, pool.vertices / 65536);
  return {};
}

}  // namespace

// Makes the debug pipelines for one pair of colour format and sample count, or returns at once if
// that pair is cached. It has to run before record_debug_views, which looks up the same pair and
// draws nothing without it. The set enters the cache when it is complete, so a failure leaves no
// half-filled entry.
Result<void> prepare_debug_pipelines(ShadowVolumes& s, const Gfx& gfx, VkFormat color_format, VkFormat depth_format,
                                     uint32_t samples) {
  const auto key = std::pair{color_format, samples};
  if (s.debug_pipelines.contains(key)) return {};
  PipelineDesc base = volume_pipeline_desc(s);
  base.color_format = color_format;
  base.depth_format = depth_format;
  base.samples = samples;
  // Debug triangles lie exactly on the caster's own surface, where a plain "less" would reject
  // equal depths.
  base.depth_compare = VK_COMPARE_OP_LESS_OR_EQUAL;
  base.depth_clamp = s.depth_clamp;
  base.blend = BlendMode::Alpha;
  base.color_write_mask = all_color_components;
  DebugPipelines made;
  std::vector<VkPipeline> created;
  // Every success is noted in created, so undo can destroy exactly what this call has made so far.
  auto make = [&](const PipelineDesc& d) -> Result<VkPipeline> {
    auto p = create_volume_pipeline(gfx, s, d);
    if (p) created.push_back(*p);
    return p;
  };
  auto undo = [&](const Error& e) {
    for (VkPipeline p : created) vkDestroyPipeline(gfx.device, p, nullptr);
    return std::unexpected(e);
  };
  PipelineDesc lines = base;
  lines.vertex_entry = "vs_debug";
  lines.fragment_entry = "fs_debug";
  // 32 bytes match debug_vertex in the extrusion shader, which writes a position and a colour as
  // two vec4s.
  lines.vertex_layout = float4_layout(32, {0, 16});
  lines.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
  auto line_list = make(lines);
  if (!line_list) return undo(line_list.error());
  made.line_list = *line_list;
  lines.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  auto triangle_list = make(lines);
  if (!triangle_list) return undo(triangle_list.error());
  made.triangle_list = *triangle_list;
  PipelineDesc volume = base;
  volume.vertex_entry = "vs_debug_volume";
  volume.fragment_entry = "fs_debug_volume";
  volume.vertex_layout = float4_layout(16, {0});
  auto solid = make(volume);
  if (!solid) return undo(solid.error());
  made.volume = *solid;
  // Line polygon mode needs a device feature. Without it wireframe stays empty, and
  // record_debug_views falls back to the solid pipeline.
  if (s.non_solid_fill) {
    volume.polygon_mode = VK_POLYGON_MODE_LINE;
    auto wire = make(volume);
    if (!wire) return undo(wire.error());
    made.wireframe = *wire;
  }
  PipelineDesc stencil = base;
  stencil.vertex_entry = "vs_full";
  stencil.fragment_entry = "fs_debug_stencil";
  // As with the mask pass, the triangle's fixed depth must not be compared with the scene.
  stencil.depth_test = false;
  auto stencil_view = make(stencil);
  if (!stencil_view) return undo(stencil_view.error());
  made.stencil = *stencil_view;
  s.debug_pipelines.emplace(key, made);
  return {};
}

// Records the debug views that s.debug_view asks for and returns the number of draws recorded.
// Indirect draws count even if the GPU wrote zero vertices for them. The result is 0 when the
// pipelines for this format and sample count were not prepared or no mask set is given.
uint32_t record_debug_views(ShadowVolumes& s, const Gfx& gfx, VkCommandBuffer cmd, VkFormat color_format,
                            uint32_t samples, const Mat4& view_proj) {
  (void)gfx;
  auto found = s.debug_pipelines.find(std::pair{color_format, samples});
  if (found == s.debug_pipelines.end() || !s.debug_view.mask_set) return 0;
  const DebugPipelines& p = found->second;
  const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  struct PushBlock {
    Mat4 view_proj;
    Vec4 color;
  };
  // One bind serves all draws below, since the debug pipelines share volume_layout and switching
  // between them keeps the set bound.
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.volume_layout, 0, 1, &s.debug_view.mask_set, 0,
                          nullptr);
  uint32_t draws = 0;
  for (uint32_t c : s.debug_view.stencil_channels) {
    float one_hot[4] = {0, 0, 0, 0};
    // The & 3 keeps the index inside the four channels, so channel 5 would select 1. The resulting
    // vector is what fs_debug_stencil multiplies with the mask to isolate that channel.
    one_hot[c & 3] = 1;
    PushBlock push{view_proj, {one_hot[0], one_hot[1], one_hot[2], one_hot[3]}};
    vkCmdPushConstants(cmd, s.volume_layout, stages, 0, sizeof(push), &push);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.stencil);
    vkCmdDraw(cmd, 3, 1, 0, 0);
    ++draws;
  }
  if (!s.debug_view.volume_draws.empty()) {
    VkDeviceSize zero = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &s.pool.handle, &zero);
    for (const VolumeDebugDraw& d : s.debug_view.volume_draws) {
      vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, d.wireframe && p.wireframe ? *p.wireframe : p.volume);
      PushBlock push{view_proj, d.color};
      vkCmdPushConstants(cmd, s.volume_layout, stages, 0, sizeof(push), &push);
      // The vertex count and first vertex come from the GPU-written command; command 5 starts at
      // byte 80.
      vkCmdDrawIndirect(cmd, s.indirect.handle, uint64_t{d.command} * 16, 1, 16);
      ++draws;
    }
  }
  if (s.debug_view.lists_used) {
    PushBlock push{view_proj, {1, 1, 1, 1}};
    vkCmdPushConstants(cmd, s.volume_layout, stages, 0, sizeof(push), &push);
    VkDeviceSize zero = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &s.debug.handle, &zero);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.triangle_list);
    // Byte 16 is command 1, the triangles, and byte 0 below is command 0, the lines. Lines come
    // second so that they blend over the filled triangles.
    vkCmdDrawIndirect(cmd, s.indirect.handle, 16, 1, 16);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.line_list);
    vkCmdDrawIndirect(cmd, s.indirect.handle, 0, 1, 16);
    draws += 2;
  }
  // These lines are drawn with a count known on the CPU, from their own buffer, but in the same
  // 32-byte vertex format, so the line pipeline serves both.
  if (s.debug_view.lines && s.debug_view.lines_count > 0) {
    PushBlock push{view_proj, {1, 1, 1, 1}};
    vkCmdPushConstants(cmd, s.volume_layout, stages, 0, sizeof(push), &push);
    VkDeviceSize zero = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &s.debug_view.lines, &zero);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.line_list);
    vkCmdDraw(cmd, s.debug_view.lines_count, 1, s.debug_view.lines_first, 0);
    ++draws;
  }
  return draws;
}

// At 16 bytes a vertex the limits are 1 MiB and 1 GiB. A budget of 1000 becomes 65536.
uint32_t clamped_vertex_budget(uint32_t vertex_budget) {
  return std::clamp<uint32_t>(vertex_budget, 65536, 67108864);
}

// The pool is bound as one storage buffer, so the device's range limit caps it after the budget
// has been clamped. A limit of 134217728 bytes holds 8388608 vertices, so a budget of 16777216 is
// cut to that and flagged.
PoolSize shadow_pool_size(uint32_t vertex_budget, uint64_t max_storage_buffer_range) {
  PoolSize out{clamped_vertex_budget(vertex_budget), false};
  const uint64_t device_vertices = max_storage_buffer_range / 16;
  if (out.vertices > device_vertices) {
    // At least one vertex remains, because Vulkan does not allow buffers of size zero.
    out.vertices = std::max<uint64_t>(device_vertices, 1);
    out.clamped_to_device = true;
  }
  return out;
}

Result<ShadowVolumes> create_shadow_volumes(const Gfx& gfx, const gamesys::shadow::ShadowSettings& settings) {
  ShadowVolumes s;
  if (auto built = build(gfx, settings, s); !built) {
    // A failed build leaves s partly filled. The tear-down checks handles for null, so it can be
    // run on any such state.
    destroy_shadow_volumes(s, gfx);
    return std::unexpected(built.error());
  }
  return s;
}

// Frees everything s owns and resets it to its default state, so a second call finds nothing left
// to destroy. The device must still exist; with a null device the call does nothing and leaves s
// untouched.
void destroy_shadow_volumes(ShadowVolumes& s, const Gfx& gfx) {
  if (!gfx.device) return;
  // Frames in flight may still use these objects, and Vulkan forbids destroying them until that
  // work is done.
  vkDeviceWaitIdle(gfx.device);
  VkDevice d = gfx.device;
  for (auto& [key, set] : s.debug_pipelines)
    for (VkPipeline p : {set.line_list, set.triangle_list, set.volume, set.wireframe.value_or(VkPipeline{}), set.stencil})
      if (p) vkDestroyPipeline(d, p, nullptr);
  s.debug_pipelines.clear();
  for (VkPipeline p : {s.depth_fail, s.depth_pass, s.cs_extrude, s.cs_allocate, s.mask[0], s.mask[1], s.mask[2],
                       s.mask[3]})
    if (p) vkDestroyPipeline(d, p, nullptr);
  for (VkPipelineLayout l : {s.compute_layout, s.volume_layout})
    if (l) vkDestroyPipelineLayout(d, l, nullptr);
  for (VkDescriptorSetLayout l : {s.compute_set0, s.compute_set1, s.volume_set})
    if (l) vkDestroyDescriptorSetLayout(d, l, nullptr);
  if (s.query_pool) vkDestroyQueryPool(d, s.query_pool, nullptr);
  s.query_pool = VK_NULL_HANDLE;
  for (ShadowFrameSlot& slot : s.frame_slots) {
    if (slot.pool) vkDestroyDescriptorPool(d, slot.pool, nullptr);
    for (auto& [buffer, used] : slot.job_buffers) destroy_buffer(gfx, buffer);
    if (slot.readback) destroy_buffer(gfx, *slot.readback);
    if (slot.debug_lines) destroy_buffer(gfx, *slot.debug_lines);
  }
  for (ShadowViewTargets& t : s.view_targets) {
    destroy_image(gfx, t.depth_stencil);
    destroy_image(gfx, t.mask);
  }
  // Destroying the pool also frees the mask sets allocated from it, which is why the loop over the
  // view targets leaves them alone.
  if (s.mask_descriptor_pool) vkDestroyDescriptorPool(d, s.mask_descriptor_pool, nullptr);
  for (auto& [key, entry] : s.caster_geometry)
    for (auto* buffer : {&entry.positions, &entry.triangles, &entry.edges})
      if (*buffer) destroy_buffer(gfx, **buffer);
  // The age check of trim_shadow_caches is not needed here, since the device is idle.
  for (auto& [stamp, buffer] : s.retired_buffers) destroy_buffer(gfx, buffer);
  for (GpuBuffer* b : {&s.pool, &s.indirect, &s.alloc, &s.debug}) destroy_buffer(gfx, *b);
  for (VkShaderModule m : {s.extrude_module, s.volume_module})
    if (m) vkDestroyShaderModule(d, m, nullptr);
  s = ShadowVolumes{};
}

// Turns a mesh range into three GPU buffers (positions, triangles, edges) and caches them under
// key. A known key returns the stored summary without looking at the mesh again, so changed
// geometry needs drop_caster_geometry first. Failures are stored as well, which avoids repeating
// the work and the log message on each call.
CasterGeometry prepare_caster_geometry(ShadowVolumes& s, const Gfx& gfx, uint64_t key, std::span<const Vec3> positions,
                                       std::span<const uint32_t> indices, uint32_t first_index,
                                       std::optional<uint32_t> index_count) {
  if (auto it = s.caster_geometry.find(key); it != s.caster_geometry.end()) {
    // An unusable entry is not refreshed: trim_shadow_caches removes it whatever its age, and the
    // next call with the key tries again.
    if (it->second.summary.state != CasterState::Unusable) it->second.last_used = s.frame_counter;
    return it->second.summary;
  }
  CasterGeometryEntry entry;
  entry.last_used = s.frame_counter;
  // The sum is made in 64 bits, so a large first_index plus a count cannot wrap around and slip
  // past the range check.
  const uint64_t end = index_count ? uint64_t{first_index} + *index_count : indices.size();
  // The first test catches a start past the end when no count is given: 30 indices with
  // first_index 36 give end = 30, and the subtraction below would wrap.
  if (end < first_index || end > indices.size()) {
    s.caster_geometry.emplace(key, entry);
    return entry.summary;
  }
  Adjacency adjacency = build_adjacency(positions, indices.subspan(first_index, end - first_index));
  CasterGeometry& summary = entry.summary;
  summary.report = adjacency.report;
  summary.bounds_min = adjacency.bounds_min;
  summary.bounds_max = adjacency.bounds_max;
  if (adjacency.triangles.empty()) {
    log()->warn("shadow caster has no usable triangles: {}", to_string(adjacency.report));
    s.caster_geometry.emplace(key, entry);
    return summary;
  }
  const AdjacencyReport& r = adjacency.report;
  // A one-sided silhouette needs every edge shared by two faces of consistent winding. If that
  // fails anywhere, the whole caster is marked open and extruded two-sided.
  const bool open = r.open_edges || r.nonmanifold_edges || r.flipped_pairs;
  if (open) log()->debug("open shadow caster, two-sided extrusion: {}", to_string(r));

  // Only the kept triangles' vertices go up, renumbered in first-use order.
  std::vector<uint32_t> renumber(positions.size(), NO_FACE);
  std::vector<float> kept;
  auto kept_index = [&](uint32_t v) {
    if (renumber[v] == NO_FACE) {
      // The new index is the number of vertices kept so far, so the stride must equal the three
      // floats inserted below. Triangle 7, 2, 9 at the start becomes 0, 1, 2, and a later 2 maps
      // to 1 again.
      renumber[v] = static_cast<uint32_t>(kept.size() / caster_position_stride);
      kept.insert(kept.end(), {positions[v].x, positions[v].y, positions[v].z});
    }
    return renumber[v];
  };
  for (uint32_t& v : adjacency.triangles) v = kept_index(v);
  // Just the two vertex indices change. The face numbers of an edge stay valid because the
  // triangles keep their order.
  for (AdjacencyEdge& e : adjacency.edges) {
    e.from = kept_index(e.from);
    e.to = kept_index(e.to);
  }
  // Swapping with an empty vector releases the table now, where clear() would keep its memory
  // through the uploads.
  std::vector<uint32_t>().swap(renumber);

  const uint64_t sizes[3] = {kept.size() * sizeof(float), adjacency.triangles.size() * sizeof(uint32_t),
                             adjacency.edges.size() * sizeof(AdjacencyEdge)};
  // The limit applies to each binding, so the largest array decides rather than the sum. A limit
  // of 0 counts as unknown and skips the check.
  if (s.max_storage_range > 0 && std::max({sizes[0], sizes[1], sizes[2]}) > s.max_storage_range) {
    log()->warn("shadow caster too large for one storage binding of {} bytes ({} position, {} triangle and {} edge "
                "bytes): it casts no volume",
                s.max_storage_range, sizes[0], sizes[1], sizes[2]);
    summary = CasterGeometry{};
    s.caster_geometry.emplace(key, entry);
    return summary;
  }
  // Each upload is tried after the one before it succeeded, so the error reported below is that of
  // the first failure and not the "not uploaded" placeholder.
  auto uploaded = create_buffer_with_data<float>(gfx, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kept, "shadow positions");
  Result<GpuBuffer> triangles = std::unexpected(Error("not uploaded"));
  Result<GpuBuffer> edges = std::unexpected(Error("not uploaded"));
  if (uploaded)
    triangles = create_buffer_with_data<uint32_t>(gfx, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, adjacency.triangles,
                                                  "shadow triangles");
  if (triangles)
    edges = create_buffer_with_data<AdjacencyEdge>(gfx, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, adjacency.edges,
                                                   "shadow edges");
  // The edges are uploaded last, so on this path they are the one buffer that cannot exist and
  // need no cleanup.
  if (!uploaded || !triangles || !edges) {
    if (uploaded) destroy_buffer(gfx, *uploaded);
    if (triangles) destroy_buffer(gfx, *triangles);
    const Error& error = !uploaded ? uploaded.error() : !triangles ? triangles.error() : edges.error();
    log()->error("shadow adjacency upload: {}", error.chain());
    summary = CasterGeometry{};
    s.caster_geometry.emplace(key, entry);
    return summary;
  }
  entry.positions = *uploaded;
  entry.triangles = *triangles;
  entry.edges = *edges;
  summary.triangle_count = static_cast<uint32_t>(adjacency.triangles.size() / 3);
  summary.edge_count = static_cast<uint32_t>(adjacency.edges.size());
  // The state is set after the three uploads, so a usable state implies that the buffers exist.
  summary.state = open ? CasterState::Open : CasterState::Closed;
  s.caster_geometry.emplace(key, entry);
  return summary;
}

// Adds up the view targets by estimate and the buffers by their recorded size. Buffers waiting in
// retired_buffers are not part of the sum.
uint64_t shadow_memory_bytes(const ShadowVolumes& s) {
  uint64_t bytes = 0;
  // Four bytes are the RGBA8 mask; the rest is depth/stencil, taken as 8 bytes for the 32-bit
  // float format and 4 otherwise. A 1920 x 1080 view at 8 bytes comes to 16588800.
  const uint64_t per_pixel = s.depth_stencil_format == VK_FORMAT_D32_SFLOAT_S8_UINT ? 12 : 8;
  for (const ShadowViewTargets& t : s.view_targets) bytes += uint64_t{t.width} * t.height * per_pixel;
  for (const auto& [key, entry] : s.caster_geometry)
    for (const auto* buffer : {&entry.positions, &entry.triangles, &entry.edges})
      if (*buffer) bytes += (*buffer)->size;
  for (const ShadowFrameSlot& slot : s.frame_slots) {
    for (const auto& [buffer, used] : slot.job_buffers) bytes += buffer.size;
    if (slot.readback) bytes += slot.readback->size;
    if (slot.debug_lines) bytes += slot.debug_lines->size;
  }
  return bytes + s.pool.size + s.indirect.size + s.alloc.size + s.debug.size;
}

// Returns a range to the free list, which stays sorted by start with touching neighbours merged.
// Freeing {10, 20} between {0, 10} and {30, 10} first joins the next range to {10, 30}, then the
// previous one to {0, 40}. The caller must own the range: an overlap with a free one is not
// checked.
void free_pool_range(PoolRanges& ranges, uint64_t first, uint64_t length) {
  if (length == 0) return;
  auto at = std::lower_bound(ranges.begin(), ranges.end(), first,
                             [](const auto& range, uint64_t value) { return range.first < value; });
  at = ranges.insert(at, {first, length});
  // The following range is merged first because erasing it leaves the iterator at valid for the
  // second merge.
  if (auto next = at + 1; next != ranges.end() && at->first + at->second == next->first) {
    at->second += next->second;
    ranges.erase(next);
  }
  if (at != ranges.begin()) {
    auto previous = at - 1;
    if (previous->first + previous->second == at->first) {
      previous->second += at->second;
      ranges.erase(at);
    }
  }
}

// First fit: from {0, 4} and {10, 8}, a request for 6 returns 10 and leaves {16, 2}. The result is
// empty when no single range is long enough, even if the free ranges together would be. A length
// of 0 takes nothing and returns 0, which free_pool_range accepts back as a no-op.
std::optional<uint64_t> take_pool_range(PoolRanges& ranges, uint64_t length) {
  if (length == 0) return uint64_t{0};
  for (auto it = ranges.begin(); it != ranges.end(); ++it) {
    if (it->second < length) continue;
    uint64_t first = it->first;
    if (it->second == length) ranges.erase(it);
    else it->first += length, it->second -= length;
    return first;
  }
  return std::nullopt;
}

namespace {

// Frames in flight may still read them: they wait in retired_buffers.
void retire_geometry_buffers(ShadowVolumes& s, CasterGeometryEntry& e) {
  for (auto* buffer : {&e.positions, &e.triangles, &e.edges})
    if (*buffer) s.retired_buffers.emplace_back(s.frame_counter, **buffer);
  e.positions.reset();
  e.triangles.reset();
  e.edges.reset();
}

}  // namespace

// Forgets one caster, so the next prepare_caster_geometry with this key builds it anew. An unknown
// key is ignored.
void drop_caster_geometry(ShadowVolumes& s, uint64_t key) {
  auto found = s.caster_geometry.find(key);
  if (found == s.caster_geometry.end()) return;
  retire_geometry_buffers(s, found->second);
  s.caster_geometry.erase(found);
}

// Gives back what has gone unused for a number of frames, measured against frame_counter. The ages
// are added to the stamps instead of subtracted from the counter, because an unsigned subtraction
// would wrap during the first frames.
void trim_shadow_caches(ShadowVolumes& s, const Gfx& gfx) {
  const uint64_t f = s.frame_counter;
  for (auto it = s.persistent_volumes.begin(); it != s.persistent_volumes.end();) {
    const PersistentSet& set = it->second;
    // A set stamped at frame 100 is kept up to frame 220 and released at 221. Its two pool ranges
    // and two draw commands go back together, so neither leaks.
    if (set.stamp + 120 >= f) {
      ++it;
      continue;
    }
    free_pool_range(s.pool_ranges, set.first_a, set.count_a);
    free_pool_range(s.pool_ranges, set.first_b, set.count_b);
    s.free_commands.push_back(set.command_a);
    s.free_commands.push_back(set.command_b);
    it = s.persistent_volumes.erase(it);
  }
  std::erase_if(s.exact_sizes, [&](const auto& entry) { return entry.second.stamp + 600 < f; });
  for (auto it = s.caster_geometry.begin(); it != s.caster_geometry.end();) {
    CasterGeometryEntry& e = it->second;
    if (e.summary.state == CasterState::Unusable || e.last_used + 600 < f) {
      retire_geometry_buffers(s, e);
      it = s.caster_geometry.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(s.retired_buffers, [&](auto& retired) {
    // A buffer retired in frame 10 is destroyed from frame 14 on, when the frames that could read
    // it are taken to be finished. Geometry retired by the loop above carries the current frame
    // and so survives this call.
    if (retired.first + 3 >= f) return false;
    destroy_buffer(gfx, retired.second);
    return true;
  });
}

// Finds or makes the depth/stencil and mask images for one view size. The pointer refers to an
// element of s.view_targets, so use it before another call adds or evicts a target.
Result<ShadowViewTargets*> view_targets_for(ShadowVolumes& s, const Gfx& gfx, uint32_t width, uint32_t height) {
  for (ShadowViewTargets& t : s.view_targets)
    if (t.width == width && t.height == height) {
      // The fresh stamp marks the target as in use this frame for the choice of what to evict.
      t.frame = s.frame_counter;
      return &t;
    }
  if (auto evicted = entry_to_evict(s.view_targets, view_target_sets, s.frame_counter)) {
    // Submitted frames may still use the old images and their set, so the GPU has to finish before
    // they are freed.
    vkDeviceWaitIdle(gfx.device);
    ShadowViewTargets& old = s.view_targets[*evicted];
    // The set goes back to the pool, which holds just 8; without this, repeated resizing would use
    // it up.
    vkFreeDescriptorSets(gfx.device, s.mask_descriptor_pool, 1, &old.mask_set);
    destroy_image(gfx, old.depth_stencil);
    destroy_image(gfx, old.mask);
    s.view_targets.erase(s.view_targets.begin() + static_cast<std::ptrdiff_t>(*evicted));
  }
  ShadowViewTargets t;
  t.frame = s.frame_counter;
  t.width = width;
  t.height = height;
  auto depth = create_image(gfx, width, height, s.depth_stencil_format, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                            VK_SAMPLE_COUNT_1_BIT, "shadow volume depth/stencil");
  if (!depth) return std::unexpected(depth.error());
  t.depth_stencil = *depth;
  auto mask = create_image(gfx, width, height, VK_FORMAT_R8G8B8A8_UNORM,
                           VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VK_SAMPLE_COUNT_1_BIT,
                           "shadow mask");
  if (!mask) {
    destroy_image(gfx, t.depth_stencil);
    return std::unexpected(mask.error());
  }
  t.mask = *mask;
  VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  ai.descriptorPool = s.mask_descriptor_pool;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &s.volume_set;
  VkResult allocated = vkAllocateDescriptorSets(gfx.device, &ai, &t.mask_set);
  Result<void> moved = {};
  if (allocated == VK_SUCCESS) {
    // The descriptor promises the shader-read layout, so the mask must be in that layout whenever
    // a shader samples it.
    VkDescriptorImageInfo image{VK_NULL_HANDLE, t.mask.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = t.mask_set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    write.pImageInfo = &image;
    vkUpdateDescriptorSets(gfx.device, 1, &write, 0, nullptr);
    moved = transition_image_now(gfx, t.mask.handle);
  }
  // Both failures share this cleanup. After a failed allocation Vulkan leaves the set null, so it
  // is freed just when the layout transition was what failed.
  if (allocated != VK_SUCCESS || !moved) {
    if (t.mask_set) vkFreeDescriptorSets(gfx.device, s.mask_descriptor_pool, 1, &t.mask_set);
    destroy_image(gfx, t.depth_stencil);
    destroy_image(gfx, t.mask);
    if (allocated != VK_SUCCESS) return std::unexpected(vk_error(allocated));
    return std::unexpected(moved.error());
  }
  // Counted over every state of the process: the renderer keeps descriptor sets by it,
  // and a new state's mask may get a destroyed one's handle.
  static std::atomic<uint64_t> generations{0};
  // Incrementing before use makes 1 the first generation handed out, so 0 does not belong to a
  // finished target.
  t.generation = ++generations;
  s.view_targets.push_back(t);
  return &s.view_targets.back();
}

}  // namespace zub::shadow
