#include "zub/engine/torvel_lock.hpp"

#include <string>

#include <toml++/toml.h>

namespace zub::engine {

bool lock_enables_sky(std::string_view lock_text) {
  toml::table doc;
  try {
    doc = toml::parse(lock_text);
  } catch (const toml::parse_error&) {
    return false;
  }
  const toml::array* entries = doc["torvel"].as_array();
  if (!entries) return false;
  for (const toml::node& entry : *entries) {
    const toml::table* t = entry.as_table();
    if (!t) continue;
    const toml::value<std::string>* id = (*t)["id"].as_string();
    if (!id || id->get() != "zub_sky") continue;
    // Only the boolean false switches it off; a missing or non-boolean value counts as on.
    const toml::value<bool>* enabled = (*t)["enabled"].as_boolean();
    if (enabled && !enabled->get()) continue;
    return true;
  }
  return false;
}

bool sky_torvel_enabled(const resource::Resources& files) {
  Result<std::string> text = resource::read_resource_text(files, "torvels.lock");
  return text.has_value() && lock_enables_sky(*text);
}

}  // namespace zub::engine
