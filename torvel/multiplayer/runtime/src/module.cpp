/*
 * Reports messages to the log and the Console, keeps the run clock and ties the four systems to
 * their stages. Receiving, sending and scene following pause with the app, while the stop system
 * keeps running. It takes a frame in which multiplayer_receive left ran_this_frame unset as the
 * end of the run and resets the whole state, so the next unpaused frame starts afresh.
 */
#include "zub/core/log.hpp"
#include "zub/multiplayer/multiplayer.hpp"

namespace zub::multiplayer {
namespace {

void say(ecs::World& world, core::ConsoleLevel level, std::string_view text) {
  auto log = log::get("zub_multiplayer");
  if (level == core::console_level::info) log->info("multiplayer: {}", text);
  else log->warn("multiplayer: {}", text);
  // Straight into the lines: Console::push would log the text a second time.
  if (auto console = world.get_resource_mut<core::Console>()) {
    console->lines.push_back(core::ConsoleLine{"multiplayer", std::string(text), level});
    while (console->lines.size() > core::Console::max_lines) console->lines.pop_front();
    ++console->revision;
  }
}

}  // namespace

void multiplayer_info(ecs::World& world, std::string_view text) { say(world, core::console_level::info, text); }
void multiplayer_warn(ecs::World& world, std::string_view text) { say(world, core::console_level::warning, text); }

double clock_time(MultiplayerState& state) {
  auto now = std::chrono::steady_clock::now();
  // The first call sets the start and returns 0; a reset state starts a new clock.
  if (!state.clock_start) state.clock_start = now;
  if (now < *state.clock_start) return 0;
  return std::chrono::duration<double>(now - *state.clock_start).count();
}

void multiplayer_stop(ecs::World& world) {
  bool was_running = false;
  {
    auto state = world.get_resource_mut<MultiplayerState>();
    if (!state) return;
    if (state->ran_this_frame) {
      // Cleared here, so it is set at the next check only if multiplayer_receive has run again.
      state->ran_this_frame = false;
      return;
    }
    // A run that is Off gets past this test and is reset too, without a message, so the next play
    // reads the project files again.
    if (state->phase == Phase::NotStarted) return;
    was_running = state->phase == Phase::Running;
    // Dropping the old record drops the client and with it every connection.
    *state = MultiplayerState{};
  }
  // Logged after the block, once the handle to the state is gone.
  if (was_running) multiplayer_info(world, "disconnected (play stopped)");
}

void build_multiplayer_module(core::App& app) {
  app.world.insert_resource(MultiplayerState{});
  core::add_system(app, core::Stage::PreUpdate, "multiplayer_receive", multiplayer_receive, true);
  core::add_system(app, core::Stage::PostUpdate, "multiplayer_send", multiplayer_send, true);
  core::add_system(app, core::Stage::Last, "multiplayer_scenes", multiplayer_scenes, true);
  // Not pausable: it is what ends a run while the app is paused.
  core::add_system(app, core::Stage::Last, "multiplayer_stop", multiplayer_stop, false);
}

core::Module multiplayer_module() {
  return core::Module{.name = "multiplayer", .requires_ = {"gamesys"}, .build = build_multiplayer_module};
}

}  // namespace zub::multiplayer
