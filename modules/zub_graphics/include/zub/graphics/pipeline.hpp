#pragma once
// Shader modules and graphics pipelines. Shaders are GLSL (Vulkan dialect) held
// in the program, compiled to SPIR-V; one source may hold several entry points,
// each marked by a line "//! entry <stage> <name>" and guarded by
// "#ifdef ZUB_ENTRY_<name>", which are compiled apart and linked into one module;
// each compilation also defines ZUB_STAGE_<STAGE> (ZUB_STAGE_FRAGMENT, ...).
// Material shaders arrive as SPIR-V and are checked before any reaches the driver.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/graphics/gfx.hpp"

namespace zub::graphics {

struct VertexAttribute {
  uint32_t location = 0;
  VkFormat format = VK_FORMAT_UNDEFINED;
  uint32_t offset = 0;
};

struct VertexLayout {
  std::vector<VertexAttribute> attributes;
  uint32_t stride = 0;
};

// ReverseSubtract takes the source from the target (factors one and one).
enum class BlendMode : uint8_t { Opaque = 0, Alpha = 1, Premultiplied = 2, ReverseSubtract = 3 };

// Front and back stencil operations; the compare mask is 0xFF, the reference 0.
struct StencilFace {
  VkStencilOp fail = VK_STENCIL_OP_KEEP;
  VkStencilOp pass = VK_STENCIL_OP_KEEP;
  VkStencilOp depth_fail = VK_STENCIL_OP_KEEP;
  VkCompareOp compare = VK_COMPARE_OP_ALWAYS;
  uint32_t write_mask = 0xFF;
};
struct StencilTest {
  StencilFace front, back;
};

inline constexpr VkColorComponentFlags all_color_components =
    VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;

struct PipelineDesc {
  std::optional<VertexLayout> vertex_layout;
  std::optional<VkFormat> depth_format;
  std::optional<VkFormat> stencil_format;
  VkShaderModule vertex_module = VK_NULL_HANDLE;
  const char* vertex_entry = "main";
  const char* fragment_entry = "main";
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  VkCullModeFlags cull_mode = VK_CULL_MODE_NONE;
  // The front face is set per draw (vkCmdSetFrontFace): a culled pipeline that draws
  // mirroring models, whose faces a negative determinant turns over.
  bool dynamic_front_face = false;
  VkPolygonMode polygon_mode = VK_POLYGON_MODE_FILL;
  VkFormat color_format = VK_FORMAT_UNDEFINED;
  uint32_t samples = 1;
  bool depth_test = false;
  bool depth_write = false;
  VkCompareOp depth_compare = VK_COMPARE_OP_LESS_OR_EQUAL;
  bool depth_clamp = false;  // needs the depthClamp feature
  std::optional<StencilTest> stencil;
  BlendMode blend = BlendMode::Opaque;
  VkColorComponentFlags color_write_mask = all_color_components;
  // The fragment stage's specialization constants, constant_id 0, 1, ... in order (a
  // bool takes a VkBool32); empty leaves the shader's own defaults.
  std::vector<uint32_t> fragment_constants;
};

inline constexpr size_t material_shader_size_limit = 4194304;

// GLSL to SPIR-V words; failures read "shader {label}: {diagnostic}" (a context
// line over the diagnostic) with the diagnostic naming the file "glsl" and the line.
// Without `validate` the words are left for the caller to validate (a project's shader
// is validated by check_material_shader once its work is known to be bounded).
Result<std::vector<uint32_t>> compile_glsl(std::string_view source, std::string_view label, bool validate = true);

// compile_glsl (validated) for the engine's own shader texts, which are the same at
// every start: the words are kept in shader_cache_folder() under a hash of the text
// and the compiler's options, and taken from there while the file holds exactly that
// text and those options and its words are whole. A project's shaders change as they
// are edited and go through compile_glsl alone.
Result<std::vector<uint32_t>> compile_engine_glsl(std::string_view source, std::string_view label);
// "shaders" in the user's cache folder (platform::cache_dir), or none.
std::optional<std::filesystem::path> shader_cache_folder();
// A cache file larger than this is neither read nor written.
inline constexpr size_t shader_cache_file_limit = size_t{16} << 20;
// A cache file's words when it was made from exactly `source` under this build's
// options and its words are whole SPIR-V; else none. And the file for them.
std::optional<std::vector<uint32_t>> shader_cache_words(std::span<const std::byte> file, std::string_view source);
std::vector<std::byte> shader_cache_bytes(std::string_view source, std::span<const uint32_t> words);

// GLSL that a project carries: refused when its text is over glsl_text_limit bytes or
// over glsl_token_limit tokens with its macros expanded (counted from above without the
// preprocessor: macros expanding to one another in a loop, token pasting and macros with
// unbalanced parentheses are refused), else compiled as compile_glsl does, on a thread
// whose stack holds the compiler's recursion over the deepest expression that allows.
inline constexpr size_t glsl_text_limit = 262144;
inline constexpr uint64_t glsl_token_limit = 65536;
inline constexpr size_t glsl_compile_stack = size_t{256} << 20;
Result<std::vector<uint32_t>> compile_project_glsl(std::string_view source, std::string_view label);

Result<VkShaderModule> create_shader_module(const Gfx& gfx, std::string_view source, std::string_view label);
Result<VkShaderModule> create_shader_module_from_words(const Gfx& gfx, std::span<const uint32_t> words);
// The same on a bare device, for a worker that holds no Gfx.
Result<VkShaderModule> create_shader_module_from_words(VkDevice device, std::span<const uint32_t> words);

// Checks a project's SPIR-V fragment shader and returns its words.
Result<std::vector<uint32_t>> check_material_shader(std::span<const uint8_t> bytes);

// Without a fragment module the pipeline has a vertex stage only (depth or stencil work).
Result<VkPipeline> create_graphics_pipeline(VkDevice device, const PipelineDesc& desc, VkShaderModule fragment_module,
                                            const VertexLayout* instance_layout = nullptr);

}  // namespace zub::graphics
