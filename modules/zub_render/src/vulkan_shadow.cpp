// Stencil shadow volumes, the renderer's side: which lights use them, the module
// state and its depth-prepass pipelines, one caster job per shadow-casting mesh,
// and the prepass that draws the scene's depth for the volume pass.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "draw_lists.hpp"
#include "frame_internal.hpp"
#include "volume_shadows.hpp"
#include "zub/core/app.hpp"
#include "zub/core/matrix.hpp"
#include "zub/core/log.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/graphics/pipeline.hpp"
#include "zub/render/draw/shadow_casters.hpp"
#include "zub/render/shapes.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/render/terrain_mesh.hpp"
#include "zub/render/effects.hpp"
#include "zub/gamesys/components/terrain.hpp"

namespace zub::render {

using namespace zub::graphics;

static_assert(shadow::view_target_sets >= views_per_frame, "every view of a frame keeps its shadow-volume targets");

namespace {

auto log() { return zub::log::get("zub_render::vulkan::volume_shadow"); }

// A stable 64-bit mix for the mesh and geometry keys of one run.
struct KeyHasher {
  uint64_t h = 0xcbf29ce484222325ull;
  KeyHasher& add(const void* data, size_t size) {
    const auto* b = static_cast<const uint8_t*>(data);
    // Each byte is mixed in before the multiply, so the order of the adds is part of the key.
    for (size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    return *this;
  }
  // Hashes the raw bytes of the value, so it suits plain values without padding. A type that
  // points to its data would be hashed by address.
  template <class T>
  KeyHasher& add(const T& v) {
    return add(&v, sizeof(T));
  }
  // The length follows the text, so "ab" then "c" gives other input than "a" then "bc".
  KeyHasher& add_text(std::string_view s) { return add(s.data(), s.size()).add(s.size()); }
  // The leading byte keeps a missing value apart from a zero: none adds a single 0 byte, while 0
  // adds a 1 and then four zero bytes.
  KeyHasher& add_optional(std::optional<uint32_t> v) {
    add(uint8_t{v.has_value()});
    if (v) add(*v);
    return *this;
  }
};

float largest_channel(Vec3 c) { return std::max({c.x, c.y, c.z}); }

// Picks the lights that ask for volume shadows and give off some light, in list order. Brightness
// is the strongest channel, so a colour of (0.2, 0.9, 0.4) counts as 0.9.
std::vector<shadow::VolumeLight> volume_lights_of(const std::vector<lights::SceneLight>& list) {
  std::vector<shadow::VolumeLight> out;
  std::optional<size_t> main = main_light_index(list);
  for (size_t i = 0; i < list.size(); ++i) {
    const lights::SceneLight& l = list[i];
    // Written as not greater than zero, so that a NaN brightness is dropped along with black.
    if (l.shadow_mode != lights::ShadowMode::Volume || !(largest_channel(l.color) > 0)) continue;
    shadow::VolumeLight v;
    v.entity = l.entity;
    v.brightness = largest_channel(l.color);
    v.position = l.position;
    v.direction = l.direction;
    v.range = l.range;
    v.cone_angle = l.cone_angle;
    // The cast needs both enums to number their kinds alike; a kind added to one must be added to
    // the other at the same place.
    v.kind = static_cast<shadow::VolumeLightKind>(l.kind);
    v.shadow = l.shadow;
    // The main index counts in the full list, not in out, so it is compared with i. A light that
    // is not directional is not marked, even if its index matches.
    v.main_light = l.kind == gamesys::LightKind::Directional && main && *main == i;
    out.push_back(v);
  }
  return out;
}

// Builds five pipelines from one description that is changed step by step, so the order matters:
// each one inherits the settings made before it. Either all five are returned, or those already
// made are destroyed and the error is returned.
Result<DepthPipelines> create_prepass_pipelines(const VulkanRenderer& r, const Gfx& gfx, VkFormat depth_format) {
  PipelineDesc desc;
  desc.vertex_layout = mesh_vertex_layout();
  // The volumes are drawn in the same rendering, into the stencil of this image.
  desc.depth_format = desc.stencil_format = depth_format;
  desc.vertex_module = r.builtin_module;
  desc.vertex_entry = "vs_mesh";
  desc.fragment_entry = "fs_volume_prepass";
  desc.layout = r.pipeline_layout;
  desc.color_format = VK_FORMAT_R8G8B8A8_UNORM;
  // The mask starts lit everywhere; the depth is all this pass gives.
  desc.color_write_mask = 0;
  desc.depth_test = desc.depth_write = true;
  DepthPipelines made;
  auto destroy_made = [&] {
    // Members not made yet are null and are skipped, so this can run after any failed step.
    for (VkPipeline p : made.all())
      if (p) vkDestroyPipeline(gfx.device, p, nullptr);
  };
  auto mesh = create_graphics_pipeline(gfx.device, desc, r.builtin_module);
  if (!mesh) return std::unexpected(mesh.error());
  made.mesh = *mesh;
  desc.vertex_entry = "vs_instanced";
  auto instanced = create_graphics_pipeline(gfx.device, desc, r.builtin_module, &instance_vertex_layout());
  if (!instanced) {
    destroy_made();
    return std::unexpected(instanced.error());
  }
  made.instanced = *instanced;
  // The copy is taken before the terrain changes below, so it keeps the mesh vertex layout.
  // Without a fragment entry it writes depth alone, and back faces are culled.
  PipelineDesc plain = desc;
  plain.fragment_entry = nullptr;
  plain.cull_mode = VK_CULL_MODE_BACK_BIT;
  plain.vertex_entry = "vs_depth_mesh";
  auto plain_mesh = create_graphics_pipeline(gfx.device, plain, VK_NULL_HANDLE);
  if (!plain_mesh) {
    destroy_made();
    return std::unexpected(plain_mesh.error());
  }
  made.plain_mesh = *plain_mesh;
  plain.vertex_entry = "vs_depth_instanced";
  auto plain_instanced = create_graphics_pipeline(gfx.device, plain, VK_NULL_HANDLE, &instance_vertex_layout());
  if (!plain_instanced) {
    destroy_made();
    return std::unexpected(plain_instanced.error());
  }
  made.plain_instanced = *plain_instanced;
  desc.vertex_layout = terrain_vertex_layout();
  desc.vertex_entry = "vs_terrain";
  desc.fragment_entry = "fs_volume_prepass_terrain";
  desc.cull_mode = VK_CULL_MODE_BACK_BIT;
  // The front face becomes dynamic state, so it has to be set on the command buffer before the
  // terrain is drawn.
  desc.dynamic_front_face = true;
  auto terrain = create_graphics_pipeline(gfx.device, desc, r.builtin_module);
  if (!terrain) {
    destroy_made();
    return std::unexpected(terrain.error());
  }
  made.terrain = *terrain;
  return made;
}

// Pixel bounds of a local box under `view_proj`, padded, of its part in front of
// the camera plane; nothing when no part of it can be seen.
std::optional<std::array<int64_t, 4>> box_on_screen(const Mat4& view_proj, const Mat4& model, Vec3 lo, Vec3 hi,
                                                    uint32_t width, uint32_t height) {
  // Wholly beyond one plane of the view, with room for the device's rounding: nothing
  // of the box is seen.
  if (box_outside_view(view_proj, model, lo, hi)) return std::nullopt;
  const std::array<Vec4, 8> clip = box_clip_corners(view_proj * model, lo, hi);
  // The box cut at a plane just in front of the camera: its corners there and the
  // points where its edges cross that plane bound its picture.
  constexpr float front = 1e-5f;
  // The range starts inside out, so the first point added sets all four bounds.
  float min_x = 1, min_y = 1, max_x = -1, max_y = -1;
  bool any = false;
  auto add = [&](const Vec4& c) {
    // Clamping keeps a point far outside the view from stretching the box past the edge of the
    // target.
    const float x = std::clamp(c.x / c.w, -1.0f, 1.0f), y = std::clamp(c.y / c.w, -1.0f, 1.0f);
    min_x = std::min(min_x, x), max_x = std::max(max_x, x);
    min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    any = true;
  };
  // The bits of a corner's number stand for the three axes, so a | bit is its neighbour along one
  // axis. Skipping b == a visits each of the twelve edges once: corner 1 leads to corners 3 and 5.
  // This relies on box_clip_corners numbering its corners that way.
  for (int a = 0; a < 8; ++a) {
    // A corner that is not finite cannot be measured, so the whole target is taken, which can only
    // be too large.
    if (!is_finite(Vec3{clip[a].x, clip[a].y, clip[a].w})) return std::array<int64_t, 4>{0, 0, width, height};
    if (clip[a].w >= front) add(clip[a]);
    for (int bit = 1; bit < 8; bit <<= 1) {
      const int b = a | bit;
      // An edge with both ends on the same side does not cross the plane and adds no point.
      if (b == a || (clip[a].w >= front) == (clip[b].w >= front)) continue;
      // The fraction along the edge at which w equals front. With w of -1 at one end and 3 at the
      // other, t is about 0.25. The ends lie on different sides, so the divisor is not zero.
      const float t = (front - clip[a].w) / (clip[b].w - clip[a].w);
      add({clip[a].x + (clip[b].x - clip[a].x) * t, clip[a].y + (clip[b].y - clip[a].y) * t, 0, front});
    }
  }
  if (!any) return std::nullopt;
  // Two pixels of margin against rounding in the rasteriser.
  auto px = [](float v, uint32_t size) { return (v * 0.5f + 0.5f) * float(size); };
  // On a target 800 wide, x from -0.5 to 0.5 gives pixels 200 to 600, padded to 198 and 602. The
  // result may reach past the target by the margin, so receiver_area clamps it.
  return std::array<int64_t, 4>{static_cast<int64_t>(std::floor(px(min_x, width))) - 2,
                                static_cast<int64_t>(std::floor(px(min_y, height))) - 2,
                                static_cast<int64_t>(std::ceil(px(max_x, width))) + 2,
                                static_cast<int64_t>(std::ceil(px(max_y, height))) + 2};
}

// Frees the module's state but keeps the prepass pipelines. It does not wait for the device, so
// the caller has to when frames may still be using the state.
void release_state(VolumeShadowPass& pass, const Gfx& gfx) {
  if (pass.state) shadow::destroy_shadow_volumes(*pass.state, gfx);
  pass.state.reset();
}

}  // namespace

// Runs before the frame's views are recorded and leaves in the pass the lights and caster jobs
// that record_volume_shadows hands to the module. When it returns early the jobs are empty or no
// state exists, and the views are then drawn without volume shadows.
void prepare_volume_shadows(VulkanRenderer& r, const Gfx& gfx, ecs::World& world,
                            const resource::Resources* resources) {
  if (!r.volume_shadows) r.volume_shadows = std::make_shared<VolumeShadowPass>();
  VolumeShadowPass& pass = *r.volume_shadows;
  pass.jobs.clear();
  pass.lights = volume_lights_of(frame_light_list(world));
  // A failed setup sets unavailable, and nothing here clears it, so the failure is reported once
  // and not on each frame.
  if (pass.lights.empty() || pass.unavailable) return;

  const gamesys::shadow::ShadowSettings settings = gamesys::find_scene_shadow_settings(world);
  const uint32_t budget = shadow::clamped_vertex_budget(settings.vertex_budget);
  // The clamped budget is compared, so two settings that clamp to the same figure share one state.
  if (!pass.state || pass.state->vertex_budget != budget) {
    if (pass.state) {
      // Earlier frames may still use the buffers and images of the old state.
      vkDeviceWaitIdle(gfx.device);
      release_state(pass, gfx);
    }
    auto made = shadow::create_shadow_volumes(gfx, settings);
    if (!made) {
      report_to_console(world, "Volumetric shadows unavailable on this GPU: " + made.error().chain());
      pass.unavailable = true;
      return;
    }
    pass.state = std::move(*made);
  }
  // The pipelines are kept when the state is rebuilt for a new budget, so each state must use the
  // same depth-stencil format.
  if (!pass.prepass) {
    auto made = create_prepass_pipelines(r, gfx, pass.state->depth_stencil_format);
    if (!made) {
      log()->error("shadow volume prepass: {}", made.error().chain());
      // A state without its prepass cannot be used, so it is given up as well.
      release_state(pass, gfx);
      pass.unavailable = true;
      return;
    }
    pass.prepass = *made;
  }

  ShadowCasters casters = gather_shadow_casters(world, &r.model_cache, resources);
  // Casters left out for their material are only counted here; shadow_volume_report adds them to
  // its figures.
  pass.skips = {casters.fallback_transparent, casters.fallback_alpha_tested};
  shadow::ShadowVolumes& state = *pass.state;
  auto deformed = world.get_resource<draw::Deformed>();
  std::map<uint64_t, uint64_t> deformed_keys;
  struct AssetMesh {
    const GpuMesh* mesh = nullptr;  // none: the file is not loaded or uploaded
    const LoadedModel* model = nullptr;
    KeyHasher key;  // the mesh key's start, before the caster's own range
  };
  // The keys are views, so the path text they point at must outlive this map.
  std::unordered_map<std::string_view, AssetMesh> assets;
  for (const ModelCaster& c : casters.models) {
    const GpuMesh* mesh = nullptr;
    const draw::DeformedMesh* deformed_mesh = nullptr;
    uint32_t first_index = c.first_index;
    std::optional<uint32_t> index_count = c.index_count;
    uint64_t mesh_key = 0;
    uint64_t model_buffer = 0;
    // Fills in positions and indices on demand. It is called only when the geometry is not cached,
    // so an unchanged mesh is not copied on each frame.
    std::function<void(std::vector<Vec3>&, std::vector<uint32_t>&)> source;
    if (c.mesh.kind == MeshKey::Kind::Shape) {
      auto found = r.shape_meshes.find(static_cast<uint8_t>(c.mesh.shape));
      if (found == r.shape_meshes.end()) continue;
      mesh = &found->second;
      // The leading text keeps the kinds of mesh apart, so a built-in shape and an imported file
      // do not share a key by having equal numbers.
      mesh_key = KeyHasher{}
                     .add_text("builtin")
                     .add(static_cast<uint8_t>(c.mesh.shape))
                     .add(c.first_index)
                     .add_optional(c.index_count)
                     .h;
      source = [&](std::vector<Vec3>& positions, std::vector<uint32_t>& indices) {
        ShapeMesh shape = shape_mesh(c.mesh.shape);
        for (const MeshVertex& v : shape.vertices) positions.push_back({v.position[0], v.position[1], v.position[2]});
        indices = std::move(shape.indices);
      };
    } else if (c.mesh.kind == MeshKey::Kind::Asset) {
      if (!resources) continue;
      // Many casters draw one file: its path is resolved and looked up once a frame.
      auto [known, fresh] = assets.try_emplace(c.mesh.asset);
      AssetMesh& asset = known->second;
      // A failed lookup stays in the map with a null mesh, so other casters of the same file skip
      // it without searching again.
      if (fresh)
        if (auto key = model_cache_key(r.model_cache, *resources, c.mesh.asset)) {
          auto found = r.model_meshes.find(*key);
          asset.model = find_cached_model(r.model_cache, *resources, c.mesh.asset);
          if (found != r.model_meshes.end() && asset.model) {
            asset.mesh = &found->second;
            asset.key = KeyHasher{}.add_text("imported").add_text(*key);
          }
        }
      if (!asset.mesh) continue;
      mesh = asset.mesh;
      const LoadedModel* model = asset.model;
      // The buffer handle goes into the key, so a file uploaded again into another buffer does not
      // find the geometry of its old contents.
      model_buffer = reinterpret_cast<uint64_t>(mesh->vertex_buffer.handle);
      mesh_key = KeyHasher{asset.key}.add(c.first_index).add_optional(c.index_count).add(model_buffer).h;
      source = [model](std::vector<Vec3>& positions, std::vector<uint32_t>& indices) {
        for (const ModelVertex& v : model->vertices) positions.push_back({v.position[0], v.position[1], v.position[2]});
        indices = model->indices;
      };
    } else if (c.mesh.kind == MeshKey::Kind::Deformed) {
      if (!deformed) continue;
      auto gpu = r.deformed_meshes.find(c.mesh.entity);
      auto cpu = deformed->meshes.find(c.mesh.entity);
      if (gpu == r.deformed_meshes.end() || cpu == deformed->meshes.end()) continue;
      // The GPU copy may hold fewer vertices than the processor's (a short colour
      // list uploads only the coloured triangles): the caster takes what was uploaded.
      if (gpu->second.version != cpu->second.revision) continue;
      mesh = &gpu->second.mesh;
      deformed_mesh = &cpu->second;
      const uint32_t uploaded =
          static_cast<uint32_t>(std::min<size_t>(mesh->vertex_count, deformed_mesh->vertices.size()));
      // The range is cut to the uploaded vertices, as the main pass cuts its draw.
      first_index = std::min(first_index, uploaded);
      // With 90 uploaded vertices and first_index 60, a count of 60 is cut to 30, and a missing
      // count also becomes 30. A start beyond the end was moved to 90 above, which leaves 0.
      index_count = std::min(index_count.value_or(uploaded), uploaded - first_index);
      mesh_key = KeyHasher{}
                     .add_text("deformed")
                     .add(c.mesh.entity)
                     .add(gpu->second.version)
                     .add(uploaded)
                     .add(first_index)
                     .add_optional(index_count)
                     .h;
      // This key leaves out the version and uses the range before it is cut, so it names the same
      // part of the mesh from one frame to the next.
      const uint64_t part =
          KeyHasher{}.add(c.mesh.entity).add(c.first_index).add_optional(c.index_count).h;
      // When a part's mesh key has changed since last frame, its old geometry is dropped at once;
      // otherwise a moving mesh would add an entry with each new version.
      if (auto last = pass.deformed_keys.find(part); last != pass.deformed_keys.end() && last->second != mesh_key)
        shadow::drop_caster_geometry(state, last->second);
      deformed_keys[part] = mesh_key;
      // A plain triangle list: the sequence first, first + 1, ... over the uploaded vertices.
      source = [deformed_mesh, uploaded](std::vector<Vec3>& positions, std::vector<uint32_t>& indices) {
        for (uint32_t i = 0; i < uploaded; ++i) {
          const ModelVertex& v = deformed_mesh->vertices[i];
          positions.push_back({v.position[0], v.position[1], v.position[2]});
        }
        indices.resize(positions.size());
        for (uint32_t i = 0; i < indices.size(); ++i) indices[i] = i;
      };
    } else {
      continue;
    }
    shadow::CasterGeometry geometry;
    if (auto cached = state.caster_geometry.find(mesh_key); cached != state.caster_geometry.end()) {
      // The key is enough for cached geometry, so the arrays are empty and the range is not used.
      geometry = shadow::prepare_caster_geometry(state, gfx, mesh_key, {}, {}, 0, std::nullopt);
    } else {
      std::vector<Vec3> positions;
      std::vector<uint32_t> indices;
      source(positions, indices);
      geometry =
          shadow::prepare_caster_geometry(state, gfx, mesh_key, positions, indices, first_index, index_count);
    }
    if (geometry.state == shadow::CasterState::Unusable) continue;
    shadow::VolumeCasterJob job;
    job.world = c.world;
    job.entity = c.entity;
    job.mesh_key = mesh_key;
    // Tells apart what mesh_key does not cover, such as the variant. model_buffer stays 0 for
    // shapes and deformed meshes, whose vertex buffer still enters through the second handle.
    job.geometry_key =
        KeyHasher{}.add(c.variant).add(model_buffer).add(reinterpret_cast<uint64_t>(mesh->vertex_buffer.handle)).h;
    job.bounds_min = geometry.bounds_min;
    job.bounds_max = geometry.bounds_max;
    job.triangle_count = geometry.triangle_count;
    job.edge_count = geometry.edge_count;
    job.layers = c.layers;
    job.closed = geometry.state == shadow::CasterState::Closed;
    job.double_sided = c.double_sided;
    job.animated = c.dynamic;
    pass.jobs.push_back(job);
  }
  // Replacing the whole map forgets the parts that did not cast this frame.
  pass.deformed_keys = std::move(deformed_keys);
  // Terrains cast from a decimated grid at the finest step the volume lights ask for.
  uint32_t step = 4;
  // One grid serves all the lights, so the most demanding light decides. A Low and a Medium light
  // together give step 2; a quality above Medium gives 1.
  for (const shadow::VolumeLight& l : pass.lights)
    step = std::min(step, l.shadow.quality == gamesys::ShadowQuality::Low
                              ? 4u
                              : (l.shadow.quality == gamesys::ShadowQuality::Medium ? 2u : 1u));
  for (const TerrainCaster& c : casters.terrains) {
    auto found = r.terrain_meshes.find(c.entity);
    if (found == r.terrain_meshes.end()) continue;
    auto terrain = world.get<gamesys::terrain::Terrain>(c.entity);
    if (!terrain) continue;
    const GpuTerrainMesh& mesh = found->second;
    // The step and the terrain's hash are both in the key, so an edited terrain or a new quality
    // gets its own geometry.
    const uint64_t mesh_key = KeyHasher{}.add_text("terrain").add(c.entity).add(mesh.hash).add(step).h;
    shadow::CasterGeometry geometry;
    if (state.caster_geometry.contains(mesh_key)) {
      geometry = shadow::prepare_caster_geometry(state, gfx, mesh_key, {}, {}, 0, std::nullopt);
    } else {
      // The processor's copy of the grid is built only when the geometry is missing from the
      // cache.
      TerrainMesh cpu = build_terrain_mesh(*terrain);
      std::vector<Vec3> positions;
      positions.reserve(cpu.vertices.size());
      for (const TerrainVertex& v : cpu.vertices) positions.push_back({v.position[0], v.position[1], v.position[2]});
      // Only the triangles get coarser. Their indices refer to the full vertex grid, so all the
      // positions are passed along.
      std::vector<uint32_t> indices = shadow::grid_triangles(terrain->resolution, step);
      geometry = shadow::prepare_caster_geometry(state, gfx, mesh_key, positions, indices, 0, std::nullopt);
    }
    if (geometry.state == shadow::CasterState::Unusable) continue;
    shadow::VolumeCasterJob job;
    job.world = c.world;
    job.entity = c.entity;
    job.mesh_key = mesh_key;
    job.geometry_key = KeyHasher{}.add(mesh.hash).add(reinterpret_cast<uint64_t>(mesh.mesh.vertex_buffer.handle)).h;
    job.bounds_min = geometry.bounds_min;
    job.bounds_max = geometry.bounds_max;
    job.triangle_count = geometry.triangle_count;
    job.edge_count = geometry.edge_count;
    job.layers = c.layers;
    job.closed = geometry.state == shadow::CasterState::Closed;
    pass.jobs.push_back(job);
  }
  // Trimming comes last, after both loops have asked the cache for the geometry this frame's jobs
  // use.
  shadow::trim_shadow_caches(state, gfx);
}

// The pass is created even when no light uses volumes, so that the box of a model uploaded early
// is there once such a light appears. A second upload under the same key replaces the box.
void note_model_uploaded(VulkanRenderer& r, const std::string& key, std::span<const ModelVertex> vertices) {
  if (!r.volume_shadows) r.volume_shadows = std::make_shared<VolumeShadowPass>();
  r.volume_shadows->model_boxes.insert_or_assign(key, vertex_bounds(vertices));
}

void note_model_dropped(VulkanRenderer& r, const std::string& key) {
  if (!r.volume_shadows) return;
  if (auto found = r.volume_shadows->model_boxes.find(key); found != r.volume_shadows->model_boxes.end())
    r.volume_shadows->model_boxes.erase(found);
}

// Finds the part of the target that the drawn items can cover. No value means that it cannot be
// told and the whole view must be assumed; a rectangle of zero size means that nothing is seen.
// box is written only when all items could be measured, and then holds the world bounds of the
// visible ones, or nothing if there are none.
std::optional<shadow::ScissorRect> receiver_area(const DrawLists& lists, const ecs::World& world,
                                                 const Mat4& view_proj, uint32_t width, uint32_t height,
                                                 const VulkanRenderer* models, std::optional<std::array<Vec3, 2>>* box) {
  // Terrain and grass have no box here, so a single one makes the area unknown.
  if (!lists.terrain.empty()) return std::nullopt;
  if (auto grass = world.storage_ref<TerrainGrass>(); grass && grass->len() > 0) return std::nullopt;
  // The box of the model file an item draws; items of one file come in runs, so the
  // last path's box is kept.
  std::optional<PathName> last_asset;
  std::optional<ModelBox> last_box;
  auto model_box = [&](PathName asset) -> std::optional<ModelBox> {
    // A file without a known box is remembered as well, so a run of its items does not repeat the
    // lookup.
    if (last_asset == asset) return last_box;
    last_asset = asset;
    last_box.reset();
    if (!models || !models->upload_resources || !models->volume_shadows) return last_box;
    auto key = model_cache_key(models->model_cache, *models->upload_resources, asset);
    if (!key) return last_box;
    const auto& boxes = models->volume_shadows->model_boxes;
    if (auto found = boxes.find(*key); found != boxes.end()) last_box = found->second;
    return last_box;
  };
  // The bounds start inside out: if no item is visible, x1 stays at 0 and the test at the end
  // returns the empty rectangle.
  int64_t x0 = int64_t{width}, y0 = int64_t{height}, x1 = 0, y1 = 0;
  std::optional<std::array<Vec3, 2>> world_box;
  for (const auto* list : {&lists.opaque, &lists.blended})
    for (const DrawItem& item : *list) {
      // Other meshes, billboards and material shaders may shade pixels a box does not tell.
      if (!item.fragment_shader.empty()) return std::nullopt;
      Vec3 lo, hi;
      if (const ShapeBounds* bounds = builtin_shape_bounds(item)) {
        lo = bounds->lo, hi = bounds->hi;
      } else if (item.kind == DrawKind::Model && item.mesh.kind == MeshKey::Kind::Asset) {
        const std::optional<ModelBox> box = model_box(item.mesh.asset);
        // One item of unknown size could cover any pixel, so the search ends here. Skipping the
        // item would make the area too small.
        if (!box) return std::nullopt;
        lo = (*box)[0], hi = (*box)[1];
      } else {
        return std::nullopt;
      }
      auto rect = box_on_screen(view_proj, item.instance.model, lo, hi, width, height);
      if (!rect) continue;
      x0 = std::min(x0, (*rect)[0]), y0 = std::min(y0, (*rect)[1]);
      x1 = std::max(x1, (*rect)[2]), y1 = std::max(y1, (*rect)[3]);
      if (!box) continue;
      // With the model matrix alone, the corners come out in world space. This needs a matrix that
      // leaves w at 1, as w is not divided out.
      for (const Vec4& corner : box_clip_corners(item.instance.model, lo, hi)) {
        const Vec3 p{corner.x, corner.y, corner.z};
        if (!world_box) world_box = std::array<Vec3, 2>{p, p};
        Vec3& a = (*world_box)[0];
        Vec3& b = (*world_box)[1];
        a = {std::min(a.x, p.x), std::min(a.y, p.y), std::min(a.z, p.z)};
        b = {std::max(b.x, p.x), std::max(b.y, p.y), std::max(b.z, p.z)};
      }
    }
  if (box) *box = world_box;
  // The margin may reach past the target, and a scissor must not start below zero. Pixels 198 to
  // 602 become an offset of 198 and a width of 404.
  x0 = std::max<int64_t>(x0, 0), y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, width), y1 = std::min<int64_t>(y1, height);
  if (x1 <= x0 || y1 <= y0) return shadow::ScissorRect{0, 0, 0, 0};
  return shadow::ScissorRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<uint32_t>(x1 - x0),
                             static_cast<uint32_t>(y1 - y0)};
}

// An empty optional means that this view has no volume shadows, which is not an error. When there
// is work to do, the draws left in depth can be passed on to later passes.
Result<std::optional<shadow::ShadowVolumeResult>> record_volume_shadows(VulkanRenderer& r, const Gfx& gfx,
                                                                        VkCommandBuffer cmd, uint32_t slot,
                                                                        const FrameTarget& target,
                                                                        const SceneView& view, const ecs::World& world,
                                                                        std::optional<DepthDraws>& depth) {
  // The upload prepared the lights and casters; the first view of a frame starts the
  // module's frame, lit or not, so that the module tells this frame's views from the last.
  if (!r.volume_shadows) return std::optional<shadow::ShadowVolumeResult>{};
  VolumeShadowPass& pass = *r.volume_shadows;
  // Counted on the frame's first view only, so that all its views share one number. It must come
  // before the early return below, or a first view without lighting would leave the number
  // unchanged.
  if (r.renders_this_frame == 1) ++pass.frame_number;
  if (!view.lighting || !pass.state || !pass.prepass || pass.lights.empty()) return std::optional<shadow::ShadowVolumeResult>{};

  shadow::ShadowCamera camera{view.view, view.projection, view.camera_position, target.width, target.height,
                              pass.frame_number};
  // The prepass blocks start after the first sixteen of 1024 bytes, which draw_scene uses for its
  // own slots. Slot 2 gives 18432, so the two passes of a view do not overwrite each other's
  // uniforms as long as slot stays below 16.
  const uint32_t offset = 16384 + slot * 1024;
  auto draws = depth_draws(r, gfx, slot, world, view, depth);
  if (!draws) return std::unexpected(draws.error());
  camera.receivers = receiver_area((*draws)->lists, world, view.projection * view.view, target.width, target.height,
                                   &r, &camera.receiver_box);
  Frame frame = frame_lights(world, view);
  const DepthPipelines pipelines = *pass.prepass;
  // The prepass pipelines clamp no depth either: what lies outside the view it draws
  // with is left out, as for the shadow map.
  std::optional<Error> failure;
  // The module calls this back inside its own rendering, with the matrix it wants the depth drawn
  // with.
  auto prepass = [&](VkCommandBuffer c, const Mat4& view_proj) -> uint32_t {
    auto in_view = depth_batches_in_view(r, gfx, r.prepass_instances[slot], (*draws)->batches, view_proj);
    if (!in_view) {
      failure = in_view.error();
      return 0;
    }
    // The culling above, these uniforms and the module's volumes must use the same matrix, or the
    // depth would not line up with the volumes tested against it.
    frame.view_proj = view_proj;
    write_frame_uniforms(r, offset, frame);
    vkCmdBindDescriptorSets(c, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 0, 1, &r.frame_set, 1, &offset);
    vkCmdBindDescriptorSets(c, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 1, 1, &r.white_set, 0, nullptr);
    return record_depth_items(r, c, in_view->batches, in_view->instance_buffer, (*draws)->lists.terrain, pipelines);
  };
  auto recorded = shadow::record_shadow_volumes(*pass.state, gfx, cmd, camera, pass.lights, pass.jobs,
                                                gamesys::find_scene_shadow_settings(world), prepass);
  // Checked before the module's own result, which may look like a success even though the prepass
  // drew nothing.
  if (failure) return std::unexpected(std::move(*failure));
  return recorded;
}

void draw_volume_debug(VulkanRenderer& r, const Gfx& gfx, VkCommandBuffer cmd, uint32_t color_format,
                       const SceneView& view) {
  if (!r.volume_shadows || !r.volume_shadows->state || !r.volume_shadows->state->debug_view.requested) return;
  shadow::ShadowVolumes& state = *r.volume_shadows->state;
  const auto format = static_cast<VkFormat>(color_format);
  // These pipelines run inside the main scene pass, so their colour format, depth format and
  // sample count must match its attachments. A failure is logged and only costs the debug picture.
  if (auto made = shadow::prepare_debug_pipelines(state, gfx, format, VK_FORMAT_D32_SFLOAT, r.sample_count); !made) {
    log()->error("shadow debug pipelines: {}", made.error().chain());
    return;
  }
  shadow::record_debug_views(state, gfx, cmd, format, r.sample_count, view.projection * view.view);
}

std::optional<shadow::ShadowVolumeStats> shadow_volume_report(const VulkanRenderer& r) {
  if (!r.volume_shadows || !r.volume_shadows->state) return std::nullopt;
  const VolumeShadowPass& pass = *r.volume_shadows;
  // Figures left from an earlier frame describe a view that is no longer drawn.
  if (pass.lights.empty() || pass.state->last_frame_number != pass.frame_number) return std::nullopt;
  // Works on a copy, so the skipped casters added below are not counted again on the next call.
  shadow::ShadowVolumeStats stats = pass.state->stats;
  if (stats.lights == 0) return std::nullopt;
  stats.fallback_transparent += pass.skips[0];
  stats.fallback_alpha_tested += pass.skips[1];
  return stats;
}

// Does not wait for the device, so the caller must be sure that no frame is still running.
void release_volume_shadows(VulkanRenderer& r, const Gfx& gfx) {
  if (!r.volume_shadows) return;
  VolumeShadowPass& pass = *r.volume_shadows;
  release_state(pass, gfx);
  if (pass.prepass)
    for (VkPipeline p : pass.prepass->all()) vkDestroyPipeline(gfx.device, p, nullptr);
  // This also drops the recorded model boxes and the unavailable flag, so the next
  // prepare_volume_shadows tries the setup again. Until a model is uploaded again, receiver_area
  // cannot measure it.
  r.volume_shadows.reset();
}

}  // namespace zub::render
