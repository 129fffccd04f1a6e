#pragma once
// The scene renderer of one window: the built-in shader module, descriptor
// layouts, pool and sampler, the frame-uniform buffer, the built-in shapes, the
// white texture, and the built-in pipelines per colour-attachment format.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/pipeline.hpp"
#include "zub/graphics/resources.hpp"
#include "zub/ecs/entity.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/render/caches.hpp"
#include "zub/render/draw/frame_lights.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/model/loaded_model.hpp"
#include "zub/render/ui_pass.hpp"
#include "zub/radiance/ray_scene.hpp"
#include "zub/render/water_rays.hpp"
#include "zub/resource/resources.hpp"
#include "zub/shadow/plan.hpp"

namespace zub::render {

using graphics::Gfx;
using graphics::GpuBuffer;
using graphics::GpuImage;

// What an upload step's result was made of: the world, its change count, its live
// entities and `content_version`. The same key makes the same result again.
struct WorldUploadKey {
  const ecs::World* world = nullptr;
  uint64_t changes = 0, entities = 0, content = 0;
  friend bool operator==(const WorldUploadKey&, const WorldUploadKey&) = default;
};

struct GpuMesh {
  GpuBuffer vertex_buffer;
  GpuBuffer index_buffer;
  uint32_t index_count = 0;
  uint32_t vertex_count = 0;
};

// The built-in pipelines for one colour-attachment format.
struct PipelineSet {
  VkPipeline mesh = VK_NULL_HANDLE;
  VkPipeline shadow_mesh = VK_NULL_HANDLE;
  VkPipeline instanced_mesh = VK_NULL_HANDLE;
  // mesh and instanced_mesh with back faces culled (see back_faces_discarded).
  VkPipeline culled_mesh = VK_NULL_HANDLE;
  VkPipeline culled_instanced_mesh = VK_NULL_HANDLE;
  std::optional<VkPipeline> wire_mesh;
  std::optional<VkPipeline> wire_instanced_mesh;
  VkPipeline transparent_mesh = VK_NULL_HANDLE;
  VkPipeline transparent_instanced_mesh = VK_NULL_HANDLE;
  VkPipeline water = VK_NULL_HANDLE;
  VkPipeline instanced_water = VK_NULL_HANDLE;
  VkPipeline sprite = VK_NULL_HANDLE;
  VkPipeline instanced_sprite = VK_NULL_HANDLE;
  VkPipeline grid = VK_NULL_HANDLE;
  VkPipeline backdrop = VK_NULL_HANDLE;
  VkPipeline terrain = VK_NULL_HANDLE;
  VkPipeline shadow_terrain = VK_NULL_HANDLE;
  std::optional<VkPipeline> wire_terrain;
  VkPipeline shadow_instanced_mesh = VK_NULL_HANDLE;
  VkPipeline shadow_plain_mesh = VK_NULL_HANDLE;
  VkPipeline shadow_plain_instanced_mesh = VK_NULL_HANDLE;
  VkPipeline shadow_culled_mesh = VK_NULL_HANDLE;
  VkPipeline shadow_culled_instanced_mesh = VK_NULL_HANDLE;
};

// The shadow map of one light and the colour attachment its pass needs beside it.
struct ShadowMapTargets {
  GpuImage depth_image;          // "scene shadow map", D32_SFLOAT, 2048 x 2048
  GpuImage compatibility_image;  // "scene shadow compatibility target", R16G16B16A16_SFLOAT
};
inline constexpr uint32_t shadow_map_size = 2048;

// Both targets, the depth image already in SHADER_READ_ONLY_OPTIMAL.
Result<ShadowMapTargets> create_shadow_map_targets(const Gfx& gfx);
void destroy_shadow_map_targets(ShadowMapTargets& targets, const Gfx& gfx);

// Per-view targets of the main pass, one per format, size and water.
struct ViewTargets {
  std::optional<GpuImage> msaa_color;  // absent with one sample
  GpuImage depth;
  std::optional<GpuImage> radiance;
  VkImageView radiance_view = VK_NULL_HANDLE;
  VkDescriptorSet scene_inputs_set = VK_NULL_HANDLE;
  // By the mask's generation: a later mask may be given the handle of a destroyed one.
  std::vector<std::pair<uint64_t, VkDescriptorSet>> mask_sets;
  uint32_t format = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool has_water = false;
  bool water_radiance_written = false;  // the radiance image is in SHADER_READ_ONLY_OPTIMAL
  uint64_t frame = 0;                   // the last frame that drew with them (frames_begun)
};
// One entry for every view a frame may have.
inline constexpr size_t view_target_sets = views_per_frame;

// The GPU copy of one terrain's mesh (44-byte vertices), keyed by its hash.
struct GpuTerrainMesh {
  uint64_t hash = 0;
  GpuMesh mesh;
  // What the mesh was built from: an edit of heights alone rewrites only its vertices.
  gamesys::terrain::Terrain source;
};

// The height buffer of a terrain that grass grows on, with its set of grass_set_layout.
struct GrassHeights {
  uint64_t hash = 0;
  GpuBuffer buffer;
  VkDescriptorSet set = VK_NULL_HANDLE;
};

// A deformed entity's mesh; 44-byte coloured vertices or 32-byte mesh vertices.
struct GpuDeformedMesh {
  GpuMesh mesh;
  uint64_t version = 0;
  bool coloured = false;
};

// A replaced deformed mesh waits for four uploads, the frames in flight.
struct RetiredMesh {
  uint64_t retired_at = 0;
  GpuDeformedMesh mesh;
};
inline constexpr uint64_t retire_uploads = 4;

inline constexpr uint64_t frame_uniforms_size = 24576;
inline constexpr uint32_t frame_record_size = 880;
inline constexpr uint32_t uniform_slots = 8;
// Each slot's water-ray parameters; 256 is the largest uniform offset alignment a device may ask.
inline constexpr uint64_t water_ray_params_stride = 256;

struct VolumeShadowPass;  // stencil shadow volumes, made on the first frame that needs them
struct PostResources;     // the post passes, made on the first frame with a post plan

struct VulkanRenderer {
  VkShaderModule builtin_module = VK_NULL_HANDLE;
  VkDescriptorSetLayout frame_set_layout = VK_NULL_HANDLE;
  VkDescriptorSetLayout texture_set_layout = VK_NULL_HANDLE;
  VkDescriptorSetLayout scene_inputs_set_layout = VK_NULL_HANDLE;
  VkDescriptorSetLayout grass_set_layout = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
  VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;
  VkSampler sampler = VK_NULL_HANDLE;
  VkDescriptorSet frame_set = VK_NULL_HANDLE;
  GpuBuffer frame_uniforms;
  GpuImage white_texture;
  VkDescriptorSet white_set = VK_NULL_HANDLE;
  std::map<uint8_t, GpuMesh> shape_meshes;
  std::map<uint32_t, PipelineSet> pipeline_sets;
  // Per format and ShadeNeeds short of all: the shading rows built for those needs
  // (`own`), and the format's whole set with them in their place.
  struct ShadingVariant {
    PipelineSet own;
    PipelineSet whole;
  };
  std::map<std::pair<uint32_t, ShadeNeeds>, ShadingVariant> shading_variants;
  // Off, every frame shades with the whole shader, whatever it needs.
  bool specialise_shading = true;
  std::optional<VkDescriptorSetLayout> ray_set_layout;
  std::optional<WaterRayPipeline> water_rays;  // absent without ray tracing or when it failed to build
  // One ray set per uniform slot, so that the views of one frame each trace
  // with their own camera into their own radiance image.
  std::vector<VkDescriptorSet> ray_sets_by_slot;
  uint32_t sample_count = 1;
  bool ray_pipelines_unavailable = true;
  bool ray_query = false;  // set 0 carries the scene acceleration structure at binding 2
  std::chrono::steady_clock::time_point last_shader_check;
  std::chrono::steady_clock::time_point last_texture_check;
  std::array<std::optional<GpuBuffer>, uniform_slots> instance_buffers;
  std::array<std::optional<GpuBuffer>, uniform_slots> depth_instance_buffers;  // the depth passes' batches
  std::array<std::optional<GpuBuffer>, uniform_slots> shadow_map_instances;    // those inside the light's map
  std::array<std::optional<GpuBuffer>, uniform_slots> prepass_instances;       // those in the volume prepass's view
  std::optional<uint64_t> last_frame_index;
  uint32_t renders_this_frame = 0;
  uint64_t frames_begun = 0;  // grows with every new frame index

  // Frame rendering and the main pass.
  std::optional<ShadowMapTargets> shadow_map;
  std::vector<ViewTargets> view_targets;  // oldest first
  // The interface painter, made on first need.
  std::optional<UiPassState> ui_pass;

  // Upload caches of project files.
  std::optional<resource::Resources> upload_resources;
  // Material shaders by file (resource_identity), and the file each path the world
  // names was found to be: one file named many ways is built once.
  std::map<std::string, MaterialShader, std::less<>> material_shaders;
  std::map<std::string, std::string, std::less<>> material_names;
  // Material shaders are checked and their pipelines built on workers, off the frame
  // loop (the editor); until one is ready its draws use the built-in pipelines.
  bool build_materials_aside = false;
  std::vector<MaterialJob> material_jobs;
  std::set<uint32_t> material_formats;  // colour formats material pipelines were asked for
  uint64_t material_serial = 0;
  // Failures found while a frame was recorded (which cannot write the Console), written by the next upload.
  std::vector<std::string> pending_reports;
  // Textures by resource path, each naming its file (resource_identity); the names of
  // one file share its one image, counted against the budget once.
  std::map<std::string, std::string, std::less<>> textures;
  std::map<std::string, CachedTexture, std::less<>> texture_files;
  std::map<std::string, std::optional<FileTime>, std::less<>> failed_textures;
  // Decoded bytes all cached textures may take together; a texture past it is refused.
  uint64_t texture_budget = uint64_t{1} << 30;
  std::optional<std::filesystem::path> project_root;
  ModelCache model_cache;                            // by file, however it is named
  std::map<std::string, GpuMesh, std::less<>> model_meshes;  // same keys, loaded models only

  // Lights left out for a value that is not finite, each reported once while it stays so.
  std::vector<ecs::Entity> reported_lights;

  // Meshes the upload derives from the world.
  uint64_t upload_count = 0;
  // Grows whenever an upload changes what a frame of an unchanged world would draw
  // (a mesh, model, texture or shader loaded, replaced or dropped), so a caller can
  // keep a picture while neither the world nor this changed.
  uint64_t content_version = 0;
  // The texture paths the world's models and sprites name, kept while the world and
  // the project stay the same.
  std::vector<std::string> wanted_textures;
  std::optional<WorldUploadKey> wanted_textures_key;
  // The model files the world's models name, kept while the world stays the same.
  std::vector<std::string> model_paths;
  std::optional<WorldUploadKey> model_paths_key;
  // The material shader files the world's models and grass name, kept likewise.
  std::set<std::string, std::less<>> material_paths;
  std::optional<WorldUploadKey> material_paths_key;
  std::map<ecs::Entity, GpuTerrainMesh> terrain_meshes;
  std::map<ecs::Entity, GrassHeights> grass_heights;
  std::map<ecs::Entity, GpuDeformedMesh> deformed_meshes;
  std::vector<RetiredMesh> retired_meshes;

  // Ray-traced water: this upload's gather, the last built acceleration
  // structures, and the buffers the ray set points at.
  std::optional<radiance::WaterRayScene> water_ray_scene;
  std::optional<WorldUploadKey> ray_gather_key;  // the same key gathers and builds nothing anew
  std::optional<radiance::RayScene> ray_scene;
  bool ray_scene_ready = false;  // built by this upload, with its top level
  std::optional<GpuBuffer> water_ray_params;       // "water ray parameters", a 256-byte region per slot
  std::optional<GpuBuffer> water_ray_materials;    // "water ray materials", 4096 records
  std::optional<GpuBuffer> water_ray_environment;  // "water ray environment", 16 bytes
  std::optional<GpuBuffer> water_ray_lights;       // "water ray lights"
  // What the materials and lights buffers hold, to refresh them when the gather changes.
  std::vector<std::byte> water_ray_material_bytes;
  std::vector<std::byte> water_ray_light_bytes;
  std::vector<VkDescriptorSet> ray_sets;           // what the trace binds; empty: no trace

  std::shared_ptr<VolumeShadowPass> volume_shadows;
  std::shared_ptr<PostResources> post_resources;
};

Result<VulkanRenderer> create_renderer(Gfx& gfx);

// Get-or-create: the first call for a format builds the whole set, and the first for
// needs short of all the shading rows built for them (see shade_needs).
Result<const PipelineSet*> create_pipelines(VulkanRenderer& renderer, const Gfx& gfx, uint32_t color_format,
                                            ShadeNeeds needs = {});

// One texture set (binding 0 the view, binding 1 the shared sampler).
Result<VkDescriptorSet> create_texture_set(VulkanRenderer& renderer, const Gfx& gfx, VkImageView view);

// The shadow-volume figures of the views recorded so far in the current frame, with
// the caster parts the upload left out added to their fallbacks; none when no view
// of this frame recorded volumes or no light used them.
std::optional<shadow::ShadowVolumeStats> shadow_volume_report(const VulkanRenderer& renderer);

// Waits for the device and releases everything the renderer owns; safe to repeat.
void destroy_renderer(VulkanRenderer& renderer, const Gfx& gfx);

// The vertex layouts of the built-in pipelines: 32-byte mesh, 44-byte terrain,
// and the 128-byte per-instance record at locations 3 to 10.
const graphics::VertexLayout& mesh_vertex_layout();
const graphics::VertexLayout& terrain_vertex_layout();
const graphics::VertexLayout& instance_vertex_layout();

// Images and descriptor sets of one per-view target entry.
void destroy_view_targets(ViewTargets& targets, VulkanRenderer& renderer, const Gfx& gfx);

// The pipelines of a set that exist, in creation order.
std::vector<VkPipeline> pipelines_of(const PipelineSet& set);

}  // namespace zub::render
