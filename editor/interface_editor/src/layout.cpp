/*
 * Turns an element tree into a flat list of boxes in canvas coordinates, with a parent ahead of
 * its children. place() works out one element's rectangle and hands it to flow(), which divides
 * the space among the children and calls place() again for them. The path, the output list and the
 * include budget are shared by the whole recursion, so a path step is added before a child is
 * placed and cut off afterwards.
 */
#include "zub/editor/interface_editor/layout.hpp"

#include <algorithm>

#include "zub/editor/interface_editor/rules.hpp"
#include "zub/editor/text_rules.hpp"

namespace zub::editor::interface_editor {
namespace {

bool same_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Empty both for an absent property and for text that does not parse, so one value_or in the
// caller covers the two cases.
std::optional<float> length(const xui::Element& e, std::string_view name, float reference) {
  auto text = style_property(e, name);
  if (!text) return std::nullopt;
  return parse_interface_length(*text, reference);
}

struct Walk {
  CanvasRect clip;
  const IncludeLookup& includes;
  std::vector<LayoutBox>& out;
  std::string path;  // the current element's path; grown and cut back while walking
  std::size_t included_left = kMaxIncludedElements;
  bool cut = false;

  // Gives the children the same parent rectangle, with no flow between them. The first child of an
  // include at root.0 gets the path root.0.include.0.
  void children_in_place(const xui::Element& e, CanvasRect parent, std::string_view step, bool included) {
    std::size_t base = path.size();
    for (std::size_t i = 0; i < e.children.size(); ++i) {
      path += step;
      path += std::to_string(i);
      place(e.children[i], parent, false, included);
      path.resize(base);
    }
  }

  // slot means that flow() has already sized the rectangle for this element. Reading a width of
  // 50% again would take half of the half.
  void place(const xui::Element& e, CanvasRect parent, bool slot, bool included) {
    if (included || e.name == "xui") {
      // Six levels of a document that includes another several times grow as a power.
      if (included_left == 0) {
        cut = true;
        return;
      }
      // An include element of the document itself needs budget left but spends none.
      if (included) --included_left;
    }
    if (e.name == "xui") {
      if (const xui::Element* root = includes ? includes(e, path) : nullptr)
        children_in_place(*root, parent, ".include.", true);
      return;
    }
    if (e.name == "add-class" || e.name == "logic") return;
    if (e.name == "interface") {
      children_in_place(e, parent, ".", included);
      return;
    }
    // Children are reached through flow(), so returning here drops the whole subtree.
    if (style_property(e, "visible") == "false" || parent.empty()) return;

    const float pw = parent.width(), ph = parent.height();
    float width = pw, height = ph;
    if (!slot) {
      width = length(e, "width", pw).value_or(pw);
      float fallback = e.name == "button" ? 52.0f : e.name == "label" ? 34.0f : ph;
      height = length(e, "height", ph).value_or(fallback);
    }
    float x = length(e, "x", pw).value_or(0.0f);
    float y = length(e, "y", ph).value_or(0.0f);
    CanvasRect r;
    r.min_x = parent.min_x + x;
    // The size is limited to the parent, the offset is not: x 20 without a width in a parent 100
    // wide spans 20 to 120.
    r.max_x = r.min_x + std::clamp(width, 0.0f, pw);
    r.min_y = parent.min_y + y;
    r.max_y = r.min_y + std::clamp(height, 0.0f, ph);
    if (r.max_x <= r.min_x || r.max_y <= r.min_y) return;
    if (r.max_y < clip.min_y || r.max_x < clip.min_x || r.min_x > clip.max_x || r.min_y > clip.max_y) return;
    // The box borrows the element, so the tree must outlive the list. It keeps the unclamped size
    // next to the clamped rectangle.
    out.push_back(LayoutBox{&e, path, r, x, y, width, height, included});
    flow(e, r, included);
  }

  void flow(const xui::Element& e, CanvasRect r, bool included) {
    if (e.children.empty()) return;
    const float w = r.width(), h = r.height();
    // Half the shorter side is the limit, so a box 20 high takes 10 instead of the default 18.
    float padding = std::clamp(length(e, "padding", w).value_or(18.0f), 0.0f, std::min(w, h) * 0.5f);
    float gap = length(e, "gap", w).value_or(8.0f);
    const bool row_element = e.name == "row" || e.name == "grid";
    auto direction = style_property(e, "flex-direction");
    std::string_view dir = direction ? std::string_view(*direction) : (row_element ? "row" : "column");
    auto display = style_property(e, "display");
    const bool horizontal = row_element || (display && same_ascii_case(*display, "flex") && same_ascii_case(dir, "row"));

    CanvasRect inner{r.min_x + padding, r.min_y + padding, r.max_x - padding, r.max_y - padding};
    inner.max_x = std::max(inner.max_x, inner.min_x);
    inner.max_y = std::max(inner.max_y, inner.min_y);
    const float iw = inner.width(), ih = inner.height();
    std::size_t n = 0;
    for (const auto& c : e.children) n += takes_part_in_flow(c);
    // Keeps the division below from dividing by zero when no child flows.
    n = std::max<std::size_t>(n, 1);
    // Three children in a width of 300 with a gap of 8 get (300 - 16) / 3, about 94.7 each. A
    // child that sets its own width does not change the others' share.
    const float share = (iw - static_cast<float>(n - 1) * gap) / static_cast<float>(n);
    const float default_height = horizontal ? ih : 40.0f;
    float cursor = horizontal ? inner.min_x : inner.min_y;

    std::size_t base = path.size();
    for (std::size_t i = 0; i < e.children.size(); ++i) {
      const xui::Element& c = e.children[i];
      path += '.';
      path += std::to_string(i);
      if (style_property(c, "position") == "absolute") {
        // Placed against the full box, padding included, and without moving the cursor.
        place(c, r, false, included);
      } else if (takes_part_in_flow(c)) {
        float cw = std::clamp(length(c, "width", iw).value_or(horizontal ? share : iw), 0.0f, iw);
        float ch = std::clamp(length(c, "height", ih).value_or(default_height), 0.0f, ih);
        CanvasRect slot = horizontal ? CanvasRect{cursor, inner.min_y, cursor + cw, inner.min_y + ch}
                                     : CanvasRect{inner.min_x, cursor, inner.min_x + cw, cursor + ch};
        place(c, slot, true, included);
        // Advances by the slot, not by the child's x or y, so an offset child leaves its siblings
        // in place.
        cursor += (horizontal ? cw : ch) + gap;
      }
      path.resize(base);
    }
  }
};

}  // namespace

// Appends to out without clearing it. False means that the include limit cut something off; the
// boxes that were placed stay in the list.
bool layout_interface(const xui::Element& root, std::string_view root_path, CanvasRect design, CanvasRect clip,
                      const IncludeLookup& includes, std::vector<LayoutBox>& out) {
  Walk walk{clip, includes, out, std::string(root_path)};
  walk.place(root, design, false, false);
  return !walk.cut;
}

}  // namespace zub::editor::interface_editor
