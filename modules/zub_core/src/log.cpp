#include "zub/core/log.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include <spdlog/cfg/env.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace zub::log {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}

std::atomic<int> holds{0};

// stderr when it is a file or a pipe: the same bytes as the colour sink writes there,
// gathered while held.
class HeldStderrSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  ~HeldStderrSink() override { write_out(); }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    formatter_->format(msg, kept_);
    if (holds.load(std::memory_order_relaxed) == 0 || msg.level >= spdlog::level::err || kept_.size() >= kKeep)
      write_out();
  }
  void flush_() override { write_out(); }

 private:
  static constexpr std::size_t kKeep = 64 * 1024;
  void write_out() {
    if (kept_.size() == 0) return;
    std::fwrite(kept_.data(), 1, kept_.size(), stderr);
    std::fflush(stderr);
    kept_.clear();
  }
  spdlog::memory_buf_t kept_;
};

spdlog::sink_ptr& sink() {
  static spdlog::sink_ptr s;
  return s;
}

std::map<std::string, spdlog::level::level_enum, std::less<>>& defaults() {
  static std::map<std::string, spdlog::level::level_enum, std::less<>> d;
  return d;
}

void init_locked() {
  if (sink()) return;
  if (::isatty(::fileno(stderr))) {
    sink() = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  } else {
    sink() = std::make_shared<HeldStderrSink>();
    // The registry outlives main and never flushes; what is kept is written here.
    std::atexit([] { flush(); });
  }
  // initialize_logger hands every new logger the registry's formatter, so the
  // pattern is set there rather than on the sink.
  spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%-5l%$ %n: %v");
  spdlog::set_level(spdlog::level::info);
  if (std::getenv("SPDLOG_LEVEL")) spdlog::cfg::load_env_levels();
}

}  // namespace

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

void flush() {
  spdlog::sink_ptr s;
  {
    std::lock_guard g(lock());
    s = sink();
  }
  if (s) s->flush();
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
