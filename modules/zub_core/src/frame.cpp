/*
 * Runs one frame of the app: time is advanced first, then Startup once, then the five regular
 * stages in order. Each stage passes the world to its systems in the order they were added. The
 * first exception ends the frame: it becomes a SystemFailure, which pauses the app and lands in
 * the console with its backtrace.
 */
#include <algorithm>
#include <exception>
#include <string>

#define BOOST_STACKTRACE_LINK
#include <boost/stacktrace.hpp>
#include <fmt/format.h>

#include "zub/core/app.hpp"
#include "zub/core/log.hpp"

namespace zub::core {
namespace {

// The text of a failure payload; anything that is not text has none.
std::string panic_message(std::exception_ptr failure) {
  // Rethrowing is the way to learn the payload's type; the text is copied into the result.
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "non-string panic payload";
  } catch (...) {
    return "non-string panic payload";
  }
}

std::string current_backtrace() {
  // Skip this function and the runner's frame; the rest goes down to the host's call.
  return boost::stacktrace::to_string(boost::stacktrace::stacktrace(1, 64));
}

}  // namespace

std::optional<SystemFailure> run_stage(const Schedule& schedule, StageId stage, World& world, bool run_pausable) {
  auto pair = std::find_if(schedule.begin(), schedule.end(), [&](const auto& p) { return p.first == stage; });
  // A stage nobody added a system to has no entry, which counts as success.
  if (pair == schedule.end()) return std::nullopt;
  for (const SystemEntry& system : pair->second) {
    if (system.pausable && !run_pausable) continue;
    try {
      system.run(world);
    } catch (...) {
      SystemFailure failure;
      failure.message = panic_message(std::current_exception());
      failure.backtrace = current_backtrace();
      failure.name = system.name;
      failure.stage = stage;
      // The systems after this one in the stage are skipped.
      return failure;
    }
  }
  return std::nullopt;
}

void report_system_panic(App& app, const SystemFailure& failure) {
  // Later frames then skip the pausable systems and get a zero delta for as long as this stays
  // set.
  app.paused = true;
  std::string text = fmt::format("system `{}` panicked in {}: {}\n{}", failure.name, stage_name(failure.stage),
                                 failure.message, failure.backtrace);
  app.world.resource_mut<Console>()->push(console_level::error, "debug", std::move(text));
}

void run_frame(App& app, float dt) {
  const log::Hold held;
  const bool paused = app.paused;
  {
    auto time = app.world.resource_mut<Time>();
    // With dt 0.5 and time_scale 2, raw_delta is 0.25 and delta 0.5: the cap comes before the
    // scale.
    time->raw_delta = std::clamp(dt, 0.0f, 0.25f);
    if (!(dt >= 0.0f)) time->raw_delta = 0.0f;  // NaN counts as nothing
    time->delta = paused ? 0.0f : time->raw_delta * time->time_scale;
    time->elapsed += double(time->delta);
    time->frame += 1;
  }
  const bool run_pausable = !paused;
  if (!app.startup_done) {
    // Set before the stage runs, so a Startup that fails is not run again next frame.
    app.startup_done = true;
    if (auto failure = run_stage(app.schedule, Stage::Startup, app.world, run_pausable)) {
      report_system_panic(app, *failure);
      return;
    }
  }
  for (StageId stage : {Stage::First, Stage::PreUpdate, Stage::Update, Stage::PostUpdate, Stage::Last}) {
    if (auto failure = run_stage(app.schedule, stage, app.world, run_pausable)) {
      report_system_panic(app, *failure);
      return;
    }
  }
}

}  // namespace zub::core
