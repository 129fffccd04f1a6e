#pragma once
// The interface editor's element tree: element paths ("root", "root.0.2": child
// positions below the top element), the search that keeps matches with their
// ancestors, and the press-state name list of a button.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zub/xui/doc.hpp"

namespace zub::editor {

using InterfacePathSet = std::set<std::string, std::less<>>;

// The value of the element's first attribute with that name.
std::optional<std::string_view> first_attribute(const xui::Element& element, std::string_view name);
// The tree row's label: the first "id" value, else "<name>".
std::string interface_element_label(const xui::Element& element);
// The child path: `path` + "." + index.
std::string interface_child_path(std::string_view path, std::size_t index);

// Adds the paths of the elements matching `query` (trimmed and lower-cased by the
// caller) by id and name, or else by "text" and name, and of all their ancestors;
// true when the element or a descendant matched.
bool collect_interface_texts(const xui::Element& element, std::string_view path, std::string_view query,
                             InterfacePathSet& found);

// True when some name is exactly "pressed".
bool has_pressed_state(const std::vector<std::string>& names);

}  // namespace zub::editor
