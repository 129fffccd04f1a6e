#include "zub/core/app.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zub/core/log.hpp"

namespace zub::core {

std::string stage_name(StageId stage) {
  static constexpr std::string_view names[] = {"Startup", "First", "PreUpdate", "Update", "PostUpdate", "Last"};
  if (stage < std::size(names)) return std::string(names[stage]);
  return fmt::format("Stage {}", stage);
}

// ---- Console

namespace {

// Logs "[source] text" under zub_core at the level's log level.
void log_line(ConsoleLevel level, std::string_view source, std::string_view text) {
  // Looked up once: a scene's scripts can push a line for each of their instances.
  // Never freed, so a line pushed while the process ends still has its logger.
  static const auto* const held = new std::shared_ptr<spdlog::logger>(log::get("zub_core"));
  const spdlog::level::level_enum as = level == console_level::info      ? spdlog::level::info
                                       : level == console_level::warning ? spdlog::level::warn
                                                                         : spdlog::level::err;
  // "[source] text" joined where it is written: no format string to read, no line built.
  const std::string_view parts[] = {"[", source, "] ", text};
  log::log_joined(**held, as, parts);
}

// An error counts, and the first of its source is kept apart.
void count_line(Console& console, const ConsoleLine& line) {
  if (line.level != console_level::info && line.level != console_level::warning) {
    ++console.error_count;
    if (std::none_of(console.first_errors.begin(), console.first_errors.end(),
                     [&](const ConsoleLine& l) { return l.source == line.source; }))
      console.first_errors.push_back(line);
  }
}

void trim_lines(Console& console) {
  while (console.lines.size() > Console::max_lines) console.lines.pop_front();
  ++console.revision;
}

void keep_line(Console& console, ConsoleLine&& line) {
  count_line(console, line);
  console.lines.push_back(std::move(line));
  trim_lines(console);
}

}  // namespace

void Console::push(ConsoleLevel level, std::string source, std::string text) {
  log_line(level, source, text);
  keep(level, std::move(source), std::move(text));
}

void Console::push_copy(ConsoleLevel level, std::string_view source, std::string_view text) {
  log_line(level, source, text);
  if (lines.size() < max_lines) {
    keep(level, std::string(source), std::string(text));
    return;
  }
  // The oldest line goes anyway: it becomes the newest, its strings taking the copies
  // in the room they have.
  lines.push_back(std::move(lines.front()));
  lines.pop_front();
  ConsoleLine& line = lines.back();
  line.source.assign(source);
  line.text.assign(text);
  line.level = level;
  count_line(*this, line);
  trim_lines(*this);
}

void Console::keep(ConsoleLevel level, std::string source, std::string text) {
  keep_line(*this, ConsoleLine{std::move(source), std::move(text), level});
}

void Console::clear() {
  lines.clear();
  ++revision;
}

void push_line(Console& console, std::string source, ConsoleLevel level, std::string text) {
  console.push(level, std::move(source), std::move(text));
}

// ---- App and schedule

App::App() {
  world.insert_resource(Time{});
  world.insert_resource(Console{});
}

App new_app() { return App(); }

App& App::add_module(Module module) { return core::add_module(*this, std::move(module)); }

App& App::add_system(StageId stage, std::string name, SystemFn run, bool pausable) {
  core::add_system(*this, stage, std::move(name), std::move(run), pausable);
  return *this;
}

static std::vector<SystemEntry>* find_stage(Schedule& schedule, StageId stage) {
  for (auto& [id, systems] : schedule)
    if (id == stage) return &systems;
  return nullptr;
}

std::vector<SystemEntry>& stage_systems(App& app, StageId stage) {
  if (auto* systems = find_stage(app.schedule, stage)) return *systems;
  app.schedule.emplace_back(stage, std::vector<SystemEntry>{});
  std::stable_sort(app.schedule.begin(), app.schedule.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return *find_stage(app.schedule, stage);
}

void add_system(App& app, StageId stage, std::string name, SystemFn run, bool pausable) {
  stage_systems(app, stage).push_back(SystemEntry{std::move(name), std::move(run), pausable});
}

// ---- modules

App& add_module(App& app, Module module) {
  auto added = [&](const std::string& name) {
    return std::find(app.module_names.begin(), app.module_names.end(), name) != app.module_names.end();
  };
  if (added(module.name)) return app;
  for (const std::string& required : module.requires_)
    if (!added(required))
      ecs::fatal(fmt::format("module `{}` requires module `{}` to be added first", module.name, required));
  log::get("zub_core")->debug("module + {}", module.name);
  app.module_names.push_back(module.name);
  if (module.build) module.build(app);
  return app;
}

App& add_module(App& app, std::string name, std::vector<std::string> requires_, std::function<void(App&)> build) {
  return add_module(app, Module{std::move(name), std::move(requires_), std::move(build)});
}

}  // namespace zub::core
