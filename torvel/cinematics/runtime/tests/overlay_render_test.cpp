// The cinematic sample drawn by the renderer: the shot camera's view, the
// letterbox bars and the caption in the frame, and the skip back to the main camera.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "zub/cinematics/module.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/graphics/test_device.hpp"
#include "zub/input/input.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/render/upload.hpp"
#include "zub/render/vulkan.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/xui/frame.hpp"
#include "zub/xui/runtime.hpp"

using namespace zub;

namespace {

constexpr uint32_t size = 256;  // at 128 rows the caption's band is too low for its text

class CinematicRender : public graphics::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    auto made = render::create_renderer(gfx());
    ASSERT_TRUE(made) << made.error().chain();
    renderer_ = std::move(*made);

    resource::Resources res;
    res.root = std::string(ZUB_SOURCE_DIR) + "/samples/cinematic";
    world.insert_resource(res);
    world.insert_resource(core::Time{});
    world.insert_resource(core::Console{});
    world.insert_resource(gamesys::CinematicControl{});
    world.insert_resource(gamesys::CinematicOverlay{});
    world.insert_resource(gamesys::DiagramEvents{});
    world.insert_resource(input::Input{});
    world.insert_resource(cinematics::CinematicsState{});
    xui::UiViewport viewport;
    viewport.size = {float(size), float(size)};
    world.insert_resource(viewport);
    auto file = gamesys::load_scene_file(world, "main.zscene");
    ASSERT_TRUE(file) << file.error().chain();
    ASSERT_TRUE(gamesys::spawn_scene(world, *file));
  }
  void TearDown() override {
    if (renderer_) render::destroy_renderer(*renderer_, gfx());
    renderer_.reset();
    GpuTest::TearDown();
  }

  void frame(float dt) {
    world.resource_mut<core::Time>()->delta = dt;
    cinematics::cinematics_restore(world);
    scene::propagate_transforms(world);
    cinematics::run_cinematics(world);
    cinematics::cinematics_stop(world);
  }

  std::vector<uint8_t> draw() {
    // The first frame only builds the font atlas; text comes from the second on.
    for (int i = 0; i < 2; ++i) xui::xui_update_with(world, [](ecs::World&, ecs::Entity, std::string_view, std::string_view) {});
    render::upload_scene(*renderer_, gfx(), world);
    auto view = render::active_camera_view(world, 1.0f);
    EXPECT_TRUE(view);
    auto pixels = render::render_offscreen(*renderer_, gfx(), view ? *view : render::default_scene_view(1), world,
                                           size, size);
    EXPECT_TRUE(pixels) << pixels.error().chain();
    return pixels ? *pixels : std::vector<uint8_t>(size * size * 4);
  }

  static std::array<int, 4> at(const std::vector<uint8_t>& p, uint32_t x, uint32_t y) {
    size_t i = (size_t{y} * size + x) * 4;
    return {p[i], p[i + 1], p[i + 2], p[i + 3]};
  }

  ecs::World world;
  std::optional<render::VulkanRenderer> renderer_;
};

}  // namespace

TEST_F(CinematicRender, ShotLetterboxAndCaptionShowInTheFrame) {
  frame(0);      // starts by itself: play_on_start
  frame(1.0f);   // one second into the close-up: bars fully in, fade-in over
  auto overlay = *world.resource<gamesys::CinematicOverlay>();
  ASSERT_EQ(overlay.caption, "A red box");
  ASSERT_EQ(overlay.letterbox, 1.0f);
  ASSERT_EQ(overlay.fade, 0.0f);
  auto pixels = draw();

  // Bars: 11 % of the rows at the top and the bottom are black.
  for (uint32_t y : {1u, size * 10 / 100, size * 90 / 100, size - 2}) {
    auto p = at(pixels, 4, y);
    EXPECT_LT(p[0] + p[1] + p[2], 6) << "row " << y;
  }
  // The shot camera sees the red box straight ahead; the main camera could not.
  auto middle = at(pixels, size / 2, size / 2);
  EXPECT_GT(middle[0], 150);
  EXPECT_LT(middle[1], 80);
  // Between the bars and away from the box: the clear colour, not black.
  auto open = at(pixels, 4, size / 3);
  EXPECT_GT(open[0] + open[1] + open[2], 30);
  // The caption's light text lies in the band from 90 % to 97 % of the height.
  int bright = 0;
  for (uint32_t y = size * 90 / 100; y < size * 97 / 100; ++y)
    for (uint32_t x = 0; x < size; ++x) {
      auto p = at(pixels, x, y);
      if (p[0] > 120 && p[1] > 120 && p[2] > 120) ++bright;
    }
  EXPECT_GT(bright, 10);
}

TEST_F(CinematicRender, SkipReturnsToTheMainCameraAndReportsTheEnd) {
  frame(0);
  frame(0.5f);
  world.resource_mut<input::Input>()->keys_pressed.insert("space");
  frame(0.1f);
  world.resource_mut<input::Input>()->keys_pressed.clear();
  const auto& events = world.resource<gamesys::DiagramEvents>()->events;
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "CinematicStarted");
  EXPECT_EQ(events[1].name, "CinematicFinished");
  auto main_camera = scene::find_entity_by_name(world, "Main camera");
  ASSERT_TRUE(main_camera);
  EXPECT_EQ(gamesys::find_active_camera(world), main_camera);
  // The fade back from black runs for fade_out, then the overlay is clear.
  EXPECT_EQ(world.resource<gamesys::CinematicOverlay>()->fade, 1.0f);
  frame(0.6f);
  frame(0.1f);
  auto overlay = *world.resource<gamesys::CinematicOverlay>();
  EXPECT_EQ(overlay.fade, 0.0f);
  EXPECT_EQ(overlay.letterbox, 0.0f);
  auto pixels = draw();
  auto top = at(pixels, 4, 2);
  EXPECT_GT(top[0] + top[1] + top[2], 30);  // no bar any more
  EXPECT_LT(at(pixels, size / 2, size / 2)[0], 100);     // and no red box in view
}
