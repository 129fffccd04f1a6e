/*
 * Draws an interface document as a foldable, selectable and searchable tree. The panel turns the
 * search text into a set of paths, and the recursive walk draws one row per element whose path is
 * in that set, or per unfolded element when there is no search. Paths built from child indices tie
 * it together: they are the ImGui ids, the keys of the folded set and the selection.
 */
#include "zub/editor/ui/interface_tree_view.hpp"

#include <imgui.h>

#include "zub/editor/text_rules.hpp"
#include "zub/editor/ui/draw.hpp"

namespace zub::editor::ui {
namespace {

constexpr float indent_per_depth = 14.0f;

}  // namespace

void interface_tree_row(InterfaceTreeState& state, const std::string& path, const std::string& label, int depth,
                        bool has_children, bool& collapsed, bool searching, bool selected) {
  // The path keeps the widget ids apart, since each row uses the same "fold" and "row" names.
  ImGui::PushID(path.c_str());
  float start = ImGui::GetCursorPosX();
  ImGui::SetCursorPosX(start + indent_per_depth * static_cast<float>(depth));
  if (has_children) {
    // While searching every branch shows open and cannot be folded.
    ButtonSpec fold;
    fold.enabled = !searching;
    fold.min_size = {ImGui::GetFrameHeight(), ImGui::GetFrameHeight()};
    if (button(collapsed ? "▸##fold" : "▾##fold", fold)) {
      // The caller's flag and the stored set change together. The caller reads the flag right
      // after this row, so a fold hides the children in the same frame.
      collapsed = !collapsed;
      if (collapsed) state.collapsed.insert(path);
      else state.collapsed.erase(path);
    }
    mark_last_item("interface_tree_fold:" + path);
    same_line();
  } else {
    // An empty box of the button's size keeps the labels of leaves in line with those of foldable
    // rows.
    ImGui::Dummy({ImGui::GetFrameHeight(), ImGui::GetFrameHeight()});
    same_line();
  }
  if (selectable_text("row", label, selected)) state.selected_path = path;
  mark_last_item("interface_tree_row:" + path);
  ImGui::PopID();
}

void draw_interface_tree(InterfaceTreeState& state, const xui::Element& element, int depth, const std::string& path,
                         const InterfacePathSet* search) {
  // A path missing from the set ends the walk for its whole subtree, so a match shows only if its
  // ancestors are in the set too.
  if (search && (search->empty() || !search->contains(path))) return;
  // Such an element gets no row of its own, but its index stays in the children's paths and they
  // are still indented one level further.
  if (element.name == "interface") {
    for (std::size_t i = 0; i < element.children.size(); ++i)
      draw_interface_tree(state, element.children[i], depth + 1, interface_child_path(path, i), search);
    return;
  }
  bool selected = state.document_open && state.selected_path && *state.selected_path == path;
  // A search overrides the stored folds without changing them, so they are back once the search is
  // cleared.
  bool collapsed = search ? false : state.collapsed.contains(path);
  bool has_children = !element.children.empty();
  interface_tree_row(state, path, interface_element_label(element), depth, has_children, collapsed, search != nullptr,
                     selected);
  if (!has_children || collapsed) return;
  for (std::size_t i = 0; i < element.children.size(); ++i)
    draw_interface_tree(state, element.children[i], depth + 1, interface_child_path(path, i), search);
}

void interface_tree_panel(InterfaceTreeState& state, const xui::Element& root) {
  // A search of blanks alone trims to nothing and shows the full tree.
  std::string query = lower_text(trim_white_space(state.search));
  if (query.empty()) {
    draw_interface_tree(state, root, 0, "root", nullptr);
    return;
  }
  InterfacePathSet found;
  if (!collect_interface_texts(root, "root", query, found)) {
    label("No matching elements.");
    return;
  }
  draw_interface_tree(state, root, 0, "root", &found);
}

}  // namespace zub::editor::ui
