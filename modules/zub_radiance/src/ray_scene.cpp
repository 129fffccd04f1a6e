// Ray instances, lights and materials of the world, and the acceleration structures.
#include "zub/radiance/ray_scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/graphics/onetime.hpp"
#include "zub/graphics/vulkan.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::radiance {

using namespace zub::graphics;

namespace {

// The scalar triple product of the three axis vectors, which is the signed volume they span: a
// diagonal of 2, 3, 4 gives 24, and mirroring one axis gives -24.
float determinant3(const Mat4& m) {
  Vec3 a{m.m[0], m.m[1], m.m[2]}, b{m.m[4], m.m[5], m.m[6]}, c{m.m[8], m.m[9], m.m[10]};
  return dot(a, cross(b, c));
}

// The upper 3 x 3 decides for an affine world matrix; the full determinant
// equals it when the last row is (0, 0, 0, 1).
bool usable_transform(const Mat4& m) {
  // All 16 elements are looked at, since the determinant below does not read the translation and
  // would miss a NaN there.
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  // The absolute value lets mirrored transforms through. With m[15] at 1, a uniform scale of 0.001
  // gives 1e-9 and passes, while 0.0001 gives 1e-12 and is refused as flat.
  return std::fabs(determinant3(m) * m.m[15]) > 1e-10f;
}

// An entity without a GlobalTransform gets a default Mat4, which still has to pass
// usable_transform in the callers that place geometry.
Mat4 world_of(const ecs::World& world, ecs::Entity e) {
  if (auto g = world.get<scene::GlobalTransform>(e)) return g->matrix;
  return Mat4{};
}

// Rounds up to a multiple by division, so the alignment need not be a power of two: 300 at 256
// becomes 512. Alignments 0 and 1 return the value as it is, which also avoids dividing by zero.
uint64_t align_up(uint64_t value, uint64_t alignment) {
  return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// The buffer must have been created with the shader-device-address usage, as the buffers made in
// this namespace are.
uint64_t buffer_address(const Gfx& gfx, const GpuBuffer& buffer) {
  VkBufferDeviceAddressInfo info{VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO};
  info.buffer = buffer.handle;
  return vkGetBufferDeviceAddress(gfx.device, &info);
}

uint64_t structure_address(const Gfx& gfx, VkAccelerationStructureKHR handle) {
  VkAccelerationStructureDeviceAddressInfoKHR info{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_DEVICE_ADDRESS_INFO_KHR};
  info.accelerationStructure = handle;
  return vkGetAccelerationStructureDeviceAddressKHR(gfx.device, &info);
}

// The structure goes before the buffer that holds it. Resetting the whole value leaves no stale
// handle or address for a later call to use.
void destroy_structure(const Gfx& gfx, AccelerationStructure& s) {
  if (s.handle) vkDestroyAccelerationStructureKHR(gfx.device, s.handle, nullptr);
  destroy_buffer(gfx, s.storage);
  s = AccelerationStructure{};
}

// Scratch, storage and structure for one build; the caller runs and cleans up.
struct Build {
  // Needed only while the build runs; both callers destroy it as soon as submit_build_commands
  // returns.
  GpuBuffer scratch;
  AccelerationStructure structure;
};

// The caller must have set type, flags, mode and geometry in `info` already, because the sizes are
// computed from them. `primitives` counts triangles for a bottom-level build and instances for a
// top-level one. On failure whatever was made here is destroyed again, so the caller only cleans
// up its own buffers.
Result<Build> prepare_build(const Gfx& gfx, VkAccelerationStructureBuildGeometryInfoKHR& info, uint32_t primitives,
                            VkAccelerationStructureTypeKHR type, const char* scratch_label,
                            const char* storage_label, const char* misaligned) {
  VkAccelerationStructureBuildSizesInfoKHR sizes{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
  vkGetAccelerationStructureBuildSizesKHR(gfx.device, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &info,
                                          &primitives, &sizes);
  Build b;
  // The minimum of 4 keeps the buffer from being empty when the driver asks for no scratch. A
  // request of 1000 bytes at alignment 256 becomes 1024.
  auto scratch = create_buffer(gfx, align_up(std::max<uint64_t>(sizes.buildScratchSize, 4), gfx.scratch_alignment),
                               VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT,
                               MemoryUse::DeviceLocal, scratch_label, true);
  if (!scratch) return std::unexpected(scratch.error());
  b.scratch = *scratch;
  const uint64_t scratch_address = buffer_address(gfx, b.scratch);
  // Rounding the size does not align the address, and Vulkan requires the scratch address itself
  // to be a multiple of this alignment, so it is tested before the build can use it.
  if (gfx.scratch_alignment > 1 && scratch_address % gfx.scratch_alignment != 0) {
    destroy_buffer(gfx, b.scratch);
    return fail("{}", misaligned);
  }
  auto storage = create_buffer(gfx, sizes.accelerationStructureSize,
                               VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR |
                                   VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT,
                               MemoryUse::DeviceLocal, storage_label);
  if (!storage) {
    destroy_buffer(gfx, b.scratch);
    return std::unexpected(storage.error());
  }
  b.structure.storage = *storage;
  VkAccelerationStructureCreateInfoKHR create{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR};
  create.buffer = b.structure.storage.handle;
  create.size = sizes.accelerationStructureSize;
  create.type = type;
  if (VkResult e = vkCreateAccelerationStructureKHR(gfx.device, &create, nullptr, &b.structure.handle);
      e != VK_SUCCESS) {
    destroy_buffer(gfx, b.scratch);
    destroy_buffer(gfx, b.structure.storage);
    return std::unexpected(vk_error(e));
  }
  // Completes the caller's `info`: the destination and scratch address exist only now, and the
  // same struct is then passed to submit_build_commands.
  info.dstAccelerationStructure = b.structure.handle;
  info.scratchData.deviceAddress = scratch_address;
  return b;
}

}  // namespace

// Skipped entities leave no gap, so an instance's position in the result is not its position in
// the component storage. That position is what water_ray_materials uses for its table, so the
// order must not change between gathering and building.
WaterRayScene gather_water_ray_scene(const ecs::World& world, Vec4 environment) {
  WaterRayScene out;
  out.environment = environment;
  if (auto models = world.storage_ref<gamesys::Model>()) {
    auto entities = models->dense();
    auto values = models->values();
    for (size_t k = 0; k < std::min(entities.size(), values.size()); ++k) {
      const gamesys::Model& m = values[k];
      ecs::Entity e = entities[k];
      // Written as a negated comparison so that a NaN alpha is skipped too; `color.w <= 0` would
      // let it through.
      if (!m.visible || !(m.color.w > 0) || !scene::is_active_in_hierarchy(world, e) ||
          gamesys::feature_disabled(world, e, "Model"))
        continue;
      Mat4 matrix = world_of(world, e);
      if (!usable_transform(matrix)) continue;
      out.instances.push_back(
          {matrix, m.color, e, uint8_t(m.mesh_asset.empty() ? 3 : 2), static_cast<uint8_t>(m.mesh)});
    }
  }
  if (auto terrains = world.storage_ref<gamesys::terrain::Terrain>()) {
    auto entities = terrains->dense();
    auto values = terrains->values();
    for (size_t k = 0; k < std::min(entities.size(), values.size()); ++k) {
      ecs::Entity e = entities[k];
      if (values[k].resolution < 2 || !scene::is_active_in_hierarchy(world, e) ||
          gamesys::feature_disabled(world, e, "Terrain"))
        continue;
      Mat4 matrix = world_of(world, e);
      if (!usable_transform(matrix)) continue;
      // Terrains have no colour of their own here, so they enter the material table as opaque
      // white.
      out.instances.push_back({matrix, {1, 1, 1, 1}, e, 0});
    }
  }
  if (auto lights = world.storage_ref<gamesys::Light>()) {
    auto entities = lights->dense();
    auto values = lights->values();
    for (size_t k = 0; k < std::min(entities.size(), values.size()); ++k) {
      ecs::Entity e = entities[k];
      if (!scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, "Light")) continue;
      const gamesys::Light& l = values[k];
      WaterRayLight r;
      r.entity = e;
      // Without a GlobalTransform the light is still kept, with the defaults of WaterRayLight for
      // position and direction.
      if (auto g = world.get<scene::GlobalTransform>(e)) {
        r.position = translation_of(g->matrix);
        // A light shines along its negative local Z axis. Dividing by the length removes the
        // scale: a Z axis of (0, 0, 2) gives (0, 0, -2), then (0, 0, -1). A zero or non-finite
        // length keeps the default direction instead of producing NaN.
        Vec3 axis{-g->matrix.m[8], -g->matrix.m[9], -g->matrix.m[10]};
        float len = length(axis);
        if (len > 0 && std::isfinite(len)) r.direction = axis / len;
      }
      // A negative intensity counts as 0, so a light turns black rather than negative.
      r.color = l.color * std::max(l.intensity, 0.0f);
      r.range = std::max(l.range, 0.1f);
      r.kind = static_cast<uint8_t>(l.kind);
      r.cast_rays = l.cast_rays ? 1 : 0;
      out.lights.push_back(r);
    }
  }
  return out;
}

// Record i belongs to scene.instances[i], so a top-level instance must carry that position as its
// custom index. With 5000 instances the table has 4096 records, and the rest find no record.
std::vector<RayMaterial> water_ray_materials(const WaterRayScene& scene) {
  std::vector<RayMaterial> table;
  const size_t count = std::min(scene.instances.size(), ray_material_capacity);
  table.reserve(std::max<size_t>(count, 1));
  for (size_t i = 0; i < count; ++i) table.push_back({scene.instances[i].color});
  if (table.empty()) table.push_back({});
  return table;
}

// Follows the same bounds rule as the material lookup in the closest-hit shader: in a table of 3
// records, index 2 is the last that finds one.
Vec4 ray_material_radiance(std::span<const RayMaterial> table, uint32_t index) {
  return index < table.size() ? table[index].radiance : Vec4{};
}

// Copies the first three rows and drops the fourth, so the world matrix must be affine. Column 3
// of each row lands in elements 3, 7 and 11.
RayTransform ray_transform(const Mat4& m) {
  RayTransform t{};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) t[row * 4 + col] = m.at(row, col);
  return t;
}

// Vulkan takes one range pointer per build, each pointing to as many ranges as that build has
// geometries. One build is recorded here, so `info` must have a geometryCount of 1 to match the
// single range.
Result<void> submit_build_commands(const Gfx& gfx, const VkAccelerationStructureBuildGeometryInfoKHR& info,
                                   const VkAccelerationStructureBuildRangeInfoKHR& range) {
  const VkAccelerationStructureBuildRangeInfoKHR* ranges = &range;
  return submit_now(gfx, [&](VkCommandBuffer cmd) { vkCmdBuildAccelerationStructuresKHR(cmd, 1, &info, &ranges); });
}

// An empty list leaves the scene as it was. Otherwise everything is released first, the top level
// included, because its instances hold addresses of the old bottom structures. Mesh i becomes
// scene.bottom[i]. If a mesh fails, those built before it stay in the scene until
// release_ray_scene.
Result<void> build_ray_blas(RayScene& scene, const Gfx& gfx, std::span<const RayMesh> meshes) {
  if (meshes.empty()) return {};
  release_ray_scene(scene, gfx);
  for (size_t i = 0; i < meshes.size(); ++i) {
    const RayMesh& mesh = meshes[i];
    if (mesh.triangle_count == 0 || mesh.vertex_stride == 0) return fail("ray BLAS {} has incomplete geometry", i);
    VkAccelerationStructureGeometryKHR geometry{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
    geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
    // Opaque geometry never calls an any-hit shader, and the water pipeline has none.
    geometry.flags = VK_GEOMETRY_OPAQUE_BIT_KHR;
    auto& triangles = geometry.geometry.triangles;
    triangles.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
    triangles.vertexFormat = VK_FORMAT_R32G32B32_SFLOAT;
    triangles.vertexData.deviceAddress = mesh.vertex_address;
    triangles.vertexStride = mesh.vertex_stride;
    // The highest vertex index, not the number of vertices: 3 for a mesh of four.
    triangles.maxVertex = mesh.max_vertex;
    triangles.indexType = VK_INDEX_TYPE_UINT32;
    triangles.indexData.deviceAddress = mesh.index_address;
    VkAccelerationStructureBuildGeometryInfoKHR info{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    info.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    info.flags = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
    info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    info.geometryCount = 1;
    info.pGeometries = &geometry;
    auto build = prepare_build(gfx, info, mesh.triangle_count, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR,
                               "ray BLAS scratch", "ray BLAS storage",
                               "ray BLAS scratch allocation is not correctly aligned");
    if (!build) return std::unexpected(build.error());
    VkAccelerationStructureBuildRangeInfoKHR range{mesh.triangle_count, 0, 0, 0};
    auto built = submit_build_commands(gfx, info, range);
    // Freed before the result is looked at, so success and failure both release it.
    destroy_buffer(gfx, build->scratch);
    if (!built) {
      destroy_structure(gfx, build->structure);
      return std::unexpected(built.error());
    }
    build->structure.address = structure_address(gfx, build->structure.handle);
    scene.bottom.push_back(build->structure);
  }
  return {};
}

// Touches no GPU object, and one bad structure index fails the whole list, so a caller never gets
// a partial set of records.
Result<std::vector<VkAccelerationStructureInstanceKHR>> ray_instance_records(
    std::span<const AccelerationStructure> bottom, std::span<const RayInstance> instances) {
  // The custom index has 24 bits; a larger one would wrap onto another material.
  constexpr uint32_t max_custom_index = 0xFFFFFF;
  std::vector<VkAccelerationStructureInstanceKHR> records(instances.size());
  for (size_t i = 0; i < instances.size(); ++i) {
    const RayInstance& instance = instances[i];
    if (instance.structure >= bottom.size())
      return fail("ray TLAS instance {} refers to missing BLAS {}", i, instance.structure);
    VkAccelerationStructureInstanceKHR& r = records[i];
    // Both sides are 12 floats in row-major order, 48 bytes, so the bytes can be copied without
    // conversion.
    std::memcpy(&r.transform, instance.transform.data(), sizeof(r.transform));
    // An index of 16777216 becomes 16777215, where the 24-bit field would have stored 0. That is
    // still far beyond the material table, so such a hit reads black.
    r.instanceCustomIndex = std::min(instance.custom_index, max_custom_index);
    // An instance is seen only if its mask shares a bit with the ray's cull mask; the ray
    // generation shader also passes 0xFF, so no instance is hidden.
    r.mask = 0xFF;
    // The binding table has a single hit record, which all instances share.
    r.instanceShaderBindingTableRecordOffset = 0;
    r.flags = VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR;
    // Only the address is stored, so the bottom structure must outlive the top level, and
    // rebuilding it calls for a new top level.
    r.accelerationStructureReference = bottom[instance.structure].address;
  }
  return records;
}

// Position i stands for transform, structure and custom index at once: the third transform places
// scene.bottom[2] and reads material 2.
Result<void> build_ray_tlas(RayScene& scene, const Gfx& gfx, std::span<const RayTransform> transforms) {
  if (transforms.size() != scene.bottom.size()) return fail("TLAS transform count must match BLAS count");
  std::vector<RayInstance> instances(transforms.size());
  for (size_t i = 0; i < transforms.size(); ++i)
    instances[i] = {transforms[i], static_cast<uint32_t>(i), static_cast<uint32_t>(i)};
  return build_ray_tlas_instances(scene, gfx, instances);
}

// The records are made before anything is destroyed, so a missing structure, like an empty list,
// leaves the previous top level in place. Past that point a failure leaves the scene without one.
Result<void> build_ray_tlas_instances(RayScene& scene, const Gfx& gfx, std::span<const RayInstance> instances) {
  auto made = ray_instance_records(scene.bottom, instances);
  if (!made) return std::unexpected(made.error());
  const std::vector<VkAccelerationStructureInstanceKHR>& records = *made;
  if (records.empty()) return {};
  // The GPU must have finished with the old top level before this call, since it is destroyed at
  // once.
  if (scene.top) destroy_structure(gfx, *scene.top);
  scene.top.reset();
  if (scene.instances) destroy_buffer(gfx, *scene.instances);
  scene.instances.reset();

  auto instance_buffer = create_buffer(gfx, records.size() * sizeof(VkAccelerationStructureInstanceKHR),
                                 VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR |
                                     VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT,
                                 MemoryUse::Upload, "ray TLAS instances");
  if (!instance_buffer) return std::unexpected(instance_buffer.error());
  write_buffer(*instance_buffer, 0, std::as_bytes(std::span(records)));
  VkAccelerationStructureGeometryKHR geometry{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
  geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
  geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
  // The buffer holds the records themselves, packed one after another, rather than pointers to
  // them.
  geometry.geometry.instances.arrayOfPointers = VK_FALSE;
  geometry.geometry.instances.data.deviceAddress = buffer_address(gfx, *instance_buffer);
  VkAccelerationStructureBuildGeometryInfoKHR info{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
  info.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
  info.flags = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
  info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
  info.geometryCount = 1;
  info.pGeometries = &geometry;
  const uint32_t count = static_cast<uint32_t>(records.size());
  auto build = prepare_build(gfx, info, count, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR, "ray TLAS scratch",
                             "ray TLAS storage", "ray TLAS scratch allocation is not correctly aligned");
  if (!build) {
    // The scene does not own the instance buffer yet, so each failure from here on has to free it.
    destroy_buffer(gfx, *instance_buffer);
    return std::unexpected(build.error());
  }
  VkAccelerationStructureBuildRangeInfoKHR range{count, 0, 0, 0};
  auto built = submit_build_commands(gfx, info, range);
  destroy_buffer(gfx, build->scratch);
  if (!built) {
    destroy_structure(gfx, build->structure);
    destroy_buffer(gfx, *instance_buffer);
    return std::unexpected(built.error());
  }
  build->structure.address = structure_address(gfx, build->structure.handle);
  // The scene takes ownership only after the build has succeeded, so it never holds a half-built
  // top level.
  scene.top = build->structure;
  scene.instances = *instance_buffer;
  return {};
}

// Clearing the list and both optionals means a second call finds nothing to destroy. The GPU must
// no longer be using any of these objects.
void release_ray_scene(RayScene& scene, const Gfx& gfx) {
  for (AccelerationStructure& s : scene.bottom) destroy_structure(gfx, s);
  scene.bottom.clear();
  if (scene.top) destroy_structure(gfx, *scene.top);
  scene.top.reset();
  if (scene.instances) destroy_buffer(gfx, *scene.instances);
  scene.instances.reset();
}

}  // namespace zub::radiance
