#pragma once
// The gate of the built-in shader Torvel "zub.shader": its grass and water effects
// run only while torvels.lock enables it and its installed manifest carries the
// locked version.

#include <optional>
#include <string_view>

#include <toml++/toml.h>

#include "zub/resource/resources.hpp"

namespace zub::engine {

inline constexpr std::string_view kShaderTorvelId = "zub.shader";

// Every failure (missing file, bad TOML, wrong types) answers false.
bool is_torvel_enabled(const resource::Resources& res);

// The value under the key of a table, or null for any other node or a missing key.
const toml::node* table_lookup(const toml::node* value, std::string_view key);

// The node is a table whose `version` is a string of exactly these bytes.
bool manifest_version_matches(const toml::node* value, std::string_view version);

// Not yet known, false or true: an effect's cached answer of the gate.
using TorvelGate = std::optional<bool>;

}  // namespace zub::engine
