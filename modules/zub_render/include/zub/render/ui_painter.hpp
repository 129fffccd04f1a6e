#pragma once
// One window's interface painter: the shared pass of paint_ui plus a texture
// table keyed by number (the font atlas, pictures such as the logo, and images
// other code renders into, like the editor's view targets). Meshes name their
// texture by that number, the way Dear ImGui's draw commands carry a texture id.

#include <array>
#include <cstdint>
#include <string_view>
#include <map>
#include <optional>
#include <span>

#include "zub/core/error.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/resources.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/ui_pass.hpp"

namespace zub::render {

struct UiPainterMesh {
  std::span<const UiPaintVertex> vertices;
  std::span<const uint32_t> indices;
  std::array<float, 4> clip{0, 0, 0, 0};  // x0, y0, x1, y1 in points
  uint64_t texture = 0;                   // a number of the table; unknown ones draw white
};

class UiPainter {
 public:
  // Vertex colours and textures in the table are straight (not premultiplied)
  // sRGB, as Dear ImGui hands them out.
  static Result<UiPainter> create(const graphics::Gfx& gfx);
  UiPainter(UiPainter&&) noexcept;
  UiPainter& operator=(UiPainter&&) noexcept;
  UiPainter(const UiPainter&) = delete;
  ~UiPainter();  // the owner calls destroy first; this only checks nothing was left

  // Creates or replaces an owned RGBA8 texture under `id` (rows top to bottom).
  // The old image is released after the device is idle.
  Result<void> set_texture(uint64_t id, uint32_t width, uint32_t height, std::span<const uint8_t> rgba, bool srgb,
                           std::string_view label);
  // Shows an image view owned by someone else under `id` (SHADER_READ_ONLY_OPTIMAL when
  // painted): a picture rendered elsewhere, such as a view's, shown as a screen shows it,
  // so its alpha is not painted.
  Result<void> set_external_texture(uint64_t id, VkImageView view);
  // Releases the entry, after the device is idle.
  void free_texture(uint64_t id);
  bool has_texture(uint64_t id) const { return textures_.contains(id); }
  // The next free number for user textures; every call hands out a new one.
  uint64_t next_user_texture() { return next_user_++; }
  // Counts every change of the table (set, shown or freed): a painted picture with the
  // same meshes and the same count looks the same.
  uint64_t texture_changes() const { return texture_changes_; }

  // Records the meshes over `target` (COLOR_ATTACHMENT_OPTIMAL on entry and on
  // return); with `clear` the target is cleared first to that linear colour.
  Result<void> paint(VkCommandBuffer command_buffer, uint32_t frame_slot, const FrameTarget& target,
                     std::span<const UiPainterMesh> meshes, const float screen[2], float pixels_per_point,
                     std::optional<std::array<float, 4>> clear);

  void destroy();

 private:
  UiPainter() = default;
  struct Entry {
    std::optional<graphics::GpuImage> owned;  // none for an image shown from elsewhere
    VkDescriptorSet set = VK_NULL_HANDLE;
  };
  Result<VkDescriptorSet> make_set(VkImageView view);
  void release(Entry& entry);

  const graphics::Gfx* gfx_ = nullptr;
  UiPassState pass_;
  VkDescriptorSetLayout layout_ = VK_NULL_HANDLE;
  VkDescriptorPool pool_ = VK_NULL_HANDLE;
  VkSampler sampler_ = VK_NULL_HANDLE;
  std::optional<graphics::GpuImage> white_;
  VkDescriptorSet white_set_ = VK_NULL_HANDLE;
  std::map<uint64_t, Entry> textures_;
  uint64_t next_user_ = 1u << 20;
  uint64_t texture_changes_ = 0;
};

}  // namespace zub::render
