#pragma once
// Painting: the boxes of a laid-out document become clipped shapes (rounded
// rectangles, lines, text, pictures), and the toolkit's tessellator turns the
// shapes into anti-aliased triangle meshes for the renderer.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zub/xui/fonts.hpp"
#include "zub/xui/layout.hpp"
#include "zub/xui/style.hpp"

struct ImDrawList;

namespace zub::xui {

struct RectShape {
  Rect rect;
  std::uint8_t radius = 0;  // every corner
  Color fill;
  float stroke_width = 0;  // drawn inside the rectangle
  Color stroke;
  float blur = 0;  // width of the soft edge; 0 is sharp
  friend bool operator==(const RectShape&, const RectShape&) = default;
};

struct LineShape {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width = 0;
  Color color;
  friend bool operator==(const LineShape&, const LineShape&) = default;
};

struct TextShape {
  float x = 0, y = 0;  // top-left of the block
  std::string text;
  float font_size = 0;
  float wrap_width = 0;
  float width = 0, height = 0;  // of the laid-out block
  Color color;
  friend bool operator==(const TextShape&, const TextShape&) = default;
};

struct ImageShape {
  std::uint64_t image = 0;  // index into the frame's used images
  Rect dest;
  Rect uv;  // left, top, right, bottom in 0..1
  Color tint;
  friend bool operator==(const ImageShape&, const ImageShape&) = default;
};

using Shape = std::variant<RectShape, LineShape, TextShape, ImageShape>;

struct ClippedShape {
  Rect clip;
  Shape shape;
};

struct ResolvedImage {
  std::uint64_t index = 0;
  float width = 0, height = 0;  // natural size in texels; 0 × 0 when not known yet
};

using StyleStateProvider = std::function<StyleState(const LayoutBox&)>;
using ImageResolver = std::function<std::optional<ResolvedImage>(std::string_view path)>;

// Position in points, texture coordinates, premultiplied RGBA: 20 bytes, the renderer's layout.
struct UiVertex {
  float x = 0, y = 0;
  float u = 0, v = 0;
  std::uint8_t color[4] = {0, 0, 0, 0};
};
static_assert(sizeof(UiVertex) == 20);

struct ClippedMesh {
  Rect clip;
  std::vector<UiVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::optional<std::uint64_t> image;  // none: the font atlas (which also serves solid fills)
};

std::vector<ClippedShape> paint_interface(const InterfaceLayout& layout, const TextFacility& fonts,
                                          const StyleStateProvider& states, const ImageResolver& images);
void paint_element(const LayoutBox& box, const TextFacility& fonts, const StyleState& state, const ImageResolver& images,
                   std::vector<ClippedShape>& out);

struct FittedImage {
  Rect dest;
  Rect uv;
  friend bool operator==(const FittedImage&, const FittedImage&) = default;
};
FittedImage fit_image(const Rect& r, float iw, float ih, std::string_view fit);

// The toolkit has no blur: a soft edge of `blur` width, solid inside the rectangle
// shrunk by half of it and fading to transparent at the rectangle grown by half of it.
// `colour` is the toolkit's packed colour.
void add_blurred_rect(ImDrawList& dl, const Rect& r, float radius, std::uint32_t colour, float blur);

// The colour with every channel multiplied by o (rounded, clamped).
Color apply_opacity(Color c, float o);

std::vector<ClippedMesh> tessellate_interface(const std::vector<ClippedShape>& shapes, TextFacility& fonts,
                                              float pixels_per_point);

}  // namespace zub::xui
