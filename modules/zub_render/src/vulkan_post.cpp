// Post passes on Vulkan.
#include <cstring>

#include "frame_internal.hpp"
#include "post_passes.hpp"
#include "zub/graphics/onetime.hpp"
#include "zub/graphics/pipeline.hpp"
#include "zub/graphics/vulkan.hpp"
#include "zub/post/shader.hpp"

namespace zub::render {

using namespace zub::graphics;
using post::PostSlot;

namespace {

// Evaluates the call once and leaves the enclosing function on anything but VK_SUCCESS, so
// positive status codes count as errors too. It works only in functions that return a Result, and
// the do-while makes it a single statement after an if.
#define ZUB_POST_TRY(expr)                                              \
  do {                                                                  \
    if (VkResult zub_vk_result = (expr); zub_vk_result != VK_SUCCESS)   \
      return std::unexpected(vk_error(zub_vk_result));                  \
  } while (0)

// The scene image, the intermediate targets and the placeholder all use this format, so a pass
// that draws into any target needs one pipeline for it. Half floats keep colour values above 1
// between passes.
constexpr VkFormat post_format = VK_FORMAT_R16G16B16A16_SFLOAT;

// Stores each handle in p as soon as it exists, so that create_post_resources can destroy a
// half-built set when a later step returns early. The set layout has to come before the pipeline
// layout and the sets, and the pool before the sets.
Result<void> build(const Gfx& gfx, uint32_t sample_count, PostResources& p) {
  p.sample_count = sample_count;
  auto module = create_shader_module(gfx, post::post_shader_for(sample_count), "zub post");
  if (!module) return std::unexpected(module.error());
  p.shader = *module;
  const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  // The array index is the binding number: 0 is the block shared by the frame's passes, 1 the
  // pass's own block, 2 the sampler, and 3 to 6 are input a, input b, depth and shadow map.
  // record_post_passes writes the sets in this same order, so change both together.
  const VkDescriptorType types[7] = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
                                     VK_DESCRIPTOR_TYPE_SAMPLER,                VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
                                     VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,          VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
                                     VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE};
  VkDescriptorSetLayoutBinding bindings[7];
  for (uint32_t i = 0; i < 7; ++i) bindings[i] = {i, types[i], 1, stages, nullptr};
  VkDescriptorSetLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  layout_info.bindingCount = 7;
  layout_info.pBindings = bindings;
  ZUB_POST_TRY(vkCreateDescriptorSetLayout(gfx.device, &layout_info, nullptr, &p.set_layout));
  VkPipelineLayoutCreateInfo pipeline_layout{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  pipeline_layout.setLayoutCount = 1;
  pipeline_layout.pSetLayouts = &p.set_layout;
  ZUB_POST_TRY(vkCreatePipelineLayout(gfx.device, &pipeline_layout, nullptr, &p.pipeline_layout));
  // Each pass of each frame slot owns a set, so recording one slot never rewrites a set that
  // belongs to another slot.
  const uint32_t sets = post_frame_slots * post_passes_per_frame;
  // These totals follow the seven bindings above: two dynamic uniform buffers, one sampler and
  // four sampled images per set. A new binding has to be counted here too, or the allocation below
  // can run out of descriptors.
  VkDescriptorPoolSize sizes[3] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 2 * sets},
                                   {VK_DESCRIPTOR_TYPE_SAMPLER, sets},
                                   {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4 * sets}};
  VkDescriptorPoolCreateInfo pool{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  pool.maxSets = sets;
  pool.poolSizeCount = 3;
  pool.pPoolSizes = sizes;
  ZUB_POST_TRY(vkCreateDescriptorPool(gfx.device, &pool, nullptr, &p.descriptor_pool));
  // Vulkan reads one layout per allocated set, so the same handle is repeated for all of them.
  std::vector<VkDescriptorSetLayout> layouts(sets, p.set_layout);
  p.descriptor_sets.resize(sets);
  VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  ai.descriptorPool = p.descriptor_pool;
  ai.descriptorSetCount = sets;
  ai.pSetLayouts = layouts.data();
  ZUB_POST_TRY(vkAllocateDescriptorSets(gfx.device, &ai, p.descriptor_sets.data()));
  // Clamping keeps a filter that reads past the border from pulling in pixels of the opposite
  // edge.
  VkSamplerCreateInfo sampler{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  sampler.magFilter = sampler.minFilter = VK_FILTER_LINEAR;
  sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  ZUB_POST_TRY(vkCreateSampler(gfx.device, &sampler, nullptr, &p.sampler));
  // Holds one PostBlock per frame slot. The descriptors stay at offset 0 and the slot's position
  // is given as a dynamic offset when the set is bound.
  auto uniforms = create_buffer(gfx, post_frame_slots * post_block_stride, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                MemoryUse::Upload, "post uniforms");
  if (!uniforms) return std::unexpected(uniforms.error());
  p.uniforms = *uniforms;
  // One 256-byte row per descriptor set. Dynamic offsets must be multiples of the device's uniform
  // alignment, which Vulkan caps at 256, so this stride fits any device.
  auto pass_uniforms = create_buffer(gfx, uint64_t{sets} * 256, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                     MemoryUse::Upload, "post pass uniforms");
  if (!pass_uniforms) return std::unexpected(pass_uniforms.error());
  p.pass_uniforms = *pass_uniforms;
  // Each image binding must name a valid view even when a pass has no second input. This single
  // pixel stands in for such inputs.
  auto placeholder = create_image(gfx, 1, 1, post_format, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                  VK_SAMPLE_COUNT_1_BIT, "post placeholder");
  if (!placeholder) return std::unexpected(placeholder.error());
  p.placeholder = *placeholder;
  // A new image starts in the undefined layout and can't be sampled from there, so it is moved
  // before any pass can bind it.
  return transition_image_now(gfx, p.placeholder.handle);
}

}  // namespace

// On failure it returns the error and nothing stays allocated; on success the caller has to hand
// the result to destroy_post_resources.
Result<PostResources> create_post_resources(const Gfx& gfx, uint32_t sample_count) {
  PostResources p;
  if (auto built = build(gfx, sample_count, p); !built) {
    destroy_post_resources(p, gfx);
    return std::unexpected(built.error());
  }
  return p;
}

// Does not wait for the GPU: the caller must make sure that no submitted frame still uses these
// objects. The null checks let it clean up after a build that stopped partway.
void destroy_post_resources(PostResources& p, const Gfx& gfx) {
  for (auto& [key, pipeline] : p.pipelines) vkDestroyPipeline(gfx.device, pipeline, nullptr);
  p.pipelines.clear();
  for (PostTargetSet& set : p.target_sets) {
    destroy_image(gfx, set.scene);
    for (auto& target : set.targets)
      if (target) destroy_image(gfx, *target);
  }
  p.target_sets.clear();
  destroy_image(gfx, p.placeholder);
  destroy_buffer(gfx, p.uniforms);
  destroy_buffer(gfx, p.pass_uniforms);
  if (p.sampler) vkDestroySampler(gfx.device, p.sampler, nullptr);
  // Destroying the pool frees its descriptor sets as well, so they are not freed one by one.
  if (p.descriptor_pool) vkDestroyDescriptorPool(gfx.device, p.descriptor_pool, nullptr);
  if (p.pipeline_layout) vkDestroyPipelineLayout(gfx.device, p.pipeline_layout, nullptr);
  if (p.set_layout) vkDestroyDescriptorSetLayout(gfx.device, p.set_layout, nullptr);
  if (p.shader) vkDestroyShaderModule(gfx.device, p.shader, nullptr);
  // Resetting to an empty value leaves no stale handles behind, so a later check sees null instead
  // of a destroyed object.
  p = PostResources{};
}

// Finds or creates the images for one view size, then adds the targets that this plan names. The
// returned index holds only until the next call, since an eviction shifts the later entries.
Result<size_t> ensure_post_targets(PostResources& p, const Gfx& gfx, uint32_t width, uint32_t height,
                                   const post::PostPlan& plan, uint64_t frame) {
  // An index equal to the size means that no set of these dimensions was found.
  size_t index = p.target_sets.size();
  for (size_t i = 0; i < p.target_sets.size(); ++i)
    if (p.target_sets[i].width == width && p.target_sets[i].height == height) index = i;
  if (index == p.target_sets.size()) {
    if (auto evicted = entry_to_evict(p.target_sets, views_per_frame, frame)) {
      // Frames in flight may still sample the evicted images, so the device has to be idle before
      // they go.
      vkDeviceWaitIdle(gfx.device);
      PostTargetSet& old = p.target_sets[*evicted];
      destroy_image(gfx, old.scene);
      for (auto& target : old.targets)
        if (target) destroy_image(gfx, *target);
      p.target_sets.erase(p.target_sets.begin() + static_cast<std::ptrdiff_t>(*evicted));
    }
    // The scene image is made before the set joins the list, so a failure here leaves no entry
    // without a scene.
    auto scene = create_image(gfx, width, height, post_format,
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_SAMPLE_COUNT_1_BIT,
                              "post scene");
    if (!scene) return std::unexpected(scene.error());
    PostTargetSet set;
    set.width = width;
    set.height = height;
    set.scene = *scene;
    p.target_sets.push_back(std::move(set));
    // Taken after the eviction and the push, because the erase above may have moved entries. With
    // three sets and one evicted, the new one ends up at index 2.
    index = p.target_sets.size() - 1;
  }
  PostTargetSet& set = p.target_sets[index];
  // A reused set is stamped as well as a new one, with the same frame counter that entry_to_evict
  // receives.
  set.frame = frame;
  // Targets are made on first need and then kept, so two passes that share a target get one image
  // and later frames of this size create nothing.
  for (const post::PostPass& pass : plan.passes)
    for (const PostSlot& slot : {pass.target, pass.input_a, pass.input_b}) {
      if (slot.kind != PostSlot::Kind::Target || set.targets[slot.target]) continue;
      // A target may differ in size from the view. record_post_passes reads the size back from the
      // image and doesn't compute it again.
      post::Extent e = post::target_extent(slot.target, width, height);
      auto image = create_image(gfx, e.width, e.height, post_format,
                                VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                VK_SAMPLE_COUNT_1_BIT, post::post_targets[slot.target].name);
      // The images made so far stay in the set, so a later call for this size goes on with the
      // missing ones.
      if (!image) return std::unexpected(image.error());
      set.targets[slot.target] = *image;
    }
  return index;
}

// Caches by entry point and colour format, because dynamic rendering fixes the attachment format
// in the pipeline. One entry drawn both to a target and to an output of another format therefore
// gets two pipelines.
Result<VkPipeline> post_pipeline(PostResources& p, const Gfx& gfx, std::string_view entry, VkFormat format) {
  auto key = std::pair{std::string(entry), format};
  if (auto found = p.pipelines.find(key); found != p.pipelines.end()) return found->second;
  PipelineDesc desc;
  desc.vertex_module = p.shader;
  desc.vertex_entry = "vs_post";
  // A string_view need not end in a zero byte, so the pointer comes from the key's own string,
  // which outlives the create call.
  desc.fragment_entry = key.first.c_str();
  desc.layout = p.pipeline_layout;
  desc.color_format = format;
  auto made = create_graphics_pipeline(gfx.device, desc, p.shader);
  // A failure is not cached: the next request for the same key tries again.
  if (!made) return std::unexpected(made.error().context("\npost pass " + key.first));
  p.pipelines.emplace(key, *made);
  return *made;
}

// Expects the scene and depth images in their attachment layouts and no rendering scope open on
// cmd. The output gets no barrier here, so the caller must already have it in the colour
// attachment layout, and it stays there.
Result<void> record_post_passes(PostResources& p, const Gfx& gfx, VkCommandBuffer cmd, size_t target_set,
                                const post::PostPlan& plan, const PostInputs& in) {
  // Sets and uniform rows are laid out slot by slot, so one pass too many in slot 0 would
  // overwrite the first pass of slot 1.
  if (plan.passes.size() > post_passes_per_frame) return fail("too many post passes");
  if (in.slot >= post_frame_slots) return fail("post frame slot {} out of range", in.slot);
  PostTargetSet& set = p.target_sets[target_set];
  const VkPipelineStageFlags color_out = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  const VkPipelineStageFlags fragment = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;

  // The plan is const and knows nothing of this frame's shadow, so the matrix is patched into a
  // copy.
  post::PostBlock block = plan.post;
  if (in.shadow_view_proj) {
    block.shadow_view_proj = *in.shadow_view_proj;
  } else {
    // Without a shadow matrix the shader receives all zeros, whatever the plan's block held.
    for (float& v : block.shadow_view_proj.m) v = 0;
  }
  // Makes the finished scene colour visible to the fragment shaders that sample it below.
  color_barrier(gfx, cmd, set.scene.handle, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, color_out, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, fragment,
                VK_ACCESS_SHADER_READ_BIT);
  depth_barrier(gfx, cmd, in.depth_image, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, fragment, VK_ACCESS_SHADER_READ_BIT);
  // Written once for the whole call; the passes share it through the same dynamic offset.
  const uint64_t block_offset = uint64_t{in.slot} * post_block_stride;
  write_buffer(p.uniforms, block_offset, std::as_bytes(std::span(&block, 1)));

  // Target slots without an image and slot kinds that name no image resolve to the placeholder, so
  // a descriptor never gets a null view.
  auto image_of = [&](const PostSlot& slot) -> VkImageView {
    switch (slot.kind) {
      case PostSlot::Kind::Scene: return set.scene.view;
      case PostSlot::Kind::Output: return in.output.view;
      case PostSlot::Kind::Target: return set.targets[slot.target] ? set.targets[slot.target]->view : p.placeholder.view;
      default: return p.placeholder.view;
    }
  };
  for (size_t i = 0; i < plan.passes.size(); ++i) {
    const post::PostPass& pass = plan.passes[i];
    VkImageView dst_view = VK_NULL_HANDLE;
    VkImage dst_image = VK_NULL_HANDLE;
    // Format and size start out for a full-size pass; a target takes its size from its own image,
    // the output its format from the frame target. dst_image stays null for the output, which is
    // how the end of the loop tells the two apart.
    VkFormat dst_format = post_format;
    post::Extent extent{in.output.width, in.output.height};
    if (pass.target.kind == PostSlot::Kind::Output) {
      dst_view = in.output.view;
      dst_format = static_cast<VkFormat>(in.output.format);
    } else if (pass.target.kind == PostSlot::Kind::Target) {
      auto& target = set.targets[pass.target.target];
      if (!target) return fail("post target missing");
      dst_view = target->view;
      dst_image = target->handle;
      extent = {target->width, target->height};
      // The undefined old layout drops the target's former contents, which the pass doesn't load
      // anyway. The source stage makes this write wait for earlier shader reads of the image, also
      // those of a previous frame.
      color_barrier(gfx, cmd, dst_image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, fragment,
                    VK_ACCESS_SHADER_READ_BIT, color_out, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    } else {
      return fail("post passes can't write the scene");
    }
    auto pipeline = post_pipeline(p, gfx, pass.entry, dst_format);
    if (!pipeline) return std::unexpected(pipeline.error());
    // Slot 1, pass 2 gets set post_passes_per_frame + 2, and its uniform row starts at 256 times
    // that number.
    const uint32_t set_index = in.slot * post_passes_per_frame + static_cast<uint32_t>(i);
    write_buffer(p.pass_uniforms, uint64_t{set_index} * 256, std::as_bytes(std::span(&pass.block, 1)));

    // The offsets are zero because the dynamic offsets are added at bind time; the ranges cover a
    // single block, not the whole buffer.
    VkDescriptorBufferInfo buffers[2] = {{p.uniforms.handle, 0, sizeof(post::PostBlock)},
                                         {p.pass_uniforms.handle, 0, 256}};
    VkDescriptorImageInfo sampler{p.sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
    // Entry n goes to binding n + 3, so the order here has to match the bindings the shader
    // declares.
    VkDescriptorImageInfo images[4] = {
        {VK_NULL_HANDLE, image_of(pass.input_a), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {VK_NULL_HANDLE, image_of(pass.input_b), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {VK_NULL_HANDLE, in.depth_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {VK_NULL_HANDLE, in.shadow_map_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
    };
    VkWriteDescriptorSet writes[7]{};
    for (uint32_t b = 0; b < 7; ++b) {
      writes[b] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      writes[b].dstSet = p.descriptor_sets[set_index];
      writes[b].dstBinding = b;
      writes[b].descriptorCount = 1;
    }
    writes[0].descriptorType = writes[1].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    writes[0].pBufferInfo = &buffers[0];
    writes[1].pBufferInfo = &buffers[1];
    writes[2].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
    writes[2].pImageInfo = &sampler;
    for (uint32_t b = 3; b < 7; ++b) {
      writes[b].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
      writes[b].pImageInfo = &images[b - 3];
    }
    // Has to come before the bind below: changing a set after it was bound would invalidate the
    // command buffer.
    vkUpdateDescriptorSets(gfx.device, 7, writes, 0, nullptr);

    VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    color.imageView = dst_view;
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // Old contents are not loaded, so pixels that the pass leaves unwritten are undefined.
    color.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {extent.width, extent.height}};
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &color;
    vkCmdBeginRendering(cmd, &info);
    // Viewport and scissor follow the destination, so one pipeline serves targets of every size.
    VkViewport viewport{0, 0, float(extent.width), float(extent.height), 0, 1};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &info.renderArea);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, *pipeline);
    // Dynamic offsets are consumed in binding order: the frame block first, then the pass block.
    const uint32_t offsets[2] = {static_cast<uint32_t>(block_offset), set_index * 256};
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.pipeline_layout, 0, 1,
                            &p.descriptor_sets[set_index], 2, offsets);
    // No vertex buffer is bound; vs_post has to derive its three corners from the vertex index.
    vkCmdDraw(cmd, 3, 1, 0, 0);
    vkCmdEndRendering(cmd);
    // Later passes may sample this target, so its write is made visible and its layout switched
    // now.
    if (dst_image)
      color_barrier(gfx, cmd, dst_image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, color_out, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                    fragment, VK_ACCESS_SHADER_READ_BIT);
  }
  return {};
}

}  // namespace zub::render

namespace zub::render {

// Without a plan the scene is drawn straight into the target. With one it goes into an offscreen
// image of the same size, and the passes carry it to the target.
Result<void> draw_scene_and_post(VulkanRenderer& r, Gfx& gfx, VkCommandBuffer cmd, uint32_t slot,
                                 const FrameTarget& target, const SceneView& view, const ecs::World& world,
                                 const FrameShadow& shadow, DepthDraws* gathered) {
  std::optional<post::PostPlan> plan;
  if (view.post) {
    const PostCamera c = post_camera(view, false);
    plan = post::plan(world, {c.view_proj, c.position, c.forward, c.orthographic, c.flip_y}, target.width,
                      target.height);
  }
  if (!plan) {
    auto drawn = draw_scene(r, gfx, cmd, slot, target, view, world, false, shadow, gathered);
    if (!drawn) return std::unexpected(drawn.error());
    return {};
  }
  // The shader is chosen by sample count, so a change rebuilds everything. Earlier frames may
  // still use the old objects, hence the wait.
  if (r.post_resources && r.post_resources->sample_count != r.sample_count) {
    vkDeviceWaitIdle(gfx.device);
    release_post_resources(r, gfx);
  }
  if (!r.post_resources) {
    auto made = create_post_resources(gfx, r.sample_count);
    if (!made) return std::unexpected(made.error());
    r.post_resources = std::make_shared<PostResources>(std::move(*made));
  }
  PostResources& p = *r.post_resources;
  // Has to run before the scene reference is taken, since it may add or erase sets; nothing after
  // it changes the list.
  auto set = ensure_post_targets(p, gfx, target.width, target.height, *plan, r.frames_begun);
  if (!set) return std::unexpected(set.error());
  GpuImage& scene = p.target_sets[*set].scene;
  // Frames of the same size share this image, so the new draw waits until the previous frame's
  // passes have finished reading it. Its old contents are dropped.
  color_barrier(gfx, cmd, scene.handle, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
  FrameTarget scene_target{scene.handle, scene.view, target.width, target.height, post_format};
  // The result is an index into r.view_targets, where the depth image of this very draw is found.
  auto drawn = draw_scene(r, gfx, cmd, slot, scene_target, view, world, true, shadow, gathered);
  if (!drawn) return std::unexpected(drawn.error());
  const ViewTargets& vt = r.view_targets[*drawn];
  PostInputs inputs;
  inputs.slot = slot;
  inputs.output = target;
  inputs.depth_image = vt.depth.handle;
  inputs.depth_view = vt.depth.view;
  // The descriptor needs a view even in a frame without shadows, so the map's image is always
  // bound and r.shadow_map must exist by now. Only the matrix tells the two cases apart.
  inputs.shadow_map_view = r.shadow_map->depth_image.view;
  if (shadow.has_shadow_map) inputs.shadow_view_proj = shadow.light_view_proj;
  return record_post_passes(p, gfx, cmd, *set, *plan, inputs);
}

// Safe to call with nothing allocated, but it doesn't wait for the device; draw_scene_and_post
// does so first.
void release_post_resources(VulkanRenderer& r, const Gfx& gfx) {
  if (!r.post_resources) return;
  destroy_post_resources(*r.post_resources, gfx);
  r.post_resources.reset();
}

}  // namespace zub::render
