// The interface painter of one window: paint_ui's pass and a numbered texture table.
#include "zub/render/ui_painter.hpp"

#include <cassert>

#include "zub/graphics/vulkan.hpp"

namespace zub::render {

using namespace zub::graphics;

namespace {

// One set goes to the white texture. Replacing a texture holds its old and new sets together for a
// moment, so it needs a spare one.
constexpr uint32_t painter_sets = 256;

}  // namespace

// Each object is stored in `p` as soon as it exists, so on failure `destroy` can release just what
// was made. Failing without that call would trip the assertion in the destructor.
Result<UiPainter> UiPainter::create(const Gfx& gfx) {
  UiPainter p;
  // Borrowed, not owned: `gfx` must outlive the painter. It is set first because `destroy` returns
  // at once while it is null.
  p.gfx_ = &gfx;
  auto fail_with = [&](VkResult e) {
    p.destroy();
    return std::unexpected(vk_error(e));
  };
  // The same shape as the renderer's texture sets, so paint_ui's layout fits both.
  VkDescriptorSetLayoutBinding bindings[2] = {
      {0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
      {1, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
  };
  VkDescriptorSetLayoutCreateInfo li{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  li.bindingCount = 2;
  li.pBindings = bindings;
  if (VkResult e = vkCreateDescriptorSetLayout(gfx.device, &li, nullptr, &p.layout_); e != VK_SUCCESS)
    return fail_with(e);
  VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, painter_sets},
                                   {VK_DESCRIPTOR_TYPE_SAMPLER, painter_sets}};
  VkDescriptorPoolCreateInfo pi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  // Needed because `release` gives sets back one by one as textures are replaced or freed.
  pi.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
  pi.maxSets = painter_sets;
  pi.poolSizeCount = 2;
  pi.pPoolSizes = sizes;
  if (VkResult e = vkCreateDescriptorPool(gfx.device, &pi, nullptr, &p.pool_); e != VK_SUCCESS) return fail_with(e);
  VkSamplerCreateInfo si{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  si.magFilter = VK_FILTER_LINEAR;
  si.minFilter = VK_FILTER_LINEAR;
  si.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  si.addressModeU = si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  si.maxLod = 0;
  si.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
  if (VkResult e = vkCreateSampler(gfx.device, &si, nullptr, &p.sampler_); e != VK_SUCCESS) return fail_with(e);
  auto pass = create_ui_pass(gfx, p.layout_);
  if (!pass) {
    p.destroy();
    return std::unexpected(pass.error());
  }
  p.pass_ = std::move(*pass);
  const uint8_t white[4] = {255, 255, 255, 255};
  auto image = create_texture(gfx, 1, 1, white, false, "ui white");
  if (!image) {
    p.destroy();
    return std::unexpected(image.error());
  }
  // Stored before its set is made, so a failure in `make_set` still releases the image.
  p.white_ = *image;
  auto set = p.make_set(image->view);
  if (!set) {
    p.destroy();
    return std::unexpected(set.error());
  }
  p.white_set_ = *set;
  return p;
}

UiPainter::UiPainter(UiPainter&& o) noexcept { *this = std::move(o); }

// The handles held by the target are overwritten, not released, so it must be empty or already
// destroyed. The source is left with a null `gfx_`, which lets its destructor pass.
UiPainter& UiPainter::operator=(UiPainter&& o) noexcept {
  if (this == &o) return *this;
  gfx_ = std::exchange(o.gfx_, nullptr);
  pass_ = std::exchange(o.pass_, UiPassState{});
  layout_ = std::exchange(o.layout_, VK_NULL_HANDLE);
  pool_ = std::exchange(o.pool_, VK_NULL_HANDLE);
  sampler_ = std::exchange(o.sampler_, VK_NULL_HANDLE);
  white_ = std::exchange(o.white_, std::nullopt);
  white_set_ = std::exchange(o.white_set_, VK_NULL_HANDLE);
  textures_ = std::exchange(o.textures_, {});
  next_user_ = o.next_user_;
  texture_changes_ = o.texture_changes_;
  return *this;
}

// Releases nothing by itself: the owner has to call `destroy` while the device still exists.
UiPainter::~UiPainter() { assert(!gfx_ && "UiPainter::destroy was not called"); }

// Pairs the view with the painter's one sampler. The image must be in the shader read-only layout
// whenever a draw samples it.
Result<VkDescriptorSet> UiPainter::make_set(VkImageView view) {
  VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  ai.descriptorPool = pool_;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &layout_;
  VkDescriptorSet set = VK_NULL_HANDLE;
  if (VkResult e = vkAllocateDescriptorSets(gfx_->device, &ai, &set); e != VK_SUCCESS)
    return std::unexpected(vk_error(e));
  VkDescriptorImageInfo image{VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  VkDescriptorImageInfo sampler{sampler_, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
  VkWriteDescriptorSet writes[2]{};
  for (uint32_t i = 0; i < 2; ++i) {
    writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writes[i].dstSet = set;
    writes[i].dstBinding = i;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = i == 0 ? VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLER;
    writes[i].pImageInfo = i == 0 ? &image : &sampler;
  }
  vkUpdateDescriptorSets(gfx_->device, 2, writes, 0, nullptr);
  return set;
}

// The caller must have waited for the device, since a frame in flight may still use the set. An
// entry without an owned image only gives back its set; the view belongs to someone else.
void UiPainter::release(Entry& entry) {
  if (entry.set) vkFreeDescriptorSets(gfx_->device, pool_, 1, &entry.set);
  if (entry.owned) destroy_image(*gfx_, *entry.owned);
  entry = Entry{};
}

Result<void> UiPainter::set_texture(uint64_t id, uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                                    bool srgb, std::string_view label) {
  // The new image and set are made before the old entry is touched, so on failure the id keeps
  // showing its former texture.
  auto image = create_texture(*gfx_, width, height, rgba, srgb, label);
  if (!image) return std::unexpected(image.error());
  auto set = make_set(image->view);
  if (!set) {
    destroy_image(*gfx_, *image);
    return std::unexpected(set.error());
  }
  if (auto old = textures_.find(id); old != textures_.end()) {
    // Earlier frames may still read the old set and image, so the whole device is drained. Only
    // replacing an id pays for this; a new id does not wait.
    vkDeviceWaitIdle(gfx_->device);
    release(old->second);
  }
  textures_[id] = Entry{*image, *set};
  ++texture_changes_;
  return {};
}

// The painter keeps a descriptor of the view but no ownership, so the caller must keep the view
// alive until the id is replaced or freed, or the painter is destroyed.
Result<void> UiPainter::set_external_texture(uint64_t id, VkImageView view) {
  auto set = make_set(view);
  if (!set) return std::unexpected(set.error());
  if (auto old = textures_.find(id); old != textures_.end()) {
    vkDeviceWaitIdle(gfx_->device);
    release(old->second);
  }
  textures_[id] = Entry{std::nullopt, *set};
  ++texture_changes_;
  return {};
}

void UiPainter::free_texture(uint64_t id) {
  auto found = textures_.find(id);
  // An unknown id costs no device wait and does not count as a change.
  if (found == textures_.end()) return;
  vkDeviceWaitIdle(gfx_->device);
  release(found->second);
  textures_.erase(found);
  ++texture_changes_;
}

Result<void> UiPainter::paint(VkCommandBuffer cmd, uint32_t frame_slot, const FrameTarget& target,
                              std::span<const UiPainterMesh> meshes, const float screen[2], float pixels_per_point,
                              std::optional<std::array<float, 4>> clear) {
  UiPaintList list;
  list.screen[0] = screen[0];
  list.screen[1] = screen[1];
  list.pixels_per_point = pixels_per_point;
  list.clear = clear;
  list.meshes.reserve(meshes.size());
  for (const UiPainterMesh& m : meshes) {
    auto found = textures_.find(m.texture);
    UiPaintMesh out;
    out.vertices = m.vertices;
    out.indices = m.indices;
    out.clip = m.clip;
    // An id missing from the table falls back to the white texel, so the mesh shows its plain
    // vertex colours.
    out.texture = found != textures_.end() ? found->second.set : white_set_;
    out.straight_alpha = true;
    out.straight_vertex = true;
    // An image rendered elsewhere is a picture, shown without its alpha.
    out.opaque_texture = found != textures_.end() && !found->second.owned;
    list.meshes.push_back(out);
  }
  return paint_ui(pass_, *gfx_, cmd, frame_slot, target, list);
}

// May be called twice: `gfx_` is cleared last, and a null one ends the call at the top. That also
// satisfies the destructor.
void UiPainter::destroy() {
  if (!gfx_) return;
  vkDeviceWaitIdle(gfx_->device);
  // Sets go back to the pool here, so this has to come before the pool itself is destroyed below.
  for (auto& [id, entry] : textures_) release(entry);
  textures_.clear();
  if (white_set_) vkFreeDescriptorSets(gfx_->device, pool_, 1, &white_set_);
  white_set_ = VK_NULL_HANDLE;
  if (white_) destroy_image(*gfx_, *white_);
  white_.reset();
  // The pass was created from `layout_`, and goes before it.
  destroy_ui_pass(pass_, *gfx_);
  if (sampler_) vkDestroySampler(gfx_->device, sampler_, nullptr);
  if (pool_) vkDestroyDescriptorPool(gfx_->device, pool_, nullptr);
  if (layout_) vkDestroyDescriptorSetLayout(gfx_->device, layout_, nullptr);
  sampler_ = VK_NULL_HANDLE;
  pool_ = VK_NULL_HANDLE;
  layout_ = VK_NULL_HANDLE;
  gfx_ = nullptr;
}

}  // namespace zub::render
