// The interface painter and the game's interface overlay.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "frame_internal.hpp"
#include "zub/core/log.hpp"
#include "zub/graphics/pipeline.hpp"
#include "zub/render/ui_pass.hpp"
#include "zub/xui/runtime.hpp"

namespace zub::render {

using namespace zub::graphics;

namespace {

// Draws two-dimensional interface meshes over a colour target and turns the game's interface frame
// into such meshes. upload_ui_font_atlas and draw_ui_overlay read the UiFrame resource, and
// ensure_ui_pass builds their shared UiPassState on first use. draw_ui_overlay converts the frame
// into a UiPaintList, and paint_ui packs all of its meshes into one vertex and one index buffer
// and records a draw per visible mesh. The atlas upload must come before the overlay is recorded,
// because the overlay takes its atlas descriptor set from that state. The shader computes in
// linear colour and picks its alpha and encoding steps from the pushed flags.
constexpr std::string_view ui_shader = R"glsl(#version 450
//! entry vertex vs_ui
//! entry fragment fs_ui

layout(set = 0, binding = 0) uniform texture2D tex;
layout(set = 0, binding = 1) uniform sampler smp;
layout(push_constant, std430) uniform UiPush {
  vec2 screen;
  uint flags;
  uint pad;
} pc;

vec3 to_linear(vec3 c) {
  return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, lessThan(c, vec3(0.04045)));
}
vec3 to_gamma(vec3 c) {
  return mix(1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, c * 12.92, lessThan(c, vec3(0.0031308)));
}

#ifdef ZUB_ENTRY_vs_ui
layout(location = 0) in vec2 p;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 c;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_color;
void main() {
  gl_Position = vec4(p.x / pc.screen.x * 2.0 - 1.0, p.y / pc.screen.y * 2.0 - 1.0, 0.0, 1.0);
  v_uv = uv;
  v_color = (pc.flags & 4u) != 0u ? vec4(to_linear(c.rgb) * c.a, c.a) : vec4(to_linear(c.rgb), c.a);
}
#endif

#ifdef ZUB_ENTRY_fs_ui
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_color;
layout(location = 0) out vec4 out_color;
void main() {
  vec4 t = texture(sampler2D(tex, smp), v_uv);
  if ((pc.flags & 8u) != 0u) t.a = 1.0;
  if ((pc.flags & 2u) != 0u) t = vec4(t.rgb * t.a, t.a);
  vec4 c = v_color * t;
  if ((pc.flags & 1u) != 0u) c = vec4(to_gamma(c.rgb), c.a);
  out_color = c;
}
#endif
)glsl";

// One vertex takes 20 bytes: position at 0, texture coordinate at 8, four colour bytes at 16 that
// reach the shader as 0 to 1. paint_ui copies UiPaintVertex as raw bytes, so that struct, these
// offsets and the shader's input locations must change together.
const VertexLayout& ui_layout() {
  static const VertexLayout layout{{{0, VK_FORMAT_R32G32_SFLOAT, 0},
                                    {1, VK_FORMAT_R32G32_SFLOAT, 8},
                                    {2, VK_FORMAT_R8G8B8A8_UNORM, 16}},
                                   20};
  return layout;
}

// `blended` false: for meshes that cover what lies below, where blending changes nothing.
Result<VkPipeline> ui_pipeline(UiPassState& pass, const Gfx& gfx, uint32_t format, bool blended) {
  // Pipelines are made on demand and kept per pair of format and blending, so a target that
  // changes format gets new ones while the old ones stay until destroy_ui_pass. A failed creation
  // isn't stored and is tried again on the next call.
  if (auto found = pass.pipelines.find({format, blended}); found != pass.pipelines.end()) return found->second;
  PipelineDesc desc;
  desc.vertex_layout = ui_layout();
  desc.vertex_module = pass.shader;
  desc.vertex_entry = "vs_ui";
  desc.fragment_entry = "fs_ui";
  desc.layout = pass.layout;
  desc.color_format = static_cast<VkFormat>(format);
  desc.blend = blended ? BlendMode::Premultiplied : BlendMode::Opaque;
  auto pipeline = create_graphics_pipeline(gfx.device, desc, pass.shader);
  if (!pipeline) return pipeline;
  pass.pipelines.emplace(std::pair{format, blended}, *pipeline);
  return *pipeline;
}

// Empties a slot whose buffers are too small and makes a pair that fits.
Result<void> fit_slot(UiBufferSlot& slot, const Gfx& gfx, uint64_t vertex_bytes, uint64_t index_bytes) {
  // Both buffers must fit, as they are replaced as a pair even if just one is too small.
  if (slot.vertices && slot.indices && slot.vertices->size >= vertex_bytes && slot.indices->size >= index_bytes)
    return {};
  if (slot.vertices) destroy_buffer(gfx, *slot.vertices);
  if (slot.indices) destroy_buffer(gfx, *slot.indices);
  // Emptied before anything new is made, so a failure below leaves an empty slot and not handles
  // to destroyed buffers.
  slot = UiBufferSlot{};
  auto vertices = create_buffer(gfx, ui_buffer_size(vertex_bytes), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                                MemoryUse::Upload, "ui vertices");
  if (!vertices) return std::unexpected(vertices.error());
  auto indices = create_buffer(gfx, ui_buffer_size(index_bytes), VK_BUFFER_USAGE_INDEX_BUFFER_BIT, MemoryUse::Upload,
                               "ui indices");
  if (!indices) {
    // The slot doesn't hold the vertex buffer yet, so nothing else would release it.
    destroy_buffer(gfx, *vertices);
    return std::unexpected(indices.error());
  }
  slot.vertices = *vertices;
  slot.indices = *indices;
  return {};
}

}  // namespace

// The listed sRGB formats are encoded by the hardware on write, so the shader must leave the
// colours linear. Every other format has the shader encode them, and blending then mixes encoded
// values instead of linear ones. An sRGB format absent from this list would be encoded twice.
uint32_t ui_target_flags(uint32_t format) {
  switch (format) {
    case VK_FORMAT_R8G8B8A8_SRGB:
    case VK_FORMAT_B8G8R8A8_SRGB:
    case VK_FORMAT_A8B8G8R8_SRGB_PACK32:
      return 0;
    default:
      return ui_flag_encode_srgb;
  }
}

// Rounds up to a power of two, at least 65536, so a slowly growing interface seldom needs new
// buffers: 100 bytes give 65536, 100000 give 131072. Zero bytes also give 65536, as a Vulkan
// buffer can't have size zero.
uint64_t ui_buffer_size(uint64_t bytes) { return std::max<uint64_t>(std::bit_ceil(std::max<uint64_t>(bytes, 1)), 65536); }

// Turns a clip rectangle in points into whole target pixels, or nullopt if nothing remains. For a
// screen of 800x600 points at 1.5 pixels per point on a 1200x900 target, both factors are 1.5. A
// clip from x 10.3 to 20.3 becomes 15.45 to 30.45, widened to 15 and 31, so the width is 16.
std::optional<UiScissor> ui_clip_to_pixels(const std::array<float, 4>& clip, const float screen[2],
                                           float pixels_per_point, uint32_t width, uint32_t height) {
  float ppp = std::max(pixels_per_point, 0.1f);
  // Scaled by the real target size, so a target that isn't screen times pixels_per_point still
  // gets matching clips: 800 points at 1.5 on a target 600 wide give a factor of 0.75. The lower
  // bounds keep a zero screen or scale from dividing by zero.
  float fx = float(width) / std::max(screen[0] * ppp, 1.0f) * ppp;
  float fy = float(height) / std::max(screen[1] * ppp, 1.0f) * ppp;
  // NaN clips compare false everywhere and end up empty.
  auto cut = [](float v, uint32_t limit) -> float {
    if (!(v > 0)) return 0;
    return std::min(v, float(limit));
  };
  // Rounding outwards keeps partly covered edge pixels. The cut to the target keeps offsets
  // non-negative, as Vulkan demands of a scissor, and lets the float values fit the casts below.
  float x0 = cut(std::floor(clip[0] * fx), width), y0 = cut(std::floor(clip[1] * fy), height);
  float x1 = cut(std::ceil(clip[2] * fx), width), y1 = cut(std::ceil(clip[3] * fy), height);
  if (!(x0 < x1) || !(y0 < y1)) return std::nullopt;
  return UiScissor{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<uint32_t>(x1 - x0),
                   static_cast<uint32_t>(y1 - y0)};
}

Result<UiPassState> create_ui_pass(const Gfx& gfx, VkDescriptorSetLayout texture_set_layout) {
  UiPassState pass;
  auto module = create_shader_module(gfx, ui_shader, "zub ui");
  if (!module) return std::unexpected(module.error());
  pass.shader = *module;
  // Both stages are named because the vertex shader reads the screen size and the flags, and the
  // fragment shader the flags. The vkCmdPushConstants call in paint_ui must name the same stages.
  VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(UiPush)};
  VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  info.setLayoutCount = 1;
  info.pSetLayouts = &texture_set_layout;
  info.pushConstantRangeCount = 1;
  info.pPushConstantRanges = &push;
  if (VkResult e = vkCreatePipelineLayout(gfx.device, &info, nullptr, &pass.layout); e != VK_SUCCESS) {
    // The pass is dropped on this path, so the module has to be released here.
    vkDestroyShaderModule(gfx.device, pass.shader, nullptr);
    return std::unexpected(vk_error(e));
  }
  return pass;
}

// The GPU must have finished with all of these objects before the call. Handles, slots and the
// pipeline map are reset as well, so a second call finds none of them left to destroy.
void destroy_ui_pass(UiPassState& pass, const Gfx& gfx) {
  for (auto& [key, pipeline] : pass.pipelines) vkDestroyPipeline(gfx.device, pipeline, nullptr);
  pass.pipelines.clear();
  for (UiBufferSlot& slot : pass.slots) {
    if (slot.vertices) destroy_buffer(gfx, *slot.vertices);
    if (slot.indices) destroy_buffer(gfx, *slot.indices);
    slot = UiBufferSlot{};
  }
  if (pass.layout) vkDestroyPipelineLayout(gfx.device, pass.layout, nullptr);
  if (pass.shader) vkDestroyShaderModule(gfx.device, pass.shader, nullptr);
  pass.layout = VK_NULL_HANDLE;
  pass.shader = VK_NULL_HANDLE;
}

Result<void> paint_ui(UiPassState& pass, const Gfx& gfx, VkCommandBuffer cmd, uint32_t frame_slot,
                      const FrameTarget& target, const UiPaintList& list) {
  // A list without meshes still goes on if it has a clear colour, since beginning the rendering is
  // what clears the target.
  if ((list.meshes.empty() && !list.clear) || target.width == 0 || target.height == 0) return {};
  uint64_t vertex_count = 0, index_count = 0;
  for (const UiPaintMesh& mesh : list.meshes) {
    vertex_count += mesh.vertices.size();
    index_count += mesh.indices.size();
  }
  // The bases and counts below are 32 bits wide, so the totals are checked in 64 bits before
  // anything is narrowed.
  if (vertex_count > std::numeric_limits<uint32_t>::max() || index_count > std::numeric_limits<uint32_t>::max())
    return fail("interface frame too large: {} vertices, {} indices", vertex_count, index_count);
  auto pipeline = ui_pipeline(pass, gfx, target.format, true);
  if (!pipeline) return std::unexpected(pipeline.error());
  // A picture whose alpha is not painted, under opaque vertex colours, covers what lies
  // below: blending would only read the target to weigh it by zero.
  auto covers = [](const UiPaintMesh& mesh) {
    // A mesh without vertices counts as covering too, which does no harm as long as it has no
    // indices, because the draw loop then skips it.
    return mesh.opaque_texture &&
           std::all_of(mesh.vertices.begin(), mesh.vertices.end(), [](const UiPaintVertex& v) { return v.color[3] == 255; });
  };
  VkPipeline unblended = VK_NULL_HANDLE;
  if (std::any_of(list.meshes.begin(), list.meshes.end(), covers)) {
    auto made = ui_pipeline(pass, gfx, target.format, false);
    if (!made) return std::unexpected(made.error());
    unblended = *made;
  }
  // Two slots alternate, so one frame's buffers aren't overwritten by the next. The caller must
  // pass a frame_slot whose earlier commands have finished on the GPU, as the slot is rewritten in
  // place or replaced.
  UiBufferSlot& slot = pass.slots[frame_slot % 2];
  if (auto fitted = fit_slot(slot, gfx, vertex_count * sizeof(UiPaintVertex), index_count * 4); !fitted)
    return fitted;

  struct Range {
    uint32_t vertex_base, index_base, index_count;
  };
  std::vector<Range> ranges;
  ranges.reserve(list.meshes.size());
  uint32_t vertex_base = 0, index_base = 0;
  // Meshes lie end to end and their indices stay relative to their own first vertex. With 4
  // vertices and 6 indices, then 3 and 3, the ranges are {0, 0, 6} and {4, 6, 3}, and the second
  // mesh starts at vertex byte 80 and index byte 24.
  for (const UiPaintMesh& mesh : list.meshes) {
    write_buffer(*slot.vertices, uint64_t{vertex_base} * sizeof(UiPaintVertex), std::as_bytes(mesh.vertices));
    write_buffer(*slot.indices, uint64_t{index_base} * 4, std::as_bytes(mesh.indices));
    ranges.push_back({vertex_base, index_base, static_cast<uint32_t>(mesh.indices.size())});
    vertex_base += static_cast<uint32_t>(mesh.vertices.size());
    index_base += static_cast<uint32_t>(mesh.indices.size());
  }

  const VkPipelineStageFlags color_out = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  // The image must already be in the colour attachment layout. The barrier changes no layout but
  // makes earlier colour writes visible, so that loading and blending here read the finished
  // picture.
  color_barrier(gfx, cmd, target.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, color_out, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, color_out,
                VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
  VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  color.imageView = target.view;
  color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  color.loadOp = list.clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
  // The clear colour doesn't pass through the shader, so on a target without an sRGB format it is
  // stored as given, without gamma encoding.
  if (list.clear) color.clearValue.color = {{(*list.clear)[0], (*list.clear)[1], (*list.clear)[2], (*list.clear)[3]}};
  color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
  info.renderArea = {{0, 0}, {target.width, target.height}};
  info.layerCount = 1;
  info.colorAttachmentCount = 1;
  info.pColorAttachments = &color;
  vkCmdBeginRendering(cmd, &info);
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, *pipeline);
  VkPipeline bound = *pipeline;
  VkViewport viewport{0, 0, float(target.width), float(target.height), 0, 1};
  vkCmdSetViewport(cmd, 0, 1, &viewport);
  VkDeviceSize zero = 0;
  vkCmdBindVertexBuffers(cmd, 0, 1, &slot.vertices->handle, &zero);
  vkCmdBindIndexBuffer(cmd, slot.indices->handle, 0, VK_INDEX_TYPE_UINT32);
  uint32_t target_flags = ui_target_flags(target.format);
  for (size_t i = 0; i < list.meshes.size(); ++i) {
    const UiPaintMesh& mesh = list.meshes[i];
    auto scissor = ui_clip_to_pixels(mesh.clip, list.screen, list.pixels_per_point, target.width, target.height);
    // ranges has an entry for skipped and empty meshes too, so i fits both lists.
    if (!scissor || ranges[i].index_count == 0) continue;
    // Meshes are drawn in list order, later ones on top, so they aren't sorted by pipeline; a bind
    // is recorded just when the pipeline changes.
    if (VkPipeline wanted = unblended && covers(mesh) ? unblended : *pipeline; wanted != bound) {
      vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, wanted);
      bound = wanted;
    }
    VkRect2D rect{{scissor->x, scissor->y}, {scissor->width, scissor->height}};
    vkCmdSetScissor(cmd, 0, 1, &rect);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pass.layout, 0, 1, &mesh.texture, 0, nullptr);
    // These constants must keep the bit values that the shader tests as 1, 2, 4 and 8.
    uint32_t flags = target_flags | (mesh.straight_alpha ? ui_flag_straight_alpha : 0) |
                     (mesh.straight_vertex ? ui_flag_straight_vertex : 0) |
                     (mesh.opaque_texture ? ui_flag_opaque_texture : 0);
    UiPush push{{list.screen[0], list.screen[1]}, flags, 0};
    vkCmdPushConstants(cmd, pass.layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(push),
                       &push);
    // The vertex base is added to each index by the GPU, which is why the indices could be copied
    // unchanged.
    vkCmdDrawIndexed(cmd, ranges[i].index_count, 1, ranges[i].index_base, static_cast<int32_t>(ranges[i].vertex_base),
                     0);
  }
  vkCmdEndRendering(cmd);
  return {};
}

namespace {

// A failure leaves r.ui_pass empty, so the next call tries again. The pointer is good only while
// r.ui_pass keeps its value.
Result<UiPassState*> ensure_ui_pass(VulkanRenderer& r, const Gfx& gfx) {
  if (!r.ui_pass) {
    auto made = create_ui_pass(gfx, r.texture_set_layout);
    if (!made) return std::unexpected(made.error());
    r.ui_pass = std::move(*made);
  }
  return &*r.ui_pass;
}

}  // namespace

void upload_ui_font_atlas(VulkanRenderer& r, const Gfx& gfx, const ecs::World& world) {
  auto frame = world.get_resource<xui::UiFrame>();
  if (!frame || !frame->font_atlas || frame->font_atlas->pixels.empty()) return;
  const xui::UiFontAtlas& atlas = *frame->font_atlas;
  // The version alone decides, so changed pixels under an unchanged version aren't uploaded.
  if (r.ui_pass && r.ui_pass->font_atlas && r.ui_pass->font_atlas->version == atlas.version) return;
  auto ui_log = zub::log::get("zub_render::vulkan::ui");
  // Narrowing would wrap silently: a width of 4294967297 would become 1.
  if (atlas.width > std::numeric_limits<uint32_t>::max() || atlas.height > std::numeric_limits<uint32_t>::max()) {
    ui_log->error("ui font atlas: atlas of {}x{} texels is too large", atlas.width, atlas.height);
    return;
  }
  // The new image and set are complete before the old ones go. If a step fails, the previous atlas
  // stays in use, and its old version number makes the next call try again.
  auto image = create_texture(gfx, static_cast<uint32_t>(atlas.width), static_cast<uint32_t>(atlas.height),
                              atlas.pixels, true, "ui font atlas");
  if (!image) {
    ui_log->error("ui font atlas: {}", image.error().chain());
    return;
  }
  auto set = create_texture_set(r, gfx, image->view);
  if (!set) {
    destroy_image(gfx, *image);
    ui_log->error("ui font atlas: {}", set.error().chain());
    return;
  }
  auto pass = ensure_ui_pass(r, gfx);
  if (!pass) {
    // Neither the set nor the image has an owner yet, so both are released here.
    vkFreeDescriptorSets(gfx.device, r.descriptor_pool, 1, &*set);
    destroy_image(gfx, *image);
    return;
  }
  if ((*pass)->font_atlas) {
    // Earlier frames may still be reading the old atlas, and Vulkan forbids freeing a set or image
    // in use. The wait stalls the whole device, but only when an atlas is replaced.
    vkDeviceWaitIdle(gfx.device);
    vkFreeDescriptorSets(gfx.device, r.descriptor_pool, 1, &(*pass)->font_atlas->set);
    destroy_image(gfx, (*pass)->font_atlas->image);
  }
  (*pass)->font_atlas = UiFontAtlasTexture{atlas.version, *image, *set};
  // Reached only once a new atlas is in place; the early returns leave the count as it was.
  ++r.content_version;
}

Result<void> draw_ui_overlay(VulkanRenderer& r, Gfx& gfx, VkCommandBuffer cmd, uint32_t frame_slot,
                             const FrameTarget& target, const ecs::World& world) {
  std::vector<xui::UiMesh> meshes;
  float screen[2];
  float pixels_per_point;
  {
    auto frame = world.get_resource<xui::UiFrame>();
    if (!frame) return {};
    // Copied so that the hold on the resource ends with this block. The paint meshes below point
    // into this copy, so it must live until paint_ui returns.
    meshes = frame->meshes;
    screen[0] = frame->size.first;
    screen[1] = frame->size.second;
    pixels_per_point = frame->pixels_per_point;
  }
  // Checked here as well so that an empty interface doesn't cause the pass to be built.
  if (meshes.empty() || target.width == 0 || target.height == 0) return {};
  UiPaintList list;
  list.screen[0] = screen[0];
  list.screen[1] = screen[1];
  list.pixels_per_point = pixels_per_point;
  // Until an atlas has been uploaded, meshes without an image use white_set, so a valid set is
  // still bound.
  VkDescriptorSet atlas = r.ui_pass && r.ui_pass->font_atlas ? r.ui_pass->font_atlas->set : r.white_set;
  for (const xui::UiMesh& mesh : meshes) {
    UiPaintMesh out;
    // The cast below reads one vertex type as the other. This check catches a difference in size
    // but not in field order, so both must keep position, texture coordinate and colour in the
    // same places.
    static_assert(sizeof(xui::UiVertex) == sizeof(UiPaintVertex));
    out.vertices = {reinterpret_cast<const UiPaintVertex*>(mesh.vertices.data()), mesh.vertices.size()};
    out.indices = mesh.indices;
    out.clip = {mesh.clip.x0, mesh.clip.y0, mesh.clip.x1, mesh.clip.y1};
    if (mesh.image) {
      out.texture = texture_set_of(r, *mesh.image);
      // Has the shader multiply the image's colour by its alpha, as the blending expects
      // premultiplied colour. Atlas texels go without this step.
      out.straight_alpha = true;
    } else {
      out.texture = atlas;
    }
    list.meshes.push_back(out);
  }
  auto pass = ensure_ui_pass(r, gfx);
  if (!pass) return std::unexpected(pass.error());
  return paint_ui(**pass, gfx, cmd, frame_slot, target, list);
}

}  // namespace zub::render
