/*
 * Looks up properties of interface elements, gathers the classes that logic elements add, and lays
 * out shadow statistics as text. A property comes from the attribute of that name or else from the
 * style attribute; element_property copies what element_property_view finds. Attribute names
 * compare exactly, while style property names and event names ignore ASCII case. No state is kept
 * here: views point into the caller's attributes, and collected classes go into the caller's map.
 */
#include "zub/editor/panel_helpers.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace zub::editor {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ascii_case(std::string_view a, std::string_view b) {
  // The size test comes first because this form of std::equal would read past the end of a shorter
  // b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

const std::string* attribute(const Attributes& attributes, std::string_view name) {
  for (const auto& [key, value] : attributes)
    if (key == name) return &value;
  return nullptr;
}

}  // namespace

// The view is valid only while the attributes stay unchanged. A style of "color: red; Width :
// 10px" gives "10px" for "width"; the first matching declaration is taken.
std::optional<std::string_view> element_property_view(const Attributes& attributes, std::string_view name) {
  if (auto value = attribute(attributes, name)) return std::string_view(*value);
  auto style = attribute(attributes, "style");
  if (!style) return std::nullopt;
  std::string_view rest = *style;
  while (true) {
    auto semi = rest.find(';');
    // Without a further semicolon this takes all the rest, so the last declaration needs none.
    std::string_view declaration = rest.substr(0, semi);
    // Only the first colon splits, so a value may hold colons itself; a declaration without one is
    // skipped.
    if (auto colon = declaration.find(':'); colon != std::string_view::npos) {
      if (same_ascii_case(trim(declaration.substr(0, colon)), name)) return trim(declaration.substr(colon + 1));
    }
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return std::nullopt;
}

std::optional<std::string> element_property(const Attributes& attributes, std::string_view name) {
  if (auto value = element_property_view(attributes, name)) return std::string(*value);
  return std::nullopt;
}

// Looks only at the given elements and their direct children, not deeper. Repeated calls with the
// same key add to its list, without duplicates and in order of first appearance.
void collect_logic_classes(const std::vector<xui::Element>& elements, std::string_view event, LogicClasses& classes,
                           const std::string& key) {
  for (const auto& element : elements) {
    if (element.name != "logic") continue;
    auto on = attribute(element.attributes, "on");
    if (!on || !same_ascii_case(*on, event)) continue;
    for (const auto& child : element.children) {
      if (child.name != "add-class") continue;
      auto name = attribute(child.attributes, "name");
      if (!name) continue;
      // The key enters the map only here, once there is a class to add.
      auto& list = classes[key];
      if (std::find(list.begin(), list.end(), *name) == list.end()) list.push_back(*name);
    }
  }
}

std::string shadow_stats_text(const shadow::ShadowVolumeStats& r) {
  return fmt::format(
      "Volume shadows (main view)\n"
      "{} lights, {} casters\n"
      "{} volumes ({} cached, {} regenerated)\n"
      "{} triangles, {} draw calls, {} dispatches\n"
      "GPU {:.3f} ms · {:.1f} MB\n"
      "Culled: {} layer, {} range, {} distance, {} frustum, {} small\n"
      "Fallbacks: {} transparent, {} alpha-tested, {} budget, {} invalid, {} over light budget",
      r.lights, r.casters, r.volumes, r.cached, r.regenerated, r.triangles, r.draw_calls, r.dispatches, r.gpu_ms,
      static_cast<double>(r.gpu_bytes) / 1048576.0, r.culled_layer, r.culled_range, r.culled_distance,
      r.culled_frustum, r.culled_small, r.fallback_transparent, r.fallback_alpha_tested, r.fallback_budget,
      r.fallback_invalid, r.over_light_budget);
}

}  // namespace zub::editor
