#pragma once
// Runs a program as a child process with its own standard streams, folder and
// environment additions, and collects what it wrote and how it ended.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zub::player::testing {

struct Outcome {
  int exit_code = -1;  // -1: ended by a signal
  std::string out;
  std::string err;
  long peak_rss_kib = 0;  // the child's largest resident set
  bool timed_out = false;  // ended by the launch's deadline
};

struct Launch {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::filesystem::path folder = std::filesystem::current_path();
  std::map<std::string, std::string> env;  // set in the child, beside the inherited ones
  // Called with what the child wrote so far and its id, after every piece of output
  // and at least every 100 ms while it runs (for example to end it at the right moment).
  std::function<void(const Outcome&, pid_t)> watch;
  // The child's RLIMIT_AS in bytes (0: inherited; not applied under the address
  // sanitizer, which reserves far more), and the time after which it is killed (0: none).
  rlim_t address_space = 0;
  std::chrono::milliseconds deadline{0};
  // The child's RLIMIT_FSIZE in bytes (0: inherited): a write past it fails as on a
  // full disk (SIGXFSZ ignored, so the write reports it).
  rlim_t file_size = 0;
};

inline Outcome run(const Launch& l) {
  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    // A group of its own, so that the deadline ends what the child started too: a
    // grandchild holding the pipes would keep the reads below waiting for ever.
    ::setpgid(0, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]), ::close(out_pipe[1]), ::close(err_pipe[0]), ::close(err_pipe[1]);
    if (::chdir(l.folder.c_str()) != 0) ::_exit(126);
#if !defined(__SANITIZE_ADDRESS__)
    if (l.address_space) {
      rlimit limit{l.address_space, l.address_space};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
    }
#endif
    if (l.file_size) {
      rlimit limit{l.file_size, l.file_size};
      ::signal(SIGXFSZ, SIG_IGN);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    for (const auto& [k, v] : l.env) ::setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    std::string program = l.program.string();
    argv.push_back(program.data());
    std::vector<std::string> args = l.args;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Outcome o;
  const auto started = std::chrono::steady_clock::now();
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    int ready = ::poll(fds, 2, 100);
    if (ready < 0) break;
    if (l.watch) l.watch(o, pid);
    if (l.deadline.count() && !o.timed_out && std::chrono::steady_clock::now() - started > l.deadline) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      o.timed_out = true;
    }
    if (ready == 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? o.out : o.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.peak_rss_kib = usage.ru_maxrss;
  return o;
}

// Environment additions under which the Vulkan loader finds no driver.
inline const std::map<std::string, std::string>& no_vulkan_driver() {
  static const std::map<std::string, std::string> env{{"VK_ICD_FILENAMES", "/nonexistent/icd.json"},
                                                      {"VK_DRIVER_FILES", "/nonexistent/icd.json"}};
  return env;
}

// The last line of a text without its line feed.
inline std::string last_line(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  auto nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

}  // namespace zub::player::testing
