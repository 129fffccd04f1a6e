/*
 * Answers whether a lock file's text holds an enabled entry for an id, by parsing it as TOML and
 * scanning the `torvel` array; text that does not parse counts as not enabled.
 */
#include "zub/resource/torvel_lock.hpp"

#include <string>
#include "zub/resource/toml_parse.hpp"

namespace zub::resource {

bool lock_entry_enabled(const toml::table& entry) {
  const toml::value<bool>* enabled = entry["enabled"].as_boolean();
  // Only an explicit false disables an entry: a missing or non-boolean `enabled` counts as true.
  return !enabled || enabled->get();
}

const toml::table* enabled_lock_entry(const toml::table& lock, std::string_view id) {
  const toml::array* entries = lock["torvel"].as_array();
  if (!entries) return nullptr;
  for (const toml::node& entry : *entries) {
    const toml::table* t = entry.as_table();
    if (!t) continue;
    const toml::value<std::string>* name = (*t)["id"].as_string();
    if (!name || name->get() != id) continue;
    // A disabled match does not end the search, so a later entry with the same id can still be
    // returned.
    if (lock_entry_enabled(*t)) return t;
  }
  return nullptr;
}

bool lock_enables_torvel(std::string_view lock_text, std::string_view id) {
  toml::table doc;
  try {
    doc = parse_toml(lock_text);
  } catch (const toml::parse_error&) {
    return false;
  }
  return enabled_lock_entry(doc, id) != nullptr;
}

}  // namespace zub::resource
