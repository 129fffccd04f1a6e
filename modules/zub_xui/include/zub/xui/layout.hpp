#pragma once
// Layout: the element tree of one document becomes a flat list of boxes in paint
// order, each with its outer, content and clip rectangles. Children of the root
// and anchored children are placed absolutely; the rest flow in rows or columns.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/xui/doc.hpp"

namespace zub::xui {

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Per edge: the larger x0 and y0, the smaller x1 and y1.
Rect intersect(const Rect& a, const Rect& b);

using BoxPath = std::vector<std::uint64_t>;

struct LayoutBox {
  BoxPath path;     // child indices from the root; embedded boxes carry the path of their `xui` element
  Element element;  // without its children
  Rect rect;
  Rect clip;
  Rect parent_rect;
  Rect content_rect;
  std::uint64_t depth = 0;
  float scale = 1;
  std::uint8_t anchor_h = 0;  // 0 start, 1 center, 2 end, 3 stretch
  std::uint8_t anchor_v = 0;
  bool embedded = false;
  bool absolute = false;
  std::uint8_t direction = 2;  // 0 row, 1 column, 2 not a container
};

struct InterfaceLayout {
  std::vector<LayoutBox> boxes;  // paint order: parents before descendants
  Rect viewport;
  float scale = 1;
  // Embedded documents that were refused (too deep or too many) and elements left out
  // past the nesting budget, one line each.
  std::vector<std::string> embed_errors;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Size of the laid-out block; lines break at wrap_width only when wrap is set.
  virtual std::pair<float, float> measure_text(std::string_view text, float font_size, bool wrap, float wrap_width) = 0;
};

// Finds and parses the document an `xui` element names.
using EmbedLoader = std::function<std::shared_ptr<const Element>(std::string_view path)>;
using VisibilityOverrides = std::map<std::string, bool, std::less<>>;

// At most this many embedded documents are open inside each other.
inline constexpr std::uint64_t max_embed_depth = 8;
// At most this many embedded documents are laid out in one layout.
inline constexpr std::uint64_t max_embed_count = 64;
// Elements deeper than max_element_depth (embedded documents counted in) are left out.

float interface_scale(const Element& root, float viewport_width, float viewport_height);
InterfaceLayout layout_interface(const Element& root, Rect viewport, TextMeasurer& measurer, const EmbedLoader& loader,
                                 const VisibilityOverrides& visibility);

bool is_hidden(const Element& element, const VisibilityOverrides& visibility);
std::uint8_t flow_direction(const Element& element);
std::pair<std::uint8_t, std::uint8_t> parse_anchor(std::string_view text);
// 0 start, 1 center, 2 end, 3 stretch.
std::uint8_t parse_align(std::string_view text);
// 0 start, 1 center, 2 end, 3 space-between.
std::uint8_t parse_justify(std::string_view text);

}  // namespace zub::xui
