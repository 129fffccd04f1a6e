#include "zub/platform/close_watch.hpp"

#include <unistd.h>

#include <cstdio>

#include "zub/core/log.hpp"
#include "zub/platform/close_signals.hpp"

namespace zub::platform {

namespace {

// A signal is seen within this of its arrival.
constexpr std::chrono::milliseconds poll_period{50};

}  // namespace

CloseWatch::CloseWatch(std::chrono::milliseconds grace, std::function<int()> give_up)
    : grace_(grace), give_up_(std::move(give_up)), thread_([this] { watch(); }) {}

CloseWatch::~CloseWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CloseWatch::asked() {
  std::lock_guard lock(mutex_);
  if (!since_) since_ = Clock::now();
}

void CloseWatch::withdrawn() {
  std::lock_guard lock(mutex_);
  since_.reset();
}

void CloseWatch::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, poll_period);
    if (stopping_) return;
    const auto now = Clock::now();
    if (!since_ && close_signal_pending()) since_ = now;
    if (!since_ || now - *since_ < grace_) continue;
    lock.unlock();
    const int status = give_up_();
    std::fflush(stderr);
    std::fflush(stdout);
    // Nothing else may run: exit handlers and destructors would wait for the held thread.
    log::end_process(status);
  }
}

}  // namespace zub::platform
