// The interface editor's canvas layout over markup from a project: parse, lay out (every
// include answers with the document itself until the canvas's six-level bound), and check
// that every box lies inside its design area and names an element its path reaches;
// then each palette entry is added and the written text must parse again.

#include <set>

#include "fuzz_check.hpp"
#include "zub/editor/interface_editor/layout.hpp"
#include "zub/editor/interface_editor/rules.hpp"

using namespace zub;
using namespace zub::editor;
using namespace zub::editor::interface_editor;

namespace {

std::size_t include_depth(std::string_view path) {
  std::size_t n = 0;
  for (auto at = path.find(".include."); at != std::string_view::npos; at = path.find(".include.", at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  auto root = xui::parse_document(text);
  if (!root) return 0;

  constexpr interface_editor::CanvasRect design{0, 0, 640, 480};
  IncludeLookup includes = [&](const xui::Element&, std::string_view path) -> const xui::Element* {
    return include_depth(path) > 6 ? nullptr : &*root;
  };
  std::vector<LayoutBox> boxes;
  layout_interface(*root, "root", design, design, includes, boxes);
  for (const LayoutBox& b : boxes) {
    fuzz::check(!b.rect.empty(), "a box is not empty", b.path);
    // Sizes clamp to the parent, so nothing is larger than the design area.
    fuzz::check(!(b.rect.width() > design.width() + 0.01f) && !(b.rect.height() > design.height() + 0.01f),
                "a box fits the design area", b.path);
    if (!b.included) fuzz::check(element_at_path(*root, b.path) == b.element, "the path names the box", b.path);
  }

  InterfaceDocument doc;
  doc.text = std::string(text);
  reparse_interface_document(doc);
  if (!doc.tree) return 0;
  std::set<std::string, std::less<>> collapsed;
  for (std::size_t i = 0; i < palette_entries().size(); ++i) {
    add_palette_element(doc, collapsed, i);
    reparse_interface_document(doc);
    fuzz::check(!doc.parse_error, "the written text parses", doc.text);
    if (doc.selected_path)
      fuzz::check(element_at_path(*doc.tree, *doc.selected_path) != nullptr, "the new element is selected");
  }
  return 0;
}
