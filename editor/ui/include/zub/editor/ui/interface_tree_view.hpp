#pragma once
// The interface editor's element tree panel: one row per visible element, in
// document order, narrowed by the search field to the matches and their ancestors.

#include <optional>
#include <string>

#include "zub/editor/interface_tree.hpp"
#include "zub/xui/doc.hpp"

namespace zub::editor::ui {

// What the tree reads and changes of the interface editor. Paths are element paths
// ("root", "root.0.2"), so selection and folding follow positions, not ids.
struct InterfaceTreeState {
  std::string search;
  bool document_open = true;
  std::optional<std::string> selected_path;
  InterfacePathSet collapsed;
};

// One row: indented by depth, a fold toggle when the element has children (it
// changes `collapsed` for this frame and, outside a search, the collapsed set), and
// the label, which selects the path on a click.
void interface_tree_row(InterfaceTreeState& state, const std::string& path, const std::string& label, int depth,
                        bool has_children, bool& collapsed, bool searching, bool selected);

// The rows of `element` and its visible descendants. With a search set, only the
// paths it holds are drawn (an empty set draws nothing) and every branch is open.
void draw_interface_tree(InterfaceTreeState& state, const xui::Element& element, int depth, const std::string& path,
                         const InterfacePathSet* search);

// The panel body: the whole tree for an empty search, else the matches with their
// ancestors, or "No matching elements.".
void interface_tree_panel(InterfaceTreeState& state, const xui::Element& root);

}  // namespace zub::editor::ui
