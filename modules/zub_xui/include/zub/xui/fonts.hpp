#pragma once
// The interface's text facility: Dear ImGui's font atlas, rasterised with FreeType
// from the fonts embedded in the program (Inter in three weights and JetBrains
// Mono), with the text layout and measuring that layout and painting share.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "zub/xui/layout.hpp"

struct ImFont;
struct ImFontAtlas;

namespace zub::xui {

struct EmbeddedFont {
  std::string_view name;  // "inter_regular", "inter_medium", "inter_semibold", "jetbrains_mono_regular"
  std::span<const unsigned char> data;
};

// The font files built into the program.
std::span<const EmbeddedFont> embedded_fonts();
std::optional<std::span<const unsigned char>> find_embedded_font(std::string_view name);

// Texels that changed in the glyph atlas: RGBA8 (premultiplied), row by row.
// Without a position the change is the whole atlas.
struct AtlasChange {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> position;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<std::uint8_t> pixels;
};

class TextFacility {
 public:
  static constexpr int max_atlas_side = 2048;

  // The default proportional family (Inter Regular) baked at a ladder of pixel sizes.
  TextFacility();
  ~TextFacility();
  TextFacility(TextFacility&&) noexcept;
  TextFacility& operator=(TextFacility&&) noexcept;

  // Frames start here; the pixels per point pick which baked size draws a text.
  void begin_frame(float pixels_per_point);
  float pixels_per_point() const { return pixels_per_point_; }

  // The baked font that draws text of this size in points.
  ImFont* font_for(float size_points) const;
  ImFontAtlas& atlas() { return *atlas_; }

  // The laid-out block's size in points; lines break at wrap_width when wrap is set.
  std::pair<float, float> measure(std::string_view text, float size_points, bool wrap, float wrap_width) const;

  // The atlas change not yet handed out, if any (the whole atlas after creation).
  std::optional<AtlasChange> take_atlas_change();

 private:
  std::unique_ptr<ImFontAtlas> atlas_;
  std::vector<ImFont*> fonts_;  // ascending pixel size
  float pixels_per_point_ = 1;
  bool atlas_sent_ = false;
};

// Measured text sizes by (text, size, wrap, wrap width, pixels per point: it picks the
// baked font, whose advances differ a little), cleared when it grows large.
struct TextCache {
  std::map<std::tuple<std::string, float, bool, float, float>, std::pair<float, float>, std::less<>> sizes;
};

// The measurer layout runs with: the facility, its cache.
class FacilityMeasurer final : public TextMeasurer {
 public:
  FacilityMeasurer(const TextFacility& facility, TextCache& cache) : facility_(facility), cache_(cache) {}
  std::pair<float, float> measure_text(std::string_view text, float font_size, bool wrap, float wrap_width) override;

 private:
  const TextFacility& facility_;
  TextCache& cache_;
};

}  // namespace zub::xui
