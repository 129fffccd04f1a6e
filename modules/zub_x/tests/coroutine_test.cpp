// Coroutines: WAIT hands seconds back to the host, the next resume goes on
// after it, and every resume has a fresh step budget.

#include <cmath>

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

// Parses and runs the source, then makes one Player that every started coroutine works on.
// Failures are recorded with EXPECT because gtest's ASSERT macros cannot be used in a constructor.
// Tests declare their Coroutine after the fixture, so it is destroyed before the interpreter and
// host it was started with.
struct Fixture {
  TestHost host;
  Interpreter interp{"co.zx"};
  XValue self;

  explicit Fixture(std::string_view source) {
    auto program = parse_program(source);
    EXPECT_TRUE(program) << program.error().message;
    auto r = interp.run_program(*program, host);
    EXPECT_TRUE(r) << r.error().message;
    auto inst = interp.instantiate_by_name("Player", {}, host);
    EXPECT_TRUE(inst) << inst.error().message;
    if (inst) self = *inst;
  }
  Coroutine start(std::string_view method, std::vector<XValue> args = {}) {
    auto co = interp.start_coroutine(&self, method, std::move(args), host);
    EXPECT_TRUE(co) << co.error().message;
    // After a failed start the test goes on with an empty Coroutine, the failure being already
    // recorded.
    return co ? std::move(*co) : Coroutine();
  }
};

// Tests below expect errors at fixed lines of this text (16, 23, 25, 32 and 39, and 3 for the head
// of Count), so adding or removing a line means changing those numbers too.
const char* kScript =
    "CREATE Player[\n"
    "  INTEGER Ticks: 0\n"
    "  CREATE Count(INTEGER n)[\n"
    "    INTEGER local: 10\n"
    "    GRAB i IN n [\n"
    "      WAIT i\n"
    "      local: local + 1\n"
    "      DISPLAY[i, local]\n"
    "    ]\n"
    "  ]\n"
    "  CREATE Forever()[\n"
    "    LOOP(TRUE)[\n"
    "      INTEGER k: 0\n"
    "      LOOP(k < 1000000)[ k: k + 1 ]\n"
    "      Ticks: Ticks + 1\n"
    "      WAIT 1.5\n"
    "    ]\n"
    "  ]\n"
    "  CREATE Waits()[\n"
    "    WAIT 2\n"
    "    WAIT -1\n"
    "    WAIT 0.0 / 0.0\n"
    "    WAIT \"x\"\n"
    "  ]\n"
    "  CREATE Spin()[ LOOP(TRUE)[ ] ]\n"
    "  CREATE Early()[\n"
    "    WAIT 1\n"
    "    GIVE Boom()\n"
    "  ]\n"
    "  CREATE Boom()[ DISPLAY[\"boom\"] ]\n"
    "  CREATE Nested()[ Inner() ]\n"
    "  CREATE Inner()[ WAIT 1 ]\n"
    "  CREATE Jumps()[\n"
    "    GRAB i IN 5 [\n"
    "      IF(i == 1)[ SKIP ]\n"
    "      IF(i == 3)[ EXIT ]\n"
    "      DISPLAY[i]\n"
    "    ]\n"
    "    EXIT\n"
    "  ]\n"
    "]\n";

TEST(Coroutines, WaitReportsSecondsAndStateSurvivesResumes) {
  Fixture fx(kScript);
  Coroutine co = fx.start("Count", {XValue::integer(3)});
  std::vector<double> waits;
  // Four resumes are enough, three that wait and one that finishes. The bound keeps a coroutine
  // that never finishes from hanging the test.
  for (int i = 0; i < 10; ++i) {
    auto r = fx.interp.resume_coroutine(co, fx.host);
    ASSERT_TRUE(r) << r.error().message;
    if (r->is_finished()) break;
    waits.push_back(r->seconds);
  }
  EXPECT_EQ(waits, (std::vector<double>{0.0, 1.0, 2.0}));
  // `local` starts at 10 and is raised after each WAIT, so 11, 12, 13 shows that both it and the
  // loop's `i` outlive the pauses.
  EXPECT_EQ(fx.host.lines, (std::vector<std::string>{"0 11", "1 12", "2 13"}));
}

TEST(Coroutines, WaitValues) {
  Fixture fx(kScript);
  Coroutine co = fx.start("Waits");
  // The waits are 2, -1 and NaN, in that order; a negative number and NaN both come back as zero
  // seconds.
  for (double expected : {2.0, 0.0, 0.0}) {
    auto r = fx.interp.resume_coroutine(co, fx.host);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->seconds, expected);
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign needs a check of its own.
    EXPECT_FALSE(std::signbit(r->seconds));
  }
  auto r = fx.interp.resume_coroutine(co, fx.host);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "WAIT needs a number of seconds");
  EXPECT_EQ(r.error().line, 23u);
  EXPECT_EQ(r.error().file, "co.zx");
}

TEST(Coroutines, LoopWithWaitGetsAFreshBudgetEachResume) {
  Fixture fx(kScript);
  Coroutine co = fx.start("Forever");
  // Each pass spends about 3 million steps: two passes would not fit in one budget.
  for (int i = 0; i < 4; ++i) {
    auto r = fx.interp.resume_coroutine(co, fx.host);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->seconds, 1.5);
  }
  auto plain = fx.interp.call_method(fx.self, "Forever", {}, fx.host);  // WAIT needs the coroutine executor
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().line, 16u);

  // With no WAIT in its loop, Spin uses up a whole budget within a single resume, even though the
  // loop's body is empty.
  Coroutine spin = fx.start("Spin");
  auto r = fx.interp.resume_coroutine(spin, fx.host);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "script ran too long without returning (infinite LOOP?)");
  EXPECT_EQ(r.error().line, 25u);
}

TEST(Coroutines, LoopWithWaitSurvivesManyResumes) {
  Fixture fx(
      "CREATE Player[\n"
      "  INTEGER Ticks: 0\n"
      "  CREATE Tick()[\n"
      "    LOOP(TRUE)[\n"
      "      GRAB i IN 3 [ Ticks: Ticks + i ]\n"
      "      WAIT 0.25\n"
      "    ]\n"
      "  ]\n"
      "]\n");
  Coroutine co = fx.start("Tick");
  for (int i = 0; i < 2000; ++i) {
    auto r = fx.interp.resume_coroutine(co, fx.host);
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->seconds, 0.25);
  }
  // Each resume adds 0 + 1 + 2 before it reaches WAIT, so 2000 resumes make 6000. The coroutine
  // was started on `self`, so the sum can be read there.
  EXPECT_EQ(instance_get_field(fx.self.as_instance(), "Ticks")->as_int(), 6000);
}

TEST(Coroutines, GiveEndsWithoutEvaluatingAndWaitOutsideTheBodyFails) {
  Fixture fx(kScript);
  Coroutine early = fx.start("Early");
  ASSERT_FALSE(fx.interp.resume_coroutine(early, fx.host)->is_finished());
  // The second resume meets `GIVE Boom()` and finishes. Boom would display a line, so the empty
  // host output shows it was not called.
  EXPECT_TRUE(fx.interp.resume_coroutine(early, fx.host)->is_finished());
  EXPECT_TRUE(fx.host.lines.empty());

  Coroutine nested = fx.start("Nested");
  auto r = fx.interp.resume_coroutine(nested, fx.host);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "WAIT only works in a coroutine's own body: start the method with Time.Start(\"Name\")");
  EXPECT_EQ(r.error().line, 32u);

  Coroutine jumps = fx.start("Jumps");
  r = fx.interp.resume_coroutine(jumps, fx.host);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "EXIT/SKIP used outside of LOOP or GRAB");
  EXPECT_EQ(r.error().line, 39u);
  // Round 0 displays, 1 is skipped, 2 displays and 3 leaves the loop. The EXIT after the loop then
  // fails, with the lines already displayed kept.
  EXPECT_EQ(fx.host.lines, (std::vector<std::string>{"0", "2"}));
}

TEST(Coroutines, StartFailures) {
  Fixture fx(kScript);
  // A bad name or argument count is reported by the start itself, before any resume.
  auto missing = fx.interp.start_coroutine(&fx.self, "Nope", {}, fx.host);
  ASSERT_FALSE(missing);
  EXPECT_EQ(fmt_x_error(missing.error()), "co.zx: `Player` has no method `Nope`");
  auto count = fx.interp.start_coroutine(&fx.self, "Count", {}, fx.host);
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error().message, "`Count` expects 1 argument(s), got 0");
  EXPECT_EQ(count.error().line, 3u);
  // With no instance the name is looked up as a global function, and Count exists only as a method
  // of Player.
  auto global = fx.interp.start_coroutine(nullptr, "Count", {XValue::integer(1)}, fx.host);
  ASSERT_FALSE(global);
  EXPECT_EQ(global.error().message, "no function `Count`");
}

}  // namespace
}  // namespace zub::x::test
