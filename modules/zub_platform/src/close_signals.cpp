#include "zub/platform/close_signals.hpp"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace zub::platform {

namespace {

// Lock-free, so the handler may set it and the close watch's thread read it.
std::atomic<int> close_signal_came{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Only a flag: the frame loop wakes within its longest wait and closes from there.
void on_close_signal(int) { close_signal_came.store(1); }

}  // namespace

void catch_close_signals() {
  for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    struct sigaction now {};
    if (sigaction(number, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    struct sigaction wanted {};
    wanted.sa_handler = on_close_signal;
    sigemptyset(&wanted.sa_mask);
    // Reads and writes of other threads go on; the frame loop's poll ends at once
    // all the same (Linux never restarts it).
    wanted.sa_flags = SA_RESTART;
    sigaction(number, &wanted, nullptr);
  }
}

bool take_close_signal() { return close_signal_came.exchange(0) != 0; }

bool close_signal_pending() { return close_signal_came.load() != 0; }

}  // namespace zub::platform
