// Interface markup: parse; write and parse again to the same tree, and the second writing
// must be the first one; then lay out (every embed answers with the document itself, so
// embedding nests as deep as the limits let it), paint at rest and in a pressed state
// (which reads every prefixed style), and tessellate.

#include <memory>
#include <utility>

#include "fuzz_check.hpp"
#include "zub/xui/doc.hpp"
#include "zub/xui/fonts.hpp"
#include "zub/xui/layout.hpp"
#include "zub/xui/paint.hpp"

using namespace zub;
using namespace zub::xui;

namespace {

// Offsets differ between two texts of one tree; names, attributes and children may not.
bool same_tree(const Element& a, const Element& b) {
  if (a.name != b.name || a.attributes != b.attributes || a.children.size() != b.children.size()) return false;
  for (std::size_t i = 0; i < a.children.size(); ++i)
    if (!same_tree(a.children[i], b.children[i])) return false;
  return true;
}

TextFacility& fonts() {
  static TextFacility facility;  // baking the atlas is slow; the facility keeps no per-document state
  return facility;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = parse_document(fuzz::as_text(data, size));
  if (!parsed) return 0;
  auto root = std::make_shared<const Element>(std::move(*parsed));

  std::string written = write_document(*root);
  auto again = parse_document(written);
  fuzz::check(again.has_value(), "a parsed document writes as text that does not parse",
              again ? written : again.error().text() + "\n" + written);
  fuzz::check(same_tree(*root, *again), "a written document reads back as another tree", written);
  fuzz::check(write_document(*again) == written, "writing the re-read document gives other text", written);

  TextCache cache;
  FacilityMeasurer measurer(fonts(), cache);
  EmbedLoader embed = [&](std::string_view) { return root; };
  InterfaceLayout layout = layout_interface(*root, {0, 0, 800, 600}, measurer, embed, {});

  StyleStateProvider at_rest = [](const LayoutBox&) { return StyleState{}; };
  StyleStateProvider pressed = [](const LayoutBox&) { return StyleState{{"chosen"}, true, true, true}; };
  ImageResolver images = [](std::string_view path) -> std::optional<ResolvedImage> {
    if (path.empty()) return std::nullopt;
    return ResolvedImage{1, float(path.size()), 16};
  };
  for (auto [states, pixels_per_point] : {std::pair{&at_rest, 1.0f}, std::pair{&pressed, 2.5f}}) {
    fonts().begin_frame(pixels_per_point);
    auto shapes = paint_interface(layout, fonts(), *states, images);
    tessellate_interface(shapes, fonts(), pixels_per_point);
  }
  return 0;
}
