#include "zub/platform/process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zub::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(int err) { return std::system_category().message(err); }

int decode_status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return raw;
}

// Reaps a child nobody waits for once it ends, so it does not stay a zombie.
void reap_in_background(int pid) {
  std::thread([pid] {
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    close_fd(read);
    close_fd(write);
  }
};

Result<void> open_pipe(Pipe& p) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail("creating a pipe: {}", errno_text(errno));
  p.read = fds[0];
  p.write = fds[1];
  return {};
}

// The parent's environment with the command's variables put in place.
std::vector<std::string> child_environment(const Command& c) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [n, v] : c.env) replaced = replaced || n == name;
    for (const auto& n : c.env_remove) replaced = replaced || n == name;
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [n, v] : c.env) out.push_back(n + "=" + v);
  return out;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Signals whose disposition the child starts with at its default, whatever the parent
// set (an editor ignores SIGPIPE; its child must not inherit that).
constexpr int default_signals[] = {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2};

// The descriptor a program held open is given in the child, and the path by which the
// child's kernel starts that very file (a script's interpreter reads it by that path).
constexpr int program_fd_in_child = 3;
constexpr const char* program_path_in_child = "/proc/self/fd/3";

// A descriptor moved to 10 or above, close-on-exec: clear of the child's standard
// streams and of the program's place, so no move in the child overwrites another.
Result<int> raised(int& fd) {
  if (fd >= 10) return fd;
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  if (high < 0) return fail("{}", errno_text(errno));
  ::close(fd);
  fd = high;
  return fd;
}

// A bare name on the search path, in its absolute folders only: a relative folder (an
// empty entry, ".") would be looked up in the child's working folder, which may be a
// project's. The first executable regular file found.
Result<std::string> find_on_path(const std::string& name) {
  const char* env = std::getenv("PATH");
  const std::string_view path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t colon = std::min(path.find(':', start), path.size());
    const std::string_view folder = path.substr(start, colon - start);
    start = colon + 1;
    if (folder.empty() || folder.front() != '/') continue;
    std::string candidate = std::string(folder) + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return fail("{}", errno_text(ENOENT));
}

// What a start hands to the system, made before the child exists.
struct Prepared {
  std::string program;  // the path the child is started by
  std::vector<std::string> arg_text, env_text;
  std::vector<char*> argv, envp;
};

Result<Prepared> prepare(const Command& c) {
  Prepared out;
  std::string program = c.program.string();
  if (program.empty()) return fail("no program to start");
  std::string shown = program;
  if (c.file) {
    out.program = program_path_in_child;
  } else if (program.find('/') == std::string::npos) {
    auto found = find_on_path(program);
    if (!found) return std::unexpected(found.error());
    out.program = *found;
  } else {
    // A relative path would otherwise be looked up after the change of working folder.
    if (c.program.is_relative() && c.working_dir) {
      std::error_code ec;
      auto abs = std::filesystem::absolute(c.program, ec);
      if (!ec) program = abs.string();
    }
    out.program = program;
    shown = program;
  }
  out.env_text = child_environment(c);
  for (auto& e : out.env_text) out.envp.push_back(e.data());
  out.envp.push_back(nullptr);
  out.arg_text.push_back(shown);
  for (const auto& a : c.args) out.arg_text.push_back(a);
  for (auto& a : out.arg_text) out.argv.push_back(a.data());
  out.argv.push_back(nullptr);
  return out;
}

// The one thread that starts children which end with this process. A child's death
// signal comes when the thread that started it ends, not the process; this thread
// lives as long as the process, with every signal blocked, so no handler runs in a
// child between its fork and its exec.
class Keeper {
 public:
  static Keeper& get() {
    static std::mutex made;
    static Keeper* keeper = nullptr;  // never destroyed: it must outlive every caller
    std::lock_guard hold(made);
    // A process forked from one that had its keeper has the keeper's memory but not its
    // thread: it gets one of its own.
    if (!keeper || keeper->owner_ != ::getpid()) keeper = new Keeper;
    return *keeper;
  }
  // Runs `job` on the keeper's thread and waits for it.
  Result<void> run(const std::function<Result<void>()>& job) {
    if (!started_) return fail("no thread to start the program from");
    std::unique_lock hold(mutex_);
    Result<void> out;
    bool done = false;
    jobs_.push_back([&] {
      Result<void> r = job();
      std::lock_guard inner(mutex_);
      out = std::move(r);
      done = true;
      finished_.notify_all();
    });
    wake_.notify_one();
    finished_.wait(hold, [&] { return done; });
    return out;
  }

 private:
  Keeper() : owner_(::getpid()) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);  // inherited by the new thread
    try {
      std::thread([this] { loop(); }).detach();
      started_ = true;
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  void loop() {
    std::unique_lock hold(mutex_);
    for (;;) {
      wake_.wait(hold, [&] { return !jobs_.empty(); });
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      hold.unlock();
      job();
      hold.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<std::function<void()>> jobs_;
  pid_t owner_;
  bool started_ = false;
};

// The child's side of a fork: system calls only, each safe between fork and exec.
[[noreturn]] void become_child(const Command& c, bool new_session, const Prepared& prepared, pid_t parent,
                               const int stdio_from[3], int dev_null, int error_pipe) {
  const auto fail_with = [&](int err) {
    (void)!::write(error_pipe, &err, sizeof err);
    ::_exit(127);
  };
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig : default_signals) ::sigaction(sig, &dfl, nullptr);
  if (c.end_with_parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_with(errno);
    if (::getppid() != parent) ::_exit(127);  // the parent is gone already
  }
  if (new_session ? ::setsid() < 0 : ::setpgid(0, 0) != 0) fail_with(errno);
  for (int i = 0; i < 3; ++i) {
    const int from = stdio_from[i] >= 0 ? stdio_from[i] : dev_null;
    if (from >= 0 && ::dup2(from, i) < 0) fail_with(errno);
  }
  if (c.file && ::dup2(c.file->fd(), program_fd_in_child) < 0) fail_with(errno);
  if (c.working_dir && ::chdir(c.working_dir->c_str()) != 0) fail_with(errno);
  // Nothing else of the parent's reaches the program; the error pipe closes with the exec.
  const unsigned first = c.file ? program_fd_in_child + 1 : 3;
  if (::close_range(first, ~0U, CLOSE_RANGE_CLOEXEC) != 0) fail_with(errno);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(prepared.program.c_str(), prepared.argv.data(), prepared.envp.data());
  fail_with(errno);
  ::_exit(127);
}

// Starts by fork on the keeper's thread, for what ends with this process.
Result<void> start_forked(const Command& c, bool new_session, const Prepared& prepared, const int stdio_from[3],
                          int& pid_out) {
  int dev_null = -1;
  if (c.in == Stdio::null || c.out == Stdio::null || c.err == Stdio::null) {
    dev_null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (dev_null < 0) return fail("opening /dev/null: {}", errno_text(errno));
    if (auto high = raised(dev_null); !high) {
      ::close(dev_null);
      return std::unexpected(high.error());
    }
  }
  int from[3];
  for (int i = 0; i < 3; ++i) {
    const Stdio mode = i == 0 ? c.in : i == 1 ? c.out : c.err;
    from[i] = mode == Stdio::pipe ? stdio_from[i] : mode == Stdio::null ? dev_null : -1;
  }
  Pipe errors;
  Result<void> made = open_pipe(errors);
  for (int* end : {&errors.read, &errors.write})
    if (made)
      if (auto high = raised(*end); !high) made = std::unexpected(high.error());
  if (!made) {
    if (dev_null >= 0) ::close(dev_null);
    return made;
  }
  const pid_t parent = ::getpid();
  auto started = Keeper::get().run([&]() -> Result<void> {
    const pid_t pid = ::fork();
    if (pid < 0) return fail("{}", errno_text(errno));
    if (pid == 0) become_child(c, new_session, prepared, parent, from, dev_null, errors.write);
    pid_out = pid;
    return {};
  });
  if (dev_null >= 0) ::close(dev_null);
  close_fd(errors.write);
  if (!started) return started;
  int err = 0;
  ssize_t n;
  do {
    n = ::read(errors.read, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof err)) {
    int raw = 0;
    while (waitpid(pid_out, &raw, 0) < 0 && errno == EINTR) {
    }
    return fail("{}", errno_text(err));
  }
  return {};
}

Result<void> start(const Command& c, bool new_session, int& pid_out, int fds_out[3]) {
  auto prepared = prepare(c);
  if (!prepared) return std::unexpected(prepared.error());
  Pipe pipes[3];
  const Stdio modes[3] = {c.in, c.out, c.err};
  int stdio_from[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    if (modes[i] != Stdio::pipe) continue;
    if (auto made = open_pipe(pipes[i]); !made) return made;
    int& child_end = i == 0 ? pipes[i].read : pipes[i].write;
    if (auto high = raised(child_end); !high) return std::unexpected(high.error());
    stdio_from[i] = child_end;
  }

  if (c.end_with_parent) {
    if (auto ok = start_forked(c, new_session, *prepared, stdio_from, pid_out); !ok) return ok;
  } else {
    SpawnSetup s;
    for (int i = 0; i < 3; ++i) {
      // dup2 gives the child's copy without close-on-exec.
      if (modes[i] == Stdio::pipe) posix_spawn_file_actions_adddup2(&s.actions_, stdio_from[i], i);
      else if (modes[i] == Stdio::null)
        posix_spawn_file_actions_addopen(&s.actions_, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // The program held open, in its place (its descriptor is 10 or above, so no stream's).
    if (c.file) posix_spawn_file_actions_adddup2(&s.actions_, c.file->fd(), program_fd_in_child);
    // Nothing else of the parent's (sockets, other children's pipes) leaks into the child.
    posix_spawn_file_actions_addclosefrom_np(&s.actions_, c.file ? program_fd_in_child + 1 : 3);
    if (c.working_dir) posix_spawn_file_actions_addchdir_np(&s.actions_, c.working_dir->c_str());

    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (new_session) {
      flags |= POSIX_SPAWN_SETSID;
    } else {
      flags |= POSIX_SPAWN_SETPGROUP;
      posix_spawnattr_setpgroup(&s.attr_, 0);
    }
    posix_spawnattr_setflags(&s.attr_, flags);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&s.attr_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : default_signals) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&s.attr_, &defaults);

    pid_t pid = -1;
    int err = posix_spawn(&pid, prepared->program.c_str(), &s.actions_, &s.attr_, prepared->argv.data(),
                          prepared->envp.data());
    if (err != 0) return fail("{}", errno_text(err));
    pid_out = pid;
  }

  fds_out[0] = pipes[0].write;
  pipes[0].write = -1;
  fds_out[1] = pipes[1].read;
  pipes[1].read = -1;
  fds_out[2] = pipes[2].read;
  pipes[2].read = -1;
  return {};
}

}  // namespace

Process::Process(Process&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      status_(std::exchange(o.status_, std::nullopt)),
      in_fd_(std::exchange(o.in_fd_, -1)),
      out_fd_(std::exchange(o.out_fd_, -1)),
      err_fd_(std::exchange(o.err_fd_, -1)) {}

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    this->~Process();
    new (this) Process(std::move(o));
  }
  return *this;
}

Process::~Process() {
  close_fds();
  if (pid_ > 0 && !status_) reap_in_background(pid_);
  pid_ = -1;
}

void Process::close_fds() {
  close_fd(in_fd_);
  close_fd(out_fd_);
  close_fd(err_fd_);
}

void Process::close_stdin() { close_fd(in_fd_); }

Process::Pipes Process::take_pipes() {
  return {std::exchange(in_fd_, -1), std::exchange(out_fd_, -1), std::exchange(err_fd_, -1)};
}

Result<std::optional<int>> Process::try_wait() {
  if (status_) return status_;
  if (pid_ <= 0) return fail("no process");
  int raw = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &raw, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return fail("waiting for process {}: {}", pid_, errno_text(errno));
  if (r == 0) return std::optional<int>();
  status_ = decode_status(raw);
  return status_;
}

Result<int> Process::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) return fail("no process");
  int raw = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &raw, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return fail("waiting for process {}: {}", pid_, errno_text(errno));
  status_ = decode_status(raw);
  return *status_;
}

Result<std::optional<int>> Process::wait_for(Millis timeout) {
  auto until = Clock::now() + timeout;
  auto step = std::chrono::microseconds(500);
  while (true) {
    auto st = try_wait();
    if (!st || *st) return st;
    auto now = Clock::now();
    if (now >= until) return std::optional<int>();
    std::this_thread::sleep_for(std::min<Clock::duration>(step, until - now));
    step = std::min<std::chrono::microseconds>(step * 2, std::chrono::microseconds(10000));
  }
}

void Process::signal_group(int sig) const {
  // The child leads its group (or session), so its id is the group's id.
  if (::kill(-pid_, sig) != 0) ::kill(pid_, sig);
}

Result<int> Process::terminate(Millis grace) {
  auto st = try_wait();
  if (!st) return std::unexpected(st.error());
  if (*st) return **st;
  signal_group(SIGTERM);
  // Watch for the end without reaping: while the leader is a zombie its id
  // cannot be reused, so the final SIGKILL reaches only its own group.
  auto until = Clock::now() + grace;
  while (Clock::now() < until) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
      break;
    std::this_thread::sleep_for(Millis(2));
  }
  // Stragglers of the group are ended even when the leader obeyed.
  signal_group(SIGKILL);
  return wait();
}

Result<int> Process::kill() {
  auto st = try_wait();
  if (!st) return std::unexpected(st.error());
  if (*st) return **st;
  signal_group(SIGKILL);
  return wait();
}

Result<bool> Process::has_ended() const {
  if (status_) return true;
  if (pid_ <= 0) return fail("no process");
  siginfo_t info{};
  int r;
  do {
    r = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return fail("waiting for process {}: {}", pid_, errno_text(errno));
  return info.si_pid == pid_;
}

void Process::kill_group() const {
  if (pid_ > 0 && !status_) signal_group(SIGKILL);
}

ProgramFile::~ProgramFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::shared_ptr<const ProgramFile>> open_program_beneath(const std::filesystem::path& root,
                                                                const std::filesystem::path& relative) {
  const std::filesystem::path shown = root / relative;
  std::vector<std::string> parts;
  for (const std::filesystem::path& part : relative) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.has_root_path()) return fail("{} is not a path inside {}", shown.string(), root.string());
    parts.push_back(part.string());
  }
  if (parts.empty() || relative.is_absolute()) return fail("{} is not a path inside {}", shown.string(), root.string());
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) {
    const int err = errno;
    struct stat st {};
    if (::lstat(root.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return fail("{} is a symbolic link; a program is only started from real folders", root.string());
    return fail("{}: {}", root.string(), errno_text(err));
  }
  std::filesystem::path reached = root;
  // Why the part at `reached` could not be taken: a link is never followed.
  const auto refused = [&](int at, const std::string& part, int err) {
    struct stat st {};
    const bool link = ::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    ::close(at);
    if (link) return fail("{} is a symbolic link; a program is only started from real folders", reached.string());
    return fail("{}: {}", reached.string(), errno_text(err));
  };
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    reached /= parts[i];
    const int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return refused(dir, parts[i], errno);
    ::close(dir);
    dir = next;
  }
  reached /= parts.back();
  // O_NONBLOCK: a FIFO at the name must not stall the open.
  int fd = ::openat(dir, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refused(dir, parts.back(), errno);
  ::close(dir);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("{} is not a regular file", reached.string());
  }
  if (auto high = raised(fd); !high) {
    ::close(fd);
    return std::unexpected(high.error());
  }
  return std::shared_ptr<const ProgramFile>(new ProgramFile(fd, std::move(reached)));
}

Result<Process> Process::start_leader(const Command& command, bool session) {
  Process p;
  int fds[3] = {-1, -1, -1};
  int pid = -1;
  auto r = start(command, session, pid, fds);
  if (!r) return std::unexpected(r.error());
  p.pid_ = pid;
  p.in_fd_ = fds[0];
  p.out_fd_ = fds[1];
  p.err_fd_ = fds[2];
  return p;
}

Result<Process> spawn(const Command& command) { return Process::start_leader(command, false); }

Result<Process> spawn_session(const Command& command) { return Process::start_leader(command, true); }

Result<void> spawn_detached(const Command& command) {
  auto p = spawn_session(command);
  if (!p) return std::unexpected(p.error());
  // Destroying the Process closes its handles and reaps the child when it ends.
  return {};
}

namespace {

// Writes to a pipe whose reader may be gone without the process-wide SIGPIPE:
// the signal is blocked on this thread and a pending one is taken back.
ssize_t write_no_sigpipe(int fd, const char* data, std::size_t n) {
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  ssize_t w = ::write(fd, data, n);
  int saved = errno;
  if (w < 0 && saved == EPIPE) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return w;
}

void set_nonblocking(int fd) {
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

// Keeps the newest `keep` bytes of a stream, counting what was dropped before them.
struct Tail {
  std::string& text;
  std::size_t& dropped;
  std::size_t keep;

  void append(const char* data, std::size_t n) {
    text.append(data, n);
    // Trimmed in large steps so a chatty child costs no quadratic copying.
    if (text.size() > keep + keep / 2 + 65536) trim();
  }
  void trim() {
    if (text.size() <= keep) return;
    std::size_t cut = text.size() - keep;
    text.erase(0, cut);
    dropped += cut;
  }
};

// Reads what is there without blocking, at most a few chunks so a child that
// writes without pause cannot keep the caller from its deadline; false at the end
// of the stream or on error.
bool drain(int fd, Tail& into) {
  char buf[16384];
  for (int chunks = 0; chunks < 64;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      ++chunks;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
  return true;
}

// After the child ended: what is left in the pipe, still within the kept tail and
// a bounded number of reads (a grandchild may hold the pipe open and keep writing).
void drain_rest(int fd, Tail& into) {
  for (int rounds = 0; rounds < 64 && drain(fd, into); ++rounds) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
  }
}

}  // namespace

Result<RunOutput> run(const Command& command, const RunOptions& options) {
  auto started = spawn(command);
  if (!started) return std::unexpected(started.error());
  Process& p = *started;
  RunOutput out;
  std::optional<Clock::time_point> until;
  if (options.deadline) until = Clock::now() + *options.deadline;

  int in_fd = p.stdin_fd();
  std::size_t written = 0;
  if (in_fd >= 0) {
    set_nonblocking(in_fd);
    if (options.input.empty()) p.close_stdin(), in_fd = -1;
  }
  int read_fds[2] = {p.stdout_fd(), p.stderr_fd()};
  Tail sinks[2] = {{out.out, out.out_dropped, options.keep_bytes}, {out.err, out.err_dropped, options.keep_bytes}};
  for (int fd : read_fds)
    if (fd >= 0) set_nonblocking(fd);

  std::optional<int> status;
  while (true) {
    pollfd fds[3];
    int n = 0;
    int which[3];
    for (int i = 0; i < 2; ++i)
      if (read_fds[i] >= 0) fds[n] = {read_fds[i], POLLIN, 0}, which[n++] = i;
    if (in_fd >= 0) fds[n] = {in_fd, POLLOUT, 0}, which[n++] = 2;

    // With nothing left to feed or drain only the exit matters.
    int timeout_ms = 20;
    if (until) {
      auto left = std::chrono::duration_cast<Millis>(*until - Clock::now()).count();
      timeout_ms = static_cast<int>(std::clamp<long long>(left, 0, 20));
    }
    int ready = n > 0 ? ::poll(fds, static_cast<nfds_t>(n), timeout_ms) : 0;
    if (n == 0) std::this_thread::sleep_for(Millis(timeout_ms > 0 ? std::min(timeout_ms, 5) : 0));
    if (ready < 0 && errno != EINTR) {
      (void)p.kill();
      return fail("waiting for {}: {}", command.program.string(), errno_text(errno));
    }
    for (int k = 0; ready > 0 && k < n; ++k) {
      if (!fds[k].revents) continue;
      int i = which[k];
      if (i == 2) {
        ssize_t w = write_no_sigpipe(in_fd, options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.size()) {
          p.close_stdin();
          in_fd = -1;
        }
      } else if (!drain(read_fds[i], sinks[i])) {
        read_fds[i] = -1;  // the Process closes the descriptor
      }
    }

    auto st = p.try_wait();
    if (!st) return std::unexpected(st.error());
    if (*st) {
      // Everything the child wrote is in the pipes now; what a grandchild that
      // holds them open writes later is not waited for.
      for (int i = 0; i < 2; ++i)
        if (read_fds[i] >= 0) drain_rest(read_fds[i], sinks[i]);
      status = **st;
      break;
    }
    if (until && Clock::now() >= *until) {
      out.timed_out = true;
      auto t = p.terminate(options.grace);
      if (!t) return std::unexpected(t.error());
      for (int i = 0; i < 2; ++i)
        if (read_fds[i] >= 0) drain_rest(read_fds[i], sinks[i]);
      status = *t;
      break;
    }
  }
  for (auto& sink : sinks) sink.trim();
  out.status = *status;
  return out;
}

std::string exit_status_text(int status) {
  auto code = static_cast<std::uint32_t>(status);
  if (code & 0x80000000u) return fmt::format("exit code: 0x{:x}", code);
  return fmt::format("exit code: {}", code);
}

}  // namespace zub::platform
