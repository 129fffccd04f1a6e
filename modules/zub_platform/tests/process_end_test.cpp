/*
 * Forks one child for each row and checks that end_process_now ends it with status 7 while other
 * threads are busy. The child fills its heap, may call prepare_process_end, starts the row's other
 * thread, writes "ready" to a pipe and ends. The parent reads the pipe to its end before it reaps
 * the child, so a crash shows up as a signal or a wrong status in one row and not as the end of
 * the test program.
 */
#include "zub/platform/process_end.hpp"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zub::platform {
namespace {

// A ring of heap nodes: a thread walking it follows pointers in heap memory, so it
// would fault at once if that memory were handed back under it.
struct Node {
  Node* next;
  long value;
};

Node* make_ring(std::size_t count) {
  Node* first = new Node{nullptr, 1};
  Node* last = first;
  // Groups from the right: the old last node gets the new one as its next, then last moves on to
  // it. A count of 0 or 1 gives one node that points to itself.
  for (std::size_t i = 1; i < count; ++i) last = last->next = new Node{nullptr, 1};
  last->next = first;
  return first;
}

[[noreturn]] void walk(Node* at) {
  // Volatile accesses must be kept, so the compiler cannot drop the loop and its reads of the
  // nodes.
  volatile long sum = 0;
  for (;;) {
    at = at->next;
    sum = sum + at->value;
  }
}

enum class Other { none, walking, allocating, walking_with_signals_held, main_walks_while_another_ends };

struct Case {
  const char* name;
  std::size_t heap_mib;
  Other other;
  bool prepared = false;  // the helpers started ahead, before the other thread
};

// Runs the case in a child, which says "ready" through `out` and then ends with 7.
[[noreturn]] void run_child(const Case& c, int out) {
  std::vector<char*> blocks;
  for (std::size_t i = 0; i < c.heap_mib; ++i) {
    auto* block = static_cast<char*>(std::malloc(std::size_t(1) << 20));
    if (!block) ::_exit(90);
    // Writing every byte makes the memory really present; malloc alone may only reserve addresses.
    std::memset(block, 0x5a, std::size_t(1) << 20);
    blocks.push_back(block);
  }
  Node* ring = make_ring(100000);
  if (c.prepared) prepare_process_end();
  auto say_ready = [out] {
    if (::write(out, "ready\n", 6) != 6) ::_exit(91);
  };
  switch (c.other) {
    case Other::none:
      break;
    case Other::walking:
      std::thread([ring] { walk(ring); }).detach();
      break;
    case Other::allocating:
      std::thread([] {
        // n runs from 1 to 4096 and then starts again at 1, so the sizes go from 16 to 65536
        // bytes.
        for (std::size_t n = 1;; n = n % 4096 + 1) std::free(std::malloc(n * 16));
      }).detach();
      break;
    case Other::walking_with_signals_held: {
      sigset_t all, old;
      sigfillset(&all);
      // A new thread inherits the signal mask of the thread that starts it, so the mask is set
      // before the start and put back after it.
      pthread_sigmask(SIG_SETMASK, &all, &old);
      std::thread([ring] { walk(ring); }).detach();
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
      break;
    }
    case Other::main_walks_while_another_ends:
      // The roles are swapped here: walk never returns, so the lines after the switch are not
      // reached, and the captured references stay valid.
      std::thread([&] {
        say_ready();
        end_process_now(7);
      }).detach();
      walk(ring);
  }
  say_ready();
  end_process_now(7);
}

TEST(ProcessEnd, EndsWithItsStatusWhateverElseRuns) {
  const Case cases[] = {
      {"little memory, alone", 1, Other::none},
      {"much memory, alone", 256, Other::none},
      {"much memory, a thread walking the heap", 256, Other::walking},
      {"much memory, a thread allocating", 256, Other::allocating},
      {"much memory, a thread holding every signal off", 256, Other::walking_with_signals_held},
      {"much memory, ended off the main thread", 256, Other::main_walks_while_another_ends},
      {"little memory, prepared", 1, Other::none, true},
      {"much memory, prepared, a thread walking the heap", 256, Other::walking, true},
      {"much memory, prepared, a thread allocating", 256, Other::allocating, true},
      {"much memory, prepared, ended off the main thread", 256, Other::main_walks_while_another_ends, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_ends[0]);
      run_child(c, pipe_ends[1]);
    }
    ::close(pipe_ends[1]);
    std::string said;
    char buffer[64];
    // The read gives 0 only once no write end is open, which is when the child has ended, as the
    // parent has closed its own.
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(said, "ready\n");
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 7);
  }
}

}  // namespace
}  // namespace zub::platform
