/*
 * Turns preview state into screen geometry and text: a fitted image rectangle, a shaded view of a
 * model, and captions and hex rows for raw bytes. The orbit functions change just the yaw, pitch
 * and zoom of the preview; project_model_triangles takes those numbers as arguments and rebuilds
 * the whole triangle list on each call. Nothing is kept here between calls.
 */
#include "zub/preview/view_math.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <bit>

namespace zub::preview {

// Centres the image at the largest scale that fits, but at most twice its size: 100x50 in a
// 400x400 area becomes 200x100 at offset (100, 150).
ViewRect fitted_image_rect(ViewRect area, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {};
  float scale = std::min({area.width / float(width), area.height / float(height), 2.0f});
  // Written as a negation so that NaN, like an empty or negative area, gives the empty rectangle.
  if (!(scale > 0)) return {};
  float w = float(width) * scale, h = float(height) * scale;
  return {area.x + (area.width - w) * 0.5f, area.y + (area.height - h) * 0.5f, w, h};
}

void orbit_drag(AssetPreview& preview, float dx, float dy) {
  preview.yaw += dx * 0.012f;
  preview.pitch = std::clamp(preview.pitch + dy * 0.012f, -orbit_pitch_limit, orbit_pitch_limit);
}

void orbit_scroll(AssetPreview& preview, float scroll) {
  // The exponential makes equal scrolls up and down cancel out, as long as neither limit is
  // reached.
  preview.zoom = std::clamp(preview.zoom * std::exp(scroll * 0.004f), orbit_zoom_min, orbit_zoom_max);
}

void reset_orbit(AssetPreview& preview) {
  preview.yaw = default_yaw;
  preview.pitch = default_pitch;
  preview.zoom = default_zoom;
}

// The projection has no perspective: after the turn x and y give the place on screen, with y
// flipped because screen rows grow downwards, and z serves just for facing and order.
void project_model_triangles(std::span<const PreviewTriangle> triangles, float yaw, float pitch, float zoom,
                             ViewRect area, std::vector<ScreenTriangle>& out) {
  out.clear();
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  // R_x(pitch) · R_y(yaw)
  auto turn = [&](const std::array<float, 3>& p) {
    float x = cy * p[0] + sy * p[2];
    float z = -sy * p[0] + cy * p[2];
    return std::array<float, 3>{x, cp * p[1] - sp * z, sp * p[1] + cp * z};
  };
  const float cx = area.x + area.width * 0.5f, cyy = area.y + area.height * 0.5f;
  const float s = std::min(area.width, area.height) * 0.3f * zoom;
  constexpr float light[3] = {-0.39801487f, 0.696526f, 0.5970223f};
  for (const PreviewTriangle& t : triangles) {
    auto a = turn(t.a), b = turn(t.b), c = turn(t.c);
    float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    if (!(n[2] > 0)) continue;  // facing away
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    float intensity = 0.42f;
    // A length that overflowed keeps the base brightness of 0.42; otherwise the intensity lies
    // between 0.42 and 1.
    if (len > 0 && std::isfinite(len))
      intensity += 0.58f * std::max(0.0f, (n[0] * light[0] + n[1] * light[1] + n[2] * light[2]) / len);
    std::uint32_t color = 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
      float ch = std::clamp(std::clamp(t.color[k], 0.0f, 1.0f) * intensity * 255.0f, 0.0f, 255.0f);
      // The first channel lands in the lowest byte and the opaque alpha in the highest: full red
      // at intensity 1 is 0xFF0000FF.
      color |= std::uint32_t(ch) << (8 * k);
    }
    auto at = [&](const std::array<float, 3>& p) { return std::array<float, 2>{cx + p[0] * s, cyy - p[1] * s}; };
    // The sum of the three z values orders like their mean. Sorted ascending, the farthest
    // triangles come first and nearer ones are painted over them.
    out.push_back({at(a), at(b), at(c), a[2] + b[2] + c[2], color, std::uint32_t(out.size())});
  }
  // A plain sort with the model order as the tie break: the stable sort's buffer
  // would be an allocation every frame.
  // The float's bits turned so that unsigned order is the floats' total order.
  auto key = [](const ScreenTriangle& t) {
    auto bits = std::bit_cast<std::uint32_t>(t.depth);
    // Negative floats have all bits flipped, others just the sign bit: -1.0 (BF800000) becomes
    // 407FFFFF and 1.0 (3F800000) becomes BF800000, so -1.0 sorts first.
    bits ^= (bits >> 31) ? 0xFFFFFFFFu : 0x80000000u;
    return std::uint64_t{bits} << 32 | t.order;
  };
  std::sort(out.begin(), out.end(), [&](const ScreenTriangle& l, const ScreenTriangle& r) { return key(l) < key(r); });
}

std::string_view binary_caption(const BinaryContent& binary) {
  return binary.truncated ? "Binary file · first 256 bytes" : "Binary file";
}

std::vector<std::string> hex_rows(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> rows;
  // Sixteen bytes a row: 20 bytes give rows 0000 and 0010, the second with four values, and no
  // bytes give no rows.
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    std::string row = fmt::format("{:04x}  ", at);
    for (std::size_t i = at; i < std::min(bytes.size(), at + 16); ++i) row += fmt::format(" {:02x}", bytes[i]);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace zub::preview
