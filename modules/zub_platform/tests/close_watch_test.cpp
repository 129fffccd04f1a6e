#include "zub/platform/close_watch.hpp"

#include <csignal>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace
}  // namespace zub::platform
