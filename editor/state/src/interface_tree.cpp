/*
 * Helpers for showing and searching an interface's element tree: attribute lookup, labels, child
 * paths and a recursive text search. The paths have the dotted form that element_at_path reads.
 */
#include "zub/editor/interface_tree.hpp"

#include <algorithm>

#include "zub/editor/project_lists.hpp"

namespace zub::editor {

std::optional<std::string_view> first_attribute(const xui::Element& element, std::string_view name) {
  // With a repeated attribute the first one wins. The result is a view into the element, not a
  // copy.
  for (const auto& [key, value] : element.attributes)
    if (key == name) return std::string_view(value);
  return std::nullopt;
}

std::string interface_element_label(const xui::Element& element) {
  if (auto id = first_attribute(element, "id")) return std::string(*id);
  return "<" + element.name + ">";
}

std::string interface_child_path(std::string_view path, std::size_t index) {
  std::string out(path);
  out += '.';
  out += std::to_string(index);
  return out;
}

bool collect_interface_texts(const xui::Element& element, std::string_view path, std::string_view query,
                             InterfacePathSet& found) {
  bool matched = search_matches(query, first_attribute(element, "id").value_or(""), element.name);
  if (!matched && !element.attributes.empty()) {
    auto text = first_attribute(element, "text");
    matched = text && search_matches(query, *text, element.name);
  }
  bool any_child = false;
  // The call stands on the right of |=, so the remaining children are searched even after one has
  // matched.
  for (std::size_t i = 0; i < element.children.size(); ++i)
    any_child |= collect_interface_texts(element.children[i], interface_child_path(path, i), query, found);
  // Ancestors of a match are added too: if only "root.1.0" matches, the set gets "root.1.0",
  // "root.1" and "root".
  if (matched || any_child) found.emplace(path);
  return matched || any_child;
}

bool has_pressed_state(const std::vector<std::string>& names) {
  return std::ranges::find(names, std::string_view("pressed")) != names.end();
}

}  // namespace zub::editor
