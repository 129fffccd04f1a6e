// Material shaders from the project: GLSL or SPIR-V, checked before they reach
// the driver; a refused one leaves its model on the built-in material.
#include <gtest/gtest.h>

#include <filesystem>

#include <array>
#include <chrono>
#include <thread>

#include "pixels.hpp"
#include "render_fixture.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/graphics/pipeline.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/upload.hpp"
#include "zub/scene/components.hpp"

using namespace zub;
using namespace zub::render;
using zub::render::testing::expect_pixel;
using zub::render::testing::RendererTest;
using zub::render::testing::TempProject;

namespace {

constexpr std::string_view blue_shader = R"(#version 450
layout(location = 2) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() { out_color = vec4(0.0, 0.0, 1.0, 1.0); }
)";

// A project with a blue shader and a broken one, and a world of two white cubes wearing
// them: the blue one left of the centre of the default view, the broken one right.
ecs::World blue_and_bad_cubes(const TempProject& project) {
  project.write("shaders/blue.glsl", blue_shader);
  project.write("shaders/bad.glsl", "#version 450\nvoid main() { this is not glsl }\n");
  ecs::World world;
  world.insert_resource(project.res);
  world.insert_resource(core::Console{});
  auto cube = [&](float x, std::string shader) {
    ecs::Entity e = world.spawn();
    Mat4 m;
    m.m[12] = x;
    world.insert(e, scene::GlobalTransform{m});
    gamesys::Model model;
    model.color = {1, 1, 1, 1};
    model.unlit = true;
    model.fragment_shader = std::move(shader);
    world.insert(e, model);
  };
  cube(-1.5f, "shaders/blue.glsl");
  cube(1.5f, "shaders/bad.glsl");
  return world;
}

}  // namespace

TEST(MaterialShaderWords, AcceptsCheckedGlslAndSpirv) {
  auto words = material_shader_words(std::span(reinterpret_cast<const uint8_t*>(blue_shader.data()), blue_shader.size()),
                                     "blue.glsl");
  ASSERT_TRUE(words) << words.error().chain();
  auto again = material_shader_words(
      std::span(reinterpret_cast<const uint8_t*>(words->data()), words->size() * 4), "blue.spv");
  ASSERT_TRUE(again) << again.error().chain();
  EXPECT_EQ(*again, *words);
}

TEST(MaterialShaderWords, RefusesWhatTheCheckRefuses) {
  struct Row {
    const char* what;
    std::string text;
    const char* message;  // the end of the chain
  };
  const Row rows[] = {
      {"no colour output", "#version 450\nlayout(location = 1) out vec4 c;\nvoid main() { c = vec4(1); }\n",
       "material shader needs a vec4 color at location 0"},
      {"other inputs", "#version 450\nlayout(location = 0) in vec3 w;\nlayout(location = 0) out vec4 c;\n"
                       "void main() { c = vec4(w, 1); }\n",
       "material shader inputs must be mesh UV at location 2 (vec2)"},
      {"a texture", "#version 450\nlayout(set = 1, binding = 0) uniform sampler2D t;\n"
                    "layout(location = 0) out vec4 c;\nvoid main() { c = texture(t, vec2(0)); }\n",
       "material resources are not supported"},
      {"not SPIR-V, not GLSL", "\x03\x02\x23\x07garbage", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto words = material_shader_words(std::span(reinterpret_cast<const uint8_t*>(row.text.data()), row.text.size()),
                                       "bad.glsl");
    ASSERT_FALSE(words);
    if (row.message) {
      EXPECT_EQ(words.error().root_cause().message(), row.message) << words.error().chain();
    }
  }
}

// GLSL whose compilation would take the compiler's stack or memory past any bound
// (a long sum, macros that multiply) is refused before the compiler runs; what stays
// within the bounds compiles, however deep its one expression.
TEST(MaterialShaderWords, LongOrMultipliedGlslCompilesOrIsRefusedBeforeTheCompiler) {
  auto shader = [](const std::string& defines, const std::string& value) {
    return "#version 450\nlayout(location = 2) in vec2 v_uv;\nlayout(location = 0) out vec4 out_color;\n" + defines +
           "void main() { float s = v_uv.x; s = " + value + "; out_color = vec4(s, 0.0, 1.0, 1.0); }\n";
  };
  auto repeat = [](std::string_view part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
  };
  std::string doubling = "#define A0 s\n";
  for (int i = 1; i <= 25; ++i) doubling += fmt::format("#define A{} (A{} + A{})\n", i, i - 1, i - 1);
  const std::string tokens = "the GLSL text is over the limit of 65536 tokens with its macros expanded";
  struct Row {
    const char* what;
    std::string text;
    const char* refusal;  // none: it compiles
  };
  const Row rows[] = {
      {"a sum of 15,000 terms", shader("", "s" + repeat("+s", 15000)), nullptr},
      {"a sum of 40,000 terms", shader("", "s" + repeat("+s", 40000)), tokens.c_str()},
      {"ordinary macros", shader("#define PI 3.14159\n#define SQ(x) ((x) * (x))\n#define TWICE(x) x + x\n",
                                 "SQ(s) * PI + TWICE(SQ(s + 1.0))"),
       nullptr},
      {"macros doubling 25 times", shader(doubling, "A25"), tokens.c_str()},
      {"a doubling condition", shader(doubling + "#if A25 > 0\n#endif\n", "s"), tokens.c_str()},
      {"a function-like macro nested 30 deep", shader("#define SQ(x) ((x) * (x))\n", repeat("SQ(", 30) + "s" + repeat(")", 30)),
       tokens.c_str()},
      {"a macro ending in a function-like one", shader("#define F(x) x + x + x + x\n#define G F\n", repeat("G(", 12) + "s" + repeat(")", 12)),
       tokens.c_str()},
      {"macros naming each other", shader("#define A B\n#define B A\n", "A"),
       "macros expand to one another in a loop (`A`)"},
      {"token pasting", shader("#define CAT(a, b) a##b\n", "CAT(s, )"), "macro `CAT` pastes tokens together (##)"},
      {"a macro opening a call", shader("#define OPEN SQ(\n#define SQ(x) x * x\n", "OPEN s)"),
       "macro `OPEN` has unbalanced parentheses"},
      {"over the text limit", shader("/*" + std::string(300000, ' ') + "*/\n", "s"),
       "the GLSL text is over the limit of 262144 bytes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto words = material_shader_words(std::span(reinterpret_cast<const uint8_t*>(row.text.data()), row.text.size()),
                                       "deep.glsl");
    if (!row.refusal) {
      EXPECT_TRUE(words) << words.error().chain();
      continue;
    }
    ASSERT_FALSE(words);
    EXPECT_EQ(words.error().chain(), row.refusal);
  }
}

TEST_F(RendererTest, MaterialShaderDrawsAndARefusedOneFallsBack) {
  TempProject project;
  ecs::World world = blue_and_bad_cubes(project);
  upload_scene(renderer(), gfx(), world);

  ASSERT_NE(material_shader_of(renderer(), "shaders/blue.glsl"), nullptr);
  ASSERT_NE(material_shader_of(renderer(), "shaders/bad.glsl"), nullptr);
  ASSERT_TRUE(material_shader_of(renderer(), "shaders/blue.glsl")->module);
  EXPECT_FALSE(material_shader_of(renderer(), "shaders/bad.glsl")->module);
  auto console = world.resource<core::Console>();
  ASSERT_EQ(console->lines.size(), 1u);
  EXPECT_EQ(console->lines[0].source, "render");
  EXPECT_TRUE(console->lines[0].text.starts_with("material shader shaders/bad.glsl: glsl:2: "))
      << console->lines[0].text;

  SceneView view = default_scene_view(1);
  auto pixels = render_offscreen(renderer(), gfx(), view, world, 64, 64);
  ASSERT_TRUE(pixels) << pixels.error().chain();
  // Default view from (0, 2, 8): the cubes at x = -1.5 and 1.5 sit left and right of the centre.
  expect_pixel(*pixels, 64, 20, 33, {0, 0, 255, 255});
  expect_pixel(*pixels, 64, 44, 33, {255, 255, 255, 255});
  // A second upload does not try the refused file again.
  upload_scene(renderer(), gfx(), world);
  EXPECT_EQ(world.resource<core::Console>()->lines.size(), 1u);
}

// One shader file named every way a project can name it is checked and built once: one
// entry, one module, one Console line for a refused one, and every name draws with it.
TEST_F(RendererTest, OneShaderFileUnderManyNamesIsBuiltOnce) {
  TempProject project;
  ecs::World world = blue_and_bad_cubes(project);
  std::filesystem::create_symlink("blue.glsl", project.root() / "shaders/link.glsl");
  std::filesystem::create_hard_link(project.root() / "shaders/blue.glsl", project.root() / "hard.glsl");
  std::filesystem::create_directory_symlink(project.root() / "shaders", project.root() / "folder");
  std::filesystem::create_hard_link(project.root() / "shaders/bad.glsl", project.root() / "bad_hard.glsl");
  const char* names[] = {"shaders/blue.glsl", "./shaders/blue.glsl", "shaders\\blue.glsl", "/shaders/blue.glsl",
                         "shaders/link.glsl", "hard.glsl",           "folder/blue.glsl",    "folder/link.glsl"};
  // Models that only name the shaders (no transform: nothing drawn).
  for (const char* name : {"bad_hard.glsl", "folder/bad.glsl"}) {
    gamesys::Model model;
    model.fragment_shader = name;
    world.insert(world.spawn(), model);
  }
  for (const char* name : names) {
    gamesys::Model model;
    model.fragment_shader = name;
    world.insert(world.spawn(), model);
  }
  upload_scene(renderer(), gfx(), world);
  EXPECT_EQ(renderer().material_shaders.size(), 2u) << "blue and bad, each once";
  const MaterialShader* blue = material_shader_of(renderer(), "shaders/blue.glsl");
  ASSERT_NE(blue, nullptr);
  ASSERT_TRUE(blue->module);
  for (const char* name : names) EXPECT_EQ(material_shader_of(renderer(), name), blue) << name;
  EXPECT_EQ(world.resource<core::Console>()->lines.size(), 1u) << "the refused file is told once";

  SceneView view = default_scene_view(1);
  auto pixels = render_offscreen(renderer(), gfx(), view, world, 64, 64);
  ASSERT_TRUE(pixels) << pixels.error().chain();
  expect_pixel(*pixels, 64, 20, 33, {0, 0, 255, 255});
  EXPECT_EQ(blue->mesh_pipelines.size(), 1u) << "one pair of pipelines for the one format";
}

// Built aside (as the editor does), a shader never holds an upload or a frame: the first
// frames draw the built-in material, and a later upload takes the finished pipelines.
// A refused shader's line reaches the Console when its check ends; a file saved again
// is built again the same way.
TEST_F(RendererTest, MaterialShadersBuiltAsideDrawTheFallbackUntilReady) {
  struct Aside {
    VulkanRenderer& r;
    ~Aside() { r.build_materials_aside = false; }
  } aside{renderer()};
  renderer().build_materials_aside = true;
  TempProject project;
  ecs::World world = blue_and_bad_cubes(project);
  SceneView view = default_scene_view(1);
  auto frame = [&] {
    upload_scene(renderer(), gfx(), world);
    auto pixels = render_offscreen(renderer(), gfx(), view, world, 64, 64);
    EXPECT_TRUE(pixels) << pixels.error().chain();
    return pixels ? *pixels : std::vector<uint8_t>{};
  };
  // Whether the left cube's spot is near `want`.
  auto shows = [](const std::vector<uint8_t>& p, std::array<int, 4> want) {
    if (p.size() < 64 * 64 * 4) return false;
    const uint8_t* at = &p[(size_t{33} * 64 + 20) * 4];
    for (int c = 0; c < 4; ++c)
      if (std::abs(at[c] - want[c]) > 3) return false;
    return true;
  };
  auto until_blue = [&] {
    for (int i = 0; i < 600; ++i) {
      auto p = frame();
      if (shows(p, {0, 0, 255, 255})) return i;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  };

  upload_scene(renderer(), gfx(), world);
  // The upload only started the builds.
  ASSERT_NE(material_shader_of(renderer(), "shaders/blue.glsl"), nullptr);
  EXPECT_FALSE(material_shader_of(renderer(), "shaders/blue.glsl")->module);
  EXPECT_TRUE(material_shader_of(renderer(), "shaders/blue.glsl")->building);
  auto first = render_offscreen(renderer(), gfx(), view, world, 64, 64);
  ASSERT_TRUE(first) << first.error().chain();
  expect_pixel(*first, 64, 20, 33, {255, 255, 255, 255});
  EXPECT_GT(until_blue(), 0);
  expect_pixel(frame(), 64, 44, 33, {255, 255, 255, 255});
  auto console = world.resource<core::Console>();
  ASSERT_EQ(console->lines.size(), 1u);
  EXPECT_TRUE(console->lines[0].text.starts_with("material shader shaders/bad.glsl: glsl:2: ")) << console->lines[0].text;

  // Saved as red: once the file check sees it, the frames go back to the built-in
  // material until the new build is in, then show red.
  std::string red(blue_shader);
  red.replace(red.find("vec4(0.0, 0.0, 1.0, 1.0)"), 24, "vec4(1.0, 0.0, 0.0, 1.0)");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  project.write("shaders/blue.glsl", red);
  bool rebuilding = false;
  for (int i = 0; i < 600 && !rebuilding; ++i) {
    frame();
    const MaterialShader* shader = material_shader_of(renderer(), "shaders/blue.glsl");
    rebuilding = shader && shader->building;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(rebuilding);
  bool red_seen = false;
  for (int i = 0; i < 600 && !red_seen; ++i) {
    auto p = frame();
    red_seen = shows(p, {255, 0, 0, 255});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(red_seen);
  EXPECT_EQ(world.resource<core::Console>()->lines.size(), 1u);
}
