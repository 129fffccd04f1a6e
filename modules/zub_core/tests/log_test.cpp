#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <exception>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ostream_sink.h>

#include "zub/core/app.hpp"
#include "zub/core/log.hpp"

extern char** environ;

namespace zub::core {
namespace {

namespace fs = std::filesystem;

// stderr as a file, so the sink made on the first record is the one for files and pipes.
struct StderrFile {
  fs::path path = fs::temp_directory_path() / ("zub_log_test_" + std::to_string(::getpid()));
  StderrFile() {
    std::fflush(stderr);
    EXPECT_NE(std::freopen(path.c_str(), "w", stderr), nullptr);
  }
  ~StderrFile() {
    std::error_code ec;
    fs::remove(path, ec);
  }
  std::string text() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// The messages, in order, of the lines written so far.
std::vector<std::string> written(const StderrFile& err) {
  std::vector<std::string> out;
  std::istringstream in(err.text());
  for (std::string line; std::getline(in, line);)
    if (auto at = line.find("zub_core: ["); at != std::string::npos) out.push_back(line.substr(at + 10));
  return out;
}

// Held lines wait for minutes while it lives, so that a stalled machine cannot write
// them in mid-look; then the usual tenth of a second again.
struct LongHoldTime {
  LongHoldTime() { zub::log::set_hold_time(std::chrono::minutes(10)); }
  ~LongHoldTime() { zub::log::set_hold_time(std::chrono::milliseconds(100)); }
};

// How a child of the endings test ends its process while a frame holds its lines.
struct Ending {
  const char* name;
  void (*end)();
  int status;  // the exit status, or the signal as a negative number
};
#ifndef __SANITIZE_ADDRESS__
[[noreturn]] void fault() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  std::abort();
}
#endif
const Ending endings[] = {
    {"exit", [] { std::exit(3); }, 3},
    {"end_process", [] { zub::log::end_process(4); }, 4},
    {"abort", [] { std::abort(); }, -SIGABRT},
    {"terminate", [] { std::terminate(); }, -SIGABRT},
    {"uncaught", [] { throw std::runtime_error("nobody catches this"); }, -SIGABRT},
    {"SIGTERM", [] { ::kill(::getpid(), SIGTERM); }, -SIGTERM},
    {"SIGINT", [] { ::raise(SIGINT); }, -SIGINT},
    {"SIGHUP", [] { ::raise(SIGHUP); }, -SIGHUP},
    {"SIGPIPE", [] { ::raise(SIGPIPE); }, -SIGPIPE},
#ifndef __SANITIZE_ADDRESS__  // the sanitizer takes a fault itself and ends the process its own way
    {"fault", fault, -SIGSEGV},
#endif
};
constexpr int kChildLines = 300;

// The child: a frame's worth of lines from two threads, held, then the ending; never returns.
const bool child_ran = [] {
  const char* name = std::getenv("ZUB_LOG_TEST_ENDING");
  if (!name) return false;
  for (const Ending& e : endings) {
    if (std::string_view(e.name) != name) continue;
    const zub::log::Hold held;
    auto log = zub::log::get("zub_core");
    std::thread other([&] {
      for (int i = 0; i < kChildLines / 2; ++i) log->info("line {}", i);
    });
    other.join();
    for (int i = kChildLines / 2; i < kChildLines; ++i) log->warn("line {}", i);
    e.end();
    std::this_thread::sleep_for(std::chrono::seconds(5));  // a signal is delivered by now
  }
  std::_Exit(120);
}();

TEST(Log, EveryWayTheProcessEndsWritesTheHeldLinesFirst) {
  ASSERT_FALSE(child_ran);
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    const fs::path out = fs::temp_directory_path() / fmt::format("zub_log_ending_{}_{}", ::getpid(), e.name);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env_text;
    for (char** v = environ; *v; ++v) env_text.emplace_back(*v);
    env_text.push_back(fmt::format("ZUB_LOG_TEST_ENDING={}", e.name));
    std::vector<char*> env;
    for (std::string& v : env_text) env.push_back(v.data());
    env.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    char* argv[] = {self.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &files, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (e.status >= 0) {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), e.status);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), -e.status);
    }
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (auto at = line.find("zub_core: line "); at != std::string::npos) lines.push_back(line.substr(at + 10));
    std::vector<std::string> expected;
    for (int i = 0; i < kChildLines; ++i) expected.push_back(fmt::format("line {}", i));
    EXPECT_EQ(lines, expected);
    std::error_code ec;
    fs::remove(out, ec);
  }
}

TEST(Log, AHeldLineIsWrittenWithinATenthOfASecondWhileTheHoldLasts) {
  StderrFile err;
  App app;
  const zub::log::Hold held;
  app.world.resource_mut<Console>()->push(console_level::info, "t", "kept");
  EXPECT_EQ(written(err), (std::vector<std::string>{})) << "written at once";
  const auto start = std::chrono::steady_clock::now();
  while (written(err).empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(written(err), (std::vector<std::string>{"[t] kept"}));
}

TEST(Log, AFrameWritesItsLinesTogetherInOrderAndAnErrorAtOnce) {
  const LongHoldTime long_hold;
  StderrFile err;
  App app;
  auto push = [&](ConsoleLevel level, std::string text) {
    app.world.resource_mut<Console>()->push(level, "t", std::move(text));
  };
  // Lines of about 110 bytes: twice what is kept at once.
  constexpr int lots = 20000;

  push(console_level::info, "before");
  EXPECT_EQ(written(err), (std::vector<std::string>{"[t] before"}));

  std::vector<std::vector<std::string>> seen;
  std::size_t step = 0;
  app.add_system(Stage::Update, "say", [&](World&) {
    if (step == 0) {
      push(console_level::warning, "one");
      push(console_level::info, "two");
      seen.push_back(written(err));
      push(console_level::error, "three");
      seen.push_back(written(err));
      push(console_level::warning, "four");
    } else {
      // More than is kept at once: written while the frame runs, none lost.
      for (int i = 0; i < lots; ++i) push(console_level::warning, std::string(60, 'x') + std::to_string(i));
      seen.push_back(written(err));
    }
  }, true);
  run_frame(app, 1.0f / 60.0f);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::vector<std::string>{"[t] before"}));
  EXPECT_EQ(seen[1], (std::vector<std::string>{"[t] before", "[t] one", "[t] two", "[t] three"}));
  EXPECT_EQ(written(err), (std::vector<std::string>{"[t] before", "[t] one", "[t] two", "[t] three", "[t] four"}));
  const std::string level_of_one = err.text().substr(err.text().find("[t] one") - 22, 22);
  EXPECT_NE(level_of_one.find("warning zub_core: "), std::string::npos) << level_of_one;

  step = 1;
  run_frame(app, 1.0f / 60.0f);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_GT(seen[2].size(), 5u);
  EXPECT_LT(seen[2].size(), 5u + lots);
  const std::vector<std::string> all = written(err);
  ASSERT_EQ(all.size(), 5u + lots);
  for (int i = 0; i < lots; ++i) EXPECT_EQ(all[5 + i], "[t] " + std::string(60, 'x') + std::to_string(i));
}

// A line of parts, written where a hold keeps it, against the line of them joined that
// the logger writes: every level (filtered, held, ending the hold), empty parts, a
// logger whose level drops it and one with a sink of its own, which gets every line.
TEST(Log, ALineOfPartsIsTheLineOfThePartsJoined) {
  const LongHoldTime long_hold;
  StderrFile err;
  auto core = zub::log::get("zub_core");
  auto quiet = zub::log::get("zub_log_test_quiet");
  quiet->set_level(spdlog::level::err);
  auto seen = zub::log::get("zub_log_test_seen");
  std::ostringstream own;
  auto own_sink = std::make_shared<spdlog::sinks::ostream_sink_st>(own);
  own_sink->set_pattern("%l %n: %v");
  seen->sinks().push_back(own_sink);
  struct Case {
    spdlog::logger* logger;
    spdlog::level::level_enum level;
    std::vector<std::string_view> parts;
  };
  const std::string long_text(400, 'y');
  // Parts of every length up to past the short copies.
  const std::string_view letters = "abcdefghijklmnopqrstu";
  std::vector<std::string_view> lengths;
  for (std::size_t n = 0; n <= letters.size(); ++n) lengths.push_back(letters.substr(0, n));
  const Case cases[] = {
      {core.get(), spdlog::level::info, {"[", "t", "] ", "first"}},
      {core.get(), spdlog::level::warn, {"[", "x", "] ", "scripts/a.zx: `n` has a saved value"}},
      {core.get(), spdlog::level::debug, {"[", "t", "] ", "filtered"}},
      {core.get(), spdlog::level::info, {}},
      {core.get(), spdlog::level::info, {"", "", "alone", ""}},
      {quiet.get(), spdlog::level::warn, {"dropped"}},
      {seen.get(), spdlog::level::warn, {"its ", "own ", "sink"}},
      {core.get(), spdlog::level::warn, {long_text, "\n", long_text}},
      {core.get(), spdlog::level::info, lengths},
      {core.get(), spdlog::level::err, {"[", "t", "] ", "ends the hold"}},
      {core.get(), spdlog::level::critical, {"worse"}},
      {quiet.get(), spdlog::level::err, {"passes"}},
      {core.get(), spdlog::level::info, {"[", "t", "] ", "after"}},
  };
  std::vector<std::string> want;
  std::string own_want;
  {
    const zub::log::Hold held;
    for (const Case& c : cases) {
      std::string joined;
      for (std::string_view part : c.parts) joined += part;
      zub::log::log_joined(*c.logger, c.level, c.parts);
      c.logger->log(c.level, joined);
      if (c.logger->should_log(c.level)) {
        const spdlog::string_view_t label = spdlog::level::to_string_view(c.level);
        const std::string_view level(label.data(), label.size());
        for (int twice = 0; twice < 2; ++twice) {
          want.push_back(fmt::format("{:<5} {}: {}", level, c.logger->name(), joined));
          if (c.logger == seen.get()) own_want += fmt::format("{} {}: {}\n", level, c.logger->name(), joined);
        }
      }
    }
  }
  seen->sinks().pop_back();
  quiet->set_level(spdlog::level::info);
  // Each line without its time ("2026-01-31T12:00:00.000 ").
  std::vector<std::string> got;
  std::istringstream in(err.text());
  std::string all(std::istreambuf_iterator<char>(in), {});
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find('\n', at);
    // The long case holds a newline of its own: a record starts with a time.
    while (end != std::string::npos && end + 1 < all.size() && !std::isdigit(static_cast<unsigned char>(all[end + 1])))
      end = all.find('\n', end + 1);
    if (end == std::string::npos) end = all.size();
    got.push_back(all.substr(at + 24, end - at - 24));
    at = end + 1;
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(own.str(), own_want);
}

// The held sink's own formatter against the general one on the same pattern: every level
// (padded or longer than the pad), times across seconds, days and years and at the
// edges of a millisecond, empty and long names and texts, and one formatter used for
// all in turn, as the sink does, so that a second it kept from an earlier line shows.
// (Not second 0 of 1970: the general formatter never reads the clock for it.)
TEST(Log, TheHeldLinesHaveTheBytesOfThePattern) {
  using namespace std::chrono;
  spdlog::pattern_formatter general{std::string(log::line_pattern())};
  auto own = log::line_formatter();
  const std::int64_t times_ms[] = {1000,          1001,          1'767'225'599'999,
                                   1'767'225'600'000, 1'767'225'600'007, 1'767'225'600'070, 1'767'225'600'700,
                                   1'767'225'600'999, 1'767'225'601'000, 951'782'400'123, 9'000'000'000'000};
  const spdlog::level::level_enum levels[] = {spdlog::level::trace, spdlog::level::debug, spdlog::level::info,
                                              spdlog::level::warn,  spdlog::level::err,   spdlog::level::critical};
  const std::string long_text(300, 'x');
  const std::string_view names[] = {"zub_core", "", "zub_render::vulkan"};
  const std::string_view texts[] = {"[x] scripts/mover.zx: `count` has a saved value", "", long_text, "a\nb {} %v"};
  for (std::int64_t t : times_ms)
    for (auto level : levels)
      for (std::string_view name : names)
        for (std::string_view text : texts) {
          spdlog::details::log_msg msg(spdlog::log_clock::time_point(milliseconds(t)), spdlog::source_loc{}, name, level,
                                       text);
          spdlog::memory_buf_t want, got;
          general.format(msg, want);
          own->format(msg, got);
          EXPECT_EQ(std::string_view(got.data(), got.size()), std::string_view(want.data(), want.size()))
              << "at " << t << " ms, level " << int(level);
        }
}

}  // namespace
}  // namespace zub::core
