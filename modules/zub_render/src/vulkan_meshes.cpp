// The mesh half of the scene upload: terrain meshes, grass heights, deformed
// meshes with their retire queue, and imported models.
#include <algorithm>
#include <set>

#include "frame_internal.hpp"
#include "volume_shadows.hpp"
#include "zub/core/error_naming.hpp"
#include "zub/core/app.hpp"
#include "zub/core/log.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/graphics/onetime.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/render/draw/draw_items.hpp"
#include "zub/render/effects.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/render/terrain_mesh.hpp"
#include "zub/render/upload.hpp"

namespace zub::render {

using namespace zub::graphics;
using gamesys::terrain::Terrain;

namespace {

auto log() { return zub::log::get("zub_render::vulkan"); }

// These usage flags are only valid on a device with the ray tracing features enabled, so without
// them the buffers are created with none.
VkBufferUsageFlags ray_usage(const Gfx& gfx) {
  return gfx.ray_tracing_pipeline ? VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT |
                                        VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR
                                  : 0;
}

void destroy_mesh(const Gfx& gfx, GpuMesh& mesh) {
  destroy_buffer(gfx, mesh.vertex_buffer);
  destroy_buffer(gfx, mesh.index_buffer);
}

// Returns both buffers or neither. The caller owns them and has to give them back through
// destroy_mesh once the GPU no longer reads them. The counts are taken from the spans, so indices
// must refer to vertices of this same list.
template <class Vertex>
Result<GpuMesh> upload_mesh(const Gfx& gfx, std::span<const Vertex> vertices, std::span<const uint32_t> indices,
                            std::string_view label) {
  // Copying out is allowed, so what a buffer holds can be read back and checked.
  VkBufferUsageFlags extra = ray_usage(gfx) | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  auto vb = create_buffer_with_data<Vertex>(gfx, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | extra, vertices, label);
  if (!vb) return std::unexpected(vb.error());
  auto ib = create_buffer_with_data<uint32_t>(gfx, VK_BUFFER_USAGE_INDEX_BUFFER_BIT | extra, indices, label);
  if (!ib) {
    destroy_buffer(gfx, *vb);
    return std::unexpected(ib.error());
  }
  return GpuMesh{*vb, *ib, static_cast<uint32_t>(indices.size()), static_cast<uint32_t>(vertices.size())};
}

// Everything of the terrain but its heights that the mesh is made from.
bool same_look(const Terrain& a, const Terrain& b) {
  // The comparison is exact on purpose of keeping the mesh true to its source: the slightest
  // change of a colour or level leads to a full rebuild.
  auto same = [](const Vec4& x, const Vec4& y) { return x.x == y.x && x.y == y.y && x.z == y.z && x.w == y.w; };
  return a.size == b.size && a.resolution == b.resolution && same(a.sand, b.sand) && same(a.grass, b.grass) &&
         same(a.rock, b.rock) && same(a.snow, b.snow) && a.sand_height == b.sand_height &&
         a.snow_height == b.snow_height;
}

// Rewrites the vertices of the cells whose heights changed, when nothing else did and
// they are a small part of the grid: a brush stroke on a 1025 x 1025 terrain touches a
// few thousand of its million vertices each frame. False when the mesh must be built anew.
bool patch_terrain_mesh(const Gfx& gfx, GpuTerrainMesh& built, const Terrain& terrain, uint64_t hash) {
  // built.source is the terrain as it stands in the vertex buffer, and the new one is compared
  // against it. After false the caller throws the mesh away and builds it again, so a half-done
  // patch does no harm.
  if (!same_look(built.source, terrain)) return false;
  std::optional<GridRect> rect = changed_terrain_rect(built.source, terrain);
  if (!rect) return false;
  // 64 bits keep the products below from overflowing.
  const uint64_t n = terrain.resolution;
  const uint64_t width = rect->column_end - rect->column_begin, rows = rect->row_end - rect->row_begin;
  // More than a quarter of the grid is rebuilt instead. At 1025 x 1025, which is 1050625 vertices,
  // 512 x 512 still passes with 1048576 after the multiplication, while 513 x 513 does not.
  if (!rect->empty() && width * rows * 4 > n * n) return false;
  if (!rect->empty()) {
    // The offsets below assume one vertex per grid point in row order, so a mesh with another
    // count cannot be patched.
    if (built.mesh.vertex_count != n * n) return false;
    std::vector<TerrainVertex> vertices = terrain_mesh_vertices(terrain, *rect);
    auto staging = create_buffer(gfx, vertices.size() * sizeof(TerrainVertex), VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                 MemoryUse::Upload, "terrain patch");
    if (!staging) return false;
    write_buffer(*staging, 0, std::as_bytes(std::span<const TerrainVertex>(vertices)));
    // The staging buffer holds the changed rows packed together, while in the mesh they lie n
    // vertices apart, so each row needs a copy region. With n = 5, columns 1 to 2 and rows 2 to 3,
    // the staging vertices 0 and 2 go to the mesh vertices 11 and 16.
    std::vector<VkBufferCopy> regions;
    regions.reserve(rows);
    for (uint64_t i = 0; i < rows; ++i)
      regions.push_back({i * width * sizeof(TerrainVertex),
                         ((rect->row_begin + i) * n + rect->column_begin) * sizeof(TerrainVertex),
                         width * sizeof(TerrainVertex)});
    // Frames in flight may still read the vertices.
    vkDeviceWaitIdle(gfx.device);
    auto copied = submit_now(gfx, [&](VkCommandBuffer cmd) {
      vkCmdCopyBuffer(cmd, staging->handle, built.mesh.vertex_buffer.handle, static_cast<uint32_t>(regions.size()),
                      regions.data());
    });
    destroy_buffer(gfx, *staging);
    if (!copied) {
      log()->error("terrain mesh: {}", copied.error().chain());
      return false;
    }
    // Only after the copy has worked does the kept source take the new heights. Updating it
    // earlier would hide the change from the next comparison if the copy failed.
    for (uint64_t i = rect->row_begin; i < rect->row_end; ++i)
      std::copy_n(terrain.heights.begin() + static_cast<std::ptrdiff_t>(i * n + rect->column_begin), width,
                  built.source.heights.begin() + static_cast<std::ptrdiff_t>(i * n + rect->column_begin));
  }
  // Reached with an empty rectangle too: the hash differs but no vertex does, and storing it
  // spares the same comparison at the next upload.
  built.hash = hash;
  return true;
}

void upload_terrains(VulkanRenderer& r, const Gfx& gfx, const ecs::World& world) {
  // Brings the terrain meshes in line with the world in three steps: hash what exists, patch or
  // mark what differs, then build what has no mesh.
  std::vector<std::pair<ecs::Entity, uint64_t>> listed;
  if (auto terrains = world.storage_ref<Terrain>()) {
    for (size_t i = 0; i < terrains->len(); ++i)
      listed.emplace_back(terrains->dense()[i], gamesys::terrain::terrain_hash(terrains->values()[i]));
  }
  // Collected first and erased later, since erasing would disturb the loop over the map.
  std::vector<ecs::Entity> stale;
  for (auto& [entity, mesh] : r.terrain_meshes) {
    auto found = std::find_if(listed.begin(), listed.end(), [&](const auto& l) { return l.first == entity; });
    if (found == listed.end()) {
      stale.push_back(entity);
    } else if (found->second != mesh.hash) {
      // The terrain is certain to exist here because its entity was found in the list just made
      // from the world.
      if (patch_terrain_mesh(gfx, mesh, *world.get<Terrain>(entity), found->second)) ++r.content_version;
      else stale.push_back(entity);
    }
  }
  if (!stale.empty()) {
    // One wait covers all stale meshes, whose buffers a frame in flight may still read.
    vkDeviceWaitIdle(gfx.device);
    for (ecs::Entity e : stale) {
      destroy_mesh(gfx, r.terrain_meshes.at(e).mesh);
      r.terrain_meshes.erase(e);
    }
    ++r.content_version;
  }
  for (const auto& [entity, hash] : listed) {
    // What is left is either new or was erased above because it could not be patched. A failed
    // upload leaves no entry, so it is tried again at the next call.
    if (r.terrain_meshes.contains(entity)) continue;
    auto terrain = world.get<Terrain>(entity);
    TerrainMesh built = build_terrain_mesh(*terrain);
    auto mesh = upload_mesh<TerrainVertex>(gfx, built.vertices, built.indices, "terrain");
    if (!mesh) {
      log()->error("terrain mesh: {}", mesh.error().chain());
      continue;
    }
    // The terrain is kept beside its mesh because patch_terrain_mesh needs the old heights and
    // look to compare with.
    r.terrain_meshes.emplace(entity, GpuTerrainMesh{hash, *mesh, *terrain});
    ++r.content_version;
  }
}

// Returns the set to its pool, then the buffer. Neither may be in use by the GPU, so the caller
// waits for the device first.
void free_grass(VulkanRenderer& r, const Gfx& gfx, GrassHeights& heights) {
  if (heights.set) vkFreeDescriptorSets(gfx.device, r.descriptor_pool, 1, &heights.set);
  destroy_buffer(gfx, heights.buffer);
}

Result<GrassHeights> make_grass_heights(VulkanRenderer& r, const Gfx& gfx, const Terrain& terrain, uint64_t hash) {
  std::span<const float> heights(terrain.heights);
  // first() requires at least resolution squared heights, which upload_grass_heights checks
  // beforehand. The size_t keeps the product from wrapping in 32 bits.
  auto buffer = create_buffer_with_data<float>(
      gfx, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, heights.first(size_t{terrain.resolution} * terrain.resolution),
      "grass heights");
  if (!buffer) return std::unexpected(buffer.error());
  VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  ai.descriptorPool = r.descriptor_pool;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &r.grass_set_layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  if (VkResult e = vkAllocateDescriptorSets(gfx.device, &ai, &set); e != VK_SUCCESS) {
    // No GrassHeights exists yet to own the buffer, so it has to be released here.
    destroy_buffer(gfx, *buffer);
    return std::unexpected(vk_error(e));
  }
  VkDescriptorBufferInfo info{buffer->handle, 0, buffer->size};
  VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  write.dstSet = set;
  write.dstBinding = 0;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  write.pBufferInfo = &info;
  vkUpdateDescriptorSets(gfx.device, 1, &write, 0, nullptr);
  return GrassHeights{hash, *buffer, set};
}

void upload_grass_heights(VulkanRenderer& r, const Gfx& gfx, const ecs::World& world) {
  // Keyed by terrain, so several patches of grass on one terrain share a single buffer and
  // descriptor set. Grass whose terrain is gone asks for nothing, and the old heights become
  // stale.
  std::map<ecs::Entity, uint64_t> wanted;
  if (auto grass = world.storage_ref<TerrainGrass>())
    for (const TerrainGrass& g : grass->values())
      if (auto terrain = world.get<Terrain>(g.terrain)) wanted[g.terrain] = gamesys::terrain::terrain_hash(*terrain);
  std::vector<ecs::Entity> stale;
  for (const auto& [entity, heights] : r.grass_heights) {
    auto found = wanted.find(entity);
    // Heights are never patched: any new hash means the buffer is freed and made again in the last
    // loop.
    if (found == wanted.end() || found->second != heights.hash) stale.push_back(entity);
  }
  if (!stale.empty()) {
    vkDeviceWaitIdle(gfx.device);
    for (ecs::Entity e : stale) {
      free_grass(r, gfx, r.grass_heights.at(e));
      r.grass_heights.erase(e);
    }
    ++r.content_version;
  }
  for (const auto& [entity, hash] : wanted) {
    if (r.grass_heights.contains(entity)) continue;
    auto terrain = world.get<Terrain>(entity);
    // A grid of one point has no cell to grow grass on, and a height list that is too short could
    // not fill the buffer.
    if (terrain->resolution <= 1 || terrain->heights.size() < size_t{terrain->resolution} * terrain->resolution)
      continue;
    auto heights = make_grass_heights(r, gfx, *terrain, hash);
    if (!heights) {
      log()->error("terrain grass heights: {}", heights.error().chain());
      continue;
    }
    r.grass_heights.emplace(entity, *heights);
    ++r.content_version;
  }
}

void upload_deformed(VulkanRenderer& r, const Gfx& gfx, const ecs::World& world) {
  // This counter is the clock for the retire queue and also for the model cache in upload_models.
  ++r.upload_count;
  std::vector<RetiredMesh> keep;
  for (RetiredMesh& retired : r.retired_meshes) {
    // Deformed meshes can change at every upload, so waiting for the device each time would stall
    // it. Replaced buffers are held for retire_uploads further uploads instead: one retired at
    // count 10 goes at the first upload whose count reaches 10 + retire_uploads.
    if (r.upload_count >= retired.retired_at + retire_uploads) destroy_mesh(gfx, retired.mesh.mesh);
    else keep.push_back(retired);
  }
  r.retired_meshes = std::move(keep);

  auto deformed = world.get_resource<draw::Deformed>();
  for (auto it = r.deformed_meshes.begin(); it != r.deformed_meshes.end();) {
    if (deformed && deformed->meshes.contains(it->first)) {
      ++it;
      continue;
    }
    // The mesh moves to the queue before its entry is erased, or its buffers would have no owner
    // left. erase returns the next position, so the loop does not step forward itself.
    r.retired_meshes.push_back({r.upload_count, it->second});
    it = r.deformed_meshes.erase(it);
    ++r.content_version;
  }
  // Comes after the loop above, so that removing the whole resource still retires all of its
  // meshes.
  if (!deformed) return;
  for (const auto& [entity, entry] : deformed->meshes) {
    auto held = r.deformed_meshes.find(entity);
    // An unchanged revision needs no work. An entry without vertices is passed over too, and a
    // mesh already held for it stays.
    if ((held != r.deformed_meshes.end() && held->second.version == entry.revision) || entry.vertices.empty()) continue;
    size_t n = entry.vertices.size();
    Result<GpuMesh> mesh = std::unexpected(Error("no mesh"));
    bool coloured = entry.colors.has_value();
    if (coloured) {
      // Only vertices that have a colour are uploaded, whole triangles only, and
      // the index list counts exactly those: a short colour list is never read past.
      n = std::min(n, entry.colors->size()) / 3 * 3;
      // Ten vertices with eight colours give n = 6, two whole triangles. Colours need the
      // terrain's vertex layout, which has room for them.
      std::vector<TerrainVertex> vertices(n);
      for (size_t i = 0; i < n; ++i) {
        const MeshVertex& v = entry.vertices[i];
        const Vec3& c = (*entry.colors)[i];
        vertices[i] = {{v.position[0], v.position[1], v.position[2]},
                       {v.normal[0], v.normal[1], v.normal[2]},
                       {v.uv[0], v.uv[1]},
                       {c.x, c.y, c.z}};
      }
      std::vector<uint32_t> indices(n);
      for (size_t i = 0; i < n; ++i) indices[i] = static_cast<uint32_t>(i);
      mesh = upload_mesh<TerrainVertex>(gfx, vertices, indices, "deformed");
    } else {
      // The vertices are already listed triangle by triangle, so the indices simply count up; they
      // exist because a GpuMesh is made of both buffers.
      std::vector<uint32_t> indices(n);
      for (size_t i = 0; i < n; ++i) indices[i] = static_cast<uint32_t>(i);
      mesh = upload_mesh<MeshVertex>(gfx, entry.vertices, indices, "deformed");
    }
    if (!mesh) {
      log()->error("deformed mesh: {}", mesh.error().chain());
      // The old mesh and its revision stay in place, so it goes on being available and the upload
      // is tried again next time.
      continue;
    }
    if (held != r.deformed_meshes.end()) {
      // A frame in flight may still draw the old buffers, so they are queued and not destroyed.
      r.retired_meshes.push_back({r.upload_count, held->second});
      // The coloured flag is stored with the mesh because the two kinds have different vertex
      // layouts and must be told apart when drawn.
      held->second = GpuDeformedMesh{*mesh, entry.revision, coloured};
    } else {
      r.deformed_meshes.emplace(entity, GpuDeformedMesh{*mesh, entry.revision, coloured});
    }
    ++r.content_version;
  }
}

}  // namespace

// upload_deformed raises the upload count by which upload_models ages its cache, so this should
// run once for each upload.
void upload_world_meshes(VulkanRenderer& r, const Gfx& gfx, const ecs::World& world) {
  upload_terrains(r, gfx, world);
  upload_grass_heights(r, gfx, world);
  upload_deformed(r, gfx, world);
}

void upload_models(VulkanRenderer& r, const Gfx& gfx, ecs::World& world, const resource::Resources& res) {
  // Entries not named for four uploads are dropped; by then no frame in flight
  // reads their buffers, so no device wait is needed.
  if (const WorldUploadKey key{&world, world.component_changes(), world.entity_count(), 0}; r.model_paths_key != key) {
    // Walking the world for model paths is repeated only when the key differs, that is when the
    // world, its change count or its entity count is another than last time.
    r.model_paths = model_asset_paths(world);
    r.model_paths_key = key;
  }
  // Does the loading and ageing on the processor side and reports what was dropped, loaded or
  // failed; the loops below make the GPU buffers follow.
  ModelCacheChanges changes = refresh_model_cache(r.model_cache, res, r.model_paths, r.upload_count);
  if (!changes.dropped.empty() || !changes.loaded.empty()) ++r.content_version;
  // Dropped keys are handled before loaded ones: emplace does not replace an existing entry, so a
  // key found in both lists would otherwise keep its old mesh and lose the new one's buffers.
  for (const std::string& key : changes.dropped) {
    // A model that failed to load or upload has a cache entry but no mesh, so finding nothing is
    // normal.
    if (auto mesh = r.model_meshes.find(key); mesh != r.model_meshes.end()) {
      destroy_mesh(gfx, mesh->second);
      r.model_meshes.erase(mesh);
    }
    note_model_dropped(r, key);
  }
  for (const auto& [key, error] : changes.failed) report_to_console(world, context_naming(error, key, key).chain());
  for (const std::string& key : changes.loaded) {
    CachedModel& entry = r.model_cache.entries.at(key);
    auto mesh = upload_mesh<MeshVertex>(gfx, entry.model.vertices, entry.model.indices, "imported mesh");
    if (mesh) {
      r.model_meshes.emplace(key, *mesh);
      note_model_uploaded(r, key, entry.model.vertices);
      continue;
    }
    // Kept as a failed entry, so it is not loaded again while it stays named.
    report_to_console(world, fmt::format("{}: {}", entry.name, mesh.error().chain()));
    entry.model = LoadedModel{};
  }
}

// Does not wait for the device itself, so the GPU must have finished with all these buffers before
// the call.
void release_world_meshes(VulkanRenderer& r, const Gfx& gfx) {
  for (auto& [e, mesh] : r.terrain_meshes) destroy_mesh(gfx, mesh.mesh);
  r.terrain_meshes.clear();
  // Only the buffers are released one by one; the descriptor sets go when their pool is reset or
  // destroyed.
  for (auto& [e, heights] : r.grass_heights) destroy_buffer(gfx, heights.buffer);
  r.grass_heights.clear();
  for (auto& [e, mesh] : r.deformed_meshes) destroy_mesh(gfx, mesh.mesh);
  r.deformed_meshes.clear();
  // The queue still owns buffers whose waiting time is not over, and they would leak if it were
  // just cleared.
  for (RetiredMesh& retired : r.retired_meshes) destroy_mesh(gfx, retired.mesh.mesh);
  r.retired_meshes.clear();
  for (auto& [path, mesh] : r.model_meshes) destroy_mesh(gfx, mesh);
  r.model_meshes.clear();
  if (r.volume_shadows) r.volume_shadows->model_boxes.clear();
  // Cleared along with model_meshes, so that the cache does not claim models whose buffers are
  // gone.
  r.model_cache.entries.clear();
}

std::vector<std::string> collect_wanted_textures(const VulkanRenderer& r, const ecs::World& world,
                                                 const resource::Resources& res) {
  // The model cache is passed in so that imported models can add the textures they name, which
  // makes the answer depend on what upload_models has loaded so far.
  return scene_texture_paths(world, &r.model_cache, &res);
}

// Paths come in storage order, and a shader used by several patches of grass appears once for each
// of them.
std::vector<std::string> extra_material_paths(const ecs::World& world) {
  std::vector<std::string> paths;
  if (auto grass = world.storage_ref<TerrainGrass>())
    for (const TerrainGrass& g : grass->values())
      if (!g.shader.empty()) paths.push_back(g.shader);
  return paths;
}

}  // namespace zub::render
