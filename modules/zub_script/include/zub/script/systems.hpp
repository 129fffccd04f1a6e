#pragma once
// The per-frame systems of the script module and the end of play.

#include "zub/ecs/world.hpp"

namespace zub::script {

// Fixed step of "FixedUpdate": 1/60 s in single precision; at most five per frame.
inline constexpr float fixed_step = 1.0f / 60.0f;
inline constexpr float fixed_accumulator_cap = 1.0f / 12.0f;
// Game seconds between two examinations of the script files.
inline constexpr double reload_check_interval = 0.5;

// Body of x_scripts (Update): collisions, load/reload/retire, Init, click, diagram
// calls, timers, coroutines, FixedUpdate, Update.
void run_x_scripts(ecs::World& world);
// Body of x_late_update (PostUpdate): LateUpdate between two transform propagations.
void run_x_late_update(ecs::World& world);
// What becomes of the instances that play's end ended.
enum class AfterStop {
  free,          // freed now
  process_ends,  // the process ends next: their memory goes back with it
};
// End of play: "Final" on every live instance, then a fresh ScriptRuntime.
void stop_scripts(ecs::World& world, AfterStop after = AfterStop::free);

// Alive, active in the hierarchy and the "Script" feature not disabled.
bool entity_runnable(ecs::World& world, ecs::Entity entity);

}  // namespace zub::script
