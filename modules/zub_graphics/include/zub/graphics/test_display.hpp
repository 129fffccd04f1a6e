#pragma once
// For test programs only: an X server (Xvfb) of the program's own, stopped when the
// object goes. Xvfb picks a free display itself and writes its number to a pipe once
// it accepts connections, so parallel test programs never share a server. It never
// resets: by default an X server starts over each time its last client leaves and
// refuses whoever connects meanwhile, such as a program starting just as a test's
// window search ends.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace zub::graphics::testing {

class XvfbServer {
 public:
  // `screen` is Xvfb's "WxHxDepth".
  explicit XvfbServer(const std::string& screen) {
    int fds[2];
    if (::pipe(fds) != 0) {
      why_ = "no pipe for Xvfb";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                "-noreset", nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      why_ = "cannot start Xvfb";
      return;
    }
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c;
    while (::poll(&wait, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
      stop();
      why_ = "Xvfb is not installed or did not start";
      return;
    }
    display_ = ":" + number;
  }
  ~XvfbServer() { stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", or none when the server did not start (then `why` says what went wrong).
  const std::optional<std::string>& display() const { return display_; }
  const std::string& why() const { return why_; }

  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::optional<std::string> display_;
  std::string why_;
};

}  // namespace zub::graphics::testing
