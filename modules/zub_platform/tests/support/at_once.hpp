#pragma once
// Work started in processes of their own and let go at the same moment, as two editors
// on one project are: for tests of what a lock between processes keeps whole.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace zub::test_support {

// Each body in a forked process; all wait at one gate, which opens when every one is
// forked. Whether each ended in success; a process that cannot be forked counts as failed.
inline std::vector<bool> in_processes_at_once(const std::vector<std::function<bool()>>& bodies) {
  int gate[2];
  if (::pipe(gate) != 0) return std::vector<bool>(bodies.size(), false);
  std::vector<pid_t> children;
  for (const auto& body : bodies) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(gate[1]);
      char c;
      (void)!::read(gate[0], &c, 1);  // returns when the parent closes its end
      ::_exit(body() ? 0 : 1);
    }
    children.push_back(child);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  std::vector<bool> out;
  for (const pid_t child : children) {
    int status = 0;
    out.push_back(child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  return out;
}

}  // namespace zub::test_support
