#include "zub/platform/process_end.hpp"

#include <cstdlib>

#if defined(__linux__)
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#endif

namespace zub::platform {

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
namespace {

// Below this much, ending as it is costs next to nothing.
constexpr std::size_t least_memory = std::size_t(64) << 20;
// Mappings smaller than this stay: the libraries' own zeroed data lies in such.
constexpr std::size_t least_mapping = std::size_t(1) << 20;
constexpr int most_helpers = 16;
constexpr std::size_t most_ranges = 8192;
constexpr std::size_t most_threads = 4096;
// How long the other threads get to stop before the process ends as it is.
constexpr long stop_wait_ns = 100'000'000;

struct Range {
  std::uintptr_t first = 0, last = 0;
};

// The ranges end to end, handed out a piece at a time: what was written lies unevenly
// in them.
struct Work {
  const Range* ranges = nullptr;
  std::size_t range_count = 0;
  std::size_t total = 0;
  std::atomic<std::size_t> next{0};
};
constexpr std::size_t piece = std::size_t(16) << 20;

struct Helper {
  std::atomic<int>* go = nullptr;
  std::atomic<int>* done = nullptr;
  Work* work = nullptr;
  std::atomic<pid_t> tid{0};
  std::atomic<std::uintptr_t> stack{0};
};

// Made with mmap, so that it lies apart from every heap and can be left out whole.
struct Scratch {
  char maps[std::size_t(2) << 20];  // /proc/self/maps, read up to this much
  char entries[std::size_t(64) << 10];
  char status[std::size_t(8) << 10];
  pid_t stopped[most_threads];
  std::size_t stopped_count;
  Range ranges[most_ranges];
  std::size_t range_count;
  Helper helpers[most_helpers];
  int helper_count;
  std::atomic<int> go, done;
  Work work;
};

// Made ahead by prepare_process_end, helpers already waiting; taken by the end.
std::atomic<Scratch*> prepared{nullptr};

std::atomic<int> parked{0};

// Where a stopped thread stays until the process ends: every signal is held off while it
// runs, so it never returns to code whose memory may be gone.
void park(int) {
  parked.fetch_add(1);
  for (;;) ::syscall(SYS_pause);
}

void give_back(Work& work) {
  for (;;) {
    const std::size_t from = work.next.fetch_add(piece);
    if (from >= work.total) return;
    const std::size_t to = std::min(work.total, from + piece);
    std::size_t at = 0;
    for (std::size_t i = 0; i < work.range_count && at < to; ++i) {
      const std::size_t size = work.ranges[i].last - work.ranges[i].first;
      const std::size_t lo = std::max(from, at), hi = std::min(to, at + size);
      if (lo < hi) (void)::madvise(reinterpret_cast<void*>(work.ranges[i].first + (lo - at)), hi - lo, MADV_DONTNEED);
      at += size;
    }
  }
}

void* helper_body(void* arg) {
  auto& h = *static_cast<Helper*>(arg);
  int here = 0;
  h.stack.store(reinterpret_cast<std::uintptr_t>(&here));
  h.tid.store(static_cast<pid_t>(::syscall(SYS_gettid)));
  while (h.go->load() == 0) ::syscall(SYS_futex, h.go, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
  if (h.go->load() == 1) give_back(*h.work);
  h.done->fetch_add(1);
  for (;;) ::syscall(SYS_pause);
}

long now_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1'000'000'000L + t.tv_nsec;
}

// The whole file, or as much as fits; raw calls only, as other threads may be stopped
// holding the heap's locks.
std::size_t read_file(const char* path, char* into, std::size_t room) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t got = 0;
  while (got < room) {
    const ssize_t n = ::read(fd, into + got, room - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return got;
}

// Calls `each` with every thread of the process; false when the list could not be read.
template <class Each>
bool for_each_thread(Scratch& s, Each&& each) {
  const int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, s.entries, sizeof s.entries);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    for (long at = 0; at < n;) {
      const char* entry = s.entries + at;
      unsigned short length = 0;
      __builtin_memcpy(&length, entry + 16, sizeof length);  // d_reclen
      const char* name = entry + 19;                          // d_name
      pid_t tid = 0;
      bool number = *name != '\0';
      for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9' || tid > 100'000'000) {
          number = false;
          break;
        }
        tid = tid * 10 + (*c - '0');
      }
      if (number) each(tid);
      if (length == 0) break;
      at += length;
    }
  }
  ::close(fd);
  return true;
}

std::uintptr_t hex(const char*& at, const char* end) {
  std::uintptr_t v = 0;
  for (; at < end; ++at) {
    const char c = *at;
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) break;
    v = v * 16 + static_cast<std::uintptr_t>(d);
  }
  return v;
}

// Whether the thread takes `signal` now; a thread holding every signal off (one that
// only waits for work) would never stop.
bool takes_signal(Scratch& s, pid_t tid, int signal) {
  char path[64] = "/proc/self/task/";
  std::size_t at = 16;
  char digits[16];
  std::size_t n = 0;
  for (pid_t t = tid; t > 0 && n < sizeof digits; t /= 10) digits[n++] = static_cast<char>('0' + t % 10);
  while (n > 0) path[at++] = digits[--n];
  __builtin_memcpy(path + at, "/status", 8);
  const std::size_t size = read_file(path, s.status, sizeof s.status - 1);
  const char* p = s.status;
  const char* end = s.status + size;
  for (; p + 8 <= end; ++p)
    if ((p == s.status || p[-1] == '\n') && __builtin_memcmp(p, "SigBlk:\t", 8) == 0) {
      p += 8;
      const std::uintptr_t blocked = hex(p, end);
      return (blocked & (std::uintptr_t(1) << (signal - 1))) == 0;
    }
  return false;
}

void add_range(Scratch& s, Range r, const Range* holes, std::size_t hole_count) {
  for (std::size_t i = 0; i < hole_count; ++i) {
    const Range h = holes[i];
    if (h.last <= r.first || h.first >= r.last) continue;
    if (h.first > r.first) add_range(s, {r.first, h.first}, holes + i + 1, hole_count - i - 1);
    if (h.last < r.last) add_range(s, {h.last, r.last}, holes + i + 1, hole_count - i - 1);
    return;
  }
  if (r.last > r.first && s.range_count < most_ranges) s.ranges[s.range_count++] = r;
}

// The private, unnamed writable mappings (and the heap's), less those holding a stack
// still in use or the caller's thread's own data, and less `holes`.
std::size_t choose_ranges(Scratch& s, std::size_t helper_count, const Range* holes, std::size_t hole_count,
                          std::uintptr_t own_stack) {
  const std::size_t size = read_file("/proc/self/maps", s.maps, sizeof s.maps);
  std::size_t total = 0;
  const char* at = s.maps;
  const char* end = s.maps + size;
  while (at < end) {
    const char* line_end = at;
    while (line_end < end && *line_end != '\n') ++line_end;
    if (line_end == end) break;  // cut off by the room: left as it is
    const char* p = at;
    at = line_end + 1;
    const std::uintptr_t first = hex(p, line_end);
    if (p == line_end || *p != '-') continue;
    ++p;
    const std::uintptr_t last = hex(p, line_end);
    if (line_end - p < 6 || p[0] != ' ' || p[1] != 'r' || p[2] != 'w' || p[3] != '-' || p[4] != 'p') continue;
    // Offset, device and inode; then the name, if any.
    int fields = 0;
    bool inode_zero = true;
    p += 5;
    while (p < line_end && fields < 3) {
      while (p < line_end && *p == ' ') ++p;
      const char* word = p;
      while (p < line_end && *p != ' ') ++p;
      if (++fields == 3) inode_zero = p - word == 1 && *word == '0';
    }
    if (fields < 3 || !inode_zero) continue;
    while (p < line_end && *p == ' ') ++p;
    const std::size_t name_length = static_cast<std::size_t>(line_end - p);
    if (name_length != 0 && !(name_length == 6 && __builtin_memcmp(p, "[heap]", 6) == 0)) continue;
    if (last <= first || last - first < least_mapping) continue;
    auto inside = [&](std::uintptr_t a) { return a >= first && a < last; };
    bool in_use = inside(own_stack);
    for (std::size_t i = 0; i < helper_count; ++i) in_use = in_use || inside(s.helpers[i].stack.load());
    if (in_use) continue;
    const std::size_t before = s.range_count;
    add_range(s, {first, last}, holes, hole_count);
    for (std::size_t i = before; i < s.range_count; ++i) total += s.ranges[i].last - s.ranges[i].first;
  }
  return total;
}

// The process's own resident memory as the system counts it (resident less what files
// and shared memory hold); 0 when it cannot be read.
std::size_t own_memory() {
  char line[160];
  const std::size_t size = read_file("/proc/self/statm", line, sizeof line);
  const char* at = line;
  const char* end = line + size;
  auto number = [&] {
    while (at < end && *at == ' ') ++at;
    std::size_t v = 0;
    for (; at < end && *at >= '0' && *at <= '9'; ++at) v = v * 10 + static_cast<std::size_t>(*at - '0');
    return v;
  };
  number();  // the whole address space
  const std::size_t resident = number(), shared = number();
  const long page = ::sysconf(_SC_PAGESIZE);
  return resident > shared && page > 0 ? (resident - shared) * static_cast<std::size_t>(page) : 0;
}

[[noreturn]] void end(int status) {
  ::syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

// The scratch and its helpers, waiting for work; null when either cannot be had.
Scratch* make_helpers() {
  void* made = ::mmap(nullptr, sizeof(Scratch), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (made == MAP_FAILED) return nullptr;
  auto& s = *static_cast<Scratch*>(made);  // zeroed by the kernel
  const int wanted = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, most_helpers) - 1;
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) == 0) {
    ::pthread_attr_setstacksize(&attr, std::size_t(64) << 10);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Every signal held off in them, so that a signal for the process goes to a thread
    // of the program's own, even while they wait ahead of the end.
    sigset_t all, old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    for (; s.helper_count < wanted; ++s.helper_count) {
      Helper& h = s.helpers[s.helper_count];
      h.go = &s.go;
      h.done = &s.done;
      h.work = &s.work;
      pthread_t thread;
      if (::pthread_create(&thread, &attr, helper_body, &h) != 0) break;
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::pthread_attr_destroy(&attr);
  }
  // Alone, this thread would hand back no faster than the kernel's own end.
  if (s.helper_count == 0) {
    ::munmap(made, sizeof(Scratch));
    return nullptr;
  }
  return &s;
}

[[noreturn]] __attribute__((noinline)) void end_giving_back(int status) {
  Scratch* ready = prepared.exchange(nullptr);
  // Too little to be worth it: nothing is started or stopped.
  if (own_memory() < least_memory) ::_exit(status);
  if (!ready) ready = make_helpers();
  if (!ready) ::_exit(status);
  auto& s = *ready;
  void* made = ready;
  auto& go = s.go;
  auto& done = s.done;
  auto& work = s.work;
  const int helpers = s.helper_count;
  const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
  for (int i = 0; i < helpers; ++i)
    while (s.helpers[i].tid.load() == 0) ::sched_yield();
  auto is_ours = [&](pid_t tid) {
    if (tid == self) return true;
    for (int i = 0; i < helpers; ++i)
      if (s.helpers[i].tid.load() == tid) return true;
    return false;
  };

  // Every other thread is stopped where it is: none may run on over memory handed back.
  struct sigaction stop {};
  stop.sa_handler = park;
  ::sigfillset(&stop.sa_mask);
  if (::sigaction(SIGRTMAX, &stop, nullptr) != 0) ::_exit(status);
  const pid_t pid = ::getpid();
  bool listed = for_each_thread(s, [&](pid_t tid) {
    if (is_ours(tid) || s.stopped_count == most_threads) return;
    if (!takes_signal(s, tid, SIGRTMAX)) {
      s.stopped_count = most_threads;
      return;
    }
    if (::syscall(SYS_tgkill, pid, tid, SIGRTMAX) == 0) s.stopped[s.stopped_count++] = tid;
  });
  if (!listed || s.stopped_count == most_threads) ::_exit(status);
  const long deadline = now_ns() + stop_wait_ns;
  while (parked.load() < static_cast<int>(s.stopped_count)) {
    if (now_ns() > deadline) ::_exit(status);
    ::sched_yield();
  }
  // A thread started meanwhile would run on.
  bool all_stopped = for_each_thread(s, [&](pid_t tid) {
    if (is_ours(tid)) return;
    bool found = false;
    for (std::size_t i = 0; i < s.stopped_count && !found; ++i) found = s.stopped[i] == tid;
    if (!found) s.stopped_count = most_threads;
  });
  if (!all_stopped || s.stopped_count == most_threads) ::_exit(status);

  // The caller's own thread data (and the static blocks below it), and what the stopped
  // threads' handler counts in, stay.
  int here = 0;
  const auto own = reinterpret_cast<std::uintptr_t>(::pthread_self());
  const auto count_at = reinterpret_cast<std::uintptr_t>(&parked);
  // Whole pages: what is handed back starts and ends on one, or the kernel refuses it
  // all (the scratch may have joined a neighbouring mapping, whose rest then stays).
  const long page_size = ::sysconf(_SC_PAGESIZE);
  const std::uintptr_t page = page_size > 0 ? static_cast<std::uintptr_t>(page_size) : 4096;
  auto pages = [page](std::uintptr_t first, std::uintptr_t last) {
    return Range{first & ~(page - 1), (last + page - 1) & ~(page - 1)};
  };
  const Range holes[] = {
      pages(reinterpret_cast<std::uintptr_t>(made), reinterpret_cast<std::uintptr_t>(made) + sizeof(Scratch)),
      pages(own > (std::uintptr_t(1) << 20) ? own - (std::uintptr_t(1) << 20) : 0, own + (std::uintptr_t(64) << 10)),
      pages(count_at, count_at + 1),
  };
  const std::size_t total = choose_ranges(s, static_cast<std::size_t>(helpers), holes, std::size(holes),
                                          reinterpret_cast<std::uintptr_t>(&here));
  if (total < least_memory) ::_exit(status);
  // Each call made after the hand-back is bound now: a first call's look-up reads the
  // loader's tables, which may lie in what goes.
  (void)::madvise(made, 0, MADV_NORMAL);
  ::sched_yield();

  work.ranges = s.ranges;
  work.range_count = s.range_count;
  work.total = total;
  go.store(1);
  ::syscall(SYS_futex, &go, FUTEX_WAKE_PRIVATE, most_helpers, nullptr, nullptr, 0);
  give_back(work);
  while (done.load() < helpers) ::sched_yield();
  end(status);
}

}  // namespace
#endif

void prepare_process_end() noexcept {
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
  if (prepared.load() || own_memory() < least_memory) return;
  Scratch* made = make_helpers();
  Scratch* none = nullptr;
  // Two callers at once: the later one's helpers are left waiting, never used.
  if (made) prepared.compare_exchange_strong(none, made);
#endif
}

void end_process_now(int status) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  // Ended as a return from main is, so that the leak check still runs.
  std::exit(status);
#elif defined(__linux__)
  end_giving_back(status);
#else
  std::_Exit(status);
#endif
}

}  // namespace zub::platform
