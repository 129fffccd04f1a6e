#include "zub/core/log.hpp"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include <spdlog/cfg/env.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace zub::log {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}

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
  sink() = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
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
