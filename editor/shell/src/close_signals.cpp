#include "zub/editor/shell/close_signals.hpp"

#include <csignal>
#include <initializer_list>

namespace zub::editor {

namespace {

volatile std::sig_atomic_t close_signal_came = 0;

// Only a flag: the frame loop wakes within its longest wait and closes from there.
void on_close_signal(int) { close_signal_came = 1; }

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

bool take_close_signal() {
  if (!close_signal_came) return false;
  close_signal_came = 0;
  return true;
}

}  // namespace zub::editor
