// torvel.toml text, and a release's JSON manifest, to the Manifest record. Only the
// shape is checked here (kinds of values, required keys, no unknown keys); the rules
// are validate_manifest's.

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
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
  // its text: the settings' parts of the tree are freed a batch at a time as they are
  // read, so the tree and the record never both hold all of them. What the reader of the whole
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
    const std::size_t text_per_setting = text.size() / std::max<std::size_t>(table.size(), 1) + 1;
    constexpr std::size_t batch_settings = 4096;
    std::vector<toml::table> batch;
    batch.reserve(batch_settings);
    auto release_batch = [&] {
      if (batch.empty()) return;
      const std::size_t batch_text = batch.size() * text_per_setting;
      resource::release_toml_tree(std::exchange(batch, {}), batch_text);
      batch.reserve(batch_settings);
    };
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
      // Moved out whole, not erased: erasing rebalances the table for every setting. The
      // read ones go to the release worker a batch at a time, so the tree still shrinks
      // as the record grows.
      if (toml::table* read = it->second.as_table()) batch.push_back(std::move(*read));
      if (batch.size() == batch.capacity()) release_batch();
      ++it;
    }
    release_batch();
    // What is left of the settings' table is its keys over emptied tables, an eighth of
    // the tree or so; it goes whole, leaving the table empty as erasing did.
    if (!config_failure) resource::release_toml_tree(toml::table(std::move(table)), text.size() / 8);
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
  // With the settings gone the rest is small unless the manifest holds more than settings.
  resource::release_toml_tree(std::move(*doc), consumed ? text.size() / 8 : text.size());
  return out;
}

Result<Manifest> read_manifest_json(std::string_view text) {
  auto m = json::read_json_text<Manifest>(text);
  if (!m) return fail(m.error().display());
  return std::move(*m);
}

}  // namespace zub::torvel
