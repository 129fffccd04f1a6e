#pragma once
// GPU copies of project files kept by the renderer: material shaders (with their
// per-format pipelines) and textures. Only the scene upload fills or empties them.

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/resources.hpp"

namespace zub::render {

using FileTime = std::filesystem::file_time_type;

// A pipeline pair per colour format, or a failure mark (none) that stops retries.
using PipelinePairs = std::map<uint32_t, std::optional<std::pair<VkPipeline, VkPipeline>>>;

struct MaterialShader {
  std::string name;                      // the resource path it was loaded by, for messages and labels
  std::optional<VkShaderModule> module;  // absent when the load failed (or while it is built aside)
  PipelinePairs mesh_pipelines;          // (opaque, transparent) over vs_mesh
  PipelinePairs instanced_pipelines;     // (opaque, transparent) over vs_instanced
  std::map<uint32_t, std::optional<VkPipeline>> grass_pipelines;
  std::optional<FileTime> file_time;
  // Built aside: which load this entry is (a build for an older one is dropped), whether a
  // build is under way, and the checked words later formats are built from.
  uint64_t serial = 0;
  bool building = false;
  std::shared_ptr<const std::vector<uint32_t>> words;
};

// What the material pipelines take from the renderer, copied so a worker can build them.
struct MaterialPipelineInputs {
  VkDevice device = VK_NULL_HANDLE;
  VkShaderModule vertex_module = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  uint32_t sample_count = 1;
};

// What a build aside made for one material shader; the upload moves it into the entry
// or, when the entry has changed since, destroys it.
struct MaterialBuild {
  std::optional<VkShaderModule> module;  // made when the build started from the file's bytes
  std::shared_ptr<const std::vector<uint32_t>> words;
  PipelinePairs mesh_pipelines, instanced_pipelines;
  std::map<uint32_t, std::optional<VkPipeline>> grass_pipelines;
  std::vector<std::string> failures;  // Console lines
};
struct MaterialJob {
  std::string file;  // the entry's key
  uint64_t serial = 0;
  std::future<MaterialBuild> done;
};

// The pipelines of `module` for one colour format, added to `build`: the mesh and
// instanced pairs, and the grass pipeline when `grass`. Failures become Console lines.
void build_material_format(const MaterialPipelineInputs& inputs, const std::string& path, VkShaderModule module,
                           uint32_t format, bool grass, MaterialBuild& build);
// Destroys what a build made (never drawn with, so no wait is needed).
void discard_material_build(MaterialBuild& build, VkDevice device);

struct CachedTexture {
  graphics::GpuImage image;
  VkDescriptorSet set = VK_NULL_HANDLE;
  std::optional<FileTime> file_time;
};

struct VulkanRenderer;
// The set of the texture a resource path names, or the renderer's white set.
VkDescriptorSet texture_set_of(const VulkanRenderer& r, std::string_view path);
// The material shader a resource path names, or none.
const MaterialShader* material_shader_of(const VulkanRenderer& r, std::string_view path);

// Destroys every pipeline of the three tables (left empty), then the module.
void release_material_shader(MaterialShader& shader, const graphics::Gfx& gfx);
void destroy_material_objects(MaterialShader& shader, VkDevice device);

// A project's material shader as SPIR-V words, checked: SPIR-V files pass as
// they are; anything else is GLSL text compiled with its fragment entry fs_main
// (a "//! entry fragment fs_main" line is assumed when the text declares none).
Result<std::vector<uint32_t>> material_shader_words(std::span<const uint8_t> bytes, std::string_view path);

// More than 0.7 s since `last` (a clock reading before it counts as no time).
bool file_check_due(std::chrono::steady_clock::time_point last, std::chrono::steady_clock::time_point now);

// Whether a cached entry with `cached` must be loaded again, given the current time.
bool file_time_changed(const std::optional<FileTime>& cached, const std::optional<FileTime>& now);

}  // namespace zub::render
