// Presentation to a real window: the test starts its own X server (Xvfb) on a
// free display and skips only when none can be had.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <chrono>
#include <regex>
#include <thread>

#include "zub/core/log.hpp"
#include "zub/graphics/allocator.hpp"
#include "zub/graphics/swapchain.hpp"
#include "zub/graphics/test_display.hpp"
#include "zub/graphics/window.hpp"

using namespace zub::graphics;

namespace {

// Starts one X server and one Gfx for the whole test program. When no server can be had, ready_
// stays false and why_ holds the reason, which the window test prints as it skips.
class Display : public ::testing::Environment {
 public:
  void SetUp() override {
    server_.emplace("640x480x24");
    if (!server_->display()) {
      why_ = server_->why();
      return;
    }
    // Only says that the server is up. A Gfx that cannot be created after this point is a failure,
    // not a skip.
    ready_ = true;
    ::setenv("DISPLAY", server_->display()->c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("ZUB_VALIDATION", "1", 1);
    auto made = create_gfx(DisplayKind::Xlib, "zub swapchain test");
    ASSERT_TRUE(made) << made.error().chain();
    gfx_ = std::move(*made);
  }
  // The Gfx goes first, while the X server it was created for still runs.
  void TearDown() override {
    gfx_.reset();
    server_.reset();
  }

  // googletest takes ownership of the registered environment and deletes it, so nothing here may.
  // The local static keeps a second call from registering another one.
  static Display* get() {
    static Display* d = static_cast<Display*>(::testing::AddGlobalTestEnvironment(new Display));
    return d;
  }
  bool ready_ = false;
  std::string why_;
  std::optional<zub::graphics::testing::XvfbServer> server_;
  std::unique_ptr<Gfx> gfx_;
};

// Initialised before main, because an environment has to be registered before the tests are run.
Display* const display = Display::get();

// Records a clear of the frame's image with dynamic rendering.
void clear(const AcquiredFrame& frame) {
  // Nothing is drawn: beginning the pass with a clearing load operation does the work. No barrier
  // is recorded here, so the image must already be in the colour attachment layout and the command
  // buffer must be recording.
  VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  color.imageView = frame.image_view;
  color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  // Keeps the cleared pixels after the pass; otherwise their content would be undefined when
  // presented.
  color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  color.clearValue.color = {{0.2f, 0.1f, 0.4f, 1.0f}};
  VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
  info.renderArea = {{0, 0}, {frame.extent.width, frame.extent.height}};
  info.layerCount = 1;
  info.colorAttachmentCount = 1;
  info.pColorAttachments = &color;
  vkCmdBeginRendering(frame.command_buffer, &info);
  vkCmdEndRendering(frame.command_buffer);
}

}  // namespace

// Feeds fixed lists to the choosing functions, so it needs neither a window nor an X server.
TEST(SwapchainChoices, FollowTheSurface) {
  const VkSurfaceFormatKHR rgba{VK_FORMAT_R8G8B8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  const VkSurfaceFormatKHR bgra{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  const VkSurfaceFormatKHR unorm{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT};
  // The UNORM entry comes first but is passed over; of the two sRGB formats the one listed earlier
  // wins.
  const VkSurfaceFormatKHR rgba_first[] = {unorm, rgba, bgra};
  EXPECT_EQ(choose_surface_format(rgba_first)->format, VK_FORMAT_R8G8B8A8_SRGB);
  // Without an sRGB format the one on offer is taken, and an empty list gives no value.
  const VkSurfaceFormatKHR only_unorm[] = {unorm};
  EXPECT_EQ(choose_surface_format(only_unorm)->colorSpace, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT);
  EXPECT_FALSE(choose_surface_format({}));

  const VkPresentModeKHR all[] = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR};
  const VkPresentModeKHR no_mailbox[] = {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR};
  // With the flag set FIFO wins although listed last. Without it the order is MAILBOX, IMMEDIATE,
  // then FIFO, which also answers an empty list.
  EXPECT_EQ(choose_present_mode(true, all), VK_PRESENT_MODE_FIFO_KHR);
  EXPECT_EQ(choose_present_mode(false, all), VK_PRESENT_MODE_MAILBOX_KHR);
  EXPECT_EQ(choose_present_mode(false, no_mailbox), VK_PRESENT_MODE_IMMEDIATE_KHR);
  EXPECT_EQ(choose_present_mode(false, {}), VK_PRESENT_MODE_FIFO_KHR);

  EXPECT_EQ(choose_composite_alpha(false, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR | VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR),
            VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR);
  EXPECT_EQ(choose_composite_alpha(true, VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR | VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR),
            VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR);
  EXPECT_EQ(choose_composite_alpha(true, 0), VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);

  VkSurfaceCapabilitiesKHR caps{};
  caps.minImageCount = 2;
  // In Vulkan a maximum of 0 means no upper limit, so the choice is one above the minimum: 2 + 1 =
  // 3. A maximum of 2 then caps it at 2.
  caps.maxImageCount = 0;
  EXPECT_EQ(choose_image_count(caps), 3u);
  caps.maxImageCount = 2;
  EXPECT_EQ(choose_image_count(caps), 2u);

  // This special extent means that the surface leaves its size to the swapchain. The wanted
  // 4000x100 is clamped to the limits and gives 1024x100.
  caps.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
  caps.minImageExtent = {1, 1};
  caps.maxImageExtent = {1024, 768};
  Extent clamped = choose_extent(caps, 4000, 100);
  EXPECT_EQ(clamped.width, 1024u);
  EXPECT_EQ(clamped.height, 100u);
  // A surface with a size of its own overrides the wanted one.
  caps.currentExtent = {300, 200};
  EXPECT_EQ(choose_extent(caps, 4000, 100).width, 300u);
}

TEST(Swapchain, PresentsToAWindowAndRebuildsWhenStale) {
  if (!display->ready_) GTEST_SKIP() << display->why_;
  ASSERT_NE(display->gfx_, nullptr);
  Gfx& gfx = *display->gfx_;
  ASSERT_TRUE(gfx.surface_functions && gfx.swapchain_functions);
  // The final count is compared with this one, so errors reported before this test do not fail it.
  uint64_t errors_before = validation_error_count();

  auto log = zub::log::get("zub_graphics::swapchain");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  log->sinks().push_back(sink);
  // Lets debug lines through to the ring, from which the test learns the size, format and mode of
  // each build.
  log->set_level(spdlog::level::debug);

  auto window = Window::open("zub swapchain test", 320, 240);
  ASSERT_TRUE(window) << window.error().chain();
  WindowHandle handle = window->handle();
  ASSERT_EQ(handle.kind, DisplayKind::Xlib);
  auto surface = create_surface(gfx, handle);
  ASSERT_TRUE(surface) << surface.error().chain();
  auto made = new_swapchain(gfx, *surface, 320, 240, true, false);
  ASSERT_TRUE(made) << made.error().chain();
  Swapchain& sc = *made;
  EXPECT_FALSE(sc.stale);
  EXPECT_FALSE(sc.images.empty());
  EXPECT_EQ(sc.image_views.size(), sc.images.size());
  EXPECT_EQ(sc.render_finished.size(), sc.images.size());

  auto lines = sink->last_formatted();
  ASSERT_FALSE(lines.empty());
  const std::regex first(R"(swapchain 320x240 (B8G8R8A8_SRGB|R8G8B8A8_SRGB) FIFO)");
  EXPECT_TRUE(std::regex_search(lines.back(), first)) << lines.back();

  for (int i = 0; i < 4; ++i) {
    auto frame = acquire_frame(sc, gfx);
    ASSERT_TRUE(frame) << frame.error().chain();
    // An empty frame is no error: there is just no image to draw into this round.
    if (!*frame) continue;
    // Two frame slots take turns: 0, 1, 0, 1.
    EXPECT_EQ((*frame)->frame_slot, static_cast<uint32_t>(i % 2));
    clear(**frame);
    auto presented = present_frame(sc, gfx, **frame);
    ASSERT_TRUE(presented) << presented.error().chain();
  }

  // Vsync off and marked stale: the next acquire rebuilds with the preferred mode.
  sc.vsync = false;
  sc.stale = true;
  auto frame = acquire_frame(sc, gfx);
  ASSERT_TRUE(frame) << frame.error().chain();
  lines = sink->last_formatted();
  // The size is left open here, and the mode is narrowed by the check on FIFO below.
  const std::regex rebuilt(R"(swapchain \d+x\d+ \w+ (MAILBOX|IMMEDIATE|FIFO))");
  EXPECT_TRUE(std::regex_search(lines.back(), rebuilt)) << lines.back();
  EXPECT_NE(present_mode_name(sc.present_mode), "FIFO") << "lavapipe's X11 surfaces offer MAILBOX";
  if (*frame) {
    clear(**frame);
    ASSERT_TRUE(present_frame(sc, gfx, **frame));
  }

  // Destroying clears the surface handle too, so the test does not destroy the surface itself. It
  // happens before the last error count, which therefore covers the teardown.
  destroy_swapchain(sc, gfx);
  EXPECT_EQ(sc.handle, VK_NULL_HANDLE);
  EXPECT_EQ(sc.surface, VK_NULL_HANDLE);
  log->sinks().pop_back();
  EXPECT_EQ(validation_error_count(), errors_before);
}
