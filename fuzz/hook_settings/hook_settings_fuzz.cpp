// A project's hooks.settings.toml as the Hook panel reads and saves it: a text that
// reads saves to a text that reads back as the same values it was read as (and saves
// to the same text again); every Hook's table gets
// its digest and request form; each of its settings is found by its dotted key, and
// removing one leaves the others.
#include <cmath>
#include <string>

#include <toml++/toml.h>

#include "fuzz_check.hpp"
#include "zub/core/text.hpp"
#include "zub/editor/hook_host/hook_settings.hpp"

using namespace zub;

namespace {

// The same values: the same kinds, keys and order of array items; floats alike bit for
// bit but for NaN's payload (a NaN stays a NaN of its sign).
bool same_values(const toml::node& a, const toml::node& b) {
  if (a.type() != b.type()) return false;
  if (const toml::table* ta = a.as_table()) {
    const toml::table& tb = *b.as_table();
    if (ta->size() != tb.size()) return false;
    for (const auto& [key, value] : *ta) {
      const toml::node* other = tb.get(key.str());
      if (!other || !same_values(value, *other)) return false;
    }
    return true;
  }
  if (const toml::array* aa = a.as_array()) {
    const toml::array& ab = *b.as_array();
    if (aa->size() != ab.size()) return false;
    for (std::size_t i = 0; i < aa->size(); ++i)
      if (!same_values(*aa->get(i), *ab.get(i))) return false;
    return true;
  }
  if (const auto* fa = a.as_floating_point()) {
    const double x = fa->get(), y = b.as_floating_point()->get();
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y) && std::signbit(x) == std::signbit(y);
    return x == y && std::signbit(x) == std::signbit(y);
  }
  if (const auto* sa = a.as_string()) return sa->get() == b.as_string()->get();
  if (const auto* ia = a.as_integer()) return ia->get() == b.as_integer()->get();
  if (const auto* ba = a.as_boolean()) return ba->get() == b.as_boolean()->get();
  if (const auto* da = a.as_date()) return da->get() == b.as_date()->get();
  if (const auto* ta = a.as_time()) return ta->get() == b.as_time()->get();
  if (const auto* dt = a.as_date_time()) return dt->get() == b.as_date_time()->get();
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  // The reader takes UTF-8 text only.
  if (!is_valid_utf8(text)) return 0;
  auto root = editor::parse_hook_settings_text(text, "hooks.settings.toml");
  if (!root) {
    fuzz::check(!root.error().chain().empty(), "a refusal without a message");
    return 0;
  }
  const std::string saved = editor::hook_settings_text(*root);
  auto again = editor::parse_hook_settings_text(saved, "hooks.settings.toml");
  fuzz::check(again.has_value(), "saved settings do not read", saved);
  fuzz::check(same_values(*root, *again), "a value changed on its way through the file", saved);
  fuzz::check(editor::hook_settings_text(*again) == saved, "settings changed on their way through the file", saved);
  for (const auto& [hook_id, node] : *root) {
    const toml::table* settings = node.as_table();
    if (!settings) continue;
    fuzz::check(editor::hook_settings_hash(*settings).size() == 16, "a digest that is not 16 digits");
    (void)editor::hook_settings_json(*settings);
    for (const auto& [section, values] : *settings) {
      const toml::table* fields = values.as_table();
      if (!fields) continue;
      for (const auto& [name, value] : *fields) {
        const std::string key = std::string(section.str()) + "." + std::string(name.str());
        // A section name holding a '.' is split at its first one, as every reader does.
        if (section.str().find('.') != std::string_view::npos) continue;
        fuzz::check(editor::lookup_hook_setting(*settings, key) == &value, "a setting is not found by its key", key);
        editor::HookSettings copy = *settings;
        editor::set_hook_setting(copy, key, nullptr);
        fuzz::check(editor::lookup_hook_setting(copy, key) == nullptr, "a removed setting is still there", key);
        fuzz::check(copy.get_as<toml::table>(section.str())->size() + 1 == fields->size(),
                    "a removal took other settings", key);
      }
    }
  }
  return 0;
}
