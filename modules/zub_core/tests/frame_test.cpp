/*
 * Drives whole frames through run_frame and checks what they leave behind: the Time values, the
 * order of the systems and the report of a failing one. Systems made by note append their names to
 * the Trace resource, and take_trace empties it between frames, so each comparison covers only
 * what ran since the last one. The Panic tests throw from inside systems and then look at the
 * Console, the paused flag and the next frame. The last test calls run_stage directly to see the
 * failure it returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zub/core/app.hpp"

namespace zub::core {
namespace {

struct Trace {
  // This name is what error messages print for the resource, as in "missing resource
  // zub_test::Bank" further down.
  static constexpr std::string_view type_name = "zub_test::Trace";
  std::vector<std::string> ran;
};
struct Bank {
  static constexpr std::string_view type_name = "zub_test::Bank";
  int coins = 0;
};

// A system that notes its name in Trace.
SystemFn note(std::string name) {
  // The name is captured by value because the system outlives this call. The borrow of Trace ends
  // with the statement, so the next system can take it again.
  return [name](World& w) { w.resource_mut<Trace>()->ran.push_back(name); };
}

App traced_app() {
  // Trace has to be in the world before a frame runs a note system, since borrowing a missing
  // resource is a failure of its own.
  App app;
  app.world.insert_resource(Trace{});
  return app;
}

// Leaves an empty list behind, so a second call reports only the systems that ran after the first.
std::vector<std::string> take_trace(App& app) { return std::exchange(app.world.resource_mut<Trace>()->ran, {}); }

TEST(Frame, TimeTable) {
  struct Row {
    float dt;
    bool paused;
    float scale;
    float raw, delta;
  };
  // The step is held between 0 and 0.25 first and scaled after that: 1.0 at scale 2 gives raw 0.25
  // and delta 0.5, above the limit. Pausing zeroes delta but leaves raw_delta.
  const Row rows[] = {
      {-1.0f, false, 1.0f, 0.0f, 0.0f},   {1.0f, false, 2.0f, 0.25f, 0.5f}, {0.1f, false, 1.0f, 0.1f, 0.1f},
      {0.25f, false, 0.5f, 0.25f, 0.125f}, {0.2f, true, 1.0f, 0.2f, 0.0f},  {5.0f, true, 3.0f, 0.25f, 0.0f},
  };
  for (const Row& r : rows) {
    App app;
    app.paused = r.paused;
    app.world.resource_mut<Time>()->time_scale = r.scale;
    // A start other than zero shows that the frame adds to elapsed and does not overwrite it: the
    // second row ends at 10.5.
    app.world.resource_mut<Time>()->elapsed = 10.0;
    run_frame(app, r.dt);
    auto t = app.world.resource<Time>();
    EXPECT_FLOAT_EQ(t->raw_delta, r.raw) << r.dt;
    EXPECT_FLOAT_EQ(t->delta, r.delta) << r.dt;
    EXPECT_DOUBLE_EQ(t->elapsed, 10.0 + double(r.delta)) << r.dt;
    // The frame number advances in the paused rows too.
    EXPECT_EQ(t->frame, 1u) << r.dt;
  }
}

TEST(Frame, StagesRunInOrderStartupOnce) {
  App app = traced_app();
  // Registered out of order on purpose.
  add_system(app, Stage::Last, "last", note("last"), true);
  // The flag says whether a system is pausable. It makes no difference in this test, as the app is
  // not paused.
  add_system(app, Stage::Startup, "startup", note("startup"), true);
  add_system(app, Stage::Update, "update1", note("update1"), true);
  add_system(app, Stage::First, "first", note("first"), true);
  add_system(app, Stage::Update, "update2", note("update2"), true);
  add_system(app, Stage::PreUpdate, "pre", note("pre"), true);
  add_system(app, Stage::PostUpdate, "post", note("post"), true);
  run_frame(app, 0.016f);
  EXPECT_EQ(take_trace(app),
            (std::vector<std::string>{"startup", "first", "pre", "update1", "update2", "post", "last"}));
  EXPECT_TRUE(app.startup_done);
  run_frame(app, 0.016f);
  EXPECT_EQ(take_trace(app), (std::vector<std::string>{"first", "pre", "update1", "update2", "post", "last"}));
  // A host that clears the flag makes Startup run again.
  app.startup_done = false;
  run_frame(app, 0.016f);
  EXPECT_EQ(take_trace(app).front(), "startup");
}

TEST(Frame, PausedRunsOnlyNonPausable) {
  App app = traced_app();
  app.paused = true;
  // Skipped in the first frame because of the pause and not made up for later: the second frame no
  // longer runs Startup at all.
  add_system(app, Stage::Startup, "startup_p", note("startup_p"), true);
  add_system(app, Stage::Startup, "startup_always", note("startup_always"), false);
  add_system(app, Stage::Update, "game", note("game"), true);
  add_system(app, Stage::PostUpdate, "propagate", note("propagate"), false);
  run_frame(app, 0.1f);
  EXPECT_EQ(take_trace(app), (std::vector<std::string>{"startup_always", "propagate"}));
  run_frame(app, 0.1f);
  EXPECT_EQ(take_trace(app), (std::vector<std::string>{"propagate"}));
  auto t = app.world.resource<Time>();
  EXPECT_EQ(t->frame, 2u);
  // Two frames of 0.1 add nothing while paused, although both are counted.
  EXPECT_EQ(t->elapsed, 0.0);
}

TEST(Frame, SystemsSeeThisFramesTime) {
  App app;
  // A value that delta cannot have here, so a system that did not run would be noticed.
  float seen = -1;
  add_system(app, Stage::Update, "read", [&](World& w) { seen = w.resource<Time>()->delta; }, true);
  run_frame(app, 0.05f);
  EXPECT_FLOAT_EQ(seen, 0.05f);
}

TEST(Panic, ReportedToConsoleRestSkippedWorldPaused) {
  App app = traced_app();
  add_system(app, Stage::Update, "before", note("before"), true);
  add_system(app, Stage::Update, "boom", [](World&) { ecs::fatal("something broke"); }, true);
  add_system(app, Stage::Update, "after", note("after"), true);
  add_system(app, Stage::PostUpdate, "post_always", note("post_always"), false);
  add_system(app, Stage::Last, "last", note("last"), true);
  run_frame(app, 0.016f);
  // The failure drops the rest of its own frame, including post_always, although that system is
  // not pausable. The pause then decides what the next frame runs.
  EXPECT_EQ(take_trace(app), (std::vector<std::string>{"before"}));
  EXPECT_TRUE(app.paused);
  {
    // The inner block ends the borrow of Console before the next run_frame.
    auto console = app.world.resource<Console>();
    ASSERT_EQ(console->lines.size(), 1u);
    const ConsoleLine& line = console->lines[0];
    EXPECT_EQ(line.source, "debug");
    EXPECT_EQ(line.level, console_level::error);
    const std::string head = "system `boom` panicked in Update: something broke\n";
    // Only the beginning is compared, since the backtrace after it differs between builds and
    // machines.
    EXPECT_EQ(line.text.substr(0, head.size()), head);
    EXPECT_GT(line.text.size(), head.size());  // the backtrace follows
    EXPECT_EQ(console->error_count, 1u);
  }
  // The next frame runs only what is not pausable, in every stage.
  run_frame(app, 0.016f);
  EXPECT_EQ(take_trace(app), (std::vector<std::string>{"post_always"}));
}

TEST(Panic, PayloadsAndStages) {
  struct Row {
    StageId stage;
    std::function<void()> fail;
    std::string head;
  };
  // One row for each kind of thrown value. Exceptions give their what(), both string forms give
  // their text, and a value such as 42 has no text and gets a fixed phrase. The last row fails on
  // a real missing resource.
  const Row rows[] = {
      {Stage::Startup, [] { throw std::runtime_error("bad"); }, "system `s` panicked in Startup: bad\n"},
      {Stage::First, [] { throw 42; }, "system `s` panicked in First: non-string panic payload\n"},
      {Stage::Last, [] { throw std::string("owned text"); }, "system `s` panicked in Last: owned text\n"},
      {Stage::PreUpdate, [] { throw "static text"; }, "system `s` panicked in PreUpdate: static text\n"},
      {Stage::PostUpdate, [] { World w; w.resource<Bank>(); },
       "system `s` panicked in PostUpdate: missing resource zub_test::Bank\n"},
  };
  for (const Row& r : rows) {
    App app;
    add_system(app, r.stage, "s", [&](World&) { r.fail(); }, false);
    run_frame(app, 0.01f);
    auto console = app.world.resource<Console>();
    ASSERT_EQ(console->lines.size(), 1u) << r.head;
    EXPECT_EQ(console->lines[0].text.substr(0, r.head.size()), r.head);
  }
}

TEST(Panic, FailingStartupIsNotRetried) {
  App app = traced_app();
  add_system(app, Stage::Startup, "init", [](World&) { throw std::runtime_error("no"); }, false);
  // Not pausable, because the failure in Startup pauses the app and a pausable system would not
  // run in the second frame either.
  add_system(app, Stage::Update, "always", note("always"), false);
  run_frame(app, 0.01f);
  // The flag is set although init threw. Otherwise init would fail again in the second frame and
  // the console would hold two lines.
  EXPECT_TRUE(app.startup_done);
  EXPECT_TRUE(take_trace(app).empty());  // the rest of the frame is skipped
  run_frame(app, 0.01f);
  EXPECT_EQ(take_trace(app), (std::vector<std::string>{"always"}));
  EXPECT_EQ(app.world.resource<Console>()->lines.size(), 1u);
}

TEST(Panic, EveryFrameFailureKeepsNewestThousand) {
  App app;
  // Has to be non-pausable: the first failure pauses the app, and a pausable system would fail
  // only once instead of 1005 times.
  add_system(app, Stage::Last, "flaky", [](World&) { throw std::runtime_error("again"); }, false);
  for (int i = 0; i < 1005; ++i) run_frame(app, 0.01f);
  auto console = app.world.resource<Console>();
  EXPECT_EQ(console->lines.size(), 1000u);
  EXPECT_EQ(console->error_count, 1005u);
}

TEST(Panic, BorrowsAndTakenResourcesSurviveTheFailure) {
  App app;
  app.world.insert_resource(Bank{5});
  add_system(app, Stage::Update, "spender",
             [](World& w) {
               // Declared before the Time guard, so unwinding releases the guard first and then
               // lets go of the bank, coins already at 7.
               auto bank = w.take_resource<Bank>();  // out of the world while working
               bank->coins = 7;
               auto time = w.resource_mut<Time>();  // a guard held while failing
               auto again = w.resource<Time>();      // conflicting: the panic
             },
             true);
  run_frame(app, 0.01f);
  EXPECT_TRUE(app.paused);
  {
    auto console = app.world.resource<Console>();
    ASSERT_EQ(console->lines.size(), 1u);
    EXPECT_NE(console->lines[0].text.find("panicked in Update: zub_core::Time is already borrowed exclusively"),
              std::string::npos);
  }
  // The resource went back in, with the change made before the failure.
  ASSERT_TRUE(app.world.has_resource<Bank>());
  EXPECT_EQ(app.world.resource<Bank>()->coins, 7);
  // The guards were released while unwinding.
  EXPECT_TRUE(app.world.resource_mut<Time>());
}

TEST(Panic, RunStageGivesTheFailure) {
  App app;
  add_system(app, Stage::Update, "a", [](World&) {}, true);
  add_system(app, Stage::Update, "b", [](World&) { ecs::fatal("x"); }, true);
  // The last argument says whether pausable systems run. An empty result means that nothing
  // failed, which also holds for a stage without systems.
  EXPECT_FALSE(run_stage(app.schedule, Stage::Update, app.world, false));  // b skipped: pausable
  EXPECT_FALSE(run_stage(app.schedule, Stage::Last, app.world, true));     // no such stage
  auto failure = run_stage(app.schedule, Stage::Update, app.world, true);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->name, "b");
  EXPECT_EQ(failure->stage, Stage::Update);
  // The bare message: the "system `b` panicked in Update" head seen in the console is not part of
  // it.
  EXPECT_EQ(failure->message, "x");
  EXPECT_FALSE(failure->backtrace.empty());
}

}  // namespace
}  // namespace zub::core
