// torvel.toml text, and a release's JSON manifest, to the Manifest record. Only the
// shape is checked here (kinds of values, required keys, no unknown keys); the rules
// are validate_manifest's.

#include <sstream>

#include "zub/torvel/records.hpp"

namespace zub::torvel {

TomlValue::TomlValue() { holder_.push_back(std::string()); }

TomlValue::TomlValue(const toml::node& node) {
  node.visit([&](const auto& n) { holder_.push_back(n); });
}

bool operator==(const TomlValue& a, const TomlValue& b) {
  if (a.node().type() != b.node().type()) return false;
  std::ostringstream x, y;
  x << toml::toml_formatter(a.holder_);
  y << toml::toml_formatter(b.holder_);
  return x.str() == y.str();
}

Result<Manifest> read_manifest_text(std::string_view text) { return resource::read_toml_record<Manifest>(text); }

Result<Manifest> read_manifest_json(std::string_view text) {
  auto m = json::read_json_text<Manifest>(text);
  if (!m) return fail(m.error().display());
  return std::move(*m);
}

}  // namespace zub::torvel
