/*
 * Decides whether the shader torvel is on by comparing torvels.lock with the torvel's own
 * manifest. The manifest has to carry kShaderTorvelId and exactly the version string of the lock's
 * entry. Missing files, malformed TOML and values of the wrong type all end in false, not in an
 * error.
 */
#include "zub/engine/shader_torvel.hpp"

#include <string>

#include "zub/resource/toml_parse.hpp"
#include "zub/resource/torvel_lock.hpp"

namespace zub::engine {
namespace {

std::optional<toml::table> parse(const resource::Resources& res, std::string_view path) {
  auto text = resource::read_resource_text(res, path);
  if (!text) return std::nullopt;
  try {
    return zub::resource::parse_toml(*text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

bool is_shader_id(const toml::node* id) {
  const auto* s = id ? id->as_string() : nullptr;
  return s && s->get() == kShaderTorvelId;
}

}  // namespace

// Accepts null and non-table nodes, so lookups can be chained without checks between them.
const toml::node* table_lookup(const toml::node* value, std::string_view key) {
  const toml::table* t = value ? value->as_table() : nullptr;
  return t ? t->get(key) : nullptr;
}

bool manifest_version_matches(const toml::node* value, std::string_view version) {
  if (!value || !value->as_table()) return false;
  const toml::node* v = table_lookup(value, "version");
  const auto* s = v ? v->as_string() : nullptr;
  // Compared as text, so "1.0" does not match "1.0.0".
  return s && std::string_view(s->get()) == version;
}

bool is_torvel_enabled(const resource::Resources& res) {
  std::optional<toml::table> lock = parse(res, "torvels.lock");
  // The entry points into lock, which therefore has to stay alive until the version is compared.
  const toml::table* entry = lock ? resource::enabled_lock_entry(*lock, kShaderTorvelId) : nullptr;
  std::optional<toml::table> manifest = parse(res, "torvels/zub.shader/torvel.toml");
  if (!manifest || !entry) return false;
  const toml::node* torvel = manifest->get("torvel");
  if (!torvel || !torvel->as_table() || !is_shader_id(table_lookup(torvel, "id"))) return false;
  const toml::node* version = table_lookup(entry, "version");
  const auto* locked = version ? version->as_string() : nullptr;
  if (!locked) return false;
  return manifest_version_matches(torvel, locked->get());
}

}  // namespace zub::engine
