#pragma once
// The editor's look: the four embedded fonts baked at the sizes the panels use,
// the light and dark colour schemes applied to Dear ImGui's style, and the
// branded widgets (logo, accent button, product caption).

#include <cstdint>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Icons above U+FFFF; 16-bit ImWchar cannot hold them, so the atlas carries each
// as a private-use glyph from U+E000 in this order.
std::span<const char32_t> wide_icons();
// The code point the atlas draws for `c`: its private-use stand-in, else `c`.
char32_t drawn_code_point(char32_t c);
// `text` with every wide icon replaced by its stand-in, for handing to ImGui;
// texts kept in state stay as they are.
std::string drawn_text(std::string_view text);

// Builds the font atlas of the current ImGui context from the embedded fonts at
// every baked size times `pixels_per_point`, then applies the current theme.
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

// The light or the dark theme's colour of a pair, by the active scheme.
inline ImU32 by_theme(ImU32 light, ImU32 dark) { return light_theme() ? light : dark; }

struct Palette {
  ImU32 text, weak_text, field, panel_fill, window_fill, window_outline;
  ImU32 accent, accent_hover, warning, error, caption;
  ImU32 card, card_border, overlay;
};
const Palette& palette();  // of the active scheme
const Palette& palette(bool light);

// Colours by role for the panels' text, badges, cards and bubbles; every panel
// takes its colours from this one table.
enum class Role : std::uint8_t {
  primary_text,   // body text, Console information lines, Markdown body
  muted_text,     // secondary text, notes, sources, the hex text of colour rows
  caption,        // captions in front of form fields
  scene_text,     // strong text: the scene name, result titles
  accent,
  warning,
  error,
  badge_text,
  badge_outline,
  type_tag,
  axis_x,
  axis_y,
  axis_z,
  card_fill,      // code cards and assistant bubbles
  card_outline,
  bubble_shadow,
  success,        // done and installed states
  count
};
ImU32 role_colour(Role role);  // of the active scheme
ImU32 role_colour(Role role, bool light);
ImVec4 role_colour_vec(Role role);

// A colour as premultiplied bytes.
struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};
Rgba8 premultiplied(ImU32 colour);
// Premultiplied bytes as ImGui's straight-alpha colour.
ImU32 straight(Rgba8 colour);
// The colour faded to f: every premultiplied channel, alpha included, times f plus
// 0.5, truncated and clamped to 0..255.
Rgba8 faded_premultiplied(ImU32 colour, float f);
ImU32 faded(ImU32 colour, float f);

// The window's clear colour behind the panels: (24, 23, 28) dark, (244, 243, 248) light.
std::array<std::uint8_t, 3> background_rgb(bool light);

// The texture id under which the window's painter holds the logo ("Zub logo").
inline constexpr std::uint64_t logo_texture_id = 2;

// `name`, then list `a`, then list `b`, with every name equal to the one before it dropped.
std::vector<std::string> font_family_list(std::string_view name, const std::vector<std::string>& a,
                                          const std::vector<std::string>& b);

void draw_logo(float side);
bool title_with_note(std::string_view title, std::optional<std::string_view> note);
// The size title_with_note takes.
ImVec2 title_with_note_size(std::string_view title, std::optional<std::string_view> note);
void brand_caption();

}  // namespace zub::editor::ui
