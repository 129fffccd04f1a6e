// Batch drawing and the per-format pipelines of material shaders.
#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "draw_lists.hpp"
#include "zub/graphics/pipeline.hpp"
#include "zub/render/effects.hpp"
#include "zub/render/shapes.hpp"
#include "zub/render/terrain_mesh.hpp"
#include "zub/render/upload.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::render {

using namespace zub::graphics;

namespace {


// The vertex stage comes from the shared built-in module and the fragment stage from `module`,
// whose entry point must be named fs_main. A transparent pipeline still tests depth, so opaque
// surfaces hide it, but writes none, so blended surfaces behind it are not rejected when they are
// drawn later.
Result<VkPipeline> material_pipeline(const MaterialPipelineInputs& in, VkShaderModule module, uint32_t format,
                                     const char* vertex_entry, bool instanced, bool transparent) {
  PipelineDesc desc;
  desc.vertex_layout = mesh_vertex_layout();
  desc.depth_format = VK_FORMAT_D32_SFLOAT;
  desc.vertex_module = in.vertex_module;
  desc.vertex_entry = vertex_entry;
  desc.fragment_entry = "fs_main";
  desc.layout = in.layout;
  desc.color_format = static_cast<VkFormat>(format);
  desc.samples = in.sample_count;
  desc.depth_test = true;
  desc.depth_write = !transparent;
  desc.blend = transparent ? BlendMode::Alpha : BlendMode::Opaque;
  return create_graphics_pipeline(in.device, desc, module, instanced ? &instance_vertex_layout() : nullptr);
}

// Builds the opaque and transparent pipelines as a unit: the caller gets both or neither. On
// failure one line goes to `failures` and the result is empty. Callers store that empty result
// under the format, and the key alone then counts as present, so a broken shader is not rebuilt on
// every frame.
std::optional<std::pair<VkPipeline, VkPipeline>> material_pair(const MaterialPipelineInputs& in, const std::string& path,
                                                               VkShaderModule module, uint32_t format, bool instanced,
                                                               std::vector<std::string>& failures) {
  const char* entry = instanced ? "vs_instanced" : "vs_mesh";
  auto opaque = material_pipeline(in, module, format, entry, instanced, false);
  // The transparent pipeline is tried only after the opaque one succeeded; otherwise the opaque
  // error is carried over, so one broken shader reports one line and not two.
  Result<VkPipeline> transparent = opaque ? material_pipeline(in, module, format, entry, instanced, true)
                                          : Result<VkPipeline>(std::unexpected(opaque.error()));
  if (opaque && transparent) return std::pair{*opaque, *transparent};
  // Here the opaque pipeline exists but its partner failed. No table will ever hold it, so it has
  // to be destroyed now.
  if (opaque) vkDestroyPipeline(in.device, *opaque, nullptr);
  const Error& error = opaque ? transparent.error() : opaque.error();
  failures.push_back(fmt::format("{}material shader {}: {}", instanced ? "instanced " : "", path, error.chain()));
  return std::nullopt;
}

// No vertex layout is set: record_grass draws without vertex or index buffers, so vs_terrain_grass
// has to place each vertex from its indices, the push constants and the bound heights. Unlike the
// material pairs there is a single pipeline, which writes depth.
std::optional<VkPipeline> grass_pipeline(const MaterialPipelineInputs& in, const std::string& path,
                                         VkShaderModule module, uint32_t format, std::vector<std::string>& failures) {
  PipelineDesc desc;
  desc.depth_format = VK_FORMAT_D32_SFLOAT;
  desc.vertex_module = in.vertex_module;
  desc.vertex_entry = "vs_terrain_grass";
  desc.fragment_entry = "fs_main";
  desc.layout = in.layout;
  desc.color_format = static_cast<VkFormat>(format);
  desc.samples = in.sample_count;
  desc.depth_test = true;
  desc.depth_write = true;
  auto pipeline = create_graphics_pipeline(in.device, desc, module);
  if (pipeline) return *pipeline;
  failures.push_back(fmt::format("terrain grass shader {}: {}", path, pipeline.error().chain()));
  return std::nullopt;
}

// Copies the handles out of the renderer, so a worker can build pipelines without touching `r`
// while the frame goes on changing it.
MaterialPipelineInputs pipeline_inputs(const VulkanRenderer& r, const Gfx& gfx) {
  return {gfx.device, r.builtin_module, r.pipeline_layout, r.sample_count};
}

// Builds the missing pipelines of `format` for a shader whose module is ready, on a worker.
void start_format_build(VulkanRenderer& r, const Gfx& gfx, const std::string& file, MaterialShader& shader,
                        uint32_t format, bool grass) {
  if (!shader.words) return;
  // Set before the job is queued: prepare_material_pipelines passes over a shader with this flag,
  // which keeps a second job from starting for it on the next frame.
  shader.building = true;
  MaterialPipelineInputs in = pipeline_inputs(r, gfx);
  auto words = shader.words;
  const std::string path = shader.name;
  // The lambda captures by value and holds no reference to `r` or `shader`. The device, the
  // built-in vertex module and the layout are still plain handles, so they must outlive the job.
  // The future comes from std::async with the async policy, so destroying an unfinished job waits
  // for the worker.
  r.material_jobs.push_back({file, shader.serial, std::async(std::launch::async, [in, path, words, format, grass] {
                               MaterialBuild build;
                               // The worker makes a module of its own from the words instead of
                               // using shader.module, so its work does not depend on how long that
                               // handle lives.
                               auto module = create_shader_module_from_words(in.device, *words);
                               if (!module) {
                                 build.failures.push_back(
                                     fmt::format("material shader {}: {}", path, module.error().chain()));
                                 return build;
                               }
                               build_material_format(in, path, *module, format, grass, build);
                               // Vulkan pipelines stay valid after the module they were created
                               // from is destroyed, so the worker's copy can go at once.
                               // build.module stays unset, and the result hands over pipelines
                               // only.
                               vkDestroyShaderModule(in.device, *module, nullptr);
                               return build;
                             })});
}

}  // namespace

// Fills the tables of one format. A failed entry is still stored, as an empty optional with its
// reason in build.failures, so whoever reads the tables must check the value as well as the key.
void build_material_format(const MaterialPipelineInputs& in, const std::string& path, VkShaderModule module,
                           uint32_t format, bool grass, MaterialBuild& build) {
  build.mesh_pipelines[format] = material_pair(in, path, module, format, false, build.failures);
  build.instanced_pipelines[format] = material_pair(in, path, module, format, true, build.failures);
  if (grass) build.grass_pipelines[format] = grass_pipeline(in, path, module, format, build.failures);
}

// Destroys a build that will not be used. Its objects move into a temporary MaterialShader, so
// destroy_material_objects stays the one place that knows how to free them.
void discard_material_build(MaterialBuild& build, VkDevice device) {
  MaterialShader held;
  held.mesh_pipelines = std::move(build.mesh_pipelines);
  held.instanced_pipelines = std::move(build.instanced_pipelines);
  held.grass_pipelines = std::move(build.grass_pipelines);
  held.module = build.module;
  // Moving the tables does not clear the module, which was only copied. Without this reset the
  // build would keep a handle that is destroyed on the next line.
  build.module.reset();
  destroy_material_objects(held, device);
}

void release_material_shader(MaterialShader& shader, const Gfx& gfx) { destroy_material_objects(shader, gfx.device); }

// Vulkan requires that no submitted work still uses these objects when this is called. The tables
// are cleared and the module reset along the way, so a second call on the same shader finds
// nothing to destroy.
void destroy_material_objects(MaterialShader& shader, VkDevice device) {
  for (PipelinePairs* table : {&shader.mesh_pipelines, &shader.instanced_pipelines}) {
    for (auto& [format, pair] : *table) {
      // An empty entry marks a format whose build failed; it owns no pipelines.
      if (!pair) continue;
      vkDestroyPipeline(device, pair->first, nullptr);
      vkDestroyPipeline(device, pair->second, nullptr);
    }
    table->clear();
  }
  for (auto& [format, pipeline] : shader.grass_pipelines)
    if (pipeline) vkDestroyPipeline(device, *pipeline, nullptr);
  shader.grass_pipelines.clear();
  if (shader.module) vkDestroyShaderModule(device, *shader.module, nullptr);
  shader.module.reset();
}

// Makes sure every shader with a ready module has its pipelines for `format`. With
// build_materials_aside the missing ones go to workers and this call returns before they exist, so
// drawing must cope with their absence; otherwise they are built here and the frame waits for
// them.
void prepare_material_pipelines(VulkanRenderer& r, const Gfx& gfx, uint32_t format, const ecs::World& world) {
  // Grass shaders by file: one named both ways builds its grass pipeline once.
  std::set<std::string, std::less<>> grass;
  // The world names shaders by path, while the renderer's table is keyed by file. A path that
  // material_names does not know yet is skipped and looked up again on the next call.
  for (const std::string& path : extra_material_paths(world))
    if (auto name = r.material_names.find(path); name != r.material_names.end()) grass.insert(name->second);
  if (r.build_materials_aside) {
    r.material_formats.insert(format);
    for (auto& [file, shader] : r.material_shaders) {
      if (!shader.module || shader.building) continue;
      // The test is for the key, not for a working pipeline, so a failed grass build is not
      // repeated. Grass is asked for separately because a shader may gain its first grass user
      // after its mesh pipelines for this format were built.
      bool wants_grass = grass.contains(file) && !shader.grass_pipelines.contains(format);
      if (!shader.mesh_pipelines.contains(format) || wants_grass) start_format_build(r, gfx, file, shader, format, wants_grass);
    }
    return;
  }
  const MaterialPipelineInputs in = pipeline_inputs(r, gfx);
  std::vector<std::string> failures;
  for (auto& [file, shader] : r.material_shaders) {
    const std::string& path = shader.name;
    if (!shader.module) continue;
    // The mesh table's key stands for the instanced table too, since both are filled together.
    // Filling one without the other would leave the instanced pipelines missing for good.
    if (!shader.mesh_pipelines.contains(format)) {
      shader.mesh_pipelines[format] = material_pair(in, path, *shader.module, format, false, failures);
      shader.instanced_pipelines[format] = material_pair(in, path, *shader.module, format, true, failures);
    }
    if (grass.contains(file) && !shader.grass_pipelines.contains(format))
      shader.grass_pipelines[format] = grass_pipeline(in, path, *shader.module, format, failures);
  }
  // The frame cannot write the Console; the next upload does.
  for (std::string& line : failures) r.pending_reports.push_back(std::move(line));
}

// Draws one instanced call for each grass component that has everything it needs: an active
// entity, a terrain with a transform, a grid, an uploaded height set and a built pipeline. If one
// is missing the grass is left out of this frame. The pipeline is bound without updating the
// `last` that draw_batch compares with, so a caller that returns to draw_batch must reset it.
void record_grass(BatchContext& c, const ecs::World& world) {
  if (c.view.wireframe) return;
  VulkanRenderer& r = c.renderer;
  auto grass = world.storage_ref<TerrainGrass>();
  if (!grass) return;
  for (size_t i = 0; i < grass->len(); ++i) {
    const TerrainGrass& g = grass->values()[i];
    if (!scene::is_active_in_hierarchy(world, grass->dense()[i])) continue;
    auto terrain = world.get<gamesys::terrain::Terrain>(g.terrain);
    auto placed = world.get<scene::GlobalTransform>(g.terrain);
    if (!terrain || !placed) continue;
    auto grid = terrain_grass_grid(*terrain, placed->matrix, g.spacing);
    auto heights = r.grass_heights.find(g.terrain);
    const MaterialShader* shader = material_shader_of(r, g.shader);
    if (!grid || heights == r.grass_heights.end() || !shader) continue;
    auto pipeline = shader->grass_pipelines.find(c.format);
    if (pipeline == shader->grass_pipelines.end() || !pipeline->second) continue;
    vkCmdBindPipeline(c.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, *pipeline->second);
    vkCmdBindDescriptorSets(c.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 3, 1, &heights->second.set, 0,
                            nullptr);
    Push push{};
    push.model = placed->matrix;
    push.color = {1, 1, 1, 1};
    // The grid and terrain sizes travel as floats because the push block is shared with the mesh
    // shaders. Whole numbers stay exact in a float up to 16777216.
    push.extra = {float(grid->columns), float(grid->rows), terrain->size, float(terrain->resolution)};
    push.surface = {g.length, 0, 0, 0};
    vkCmdPushConstants(c.cmd, r.pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                       sizeof(Push), &push);
    // One instance per grid cell, 72 vertices each: a grid of 100 by 50 draws 5000 instances, or
    // 360000 vertices.
    vkCmdDraw(c.cmd, 72, grid->columns * grid->rows, 0, 0);
  }
}

// Looks up the uploaded mesh of an item and returns null when there is none yet; callers then skip
// the item. The pointer leads into the renderer's tables, so it must not be kept across a change
// to them.
const GpuMesh* find_item_mesh(const VulkanRenderer& r, const MeshKey& mesh) {
  switch (mesh.kind) {
    case MeshKey::Kind::Shape: {
      auto found = r.shape_meshes.find(static_cast<uint8_t>(mesh.shape));
      return found != r.shape_meshes.end() ? &found->second : nullptr;
    }
    case MeshKey::Kind::Asset: {
      if (!r.upload_resources) return nullptr;
      auto key = model_cache_key(r.model_cache, *r.upload_resources, mesh.asset);
      if (!key) return nullptr;
      auto found = r.model_meshes.find(*key);
      return found != r.model_meshes.end() ? &found->second : nullptr;
    }
    case MeshKey::Kind::Deformed: {
      auto found = r.deformed_meshes.find(mesh.entity);
      return found != r.deformed_meshes.end() ? &found->second.mesh : nullptr;
    }
    case MeshKey::Kind::Water:
      // Water has no mesh. Its vertices are drawn without buffers, so draw_batch handles it before
      // asking for one.
      return nullptr;
  }
  return nullptr;
}

namespace {

// The item's index range inside the mesh; a range past its end is cut, so a
// short mesh never makes the device read past its index buffer.
std::pair<uint32_t, uint32_t> index_range(const DrawItem& item, const GpuMesh& mesh) {
  // Cutting `first` before the subtraction keeps `index_count - first` from wrapping. With 300
  // indices, a range of 60 from 280 becomes 20 from 280, and a range that starts at 400 becomes 0
  // from 300.
  uint32_t first = std::min(item.first_index, mesh.index_count);
  uint32_t count = item.index_count.value_or(mesh.index_count);
  count = std::min(count, mesh.index_count - first);
  return {first, count};
}

void push_instance(const VulkanRenderer& r, VkCommandBuffer cmd, const Instance& instance) {
  // The instance bytes are pushed as they are, so Instance must match Push field by field. This
  // check covers the size only; a reordered field would pass it.
  static_assert(sizeof(Instance) == sizeof(Push));
  vkCmdPushConstants(cmd, r.pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                     sizeof(Push), &instance);
}

void bind_mesh(VkCommandBuffer cmd, const GpuMesh& mesh) {
  VkDeviceSize zero = 0;
  // Vertices take binding 0; instanced draws add their instance buffer at binding 1.
  vkCmdBindVertexBuffers(cmd, 0, 1, &mesh.vertex_buffer.handle, &zero);
  vkCmdBindIndexBuffer(cmd, mesh.index_buffer.handle, 0, VK_INDEX_TYPE_UINT32);
}

// A mirroring matrix (negative determinant) turns the winding of every face over, so its
// front faces are the clockwise ones. Pipelines without a dynamic front face ignore it.
void set_front_face(VkCommandBuffer cmd, const Mat4& model) {
  const float* m = model.m;
  // The sign of the determinant of the upper 3x3 part decides. A scale of (-1, 1, 1) gives -1 and
  // counts as mirrored; (-1, -1, 1) gives 1 and does not, because two flips cancel out.
  const bool mirrored = dot(Vec3{m[0], m[1], m[2]}, cross(Vec3{m[4], m[5], m[6]}, Vec3{m[8], m[9], m[10]})) < 0;
  vkCmdSetFrontFace(cmd, mirrored ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE);
}

// Whether a matrix keeps the winding of faces, clear of the rounding by which the vertex
// stage's determinant could take the other sign (a near-flat matrix counts as turning).
bool keeps_winding(const Mat4& model) {
  const float* m = model.m;
  const Vec3 x{m[0], m[1], m[2]}, y{m[4], m[5], m[6]}, z{m[8], m[9], m[10]};
  // Scaling the limit by the axis lengths makes this a test of shape and not of size. A uniform
  // scale of 0.01 gives 1e-6 against a limit of 1e-10 and passes. An axis of length zero compares
  // 0 with 0 and fails, as does any mirroring matrix.
  return dot(x, cross(y, z)) > 1e-4f * length(x) * length(y) * length(z);
}

// The mesh fragment stage discards the faces turned away of an item drawn one-sided whose
// matrix keeps the winding; when every instance is such, culling them leaves the picture
// as it is and spares the device their fragments.
bool back_faces_discarded(std::span<const Instance> instances) {
  // A negative extra.x marks an instance as two-sided. One such instance, or one that turns the
  // winding, rules out culling for the whole batch, since a batch is drawn with one pipeline.
  return std::all_of(instances.begin(), instances.end(),
                     [](const Instance& in) { return !(in.extra.x < 0) && keeps_winding(in.model); });
}

constexpr uint32_t water_vertices = 13824;  // 48 x 48 cells, 6 vertices each

// The instances into the slot's buffer, grown to the next power of two; none when
// there are none or instancing is off for this call.
Result<std::optional<VkBuffer>> upload_instances(const VulkanRenderer& r, const Gfx& gfx,
                                                 std::optional<GpuBuffer>& buffer,
                                                 const std::vector<Instance>& instances, std::string_view label) {
  // An empty result is not an error: callers then send each instance through push constants, which
  // gives the same picture with more draw calls.
  if (instances.empty() || r.renders_this_frame > views_per_frame) return std::optional<VkBuffer>{};
  uint64_t bytes = uint64_t{sizeof(Instance)} * instances.size();
  if (!buffer || buffer->size < bytes) {
    if (buffer) destroy_buffer(gfx, *buffer);
    // Cleared before the new buffer is made, so a failed creation leaves the slot empty and not
    // holding a destroyed buffer.
    buffer.reset();
    // Rounding up keeps a slowly growing scene from reallocating each frame: 5000 bytes get a
    // buffer of 8192, which then serves until more than 8192 are needed.
    auto made =
        create_buffer(gfx, std::bit_ceil(bytes), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, MemoryUse::Upload, label);
    if (!made) return std::unexpected(made.error());
    buffer = *made;
  }
  // Overwrites the slot from its start, so draws that read the earlier contents must be finished
  // by now.
  write_buffer(*buffer, 0, std::as_bytes(std::span(instances)));
  return std::optional<VkBuffer>(buffer->handle);
}

}  // namespace

DrawLists gather_scene(const VulkanRenderer& r, const ecs::World& world, const SceneView& view, const Mat4* cull) {
  auto resources = world.get_resource<resource::Resources>();
  return gather_draw_items(world, view, resources ? &*resources : nullptr, resources ? &r.model_cache : nullptr, cull);
}

// Only the blended list is searched, so the answer depends on water being gathered there.
bool lists_have_water(const DrawLists& lists) {
  return std::any_of(lists.blended.begin(), lists.blended.end(),
                     [](const DrawItem& item) { return item.mesh.kind == MeshKey::Kind::Water; });
}

// Gathers and uploads on the first call and returns the same draws after that, whatever world or
// view is passed, until the caller empties `held`. The pointer leads into `held` and dies with its
// contents. `held` is set only after the upload succeeded, so a failed call is tried again.
Result<const DepthDraws*> depth_draws(VulkanRenderer& r, const Gfx& gfx, uint32_t slot, const ecs::World& world,
                                      const SceneView& view, std::optional<DepthDraws>& held) {
  if (held) return &*held;
  DepthDraws draws;
  draws.lists = gather_scene(r, world, view);
  draws.batches = build_draw_batches(draws.lists.opaque, true);
  auto uploaded =
      upload_instances(r, gfx, r.depth_instance_buffers[slot], draws.batches.instances, "depth instances");
  if (!uploaded) return std::unexpected(uploaded.error());
  draws.instance_buffer = *uploaded;
  held = std::move(draws);
  return &*held;
}

// Cuts the shared batches down to one view. The kept batches index their own instance array, so
// they must be recorded with the buffer returned here and not with that of the full set. Each call
// overwrites `buffer`, so views whose draws are pending together need separate ones.
Result<DepthBatches> depth_batches_in_view(const VulkanRenderer& r, const Gfx& gfx, std::optional<GpuBuffer>& buffer,
                                           const DrawBatches& batches, const Mat4& view_proj) {
  DepthBatches out;
  append_batches_in_view(batches, view_proj, out.batches);
  auto uploaded = upload_instances(r, gfx, buffer, out.batches.instances, "depth instances in view");
  if (!uploaded) return std::unexpected(uploaded.error());
  out.instance_buffer = *uploaded;
  return out;
}

// Records the depth-only draws and returns the number of draw calls, not of instances: 50
// instances count as 1 when instanced and as 50 when pushed one by one. `instance_buffer` must
// hold the same array as batches.instances, because first_instance indexes both.
uint32_t record_depth_items(const VulkanRenderer& r, VkCommandBuffer cmd, const DrawBatches& batches,
                            std::optional<VkBuffer> instance_buffer, std::span<const TerrainDraw> terrain,
                            const DepthPipelines& pipelines) {
  uint32_t recorded = 0;
  VkPipeline last = VK_NULL_HANDLE;
  auto use = [&](VkPipeline pipeline) {
    if (pipeline == last) return;
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    last = pipeline;
  };
  VkDeviceSize zero = 0;
  for (const DrawBatch& batch : batches.batches) {
    const DrawItem& item = batch.item;
    if (item.mesh.kind == MeshKey::Kind::Water) continue;
    // 44-byte vertices come only from a vertex-coloured deformed mesh; they take the
    // terrain layout, which reads no texture.
    const bool entity_mesh = item.mesh.kind == MeshKey::Kind::Deformed;
    if (item.kind == DrawKind::VertexColored && !entity_mesh) continue;
    auto deformed = entity_mesh ? r.deformed_meshes.find(item.mesh.entity) : r.deformed_meshes.end();
    if (entity_mesh && deformed == r.deformed_meshes.end()) continue;
    const bool coloured = entity_mesh && deformed->second.coloured;
    const GpuMesh* mesh = entity_mesh ? &deformed->second.mesh : find_item_mesh(r, item.mesh);
    if (!mesh) continue;
    // Added in 64 bits, since a 32-bit sum could wrap to a small number and pass the check.
    if (uint64_t{batch.first_instance} + batch.instance_count > batches.instances.size())
      throw std::logic_error("batch instances outside the instance array");
    auto [first, count] = index_range(item, *mesh);
    const bool instanced = !coloured && batch.instance_count > 1 && instance_buffer;
    // The depth fragment stage discards back faces of one-sided items and fragments
    // under an alpha cut; without either, culling gives the same depth.
    bool plain = !coloured && (instanced ? pipelines.plain_instanced : pipelines.plain_mesh);
    // Stops at the first instance that needs the fragment stage; that one decides for the batch.
    // The comparisons are the negated opposites of the shader's conditions, so zero counts as
    // plain.
    for (uint32_t i = 0; plain && i < batch.instance_count; ++i) {
      const Instance& in = batches.instances[batch.first_instance + i];
      plain = !(in.extra.x < 0) && !(-in.extra.y > 0) && !(in.color.w < 0);
    }
    // Only the whole shape is closed; a mirroring instance turns its faces over, and
    // culling would keep the far ones.
    const ShapeBounds* shape = builtin_shape_bounds(item);
    const bool closed = shape && shape->closed && first == 0 && count == mesh->index_count;
    const bool culled = plain && closed && (instanced ? pipelines.culled_instanced : pipelines.culled_mesh) &&
                        back_faces_discarded(std::span(batches.instances).subspan(batch.first_instance,
                                                                                   batch.instance_count));
    // Goes from the most restricted pipeline to the general one. The culled and plain pipelines
    // may be absent, in which case the batch falls through to one that gives the same depth.
    if (culled) use(instanced ? pipelines.culled_instanced : pipelines.culled_mesh);
    else if (plain) use(instanced ? pipelines.plain_instanced : pipelines.plain_mesh);
    else use(coloured ? pipelines.terrain : instanced ? pipelines.instanced : pipelines.mesh);
    if (!coloured) {
      VkDescriptorSet texture = texture_set_of(r, item.texture);
      vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 1, 1, &texture, 0, nullptr);
    }
    bind_mesh(cmd, *mesh);
    if (instanced) {
      vkCmdBindVertexBuffers(cmd, 1, 1, &*instance_buffer, &zero);
      vkCmdDrawIndexed(cmd, count, batch.instance_count, first, 0, batch.first_instance);
      ++recorded;
      continue;
    }
    for (uint32_t i = 0; i < batch.instance_count; ++i) {
      const Instance& instance = batches.instances[batch.first_instance + i];
      if (coloured) set_front_face(cmd, instance.model);
      push_instance(r, cmd, instance);
      vkCmdDrawIndexed(cmd, count, 1, first, 0, 0);
      ++recorded;
    }
  }
  for (const TerrainDraw& draw : terrain) {
    auto found = r.terrain_meshes.find(draw.entity);
    if (found == r.terrain_meshes.end()) continue;
    // Selected inside the loop, so nothing is bound when no terrain has a mesh, and `use` drops
    // the repeats.
    use(pipelines.terrain);
    set_front_face(cmd, draw.instance.model);
    bind_mesh(cmd, found->second.mesh);
    push_instance(r, cmd, draw.instance);
    vkCmdDrawIndexed(cmd, found->second.mesh.index_count, 1, 0, 0, 0);
    ++recorded;
  }
  return recorded;
}

// Builds both batch lists and puts their instances into one array and one buffer for the slot. If
// `opaque` is given, its batches are moved out and the caller must not use them again. Culling
// comes before the merge, so only visible instances are uploaded.
Result<PreparedBatches> prepare_batches(VulkanRenderer& r, const Gfx& gfx, uint32_t slot, const DrawLists& lists,
                                        const Mat4* cull, DrawBatches* opaque) {
  PreparedBatches out;
  out.opaque = opaque ? std::move(*opaque) : build_draw_batches(lists.opaque, true);
  // The picture of blended items depends on the order they are drawn in, so they are kept apart
  // from the opaque batches.
  out.ordered = build_draw_batches(lists.blended, false);
  if (cull) {
    for (DrawBatches* batches : {&out.opaque, &out.ordered}) {
      DrawBatches kept;
      append_batches_in_view(*batches, *cull, kept);
      *batches = std::move(kept);
    }
  }
  auto opaque_count = static_cast<uint32_t>(out.opaque.instances.size());
  // Blended instances follow the opaque ones in the shared array, so each batch start shifts by
  // the opaque count: with 30 opaque instances, a batch at 4 moves to 34. The count has to be read
  // before the opaque instances are moved away.
  for (DrawBatch& batch : out.ordered.batches) batch.first_instance += opaque_count;
  out.instances = std::move(out.opaque.instances);
  out.instances.insert(out.instances.end(), out.ordered.instances.begin(), out.ordered.instances.end());
  out.ordered.instances.clear();
  auto uploaded = upload_instances(r, gfx, r.instance_buffers[slot], out.instances, "draw instances");
  if (!uploaded) return std::unexpected(uploaded.error());
  out.instance_buffer = *uploaded;
  return out;
}

// Draws one batch, by instancing when it can and otherwise instance by instance. `last` carries
// the bound pipeline from call to call, so it must start as null and be reset whenever other code
// binds a pipeline in between.
void draw_batch(BatchContext& c, const DrawBatch& batch, VkPipeline& last) {
  VulkanRenderer& r = c.renderer;
  const DrawItem& item = batch.item;
  const PipelineSet& set = c.set;
  if (uint64_t{batch.first_instance} + batch.instance_count > c.batches.instances.size())
    throw std::logic_error("batch instances outside the instance array");
  const bool instancing = c.batches.instance_buffer.has_value();
  VkDeviceSize zero = 0;
  if (item.mesh.kind == MeshKey::Kind::Water) {
    if (drawn_instanced(batch) && instancing) {
      vkCmdBindPipeline(c.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, set.instanced_water);
      vkCmdBindVertexBuffers(c.cmd, 1, 1, &*c.batches.instance_buffer, &zero);
      vkCmdDraw(c.cmd, water_vertices, batch.instance_count, 0, batch.first_instance);
      // Water binds without comparing, but must still record its pipeline, or the next mesh batch
      // could take a stale `last` for the bound one.
      last = set.instanced_water;
    } else {
      vkCmdBindPipeline(c.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, set.water);
      for (uint32_t i = 0; i < batch.instance_count; ++i) {
        push_instance(r, c.cmd, c.batches.instances[batch.first_instance + i]);
        vkCmdDraw(c.cmd, water_vertices, 1, 0, 0);
      }
      last = set.water;
    }
    return;
  }
  const GpuMesh* mesh = find_item_mesh(r, item.mesh);
  if (!mesh) return;
  auto kind = static_cast<uint8_t>(item.kind);
  const MaterialShader* material = nullptr;
  // A material is used only if its mesh pair for this format was built. While a worker is still
  // busy with it, or after a failed build, the item is drawn with the built-in pipelines.
  // Wireframe views ignore materials.
  if (!c.view.wireframe && !item.fragment_shader.empty()) {
    if (const MaterialShader* found = material_shader_of(r, item.fragment_shader)) {
      auto pair = found->mesh_pipelines.find(c.format);
      if (pair != found->mesh_pipelines.end() && pair->second) material = found;
    }
  }
  auto material_pipeline = [&](const PipelinePairs& table) -> std::optional<VkPipeline> {
    auto pair = table.find(c.format);
    // Materials have pipelines only for kinds 0 (opaque) and 1 (transparent), so sprites and
    // vertex-coloured items that name a shader fall back to the built-in ones.
    if (pair == table.end() || !pair->second || kind > 1) return std::nullopt;
    return kind == 0 ? pair->second->first : pair->second->second;
  };
  bool instanced = drawn_instanced(batch) && item.kind != DrawKind::VertexColored && instancing;
  std::optional<VkPipeline> pipeline;
  if (instanced) {
    if (material) {
      pipeline = material_pipeline(material->instanced_pipelines);
      // Without an instanced pipeline the batch drops to single draws. The next test is therefore
      // a separate `if` and not an `else`: it must see the changed flag.
      if (!pipeline) instanced = false;
    } else {
      pipeline = kind == 1   ? set.transparent_instanced_mesh
                 : kind == 2 ? set.instanced_sprite
                             : (c.view.wireframe && set.wire_instanced_mesh ? *set.wire_instanced_mesh
                                                                            : set.instanced_mesh);
    }
  }
  if (!instanced) {
    pipeline = material ? material_pipeline(material->mesh_pipelines) : std::nullopt;
    if (!pipeline) {
      pipeline = kind == 1   ? set.transparent_mesh
                 : kind == 2 ? set.sprite
                 : kind == 3 ? (c.view.wireframe && set.wire_terrain ? *set.wire_terrain : set.terrain)
                             : (c.view.wireframe && set.wire_mesh ? *set.wire_mesh : set.mesh);
    }
  }
  // Limited to the built-in opaque pipeline, whose fragment stage discards these faces anyway. A
  // material's own fragment stage may show back faces, so culling could change its picture.
  if (!material && kind == 0 && !c.view.wireframe &&
      back_faces_discarded(std::span(c.batches.instances).subspan(batch.first_instance, batch.instance_count))) {
    const VkPipeline culled = instanced ? set.culled_instanced_mesh : set.culled_mesh;
    if (culled) pipeline = culled;
  }
  if (*pipeline != last) {
    vkCmdBindPipeline(c.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, *pipeline);
    last = *pipeline;
  }
  bind_mesh(c.cmd, *mesh);
  if (instanced) vkCmdBindVertexBuffers(c.cmd, 1, 1, &*c.batches.instance_buffer, &zero);
  VkDescriptorSet texture = texture_set_of(r, item.texture);
  vkCmdBindDescriptorSets(c.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 1, 1, &texture, 0, nullptr);
  auto [first, count] = index_range(item, *mesh);
  if (instanced) {
    vkCmdDrawIndexed(c.cmd, count, batch.instance_count, first, 0, batch.first_instance);
    return;
  }
  for (uint32_t i = 0; i < batch.instance_count; ++i) {
    const Instance& instance = c.batches.instances[batch.first_instance + i];
    // Set for each instance, since one batch may mix mirrored and unmirrored matrices.
    if (item.kind == DrawKind::VertexColored) set_front_face(c.cmd, instance.model);
    push_instance(r, c.cmd, instance);
    vkCmdDrawIndexed(c.cmd, count, 1, first, 0, 0);
  }
}

// Draws the listed terrains that have an uploaded mesh, each with its own push constants. It binds
// its pipeline without updating the `last` of draw_batch, as record_grass does.
void record_terrain(BatchContext& c, const DrawLists& lists) {
  VulkanRenderer& r = c.renderer;
  if (r.terrain_meshes.empty()) return;
  // A wireframe view falls back to the filled pipeline when no wire one exists.
  VkPipeline pipeline = c.view.wireframe && c.set.wire_terrain ? *c.set.wire_terrain : c.set.terrain;
  vkCmdBindPipeline(c.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  vkCmdBindDescriptorSets(c.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipeline_layout, 1, 1, &r.white_set, 0, nullptr);
  for (const TerrainDraw& draw : lists.terrain) {
    auto found = r.terrain_meshes.find(draw.entity);
    if (found == r.terrain_meshes.end()) continue;
    set_front_face(c.cmd, draw.instance.model);
    bind_mesh(c.cmd, found->second.mesh);
    push_instance(r, c.cmd, draw.instance);
    vkCmdDrawIndexed(c.cmd, found->second.mesh.index_count, 1, 0, 0, 0);
  }
}

}  // namespace zub::render
