// Frame rendering: the uniform slot of a call, the shadow-map targets and pass,
// the main pass, and the off-screen render with its read-back.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame_internal.hpp"
#include "post_passes.hpp"
#include "volume_shadows.hpp"
#include "zub/core/log.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/graphics/onetime.hpp"
#include "zub/lights/lights.hpp"
#include "zub/scene/components.hpp"
#include "draw_lists.hpp"
#include "zub/render/ui_pass.hpp"

namespace zub::render {

using namespace zub::graphics;

// ---- small math ----

Mat4 look_at_rh(Vec3 eye, Vec3 target, Vec3 up) {
  // The rows are right, up and negated forward, so points ahead of the eye get a negative z: from
  // (0, 2, 8) the origin lands at about (0, 0, -8.25). The bottom row is not written and relies on
  // a fresh Mat4 being the identity. up must not be parallel to the viewing direction, or the
  // cross product has no length to normalize; the shadow matrices below pick their up vector for
  // that reason.
  Vec3 f = normalize(target - eye);
  Vec3 s = normalize(cross(f, up));
  Vec3 u = cross(s, f);
  Mat4 m;
  m.at(0, 0) = s.x, m.at(0, 1) = s.y, m.at(0, 2) = s.z, m.at(0, 3) = -dot(s, eye);
  m.at(1, 0) = u.x, m.at(1, 1) = u.y, m.at(1, 2) = u.z, m.at(1, 3) = -dot(u, eye);
  m.at(2, 0) = -f.x, m.at(2, 1) = -f.y, m.at(2, 2) = -f.z, m.at(2, 3) = dot(f, eye);
  return m;
}

void color_barrier(const Gfx& gfx, VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to,
                   VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage,
                   VkAccessFlags dst_access) {
  image_barrier(gfx, cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, from, to, src_stage, src_access, dst_stage, dst_access);
}
void depth_barrier(const Gfx& gfx, VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to,
                   VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage,
                   VkAccessFlags dst_access) {
  image_barrier(gfx, cmd, image, VK_IMAGE_ASPECT_DEPTH_BIT, from, to, src_stage, src_access, dst_stage, dst_access);
}

// offset counts bytes from the start of the shared buffer. Passes of one submission that need
// different contents must write to different offsets, since the last write is what all of them
// would read.
void write_frame_uniforms(VulkanRenderer& renderer, uint64_t offset, const Frame& frame) {
  write_buffer(renderer.frame_uniforms, offset, std::as_bytes(std::span(&frame, 1)));
}

// ---- the slot and the default view ----

uint32_t uniform_slot(uint64_t frame_index, uint32_t renders_before) {
  // The parity of the frame picks slots 0 to 3 or 4 to 7, so two consecutive frames never share
  // one. Frame 7 with two renders before it gives 1 * 4 + 2 = 6. The clamp keeps the result inside
  // its group; the fourth and later renders would all land on its last slot.
  return static_cast<uint32_t>(frame_index & 1) * 4 + std::min<uint32_t>(renders_before, 3);
}

// The projection has a vertical field of view of 50 degrees and maps depth to 0 at the near plane
// and 1 at the far plane.
SceneView default_scene_view(float aspect) {
  SceneView view;
  view.view = look_at_rh({0, 2, 8}, {0, 0, 0}, {0, 1, 0});
  constexpr float focal = 2.1445067f;  // 1 / tan(25 degrees)
  constexpr float near = 0.05f, far = 500.0f;
  Mat4 p;
  for (float& v : p.m) v = 0;
  // The floor on the aspect avoids a division by zero. At 16:9 this entry is about 1.206.
  p.at(0, 0) = focal / std::max(aspect, 0.001f);
  // Vulkan's clip space has y pointing down, so the sign is flipped here to keep the world's up at
  // the top of the picture.
  p.at(1, 1) = -focal;
  // With the entry below, z = -0.05 gives clip z 0, and z = -500 gives clip z 500 over w 500,
  // which is depth 1.
  p.at(2, 2) = far / (near - far);
  p.at(2, 3) = near * far / (near - far);
  p.at(3, 2) = -1;
  view.projection = p;
  view.clear_color = {0.063f, 0.063f, 0.09f, 1.0f};
  // Has to be the same point as the eye given to look_at_rh, as directional_shadow_matrix takes
  // the position from here and the direction from the matrix.
  view.camera_position = {0, 2, 8};
  return view;
}

// ---- shadow-map targets ----

Result<ShadowMapTargets> create_shadow_map_targets(const Gfx& gfx) {
  // The caller gets both images or neither: each failure below destroys what was made before it.
  auto depth = create_image(gfx, shadow_map_size, shadow_map_size, VK_FORMAT_D32_SFLOAT,
                            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                            VK_SAMPLE_COUNT_1_BIT, "scene shadow map");
  if (!depth) return std::unexpected(depth.error());
  auto color = create_image(gfx, shadow_map_size, shadow_map_size, VK_FORMAT_R16G16B16A16_SFLOAT,
                            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VK_SAMPLE_COUNT_1_BIT,
                            "scene shadow compatibility target");
  if (!color) {
    destroy_image(gfx, *depth);
    return std::unexpected(color.error());
  }
  // Shaders may sample the map in frames that draw none, so it starts readable.
  auto moved = submit_now(gfx, [&](VkCommandBuffer cmd) {
    // record_shadow_map names this final layout as the old one in its first depth barrier, so the
    // two have to change together.
    depth_barrier(gfx, cmd, depth->handle, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                  VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                  VK_ACCESS_SHADER_READ_BIT);
  });
  if (!moved) {
    destroy_image(gfx, *color);
    destroy_image(gfx, *depth);
    return std::unexpected(moved.error());
  }
  return ShadowMapTargets{*depth, *color};
}

void destroy_shadow_map_targets(ShadowMapTargets& targets, const Gfx& gfx) {
  destroy_image(gfx, targets.depth_image);
  destroy_image(gfx, targets.compatibility_image);
}

namespace {

// Points binding 1 of the shared frame set at the shadow map. The sampler stays null because a
// sampled-image descriptor carries none. The layout named here must be the one the map is in when
// shaders read it.
void write_shadow_binding(VulkanRenderer& r, const Gfx& gfx, VkImageView view) {
  VkDescriptorImageInfo info{VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  write.dstSet = r.frame_set;
  write.dstBinding = 1;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  write.pImageInfo = &info;
  vkUpdateDescriptorSets(gfx.device, 1, &write, 0, nullptr);
}

float largest(Vec3 c) { return std::max({c.x, c.y, c.z}); }

}  // namespace

// Builds an orthographic box 96 units wide and high, centred 28 units in front of the camera, so
// the map's texels are spent where the viewer looks. light_direction points away from the light
// and is taken to have length 1, otherwise the 80 units to the eye would stretch with it.
Mat4 directional_shadow_matrix(const SceneView& view, Vec3 light_direction) {
  Mat4 inv_view;
  // A view matrix that cannot be inverted falls back to the identity, which makes forward plain
  // -z.
  if (!invert(view.view, inv_view)) inv_view = Mat4{};
  Vec3 forward = normalize(transform_vector(inv_view, {0, 0, -1}));
  Vec3 centre = view.camera_position + forward * 28.0f;
  Vec3 eye = centre - light_direction * 80.0f;
  // For a nearly vertical light the y axis would be almost parallel to the view direction and
  // look_at_rh would break down, so z takes its place.
  Vec3 up = std::fabs(light_direction.y) > 0.95f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  Mat4 light_view = look_at_rh(eye, centre, up);
  constexpr float half = 48, near = 0.1f, far = 180;
  Mat4 p;
  // The entries not set here keep their identity values; w must stay 1 for a parallel projection.
  // A point 48 units to the right reaches x = 1, and the centre, 80 units from the eye, gets depth
  // 79.9 / 179.9, about 0.44.
  p.at(0, 0) = 1 / half;
  p.at(1, 1) = -1 / half;
  p.at(2, 2) = 1 / (near - far);
  p.at(2, 3) = near / (near - far);
  return p * light_view;
}

// cone_degrees is the full angle of the cone, so it is halved first: 90 degrees gives f = 1 and 60
// degrees about 1.73. It must lie strictly between 0 and 180, and range must be greater than the
// near distance.
Mat4 spot_light_projection(float cone_degrees, float range) {
  float half = cone_degrees * 0.017453292f / 2;
  float f = std::cos(half) / std::sin(half);
  // The near plane is a hundredth of the range, held between 0.005 and 0.1: a range of 5 gives
  // 0.05, a range of 40 gives 0.1.
  float near = std::min(std::max(0.01f * range, 0.005f), 0.1f);
  float far = range;
  Mat4 p;
  // The identity's 1 in the last corner has to go, because w must be exactly -z for the
  // perspective division.
  for (float& v : p.m) v = 0;
  p.at(0, 0) = f;
  p.at(1, 1) = -f;
  p.at(2, 2) = -far / (far - near);
  p.at(3, 2) = -1;
  p.at(2, 3) = -near * far / (far - near);
  return p;
}

// No aspect is needed since the shadow map is square. Adding direction to position only gives
// look_at_rh a point to aim at.
Mat4 spot_shadow_matrix(Vec3 position, Vec3 direction, float cone_degrees, float range) {
  Vec3 up = std::fabs(direction.y) > 0.95f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  return spot_light_projection(cone_degrees, range) * look_at_rh(position, position + direction, up);
}

std::optional<ShadowLight> shadow_light_of(const std::vector<lights::SceneLight>& list, const SceneView& view) {
  using gamesys::LightKind;
  // One light at most gets the map. The main light comes first if it casts shadows and is not
  // black; failing that, the first such spot light among the first eight others is taken.
  std::optional<size_t> main = main_light_index(list);
  if (main && list[*main].casts_shadows && largest(list[*main].color) > 0)
    return ShadowLight{directional_shadow_matrix(view, list[*main].direction), 1};
  uint32_t extra = 0;
  // extra counts lights of every kind except the main one, so the number tells the light's place
  // among the others. For a point light, a main light without shadows and a casting spot, the spot
  // is reached with extra = 1 and gets number 3; number 1 is kept for the main light.
  for (size_t i = 0; i < list.size() && extra < 8; ++i) {
    if (main && i == *main) continue;
    const lights::SceneLight& l = list[i];
    if (l.kind == LightKind::Spot && l.casts_shadows && largest(l.color) > 0)
      return ShadowLight{spot_shadow_matrix(l.position, l.direction, l.cone_angle, l.range), extra + 2};
    ++extra;
  }
  return std::nullopt;
}

namespace {

// Renders the depth of the scene from the chosen light and returns the matrix and light number
// that the main pass needs. held_draws is handed on to depth_draws, so that the volume shadow pass
// and the main pass can use the same lists afterwards.
Result<FrameShadow> record_shadow_map(VulkanRenderer& r, Gfx& gfx, VkCommandBuffer cmd, uint32_t slot,
                                      const SceneView& view, const ecs::World& world,
                                      std::optional<DepthDraws>& held_draws) {
  FrameShadow none;
  // The early returns come before the first barrier, so the map stays in the readable layout that
  // the next call expects.
  if (!view.lighting || !world.storage<gamesys::Light>()) return none;
  auto list = frame_light_list(world);
  auto light = shadow_light_of(list, view);
  if (!light) return none;

  ShadowMapTargets& targets = *r.shadow_map;
  const VkPipelineStageFlags color_out = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  const VkPipelineStageFlags tests =
      VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
  // UNDEFINED as the old layout discards the contents, which is fine for a target whose contents
  // are never used.
  color_barrier(gfx, cmd, targets.compatibility_image.handle, VK_IMAGE_LAYOUT_UNDEFINED,
                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, color_out, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, color_out,
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
  // Waits for fragment shaders of earlier work that still sample the map before the clear
  // overwrites it.
  depth_barrier(gfx, cmd, targets.depth_image.handle, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                VK_ACCESS_SHADER_READ_BIT, tests, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);

  Frame frame = frame_lights(world, view);
  // The frame keeps the scene's lights but looks through the light's matrix. It goes to a region
  // of its own, from byte 8192 on with 1024 bytes a slot, so slot 3 writes at 11264.
  frame.view_proj = light->view_proj;
  write_frame_uniforms(r, 8192 + uint64_t{slot} * 1024, frame);

  // With dynamic rendering a pipeline's colour format must match the attachment, so this asks for
  // the format of the compatibility target. Everything that can fail is done before
  // vkCmdBeginRendering, so no error leaves a rendering scope open.
  auto set = create_pipelines(r, gfx, VK_FORMAT_R16G16B16A16_SFLOAT);
  if (!set) return std::unexpected(set.error());
  auto draws = depth_draws(r, gfx, slot, world, view, held_draws);
  if (!draws) return std::unexpected(draws.error());
  // The shared batches are narrowed with the light's matrix, not the camera's, and the instances
  // go to a buffer held for this slot.
  auto in_map = depth_batches_in_view(r, gfx, r.shadow_map_instances[slot], (*draws)->batches, light->view_proj);
  if (!in_map) return std::unexpected(in_map.error());

  VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  color.imageView = targets.compatibility_image.view;
  color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  // Nothing writes or reads the compatibility target.
  color.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  color.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  depth.imageView = targets.depth_image.view;
  depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
  depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  // Depth 1 is the far plane in both light projections, so texels nothing is drawn to count as
  // unobstructed.
  depth.clearValue.depthStencil = {1.0f, 0};
  VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
  info.renderArea = {{0, 0}, {shadow_map_size, shadow_map_size}};
  info.layerCount = 1;
  info.colorAttachmentCount = 1;
  info.pColorAttachments = &color;
  info.pDepthAttachment = &depth;
  vkCmdBeginRendering(cmd, &info);
  VkViewport viewport{0, 0, float(shadow_map_size), float(shadow_map_size), 0, 1};
  VkRect2D scissor{{0, 0}, {shadow_map_size, shadow_map_size}};
  vkCmdSetViewport(cmd, 0, 1, &viewport);
  vkCmdSetScissor(cmd, 0, 1, &scissor);
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, (*set)->shadow_mesh);
  // The dynamic offset must equal the one given to write_frame_uniforms above, or the pass would
  // draw with another view's matrix.
  uint32_t offset = 8192 + slot * 1024;
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 0, 1, &r.frame_set, 1, &offset);
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 1, 1, &r.white_set, 0, nullptr);
  record_depth_items(r, cmd, in_map->batches, in_map->instance_buffer, (*draws)->lists.terrain,
                     {(*set)->shadow_mesh, (*set)->shadow_instanced_mesh, (*set)->shadow_terrain,
                      (*set)->shadow_plain_mesh, (*set)->shadow_plain_instanced_mesh, (*set)->shadow_culled_mesh,
                      (*set)->shadow_culled_instanced_mesh});
  vkCmdEndRendering(cmd);
  // Makes the depth writes visible to the fragment shaders of the main pass and restores the
  // layout that the descriptor and the next call rely on.
  depth_barrier(gfx, cmd, targets.depth_image.handle, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, tests, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
  return FrameShadow{true, light->view_proj, light->number};
}

}  // namespace

Result<void> render_frame(VulkanRenderer& r, Gfx& gfx, VkCommandBuffer cmd, uint64_t frame_index,
                          const FrameTarget& target, const SceneView& view, const ecs::World& world) {
  // A target without pixels succeeds at once and uses up neither a slot nor a frame count.
  if (target.width == 0 || target.height == 0) return {};
  // The first call with a new index opens a frame; later calls with the same index are further
  // views of it. An empty last_frame_index differs from every index, which is how render_offscreen
  // forces a new frame.
  if (r.last_frame_index != frame_index) {
    r.last_frame_index = frame_index;
    r.renders_this_frame = 0;
    ++r.frames_begun;
  }
  // Each slot's uniform regions are written while recording and read when the
  // frame runs, so a call past the last slot would change what an earlier view draws.
  if (r.renders_this_frame >= views_per_frame)
    return fail("more than {} views in one frame: the earlier views' uniforms would be overwritten", views_per_frame);
  // The slot is taken before the count goes up, so the first view of frame 5 gets slot 4. Counting
  // before the passes run means that a call that fails half-way still keeps its slot.
  uint32_t slot = uniform_slot(frame_index, r.renders_this_frame);
  ++r.renders_this_frame;

  // The targets are made at the first render and kept. The descriptor is written here because the
  // passes below bind the set.
  if (!r.shadow_map) {
    auto made = create_shadow_map_targets(gfx);
    if (!made) return std::unexpected(made.error());
    r.shadow_map = *made;
    write_shadow_binding(r, gfx, r.shadow_map->depth_image.view);
  }
  // Both depth passes draw the same batches, gathered once.
  std::optional<DepthDraws> depth;
  auto shadow = record_shadow_map(r, gfx, cmd, slot, view, world, depth);
  if (!shadow) return std::unexpected(shadow.error());
  auto volumes = record_volume_shadows(r, gfx, cmd, slot, target, view, world, depth);
  if (!volumes) return std::unexpected(volumes.error());
  // The volume pass may have nothing to give. Otherwise its mask and the channel of each light
  // travel to the main pass inside the same FrameShadow.
  if (*volumes) {
    shadow->volume_mask = (*volumes)->mask_view;
    shadow->volume_mask_generation = (*volumes)->generation;
    for (const auto& light : (*volumes)->lights) shadow->volume_channels.emplace_back(light.entity, light.channel);
  }
  // The depth passes are recorded; the main pass takes the lists and batches they built.
  return draw_scene_and_post(r, gfx, cmd, slot, target, view, world, *shadow, depth ? &*depth : nullptr);
}

// ---- off screen ----

Result<std::vector<uint8_t>> read_back_image(const GpuImage& image, const Gfx& gfx, VkImageLayout layout) {
  // Assumes four bytes per pixel. Widening first keeps the product from overflowing 32 bits; 1920
  // x 1080 needs 8294400 bytes. The image must have been created with transfer-source usage and be
  // in the given layout.
  uint64_t size = uint64_t{image.width} * image.height * 4;
  auto buffer = create_buffer(gfx, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback, "readback");
  if (!buffer) return std::unexpected(buffer.error());
  auto copied = submit_now(gfx, [&](VkCommandBuffer cmd) {
    color_barrier(gfx, cmd, image.handle, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                  VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_MEMORY_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  VK_ACCESS_TRANSFER_READ_BIT);
    // The zeroed row length and image height mean tightly packed rows, so the bytes come out
    // without padding.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {image.width, image.height, 1};
    vkCmdCopyImageToBuffer(cmd, image.handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->handle, 1, &region);
    // Puts the image back in the caller's layout, so it can be used further as if nothing had
    // happened.
    color_barrier(gfx, cmd, image.handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, layout, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_MEMORY_READ_BIT);
  });
  // The result is collected rather than returned early, so that the one destroy_buffer at the end
  // serves success and failure alike.
  Result<std::vector<uint8_t>> out = std::vector<uint8_t>{};
  if (!copied) {
    out = std::unexpected(copied.error());
  } else if (!buffer->allocation || !buffer->allocation->mapped) {
    out = std::unexpected(Error("readback buffer not mapped"));
  } else {
    auto* bytes = static_cast<const uint8_t*>(buffer->allocation->mapped);
    out->assign(bytes, bytes + size);
  }
  destroy_buffer(gfx, *buffer);
  return out;
}

void make_opaque(std::span<uint8_t> rgba) {
  // Alpha is the fourth byte of each pixel: in eight bytes, those at 3 and 7 are set.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
}

Result<std::vector<uint8_t>> render_offscreen(VulkanRenderer& r, Gfx& gfx, const SceneView& view,
                                              const ecs::World& world, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return fail("off-screen image of {}x{} pixels has nothing to show", width, height);
  auto image = create_image(gfx, width, height, offscreen_format,
                            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                            VK_SAMPLE_COUNT_1_BIT, "screenshot target");
  if (!image) return std::unexpected(image.error());
  FrameTarget target{image->handle, image->view, width, height, offscreen_format};
  // Recording errors are kept here because the lambda returns nothing; ran only tells whether the
  // submission worked.
  Result<void> drawn;
  auto ran = submit_now(gfx, [&](VkCommandBuffer cmd) {
    color_barrier(gfx, cmd, image->handle, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                  VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                  VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    // The index is 0 in each call. Together with the reset below, the next off-screen call starts
    // again at its first slot instead of running into the views_per_frame limit.
    drawn = render_frame(r, gfx, cmd, 0, target, view, world);
    if (drawn) drawn = draw_ui_overlay(r, gfx, cmd, 0, target, world);
  });
  // One picture per call: the next one starts a frame of its own.
  r.last_frame_index.reset();
  Result<std::vector<uint8_t>> pixels = std::vector<uint8_t>{};
  if (!ran) pixels = std::unexpected(ran.error());
  else if (!drawn) pixels = std::unexpected(drawn.error());
  else pixels = read_back_image(*image, gfx, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  destroy_image(gfx, *image);
  return pixels;
}

// Only an early start, so the result is dropped and the caller learns nothing of a failure.
void prepare_offscreen(VulkanRenderer& r, const Gfx& gfx) { (void)create_pipelines(r, gfx, offscreen_format); }

void warm_offscreen(VulkanRenderer& r, Gfx& gfx, uint32_t width, uint32_t height) {
  VkPhysicalDeviceProperties properties{};
  vkGetPhysicalDeviceProperties(gfx.physical_device, &properties);
  const uint32_t limit = properties.limits.maxImageDimension2D;
  // Sizes the device cannot create are passed over quietly, and the height check also protects the
  // aspect division below.
  if (width == 0 || height == 0 || width > limit || height > limit) return;
  // A built-in shape alone and two side by side, one-sided and in view: the device
  // readies its fragment work for models drawn one at a time and instanced at their first
  // draw, which would otherwise wait for it in the real frame.
  ecs::World shapes;
  for (const auto [x, mesh] : {std::pair{-1.0f, gamesys::MeshShape::Cube}, std::pair{0.5f, gamesys::MeshShape::Sphere},
                               std::pair{1.5f, gamesys::MeshShape::Sphere}}) {
    Mat4 at;
    // Matrices are stored by columns, so element 12 is the x translation, the same as at(0, 3).
    at.m[12] = x;
    const ecs::Entity e = shapes.spawn();
    shapes.insert(e, scene::GlobalTransform{at});
    gamesys::Model model;
    model.mesh = mesh;
    shapes.insert(e, model);
  }
  const SceneView view = default_scene_view(static_cast<float>(width) / static_cast<float>(height));
  (void)render_offscreen(r, gfx, view, shapes, width, height);
}

}  // namespace zub::render
