// The interface painter: clip rectangles in pixels, target flags, buffer sizes,
// and the overlay over a rendered frame with the font atlas and project images.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "pixels.hpp"
#include "render_fixture.hpp"
#include "zub/graphics/onetime.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/ui_pass.hpp"
#include "zub/render/upload.hpp"
#include "zub/xui/runtime.hpp"

using namespace zub;
using namespace zub::render;
using zub::render::testing::expect_pixel;
using zub::render::testing::RendererTest;
using zub::render::testing::TempProject;

// Checks how a clip rectangle in points becomes a scissor in target pixels, or nothing when no
// pixel is left to draw.
TEST(UiClip, BecomesPixelsCutToTheTarget) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    const char* what;
    std::array<float, 4> clip;
    float screen[2];
    float ppp;
    uint32_t width, height;
    std::optional<UiScissor> want;
  };
  // A clip is given as two corners, a scissor as a corner and a size, so {10, 20, 30, 40} becomes
  // 20 x 20 at (10, 20). In the fractions row, 10.5 goes down to 10 and 30.1 up to 31, a width of
  // 21. The scales that result are target over screen: 1280 / 640 = 2, 1280 / 1280 = 1 and 10 /
  // 100 = 0.1. Not a number counts as 0, which is harmless at the near edge but leaves no width at
  // the far one.
  const Row rows[] = {
      {"inside", {10, 20, 30, 40}, {100, 100}, 1, 100, 100, UiScissor{10, 20, 20, 20}},
      {"fractions round outwards", {10.5f, 20.2f, 30.1f, 40.9f}, {100, 100}, 1, 100, 100, UiScissor{10, 20, 21, 21}},
      {"partly outside is cut", {-10, 90, 50, 150}, {100, 100}, 1, 100, 100, UiScissor{0, 90, 50, 10}},
      {"wholly outside", {120, 0, 150, 50}, {100, 100}, 1, 100, 100, std::nullopt},
      {"zero width", {10, 10, 10, 50}, {100, 100}, 1, 100, 100, std::nullopt},
      {"two pixels per point", {10, 10, 20, 20}, {640, 360}, 2, 1280, 720, UiScissor{20, 20, 20, 20}},
      {"target smaller than the screen", {10, 10, 20, 20}, {1280, 720}, 2, 1280, 720, UiScissor{10, 10, 10, 10}},
      {"zero pixels per point counts as 0.1", {10, 10, 20, 20}, {100, 100}, 0, 10, 10, UiScissor{1, 1, 1, 1}},
      {"not a number", {nan, 0, 50, 50}, {100, 100}, 1, 100, 100, UiScissor{0, 0, 50, 50}},
      {"not a number at the far edge", {0, 0, nan, 50}, {100, 100}, 1, 100, 100, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto got = ui_clip_to_pixels(row.clip, row.screen, row.ppp, row.width, row.height);
    ASSERT_EQ(got.has_value(), row.want.has_value());
    // An empty result has already matched an empty expectation, and there are no fields to
    // compare.
    if (!got) continue;
    EXPECT_EQ(got->x, row.want->x);
    EXPECT_EQ(got->y, row.want->y);
    EXPECT_EQ(got->width, row.want->width);
    EXPECT_EQ(got->height, row.want->height);
  }
}

TEST(UiTarget, EncodesOnlyIntoFormatsThatAreNotSrgb) {
  // Vulkan encodes linear colours itself when it writes to an sRGB format, so a flag there would
  // encode twice. UNORM and float formats store what the shader writes, so there the shader has to
  // encode.
  const std::pair<VkFormat, uint32_t> rows[] = {
      {VK_FORMAT_R8G8B8A8_SRGB, 0},         {VK_FORMAT_B8G8R8A8_SRGB, 0},
      {VK_FORMAT_A8B8G8R8_SRGB_PACK32, 0},  {VK_FORMAT_R8G8B8A8_UNORM, ui_flag_encode_srgb},
      {VK_FORMAT_B8G8R8A8_UNORM, ui_flag_encode_srgb}, {VK_FORMAT_R16G16B16A16_SFLOAT, ui_flag_encode_srgb},
  };
  for (auto [format, flags] : rows) EXPECT_EQ(ui_target_flags(format), flags) << format;
}

TEST(UiBuffers, GrowByPowersOfTwoFromSixtyFourKilobytes) {
  // 60000 bytes fit the 65536 minimum, 80000 need 131072 and 200000 need 262144. An empty list
  // still gets the minimum, and one byte past a power of two moves on to the next.
  const std::pair<uint64_t, uint64_t> rows[] = {
      {0, 65536}, {3000 * 20, 65536}, {4000 * 20, 131072}, {10000 * 20, 262144}, {65537, 131072}};
  for (auto [bytes, size] : rows) EXPECT_EQ(ui_buffer_size(bytes), size) << bytes;
}

namespace {

constexpr uint32_t size = 64;

// The corners go around the rectangle, which is what the indices 0, 1, 2 and 0, 2, 3 need to fill
// it. The default clip reaches far past the 64 pixel target and so cuts nothing.
xui::UiMesh rectangle(float x0, float y0, float x1, float y1, std::array<uint8_t, 4> color,
                      std::array<float, 4> clip = {0, 0, 1000, 1000}) {
  xui::UiMesh mesh;
  for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
    xui::UiVertex v;
    v.x = x, v.y = y;
    // All corners sample the middle of the texture, so the rectangle shows a single texel tinted
    // by its colour.
    v.u = 0.5f, v.v = 0.5f;
    std::copy(color.begin(), color.end(), v.color);
    mesh.vertices.push_back(v);
  }
  mesh.indices = {0, 1, 2, 0, 2, 3};
  mesh.clip = {clip[0], clip[1], clip[2], clip[3]};
  return mesh;
}

// These two functions are the sRGB curve and its inverse. They let a test work out a blend in
// linear light and compare it with the bytes read back.
float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
int to_srgb_byte(float c) {
  float s = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
  return static_cast<int>(std::lround(s * 255));
}

class UiOverlayTest : public RendererTest {
 protected:
  // The upload has to come before the render, since it brings the textures and the font atlas that
  // the overlay draws with.
  std::vector<uint8_t> render(ecs::World& world) {
    upload_scene(renderer(), gfx(), world);
    auto pixels = render_offscreen(renderer(), gfx(), default_scene_view(1), world, size, size);
    EXPECT_TRUE(pixels) << pixels.error().chain();
    // After a failed render the checks still get a full-size buffer of zeros, so they report wrong
    // colours instead of reading past the end.
    return pixels ? *pixels : std::vector<uint8_t>(size * size * 4);
  }
};

// What the scene leaves where no interface mesh is drawn, as sRGB bytes.
constexpr std::array<int, 4> clear{16, 16, 23, 255};

}  // namespace

TEST_F(UiOverlayTest, MeshesDrawInTheirClipsOverTheScene) {
  ecs::World world;
  xui::UiFrame frame;
  frame.size = {float(size), float(size)};
  frame.meshes.push_back(rectangle(4, 4, 20, 20, {200, 50, 50, 255}));
  frame.meshes.push_back(rectangle(30, 4, 60, 20, {50, 200, 50, 255}, {30, 4, 45, 20}));  // right half cut off
  frame.meshes.push_back(rectangle(4, 30, 20, 50, {50, 50, 200, 255}, {100, 100, 120, 120}));  // clip off target
  world.insert_resource(frame);
  auto pixels = render(world);
  // The points at x 35 and 55 lie in the same rectangle on either side of its clip edge at 45.
  // (10, 40) lies in the third rectangle, whose clip starts at 100 and so leaves nothing of it on
  // a target of 64. (2, 2) is outside all three.
  expect_pixel(pixels, size, 10, 10, {200, 50, 50, 255});
  expect_pixel(pixels, size, 35, 10, {50, 200, 50, 255});
  expect_pixel(pixels, size, 55, 10, clear);
  expect_pixel(pixels, size, 10, 40, clear);
  expect_pixel(pixels, size, 2, 2, clear);
}

TEST_F(UiOverlayTest, FontAtlasTexturesMeshesAndIsReplacedWithItsVersion) {
  TempProject project;  // the upload reaches the interface only with a project
  ecs::World world;
  world.insert_resource(project.res);
  // With one texel and white vertices, the pixel read back is the atlas colour itself.
  auto atlas = std::make_shared<xui::UiFontAtlas>();
  atlas->pixels = {0, 128, 0, 255};
  atlas->width = atlas->height = 1;
  atlas->version = 1;
  xui::UiFrame frame;
  frame.size = {float(size), float(size)};
  frame.font_atlas = atlas;
  frame.meshes.push_back(rectangle(4, 4, 20, 20, {255, 255, 255, 255}));
  world.insert_resource(frame);
  expect_pixel(render(world), size, 10, 10, {0, 128, 0, 255});

  // The second atlas is a copy, so the first one keeps its pixels and version. The pointer, the
  // pixels and the version all change together before the next upload.
  auto next = std::make_shared<xui::UiFontAtlas>(*atlas);
  next->pixels = {0, 0, 255, 255};
  next->version = 2;
  world.resource_mut<xui::UiFrame>()->font_atlas = next;
  expect_pixel(render(world), size, 10, 10, {0, 0, 255, 255});
}

TEST_F(UiOverlayTest, ProjectImageWithStraightAlphaIsPremultiplied) {
  TempProject project;
  std::filesystem::create_directories(project.root() / "ui");
  // Straight alpha: the red is stored at full strength and not yet scaled by 128 / 255. The upload
  // has to do that, or the blend would add too much red.
  const uint8_t half_red[4] = {255, 0, 0, 128};
  ASSERT_TRUE(stbi_write_png((project.root() / "ui/red.png").c_str(), 1, 1, 4, half_red, 4));
  ecs::World world;
  world.insert_resource(project.res);
  xui::UiFrame frame;
  frame.size = {float(size), float(size)};
  xui::UiMesh image = rectangle(4, 4, 20, 20, {255, 255, 255, 255});
  image.image = "ui/red.png";
  frame.meshes.push_back(image);
  xui::UiMesh missing = rectangle(30, 4, 50, 20, {60, 60, 60, 255});
  missing.image = "ui/missing.png";
  frame.meshes.push_back(missing);
  world.insert_resource(frame);
  auto pixels = render(world);

  // Blending happens in linear light: red x a + clear x (1 - a).
  float a = 128 / 255.0f;
  // Red comes to 0.502 + 0.0052 x 0.498, about 0.505 in linear light, which encodes to 188.
  // Blending the stored bytes directly would give 136 instead, so the test tells the two apart.
  std::array<int, 4> want{to_srgb_byte(1 * a + to_linear(16 / 255.0f) * (1 - a)),
                          to_srgb_byte(to_linear(16 / 255.0f) * (1 - a)),
                          to_srgb_byte(to_linear(23 / 255.0f) * (1 - a)), 255};
  expect_pixel(pixels, size, 10, 10, want);
  // An image that does not load leaves the vertex colours alone.
  expect_pixel(pixels, size, 40, 10, {60, 60, 60, 255});
  // Both names come from interface meshes alone, with no model or sprite using them, so the upload
  // must gather images from the frame too.
  EXPECT_TRUE(renderer().textures.contains("ui/red.png"));
  EXPECT_TRUE(renderer().failed_textures.contains("ui/missing.png"));
}

TEST_F(UiOverlayTest, FrameWithoutMeshesRecordsNothing) {
  ecs::World world;
  world.insert_resource(xui::UiFrame{});
  auto pixels = render(world);
  expect_pixel(pixels, size, 10, 10, clear);
  // The pass is created only when there is something to paint, so a frame without meshes must
  // leave it unset.
  EXPECT_FALSE(renderer().ui_pass.has_value());
}

TEST_F(RendererTest, PainterEncodesItselfIntoTargetsThatAreNotSrgb) {
  // The pass is built with the renderer's own set layout because the mesh below binds the
  // renderer's white set, and Vulkan requires the two to be compatible.
  auto pass = create_ui_pass(gfx(), renderer().texture_set_layout);
  ASSERT_TRUE(pass) << pass.error().chain();
  xui::UiMesh mesh = rectangle(0, 0, 8, 8, {180, 90, 30, 255});
  UiPaintList list;
  // The screen is as large as the target, so one point is one pixel.
  list.screen[0] = list.screen[1] = 8;
  UiPaintMesh paint;
  // This is a view of the mesh's vertices and not a copy, so the mesh must outlive both paints.
  // The cast relies on both vertex types having the same layout.
  paint.vertices = {reinterpret_cast<const UiPaintVertex*>(mesh.vertices.data()), mesh.vertices.size()};
  paint.indices = mesh.indices;
  paint.clip = {0, 0, 8, 8};
  // White leaves the vertex colours as they are, so only the encoding can alter the result.
  paint.texture = renderer().white_set;
  list.meshes.push_back(paint);
  std::vector<std::vector<uint8_t>> results;
  for (VkFormat format : {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM}) {
    auto image = graphics::create_image(gfx(), 8, 8, format,
                                        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                        VK_SAMPLE_COUNT_1_BIT, "ui target");
    ASSERT_TRUE(image);
    FrameTarget target{image->handle, image->view, 8, 8, static_cast<uint32_t>(format)};
    Result<void> painted;
    auto ran = graphics::submit_now(gfx(), [&](VkCommandBuffer cmd) {
      // The target must be in the attachment layout before painting. Coming from UNDEFINED drops
      // its old contents, which does no harm here because the mesh covers all 8 x 8 pixels.
      graphics::image_barrier(gfx(), cmd, image->handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                              VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                              VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
      // The painter's result is kept outside the lambda, since the submission can succeed even
      // when painting fails. Both are checked afterwards.
      painted = paint_ui(*pass, gfx(), cmd, 0, target, list);
    });
    ASSERT_TRUE(ran && painted);
    auto pixels = read_back_image(*image, gfx(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    ASSERT_TRUE(pixels);
    results.push_back(*pixels);
    graphics::destroy_image(gfx(), *image);
  }
  // Pipelines are kept by target format, so painting into two formats leaves two in the pass.
  EXPECT_EQ(pass->pipelines.size(), 2u);
  destroy_ui_pass(*pass, gfx());
  // Equal bytes from both targets show that the encoding in the shader matches the one Vulkan
  // applies to sRGB formats.
  expect_pixel(results[0], 8, 4, 4, {180, 90, 30, 255});
  expect_pixel(results[1], 8, 4, 4, {180, 90, 30, 255});
}
