#pragma once
// The renderer's side of the ray-traced water reflections: what each upload
// gathers and builds (acceleration structures, materials, lights), and what the
// main pass writes before it records the trace. Devices without ray-tracing
// pipelines skip all of it, and water is drawn without reflections.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/radiance/ray_scene.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/vulkan.hpp"

namespace zub::render {

// What the ray-scene step of an upload does.
enum class RaySceneStep : uint8_t {
  Skip,         // no gather, no ray tracing at all, or nothing to reflect
  NoPipelines,  // ray queries without ray-tracing pipelines: warn and skip
  Build,
};
RaySceneStep ray_scene_step(const std::optional<radiance::WaterRayScene>& scene, bool ray_tracing_pipeline,
                            bool ray_query);

// One mesh of the bottom level before its device addresses are known.
struct RayMeshSource {
  const GpuMesh* mesh = nullptr;
  uint64_t stride = 0;  // 32 for shapes, 44 for terrain
  radiance::RayTransform transform{};
  std::optional<uint8_t> shape;         // a built-in shape's mesh
  std::optional<ecs::Entity> terrain;   // a terrain's own mesh
};
// Every built-in shape with triangles (identity transform), then every active
// terrain's mesh with its world matrix.
std::vector<RayMeshSource> ray_mesh_sources(const VulkanRenderer& renderer, const ecs::World& world);
radiance::RayMesh ray_mesh_of(const graphics::Gfx& gfx, const RayMeshSource& source);
// The top level: one instance per ray instance that has a mesh among `sources`
// (a built-in shape at the model's world matrix, a terrain at its own), in
// gather order. Its custom index is its row of the material table, so a hit
// finds its own colour; rows past the table read as black.
std::vector<radiance::RayInstance> water_ray_instances(const radiance::WaterRayScene& scene,
                                                       std::span<const RayMeshSource> sources);

// A light counts for the reflections when it casts rays and has colour.
bool light_lights_water_rays(const radiance::WaterRayLight& light);
// The four water-ray buffers are kept only while all of this holds.
bool water_ray_buffers_wanted(const VulkanRenderer& renderer);

// GPU records of the ray shaders.
struct RayLightRecord {
  Vec4 position_range;
  Vec4 direction_kind;
  Vec4 color;
};
static_assert(sizeof(RayLightRecord) == 48);

struct WaterRayParams {
  Vec4 camera_pos;
  Vec4 water_origin;
  Vec4 water_normal;
  Vec4 viewport;
  Mat4 inv_view_proj;
};
static_assert(sizeof(WaterRayParams) == 128);

// Exactly ray_material_capacity records: the instances' colours, padded with the first.
std::vector<radiance::RayMaterial> water_ray_material_records(const radiance::WaterRayScene& scene);
// The lights that light the reflections, in gather order; one all-zero record when none does.
std::vector<RayLightRecord> water_ray_light_records(const radiance::WaterRayScene& scene);
// The first active Water entity's position; the origin without one.
Vec3 first_water_position(const ecs::World& world);
WaterRayParams water_ray_params(const SceneView& view, uint32_t width, uint32_t height, Vec3 water_position);

// Upload steps: the gather, the acceleration structures, the four buffers.
// True when it gathered anew (the structures are then built again).
bool gather_water_rays(VulkanRenderer& renderer, const graphics::Gfx& gfx, const ecs::World& world);
void upload_ray_scene(VulkanRenderer& renderer, const graphics::Gfx& gfx, const ecs::World& world);
void upload_water_ray_buffers(VulkanRenderer& renderer, const graphics::Gfx& gfx);
// Creates the materials and lights buffers from the gather, or remakes each one
// whose records changed since it was written (after waiting for the device).
Result<void> upload_water_ray_tables(VulkanRenderer& renderer, const graphics::Gfx& gfx);
// Takes the four buffers out and destroys them; the caller has waited for the device.
void release_water_ray_resources(VulkanRenderer& renderer, const graphics::Gfx& gfx);
// Waits for the device when there is a buffer, releases them and empties the ray sets.
void drop_water_ray_buffers(VulkanRenderer& renderer, const graphics::Gfx& gfx);
// The tear-down's share: the acceleration structures and the four buffers.
void release_water_ray_scene(VulkanRenderer& renderer, const graphics::Gfx& gfx);

// Main pass: all the conditions for a trace of this view hold.
bool water_rays_possible(const VulkanRenderer& renderer);
// Writes the uniform slot's parameters and the environment, and points the
// slot's ray set at this view's radiance image; false (and no ray sets) when a
// buffer or the slot's set is missing.
bool prepare_water_rays(VulkanRenderer& renderer, const graphics::Gfx& gfx, uint32_t slot, uint32_t width,
                        uint32_t height, VkImageView radiance_view, const SceneView& view, const ecs::World& world);

// What one slot's ray set is written with, besides the shared buffers.
struct WaterRaySlot {
  VkDescriptorSet set = VK_NULL_HANDLE;
  uint64_t params_offset = 0;  // this slot's 128 bytes of "water ray parameters"
};
std::optional<WaterRaySlot> water_ray_slot(const VulkanRenderer& renderer, uint32_t slot);

}  // namespace zub::render
