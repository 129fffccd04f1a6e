#include "zub/core/log.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include <spdlog/cfg/env.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "zub/core/thread.hpp"

namespace zub::log {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}

std::atomic<int> holds{0};

constexpr std::size_t kKeep = 1024 * 1024;
std::atomic<std::int64_t> hold_ms{100};
std::chrono::milliseconds hold_for() { return std::chrono::milliseconds(hold_ms.load(std::memory_order_relaxed)); }

// What is kept for stderr, where a signal handler can reach it: plain bytes and
// atomics, never freed, since exit handlers and signals outlive the statics.
struct Kept {
  char bytes[kKeep];
  std::atomic<std::size_t> end{0};   // complete records
  std::atomic<std::size_t> done{0};  // of them, written already
  std::atomic<pid_t> owner{0};       // a forked child never writes its parent's records
  std::mutex mutex;                  // keepers and writers; an ending takes none
  std::condition_variable wake;
  std::chrono::steady_clock::time_point since;
  bool flusher = false;
};
std::atomic<Kept*> kept_records{nullptr};

void write_all(const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_out_locked(Kept& k) {
  const std::size_t end = k.end.load(std::memory_order_acquire);
  std::size_t done = k.done.load(std::memory_order_relaxed);
  if (k.owner.load(std::memory_order_relaxed) == ::getpid()) {
    while (done < end) {
      const ssize_t n = ::write(STDERR_FILENO, k.bytes + done, end - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
      k.done.store(done, std::memory_order_release);
    }
  }
  // end first: an ending between the two stores sees nothing left to write.
  k.end.store(0, std::memory_order_release);
  k.done.store(0, std::memory_order_release);
}

// Writes what has been kept for longer than hold_for(), however long the frame takes.
void write_out_when_due(Kept& k) {
  std::unique_lock g(k.mutex);
  for (;;) {
    k.wake.wait(g, [&] { return k.end.load(std::memory_order_relaxed) != 0; });
    const auto due = k.since + hold_for();
    if (k.wake.wait_until(g, due, [&] { return k.end.load(std::memory_order_relaxed) == 0; })) continue;
    if (std::chrono::steady_clock::now() >= k.since + hold_for()) write_out_locked(k);
  }
}

// Signals whose default ends the process; each writes what is kept first.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1,
                                  SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGSYS};

void on_ending_signal(int number, siginfo_t* info, void*) {
  const int saved = errno;
  write_kept();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(number, &dfl, nullptr);
  errno = saved;
  // A fault comes again as its instruction runs again; any other signal is sent again.
  const bool fault = number == SIGSEGV || number == SIGBUS || number == SIGFPE || number == SIGILL;
  if (!fault || info == nullptr || info->si_code <= 0) ::raise(number);
}

// Only where the signal would end the process as it is: a handler of the program's own
// (the close signals', a sanitizer's) is left alone.
void catch_ending_signals() {
  for (int number : kEndingSignals) {
    struct sigaction now {};
    if (sigaction(number, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL) continue;
    struct sigaction wanted {};
    wanted.sa_sigaction = on_ending_signal;
    sigemptyset(&wanted.sa_mask);
    wanted.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(number, &wanted, nullptr);
  }
}

constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S.%e %^%-5l%$ %n: %v";

// The bytes kPattern gives, without a colour range: the date and time up to the
// second are made once a second, the rest copied. A start may log a hundred
// thousand lines, and the general formatter walks its dozen flags for each.
class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    const std::size_t at = dest.size();
    dest.resize(at + measure(msg));
    write(msg, dest.data() + at);
  }
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<LineFormatter>(); }

  // The size of msg's line; write then makes it at `out`, which has room for that.
  std::size_t measure(const spdlog::details::log_msg& msg) {
    return measure(msg.time, msg.level, msg.logger_name.size(), msg.payload.size());
  }
  char* write(const spdlog::details::log_msg& msg, char* out) const {
    const std::string_view payload(msg.payload.data(), msg.payload.size());
    return write(msg.time, msg.level, std::string_view(msg.logger_name.data(), msg.logger_name.size()), {&payload, 1},
                 out);
  }
  // The same for a line whose payload is `parts` joined, of `payload` bytes in all.
  std::size_t measure(spdlog::log_clock::time_point time, spdlog::level::level_enum level, std::size_t name,
                      std::size_t payload) {
    using namespace std::chrono;
    const auto secs = duration_cast<seconds>(time.time_since_epoch());
    if (secs != second_ || !made_) {
      const std::tm tm = spdlog::details::os::localtime(spdlog::log_clock::to_time_t(time));
      prefix_.clear();
      fmt::format_to(std::back_inserter(prefix_), "{}-{:02}-{:02}T{:02}:{:02}:{:02}.", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
      second_ = secs;
      made_ = true;
    }
    const std::size_t width = spdlog::level::to_string_view(level).size();
    return prefix_.size() + 4 + std::max<std::size_t>(width, 5) + 1 + name + 2 + payload + eol.size();
  }
  char* write(spdlog::log_clock::time_point time, spdlog::level::level_enum level, std::string_view name,
              std::span<const std::string_view> parts, char* out) const {
    using namespace std::chrono;
    auto put = [&out](const char* data, std::size_t size) {
      std::memcpy(out, data, size);
      out += size;
    };
    const auto ms = static_cast<int>(duration_cast<milliseconds>(time.time_since_epoch()).count() % 1000);
    const spdlog::string_view_t label = spdlog::level::to_string_view(level);
    put(prefix_.data(), prefix_.size());
    *out++ = static_cast<char>('0' + ms / 100);
    *out++ = static_cast<char>('0' + ms / 10 % 10);
    *out++ = static_cast<char>('0' + ms % 10);
    *out++ = ' ';
    put(label.data(), label.size());
    for (std::size_t n = label.size(); n < 5; ++n) *out++ = ' ';
    *out++ = ' ';
    put(name.data(), name.size());
    *out++ = ':';
    *out++ = ' ';
    for (std::string_view part : parts) put(part.data(), part.size());
    put(eol.data(), eol.size());
    return out;
  }

 private:
  static constexpr std::string_view eol = SPDLOG_EOL;
  std::chrono::seconds second_{0};
  bool made_ = false;
  spdlog::memory_buf_t prefix_;  // "2026-01-31T12:00:00."
};

// stderr when it is a file or a pipe: the same bytes as the colour sink writes there,
// gathered while held. The kept records' mutex guards the line being made as well, so
// a line takes one lock, not the sink's and then that one.
class HeldStderrSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  explicit HeldStderrSink(Kept& k) : kept_(k) {}
  ~HeldStderrSink() override {
    std::lock_guard g(kept_.mutex);
    write_out_locked(kept_);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::unique_lock g(kept_.mutex);
    const bool hold = holds.load(std::memory_order_relaxed) > 0 && msg.level < spdlog::level::err;
    std::size_t end = kept_.end.load(std::memory_order_relaxed);
    const std::size_t size = lines_.measure(msg);
    if (hold && end != 0 && end + size <= kKeep) {
      // Made where it is kept, after what an ending may be writing.
      lines_.write(msg, kept_.bytes + end);
      kept_.end.store(end + size, std::memory_order_release);
      return;
    }
    line_.clear();
    lines_.format(msg, line_);
    if (!hold || end + line_.size() > kKeep) {
      write_out_locked(kept_);
      end = 0;
    }
    if (!hold || line_.size() > kKeep) {
      write_all(line_.data(), line_.size());
      return;
    }
    if (end == 0) {
      kept_.owner.store(::getpid(), std::memory_order_relaxed);
      kept_.since = std::chrono::steady_clock::now();
    }
    std::memcpy(kept_.bytes + end, line_.data(), line_.size());
    kept_.end.store(end + line_.size(), std::memory_order_release);
    if (end == 0) {
      if (!kept_.flusher)
        kept_.flusher = static_cast<bool>(core::spawn_named_thread("zub-log", [k = &kept_] { write_out_when_due(*k); }));
      kept_.wake.notify_one();
    }
  }
  void flush_() override {
    std::lock_guard g(kept_.mutex);
    write_out_locked(kept_);
  }

 public:
  // Keeps the line of `parts` joined where it is kept, as sink_it_ does when a hold has
  // kept lines already and this one fits after them. False, with nothing done, otherwise.
  bool keep_joined(std::string_view name, spdlog::level::level_enum level, std::span<const std::string_view> parts) {
    if (!should_log(level) || level >= spdlog::level::err || holds.load(std::memory_order_relaxed) <= 0) return false;
    std::size_t payload = 0;
    for (std::string_view part : parts) payload += part.size();
    std::lock_guard g(kept_.mutex);
    const std::size_t end = kept_.end.load(std::memory_order_relaxed);
    if (end == 0) return false;
    const auto time = spdlog::log_clock::now();
    const std::size_t size = lines_.measure(time, level, name.size(), payload);
    if (end + size > kKeep) return false;
    lines_.write(time, level, name, parts, kept_.bytes + end);
    kept_.end.store(end + size, std::memory_order_release);
    return true;
  }

 private:
  // Every logger hands the sink a clone of the registry's formatter, made from
  // kPattern; lines_ writes that pattern's bytes.
  void set_formatter_(std::unique_ptr<spdlog::formatter>) override {}
  void set_pattern_(const std::string&) override {}

  Kept& kept_;
  LineFormatter lines_;
  spdlog::memory_buf_t line_;
};

spdlog::sink_ptr& sink() {
  static spdlog::sink_ptr s;
  return s;
}

// The shared sink when it is the held stderr one, for lines joined where they are kept.
std::atomic<HeldStderrSink*> held_sink{nullptr};

std::map<std::string, spdlog::level::level_enum, std::less<>>& defaults() {
  static std::map<std::string, spdlog::level::level_enum, std::less<>> d;
  return d;
}

void init_locked() {
  if (sink()) return;
  if (::isatty(::fileno(stderr))) {
    sink() = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  } else {
    Kept* k = new Kept;
    kept_records.store(k, std::memory_order_release);
    auto held = std::make_shared<HeldStderrSink>(*k);
    held_sink.store(held.get(), std::memory_order_release);
    sink() = std::move(held);
    // The registry outlives main and never flushes; what is kept is written here.
    std::atexit([] { flush(); });
    catch_ending_signals();
  }
  // initialize_logger hands every new logger the registry's formatter, so the
  // pattern is set there rather than on the sink.
  spdlog::set_pattern(kPattern);
  spdlog::set_level(spdlog::level::info);
  if (std::getenv("SPDLOG_LEVEL")) spdlog::cfg::load_env_levels();
}

}  // namespace

std::string_view line_pattern() { return kPattern; }
std::unique_ptr<spdlog::formatter> line_formatter() { return std::make_unique<LineFormatter>(); }

void init() {
  std::lock_guard g(lock());
  init_locked();
}

void set_default_level(std::string_view target, spdlog::level::level_enum level) {
  std::lock_guard g(lock());
  defaults()[std::string(target)] = level;
  if (auto existing = spdlog::get(std::string(target)); existing && !std::getenv("SPDLOG_LEVEL"))
    existing->set_level(level);
}

Hold::Hold() { holds.fetch_add(1, std::memory_order_relaxed); }

Hold::~Hold() {
  if (holds.fetch_sub(1, std::memory_order_relaxed) == 1) flush();
}

void set_hold_time(std::chrono::milliseconds limit) { hold_ms.store(limit.count(), std::memory_order_relaxed); }

void flush() {
  spdlog::sink_ptr s;
  {
    std::lock_guard g(lock());
    s = sink();
  }
  if (s) s->flush();
}

void write_kept() noexcept {
  // Once: two threads that fault together write the records once.
  static std::atomic<bool> written{false};
  Kept* k = kept_records.load(std::memory_order_acquire);
  if (!k || k->owner.load(std::memory_order_relaxed) != ::getpid() || written.exchange(true)) return;
  const std::size_t end = k->end.load(std::memory_order_acquire), done = k->done.load(std::memory_order_acquire);
  if (done < end) write_all(k->bytes + done, end - done);
}

void end_process(int status) noexcept {
  write_kept();
  ::_exit(status);
}

void log_joined(spdlog::logger& logger, spdlog::level::level_enum level, std::span<const std::string_view> parts) {
  if (!logger.should_log(level)) return;  // no logger here keeps a backtrace of dropped lines
  // Written straight where a hold keeps it when the logger's only sink is the shared
  // one and the line neither flushes nor ends a hold: no line is built and handed on.
  if (HeldStderrSink* held = held_sink.load(std::memory_order_acquire);
      held && level < logger.flush_level() && logger.sinks().size() == 1 && logger.sinks().front().get() == held &&
      held->keep_joined(std::string_view(logger.name()), level, parts))
    return;
  spdlog::memory_buf_t line;
  for (std::string_view part : parts) line.append(part.data(), part.data() + part.size());
  logger.log(level, spdlog::string_view_t(line.data(), line.size()));
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  std::lock_guard g(lock());
  if (auto existing = spdlog::get(name)) return existing;
  init_locked();
  auto logger = std::make_shared<spdlog::logger>(name, sink());
  // initialize_logger applies the levels that SPDLOG_LEVEL named.
  spdlog::initialize_logger(logger);
  if (!std::getenv("SPDLOG_LEVEL")) {
    auto it = defaults().find(name);
    logger->set_level(it != defaults().end() ? it->second : spdlog::level::info);
  }
  return logger;
}

}  // namespace zub::log
