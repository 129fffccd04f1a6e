/*
 * Runs the input module inside a real App, checking how its system is scheduled and what a frame
 * does to the Input while the app is paused. A second test schedules the system alone, with no
 * Input in the world.
 */
#include <gtest/gtest.h>

#include "zub/input/module.hpp"

namespace zub::input {
namespace {

TEST(InputModule, InsertsInputAndEndsTheFrameAlsoWhilePaused) {
  core::App app;
  core::add_module(app, input_module());
  ASSERT_EQ(app.schedule.size(), 1u);
  EXPECT_EQ(app.schedule[0].first, core::Stage::Last);
  ASSERT_EQ(app.schedule[0].second.size(), 1u);
  EXPECT_EQ(app.schedule[0].second[0].name, "input_end_frame");
  EXPECT_FALSE(app.schedule[0].second[0].pausable);

  app.paused = true;
  {
    // The inner block ends this exclusive guard before run_frame, whose system asks for the same
    // Input.
    auto in = app.world.resource_mut<Input>();
    input_key_down(*in, "KeyA");
    in->scroll = 2;
  }
  core::run_frame(app, 1.0f / 60);
  auto in = app.world.resource<Input>();
  EXPECT_TRUE(in->keys_pressed.empty());
  EXPECT_TRUE(in->keys_down.contains("a"));
  EXPECT_EQ(in->scroll, 0.0f);
}

TEST(InputModule, EndFrameWithoutInputIsAMissingResource) {
  core::App app;
  core::add_system(app, core::Stage::Last, "input_end_frame", input_end_frame, false);
  core::run_frame(app, 0.0f);
  // The missing resource does not escape run_frame: the app ends up paused and the message is the
  // console's last line.
  EXPECT_TRUE(app.paused);
  auto console = app.world.resource<core::Console>();
  ASSERT_FALSE(console->lines.empty());
  EXPECT_NE(console->lines.back().text.find("missing resource zub_input::Input"), std::string::npos);
}

}  // namespace
}  // namespace zub::input
