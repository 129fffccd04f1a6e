#include "zub/platform/close_watch.hpp"

#include <fcntl.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "zub/core/log.hpp"
#include "zub/platform/close_signals.hpp"

namespace zub::platform {
namespace {

using namespace std::chrono_literals;

// Runs `held` in a child whose thread stands for a frame loop held up in the driver,
// with a watch that gives up after 200 ms with status 7; the child's status, or -1
// when it did not end by itself within 5 s.
int held_child(const std::function<void(CloseWatch&)>& held) {
  pid_t pid = ::fork();
  if (pid == 0) {
    catch_close_signals();
    CloseWatch watch(200ms, [] { return 7; });
    held(watch);
    ::_exit(0);
  }
  for (int i = 0; i < 50; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(100ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

TEST(CloseWatch, EndsAHeldLoopOnlyWhenACloseIsLeftUnfinished) {
  const struct {
    const char* what;
    std::function<void(CloseWatch&)> held;
    int status;
  } rows[] = {
      {"a close begun, then held", [](CloseWatch& w) { w.asked(); std::this_thread::sleep_for(10s); }, 7},
      {"a signal the loop never takes", [](CloseWatch&) { ::raise(SIGTERM); std::this_thread::sleep_for(10s); }, 7},
      {"a close refused: the program goes on",
       [](CloseWatch& w) { w.asked(); w.withdrawn(); std::this_thread::sleep_for(1s); }, 0},
      {"a signal taken and its close finished in time",
       [](CloseWatch& w) {
         ::raise(SIGTERM);
         if (take_close_signal()) w.asked();
       },
       0},
      {"no close at all", [](CloseWatch&) { std::this_thread::sleep_for(1s); }, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(held_child(row.held), row.status);
  }
}

// The lines of a frame still held when the watch gives up reach the log file all the same.
TEST(CloseWatch, AGiveUpWritesTheLinesTheFrameHeld) {
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("zub_close_watch_log_" + std::to_string(::getpid()));
  pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    const log::Hold held;
    CloseWatch watch(0ms, [] {
      for (int i = 0; i < 200; ++i) log::get("zub_platform")->warn("line {}", i);
      return 7;
    });
    watch.asked();
    std::this_thread::sleep_for(10s);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  std::vector<std::string> lines, expected;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);)
    if (auto at = line.find("zub_platform: "); at != std::string::npos) lines.push_back(line.substr(at + 14));
  for (int i = 0; i < 200; ++i) expected.push_back("line " + std::to_string(i));
  EXPECT_EQ(lines, expected);
  std::error_code ec;
  std::filesystem::remove(out, ec);
}

}  // namespace
}  // namespace zub::platform
