// The tests' own X server takes every connection, also one that comes just as the
// last other client leaves (a test's window search that ends as the program starts).
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <thread>

#include "zub/graphics/test_display.hpp"

namespace zub::graphics {
namespace {

TEST(TestDisplay, TakesAConnectionAsTheLastClientLeaves) {
  testing::XvfbServer server("1920x1080x24");
  if (!server.display()) GTEST_SKIP() << server.why();
  const char* name = server.display()->c_str();
  int refused = 0;
  for (int round = 0; round < 200; ++round) {
    Display* leaving = XOpenDisplay(name);
    if (!leaving) {
      ++refused;
      continue;
    }
    std::thread leave([leaving] { XCloseDisplay(leaving); });
    Display* coming = XOpenDisplay(name);
    leave.join();
    if (coming) XCloseDisplay(coming);
    else ++refused;
  }
  EXPECT_EQ(refused, 0) << "of 400 connections to " << name;
}

}  // namespace
}  // namespace zub::graphics
