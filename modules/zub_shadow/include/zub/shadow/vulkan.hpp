#pragma once
// Stencil shadow volumes on the GPU: the extrusion and volume programs, their
// pipelines, the vertex pool and command buffers, the caster geometry cache, the
// per-view targets and the recording of one view (extrusion with exact
// allocation, depth prepass through a callback, stencil counting, mask).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/resources.hpp"
#include "zub/shadow/adjacency.hpp"
#include "zub/shadow/plan.hpp"

namespace zub::shadow {

using graphics::Gfx;
using graphics::GpuBuffer;
using graphics::GpuImage;

inline constexpr uint32_t FLAG_TWO_SIDED = 1, FLAG_CAPS = 2, FLAG_DEBUG_SILHOUETTE = 4, FLAG_DEBUG_FRONT = 8,
                          FLAG_DEBUG_BACK = 16, FLAG_DEBUG_EXTRUSION = 32;
inline constexpr uint32_t MODE_COUNT = 0, MODE_WRITE = 1;
// Added to a mode: the dispatch runs only the edge invocations of its jobs, none of
// which needs its faces (no caps, no face debugging).
inline constexpr uint32_t MODE_EDGES = 2;
// Added to a mode, from bit RUN_SHIFT on: the flags of the dispatch's jobs together, and
// RUN_FINITE when one of them extrudes from a positional light or by a finite length.
inline constexpr uint32_t RUN_SHIFT = 8, RUN_FINITE = 64;
inline constexpr uint32_t command_count = 2048;
inline constexpr uint64_t alloc_table_bytes = 16 + 16 * uint64_t{command_count};

// GPU job record of one caster (128 bytes).
struct Job {
  Mat4 model;
  Vec4 light;
  Vec4 params;
  std::array<uint32_t, 4> counts;
  std::array<uint32_t, 4> output;
};
static_assert(sizeof(Job) == 128);

// The GLSL texts of the two stored programs.
std::string_view extrusion_shader_source();
std::string_view volume_shader_source();

// The vertex pool size: the budget raised to 65536 and capped at 67108864, then
// kept inside the device's storage-buffer range (16 bytes a vertex).
struct PoolSize {
  uint64_t vertices = 0;
  bool clamped_to_device = false;
};
PoolSize shadow_pool_size(uint32_t vertex_budget, uint64_t max_storage_buffer_range);

enum class CasterState : uint8_t { Closed, Open, Unusable };

struct CasterGeometry {
  uint32_t triangle_count = 0;
  uint32_t edge_count = 0;
  Vec3 bounds_min, bounds_max;
  AdjacencyReport report;
  CasterState state = CasterState::Unusable;
};

// The extrusion reads only what the upload kept: "shadow positions" holds the
// kept triangles' vertices (three f32 each) and the triangle and edge records
// index into it.
inline constexpr uint32_t caster_position_stride = 3;  // floats

struct CasterGeometryEntry {
  std::optional<GpuBuffer> positions;
  std::optional<GpuBuffer> triangles;
  std::optional<GpuBuffer> edges;
  uint64_t last_used = 0;
  CasterGeometry summary;
};

// One caster job as the renderer prepares it.
struct VolumeCasterJob {
  Mat4 world;
  Entity entity;
  uint64_t mesh_key = 0;
  uint64_t geometry_key = 0;
  Vec3 bounds_min, bounds_max;
  uint32_t triangle_count = 0;
  uint32_t edge_count = 0;
  uint32_t layers = 1;
  bool closed = true;
  bool double_sided = false;
  bool animated = false;
};

// Size-dependent targets kept: the renderer records at most four views a frame.
inline constexpr size_t view_target_sets = 4;

struct ShadowViewTargets {
  uint64_t generation = 0;  // unique in the process
  uint64_t frame = 0;  // frame_counter of the last frame that drew with them
  uint32_t width = 0, height = 0;
  VkDescriptorSet mask_set = VK_NULL_HANDLE;
  GpuImage depth_stencil;
  GpuImage mask;
};

struct ShadowFrameSlot {
  VkDescriptorPool pool = VK_NULL_HANDLE;
  std::vector<std::pair<GpuBuffer, uint64_t>> job_buffers;  // buffer, used records
  std::optional<GpuBuffer> readback;  // four images of the allocation table
  struct ReadbackRequest {
    uint32_t view = 0;
    uint64_t key = 0;
    uint32_t command_a = 0, command_b = 0;
  };
  std::vector<ReadbackRequest> readback_requests;
  uint32_t readback_views = 0;  // table images copied in this slot's frame
  std::vector<std::pair<uint32_t, uint32_t>> drawn_commands;  // {view, command} of the first view
  bool queried = false;  // timestamps 2s and 2s + 1 were written
  std::optional<GpuBuffer> debug_lines;  // "shadow debug lines", made on first need
  uint64_t debug_lines_used = 0;         // vertices
};

inline constexpr uint64_t debug_line_capacity = 65536;  // vertices of a slot's "shadow debug lines"

// 32 bytes: position with w = 1, then colour; consecutive pairs are lines.
struct DebugLineVertex {
  float x, y, z, w;
  float r, g, b, a;
};

// A caster group's volume kept in the persistent part of the pool.
struct PersistentSet {
  uint64_t first_a = 0, count_a = 0, first_b = 0, count_b = 0;
  uint64_t stamp = 0;
  uint32_t command_a = 0, command_b = 0;
  bool has_a = false, has_b = false;
  uint32_t jobs = 0;
};

struct ExactSize {
  uint32_t count_a = 0, count_b = 0;
  uint64_t stamp = 0;
};

// Free ranges (first vertex, length) of the persistent pool, sorted, never touching.
using PoolRanges = std::vector<std::pair<uint64_t, uint64_t>>;
void free_pool_range(PoolRanges& ranges, uint64_t first, uint64_t length);
// First fit; the range shrinks from its front. A length of 0 takes nothing at 0.
std::optional<uint64_t> take_pool_range(PoolRanges& ranges, uint64_t length);

struct DebugPipelines {
  VkPipeline line_list = VK_NULL_HANDLE;
  VkPipeline triangle_list = VK_NULL_HANDLE;
  VkPipeline volume = VK_NULL_HANDLE;
  std::optional<VkPipeline> wireframe;  // only with line polygon mode
  VkPipeline stencil = VK_NULL_HANDLE;
};

struct VolumeDebugDraw {
  uint32_t command = 0;
  bool wireframe = false;
  Vec4 color;
};

// What the last recorded view asks the main pass to draw.
struct ShadowDebugView {
  bool requested = false;
  bool lists_used = false;  // the extrusion wrote debug primitives (commands 0 and 1)
  VkDescriptorSet mask_set = VK_NULL_HANDLE;
  std::vector<VolumeDebugDraw> volume_draws;
  std::vector<uint32_t> stencil_channels;
  VkBuffer lines = VK_NULL_HANDLE;  // processor-drawn lines (bounds, light gizmo)
  uint32_t lines_first = 0, lines_count = 0;
};

struct ShadowVolumes {
  VkFormat depth_stencil_format = VK_FORMAT_UNDEFINED;
  bool depth_clamp = false;
  bool non_solid_fill = false;
  VkShaderModule extrude_module = VK_NULL_HANDLE;
  VkShaderModule volume_module = VK_NULL_HANDLE;
  VkDescriptorSetLayout compute_set0 = VK_NULL_HANDLE, compute_set1 = VK_NULL_HANDLE, volume_set = VK_NULL_HANDLE;
  VkPipelineLayout compute_layout = VK_NULL_HANDLE, volume_layout = VK_NULL_HANDLE;
  VkPipeline cs_extrude = VK_NULL_HANDLE, cs_allocate = VK_NULL_HANDLE;
  VkPipeline depth_fail = VK_NULL_HANDLE, depth_pass = VK_NULL_HANDLE;
  std::array<VkPipeline, 4> mask{};
  VkDescriptorPool mask_descriptor_pool = VK_NULL_HANDLE;
  std::array<ShadowFrameSlot, 2> frame_slots;
  GpuBuffer pool, indirect, debug, alloc;
  uint32_t vertex_budget = 0;  // the clamped budget it was made for
  // The device's limits on one storage binding and on a dispatch's group count along x.
  uint64_t max_storage_range = 0;
  uint32_t max_groups_x = 0;
  uint64_t pool_vertices = 0, arena_first = 0, arena_size = 0;
  bool pool_clamped = false;
  std::vector<uint32_t> free_commands;  // top at the back
  std::unordered_map<uint64_t, CasterGeometryEntry> caster_geometry;
  std::vector<std::pair<uint64_t, GpuBuffer>> retired_buffers;
  std::vector<ShadowViewTargets> view_targets;
  uint64_t last_frame_number = UINT64_MAX;
  uint32_t view_index = 0;
  uint64_t frame_counter = 0;
  PlanHistory history;
  ShadowVolumeStats stats;
  VkQueryPool query_pool = VK_NULL_HANDLE;  // two timestamps per frame slot
  bool timestamps_supported = false;
  // From the read-back of the slot's last frame; stored into every view's stats.
  uint64_t read_back_triangles = 0;
  uint32_t sets_not_fitted = 0;
  float read_back_gpu_ms = 0;
  std::map<std::pair<VkFormat, uint32_t>, DebugPipelines> debug_pipelines;
  std::unordered_map<uint64_t, ExactSize> exact_sizes;
  std::unordered_map<uint64_t, PersistentSet> persistent_volumes;
  PoolRanges pool_ranges;
  ShadowDebugView debug_view;
};

// The budget as create_shadow_volumes will use it (for the recreate decision).
uint32_t clamped_vertex_budget(uint32_t vertex_budget);

Result<ShadowVolumes> create_shadow_volumes(const Gfx& gfx, const gamesys::shadow::ShadowSettings& settings);
void destroy_shadow_volumes(ShadowVolumes& state, const Gfx& gfx);

// Cache look-up by key, else adjacency over the index range and upload. Geometry
// whose positions, triangles or edges would not fit one storage binding of the
// device is unusable, with a warning.
CasterGeometry prepare_caster_geometry(ShadowVolumes& state, const Gfx& gfx, uint64_t key,
                                       std::span<const Vec3> positions, std::span<const uint32_t> indices,
                                       uint32_t first_index, std::optional<uint32_t> index_count);

// GPU memory the state holds: view targets, caster geometry, per-slot and fixed buffers.
uint64_t shadow_memory_bytes(const ShadowVolumes& state);

// Drops one key's geometry at once (a rewritten mesh's old shape); its buffers are
// destroyed by a later trim, after the frames that may still read them.
void drop_caster_geometry(ShadowVolumes& state, uint64_t key);

// Drops unused geometry, destroys retired buffers.
void trim_shadow_caches(ShadowVolumes& state, const Gfx& gfx);

// The view's targets by size: one entry for every view of a frame, the oldest one no
// view of this frame uses making room for a new size.
Result<ShadowViewTargets*> view_targets_for(ShadowVolumes& state, const Gfx& gfx, uint32_t width, uint32_t height);

struct ShadowCamera {
  Mat4 view;
  Mat4 projection;
  Vec3 position;
  uint32_t width = 0, height = 0;
  uint64_t frame_number = 0;
  // The pixels where the view's drawing reads the mask; absent: anywhere. The
  // stencil passes keep inside it (the mask stays lit elsewhere) unless a light
  // shows a debug view.
  std::optional<ScissorRect> receivers;
  // The world box of what draws there (see ShadowView::receivers); absent: unknown.
  std::optional<std::array<Vec3, 2>> receiver_box;
};

// The part of `area` inside `receivers`; at least one pixel of a non-empty area, so
// that what is recorded for it stays the same.
ScissorRect receiver_scissor(const ScissorRect& area, const std::optional<ScissorRect>& receivers);

struct LightChannel {
  Entity entity;
  uint32_t channel = 0;
};

struct ShadowVolumeResult {
  Mat4 view_proj;
  VkImageView mask_view = VK_NULL_HANDLE;
  uint64_t generation = 0;
  std::vector<LightChannel> lights;
  std::vector<Entity> skipped_lights;
};

// Records the scene's depth inside the rendering begun for it, whose depth/stencil
// attachment also takes the volumes' stencil afterwards; returns the draws.
using DepthCallback = std::function<uint32_t(VkCommandBuffer, const Mat4&)>;

// The projection with its far plane at infinity (perspective only) times the view.
Mat4 infinite_view_proj(const Mat4& projection, const Mat4& view);

Result<std::optional<ShadowVolumeResult>> record_shadow_volumes(
    ShadowVolumes& state, const Gfx& gfx, VkCommandBuffer cmd, const ShadowCamera& camera,
    std::span<const VolumeLight> lights, std::span<const VolumeCasterJob> casters,
    const gamesys::shadow::ShadowSettings& settings, const DepthCallback& depth);

// Bounds of the listed casters (debug kind 8) and the light gizmo (kind 9), as line vertices.
std::vector<DebugLineVertex> debug_line_vertices(const LightPlan& light, std::span<const VolumeCasterJob> casters);

// The debug pipelines of one main-pass colour format and sample count, made once.
Result<void> prepare_debug_pipelines(ShadowVolumes& state, const Gfx& gfx, VkFormat color_format,
                                     VkFormat depth_format, uint32_t samples);

// Inside the main pass: the stencil views, volume draws and extrusion debug lists
// of the last recorded view; returns the draws.
uint32_t record_debug_views(ShadowVolumes& state, const Gfx& gfx, VkCommandBuffer cmd, VkFormat color_format,
                            uint32_t samples, const Mat4& view_proj);

}  // namespace zub::shadow
