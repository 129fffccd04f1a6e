// The main scene pass of one view: per-view targets, frame uniforms, and the
// draws in their fixed order (backdrop, opaque batches, terrain, grid, water
// split, ordered batches).
#include <algorithm>
#include <cmath>

#include "draw_lists.hpp"
#include "frame_internal.hpp"
#include "volume_shadows.hpp"
#include "water_ray_upload.hpp"
#include "zub/core/log.hpp"
#include "zub/sky/sky.hpp"

namespace zub::render {

using namespace zub::graphics;

namespace {

auto log() { return zub::log::get("zub_render::vulkan"); }

// The set comes from the shared descriptor pool, and whoever receives it owns it:
// destroy_view_targets and scene_inputs_with_mask hand sets back with vkFreeDescriptorSets. It
// comes back unwritten, so descriptor_writes_for_bindings has to fill it before a draw uses it.
Result<VkDescriptorSet> allocate_scene_inputs(VulkanRenderer& r, const Gfx& gfx) {
  VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  ai.descriptorPool = r.descriptor_pool;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &r.scene_inputs_set_layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  if (VkResult e = vkAllocateDescriptorSets(gfx.device, &ai, &set); e != VK_SUCCESS) return std::unexpected(vk_error(e));
  return set;
}

}  // namespace

// SAMPLED_IMAGE writes for bindings 0 to 2 of one set.
void descriptor_writes_for_bindings(const Gfx& gfx, VkDescriptorSet set, VkImageView depth, VkImageView radiance,
                                    VkImageView third) {
  // Each entry names the layout its image must be in when a shader reads it. The depth image is in
  // that read-only layout only after draw_scene splits the pass for water, so shaders in the first
  // rendering must not read binding 0.
  VkDescriptorImageInfo images[3] = {
      {VK_NULL_HANDLE, depth, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
      {VK_NULL_HANDLE, radiance, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
      {VK_NULL_HANDLE, third, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
  };
  VkWriteDescriptorSet writes[3]{};
  for (uint32_t i = 0; i < 3; ++i) {
    writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writes[i].dstSet = set;
    writes[i].dstBinding = i;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    writes[i].pImageInfo = &images[i];
  }
  vkUpdateDescriptorSets(gfx.device, 3, writes, 0, nullptr);
}

// Nothing here waits for the device, so the caller must know that no submitted work still uses
// these images or sets. It also cleans up a partly built entry: the optional images and a null set
// are skipped, but the depth image must already exist.
void destroy_view_targets(ViewTargets& t, VulkanRenderer& r, const Gfx& gfx) {
  if (t.msaa_color) destroy_image(gfx, *t.msaa_color);
  destroy_image(gfx, t.depth);
  if (t.radiance) destroy_image(gfx, *t.radiance);
  std::vector<VkDescriptorSet> sets;
  if (t.scene_inputs_set) sets.push_back(t.scene_inputs_set);
  for (auto& [generation, set] : t.mask_sets) sets.push_back(set);
  if (!sets.empty() && r.descriptor_pool)
    vkFreeDescriptorSets(gfx.device, r.descriptor_pool, static_cast<uint32_t>(sets.size()), sets.data());
  // Resetting the entry clears the handles, so a stale one cannot be destroyed or bound again.
  t = ViewTargets{};
}

namespace {

// Returns the index of an entry in r.view_targets that matches format, size and water use,
// building one if there is none. The index holds until a later call erases an entry in front of
// it, so it should not be kept across frames.
Result<size_t> find_view_targets(VulkanRenderer& r, const Gfx& gfx, const FrameTarget& target, bool has_water) {
  for (size_t i = 0; i < r.view_targets.size(); ++i) {
    const ViewTargets& t = r.view_targets[i];
    if (t.format == target.format && t.width == target.width && t.height == target.height && t.has_water == has_water) {
      // Marks the entry as used this frame, which is what entry_to_evict goes by when it picks one
      // to drop.
      r.view_targets[i].frame = r.frames_begun;
      return i;
    }
  }
  if (auto old = entry_to_evict(r.view_targets, view_target_sets, r.frames_begun)) {
    // Frames already submitted may still read the old images and sets, so the device has to finish
    // before they are destroyed.
    vkDeviceWaitIdle(gfx.device);
    destroy_view_targets(r.view_targets[*old], r, gfx);
    r.view_targets.erase(r.view_targets.begin() + static_cast<std::ptrdiff_t>(*old));
  }
  ViewTargets t;
  t.frame = r.frames_begun;
  t.format = target.format;
  t.width = target.width;
  t.height = target.height;
  t.has_water = has_water;
  auto samples = static_cast<VkSampleCountFlagBits>(r.sample_count);
  if (r.sample_count != 1) {
    VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Without water the multisampled colour is cleared, drawn and resolved inside one rendering,
    // so its contents need no lasting memory. With water they must survive from the first
    // rendering to the second, which is why has_water is part of the match above.
    if (!has_water) usage |= VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT;
    auto msaa = create_image(gfx, target.width, target.height, static_cast<VkFormat>(target.format), usage, samples,
                             "msaa color");
    if (!msaa) return std::unexpected(msaa.error());
    t.msaa_color = *msaa;
  }
  auto depth = create_image(gfx, target.width, target.height, VK_FORMAT_D32_SFLOAT,
                            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, samples, "depth");
  if (!depth) {
    // destroy_view_targets would also destroy the depth image, which does not exist yet, so the
    // colour image is undone by hand.
    if (t.msaa_color) destroy_image(gfx, *t.msaa_color);
    return std::unexpected(depth.error());
  }
  t.depth = *depth;
  if (r.water_rays) {
    auto radiance = create_image(gfx, target.width, target.height, VK_FORMAT_R16G16B16A16_SFLOAT,
                                 VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_SAMPLE_COUNT_1_BIT,
                                 "water ray radiance");
    // Losing this image is not an error: the view goes on without reflections. The entry is cached
    // as it is, so the image is not tried again while the entry lives.
    if (radiance) t.radiance = *radiance;
    else log()->warn("water ray target unavailable: {}", radiance.error().chain());
  }
  // Binding 1 needs a valid view even without a radiance image, so the white texture takes its
  // place.
  t.radiance_view = t.radiance ? t.radiance->view : r.white_texture.view;
  auto set = allocate_scene_inputs(r, gfx);
  if (!set) {
    destroy_view_targets(t, r, gfx);
    return std::unexpected(set.error());
  }
  t.scene_inputs_set = *set;
  descriptor_writes_for_bindings(gfx, t.scene_inputs_set, t.depth.view, t.radiance_view, r.white_texture.view);
  r.view_targets.push_back(std::move(t));
  return r.view_targets.size() - 1;
}

// The trace into the view's radiance image, between the two renderings. An image
// that no trace has written yet is still made readable, as the water pipeline
// binds it either way.
void record_water_trace(VulkanRenderer& r, const Gfx& gfx, VkCommandBuffer cmd, ViewTargets& vt, bool trace,
                        uint32_t width, uint32_t height) {
  const GpuImage& radiance = *vt.radiance;
  const VkPipelineStageFlags fragment = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
  if (!trace) {
    // Once the flag is set the image rests in the readable layout between frames, so there is
    // nothing to transition.
    if (vt.water_radiance_written) return;
    color_barrier(gfx, cmd, radiance.handle, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                  VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, fragment, VK_ACCESS_SHADER_READ_BIT);
    // The flag records the layout, not that a trace has filled the image. After this branch the
    // contents are still undefined, and the water items keep the emission.w they were gathered
    // with.
    vt.water_radiance_written = true;
    return;
  }
  const VkPipelineStageFlags rays = VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR;
  // An image read by an earlier water draw must wait for those fragment reads before the rays
  // overwrite it. A new image has no contents to keep, so it starts from UNDEFINED.
  if (vt.water_radiance_written)
    color_barrier(gfx, cmd, radiance.handle, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL,
                  fragment, VK_ACCESS_SHADER_READ_BIT, rays, VK_ACCESS_SHADER_WRITE_BIT);
  else
    color_barrier(gfx, cmd, radiance.handle, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL,
                  VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, rays, VK_ACCESS_SHADER_WRITE_BIT);
  auto traced = trace_water_rays(*r.water_rays, cmd, r.ray_sets.data(), static_cast<uint32_t>(r.ray_sets.size()),
                                 width, height);
  if (!traced) log()->warn("water ray dispatch: {}", traced.error().chain());
  // Back to readable either way, so the water draw never samples an image in GENERAL.
  color_barrier(gfx, cmd, radiance.handle, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, rays,
                VK_ACCESS_SHADER_WRITE_BIT, fragment, VK_ACCESS_SHADER_READ_BIT);
  vt.water_radiance_written = true;
}

// The view's scene inputs with the stencil shadow mask at binding 2; the plain set without one.
Result<VkDescriptorSet> scene_inputs_with_mask(VulkanRenderer& r, const Gfx& gfx, ViewTargets& vt, VkImageView mask,
                                               uint64_t generation) {
  if (!mask) return vt.scene_inputs_set;
  // A set is tied to one mask generation, so a new generation gets its own set and one that a
  // running frame may still use is not rewritten.
  for (const auto& [made_for, set] : vt.mask_sets)
    if (made_for == generation) return set;
  // At most four sets are kept, in the order they were made. With generations 5, 6, 7 and 8 held,
  // asking for 9 frees the set of 5. The wait is needed because a submitted frame may still have
  // that set bound.
  if (vt.mask_sets.size() >= 4) {
    vkDeviceWaitIdle(gfx.device);
    vkFreeDescriptorSets(gfx.device, r.descriptor_pool, 1, &vt.mask_sets.front().second);
    vt.mask_sets.erase(vt.mask_sets.begin());
  }
  auto set = allocate_scene_inputs(r, gfx);
  if (!set) return std::unexpected(set.error());
  // The depth and radiance views belong to the same entry as the set, so they stay valid for as
  // long as the set is kept.
  descriptor_writes_for_bindings(gfx, *set, vt.depth.view, vt.radiance_view, mask);
  vt.mask_sets.emplace_back(generation, *set);
  return *set;
}

}  // namespace

// Draws one view into target and returns the index of the view's targets, so that the caller can
// find its depth image. The target image must already be in the colour attachment layout, as no
// barrier here puts it there. Each error return comes before the first barrier, so a failed call
// has recorded none of its own rendering into cmd. The depth contents can be relied on afterwards
// only when keep_depth is set.
Result<size_t> draw_scene(VulkanRenderer& r, Gfx& gfx, VkCommandBuffer cmd, uint32_t slot, const FrameTarget& target,
                          const SceneView& view, const ecs::World& world, bool keep_depth, const FrameShadow& shadow,
                          DepthDraws* gathered) {
  prepare_material_pipelines(r, gfx, target.format, world);
  // What the frame's matrix puts wholly outside the target draws nothing, so it is
  // left out before the device transforms it; lists the depth passes gathered for
  // other views are culled once batched.
  Frame frame = frame_lights(world, view);
  // The lists are moved out of gathered, so the caller must not read them after this call. Its
  // batches stay behind and are handed to prepare_batches below.
  DrawLists lists = gathered ? std::move(gathered->lists) : gather_scene(r, world, view, &frame.view_proj);
  bool has_water = lists_have_water(lists);

  auto index = find_view_targets(r, gfx, target, has_water);
  if (!index) return std::unexpected(index.error());
  // This reference points into a vector, so no other entry may be added or removed while it is in
  // use.
  ViewTargets& vt = r.view_targets[*index];
  auto inputs_found = scene_inputs_with_mask(r, gfx, vt, shadow.volume_mask, shadow.volume_mask_generation);
  if (!inputs_found) return std::unexpected(inputs_found.error());
  const VkDescriptorSet inputs = *inputs_found;

  // Reflections only where the device traces rays and the upload built the scene;
  // otherwise water is drawn without them.
  bool trace = false;
  if (has_water && vt.radiance && water_rays_possible(r)) {
    trace = prepare_water_rays(r, gfx, slot, target.width, target.height, vt.radiance->view, view, world);
    // The mark in emission.w is set only when the rays were prepared, and before prepare_batches
    // takes the lists.
    if (trace)
      for (DrawItem& item : lists.blended)
        if (item.mesh.kind == MeshKey::Kind::Water) item.instance.emission.w = 1.0f;
  }

  // Lists gathered here were already culled against view_proj, so a null matrix is passed for
  // them.
  auto prepared = prepare_batches(r, gfx, slot, lists, gathered ? &frame.view_proj : nullptr,
                                  gathered ? &gathered->batches : nullptr);
  if (!prepared) return std::unexpected(prepared.error());
  const PreparedBatches& batches = *prepared;

  frame.ray_flags.y = r.ray_scene_ready && gfx.ray_query ? 1.0f : 0.0f;
  // Without a shadow map the matrix and light_dir.w keep what frame_lights gave them. With one, w
  // carries the index of the shadowed light as a float.
  if (shadow.has_shadow_map) {
    frame.shadow_view_proj = shadow.light_view_proj;
    frame.light_dir.w = static_cast<float>(shadow.shadow_light);
  }
  if (shadow.volume_mask) {
    std::vector<VolumeChannel> channels;
    for (const auto& [entity, channel] : shadow.volume_channels) channels.push_back({entity, channel});
    apply_volume_channels(frame, world, channels);
  }
  // Each slot owns 1024 bytes, so slot 3 starts at byte 3072. The frame must be complete here:
  // later changes would reach neither the uniforms nor the pipelines chosen from shade_needs.
  write_frame_uniforms(r, uint64_t{slot} * 1024, frame);
  // The shading pipelines are the ones built for what these uniforms reach.
  auto pipelines = create_pipelines(r, gfx, target.format, shade_needs(frame));
  if (!pipelines) return std::unexpected(pipelines.error());
  const PipelineSet& set = **pipelines;

  // Recording.
  VkClearColorValue clear{{srgb_to_linear(view.clear_color.x), srgb_to_linear(view.clear_color.y),
                           srgb_to_linear(view.clear_color.z), view.clear_color.w}};
  const VkPipelineStageFlags color_out = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  const VkPipelineStageFlags tests =
      VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
  // The old contents are cleared anyway, so they are discarded with UNDEFINED. The barrier still
  // orders this pass after earlier writes to the same cached image.
  if (vt.msaa_color)
    color_barrier(gfx, cmd, vt.msaa_color->handle, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                  color_out, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, color_out, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
  depth_barrier(gfx, cmd, vt.depth.handle, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, tests,
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);

  const bool msaa = vt.msaa_color.has_value();
  VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  // With multisampling the draws go to the view's own image and reach the target through a
  // resolve; otherwise they go straight to the target.
  color.imageView = msaa ? vt.msaa_color->view : target.view;
  color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  color.clearValue.color = clear;
  // Switches the colour attachment between keeping its samples and resolving them. Once resolved,
  // the samples are no longer needed and are not stored.
  auto resolve_into_target = [&](bool resolve) {
    if (resolve) {
      color.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
      color.resolveImageView = target.view;
      color.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
      color.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    } else {
      color.resolveMode = VK_RESOLVE_MODE_NONE;
      color.resolveImageView = VK_NULL_HANDLE;
      color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    }
  };
  // With four samples and no water, the only rendering resolves. With four samples and water, the
  // first one stores and the second resolves. With one sample there is nothing to resolve, and
  // both store.
  resolve_into_target(msaa && !has_water);
  VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  depth.imageView = vt.depth.view;
  depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
  depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  // The second rendering loads and samples this depth, so water forces a store even when the
  // caller does not want the depth kept.
  depth.storeOp = keep_depth || has_water ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
  depth.clearValue.depthStencil = {1.0f, 0};
  VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
  info.renderArea = {{0, 0}, {target.width, target.height}};
  info.layerCount = 1;
  info.colorAttachmentCount = 1;
  // info holds pointers to color and depth, so changing those two structures is enough to set up
  // the second rendering below.
  info.pColorAttachments = &color;
  info.pDepthAttachment = &depth;
  vkCmdBeginRendering(cmd, &info);

  VkViewport viewport{0, 0, float(target.width), float(target.height), 0, 1};
  VkRect2D scissor{{0, 0}, {target.width, target.height}};
  vkCmdSetViewport(cmd, 0, 1, &viewport);
  vkCmdSetScissor(cmd, 0, 1, &scissor);
  // This dynamic offset must match the place write_frame_uniforms wrote to above, or the view is
  // drawn with another slot's camera and lights.
  uint32_t offset = slot * 1024;
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 0, 1, &r.frame_set, 1, &offset);
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 1, 1, &r.white_set, 0, nullptr);
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 2, 1, &inputs, 0,
                          nullptr);

  bool sky_on = false;
  if (auto sky = world.get_resource<sky::SkyFrame>()) sky_on = sky->active;
  // An active sky draws the backdrop even when the view itself did not ask for it.
  if (view.show_backdrop || sky_on) {
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, set.backdrop);
    // Three vertices with no vertex buffer: the vertex shader has to make the triangle from the
    // vertex index.
    vkCmdDraw(cmd, 3, 1, 0, 0);
  }

  BatchContext context{r, gfx, cmd, set, target.format, view, batches};
  VkPipeline last = VK_NULL_HANDLE;
  for (const DrawBatch& batch : batches.opaque.batches) draw_batch(context, batch, last);
  record_grass(context, world);
  record_terrain(context, lists);
  // Grass and terrain are recorded without last, so it no longer tells which pipeline is bound.
  // Null makes the next user bind its own.
  last = VK_NULL_HANDLE;

  // Mode 2 draws no grid, mode 0 lays it flat in the XZ plane, and other values stand it upright
  // in the XY plane.
  if (view.grid_mode != 2) {
    // The plane grows with the fade distance: a grid_fade of 100 gives a scale of 250. Its centre
    // follows the camera in whole units, so a camera at x = 3.4 puts it at 3.
    float s = view.grid_fade * 2.5f;
    float x = std::round(view.camera_position.x), y = std::round(view.camera_position.y),
          z = std::round(view.camera_position.z);
    Push push{};
    Mat4& m = push.model;
    if (view.grid_mode == 0) {
      m = Mat4{};
      m.at(0, 0) = s, m.at(2, 2) = s, m.at(0, 3) = x, m.at(2, 3) = z;
    } else {
      // The matrix is column-major. Columns 1 and 2 turn the plane's local z into world -y, and
      // the last column sets it just behind z = 0.
      for (float& v : m.m) v = 0;
      m.m[0] = s;                 // column 0
      m.m[6] = 1;                 // column 1 = (0, 0, 1, 0)
      m.m[9] = -s;                // column 2 = (0, -S, 0, 0)
      m.m[12] = x, m.m[13] = y, m.m[14] = -0.001f, m.m[15] = 1;
    }
    push.color = {1, 1, 1, 1};
    const GpuMesh& plane = r.shape_meshes.at(2);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, set.grid);
    VkDeviceSize zero = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &plane.vertex_buffer.handle, &zero);
    vkCmdBindIndexBuffer(cmd, plane.index_buffer.handle, 0, VK_INDEX_TYPE_UINT32);
    // Set 1 is bound again so that the grid does not depend on what the draws before it left
    // there.
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 1, 1, &r.white_set, 0, nullptr);
    vkCmdPushConstants(cmd, r.pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                       sizeof(Push), &push);
    vkCmdDrawIndexed(cmd, plane.index_count, 1, 0, 0, 0);
    last = set.grid;
  }

  if (has_water) {
    // Water reads the depth of everything drawn so far, so the pass is split.
    vkCmdEndRendering(cmd);
    // Rays cannot be traced inside a rendering, so this has to sit between the end of the first
    // and the start of the second.
    if (vt.radiance) record_water_trace(r, gfx, cmd, vt, trace, target.width, target.height);
    // The layout stays the same. The barrier is there so that the second rendering's load and
    // blending see the colours the first one wrote.
    VkImage color_image = msaa ? vt.msaa_color->handle : target.image;
    color_barrier(gfx, cmd, color_image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                  VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, color_out, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, color_out,
                  VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    // The read-only layout lets the same image be depth-tested and sampled by the water shader at
    // once.
    depth_barrier(gfx, cmd, vt.depth.handle, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                  VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, tests, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                  VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT,
                  VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT);
    // Both attachments are loaded instead of cleared, or the first half of the scene would be
    // lost.
    color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    resolve_into_target(msaa);
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    depth.storeOp = keep_depth ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
    vkCmdBeginRendering(cmd, &info);
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 0, 1, &r.frame_set, 1, &offset);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 1, 1, &r.white_set, 0, nullptr);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 2, 1, &inputs, 0,
                            nullptr);
    last = VK_NULL_HANDLE;
  }

  // These are drawn in list order, after the opaque part. With water present the depth attachment
  // is read-only here, so nothing from this point on may write depth.
  for (const DrawBatch& batch : batches.ordered.batches) draw_batch(context, batch, last);
  draw_volume_debug(r, gfx, cmd, target.format, view);
  vkCmdEndRendering(cmd);
  // Puts the depth image back in the layout it has without water, so the caller finds one layout
  // in both cases.
  if (has_water)
    depth_barrier(gfx, cmd, vt.depth.handle, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
                  VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                  VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                  VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT, tests,
                  VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
  return *index;
}

}  // namespace zub::render
