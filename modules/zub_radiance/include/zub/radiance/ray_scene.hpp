#pragma once
// What the water rays trace against: the world gathered into ray instances and
// lights, the per-instance material table the closest-hit stage reads, and the
// bottom- and top-level acceleration structures.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/resources.hpp"

namespace zub::radiance {

struct WaterRayInstance {
  Mat4 world;
  Vec4 color{1, 1, 1, 1};
  ecs::Entity entity;
  uint8_t source = 0;  // 0 terrain, 2 model with a mesh asset, 3 built-in shape
  uint8_t shape = 0;   // the model's MeshShape, for a built-in shape
};

struct WaterRayLight {
  ecs::Entity entity;
  Vec3 position;
  Vec3 direction{0, 0, -1};
  Vec3 color;
  float range = 0.1f;
  uint8_t kind = 0;
  uint8_t cast_rays = 0;
};

struct WaterRayScene {
  Vec4 environment;
  std::vector<WaterRayInstance> instances;  // models first, then terrains
  std::vector<WaterRayLight> lights;
};

WaterRayScene gather_water_ray_scene(const ecs::World& world, Vec4 environment);

// One 16-byte record per instance, indexed by the instance's custom index.
struct RayMaterial {
  Vec4 radiance;
};
inline constexpr size_t ray_material_capacity = 4096;

// The instances' colours, at most ray_material_capacity of them; always one
// record, so the storage buffer is never empty.
std::vector<RayMaterial> water_ray_materials(const WaterRayScene& scene);

// What a hit on instance `index` returns: its material, black past the table.
Vec4 ray_material_radiance(std::span<const RayMaterial> table, uint32_t index);

struct RayMesh {
  uint64_t vertex_address = 0;
  uint64_t vertex_stride = 0;
  uint64_t index_address = 0;
  uint32_t max_vertex = 0;
  uint32_t triangle_count = 0;
};

// Row-major 3 x 4, as VkTransformMatrixKHR.
using RayTransform = std::array<float, 12>;
RayTransform ray_transform(const Mat4& world);

// One top-level instance: bottom-level structure `structure` placed by
// `transform`. The closest-hit stage looks the material up by `custom_index`.
struct RayInstance {
  RayTransform transform{};
  uint32_t structure = 0;
  uint32_t custom_index = 0;
};

struct AccelerationStructure {
  VkAccelerationStructureKHR handle = VK_NULL_HANDLE;
  uint64_t address = 0;
  graphics::GpuBuffer storage;
};

struct RayScene {
  std::vector<AccelerationStructure> bottom;
  std::optional<AccelerationStructure> top;
  std::optional<graphics::GpuBuffer> instances;
};

Result<void> build_ray_blas(RayScene& scene, const graphics::Gfx& gfx, std::span<const RayMesh> meshes);
// One instance per transform, over the structure of the same position, custom index i.
Result<void> build_ray_tlas(RayScene& scene, const graphics::Gfx& gfx, std::span<const RayTransform> transforms);
// Any number of instances, each naming its structure and custom index.
Result<void> build_ray_tlas_instances(RayScene& scene, const graphics::Gfx& gfx, std::span<const RayInstance> instances);
// The 64-byte records of those instances; fails when one names a missing structure.
Result<std::vector<VkAccelerationStructureInstanceKHR>> ray_instance_records(
    std::span<const AccelerationStructure> bottom, std::span<const RayInstance> instances);
void release_ray_scene(RayScene& scene, const graphics::Gfx& gfx);
Result<void> submit_build_commands(const graphics::Gfx& gfx, const VkAccelerationStructureBuildGeometryInfoKHR& info,
                                   const VkAccelerationStructureBuildRangeInfoKHR& range);

}  // namespace zub::radiance
