// The game's own failure report, which decides a headless run's exit code.
#include <stdexcept>

#include <gtest/gtest.h>

#include "game_world.hpp"

namespace zub::player {
namespace {

TEST(GameWorld, PanicsAndScriptErrorsAreFailuresOtherErrorsAreNot) {
  struct Row {
    const char* what;
    std::function<void(core::App&)> setup;
    std::string failure;  // empty: none
  };
  // The missing texture and the failed script are both pushed at level 2 and differ in their
  // source, "render" against "x", so the level alone must not make a line a failure.
  const Row rows[] = {
      {"clean", [](core::App&) {}, ""},
      {"a texture is missing",
       [](core::App& app) { app.world.get_resource_mut<core::Console>()->push(2, "render", "missing.png"); }, ""},
      {"a script failed",
       [](core::App& app) { app.world.get_resource_mut<core::Console>()->push(2, "x", "s.zx:3: boom"); },
       "a script failed: s.zx:3: boom"},
      {"a script failed before more than a Console's worth of lines",
       [](core::App& app) {
         auto console = app.world.get_resource_mut<core::Console>();
         console->push(2, "x", "s.zx:1: Init failed");
         // The bound is inclusive, so max_lines + 1 lines follow the error: enough to push it out
         // of a Console that keeps max_lines. The failure must still be reported.
         for (std::size_t i = 0; i <= core::Console::max_lines; ++i) console->push(0, "x", "DISPLAY line");
       },
       "a script failed: s.zx:1: Init failed"},
      {"a system panicked",
       [](core::App& app) {
         core::add_system(app, core::Stage::Update, "boom", [](ecs::World&) { throw std::runtime_error("bad"); }, true);
       },
       "system `boom` panicked in Update: bad"},
  };
  for (const auto& r : rows) {
    core::App app = core::new_app();
    r.setup(app);
    // The panicking system only throws once a frame runs its stage, so the failure is asked for
    // after this call.
    core::run_frame(app, 1.0f / 60.0f);
    auto failure = game_failure(app);
    // The streamed message is evaluated only when the expectation fails, so chain() is reached
    // only if there is a failure to read.
    if (r.failure.empty()) EXPECT_FALSE(failure) << r.what << ": " << failure->chain();
    else {
      ASSERT_TRUE(failure) << r.what;
      EXPECT_EQ(failure->chain(), r.failure) << r.what;
    }
  }
}

}  // namespace
}  // namespace zub::player
