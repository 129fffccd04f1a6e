#pragma once
// The Preview view's arithmetic, apart from its drawing: the fitted image, the model
// orbit view's input, projection, culling and depth order, and the hex rows.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zub/preview/content.hpp"

namespace zub::preview {

inline constexpr float orbit_pitch_limit = 1.56f;
inline constexpr float orbit_zoom_min = 0.3f;
inline constexpr float orbit_zoom_max = 5.0f;
inline constexpr float default_yaw = -0.6f;
inline constexpr float default_pitch = 0.3f;
inline constexpr float default_zoom = 1.0f;

struct ViewRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// The image's rectangle centred in the area, scaled to fit and never above 2×; an
// empty rectangle when nothing can be drawn.
ViewRect fitted_image_rect(ViewRect area, std::uint32_t width, std::uint32_t height);

// A drag of (dx, dy) points turns the model; a scroll of s points zooms it.
void orbit_drag(AssetPreview& preview, float dx, float dy);
void orbit_scroll(AssetPreview& preview, float scroll);
void reset_orbit(AssetPreview& preview);

struct ScreenTriangle {
  std::array<float, 2> a, b, c;
  float depth = 0;
  std::uint32_t color = 0;  // 8-bit R, G, B, A from the lowest byte up
  std::uint32_t order = 0;  // place in the model, so equal depths keep it
};

// The triangles facing the viewer, lit, projected orthographically into the area and
// sorted far to near. `out` is reused between frames.
void project_model_triangles(std::span<const PreviewTriangle> triangles, float yaw, float pitch, float zoom,
                             ViewRect area, std::vector<ScreenTriangle>& out);

// "Binary file · first 256 bytes" for a cut file, else "Binary file".
std::string_view binary_caption(const BinaryContent& binary);
// "0010   0a 1b ..." per 16 bytes.
std::vector<std::string> hex_rows(std::span<const std::uint8_t> bytes);

}  // namespace zub::preview
