// Ray-traced water reflections, the renderer's side: the per-upload gather,
// acceleration structures and ray buffers, and the main pass's ray set.
#include <algorithm>
#include <map>

#include "water_ray_upload.hpp"
#include "zub/core/log.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/graphics/resources.hpp"
#include "zub/render/effects.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::render {

using namespace zub::graphics;
using radiance::RayMaterial;
using radiance::WaterRayLight;
using radiance::WaterRayScene;

namespace {

auto log() { return zub::log::get("zub_render::vulkan"); }

// Valid only for buffers created with the device address usage flag.
uint64_t buffer_address(const Gfx& gfx, const GpuBuffer& buffer) {
  VkBufferDeviceAddressInfo info{VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO};
  info.buffer = buffer.handle;
  return vkGetBufferDeviceAddress(gfx.device, &info);
}

// A missing scene counts as having no light.
bool any_ray_light(const std::optional<WaterRayScene>& scene) {
  return scene && std::any_of(scene->lights.begin(), scene->lights.end(), light_lights_water_rays);
}

// One buffer is enough, since creation can stop partway and leave only some of them.
bool has_water_ray_buffers(const VulkanRenderer& r) {
  return r.water_ray_params || r.water_ray_materials || r.water_ray_environment || r.water_ray_lights;
}

}  // namespace

// Frames in flight may still read the buffers through the ray set.
void drop_water_ray_buffers(VulkanRenderer& r, const Gfx& gfx) {
  // Waits only when there is something to free, so an upload without ray buffers causes no stall.
  if (has_water_ray_buffers(r)) vkDeviceWaitIdle(gfx.device);
  release_water_ray_resources(r, gfx);
  r.ray_sets.clear();
}

// Skip is tested first and is silent: no gather, no ray support at all, or no instances. A device
// with ray queries but without ray-tracing pipelines gets NoPipelines, which upload_ray_scene
// logs.
RaySceneStep ray_scene_step(const std::optional<WaterRayScene>& scene, bool ray_tracing_pipeline, bool ray_query) {
  if (!scene || (!ray_tracing_pipeline && !ray_query) || scene->instances.empty()) return RaySceneStep::Skip;
  if (!ray_tracing_pipeline) return RaySceneStep::NoPipelines;
  return RaySceneStep::Build;
}

// A source's position in this list is also the index of its bottom-level structure, so
// water_ray_instances and the mesh list must both use the list unchanged.
std::vector<RayMeshSource> ray_mesh_sources(const VulkanRenderer& r, const ecs::World& world) {
  std::vector<RayMeshSource> out;
  const radiance::RayTransform identity = radiance::ray_transform(Mat4{});
  // Needs at least one whole triangle and one vertex; ray_mesh_of subtracts 1 from the vertex
  // count and would wrap on zero.
  for (const auto& [id, mesh] : r.shape_meshes)
    if (mesh.index_count >= 3 && mesh.vertex_count != 0) out.push_back({&mesh, 32, identity, id, std::nullopt});
  if (auto terrains = world.storage_ref<gamesys::terrain::Terrain>()) {
    for (ecs::Entity e : terrains->dense()) {
      if (!scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, "Terrain")) continue;
      auto found = r.terrain_meshes.find(e);
      // A terrain whose mesh has not been uploaded is left out, so it gets no structure and no
      // instance.
      if (found == r.terrain_meshes.end()) continue;
      const GpuMesh& mesh = found->second.mesh;
      if (mesh.index_count <= 2 || mesh.vertex_count == 0) continue;
      // Stays the default matrix for an entity without a global transform.
      Mat4 matrix;
      if (auto g = world.get<scene::GlobalTransform>(e)) matrix = g->matrix;
      // Terrain vertices are 44 bytes apart and shape vertices 32, so each source carries its own
      // stride.
      out.push_back({&mesh, 44, radiance::ray_transform(matrix), std::nullopt, e});
    }
  }
  return out;
}

// max_vertex is the highest index, not a count, so 24 vertices give 23. Triangles round down: 36
// indices give 12, and 7 give 2.
radiance::RayMesh ray_mesh_of(const Gfx& gfx, const RayMeshSource& s) {
  radiance::RayMesh m;
  m.vertex_address = buffer_address(gfx, s.mesh->vertex_buffer);
  m.vertex_stride = s.stride;
  m.index_address = buffer_address(gfx, s.mesh->index_buffer);
  m.max_vertex = s.mesh->vertex_count - 1;
  m.triangle_count = s.mesh->index_count / 3;
  return m;
}

// Joins the gathered instances to the sources by shape or by terrain entity, and gives each match
// the index of its structure.
std::vector<radiance::RayInstance> water_ray_instances(const WaterRayScene& scene,
                                                       std::span<const RayMeshSource> sources) {
  std::map<uint8_t, uint32_t> shapes;
  std::map<ecs::Entity, uint32_t> terrains;
  // emplace keeps the first index when a key comes twice.
  for (uint32_t i = 0; i < sources.size(); ++i) {
    if (sources[i].shape) shapes.emplace(*sources[i].shape, i);
    if (sources[i].terrain) terrains.emplace(*sources[i].terrain, i);
  }
  std::vector<radiance::RayInstance> out;
  // k counts skipped instances too, because material rows follow the gather's order. If the second
  // of three instances has no structure, the result holds rows 0 and 2.
  for (size_t k = 0; k < scene.instances.size(); ++k) {
    const radiance::WaterRayInstance& instance = scene.instances[k];
    std::optional<uint32_t> structure;
    // Source 3 is looked up by shape and source 0 by entity; other values find no structure.
    if (instance.source == 3) {
      if (auto found = shapes.find(instance.shape); found != shapes.end()) structure = found->second;
    } else if (instance.source == 0) {
      if (auto found = terrains.find(instance.entity); found != terrains.end()) structure = found->second;
    }
    // Model assets have no bottom-level mesh: they give no instance, and keep their row.
    if (!structure) continue;
    const auto row = static_cast<uint32_t>(std::min(k, radiance::ray_material_capacity));
    out.push_back({radiance::ray_transform(instance.world), *structure, row});
  }
  return out;
}

// One positive colour channel is enough: (0, 0, 0.2) counts and black doesn't. The same test
// decides whether buffers are wanted and which lights enter the table, so the two can't disagree.
bool light_lights_water_rays(const WaterRayLight& light) {
  return light.cast_rays && (light.color.x > 0 || light.color.y > 0 || light.color.z > 0);
}

// Depends on ray_scene_ready, so it gives a current answer only after upload_ray_scene has run.
bool water_ray_buffers_wanted(const VulkanRenderer& r) {
  return r.ray_scene_ready && r.water_rays && r.ray_scene && r.ray_scene->top && any_ray_light(r.water_ray_scene);
}

std::vector<RayMaterial> water_ray_material_records(const WaterRayScene& scene) {
  std::vector<RayMaterial> records = radiance::water_ray_materials(scene);
  // An empty scene gets one white row, because the padding below copies the first row and needs
  // one to exist.
  if (scene.instances.empty()) records = {RayMaterial{{1, 1, 1, 1}}};
  // The buffer is always the full table, so the shader's bound is its length.
  records.resize(radiance::ray_material_capacity, records.front());
  return records;
}

// Packs each light into three vectors, with the range in position's w and the kind, as a float, in
// direction's w. Lights that fail the test are dropped, so a record's index is not the light's
// index in the scene.
std::vector<RayLightRecord> water_ray_light_records(const WaterRayScene& scene) {
  std::vector<RayLightRecord> records;
  for (const WaterRayLight& l : scene.lights) {
    if (!light_lights_water_rays(l)) continue;
    records.push_back({{l.position.x, l.position.y, l.position.z, l.range},
                       {l.direction.x, l.direction.y, l.direction.z, float(l.kind)},
                       {l.color.x, l.color.y, l.color.z, 1.0f}});
  }
  // Vulkan allows no zero-sized buffer, so without lights the table holds one default record.
  if (records.empty()) records.push_back({});
  return records;
}

// Takes the first active water in storage order; the others don't affect the result.
Vec3 first_water_position(const ecs::World& world) {
  if (auto waters = world.storage_ref<Water>()) {
    for (ecs::Entity e : waters->dense()) {
      if (!scene::is_active_in_hierarchy(world, e)) continue;
      if (auto g = world.get<scene::GlobalTransform>(e)) return translation_of(g->matrix);
      // An active water without a transform ends the search at the origin; later waters are not
      // tried.
      return {};
    }
  }
  return {};
}

// The normal is fixed to straight up, so a tilted water plane is still treated as level.
WaterRayParams water_ray_params(const SceneView& view, uint32_t width, uint32_t height, Vec3 water) {
  WaterRayParams p;
  p.camera_pos = {view.camera_position.x, view.camera_position.y, view.camera_position.z, 1};
  p.water_origin = {water.x, water.y, water.z, 1};
  p.water_normal = {0, 1, 0, 0};
  p.viewport = {float(width), float(height), 0, 0};
  // A view whose matrix can't be inverted gets the default one, so the shader never receives a
  // half-written result.
  if (!invert(view.projection * view.view, p.inv_view_proj)) p.inv_view_proj = Mat4{};
  return p;
}

// ---- the upload ----

bool gather_water_rays(VulkanRenderer& r, const Gfx& gfx, const ecs::World& world) {
  // Without water nothing reads the gather, unless the device traces rays: its shadows
  // read the structures built from it.
  auto waters = world.storage_ref<Water>();
  // Dropping the scene also makes the key check below fail next time, so water that comes back is
  // gathered afresh even under an equal key.
  if (!(waters && waters->len() > 0) && !gfx.ray_tracing_pipeline && !gfx.ray_query) {
    r.water_ray_scene.reset();
    return false;
  }
  // An unchanged world with unchanged meshes gathers and builds what it did last time.
  const WorldUploadKey key{&world, world.component_changes(), world.entity_count(), r.content_version};
  // False means that the last gather still holds; true tells the caller that it was renewed. Both
  // the scene and the key must be there, since a matching key alone would leave nothing to use.
  if (r.water_ray_scene && r.ray_gather_key == key) return false;
  r.water_ray_scene = radiance::gather_water_ray_scene(world, Vec4{0, 0, 0, 0});
  r.ray_gather_key = key;
  return true;
}

// Builds the new structures completely before it touches the old ones. The ready flag is cleared
// first, so every early return leaves ray tracing off until a later upload succeeds.
void upload_ray_scene(VulkanRenderer& r, const Gfx& gfx, const ecs::World& world) {
  r.ray_scene_ready = false;
  switch (ray_scene_step(r.water_ray_scene, gfx.ray_tracing_pipeline, gfx.ray_query)) {
    case RaySceneStep::Skip:
      return;
    case RaySceneStep::NoPipelines:
      log()->warn("ray scene disabled: ray-tracing extensions and features are unavailable");
      return;
    case RaySceneStep::Build:
      break;
  }
  const std::vector<RayMeshSource> sources = ray_mesh_sources(r, world);
  const std::vector<radiance::RayInstance> instances = water_ray_instances(*r.water_ray_scene, sources);
  if (sources.empty() || instances.empty()) return;  // the previous scene stays, not ready
  std::vector<radiance::RayMesh> meshes;
  // Keeps the order of sources, because the instances refer to their structure by that index.
  for (const RayMeshSource& s : sources) meshes.push_back(ray_mesh_of(gfx, s));
  radiance::RayScene scene;
  auto built = radiance::build_ray_blas(scene, gfx, meshes);
  // The top level refers to the bottom-level structures, so it comes second and only if they were
  // built.
  if (built) built = radiance::build_ray_tlas_instances(scene, gfx, instances);
  if (!built) {
    // Frees whatever part of the new scene was made; r.ray_scene is still untouched here.
    radiance::release_ray_scene(scene, gfx);
    log()->warn("ray scene disabled: acceleration structures could not be built: {}", built.error().chain());
    return;
  }
  // A submitted frame may still trace the previous structures or read set 0.
  if (r.ray_scene || gfx.ray_query) vkDeviceWaitIdle(gfx.device);
  // The old structures can go only now, after the wait and with the replacement complete.
  if (r.ray_scene) radiance::release_ray_scene(*r.ray_scene, gfx);
  r.ray_scene = std::move(scene);
  r.ray_scene_ready = r.ray_scene->top.has_value();
  // Binding 2 of the frame set is written only on devices with ray queries. The wait above runs
  // for them even without an old scene, because this set may be in use by a submitted frame.
  if (r.ray_scene_ready && gfx.ray_query) {
    VkWriteDescriptorSetAccelerationStructureKHR tlas{
        VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR};
    tlas.accelerationStructureCount = 1;
    tlas.pAccelerationStructures = &r.ray_scene->top->handle;
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    // An ordinary descriptor write has no field for an acceleration structure, so the handle
    // travels in the pNext chain.
    write.pNext = &tlas;
    write.dstSet = r.frame_set;
    write.dstBinding = 2;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
    vkUpdateDescriptorSets(gfx.device, 1, &write, 0, nullptr);
  }
}

namespace {

// Transfer source too, so that the tables can be read back and checked.
constexpr VkBufferUsageFlags table_usage =
    VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;

// Compares with the CPU copy of what was last uploaded, so the GPU buffer is never read back.
// Without a buffer the answer is false, even if both byte lists are empty.
bool table_holds(const std::optional<GpuBuffer>& buffer, const std::vector<std::byte>& held,
                 std::span<const std::byte> bytes) {
  return buffer && std::ranges::equal(held, bytes);
}

// The caller has waited for the device when a buffer is replaced.
Result<void> sync_table(const Gfx& gfx, std::optional<GpuBuffer>& buffer, std::vector<std::byte>& held,
                        std::span<const std::byte> bytes, std::string_view label) {
  // Equal bytes keep the buffer and its handle, so sets that name it stay valid.
  if (table_holds(buffer, held, bytes)) return {};
  // The new buffer is made first: if that fails, the old one and its copy in held still match.
  auto made = create_buffer_with_bytes(gfx, table_usage, bytes, label);
  if (!made) return std::unexpected(made.error());
  if (buffer) destroy_buffer(gfx, *buffer);
  buffer = *made;
  held.assign(bytes.begin(), bytes.end());
  return {};
}

}  // namespace

// Without a gathered scene the tables hold white materials and one default light, so a successful
// call always leaves both buffers in place.
Result<void> upload_water_ray_tables(VulkanRenderer& r, const Gfx& gfx) {
  const WaterRayScene empty;
  const WaterRayScene& scene = r.water_ray_scene ? *r.water_ray_scene : empty;
  const std::vector<RayMaterial> materials = water_ray_material_records(scene);
  const std::vector<RayLightRecord> lights = water_ray_light_records(scene);
  const auto material_bytes = std::as_bytes(std::span(materials));
  const auto light_bytes = std::as_bytes(std::span(lights));
  // A frame in flight may still read the old tables through a ray set.
  if ((r.water_ray_materials && !table_holds(r.water_ray_materials, r.water_ray_material_bytes, material_bytes)) ||
      (r.water_ray_lights && !table_holds(r.water_ray_lights, r.water_ray_light_bytes, light_bytes)))
    vkDeviceWaitIdle(gfx.device);
  // Both tables were compared before the wait, so one wait covers both replacements.
  auto synced = sync_table(gfx, r.water_ray_materials, r.water_ray_material_bytes, material_bytes,
                           "water ray materials");
  // Skipped when the materials failed; the caller then drops all the ray buffers together.
  if (synced) synced = sync_table(gfx, r.water_ray_lights, r.water_ray_light_bytes, light_bytes, "water ray lights");
  return synced;
}

// Call it after upload_ray_scene, whose ready flag helps decide whether the buffers are wanted.
void upload_water_ray_buffers(VulkanRenderer& r, const Gfx& gfx) {
  if (!r.water_ray_scene) return;
  if (!water_ray_buffers_wanted(r)) {
    drop_water_ray_buffers(r, gfx);
    return;
  }
  // The lambda gathers every failure in one place, where the buffers are dropped as a group and
  // never left half made.
  auto made = [&]() -> Result<void> {
    if (!r.water_ray_params) {
      // Holds one parameter block per uniform slot, so views recorded into the same frame don't
      // overwrite each other. It is created once and kept for later uploads.
      auto params = create_buffer(gfx, water_ray_params_stride * uniform_slots, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                  MemoryUse::Upload, "water ray parameters");
      if (!params) return std::unexpected(params.error());
      r.water_ray_params = *params;
    }
    // A single vector shared by all slots, since it belongs to the scene and not to a view.
    if (!r.water_ray_environment) {
      auto environment = create_buffer(gfx, sizeof(Vec4), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, MemoryUse::Upload,
                                       "water ray environment");
      if (!environment) return std::unexpected(environment.error());
      r.water_ray_environment = *environment;
    }
    // The materials and lights follow the gather of every upload.
    return upload_water_ray_tables(r, gfx);
  }();
  if (!made) {
    log()->warn("water ray resources disabled: {}", made.error().chain());
    drop_water_ray_buffers(r, gfx);
  }
}

// Doesn't wait for the device, so the caller has to. Missing buffers are skipped, which makes a
// second call harmless.
void release_water_ray_resources(VulkanRenderer& r, const Gfx& gfx) {
  for (std::optional<GpuBuffer>* buffer :
       {&r.water_ray_params, &r.water_ray_materials, &r.water_ray_environment, &r.water_ray_lights}) {
    if (*buffer) destroy_buffer(gfx, **buffer);
    buffer->reset();
  }
  // The copies go with their buffers, so held bytes never describe a table that is gone.
  r.water_ray_material_bytes.clear();
  r.water_ray_light_bytes.clear();
}

// Frees the structures as well as the buffers, without a wait of its own: no submitted frame may
// still use them.
void release_water_ray_scene(VulkanRenderer& r, const Gfx& gfx) {
  if (r.ray_scene) radiance::release_ray_scene(*r.ray_scene, gfx);
  r.ray_scene.reset();
  r.ray_scene_ready = false;
  // Clearing the gather makes the next gather_water_rays run in full, even if the world hasn't
  // changed.
  r.water_ray_scene.reset();
  release_water_ray_resources(r, gfx);
  r.ray_sets.clear();
}

// ---- the main pass ----

bool water_rays_possible(const VulkanRenderer& r) {
  // Asks whether the scene side is ready, down to a light that reaches the water. The four buffers
  // are not tested here; prepare_water_rays does that itself.
  return !r.ray_pipelines_unavailable && r.ray_scene_ready && r.water_ray_scene &&
         !r.water_ray_scene->instances.empty() && any_ray_light(r.water_ray_scene) && r.ray_scene &&
         r.ray_scene->top && r.water_rays;
}

// Both limits matter: the slot needs a descriptor set and a block in the parameter buffer. Slot 2
// gets the third set and an offset of twice the stride.
std::optional<WaterRaySlot> water_ray_slot(const VulkanRenderer& r, uint32_t slot) {
  if (slot >= r.ray_sets_by_slot.size() || slot >= uniform_slots) return std::nullopt;
  return WaterRaySlot{r.ray_sets_by_slot[slot], slot * water_ray_params_stride};
}

// Fills this slot's buffers and descriptor set and publishes the set in r.ray_sets. On false the
// list is empty, so no set from an earlier view is left in it.
bool prepare_water_rays(VulkanRenderer& r, const Gfx& gfx, uint32_t slot, uint32_t width, uint32_t height,
                        VkImageView radiance_view, const SceneView& view, const ecs::World& world) {
  const std::optional<WaterRaySlot> own = water_ray_slot(r, slot);
  if (!r.water_ray_params || !r.water_ray_materials || !r.water_ray_environment || !r.water_ray_lights ||
      !r.ray_scene || !r.ray_scene->top || !own) {
    r.ray_sets.clear();
    return false;
  }
  // Written while recording and read when the frame runs: each view of a frame has its own slot.
  const WaterRayParams params = water_ray_params(view, width, height, first_water_position(world));
  write_buffer(*r.water_ray_params, own->params_offset, std::as_bytes(std::span(&params, 1)));
  // Without a gather the environment is all zeros.
  const Vec4 environment = r.water_ray_scene ? r.water_ray_scene->environment : Vec4{0, 0, 0, 0};
  write_buffer(*r.water_ray_environment, 0, std::as_bytes(std::span(&environment, 1)));

  VkWriteDescriptorSetAccelerationStructureKHR tlas{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR};
  tlas.accelerationStructureCount = 1;
  tlas.pAccelerationStructures = &r.ray_scene->top->handle;
  // The parameter binding is a plain uniform buffer without dynamic offsets, so the slot's offset
  // is written into its own set. The other three are shared whole by all slots.
  const VkDescriptorBufferInfo buffers[] = {
      {r.water_ray_params->handle, own->params_offset, sizeof(WaterRayParams)},
      {r.water_ray_materials->handle, 0, VK_WHOLE_SIZE},
      {r.water_ray_environment->handle, 0, VK_WHOLE_SIZE},
      {r.water_ray_lights->handle, 0, VK_WHOLE_SIZE},
  };
  // Storage images are accessed in the general layout, so the image must be in it when the rays
  // run.
  const VkDescriptorImageInfo image{VK_NULL_HANDLE, radiance_view, VK_IMAGE_LAYOUT_GENERAL};
  VkWriteDescriptorSet writes[6]{};
  const VkDescriptorType types[6] = {VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
                                     VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,              VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                                     VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,             VK_DESCRIPTOR_TYPE_STORAGE_BUFFER};
  // Lined up with types by binding number: 1 parameters, 3 materials, 4 environment, 5 lights. The
  // nulls are the acceleration structure and the image, which are filled in after the loop.
  const VkDescriptorBufferInfo* buffer_of[6] = {nullptr, &buffers[0], nullptr, &buffers[1], &buffers[2], &buffers[3]};
  for (uint32_t i = 0; i < 6; ++i) {
    writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writes[i].dstSet = own->set;
    writes[i].dstBinding = i;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = types[i];
    writes[i].pBufferInfo = buffer_of[i];
  }
  // Has to follow the loop, because the loop assigns each write as a whole and would clear these
  // pointers.
  writes[0].pNext = &tlas;
  writes[2].pImageInfo = &image;
  vkUpdateDescriptorSets(gfx.device, 6, writes, 0, nullptr);
  // Replaces the list, so it names only the set of the view prepared last.
  r.ray_sets = {own->set};
  return true;
}

}  // namespace zub::render
