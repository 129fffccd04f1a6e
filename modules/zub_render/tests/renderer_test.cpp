/*
 * Checks the built-in shader text, the shape meshes and the renderer that is built on both. The
 * plain tests work on the CPU: they specialise and compile the shader, read block offsets back out
 * of the SPIR-V words and compare them with the C++ records, and walk the triangles of each shape.
 * The GpuTest ones share the fixture's device through gfx() and follow one order: create_renderer,
 * then create_pipelines per colour format, then destroy_renderer. They compare allocation and
 * warning counts taken before with those after, so a leak or a validation message fails the test.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "builtin_shader.hpp"
#include "zub/graphics/test_device.hpp"
#include "zub/render/records.hpp"
#include "zub/render/shapes.hpp"
#include "zub/render/vulkan.hpp"

using namespace zub::render;
using zub::graphics::compile_glsl;
using zub::graphics::testing::GpuTest;

TEST(BuiltinShader, EverySpecialisationCompiles) {
  struct Row {
    uint32_t samples;
    bool ray_query;
  };
  for (Row row : {Row{1, false}, Row{4, false}, Row{1, true}, Row{4, true}}) {
    std::string text = specialise_builtin_shader(row.samples, row.ray_query);
    // A comment opening left in the text would mean a marker was not substituted.
    EXPECT_EQ(text.find("/*"), std::string::npos) << "every marker is replaced";
    // Both sides are booleans, so the row fails in either direction: a multisampled type in the
    // single-sampled text, or none in the 4-sample text.
    EXPECT_EQ(text.find("texture2DMS") == std::string::npos, row.samples == 1);
    EXPECT_EQ(text.find("scene_tlas;") != std::string::npos, row.ray_query);
    auto words = compile_glsl(text, "zub builtin");
    EXPECT_TRUE(words) << row.samples << " samples, ray query " << row.ray_query << ": " << words.error().chain();
  }
  // The text as stored compiles too; both marked functions then return 1.
  auto plain = compile_glsl(builtin_shader_source(), "zub builtin");
  // The error text is streamed after the check, so error() is evaluated only when compilation
  // failed.
  EXPECT_TRUE(plain) << plain.error().chain();
}

// Member offsets of a named block in SPIR-V words, from its OpMemberDecorate Offset lines.
std::vector<uint32_t> member_offsets(const std::vector<uint32_t>& words, const std::string& block) {
  // Set by the first debug name that equals the block; later ones of the same name are ignored.
  std::optional<uint32_t> id;
  std::map<uint32_t, std::map<uint32_t, uint32_t>> offsets;  // struct -> member -> offset
  // A SPIR-V module starts with a header of five words, so the instructions begin at word 5.
  for (size_t i = 5; i < words.size();) {
    // The first word of an instruction holds its length in words above and its opcode below:
    // 0x00050048 is five words long with opcode 72.
    uint32_t count = words[i] >> 16, opcode = words[i] & 0xFFFF;
    // A length of zero would never advance the loop.
    if (count == 0) break;
    // Opcode 5 is OpName: the target id, then a zero-terminated string packed into the following
    // words, which is why it can be read as a C string.
    if (opcode == 5 && !id && std::string(reinterpret_cast<const char*>(&words[i + 2])) == block) id = words[i + 1];
    if (opcode == 72 && words[i + 3] == 35) offsets[words[i + 1]][words[i + 2]] = words[i + 4];  // Offset
    i += count;
  }
  // The inner map is ordered by member index, so the offsets come out in declaration order. An
  // unknown block name gives an empty list, which fails against the lists expected below.
  std::vector<uint32_t> out;
  if (id)
    for (auto [member, offset] : offsets[*id]) out.push_back(offset);
  return out;
}

TEST(BuiltinShader, RecordOffsetsMatchTheCpuRecords) {
  auto words = compile_glsl(specialise_builtin_shader(4, false), "zub builtin");
  ASSERT_TRUE(words) << words.error().chain();
  // The lists are compared whole, so a member added to, removed from or moved in the shader block
  // fails here until the C++ record agrees.
  const std::vector<uint32_t> frame = {
      offsetof(Frame, view_proj),        offsetof(Frame, camera_pos),  offsetof(Frame, light_dir),
      offsetof(Frame, light_color),      offsetof(Frame, params),      offsetof(Frame, inv_view_proj),
      offsetof(Frame, lights),           offsetof(Frame, shadow_view_proj), offsetof(Frame, sky_top),
      offsetof(Frame, sky_horizon),      offsetof(Frame, sky_bottom),  offsetof(Frame, sky_sun),
      offsetof(Frame, ray_flags),        offsetof(Frame, volumetric_flags), offsetof(Frame, volume)};
  EXPECT_EQ(member_offsets(*words, "Frame"), frame);
  const std::vector<uint32_t> light = {0, 16, 32, 48};
  EXPECT_EQ(member_offsets(*words, "ExtraLight"), light);
  const std::vector<uint32_t> push = {offsetof(Push, model), offsetof(Push, color), offsetof(Push, extra),
                                      offsetof(Push, surface), offsetof(Push, emission)};
  EXPECT_EQ(member_offsets(*words, "Push"), push);
}

TEST(BuiltinShapes, AreClosedTriangleListsInTheMeshLayout) {
  for (uint8_t id = 0; id < shape_count; ++id) {
    ShapeMesh mesh = shape_mesh(id);
    ASSERT_FALSE(mesh.vertices.empty()) << shape_name(id);
    ASSERT_EQ(mesh.indices.size() % 3, 0u) << shape_name(id);
    for (uint32_t i : mesh.indices) ASSERT_LT(i, mesh.vertices.size()) << shape_name(id);
    // Front faces wind counter-clockwise: each face normal agrees with its vertices' normals.
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
      const auto& a = mesh.vertices[mesh.indices[t]];
      const auto& b = mesh.vertices[mesh.indices[t + 1]];
      const auto& c = mesh.vertices[mesh.indices[t + 2]];
      float e1[3], e2[3];
      for (int k = 0; k < 3; ++k) {
        e1[k] = b.position[k] - a.position[k];
        e2[k] = c.position[k] - a.position[k];
      }
      // The cross product of the two edges points to the side from which a, b, c run
      // counter-clockwise.
      float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      float agree = 0;
      for (int k = 0; k < 3; ++k) agree += n[k] * (a.normal[k] + b.normal[k] + c.normal[k]);
      // The small negative allowance lets triangles without area through, whose cross product is
      // zero but for rounding.
      ASSERT_GE(agree, -1e-6f) << shape_name(id) << " triangle " << t / 3;
    }
  }
  EXPECT_EQ(shape_name(0), "Cube");
  EXPECT_EQ(shape_name(6), "Pyramid");
}

TEST_F(GpuTest, RendererBuildsEveryPipelineAndTearsDownClean) {
  auto& g = gfx();
  // Taken before the renderer exists, as the device may already own allocations of its own.
  size_t live_before = g.allocator->live_allocations();
  auto made = create_renderer(g);
  ASSERT_TRUE(made) << made.error().chain();
  VulkanRenderer& r = *made;

  EXPECT_NE(r.builtin_module, VK_NULL_HANDLE);
  EXPECT_EQ(r.shape_meshes.size(), 7u);
  for (const auto& [id, mesh] : r.shape_meshes) {
    EXPECT_EQ(mesh.index_count, shape_mesh(id).indices.size());
    // A vertex is 32 bytes: three floats of position, three of normal and two of texture
    // coordinates.
    EXPECT_EQ(mesh.vertex_buffer.size, mesh.vertex_count * 32u);
  }
  EXPECT_EQ(r.frame_uniforms.size, frame_uniforms_size);
  EXPECT_NE(r.frame_uniforms.allocation->mapped, nullptr);
  EXPECT_EQ(r.white_texture.format, VK_FORMAT_R8G8B8A8_SRGB);
  EXPECT_NE(r.white_set, VK_NULL_HANDLE);
  EXPECT_EQ(r.sample_count, g.sample_count);
  EXPECT_EQ(r.ray_pipelines_unavailable, !g.ray_tracing_pipeline);
  EXPECT_EQ(r.ray_set_layout.has_value(), g.ray_tracing_pipeline);

  uint64_t warnings_before = zub::graphics::validation_warning_count();
  auto first = create_pipelines(r, g, VK_FORMAT_B8G8R8A8_SRGB);
  ASSERT_TRUE(first) << first.error().chain();
  // The result holds a pointer to the set, hence two dereferences. The reference is read again
  // after a second format was added, so adding one must not move the sets already made.
  const PipelineSet& set = **first;
  EXPECT_EQ(set.wire_mesh.has_value(), g.fill_mode_non_solid);
  EXPECT_EQ(set.wire_terrain.has_value(), g.fill_mode_non_solid);
  auto all = pipelines_of(set);
  // The three extra pipelines are the wireframe ones for meshes, instanced meshes and terrain,
  // which need line fill.
  EXPECT_EQ(all.size(), g.fill_mode_non_solid ? 23u : 20u);
  // A std::set drops equal handles, so a smaller size would mean one pipeline is listed twice.
  EXPECT_EQ(std::set(all.begin(), all.end()).size(), all.size());

  auto again = create_pipelines(r, g, VK_FORMAT_B8G8R8A8_SRGB);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first) << "a format's pipelines are made once";
  auto other = create_pipelines(r, g, VK_FORMAT_R16G16B16A16_SFLOAT);
  ASSERT_TRUE(other) << other.error().chain();
  EXPECT_NE((*other)->mesh, set.mesh);
  EXPECT_EQ(r.pipeline_sets.size(), 2u);
  EXPECT_EQ(zub::graphics::validation_warning_count(), warnings_before) << "pipelines made without any message";

  destroy_renderer(r, g);
  EXPECT_EQ(g.allocator->live_allocations(), live_before) << "no GPU allocation left behind";
  EXPECT_TRUE(r.shape_meshes.empty());
  EXPECT_TRUE(r.pipeline_sets.empty());
  EXPECT_EQ(r.builtin_module, VK_NULL_HANDLE);
  destroy_renderer(r, g);  // a released renderer has nothing left to release
}

TEST_F(GpuTest, SingleSampledRendererWithoutWireframes) {
  // The same device, told it offers neither multisampling nor line fill.
  auto& g = gfx();
  // The device is changed through a reference, so its real values are kept for putting back.
  const uint32_t samples = g.sample_count;
  const bool non_solid = g.fill_mode_non_solid;
  g.sample_count = 1;
  g.fill_mode_non_solid = false;
  auto made = create_renderer(g);
  // Restored before the assertion, because a failing ASSERT leaves the test at once and later
  // users of the device would see the false values.
  g.sample_count = samples;
  g.fill_mode_non_solid = non_solid;
  ASSERT_TRUE(made) << made.error().chain();
  VulkanRenderer& r = *made;
  EXPECT_EQ(r.sample_count, 1u);

  // Lowered a second time because create_pipelines is handed the device again; the sample count
  // was already taken over by the renderer.
  g.fill_mode_non_solid = false;
  auto set = create_pipelines(r, g, VK_FORMAT_R8G8B8A8_SRGB);
  g.fill_mode_non_solid = non_solid;
  ASSERT_TRUE(set) << set.error().chain();
  EXPECT_FALSE((*set)->wire_mesh || (*set)->wire_instanced_mesh || (*set)->wire_terrain);
  EXPECT_EQ(pipelines_of(**set).size(), 20u);
  destroy_renderer(r, g);
}
