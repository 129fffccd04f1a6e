#pragma once
// The renderer's side of the stencil shadow volumes: when the module state is
// made, the depth-prepass pipelines, the caster jobs of a frame and the per-view
// recording with the prepass drawn by the renderer.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "draw_lists.hpp"
#include "zub/core/error.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/vulkan.hpp"
#include "zub/shadow/vulkan.hpp"

namespace zub::render {

struct VolumeShadowPass {
  std::optional<shadow::ShadowVolumes> state;
  bool unavailable = false;
  std::optional<DepthPipelines> prepass;
  std::vector<shadow::VolumeCasterJob> jobs;
  std::vector<shadow::VolumeLight> lights;
  // Each deformed caster part's last geometry key (by entity and index range): a
  // rewrite drops the shape it replaces, so an animated mesh holds one cache entry
  // per part, not one per revision.
  std::map<uint64_t, uint64_t> deformed_keys;
  std::array<uint32_t, 2> skips{};  // translucent, alpha-cut parts left out
  uint64_t frame_number = 0;        // one per frame that records a first view
  // The box over each uploaded model file's vertices, by model cache key: the screen
  // area of its items (an asset's stated box need not hold its vertices).
  std::map<std::string, std::optional<ModelBox>, std::less<>> model_boxes;
};

// The model meshes the upload makes and drops, for the boxes above.
void note_model_uploaded(VulkanRenderer& renderer, const std::string& key, std::span<const ModelVertex> vertices);
void note_model_dropped(VulkanRenderer& renderer, const std::string& key);

// Once per frame, from the scene upload after the mesh caches: volume lights,
// the module state, prepass pipelines and caster jobs. Without `resources`
// imported models cast nothing.
void prepare_volume_shadows(VulkanRenderer& renderer, const graphics::Gfx& gfx, ecs::World& world,
                            const resource::Resources* resources);

// Records the volumes of one view; nothing when no light uses them. The prepass
// draws the view's depth draws, gathered into `depth` unless the shadow map did.
Result<std::optional<shadow::ShadowVolumeResult>> record_volume_shadows(VulkanRenderer& renderer,
                                                                        const graphics::Gfx& gfx, VkCommandBuffer cmd,
                                                                        uint32_t slot, const FrameTarget& target,
                                                                        const SceneView& view, const ecs::World& world,
                                                                        std::optional<DepthDraws>& depth);

// The pixels of a width x height view where its main pass may read the volume mask:
// the screen bounds of its items when each is a built-in shape, or a model file
// whose mesh `models` uploaded, with built-in shading; absent (the whole view) when
// anything else is drawn. With an area, `box` (when given) takes the world box of
// the items on screen, or none when no item is.
std::optional<shadow::ScissorRect> receiver_area(const DrawLists& lists, const ecs::World& world,
                                                 const Mat4& view_proj, uint32_t width, uint32_t height,
                                                 const VulkanRenderer* models = nullptr,
                                                 std::optional<std::array<Vec3, 2>>* box = nullptr);

// Inside the main pass: the shadow debug views of the view just recorded.
void draw_volume_debug(VulkanRenderer& renderer, const graphics::Gfx& gfx, VkCommandBuffer cmd, uint32_t color_format,
                       const SceneView& view);

void release_volume_shadows(VulkanRenderer& renderer, const graphics::Gfx& gfx);

}  // namespace zub::render
