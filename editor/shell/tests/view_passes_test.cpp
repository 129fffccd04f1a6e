// The editor frame's off-screen passes on a real window under Xvfb: the camera
// preview target, the game's interface over the Game View, the shadow-volume report
// of the viewport pass, and idle frames that present nothing while nothing changes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <SDL2/SDL_events.h>

#include "zub/editor/shell/editor_app.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/graphics/resources.hpp"
#include "zub/graphics/test_display.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/xui/runtime.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

// One Xvfb server for the program.
class Display : public ::testing::Environment {
 public:
  void SetUp() override {
    server_.emplace("1920x1080x24");
    if (!server_->display()) return;
    ::setenv("DISPLAY", server_->display()->c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("ZUB_VALIDATION", "1", 1);
    ready = true;
  }
  void TearDown() override { server_.reset(); }
  static inline bool ready = false;

 private:
  std::optional<graphics::testing::XvfbServer> server_;
};

const auto* display = ::testing::AddGlobalTestEnvironment(new Display);

class ViewPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Display::ready) GTEST_SKIP() << "Xvfb is not installed or did not start";
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("zub_editor_view_passes_" + std::to_string(rd()));
    fs::create_directories(root_);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/shell/tests/projects/cube", root_ / "cube",
             fs::copy_options::recursive);
    errors_before_ = graphics::validation_error_count();
    app_ = make_editor_app({}, root_ / "cube", new_editor_world(), new_editor_ui({}, {}));
    app_->settings_folder = root_ / "settings";
    resume(*app_);
    ASSERT_TRUE(app_->main_window) << (app_->exit_error ? app_->exit_error->chain() : "");
  }
  void TearDown() override {
    if (app_) teardown(*app_);
    app_.reset();
    if (!root_.empty()) {
      EXPECT_EQ(graphics::validation_error_count(), errors_before_);
      std::error_code ec;
      fs::remove_all(root_, ec);
    }
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      editor_frame(*app_);
      ASSERT_FALSE(app_->exit_error) << app_->exit_error->chain();
    }
  }
  // The target's own image cannot be copied from; one that can takes its place under
  // the same texture number, so the next frames draw into it.
  void make_readable(ViewTarget& t, bool& fresh) {
    MainWindow& m = *app_->main_window;
    vkDeviceWaitIdle(m.gfx->device);
    auto readable = graphics::create_image(*m.gfx, t.width, t.height, VK_FORMAT_R8G8B8A8_SRGB,
                                           VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                               VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                           VK_SAMPLE_COUNT_1_BIT, "viewport");
    ASSERT_TRUE(readable);
    ASSERT_TRUE(m.ui_painter->set_external_texture(*t.texture, readable->view));
    graphics::destroy_image(*m.gfx, *t.image);
    t.image = *readable;
    fresh = true;
  }
  // A target's pixels (RGBA, top row first), read back once the device is idle.
  std::vector<std::uint8_t> target_pixels(const ViewTarget& t) {
    MainWindow& m = *app_->main_window;
    graphics::Gfx& gfx = *m.gfx;
    vkDeviceWaitIdle(gfx.device);
    const graphics::GpuImage& img = *t.image;
    auto buffer = graphics::create_buffer(gfx, std::uint64_t{img.width} * img.height * 4,
                                          VK_BUFFER_USAGE_TRANSFER_DST_BIT, graphics::MemoryUse::Readback, "test read");
    EXPECT_TRUE(buffer);
    if (!buffer) return {};
    VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    ai.commandPool = gfx.command_pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    EXPECT_EQ(vkAllocateCommandBuffers(gfx.device, &ai, &cmd), VK_SUCCESS);
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &bi);
    graphics::image_barrier(gfx, cmd, img.handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                            VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {img.width, img.height, 1};
    vkCmdCopyImageToBuffer(cmd, img.handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->handle, 1, &region);
    graphics::image_barrier(gfx, cmd, img.handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                            VK_ACCESS_SHADER_READ_BIT);
    vkEndCommandBuffer(cmd);
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cmd;
    EXPECT_EQ(vkQueueSubmit(gfx.queue, 1, &si, VK_NULL_HANDLE), VK_SUCCESS);
    vkQueueWaitIdle(gfx.queue);
    vkFreeCommandBuffers(gfx.device, gfx.command_pool, 1, &cmd);
    std::vector<std::uint8_t> pixels(std::size_t{img.width} * img.height * 4);
    std::memcpy(pixels.data(), buffer->allocation->mapped, pixels.size());
    graphics::destroy_buffer(gfx, *buffer);
    return pixels;
  }
  // A hand's click on a marked control: the move, the press and the release, a frame each.
  void click_mark(std::string_view mark) {
    auto r = ui::ui_mark(app_->ui_ctx, mark);
    ASSERT_TRUE(r) << "no mark " << mark;
    click_at(r->center());
  }
  void click_at(Vec2 at) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<Sint32>(at.x);
    e.motion.y = static_cast<Sint32>(at.y);
    send(e);
    frames(1);
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
      e = {};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = static_cast<Sint32>(at.x);
      e.button.y = static_cast<Sint32>(at.y);
      send(e);
      frames(1);
    }
  }
  // The camera's interface: a magenta button over the top 40% of the picture; a press
  // adds the class "hit" to it.
  void attach_hud() {
    fs::create_directories(root_ / "cube/ui");
    {
      std::ofstream hud(root_ / "cube/ui/hud.xui");
      hud << R"(<interface><button id="go" style="position: absolute; x: 0; y: 0; width: 100%; height: 40%; )"
             R"(background: #ff00ffff"><logic on="press"><add-class name="hit"/></logic></button></interface>)";
    }
    state().refresh_project_files(true);
    camera_ = scene::find_entity_by_name(state().world(), "Camera");
    ASSERT_TRUE(camera_);
    state().world().insert(*camera_, gamesys::InterfaceAttachment{"ui/hud.xui"});
  }
  EditorState& state() { return app_->state; }
  // An event of the main window, handled as the event loop would.
  void send(SDL_Event e) {
    e.window.windowID = app_->main_window->window->id();  // the same field in every window event kind
    handle_event(*app_, e);
  }

  fs::path root_;
  std::optional<Entity> camera_;
  std::unique_ptr<EditorApp> app_;
  std::uint64_t errors_before_ = 0;
};

TEST_F(ViewPasses, CameraPreviewDrawsTheCamerasPicture) {
  auto camera = scene::find_entity_by_name(state().world(), "Camera");
  ASSERT_TRUE(camera);
  // Selecting the camera shows the Scene View's inset, which asks for the picture.
  state().selected = *camera;
  frames(2);
  EXPECT_EQ(app_->ui.camera_preview, *camera);
  const auto [w, h] = app_->ui.camera_preview_size;
  ASSERT_GT(w, 0u);
  ASSERT_TRUE(app_->ui.camera_preview_texture);
  EXPECT_EQ(app_->ui.camera_preview_texture, app_->main_window->preview_target.texture);
  ASSERT_TRUE(app_->main_window->preview_target.image);
  EXPECT_EQ(app_->main_window->preview_target.width, w);
  EXPECT_EQ(app_->main_window->preview_target.height, h);

  make_readable(app_->main_window->preview_target, app_->main_window->preview_target_fresh);
  frames(2);

  // The camera at (0, 2, 6) looks at the cube: the middle shows it, a top corner the
  // camera's clear colour (0.063, 0.063, 0.09 in sRGB, about 16, 16, 23).
  std::vector<std::uint8_t> px = target_pixels(app_->main_window->preview_target);
  ASSERT_EQ(px.size(), std::size_t{w} * h * 4);
  auto at = [&](std::uint32_t x, std::uint32_t y) {
    return std::array<int, 3>{px[(y * w + x) * 4], px[(y * w + x) * 4 + 1], px[(y * w + x) * 4 + 2]};
  };
  std::array<int, 3> corner = at(1, 1), middle = at(w / 2, h * 9 / 16);
  EXPECT_NEAR(corner[0], 16, 3);
  EXPECT_NEAR(corner[1], 16, 3);
  EXPECT_NEAR(corner[2], 23, 3);
  EXPECT_GT(std::abs(middle[0] - corner[0]) + std::abs(middle[1] - corner[1]) + std::abs(middle[2] - corner[2]), 30)
      << middle[0] << ", " << middle[1] << ", " << middle[2];
}

// The camera's interface is drawn over the Game View's picture while the game runs,
// and nowhere else.
TEST_F(ViewPasses, GameViewShowsTheInterfaceWhilePlaying) {
  attach_hud();
  frames(2);
  MainWindow& m = *app_->main_window;
  ASSERT_TRUE(m.viewport_target.image);
  make_readable(m.viewport_target, m.viewport_target_fresh);
  // Inside the panel: the top middle of the main view.
  auto panel_shown = [&] {
    std::vector<std::uint8_t> px = target_pixels(m.viewport_target);
    const std::uint32_t w = m.viewport_target.width, h = m.viewport_target.height;
    EXPECT_EQ(px.size(), std::size_t{w} * h * 4);
    if (px.size() != std::size_t{w} * h * 4) return false;
    const std::uint8_t* p = &px[(std::size_t{h / 8} * w + w / 2) * 4];
    return p[0] > 220 && p[1] < 40 && p[2] > 220;
  };
  struct Case {
    const char* name;
    const char* view_mark;
    bool playing;
  };
  const Case cases[] = {
      {"Scene View, stopped", "scene_view", false},
      {"Game View, stopped", "return_game_view", false},
      {"Game View, playing", "return_game_view", true},
      {"Scene View, playing", "scene_view", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (state().playing != c.playing) click_mark("header_play");
    ASSERT_EQ(state().playing, c.playing) << (state().status ? state().status->text : "");
    click_mark(c.view_mark);
    ASSERT_EQ(state().game_camera, std::string_view(c.view_mark) == "return_game_view");
    frames(3);
    ASSERT_TRUE(m.viewport_target.image);
    EXPECT_EQ(panel_shown(), c.playing && state().game_camera);
  }
}

// Once the Game View holds the game's input, a click reaches the interface's button
// where the Game View shows it.
TEST_F(ViewPasses, GameViewClickPressesTheInterfacesButton) {
  attach_hud();
  frames(2);
  click_mark("return_game_view");
  click_mark("header_play");
  ASSERT_TRUE(state().playing);
  frames(2);
  const Rect view = app_->ui.main_view_rect;
  const Vec2 on_button{view.x + view.width / 2, view.y + view.height / 8};
  auto pressed = [&] {
    auto runtime = state().world().get_resource<xui::InterfaceRuntime>();
    if (!runtime) return false;
    auto it = runtime->states.find(*camera_);
    return it != runtime->states.end() && it->second.classes.contains("go") &&
           it->second.classes.at("go") == std::vector<std::string>{"hit"};
  };
  click_at(on_button);  // takes the game's input
  ASSERT_TRUE(app_->ui.game_input_captured);
  click_at(on_button);
  frames(1);
  EXPECT_TRUE(pressed());

  // What a press did belongs to that run: the next one starts without it.
  click_mark("header_play");
  ASSERT_FALSE(state().playing);
  camera_ = scene::find_entity_by_name(state().world(), "Camera");
  click_mark("header_play");
  ASSERT_TRUE(state().playing);
  frames(2);
  EXPECT_FALSE(pressed());
}

TEST_F(ViewPasses, NoPreviewTextureWithoutACameraOrASize) {
  auto camera = scene::find_entity_by_name(state().world(), "Camera");
  ASSERT_TRUE(camera);
  struct Case {
    const char* name;
    bool camera;
    std::uint32_t width;
  };
  for (const Case& c : {Case{"no camera", false, 96}, Case{"no size", true, 0}}) {
    SCOPED_TRACE(c.name);
    app_->ui.camera_preview = c.camera ? std::optional(*camera) : std::nullopt;
    app_->ui.camera_preview_size = {c.width, 64};
    frames(1);
    EXPECT_FALSE(app_->ui.camera_preview_texture);
    EXPECT_FALSE(app_->main_window->preview_target.image);
  }
}

TEST_F(ViewPasses, ShadowReportFollowsTheVolumeLight) {
  frames(1);
  ASSERT_NE(app_->ui.viewport_size[0], 0u);
  EXPECT_FALSE(app_->ui.shadow_report) << "the cube scene has no light";

  // A sun straight down whose shadows are stencil volumes, over the cube.
  scene::Transform down;
  down.translation = {0, 6, 0};
  down.rotation = {-0.70710678f, 0, 0, 0.70710678f};
  ecs::Entity sun = scene::spawn_with_transform(state().world(), "Sun", down);
  gamesys::Light light;
  light.cast_shadows = true;
  light.shadow.technique = gamesys::ShadowTechnique::Volume;
  state().world().insert(sun, light);
  frames(2);
  ASSERT_TRUE(app_->ui.shadow_report);
  EXPECT_GE(app_->ui.shadow_report->lights, 1u);
  EXPECT_GE(app_->ui.shadow_report->casters, 1u);

  state().show_lighting = false;
  frames(1);
  EXPECT_FALSE(app_->ui.shadow_report) << "an unlit view draws no volumes";
}

TEST_F(ViewPasses, IdleFramesPresentNothingUntilSomethingChanges) {
  frames(4);  // the first pictures, the fonts and the layout settle
  const std::uint32_t presented = app_->frames_presented, drawn = app_->view_pictures_drawn;
  frames(5);
  EXPECT_EQ(app_->frames_presented, presented) << "nothing changed, so nothing is presented";
  EXPECT_EQ(app_->view_pictures_drawn, drawn);
  EXPECT_GE(app_->frames_unpainted, 5u);

  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a wheel turn over the Scene View zooms",
       [&] {
         const Rect view = app_->ui.main_view_rect;
         SDL_Event e{};
         e.type = SDL_MOUSEMOTION;
         e.motion.x = static_cast<Sint32>(view.x + view.width / 2);
         e.motion.y = static_cast<Sint32>(view.y + view.height / 2);
         send(e);
         e = {};
         e.type = SDL_MOUSEWHEEL;
         e.wheel.y = 1;
         e.wheel.preciseY = 1;
         send(e);
       }},
      {"the window was exposed",
       [&] {
         SDL_Event e{};
         e.type = SDL_WINDOWEVENT;
         e.window.event = SDL_WINDOWEVENT_EXPOSED;
         send(e);
       }},
      {"the selection changes the view and the inspector",
       [&] { state().selected = scene::find_entity_by_name(state().world(), "Cube"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t before = app_->frames_presented;
    c.change();
    frames(1);
    EXPECT_EQ(app_->frames_presented, before + 1);
    // What moves (a zoom easing in) presents until it rests; then the picture is kept.
    int quiet = 0;
    for (int i = 0; i < 120 && quiet < 3; ++i) {
      const std::uint32_t last = app_->frames_presented;
      frames(1);
      quiet = app_->frames_presented == last ? quiet + 1 : 0;
    }
    EXPECT_EQ(quiet, 3) << "the picture settles and is kept again";
  }
}

}  // namespace
}  // namespace zub::editor
