#pragma once
// The one question the engine's module list asks of torvels.lock: is the built-in
// sky Torvel enabled? Read only; every problem with the file means "no". The
// rule itself lives in zub/resource/torvel_lock.hpp.

#include "zub/resource/resources.hpp"
#include "zub/sky/sky.hpp"

namespace zub::engine {

// True when the TOML text has a top-level array `torvel` with a table whose `id`
// is "zub_sky" and whose `enabled` is anything but the boolean false.
using zub::sky::lock_enables_sky_torvel;

// Reads torvels.lock through `files` (the game pack when one is held) and asks the above.
bool sky_torvel_enabled(const resource::Resources& files);

}  // namespace zub::engine
