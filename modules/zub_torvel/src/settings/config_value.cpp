/*
 * Turns TOML values into JSON values and finds the value a config field has when nothing is stored
 * for it. The conversion is recursive and gives nullopt for what it can't express. A field's value
 * comes from its declared default through that same conversion, or else from its type name.
 */
#include "zub/torvel/config_value.hpp"

#include "zub/torvel/settings.hpp"

#include <cmath>
#include <optional>
#include <string>

namespace zub::torvel {

std::optional<json::Value> json_of_toml(const toml::node& node) {
  if (const auto* s = node.as_string()) return json::Value(s->get());
  if (const auto* i = node.as_integer()) return json::Value(i->get());
  if (const auto* f = node.as_floating_point()) {
    // JSON has no form for NaN or the infinities, so they count as not convertible, like dates.
    if (!std::isfinite(f->get())) return std::nullopt;
    return json::Value(f->get());
  }
  if (const auto* b = node.as_boolean()) return json::Value(b->get());
  if (const auto* a = node.as_array()) {
    json::Array out;
    for (const toml::node& e : *a) {
      auto v = json_of_toml(e);
      // One element without a JSON form fails the whole array; dropping it would shift the
      // elements after it.
      if (!v) return std::nullopt;
      out.push_back(std::move(*v));
    }
    return json::Value(std::move(out));
  }
  if (const auto* t = node.as_table()) {
    json::Object out;
    for (const auto& [k, v] : *t) {
      auto j = json_of_toml(v);
      if (!j) return std::nullopt;
      out[std::string(k.str())] = std::move(*j);
    }
    return json::Value(std::move(out));
  }
  return std::nullopt;  // dates and times
}

json::Value config_field_value(const ConfigField& field) {
  // A declared default wins whatever field.type says, and its own kind is kept: a "number" field
  // with default 3 gives an integer. A default that can't be converted gives null, not the neutral
  // value of the type.
  if (field.default_value) return json_of_toml(field.default_value->node()).value_or(json::Value(nullptr));
  if (field.type == "number") return json::Value(0.0);
  if (field.type == "integer") return json::Value(0);
  if (field.type == "boolean") return json::Value(false);
  if (field.type == "choice") return json::Value(field.options.empty() ? std::string() : field.options.front());
  if (field.type == "color") return json::Value("#ffffff");
  return json::Value("");
}

}  // namespace zub::torvel
