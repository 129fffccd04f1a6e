/*
 * Reads torvels.lock and lets lock_enables_sky_torvel judge its text; an unreadable file counts as
 * disabled.
 */
#include "zub/engine/torvel_lock.hpp"

#include <string>

namespace zub::engine {

bool sky_torvel_enabled(const resource::Resources& files) {
  Result<std::string> text = resource::read_resource_text(files, "torvels.lock");
  return text.has_value() && lock_enables_sky_torvel(*text);
}

}  // namespace zub::engine
