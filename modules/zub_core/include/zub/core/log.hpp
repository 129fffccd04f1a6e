#pragma once
// Logging through spdlog. Each record carries the module path that emitted it
// as its logger name ("zub_render::vulkan"). The filter defaults to info and
// SPDLOG_LEVEL overrides it ("debug", or "info,zub_render::vulkan=trace").

#include <chrono>
#include <memory>
#include <span>
#include <string_view>

#include <spdlog/spdlog.h>

namespace zub::log {

// Sets up the shared stderr sink and reads SPDLOG_LEVEL. Safe to call more than once;
// get() calls it on first use.
void init();

// Every line's pattern, and the formatter that writes its bytes to a stderr that is
// not a terminal (no colour).
std::string_view line_pattern();
std::unique_ptr<spdlog::formatter> line_formatter();

// The logger for one target, created on first use.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Logs `parts` joined as one line of `logger`, as logger.log(level, joined) does. While
// a hold keeps lines for the shared stderr sink, the line is made where it is kept.
void log_joined(spdlog::logger& logger, spdlog::level::level_enum level, std::span<const std::string_view> parts);

// Targets whose default level is warn instead of info (the shader translator, the UI painter).
void set_default_level(std::string_view target, spdlog::level::level_enum level);

// While a Hold lives, records bound for a stderr that is not a terminal are kept and
// written together: when the last Hold ends, when 1 MiB is kept, a tenth of a second
// after the first kept one, at an error or worse (with all before it), at flush(), at
// exit and before a signal ends the process. Order is kept. A frame holds its records,
// so a start that logs thousands of lines makes a few writes instead of one for each.
class Hold {
 public:
  Hold();
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
};

// How long a kept record may wait (a tenth of a second). A test that looks at what a
// frame has written lengthens it, so a stalled machine cannot write in mid-look.
void set_hold_time(std::chrono::milliseconds limit);

// Writes what is kept now.
void flush();

// Writes what is kept without taking a lock or allocating: safe in a signal handler and
// while another thread is stopped mid-record. Only complete records are written.
void write_kept() noexcept;

// Ends the process at once with `status`, as _exit does (no exit handlers, no
// destructors), after writing what is kept. Every immediate ending goes through here.
[[noreturn]] void end_process(int status) noexcept;

}  // namespace zub::log
