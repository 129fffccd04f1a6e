#pragma once
// The app framework: the App that a host owns for one game world, its six-stage
// schedule of named systems, the Time and Console resources, the frame update with
// per-system failure capture, and modules.
//
//   App app;                                   // World with Time and Console
//   add_module(app, Module{.name = "scene", .requires_ = {}, .build = scene_module_build});
//   add_system(app, Stage::Update, "spin", [](ecs::World& w) { ... }, true);
//   run_frame(app, 1.0f / 60.0f);
//
// A system receives the World only, never the App, so nothing inside a frame changes
// the schedule, the module list or the flags. A FatalError (or any exception) thrown
// by a system is caught: the app is paused, the rest of the frame is skipped, and the
// failure goes to the log and to Console with a backtrace. Guards end while the stack
// unwinds; a system that needs a resource out of the World meanwhile takes it with
// World::take_resource, which puts it back also when the system fails.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/ecs/world.hpp"

namespace zub::core {

using ecs::Entity;
using ecs::World;

// ---- stages

using StageId = std::uint8_t;

struct Stage {
  static constexpr StageId Startup = 0;
  static constexpr StageId First = 1;
  static constexpr StageId PreUpdate = 2;
  static constexpr StageId Update = 3;
  static constexpr StageId PostUpdate = 4;
  static constexpr StageId Last = 5;
};

// "Startup" ... "Last"; "Stage N" for an id outside the six.
std::string stage_name(StageId stage);

using SystemFn = std::function<void(World&)>;

struct SystemEntry {
  std::string name;  // snake_case: "propagate_transforms"
  SystemFn run;
  bool pausable = true;  // skipped while the app is paused
};

using Schedule = std::vector<std::pair<StageId, std::vector<SystemEntry>>>;

// ---- resources of the framework

struct Time {
  static constexpr std::string_view type_name = "zub_core::Time";
  double elapsed = 0;     // seconds, sum of every delta
  std::uint64_t frame = 0;  // frame updates run
  float delta = 0;        // seconds, scaled; 0 while paused
  float raw_delta = 0;    // seconds, clamped frame time before scaling
  float time_scale = 1.0f;
};

// 0 information, 1 warning, every other value error.
using ConsoleLevel = std::uint8_t;
namespace console_level {
inline constexpr ConsoleLevel info = 0;
inline constexpr ConsoleLevel warning = 1;
inline constexpr ConsoleLevel error = 2;
}  // namespace console_level

struct ConsoleLine {
  std::string source;  // "debug", "editor", "render", "x", ...
  std::string text;
  ConsoleLevel level = console_level::info;
};

struct Console {
  static constexpr std::string_view type_name = "zub_core::Console";
  static constexpr std::size_t max_lines = 1000;

  std::deque<ConsoleLine> lines;  // oldest first, at most max_lines
  std::uint64_t revision = 0;     // grows with every push and every clear
  std::uint64_t error_count = 0;  // error lines ever pushed
  // The first error line of each source, kept when the lines are trimmed or cleared,
  // so a failure early in a run is still known after many later lines.
  std::vector<ConsoleLine> first_errors;

  // Logs "[source] text" under zub_core at the level's log level, then keeps the line.
  void push(ConsoleLevel level, std::string source, std::string text);
  // The same for a line the caller keeps itself: a full console copies it into the room
  // of the oldest line it drops, so a start that pushes thousands makes no string for each.
  void push_copy(ConsoleLevel level, std::string_view source, std::string_view text);
  // Keeps the line without logging it, for a caller that logs it under its own target.
  void keep(ConsoleLevel level, std::string source, std::string text);
  // Empties the lines; error_count stays.
  void clear();
};

void push_line(Console& console, std::string source, ConsoleLevel level, std::string text);

// ---- the app

struct Module;

struct App {
  World world;
  Schedule schedule;  // at most one pair per stage, ascending by stage id
  std::vector<std::string> module_names;  // in the order added
  bool startup_done = false;
  bool paused = false;

  // A World holding a fresh Time and an empty Console.
  App();
  App(App&&) = default;
  App& operator=(App&&) = default;

  // Chaining forms of add_module and add_system.
  App& add_module(Module module);
  App& add_system(StageId stage, std::string name, SystemFn run, bool pausable);
};

App new_app();

// The systems of a stage, for appending; creates the stage (keeping the schedule sorted).
std::vector<SystemEntry>& stage_systems(App& app, StageId stage);
void add_system(App& app, StageId stage, std::string name, SystemFn run, bool pausable);

// ---- the frame

struct SystemFailure {
  std::string message;
  std::string backtrace;
  std::string name;
  StageId stage = 0;
};

// One frame: Time, Startup once, then First to Last; stops at the first failing system.
void run_frame(App& app, float dt);
// Runs one stage; pausable systems only when run_pausable. The failure of the first
// failing system, which ends the stage.
std::optional<SystemFailure> run_stage(const Schedule& schedule, StageId stage, World& world, bool run_pausable);
// Pauses the app and reports: "system `NAME` panicked in STAGE: MESSAGE\nBACKTRACE".
void report_system_panic(App& app, const SystemFailure& failure);

// ---- modules

struct Module {
  std::string name;
  std::vector<std::string> requires_;  // tested in order (`requires` is a keyword)
  std::function<void(App&)> build;     // inserts resources, registers systems
};

// Adds a module once: a second module of the same name does nothing. A missing
// requirement is a FatalError "module `A` requires module `B` to be added first".
App& add_module(App& app, Module module);
App& add_module(App& app, std::string name, std::vector<std::string> requires_, std::function<void(App&)> build);

}  // namespace zub::core
