#pragma once
// Where the canvas puts each element, apart from painting: a pure walk from an
// element tree and a design rectangle to one box per drawn element, in drawing
// order (an element before its children).
//
//   std::vector<LayoutBox> boxes;
//   layout_interface(root, "root", design, clip, includes, boxes);
//
// Flow: padding (18) and gap (8) inside panels; children in a column, or in a row
// for "row", "grid" and display:flex with flex-direction row; unsized column children
// are 40 px tall, unsized row children share the width; "position: absolute" places
// a child against its parent's full rectangle; sizes clamp to the parent.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/xui/doc.hpp"

namespace zub::editor::interface_editor {

struct CanvasRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
  bool empty() const { return min_x >= max_x || min_y >= max_y; }
  friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

struct LayoutBox {
  const xui::Element* element = nullptr;
  std::string path;  // "root.0.1"; ".include.i" steps for an included document's elements
  CanvasRect rect;
  // The element's own values before clamping: where a move or resize starts from.
  float x = 0, y = 0, width = 0, height = 0;
  bool included = false;
};

// The root of the document an "xui" element includes, or none (the callee reports why).
using IncludeLookup = std::function<const xui::Element*(const xui::Element& include, std::string_view path)>;

// Included elements one layout visits at most: a document including another several
// times, six levels deep, would otherwise make millions (the canvas stops each frame).
inline constexpr std::size_t kMaxIncludedElements = 20000;

// Appends the boxes of `root` and its subtree. Elements wholly outside `clip` are
// left out with their subtrees. False when includes past kMaxIncludedElements were left out.
bool layout_interface(const xui::Element& root, std::string_view root_path, CanvasRect design, CanvasRect clip,
                      const IncludeLookup& includes, std::vector<LayoutBox>& out);

}  // namespace zub::editor::interface_editor
