// torvel.toml text to the Manifest record. Only the shape is checked here (kinds
// of values, required keys); the rules are validate_manifest's.

#include <fmt/format.h>

#include <cmath>
#include <sstream>

#include "toml_reading.hpp"
#include "zub/torvel/manifest.hpp"

namespace zub::torvel {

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

namespace {

// Preset values are JSON values, which have no NaN or infinity.
json::Value toml_to_json(TomlReader& r, const toml::node& node, const std::string& where) {
  if (const auto* s = node.as_string()) return json::Value(s->get());
  if (const auto* i = node.as_integer()) return json::Value(i->get());
  if (const auto* f = node.as_floating_point()) {
    if (!std::isfinite(f->get())) r.fail_at(&node, where + ": a number must be finite");
    return json::Value(f->get());
  }
  if (const auto* b = node.as_boolean()) return json::Value(b->get());
  if (const auto* a = node.as_array()) {
    json::Array out;
    for (const toml::node& e : *a) out.push_back(toml_to_json(r, e, where));
    return json::Value(std::move(out));
  }
  if (const auto* t = node.as_table()) {
    json::Object out;
    for (const auto& [k, v] : *t) out[std::string(k.str())] = toml_to_json(r, v, where + "." + std::string(k.str()));
    return json::Value(std::move(out));
  }
  // Dates and times as their TOML text.
  std::ostringstream text;
  if (const auto* d = node.as_date()) text << d->get();
  else if (const auto* t = node.as_time()) text << t->get();
  else if (const auto* dt = node.as_date_time()) text << dt->get();
  return json::Value(text.str());
}

void read_config_field(TomlReader& r, const toml::table& t, const std::string& where, ConfigField& f) {
  f.type = r.text(t, "type", where, true);
  if (const toml::node* d = t.get("default")) f.default_value.emplace(*d);
  f.label = r.optional_text(t, "label", where);
  f.description = r.optional_text(t, "description", where);
  f.options = r.texts(t, "options", where, false);
  f.min = r.optional_number(t, "min", where);
  f.max = r.optional_number(t, "max", where);
  f.secret = r.flag(t, "secret", where, false);
}

}  // namespace

Result<Manifest> read_manifest_text(std::string_view text) {
  auto doc = parse_toml(text);
  if (!doc) return std::unexpected(doc.error());
  TomlReader r;
  Manifest m;
  const toml::table& root = *doc;

  m.schema = r.unsigned_number(root, "schema", "", true);

  if (const toml::table* t = r.table(root, "torvel", "", true)) {
    Info& i = m.torvel;
    const std::string w = "torvel";
    i.id = r.text(*t, "id", w, true);
    i.name = r.text(*t, "name", w, true);
    i.publisher = r.text(*t, "publisher", w, true);
    i.description = r.text(*t, "description", w, true);
    i.tags = r.texts(*t, "tags", w, false);
    i.version = r.text(*t, "version", w, true);
    if (t->contains("channel")) i.channel = r.text(*t, "channel", w, true);
    i.license = r.text(*t, "license", w, true);
    i.zub = r.text(*t, "zub", w, true);
    i.platforms = r.texts(*t, "platforms", w, true);
    if (t->contains("architectures")) i.architectures = r.texts(*t, "architectures", w, true);
    i.permissions = r.texts(*t, "permissions", w, false);
    i.documentation = r.optional_text(*t, "documentation", w);
    i.repository = r.optional_text(*t, "repository", w);
    i.homepage = r.optional_text(*t, "homepage", w);
    i.icon = r.optional_text(*t, "icon", w);
    i.release_notes = r.optional_text(*t, "release_notes", w);
    i.dashboard = r.optional_text(*t, "dashboard", w);
  }

  if (const toml::table* t = r.table(root, "dependencies", "", false))
    for (const auto& [k, v] : *t) m.dependencies[std::string(k.str())] = r.text_of(v, "dependencies." + std::string(k.str()));

  if (const toml::table* t = r.table(root, "entry", "", false)) {
    m.entry.runtime = r.texts(*t, "runtime", "entry", false);
    m.entry.server = r.texts(*t, "server", "entry", false);
    m.entry.editor = r.texts(*t, "editor", "entry", false);
    if (const toml::table* n = r.table(*t, "native", "entry", false))
      for (const auto& [k, v] : *n) m.entry.native[std::string(k.str())] = r.text_of(v, "entry.native." + std::string(k.str()));
  }

  if (const toml::table* t = r.table(root, "config", "", false))
    for (const auto& [k, v] : *t) {
      std::string where = "config." + std::string(k.str());
      if (const toml::table* f = r.table_of(v, where)) read_config_field(r, *f, where, m.config[std::string(k.str())]);
    }

  std::size_t index = 0;
  for (const toml::table* t : r.tables(root, "component", "")) {
    std::string where = fmt::format("component[{}]", index++);
    ComponentDef& c = m.component.emplace_back();
    c.id = r.text(*t, "id", where, true);
    c.name = r.text(*t, "name", where, true);
    c.description = r.text(*t, "description", where, false);
    std::size_t fi = 0;
    for (const toml::table* f : r.tables(*t, "fields", where)) {
      std::string fw = fmt::format("{}.fields[{}]", where, fi++);
      NamedField& nf = c.fields.emplace_back();
      nf.name = r.text(*f, "name", fw, true);
      read_config_field(r, *f, fw, nf.field);
    }
  }

  index = 0;
  for (const toml::table* t : r.tables(root, "presets", "")) {
    std::string where = fmt::format("presets[{}]", index++);
    Preset& p = m.presets.emplace_back();
    p.id = r.text(*t, "id", where, true);
    p.name = r.text(*t, "name", where, true);
    if (const toml::table* v = r.table(*t, "values", where, false))
      for (const auto& [k, value] : *v)
        p.values[std::string(k.str())] = toml_to_json(r, value, where + ".values." + std::string(k.str()));
  }

  if (r.error) return std::unexpected(std::move(*r.error));
  return m;
}

}  // namespace zub::torvel
