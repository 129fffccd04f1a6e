#pragma once
// The editor's look: the four embedded fonts baked at the sizes the panels use,
// the light and dark colour schemes applied to Dear ImGui's style, and the
// branded widgets (logo, accent button, product caption).

#include <cstdint>
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include <imgui.h>

namespace zub::editor::ui {

// The process-wide scheme flag; written only by apply_theme.
bool light_theme();

enum class FontFamily : std::uint8_t { proportional, medium, semibold, monospace };
enum class TextStyle : std::uint8_t { heading, body, button, small, monospace };

// Sizes in points the fonts are baked at, per family (times the pixels per point).
struct BakedSize {
  FontFamily family;
  float points;
};
std::span<const BakedSize> baked_sizes();

// Builds the font atlas of the current ImGui context from the embedded fonts at
// every baked size times `pixels_per_point`, lists them in the bound UiContext's
// fonts, then applies the current theme.
void install_fonts(float pixels_per_point);
// The baked font of that family and size (the nearest baked size of the family).
ImFont* font(FontFamily family, float points);
ImFont* font(TextStyle style);

// Sets light_theme and replaces the current context's style with the scheme.
void apply_theme(bool light);

// Colours as sRGB bytes; `rgb(0x24212D)`.
constexpr ImU32 rgb(std::uint32_t hex, std::uint8_t alpha = 255) {
  return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, alpha);
}

struct Palette {
  ImU32 text, weak_text, field, panel_fill, window_fill, window_outline;
  ImU32 accent, accent_hover, warning, error, caption;
  ImU32 card, card_border, overlay;
};
const Palette& palette();  // of the active scheme
const Palette& palette(bool light);

// The window's clear colour behind the panels: (24, 23, 28) dark, (244, 243, 248) light.
std::array<std::uint8_t, 3> background_rgb(bool light);

// The texture id under which the logo is uploaded for every context.
inline constexpr std::uint64_t logo_texture_id = 2;
// The 128 x 128 RGBA logo picture.
std::span<const std::uint8_t> logo_pixels();
inline constexpr std::uint32_t logo_side = 128;

void draw_logo(float side);
bool title_with_note(std::string_view title, std::optional<std::string_view> note);
void brand_caption();

}  // namespace zub::editor::ui
