// The cinematic sample drawn by the renderer: the shot camera's view, the
// letterbox bars and the caption in the frame at several sizes, and the skip back to
// the main camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

constexpr uint32_t size = 256;

// A rendered frame with its size.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::array<int, 4> at(uint32_t x, uint32_t y) const {
    size_t i = (size_t{y} * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
  // The caption's light grey text; the red box and the clear colour are not.
  bool text_at(uint32_t x, uint32_t y) const {
    auto p = at(x, y);
    return p[0] > 120 && p[1] > 120 && p[2] > 120;
  }
};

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

  Picture draw(uint32_t width = size, uint32_t height = size) {
    world.resource_mut<xui::UiViewport>()->size = {float(width), float(height)};
    // The first frame only builds the font atlas; text comes from the second on.
    for (int i = 0; i < 2; ++i) xui::xui_update_with(world, [](ecs::World&, ecs::Entity, std::string_view, std::string_view) {});
    render::upload_scene(*renderer_, gfx(), world);
    auto view = render::active_camera_view(world, float(width) / float(height));
    EXPECT_TRUE(view);
    auto pixels = render::render_offscreen(*renderer_, gfx(), view ? *view : render::default_scene_view(1), world,
                                           width, height);
    EXPECT_TRUE(pixels) << pixels.error().chain();
    return {width, height, pixels ? *pixels : std::vector<uint8_t>(size_t{width} * height * 4)};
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
    auto p = pixels.at(4, y);
    EXPECT_LT(p[0] + p[1] + p[2], 6) << "row " << y;
  }
  // The shot camera sees the red box straight ahead; the main camera could not.
  auto middle = pixels.at(size / 2, size / 2);
  EXPECT_GT(middle[0], 150);
  EXPECT_LT(middle[1], 80);
  // Between the bars and away from the box: the clear colour, not black.
  auto open = pixels.at(4, size / 3);
  EXPECT_GT(open[0] + open[1] + open[2], 30);
}

TEST_F(CinematicRender, TheCaptionShowsWholeOnOneLineAtEverySize) {
  frame(0);
  frame(1.0f);
  const std::pair<uint32_t, uint32_t> sizes[] = {{128, 128}, {320, 240}, {1280, 720}, {1920, 1080}};
  for (auto [width, height] : sizes) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height);
    Picture p = draw(width, height);
    // The rows of the lower fifth that hold text, and the columns they cover.
    std::vector<uint32_t> rows;
    uint32_t left = width, right = 0;
    for (uint32_t y = height * 4 / 5; y < height; ++y) {
      bool any = false;
      for (uint32_t x = 0; x < width; ++x)
        if (p.text_at(x, y)) {
          any = true;
          left = std::min(left, x);
          right = std::max(right, x);
        }
      if (any) rows.push_back(y);
    }
    if (rows.empty()) {
      ADD_FAILURE() << "no caption";
      continue;
    }
    // One line: the text rows follow one another without a gap (a wrapped caption
    // leaves one between its lines)...
    EXPECT_EQ(rows.back() - rows.front() + 1, rows.size()) << "rows " << rows.front() << " to " << rows.back();
    // ...as tall as capitals of the caption's 21.6-pixel font (a line cut by its band
    // shows only its top), ending above the frame's edge.
    EXPECT_GE(rows.size(), 13u);
    EXPECT_LT(rows.size(), 30u);
    EXPECT_LT(rows.back(), height - 2);
    // The whole of "A red box", centred: a caption broken after "A red" is half as wide.
    EXPECT_GE(right - left + 1, 75u);
    EXPECT_NEAR(double(left + right) / 2, double(width) / 2, 3.0);
  }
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
  auto top = pixels.at(4, 2);
  EXPECT_GT(top[0] + top[1] + top[2], 30);  // no bar any more
  EXPECT_LT(pixels.at(size / 2, size / 2)[0], 100);  // and no red box in view
}
