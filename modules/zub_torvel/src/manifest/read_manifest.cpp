// torvel.toml text, and a release's JSON manifest, to the Manifest record. Only the
// shape is checked here (kinds of values, required keys, no unknown keys); the rules
// are validate_manifest's.

#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "zub/platform/platform.hpp"
#include "zub/torvel/records.hpp"

namespace zub::torvel {

TomlValue::TomlValue() : value_(std::in_place_index<0>, std::string()) {}

TomlValue::TomlValue(const toml::node& node) {
  if (const auto* s = node.as_string()) value_.emplace<0>(*s);
  else if (const auto* i = node.as_integer()) value_.emplace<1>(*i);
  else if (const auto* f = node.as_floating_point()) value_.emplace<2>(*f);
  else if (const auto* b = node.as_boolean()) value_.emplace<3>(*b);
  else node.visit([&](const auto& n) { value_.emplace<4>().push_back(n); });
}

bool operator==(const TomlValue& a, const TomlValue& b) {
  if (a.node().type() != b.node().type()) return false;
  // Written as the element of an array, the form a value has inside a document.
  auto written = [](const toml::node& n) {
    toml::array holder;
    n.visit([&](const auto& v) { holder.push_back(v); });
    std::ostringstream out;
    out << toml::toml_formatter(holder);
    return std::move(out).str();
  };
  return written(a.node()) == written(b.node());
}

Result<Manifest> read_manifest_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto doc = resource::parse_toml_document(text);
  if (!doc) return std::unexpected(std::move(doc.error()));
  // The settings are most of a large manifest, and the document tree takes many times
  // its text: each setting's part of the tree is freed as soon as it is read, so the
  // tree and the record never both hold all of them. What the reader of the whole
  // record would report stays the same: the settings' table is then read in its place
  // as a value that cannot be one, and where that failure comes first, the settings'
  // own failure is reported instead.
  SortedMap<std::string, ConfigField> config;
  std::optional<resource::TomlReadError> config_failure;
  toml::node* settings = doc->get("config");
  const bool consumed = settings && settings->is_table();
  if (consumed) {
    toml::table& table = *settings->as_table();
    config.reserve(table.size());
    // Written through once, entry by entry: huge pages take a fault per 2 MiB of it.
    const auto [room, bytes] = config.room();
    platform::advise_huge_pages(room, bytes);
    for (auto it = table.begin(); it != table.end();) {
      // The table holds its keys in order: each setting is read in place at the end.
      ConfigField& field = config.append(std::string(it->first.str()));
      if (auto ok = resource::toml_within(
              resource::toml_within(resource::TomlCodec<ConfigField>::read(it->second, field), it->first.str(),
                                    it->second),
              "config", *settings);
          !ok) {
        config_failure = std::move(ok.error());
        break;
      }
      it = table.erase(it);
    }
    if (config_failure) doc->insert_or_assign("config", "in place of the settings");
  }
  Manifest out{};
  if (auto ok = resource::TomlCodec<Manifest>::read(*doc, out); !ok) {
    resource::TomlReadError e = std::move(ok.error());
    if (config_failure && e.path == std::vector<std::string>{"config"}) e = std::move(*config_failure);
    if (!e.region) {
      toml::source_region start;
      start.begin = {1, 1};
      start.end = {1, 1};
      e.region = start;
    }
    return fail(resource::toml_error_display(text, e));
  }
  if (consumed) out.config = std::move(config);
  return out;
}

Result<Manifest> read_manifest_json(std::string_view text) {
  auto m = json::read_json_text<Manifest>(text);
  if (!m) return fail(m.error().display());
  return std::move(*m);
}

}  // namespace zub::torvel
