#pragma once
// The one rule for torvels.lock: a Torvel is enabled when the top-level array
// `torvel` holds a table whose `id` names it and whose `enabled` is anything but
// the boolean false. Every module that gates on the lock asks here.

#include <string_view>

#include <toml++/toml.h>

namespace zub::resource {

// Whether one entry switches its Torvel on: anything but `enabled = false`, so an
// entry without the key is on. The editor's strict lock reader asks the same.
bool lock_entry_enabled(const toml::table& entry);

// The first entry of a parsed lock that enables `id`, or null. A switched-off
// entry is skipped, so a later one for the same id still counts.
const toml::table* enabled_lock_entry(const toml::table& lock, std::string_view id);

// The same question of the lock's text; text that is not TOML enables nothing.
bool lock_enables_torvel(std::string_view lock_text, std::string_view id);

}  // namespace zub::resource
