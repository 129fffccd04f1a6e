/*
 * Decides whether two manifests say the same thing, which the native check uses to hold the
 * installed manifest against the receipt's and the unpacked one. Components and presets are
 * compared in order, settings by key. A setting's default goes down to a recursive walk of its
 * TOML value, where numbers can get a looser rule.
 */
#include <algorithm>

#include "zub/torvel/manifest.hpp"

namespace zub::torvel {
namespace {

// Same kind and equal; floating-point numbers by value, so nan never matches. For a
// "number" setting an integer and a float of the same value match too.
bool toml_equal(const toml::node& a, const toml::node& b, bool number) {
  // Only the default of a `number` setting itself comes here with the flag set, so 1 and 1.0
  // match: both become the double 1.0. Inside arrays and tables the flag is false, so [1] and
  // [1.0] differ.
  if (number && (a.is_number() && b.is_number()) && a.type() != b.type()) {
    auto x = a.is_integer() ? static_cast<double>(a.as_integer()->get()) : a.as_floating_point()->get();
    auto y = b.is_integer() ? static_cast<double>(b.as_integer()->get()) : b.as_floating_point()->get();
    return x == y;
  }
  if (a.type() != b.type()) return false;
  if (const auto* f = a.as_floating_point()) return f->get() == b.as_floating_point()->get();
  if (const auto* x = a.as_array()) {
    const auto* y = b.as_array();
    if (x->size() != y->size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i)
      if (!toml_equal(*x->get(i), *y->get(i), false)) return false;
    return true;
  }
  if (const auto* x = a.as_table()) {
    const auto* y = b.as_table();
    if (x->size() != y->size()) return false;
    for (const auto& [k, v] : *x) {
      const toml::node* w = y->get(k.str());
      if (!w || !toml_equal(v, *w, false)) return false;
    }
    return true;
  }
  return TomlValue(a) == TomlValue(b);
}

bool fields_equal(const ConfigField& a, const ConfigField& b) {
  if (a.type != b.type || a.label != b.label || a.description != b.description || a.options != b.options ||
      a.min != b.min || a.max != b.max || a.secret != b.secret)
    return false;
  if (a.default_value.has_value() != b.default_value.has_value()) return false;
  // Two absent defaults are equal. The types were found equal above, so asking `a.type` alone is
  // enough.
  return !a.default_value || toml_equal(a.default_value->node(), b.default_value->node(), a.type == "number");
}

template <class Map>
bool config_maps_equal(const Map& a, const Map& b) {
  // Equal sizes make a one-way search enough: when each key of `a` is found in `b`, `b` has no
  // room for an extra one.
  if (a.size() != b.size()) return false;
  for (const auto& [k, v] : a) {
    auto it = b.find(k);
    if (it == b.end() || !fields_equal(v, it->second)) return false;
  }
  return true;
}

bool components_equal(const ComponentDef& a, const ComponentDef& b) {
  // With both ends given, std::equal is false for lists of different lengths, and the same fields
  // in another order do not match.
  return a.id == b.id && a.name == b.name && a.description == b.description &&
         std::equal(a.fields.begin(), a.fields.end(), b.fields.begin(), b.fields.end(),
                    [](const NamedField& x, const NamedField& y) { return x.key == y.key && fields_equal(x.field, y.field); });
}

bool presets_equal(const Preset& a, const Preset& b) {
  return a.id == b.id && a.name == b.name && value_maps_equal(a.values, b.values);
}

}  // namespace

bool manifests_equal(const Manifest& a, const Manifest& b) {
  return a.schema == b.schema && a.torvel == b.torvel && a.dependencies == b.dependencies && a.entry == b.entry &&
         config_maps_equal(a.config, b.config) &&
         std::equal(a.component.begin(), a.component.end(), b.component.begin(), b.component.end(), components_equal) &&
         std::equal(a.presets.begin(), a.presets.end(), b.presets.begin(), b.presets.end(), presets_equal);
}

}  // namespace zub::torvel
