#pragma once
// The "input" module: inserts a fresh Input and ends each frame's edges in stage Last.

#include "zub/core/app.hpp"
#include "zub/input/input.hpp"

namespace zub::input {

void input_module_build(core::App& app);
core::Module input_module();

// Exclusive access to the world's Input, or an empty guard when it has none.
ecs::ExclusiveGuard<Input> input_resource_mut(ecs::World& world);

// System (Last, not pausable): clears pressed, released, mouse_delta and scroll.
void input_end_frame(ecs::World& world);

}  // namespace zub::input
