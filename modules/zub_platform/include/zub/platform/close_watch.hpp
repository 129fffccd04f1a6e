#pragma once
// A close that the frame loop cannot carry out because a frame is held up (a driver
// taking tens of seconds over one submission, a wait that never ends) still ends the
// program in time. A thread of its own notices a close signal the loop has not taken,
// or a close the loop began and did not finish, and after `grace` runs `give_up` on
// that thread and ends the process at once with the status it returns. `give_up` must
// touch nothing the held thread owns (no window, no device): only what was handed to
// it between frames.
//
//   platform::CloseWatch watch(std::chrono::seconds(4), [] { return keep_what_we_can(); });
//   ... in the loop: if (take_close_signal()) { watch.asked(); close(); }

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace zub::platform {

class CloseWatch {
 public:
  using Clock = std::chrono::steady_clock;
  CloseWatch(std::chrono::milliseconds grace, std::function<int()> give_up);
  ~CloseWatch();
  CloseWatch(const CloseWatch&) = delete;
  CloseWatch& operator=(const CloseWatch&) = delete;

  // The loop began a close (a signal taken, the window's close button); the grace
  // runs from the first of this and the signal's arrival.
  void asked();
  // The close was refused and the program goes on (work that could not be saved).
  void withdrawn();

 private:
  void watch();

  std::chrono::milliseconds grace_;
  std::function<int()> give_up_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::optional<Clock::time_point> since_;
  std::thread thread_;
};

}  // namespace zub::platform
