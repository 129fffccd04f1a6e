// A protocol error on the X display, such as a request for a window that is already
// gone, is logged and the program goes on (Xlib's own handler would end it). The test
// starts its own X server (Xvfb) and skips only when none can be had.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "zub/core/log.hpp"
#include "zub/graphics/swapchain.hpp"
#include "zub/graphics/test_display.hpp"
#include "zub/graphics/window.hpp"

namespace zub::graphics {
namespace {

TEST(XErrors, RequestsForWindowsThatAreGoneAreLoggedAndSurvived) {
  testing::XvfbServer server("640x480x24");
  if (!server.display()) GTEST_SKIP() << server.why();
  ::setenv("DISPLAY", server.display()->c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  auto log = zub::log::get("zub_graphics");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  log->sinks().push_back(sink);

  auto window = Window::open("zub x errors test", 160, 120);
  ASSERT_TRUE(window) << window.error().chain();
  WindowHandle handle = window->handle();
  ASSERT_EQ(handle.kind, DisplayKind::Xlib);
  auto* display = static_cast<::Display*>(handle.display);
  // A window made and destroyed here: its id names nothing any more.
  const ::Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
  XDestroyWindow(display, gone);
  XSync(display, False);
  const struct {
    const char* request;
    std::function<void()> send;
  } rows[] = {
      {"SendEvent", [&] {
         XEvent event{};
         event.xclient.type = ClientMessage;
         event.xclient.window = gone;
         event.xclient.format = 32;
         XSendEvent(display, gone, False, NoEventMask, &event);
       }},
      {"MapWindow", [&] { XMapWindow(display, gone); }},
      {"DestroyWindow", [&] { XDestroyWindow(display, gone); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.request);
    r.send();
    XSync(display, False);  // the error arrives, and the process is still here
    auto lines = sink->last_formatted();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("X error ignored: BadWindow"), std::string::npos) << lines.back();
  }
  log->sinks().pop_back();
}

// An error still on its way when SDL's video stops: SDL puts back the handler it found
// when video started and then closes the display, which takes the error. In a child
// process, since Xlib's own handler would end the program (status 1).
TEST(XErrors, ErrorsTakenWhenVideoStopsAreLoggedAndSurvived) {
  testing::XvfbServer server("640x480x24");
  if (!server.display()) GTEST_SKIP() << server.why();
  ::setenv("DISPLAY", server.display()->c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    zub::log::get("zub_graphics")->sinks().push_back(sink);
    if (start_video() != 0) std::_Exit(2);
    ::Display* display = nullptr;
    {
      auto window = Window::open("zub x errors test", 160, 120);
      if (!window) std::_Exit(3);
      display = static_cast<::Display*>(window->handle().display);
    }
    const ::Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(display, gone);
    XMapWindow(display, gone);
    XFlush(display);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    for (const std::string& line : sink->last_formatted())
      if (line.find("X error ignored: BadWindow") != std::string::npos) std::_Exit(0);
    std::_Exit(4);  // the error came nowhere
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: Xlib's own handler took the error; 4: no handler saw it";
}

}  // namespace
}  // namespace zub::graphics
