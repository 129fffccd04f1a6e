// Image decoding for previews and the import check: SVG through librsvg, every
// raster format through the renderer's texture decoder.

#include "zub/preview/previewers.hpp"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "zub/resource/image_decode.hpp"

namespace zub::preview {
namespace {

// These deleters tie the C objects to unique_ptr, so the early returns in rasterise_svg release
// them. unique_ptr does not call its deleter for a null pointer.
struct GObjectUnref {
  void operator()(void* p) const { g_object_unref(p); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Takes ownership of the error and frees it, so the caller must not use the pointer again. The
// text is copied first, and trailing newlines and spaces are cut so that it fits into a longer
// message.
std::string take_message(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The picture's own size in pixels: its width and height, else its view box, else a
// square of 256 (a picture that only says "100%" has no size of its own).
std::pair<double, double> intrinsic_size(RsvgHandle* handle) {
  double w = 0, h = 0;
  // Both sides must be positive, because rasterise_svg divides by the larger one. A picture with
  // only a view box of 24 by 48 gets that as its size.
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) && w > 0 && h > 0) return {w, h};
  gboolean has_width = false, has_height = false, has_viewbox = false;
  RsvgLength width{}, height{};
  RsvgRectangle viewbox{};
  rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &width, &has_height, &height, &has_viewbox, &viewbox);
  if (has_viewbox && viewbox.width > 0 && viewbox.height > 0) return {viewbox.width, viewbox.height};
  return {256, 256};
}

Result<resource::ResourceImage> rasterise_svg(std::span<const std::uint8_t> bytes) {
  GError* error = nullptr;
  // No base file: references to other files are refused.
  std::unique_ptr<RsvgHandle, GObjectUnref> handle(rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error));
  if (!handle) return std::unexpected(Error(take_message(error)).context("reading SVG"));
  auto [w, h] = intrinsic_size(handle.get());
  // The cap at 1 means a picture is shrunk but not enlarged. If the limit were 1000, a 4000x1000
  // picture would get scale 0.25 and become 1000x250.
  double scale = std::min(1.0, svg_preview_side_limit / std::max(w, h));
  // Rounding up keeps a partly covered last pixel, and the clamp holds the result within the limit
  // should the product land slightly above it.
  auto width = static_cast<std::uint32_t>(std::clamp(std::ceil(w * scale), 1.0, double(svg_preview_side_limit)));
  auto height = static_cast<std::uint32_t>(std::clamp(std::ceil(h * scale), 1.0, double(svg_preview_side_limit)));
  if (width == 0 || height == 0 || width > 536870911u) return fail("allocating SVG preview");

  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
  // Cairo reports failure through the status of the surface it returns, not through a null
  // pointer, so this check has to come before drawing.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return fail("allocating SVG preview");
  std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
  // The document is scaled to fit this viewport, which is how the reduced size takes effect. Areas
  // it does not paint stay transparent.
  RsvgRectangle viewport{0, 0, double(width), double(height)};
  if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error))
    return std::unexpected(Error(take_message(error)).context("reading SVG"));
  // Pending drawing must reach the pixel buffer before it is read directly.
  cairo_surface_flush(surface.get());

  // Cairo keeps premultiplied ARGB in native-endian words; the previews take straight RGBA.
  resource::ResourceImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  if (!data || stride < static_cast<int>(width * 4)) return fail("reading SVG pixels");
  for (std::uint32_t y = 0; y < height; ++y) {
    // Rows are found by stride, because Cairo may pad them beyond width * 4 bytes; the output rows
    // are packed without padding.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t p = row[x];
      std::uint32_t a = p >> 24;
      // Undoes the premultiplication, rounding to nearest: at alpha 128 a stored 64 becomes (16320
      // + 64) / 128 = 128. Alpha 0 has no colour to recover and would divide by zero, so it gives
      // 0. The cap keeps the value within a byte.
      auto straight = [a](std::uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
      std::uint8_t* out = &image.pixels[(std::size_t(y) * width + x) * 4];
      out[0] = static_cast<std::uint8_t>(straight((p >> 16) & 0xff));
      out[1] = static_cast<std::uint8_t>(straight((p >> 8) & 0xff));
      out[2] = static_cast<std::uint8_t>(straight(p & 0xff));
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  return image;
}

}  // namespace

// The comparison is exact, so the extension must arrive in lower case and without a dot, as
// path_extension gives it. Any other extension, even an empty one, goes to the raster decoder.
Result<resource::ResourceImage> preview_svg(std::span<const std::uint8_t> bytes, std::string_view extension,
                                            std::string_view name) {
  if (extension == "svg") return rasterise_svg(bytes);
  return resource::decode_image(bytes, name);
}

}  // namespace zub::preview
