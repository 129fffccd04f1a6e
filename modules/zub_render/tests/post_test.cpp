// Post passes on a fixture frame: a lit cube in front of the clear colour, drawn
// once without post volumes and once with one global volume per case.
#include <gtest/gtest.h>

#include <cmath>

#include "pixels.hpp"
#include "post_passes.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/post.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/upload.hpp"
#include "zub/scene/components.hpp"

using namespace zub;
using namespace zub::render;
using zub::render::testing::RendererTest;
using gamesys::post::Override;
using gamesys::post::PostEffects;

namespace {

constexpr uint32_t size = 96;

ecs::Entity place(ecs::World& world, Vec3 at) {
  ecs::Entity e = world.spawn();
  Mat4 m;
  m.m[12] = at.x, m.m[13] = at.y, m.m[14] = at.z;
  world.insert(e, scene::Transform{});
  world.insert(e, scene::GlobalTransform{m});
  return e;
}

struct Rgb {
  int r, g, b;
};

class PostTest : public RendererTest {
 protected:
  // Camera at (0, 0, 5) looking at a unit cube; a sun travelling along -Z lights
  // the face towards the camera with `intensity`.
  std::vector<uint8_t> render(const std::optional<PostEffects>& effects, Vec3 clear, float intensity = 1,
                              Vec4 color = {1, 1, 1, 1}) {
    ecs::World world;
    world.insert(place(world, {0, 0, 5}), gamesys::Camera{});
    lit_cube(world, effects, intensity, color);
    auto view = active_camera_view(world, 1.0f);
    EXPECT_TRUE(view);
    if (!view) return {};
    view->clear_color = {clear.x, clear.y, clear.z, 1};
    auto pixels = render_offscreen(renderer(), gfx(), *view, world, size, size);
    EXPECT_TRUE(pixels) << pixels.error().chain();
    return pixels ? *pixels : std::vector<uint8_t>{};
  }
  // The cube and its sun at the origin, with one global volume of `effects` when given; uploaded.
  void lit_cube(ecs::World& world, const std::optional<PostEffects>& effects, float intensity, Vec4 color) {
    gamesys::Light sun;
    sun.color = {1, 1, 1};
    sun.intensity = intensity;
    sun.cast_shadows = false;
    world.insert(place(world, {0, 0, 0}), sun);
    gamesys::Model cube;
    cube.color = color;
    world.insert(place(world, {0, 0, 0}), cube);
    if (effects) {
      gamesys::post::PostVolume volume;
      volume.shape = gamesys::post::VolumeShape::Global;
      volume.effects = *effects;
      world.insert(place(world, {0, 0, 0}), volume);
    }
    upload_scene(renderer(), gfx(), world);
  }
  // The first pixel right of the centre whose green falls below `level`: the cube's edge.
  static uint32_t edge_of(const std::vector<uint8_t>& p, int level) {
    for (uint32_t x = size / 2; x < size; ++x)
      if (at(p, x, size / 2).g < level) return x;
    return 0;
  }
  static Rgb at(const std::vector<uint8_t>& p, uint32_t x, uint32_t y) {
    size_t i = (size_t{y} * size + x) * 4;
    if (i + 3 >= p.size()) return {-1, -1, -1};
    return {p[i], p[i + 1], p[i + 2]};
  }
};

constexpr uint32_t centre = size / 2;  // on the cube
constexpr uint32_t corner = 4;         // background

PostEffects none() { return PostEffects{}; }

TEST_F(PostTest, ExposureAndToneMappingFollowTheirCurves) {
  // Clear colour sRGB 0.5 is linear 0.214; ev 1 doubles it: 0.428 -> sRGB 0.68 (174).
  PostEffects ev = none();
  ev.exposure = {Override::On, 1.0f, gamesys::post::Tonemap::None};
  EXPECT_NEAR(at(render(ev, {0.5f, 0.5f, 0.5f}), corner, corner).g, 174, 3);
  // White doubled is 2.0: clamped to 1 without tone mapping; the ACES fit gives 0.915 (sRGB 245).
  EXPECT_NEAR(at(render(ev, {1, 1, 1}), corner, corner).g, 255, 1);
  ev.exposure.tonemap = gamesys::post::Tonemap::Filmic;
  EXPECT_NEAR(at(render(ev, {1, 1, 1}), corner, corner).g, 245, 3);
}

TEST_F(PostTest, SaturationZeroGreysTheCube) {
  PostEffects grey = none();
  grey.color = {Override::On, 0.0f, 1.0f, 0.0f};
  const Vec4 red{1, 0.1f, 0.1f, 1};
  Rgb before = at(render(std::nullopt, {0, 0, 0}, 1, red), centre, centre);
  Rgb after = at(render(grey, {0, 0, 0}, 1, red), centre, centre);
  EXPECT_GT(before.r, before.g + 60);
  EXPECT_NEAR(after.r, after.g, 2);
  EXPECT_NEAR(after.g, after.b, 2);
}

TEST_F(PostTest, DefaultViewGreysUnderASaturationZeroVolume) {
  // A world without a camera, drawn with the default view at 128 x 128.
  auto draw = [&](bool grey) {
    ecs::World world;
    PostEffects effects = none();
    effects.color = {Override::On, 0.0f, 1.0f, 0.0f};
    lit_cube(world, grey ? std::optional(effects) : std::nullopt, 1, {1, 0.1f, 0.1f, 1});
    auto pixels = render_offscreen(renderer(), gfx(), default_scene_view(1), world, 128, 128);
    EXPECT_TRUE(pixels) << pixels.error().chain();
    size_t i = (size_t{64} * 128 + 64) * 4;
    return pixels && pixels->size() > i + 2 ? Rgb{(*pixels)[i], (*pixels)[i + 1], (*pixels)[i + 2]} : Rgb{-1, -1, -1};
  };
  Rgb red = draw(false), grey = draw(true);
  EXPECT_GT(red.r, red.g + 60);
  EXPECT_NEAR(grey.r, grey.g, 2);
  EXPECT_NEAR(grey.g, grey.b, 2);
  EXPECT_GT(grey.g, 20);
}

TEST_F(PostTest, FogBlendsTowardsItsColourWithDepth) {
  PostEffects fog = none();
  fog.fog = {Override::On, 0.2f, {1, 0, 0}};
  auto plain = render(std::nullopt, {1, 1, 1});
  auto fogged = render(fog, {1, 1, 1});
  // The sky lies 100 units away, the cube 4.5: the sky loses far more green.
  int sky_loss = at(plain, corner, corner).g - at(fogged, corner, corner).g;
  int cube_loss = at(plain, centre, centre).g - at(fogged, centre, centre).g;
  EXPECT_GT(sky_loss, 150);
  EXPECT_GT(cube_loss, 10);
  EXPECT_LT(cube_loss + 50, sky_loss);
  EXPECT_GT(at(fogged, corner, corner).r, at(fogged, corner, corner).g + 30) << "towards the red tint";
}

TEST_F(PostTest, BloomBrightensAroundABrightCube) {
  PostEffects glow = none();
  glow.glow = {Override::On, 1.0f, 0.3f, 1.0f};
  auto plain = render(std::nullopt, {0, 0, 0}, 4);
  auto bloomed = render(glow, {0, 0, 0}, 4);
  // A background pixel a few pixels beside the cube's edge, and one far away.
  const uint32_t edge = edge_of(plain, 10);
  ASSERT_GT(edge, centre);
  const int near_gain = at(bloomed, edge + 2, centre).g - at(plain, edge + 2, centre).g;
  const int far_gain = at(bloomed, corner, corner).g - at(plain, corner, corner).g;
  EXPECT_GT(near_gain, 15);
  EXPECT_LT(far_gain + 10, near_gain) << "near " << near_gain << ", far " << far_gain;
}

TEST_F(PostTest, EveryPassTogetherRuns) {
  PostEffects all = none();
  all.ambient.mode = Override::On;
  all.focus = {Override::On, 4.5f, 1.0f, 1.0f};
  all.fog = {Override::On, 0.05f, {1, 0, 0}};
  all.glow = {Override::On, 1.0f, 0.3f, 1.0f};
  all.image.mode = Override::On;
  auto plain = render(std::nullopt, {0.3f, 0.4f, 0.5f}, 1.5f);
  auto pixels = render(all, {0.3f, 0.4f, 0.5f}, 1.5f);
  ASSERT_EQ(pixels.size(), size_t{size} * size * 4);
  ASSERT_TRUE(renderer().post_resources);
  EXPECT_GE(renderer().post_resources->pipelines.size(), 10u);
  const uint32_t edge = edge_of(plain, 200);
  ASSERT_GT(edge, centre);
  // The lit face stays lit through the chain; the sky, all at one depth, goes towards
  // the fog's red; bloom lifts the sky beside the cube above the far sky.
  EXPECT_GT(at(pixels, centre, centre).g, 200);
  const Rgb sky = at(pixels, corner, corner), beside = at(pixels, edge + 2, centre);
  EXPECT_LT(at(plain, corner, corner).r, at(plain, corner, corner).g);
  EXPECT_GT(sky.r, sky.g + 60) << sky.r << " " << sky.g;
  EXPECT_EQ(at(plain, edge + 2, centre).g, at(plain, corner, corner).g);
  EXPECT_GT(beside.g, sky.g + 30) << beside.g << " " << sky.g;
}

}  // namespace

namespace {

post::PostPlan plan_with(PostEffects effects, uint32_t w, uint32_t h) {
  gamesys::post::PostVolume v;
  v.shape = gamesys::post::VolumeShape::Global;
  v.effects = effects;
  post::PostCamera camera;
  auto p = post::plan_from_volumes({post::VolumeEntry::make(v, Mat4{}, 0)}, camera, {}, w, h);
  EXPECT_TRUE(p);
  return p ? *p : post::PostPlan{};
}

class PostResourcesTest : public zub::graphics::testing::GpuTest {};

TEST_F(PostResourcesTest, TargetSetsPerSizeAndTargetsOnFirstUse) {
  auto made = create_post_resources(gfx(), 1);
  ASSERT_TRUE(made) << made.error().chain();
  PostResources& p = *made;
  PostEffects glow = none();
  glow.glow.mode = Override::On;
  const post::PostPlan bloom = plan_with(glow, 64, 32);
  uint64_t frame = 1;
  auto index = ensure_post_targets(p, gfx(), 64, 32, bloom, frame);
  ASSERT_TRUE(index) << index.error().chain();
  const PostTargetSet& set = p.target_sets[*index];
  for (uint32_t t = post::T_BLOOM_DOWN_1; t < 15; ++t) EXPECT_TRUE(set.targets[t]) << post::post_targets[t].name;
  EXPECT_FALSE(set.targets[post::T_AO]) << "no AO pass, no AO target";
  EXPECT_FALSE(set.targets[post::T_AO_BLUR]);
  EXPECT_EQ(set.targets[9]->width, 1u);

  // Five sizes in a row, a frame each, keep the last four; the first comes back anew.
  for (uint32_t w : {80u, 96u, 112u, 128u}) ASSERT_TRUE(ensure_post_targets(p, gfx(), w, 32, bloom, ++frame));
  ASSERT_EQ(p.target_sets.size(), 4u);
  EXPECT_EQ(p.target_sets.front().width, 80u);
  auto again = ensure_post_targets(p, gfx(), 64, 32, bloom, ++frame);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 3u);
  // A new size in a frame that uses the oldest set leaves it and gives up the next one.
  ASSERT_TRUE(ensure_post_targets(p, gfx(), 96, 32, bloom, ++frame));
  ASSERT_TRUE(ensure_post_targets(p, gfx(), 144, 32, bloom, frame));
  std::vector<uint32_t> widths;
  for (const PostTargetSet& s : p.target_sets) widths.push_back(s.width);
  EXPECT_EQ(widths, (std::vector<uint32_t>{96, 128, 64, 144}));

  // One entry point, two formats: two pipelines.
  ASSERT_TRUE(post_pipeline(p, gfx(), "fs_final", VK_FORMAT_R8G8B8A8_SRGB));
  ASSERT_TRUE(post_pipeline(p, gfx(), "fs_final", VK_FORMAT_R16G16B16A16_SFLOAT));
  ASSERT_TRUE(post_pipeline(p, gfx(), "fs_final", VK_FORMAT_R8G8B8A8_SRGB));
  EXPECT_EQ(p.pipelines.size(), 2u);
  destroy_post_resources(p, gfx());
}

}  // namespace
