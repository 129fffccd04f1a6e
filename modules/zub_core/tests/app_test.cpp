/*
 * Checks the parts an App is built from: its starting state, the schedule, the console and the
 * adding of modules. Most tests call the functions on a fresh App or Console and compare the
 * public fields afterwards. Where the log output matters, a LogCapture hooks a sink into the
 * shared zub_core logger for the length of a scope. fatal_message turns an expected FatalError
 * into text, so that the exact wording can be compared.
 */
#include "zub/core/app.hpp"

#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "zub/core/log.hpp"

namespace zub::core {
namespace {

// Collects what the framework logs under zub_core.
struct LogCapture {
  // Holds the last 4096 records, well above the 1201 that the largest test here logs, so no
  // captured line is pushed out.
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096);
  std::shared_ptr<spdlog::logger> logger = log::get("zub_core");
  // Read by its initializer after logger is set and before the constructor body changes the level;
  // it must stay declared below logger.
  spdlog::level::level_enum old_level = logger->level();
  LogCapture() {
    sink->set_pattern("%l %v");
    logger->sinks().push_back(sink);
    logger->set_level(spdlog::level::debug);
  }
  ~LogCapture() {
    // Removes whichever sink is last, so captures have to end in the reverse order of their start,
    // and a sink added meanwhile must be gone again.
    logger->sinks().pop_back();
    logger->set_level(old_level);
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out = sink->last_formatted();
    // The formatter ends each record with a line break, which is cut so that tests can compare
    // plain text.
    for (auto& l : out)
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    return out;
  }
};

// Only FatalError is turned into text; another exception type passes through and fails the test.
// An f that returns normally gives "(no error)", which matches none of the expected messages.
std::string fatal_message(auto&& f) {
  try {
    f();
  } catch (const ecs::FatalError& e) {
    return e.what();
  }
  return "(no error)";
}

void nothing(World&) {}

TEST(App, NewApp) {
  App app = new_app();
  auto time = app.world.resource<Time>();
  EXPECT_EQ(time->elapsed, 0.0);
  EXPECT_EQ(time->frame, 0u);
  EXPECT_EQ(time->delta, 0.0f);
  EXPECT_EQ(time->raw_delta, 0.0f);
  EXPECT_EQ(time->time_scale, 1.0f);
  auto console = app.world.resource<Console>();
  EXPECT_TRUE(console->lines.empty());
  EXPECT_EQ(console->revision, 0u);
  EXPECT_EQ(console->error_count, 0u);
  EXPECT_TRUE(app.schedule.empty());
  EXPECT_TRUE(app.module_names.empty());
  EXPECT_FALSE(app.startup_done);
  EXPECT_FALSE(app.paused);
}

TEST(App, ScheduleStaysSortedAndKeepsRegistrationOrder) {
  App app;
  add_system(app, Stage::Last, "l", nothing, true);
  add_system(app, Stage::First, "f1", nothing, true);
  add_system(app, Stage::First, "f2", nothing, false);
  // Looking up a stage that is already there must not add it again: the schedule still has two
  // entries below.
  stage_systems(app, Stage::First);
  ASSERT_EQ(app.schedule.size(), 2u);
  EXPECT_EQ(app.schedule[0].first, Stage::First);
  EXPECT_EQ(app.schedule[1].first, Stage::Last);
  ASSERT_EQ(app.schedule[0].second.size(), 2u);
  EXPECT_EQ(app.schedule[0].second[0].name, "f1");
  EXPECT_EQ(app.schedule[0].second[1].name, "f2");
  EXPECT_FALSE(app.schedule[0].second[1].pausable);
}

TEST(App, StageNames) {
  const char* names[] = {"Startup", "First", "PreUpdate", "Update", "PostUpdate", "Last"};
  for (StageId i = 0; i < 6; ++i) EXPECT_EQ(stage_name(i), names[i]);
}

TEST(Console, KeepsNewestThousandAndCounts) {
  LogCapture capture;
  Console c;
  // Errors fall on 0, 10, ..., 1000, which makes 101. The line that drops out, "0", is one of
  // them, so the count covers all pushes and not just the lines still kept.
  for (int i = 0; i < 1001; ++i) push_line(c, "x", i % 10 == 0 ? console_level::error : console_level::info, std::to_string(i));
  EXPECT_EQ(c.lines.size(), 1000u);
  EXPECT_EQ(c.lines.front().text, "1");
  EXPECT_EQ(c.lines.back().text, "1000");
  EXPECT_EQ(c.revision, 1001u);
  EXPECT_EQ(c.error_count, 101u);
  // A level outside the named ones is counted and logged as an error.
  c.push(7, "render", "odd level");
  EXPECT_EQ(c.error_count, 102u);
  EXPECT_EQ(capture.lines().back(), "error [render] odd level");
  c.push(console_level::warning, "editor", "careful");
  EXPECT_EQ(capture.lines().back(), "warning [editor] careful");
}

// A line pushed as a copy leaves the console as a line given away does: the same lines,
// logged the same, the same counts and first errors, also once the oldest lines give
// their room (a longer text into a shorter one's, an error's source into an old one's).
TEST(Console, ACopiedLineIsKeptAsAGivenOne) {
  struct Step {
    ConsoleLevel level;
    std::string source;
    std::string text;
  };
  std::vector<Step> steps;
  for (int i = 0; i < 1200; ++i) {
    // Mixes every kind of level, the first match winning: 5 and 250 are errors, 13 gets the odd
    // level 7, 3 is a warning and 1 is info. Every 250th line also has a long source.
    const ConsoleLevel level = i % 97 == 5 || i % 250 == 0 ? console_level::error : i % 13 == 0 ? 7 : i % 3 == 0 ? console_level::warning : console_level::info;
    std::string source = i % 250 == 0 ? "source number " + std::to_string(i) + " with a long name" : (i % 2 ? "x" : "render");
    // The repeated letter runs through all lengths from 0 to 199, and the number at the end makes
    // each text unique: 6 gives 22 times 'g' and then "6".
    std::string text = std::string(static_cast<std::size_t>(i * 37 % 200), char('a' + i % 26)) + std::to_string(i);
    steps.push_back({level, std::move(source), std::move(text)});
  }
  // Both strings empty, and last, so that it is still among the kept lines when the newest one is
  // checked.
  steps.push_back({console_level::warning, "", ""});
  Console given, copied;
  std::vector<std::string> given_log, copied_log;
  {
    // Each console gets a capture in a scope of its own, so the second log does not begin with the
    // lines of the first.
    LogCapture capture;
    for (const Step& s : steps) given.push(s.level, s.source, s.text);
    given_log = capture.lines();
  }
  {
    LogCapture capture;
    for (const Step& s : steps) copied.push_copy(s.level, s.source, s.text);
    copied_log = capture.lines();
  }
  EXPECT_EQ(copied_log, given_log);
  auto same = [](const std::vector<ConsoleLine>& a, const std::vector<ConsoleLine>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].source != b[i].source || a[i].text != b[i].text || a[i].level != b[i].level) return false;
    return true;
  };
  ASSERT_EQ(copied.lines.size(), Console::max_lines);
  EXPECT_TRUE(same({copied.lines.begin(), copied.lines.end()}, {given.lines.begin(), given.lines.end()}));
  EXPECT_EQ(copied.lines.back().text, "");
  // 1201 steps were pushed and 1000 are kept, so the oldest one left is step 201.
  EXPECT_EQ(copied.lines.front().text, steps[steps.size() - Console::max_lines].text);
  EXPECT_EQ(copied.revision, given.revision);
  EXPECT_EQ(copied.error_count, given.error_count);
  // Guards the comparison after it, which would also pass on two empty lists.
  EXPECT_GT(copied.first_errors.size(), 2u);
  EXPECT_TRUE(same(copied.first_errors, given.first_errors));
}

TEST(Console, ClearingBumpsRevisionKeepsErrorCount) {
  Console c;
  // Clearing an empty console counts as a change too; with the push and the second clear the
  // revision reaches 3.
  c.clear();
  EXPECT_EQ(c.revision, 1u);
  c.push(console_level::error, "x", "e");
  c.clear();
  EXPECT_TRUE(c.lines.empty());
  EXPECT_EQ(c.revision, 3u);
  EXPECT_EQ(c.error_count, 1u);
}

TEST(Modules, RequirementMessageAndOrder) {
  App app;
  EXPECT_EQ(fatal_message([&] { add_module(app, "physics", {"collider"}, nullptr); }),
            "module `physics` requires module `collider` to be added first");
  add_module(app, "resource", {}, nullptr);
  add_module(app, "scene", {}, nullptr);
  add_module(app, "gamesys", {"scene"}, nullptr);
  // Only script is missing here, while the bare app below lacks all four and the message names the
  // first in the list, resource. A refused module leaves no name behind in either app.
  EXPECT_EQ(fatal_message([&] { add_module(app, "xui", {"resource", "scene", "gamesys", "script"}, nullptr); }),
            "module `xui` requires module `script` to be added first");
  App bare;
  EXPECT_EQ(fatal_message([&] { add_module(bare, "xui", {"resource", "scene", "gamesys", "script"}, nullptr); }),
            "module `xui` requires module `resource` to be added first");
  EXPECT_TRUE(bare.module_names.empty());
  EXPECT_EQ(app.module_names, (std::vector<std::string>{"resource", "scene", "gamesys"}));
}

TEST(Modules, SecondAddDoesNothingAndDebugLineOnce) {
  LogCapture capture;
  App app;
  int builds = 0;
  // The value tells the two modules apart although they share a name: builds would be 101 if the
  // second one were built as well, and 100 if it replaced the first.
  auto module = [&](int value) {
    return Module{"counter", {}, [&builds, value](App& a) {
                    builds += value;
                    // The name is recorded before the build runs.
                    EXPECT_EQ(a.module_names.back(), "counter");
                    add_system(a, Stage::Update, "count", nothing, true);
                  }};
  };
  app.add_module(module(1)).add_module(module(100));
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(app.module_names.size(), 1u);
  EXPECT_EQ(stage_systems(app, Stage::Update).size(), 1u);
  int debug_lines = 0;
  for (auto& l : capture.lines()) debug_lines += l == "debug module + counter";
  EXPECT_EQ(debug_lines, 1);
}

}  // namespace
}  // namespace zub::core
