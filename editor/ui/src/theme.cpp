/*
 * Holds the editor's look: palettes, role colours, ImGui style and the font atlas, along with the
 * few widgets drawn straight from them. install_fonts bakes every family and size into the current
 * context's atlas, records the fonts in a table keyed by that atlas, and then applies the theme;
 * font() later searches that table for the nearest size. Icons too wide for ImWchar are baked
 * under private-use codes, and drawn_text rewrites strings to those codes, so both sides rely on
 * the same icon list. The light or dark choice is one process-wide flag that apply_theme sets and
 * the colour functions read.
 */
#include "zub/editor/ui/theme.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "zub/core/text.hpp"
#include "zub/platform/file_read.hpp"
#include "zub/xui/fonts.hpp"

namespace zub::editor::ui {

namespace {

// One flag for the whole process, not one per context. apply_theme writes it, and install_fonts
// hands it back to apply_theme so that a font rebuild keeps the chosen theme.
bool g_light = false;

// Latin, Greek, punctuation (the thin space of code spans among it), the euro sign,
// arrows, mathematical operators (−, ≠, ≤, ≥, ∞), shapes and the replacement
// character that stands for text that is not UTF-8.
const ImWchar glyph_ranges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x0370, 0x03FF, 0x2000, 0x206F, 0x20AC, 0x20AC,
                                0x2190, 0x21FF, 0x2200, 0x22FF, 0x25A0, 0x25FF, 0x2600, 0x26FF, 0xFFFD, 0xFFFD, 0};

// Blocks taken from the symbol font where the text face has no glyph (the monospaced
// face has no thin space, Inter no replacement character, neither ⊞ or ⟳).
const ImWchar symbol_ranges[] = {0x0370, 0x03FF, 0x2000, 0x206F, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x2300, 0x23FF,
                                 0x25A0, 0x25FF, 0x2600, 0x27FF, 0x2B00, 0x2B19, 0x2B1B, 0x2B2F, 0xFFFD, 0xFFFD, 0};

// ⬚ (the Collider icon) is drawn here: the symbol font's dotted square is hairline dots
// that keep a tenth of a pixel's cover at panel sizes, next to nothing on either theme.
constexpr ImWchar dotted_square = 0x2B1A;

constexpr const char* symbol_font_path = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";

// Icons above U+FFFF, which 16-bit ImWchar cannot hold, in private-use order from U+E000.
// Every icon above U+FFFF that the editor's texts use; new ones go at the end, so
// the stand-ins of the others stay where they are.
constexpr char32_t wide_icon_list[] = {
    0x1F3A5, 0x1F313, 0x1F5BC, 0x1F524, 0x1F4C4, 0x1F3B2, 0x1F5D1, 0x1F3AC,  // 🎥 🌓 🖼 🔤 📄 🎲 🗑 🎬
    0x1F4C2, 0x1F43E, 0x1F3AE, 0x1F465, 0x1F4E4, 0x1F319, 0x1F427, 0x1F310,  // 📂 🐾 🎮 👥 📤 🌙 🐧 🌐
    0x1F4F1, 0x1F50D, 0x1F393, 0x1F60A,                                      // 📱 🔍 🎓 😊
};
constexpr char32_t private_use_base = 0xE000;

// Every face at every size the panels use; the first entry is the default font.
constexpr float point_sizes[] = {13, 10, 10.5f, 11, 11.5f, 12, 12.5f, 14, 16, 20, 22};
// The order matters together with point_sizes: the first family at the first size, proportional
// 13, ends up at index 0 and so becomes ImGui's default font.
constexpr FontFamily families[] = {FontFamily::proportional, FontFamily::medium, FontFamily::semibold,
                                   FontFamily::monospace};
// Lays out the table family by family, with all sizes of one family side by side. With 11 sizes,
// medium at 12 points is entry 1 * 11 + 5 = 16. BakedFonts::fonts uses the same indices.
constexpr auto make_sizes() {
  std::array<BakedSize, std::size(point_sizes) * std::size(families)> out{};
  std::size_t i = 0;
  for (FontFamily f : families)
    for (float p : point_sizes) out[i++] = {f, p};
  return out;
}
constexpr auto sizes = make_sizes();

// A failed read gives an empty vector instead of an error, and callers treat that as "no symbols":
// no merged symbol glyphs and no wide icons, while the text faces still load.
std::vector<unsigned char> read_symbol_font() {
  // The font is a few megabytes; this only keeps a wrong file from filling memory.
  constexpr std::uint64_t max_font_bytes = std::uint64_t{64} << 20;
  auto bytes = platform::read_regular_file(symbol_font_path, max_font_bytes);
  if (!bytes) {
    std::fprintf(stderr, "zub-editor: symbol font %s is missing; icons draw as '?'\n", symbol_font_path);
    return {};
  }
  return std::move(*bytes);
}

// Read once per process: the atlas keeps pointers into it.
const std::vector<unsigned char>& symbol_font() {
  // A failed read is kept as well, so the warning is printed once and a font installed later is
  // picked up only after a restart.
  static const std::vector<unsigned char> bytes = read_symbol_font();
  return bytes;
}

// One wide icon rasterised at one pixel size, waiting for its rectangle in the atlas.
struct PendingIcon {
  // The bitmap itself is not stored, because the next FreeType load overwrites it; the icon is
  // rendered again once the atlas has been packed.
  ImFont* font;
  char32_t icon;
  int rect_id;
  int left, top;  // bitmap offset from the pen on the baseline
};

// Owns a FreeType library and the symbol face opened on symbol_font()'s bytes. FreeType reads from
// that memory without copying it, so the bytes must outlive the face, which the static vector
// guarantees. Any failure while opening leaves `face` null, and load() then returns false for
// every icon.
struct SymbolFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  SymbolFace() {
    const auto& bytes = symbol_font();
    if (bytes.empty() || FT_Init_FreeType(&library) != 0) return;
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) face = nullptr;
  }
  // The face belongs to the library, so it has to go first.
  ~SymbolFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  // A copy would release the same FreeType handles twice.
  SymbolFace(const SymbolFace&) = delete;
  SymbolFace& operator=(const SymbolFace&) = delete;
  // Renders the icon into the face's single glyph slot. The result is valid only until the next
  // call, so its metrics or pixels must be used before another icon is loaded.
  bool load(char32_t icon, float pixels) {
    if (!face || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1.0f, pixels))) != 0) return false;
    return FT_Load_Char(face, icon, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0;
  }
};

std::string_view file_of(FontFamily family) {
  switch (family) {
    case FontFamily::proportional: return "inter_regular";
    case FontFamily::medium: return "inter_medium";
    case FontFamily::semibold: return "inter_semibold";
    case FontFamily::monospace: return "jetbrains_mono_regular";
  }
  return "inter_regular";
}

// The fonts of each context's atlas, in the order of `sizes` (1.86's atlas has no
// user data to hang them on).
struct BakedFonts {
  // Used only as a key to compare with; nothing reaches the atlas through this pointer.
  ImFontAtlas* atlas = nullptr;
  std::vector<ImFont*> fonts;
};
std::vector<BakedFonts>& baked_tables() {
  static std::vector<BakedFonts> tables;
  return tables;
}

// The returned pointer points into the vector of tables, so adding a table for another atlas can
// invalidate it.
BakedFonts* table_for(ImFontAtlas* atlas) {
  for (BakedFonts& t : baked_tables())
    if (t.atlas == atlas) return &t;
  return nullptr;
}

// Style colours are float vectors, while the palettes and role table hold packed 32-bit colours;
// this bridges the two.
ImVec4 col(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }

// The values are matched to Palette's fields by position alone, so both palettes must follow the
// order in which the struct declares them.
const Palette light_palette{
    rgb(0x24212D), rgb(0xA19DAA), rgb(0xF7F6FA), rgb(0xF4F3F8), rgb(0xFFFFFF), rgb(0xDDD9E7),
    rgb(0x7651D5), rgb(0x6842C4), rgb(0xA06200), rgb(0xC42B4B), rgb(0x6F6B7A),
    rgb(0xFFFFFF), rgb(0xDDD9E7), rgb(0xFFFFFF)};
const Palette dark_palette{
    rgb(0xF0EEF5), rgb(0x656170), rgb(0x25242B), rgb(0x18171C), rgb(0x29272F), rgb(0x37343F),
    rgb(0x9875F5), rgb(0xAA8BFF), rgb(0xFFD08A), rgb(0xFF8FA3), rgb(0x918D9E),
    rgb(0x201F25), rgb(0x37343F), rgb(0x29272F)};

}  // namespace

bool light_theme() { return g_light; }

// The span views a constant table, so it stays valid for the life of the program. Its order is the
// one the baked fonts are stored in.
std::span<const BakedSize> baked_sizes() { return sizes; }

std::span<const char32_t> wide_icons() { return wide_icon_list; }

// Returns its argument unchanged when the character is not a listed icon, so callers detect a
// replacement by comparing the result with what they passed in.
char32_t drawn_code_point(char32_t c) {
  for (std::size_t i = 0; i < std::size(wide_icon_list); ++i)
    if (wide_icon_list[i] == c) return private_use_base + static_cast<char32_t>(i);
  return c;
}

// Swaps listed icons for their private-use codes and leaves the other bytes as they are, including
// text that is not UTF-8. The bytes F0 9F 8E A5 decode to U+1F3A5 and come out as U+E000 in three
// bytes (EE 80 80). A replacement takes fewer bytes than the original, so the reserved size is
// enough.
std::string drawn_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // Only four-byte sequences can hold a wide icon; everything else is copied as it is.
    const auto b = static_cast<unsigned char>(text[i]);
    // The length test keeps the three reads that follow inside the text; a sequence cut off at the
    // end is copied byte by byte.
    if ((b & 0xF8) == 0xF0 && i + 4 <= text.size()) {
      char32_t c = (b & 0x07u) << 18 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12 |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6 |
                   (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
      char32_t d = drawn_code_point(c);
      if (d != c) {
        append_utf8(out, d);
        i += 4;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

const Palette& palette(bool light) { return light ? light_palette : dark_palette; }
const Palette& palette() { return palette(g_light); }

namespace {

struct RoleColours {
  ImU32 light, dark;
};
// Indexed by Role's numeric value, so the rows must stand in the enum's order.
constexpr RoleColours role_table[] = {
    {rgb(0x24212D), rgb(0xF0EEF5)},  // primary_text
    {rgb(0x6F6B7A), rgb(0x918D9E)},  // muted_text
    {rgb(0x686473), rgb(0xB5B1C0)},  // caption
    {rgb(0x1A1822), rgb(0xFAF9FC)},  // scene_text
    {rgb(0x7651D5), rgb(0x9875F5)},  // accent
    {rgb(0xA06200), rgb(0xFFD08A)},  // warning
    {rgb(0xC42B4B), rgb(0xFF8FA3)},  // error
    {rgb(0x5934AE), rgb(0xC2ADFF)},  // badge_text
    {rgb(0xD7CDF5), rgb(0x4A3F6B)},  // badge_outline
    {rgb(0x1E6CB5), rgb(0x8FC8FF)},  // type_tag
    {rgb(0xD02F58), rgb(0xFF9BB0)},  // axis_x
    {rgb(0x1D9355), rgb(0xA8F0C6)},  // axis_y
    {rgb(0x2C69D2), rgb(0x9FC3FF)},  // axis_z
    {rgb(0xFFFFFF), rgb(0x201F25)},  // card_fill
    {rgb(0xDDD9E7), rgb(0x37343F)},  // card_outline
    {rgb(0x000000, 28), rgb(0x000000, 70)},  // bubble_shadow
    {rgb(0x1D9355), rgb(0xA8F0C6)},  // success
};
// Catches a role added without a row, or the reverse. Two swapped rows still compile and would
// exchange their colours.
static_assert(std::size(role_table) == static_cast<std::size_t>(Role::count));

}  // namespace

// The role must be a real one: Role::count is the table's length, so it would index one past the
// last row.
ImU32 role_colour(Role role, bool light) {
  const RoleColours& c = role_table[static_cast<std::size_t>(role)];
  return light ? c.light : c.dark;
}
ImU32 role_colour(Role role) { return role_colour(role, g_light); }
ImVec4 role_colour_vec(Role role) { return col(role_colour(role)); }

// Scales each channel by alpha, adding 127 before the division so that it rounds to nearest. A
// channel of 200 at alpha 128 gives (25600 + 127) / 255 = 100.
Rgba8 premultiplied(ImU32 c) {
  const unsigned a = (c >> IM_COL32_A_SHIFT) & 0xFF;
  auto ch = [&](int shift) {
    unsigned v = (c >> shift) & 0xFF;
    return static_cast<std::uint8_t>((v * a + 127) / 255);
  };
  return {ch(IM_COL32_R_SHIFT), ch(IM_COL32_G_SHIFT), ch(IM_COL32_B_SHIFT), static_cast<std::uint8_t>(a)};
}

// Divides alpha back out of a premultiplied colour. Precision lost in 8 bits does not return: the
// 100 at alpha 128 from a channel of 200 becomes (25500 + 64) / 128 = 199.
ImU32 straight(Rgba8 c) {
  // Full transparency has no colour to recover, and dividing by its alpha would be a division by
  // zero.
  if (c.a == 0) return IM_COL32(0, 0, 0, 0);
  // The cap matters when a channel is larger than its alpha, where the quotient would pass 255.
  auto ch = [&](std::uint8_t v) { return std::min(255u, (v * 255u + c.a / 2u) / c.a); };
  return IM_COL32(ch(c.r), ch(c.g), ch(c.b), c.a);
}

// Fades all four channels by the same factor, which is how opacity works on premultiplied colours.
// Adding 0.5 and truncating rounds to nearest: 101 at f = 0.5 gives 51. The clamp keeps factors
// below 0 or above 1 within a byte.
Rgba8 faded_premultiplied(ImU32 colour, float f) {
  Rgba8 p = premultiplied(colour);
  auto fade = [&](std::uint8_t v) {
    float x = static_cast<float>(v) * f + 0.5f;
    return static_cast<std::uint8_t>(std::clamp(std::trunc(x), 0.0f, 255.0f));
  };
  return {fade(p.r), fade(p.g), fade(p.b), fade(p.a)};
}
ImU32 faded(ImU32 colour, float f) { return straight(faded_premultiplied(colour, f)); }

std::array<std::uint8_t, 3> background_rgb(bool light) {
  // The same colours as 0xF4F3F8 and 0x18171C in the two palettes, written out as decimal bytes; a
  // change to one needs the other changed too.
  return light ? std::array<std::uint8_t, 3>{244, 243, 248} : std::array<std::uint8_t, 3>{24, 23, 28};
}

// Rebuilds the current context's atlas in a fixed order: add the faces, reserve rectangles for the
// icons drawn here, build, then fill those rectangles. Clearing the atlas destroys its ImFont
// objects, so pointers obtained earlier must be fetched again through font(). ImGui locks the
// atlas during a frame, so call this between frames.
void install_fonts(float pixels_per_point) {
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas& atlas = *io.Fonts;
  atlas.Clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  // The floor keeps a zero or negative scale from reaching the division that sets each font's
  // Scale.
  const float ppp = std::max(pixels_per_point, 0.25f);
  BakedFonts* table = table_for(&atlas);
  if (!table) table = &baked_tables().emplace_back(BakedFonts{&atlas, {}});
  table->fonts.clear();
  const auto& symbols = symbol_font();
  SymbolFace face;
  std::vector<PendingIcon> pending;
  std::vector<std::pair<ImFont*, int>> squares;  // a font and the rectangle of its ⬚
  for (const BakedSize& s : sizes) {
    auto data = xui::find_embedded_font(file_of(s.family));
    // Whole pixels give crisp glyphs, at the cost of a slightly different laid-out size: 11.5
    // points at 1.5 pixels per point is 17.25, baked at 17, which measures about 11.33 points.
    const float pixels = std::round(s.points * ppp);
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the bytes live in the program image
    config.OversampleH = config.OversampleV = 1;
    ImFont* f = nullptr;
    if (data)
      f = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data->data()), static_cast<int>(data->size()), pixels,
                                     &config, glyph_ranges);
    if (!f) f = atlas.AddFontDefault();
    if (!symbols.empty()) {
      ImFontConfig merge;
      // Merging adds glyphs to the font added last, so this must directly follow the text face. A
      // character the text face already supplied keeps that face's glyph.
      merge.MergeMode = true;
      merge.FontDataOwnedByAtlas = false;
      merge.OversampleH = merge.OversampleV = 1;
      atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(symbols.data()), static_cast<int>(symbols.size()), pixels,
                                 &merge, symbol_ranges);
    }
    f->Scale = 1.0f / ppp;  // laid out in points, rasterised in pixels
    // Exactly one font is pushed for each entry of `sizes`, even when the embedded face is not
    // found; font() depends on the two lists sharing indices.
    table->fonts.push_back(f);
    {
      // At 13 pixels the side is 9 and the padding 1, so the glyph advances 9 + 2 = 11 pixels.
      // Neither range table includes this character, so no font's own version competes with the
      // drawn one.
      const int side = std::max(5, static_cast<int>(std::lround(pixels * 0.7f)));
      const int pad = std::max(1, static_cast<int>(std::lround(pixels * 0.08f)));
      squares.emplace_back(f, atlas.AddCustomRectFontGlyph(f, dotted_square, side, side,
                                                           static_cast<float>(side + 2 * pad), ImVec2(pad, 0)));
    }
    for (char32_t icon : wide_icon_list) {
      // An icon that cannot be rendered gets no rectangle and no glyph, and the others go on as
      // usual.
      if (!face.load(icon, pixels)) continue;
      const FT_GlyphSlot g = face.face->glyph;
      const int w = static_cast<int>(g->bitmap.width), h = static_cast<int>(g->bitmap.rows);
      const float advance = static_cast<float>(g->advance.x) / 64.0f;
      // Rectangles have to be reserved before the build, which packs them. ImGui rejects empty
      // ones, hence the minimum of 1 by 1 for a bitmap without pixels. The zero offset is
      // temporary: the real position is set after the build.
      int id = atlas.AddCustomRectFontGlyph(f, static_cast<ImWchar>(drawn_code_point(icon)), std::max(w, 1),
                                            std::max(h, 1), advance, ImVec2(0, 0));
      pending.push_back({f, icon, id, g->bitmap_left, g->bitmap_top});
    }
  }
  // From here on the texture exists and the rectangles have positions, but their pixels are still
  // blank and are written by the two loops below.
  atlas.Build();
  // Rasterise the wide icons into their rectangles and place them on each font's baseline.
  for (const PendingIcon& p : pending) {
    const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(p.rect_id);
    if (!r || !r->IsPacked() || !face.load(p.icon, p.font->FontSize)) continue;
    const FT_Bitmap& bm = face.face->glyph->bitmap;
    for (unsigned y = 0; y < bm.rows && y < r->Height; ++y)
      for (unsigned x = 0; x < bm.width && x < r->Width; ++x) {
        unsigned char a = bm.buffer[static_cast<std::ptrdiff_t>(y) * bm.pitch + x];
        // One-bit bitmaps pack eight pixels into a byte, leftmost in the highest bit: x = 10 is
        // bit 5 of byte 1. They are widened to full or no coverage.
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
          a = (bm.buffer[static_cast<std::ptrdiff_t>(y) * bm.pitch + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
        const std::size_t at = static_cast<std::size_t>(r->Y + y) * atlas.TexWidth + r->X + x;
        // The builder leaves either a coverage texture or an RGBA one. In the second case the
        // coverage goes into the alpha of white, so the text colour still tints the icon.
        if (atlas.TexPixelsAlpha8) atlas.TexPixelsAlpha8[at] = a;
        else if (atlas.TexPixelsRGBA32) atlas.TexPixelsRGBA32[at] = IM_COL32(255, 255, 255, a);
      }
    // The lookup without fallback matters because this glyph is modified: changing the fallback
    // glyph would alter how every missing character of the font is drawn.
    auto* glyph = const_cast<ImFontGlyph*>(p.font->FindGlyphNoFallback(static_cast<ImWchar>(drawn_code_point(p.icon))));
    if (!glyph) continue;
    // ImGui measures glyph positions down from the top of the line, FreeType up from the baseline.
    // With an ascent of 12.6 rounded to 13 and a bitmap top of 11, the icon starts 2 pixels below
    // the line's top.
    const float x0 = static_cast<float>(p.left), y0 = std::round(p.font->Ascent) - static_cast<float>(p.top);
    glyph->X0 = x0;
    glyph->Y0 = y0;
    glyph->X1 = x0 + r->Width;
    glyph->Y1 = y0 + r->Height;
  }
  // Each ⬚: a square outline of solid dashes, corners drawn, sitting on the baseline.
  for (const auto& [font, id] : squares) {
    const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(id);
    if (!r || !r->IsPacked()) continue;
    // The minimums keep small sizes visible: a side of 9 gives a line of 1 and a dash of 2.
    const int side = r->Width, line = std::max(1, side / 10), dash = std::max(2, side / 5);
    // Dashes and gaps alternate, but both ends are forced on so the corners stay closed. For side
    // 9 and dash 2, pixels 0-1, 4-5 and 7-8 are drawn and 2-3 and 6 are left blank.
    auto on_edge = [&](int p) { return p < dash || p >= side - dash || (p / dash) % 2 == 0; };
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const bool edge_x = x < line || x >= side - line, edge_y = y < line || y >= side - line;
        const bool drawn = (edge_y && on_edge(x)) || (edge_x && on_edge(y));
        const std::size_t at = static_cast<std::size_t>(r->Y + y) * atlas.TexWidth + r->X + x;
        if (atlas.TexPixelsAlpha8) atlas.TexPixelsAlpha8[at] = drawn ? 255 : 0;
        else if (atlas.TexPixelsRGBA32) atlas.TexPixelsRGBA32[at] = IM_COL32(255, 255, 255, drawn ? 255 : 0);
      }
    auto* glyph = const_cast<ImFontGlyph*>(font->FindGlyphNoFallback(dotted_square));
    if (!glyph) continue;
    // Only the vertical position changes; the horizontal padding was already set when the
    // rectangle was reserved.
    glyph->Y0 = std::round(font->Ascent) - static_cast<float>(side);
    glyph->Y1 = glyph->Y0 + static_cast<float>(side);
  }
  io.FontDefault = table->fonts.front();
  atlas.SetTexID(nullptr);  // the painter uploads the new atlas on the next frame
  apply_theme(g_light);
}

// Returns the baked font of that family whose size is nearest to the one asked for; it does not
// bake new sizes. On a tie the entry listed first wins, so 15 points gives 14 rather than 16.
// Before install_fonts has run for this atlas, ImGui's current font is returned.
ImFont* font(FontFamily family, float points) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  BakedFonts* table = table_for(atlas);
  // A table left by a destroyed context whose atlas address came back does not count.
  if (!table || table->fonts.empty() || !atlas->Fonts.contains(table->fonts.front())) return ImGui::GetFont();
  ImFont* best = nullptr;
  float best_gap = 1e9f;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    if (sizes[i].family != family) continue;
    float gap = std::fabs(sizes[i].points - points);
    if (gap < best_gap) best_gap = gap, best = table->fonts[i];
  }
  return best ? best : table->fonts.front();
}

ImFont* font(TextStyle style) {
  switch (style) {
    case TextStyle::heading: return font(FontFamily::semibold, 20);
    case TextStyle::body: return font(FontFamily::proportional, 13);
    case TextStyle::button: return font(FontFamily::medium, 13);
    case TextStyle::small: return font(FontFamily::proportional, 11.5f);
    case TextStyle::monospace: return font(FontFamily::monospace, 13);
  }
  return font(FontFamily::proportional, 13);
}

// Replaces the current context's whole style, so direct changes to it are lost. Call it with no
// style colours or variables pushed, since popping them afterwards would write values of the old
// theme back.
void apply_theme(bool light) {
  g_light = light;
  ImGuiStyle style;  // every value not set below keeps ImGui's default
  // Sets a base for the colours that are not assigned below.
  if (light) ImGui::StyleColorsLight(&style);
  else ImGui::StyleColorsDark(&style);
  const Palette& p = palette(light);
  style.ItemSpacing = {8, 6};
  style.FramePadding = {12, 6};
  style.WindowPadding = {16, 16};
  style.WindowRounding = 10;
  style.ChildRounding = 8;
  style.PopupRounding = 8;
  style.FrameRounding = 6;
  style.GrabRounding = 6;
  style.WindowBorderSize = 1;
  style.PopupBorderSize = 1;
  style.FrameBorderSize = 1;
  style.IndentSpacing = 16;
  style.ScrollbarRounding = 6;
  style.GrabMinSize = 10;

  ImVec4* c = style.Colors;
  auto both = [&](ImU32 l, ImU32 d) { return col(light ? l : d); };
  c[ImGuiCol_Text] = col(p.text);
  c[ImGuiCol_TextDisabled] = col(p.weak_text);
  c[ImGuiCol_FrameBg] = col(p.field);
  c[ImGuiCol_FrameBgHovered] = both(rgb(0xEEECF4), rgb(0x302E38));
  c[ImGuiCol_FrameBgActive] = both(rgb(0xEAE4FA), rgb(0x39304E));
  c[ImGuiCol_WindowBg] = col(p.panel_fill);
  c[ImGuiCol_ChildBg] = col(p.card);
  c[ImGuiCol_PopupBg] = col(p.window_fill);
  c[ImGuiCol_Border] = col(p.window_outline);
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_Button] = both(rgb(0xDDD9E7), rgb(0x3A3744));
  c[ImGuiCol_ButtonHovered] = both(rgb(0xEEECF4), rgb(0x302E38));
  c[ImGuiCol_ButtonActive] = both(rgb(0xEAE4FA), rgb(0x39304E));
  c[ImGuiCol_Header] = both(rgb(0xEAE4FA), rgb(0x39304E));
  c[ImGuiCol_HeaderHovered] = both(rgb(0xEEECF4), rgb(0x302E38));
  c[ImGuiCol_HeaderActive] = both(rgb(0xEAE4FA), rgb(0x39304E));
  c[ImGuiCol_CheckMark] = col(p.accent);
  c[ImGuiCol_SliderGrab] = col(p.accent);
  c[ImGuiCol_SliderGrabActive] = col(p.accent_hover);
  c[ImGuiCol_Separator] = col(p.window_outline);
  c[ImGuiCol_SeparatorHovered] = col(p.accent);
  c[ImGuiCol_SeparatorActive] = col(p.accent);
  // Written as premultiplied bytes divided by their alpha, since ImGui expects straight colour:
  // 27/58 at alpha 58/255 blends in as 27/255.
  c[ImGuiCol_TextSelectedBg] = light ? ImVec4(27 / 58.f, 18 / 58.f, 48 / 58.f, 58 / 255.f)
                                     : ImVec4(48 / 80.f, 37 / 80.f, 77 / 80.f, 80 / 255.f);
  c[ImGuiCol_MenuBarBg] = col(p.panel_fill);
  c[ImGuiCol_TitleBg] = col(p.panel_fill);
  c[ImGuiCol_TitleBgActive] = col(p.panel_fill);
  c[ImGuiCol_Tab] = both(rgb(0xF7F6FA), rgb(0x25242B));
  c[ImGuiCol_TabHovered] = both(rgb(0xEEECF4), rgb(0x302E38));
  c[ImGuiCol_TabActive] = both(rgb(0xEAE4FA), rgb(0x39304E));
  c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, light ? 0.15f : 0.35f);
  ImGui::GetStyle() = style;
}

// Joins the name and both lists in that order and drops a name only when it equals the one just
// before it. "A" with {"A", "B"} and {"B", "A"} gives A, B, A: the later A stays because B
// separates them.
std::vector<std::string> font_family_list(std::string_view name, const std::vector<std::string>& a,
                                          const std::vector<std::string>& b) {
  std::vector<std::string> all{std::string(name)};
  all.insert(all.end(), a.begin(), a.end());
  all.insert(all.end(), b.begin(), b.end());
  std::vector<std::string> out;
  for (std::string& n : all)
    if (out.empty() || out.back() != n) out.push_back(std::move(n));
  return out;
}

void draw_logo(float side) {
  // The texture id is a plain number carried in ImTextureID, not an address to read from.
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(logo_texture_id)), ImVec2(side, side));
}

namespace {

// The accent button's pieces: its title's and note's sizes, and its own.
struct TitleWithNote {
  ImVec2 title, note, size;
};
// Measures and sizes the button for both title_with_note_size and title_with_note, so a layout
// made with the first matches what the second draws. Fonts and sizes here must stay equal to those
// used for drawing.
TitleWithNote title_with_note_parts(std::string_view title, std::optional<std::string_view> note) {
  TitleWithNote out;
  out.title = font(FontFamily::medium, 13)->CalcTextSizeA(13, 1e9f, 0, title.data(), title.data() + title.size());
  out.note = {0, 0};
  if (note) out.note = font(FontFamily::proportional, 11)->CalcTextSizeA(11, 1e9f, 0, note->data(), note->data() + note->size());
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  // The note adds a gap of 10 and 4 of padding on each side of its text. With a title 60 wide, a
  // note 30 wide and 12 of frame padding, the width is 60 + 10 + 30 + 8 + 24 = 132, or 84 without
  // the note.
  out.size = {out.title.x + (note ? 10 + out.note.x + 8 : 0) + pad.x * 2, std::max(36.0f, out.title.y + pad.y * 2)};
  return out;
}

}  // namespace

ImVec2 title_with_note_size(std::string_view title, std::optional<std::string_view> note) {
  return title_with_note_parts(title, note).size;
}

bool title_with_note(std::string_view title, std::optional<std::string_view> note) {
  const Palette& p = palette();
  const ImU32 title_colour = light_theme() ? rgb(0xFFFFFF) : rgb(0x18171C);
  ImFont* title_font = font(FontFamily::medium, 13);
  ImFont* note_font = font(FontFamily::proportional, 11);
  const TitleWithNote parts = title_with_note_parts(title, note);
  const ImVec2 title_size = parts.title, note_size = parts.note, size = parts.size;
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  // The id comes from the title, so two buttons with the same title in one ID scope would share
  // their id and stored hover state.
  ImGuiID id = ImGui::GetID(title.data(), title.data() + title.size());
  // The hover of the previous frame picks the fill, so the first hovered frame still shows the plain accent.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  bool hovered_before = storage->GetBool(id, false);
  ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushID(static_cast<int>(id));
  bool pressed = ImGui::InvisibleButton("##accent", size);
  ImGui::PopID();
  // Must directly follow the button, because IsItemHovered refers to the last item submitted.
  storage->SetBool(id, ImGui::IsItemHovered());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Through the style's alpha, so a button drawn between BeginDisabled and EndDisabled shows dimmed.
  const ImU32 fill = ImGui::GetColorU32(hovered_before ? p.accent_hover : p.accent);
  dl->AddRectFilled(at, {at.x + size.x, at.y + size.y}, fill, 6);
  float x = at.x + pad.x;
  dl->AddText(title_font, 13, {x, at.y + (size.y - title_size.y) * 0.5f}, ImGui::GetColorU32(title_colour),
              title.data(), title.data() + title.size());
  if (note) {
    x += title_size.x + 10;
    ImU32 faint = IM_COL32(5, 4, 9, 34);
    // The note's box is 4 taller than its text, so moving it up by 2 keeps it centred: in a
    // 36-high button, an 11-high note gets a box from 10.5 to 25.5.
    ImVec2 n0{x, at.y + (size.y - note_size.y) * 0.5f - 2};
    dl->AddRectFilled(n0, {n0.x + note_size.x + 8, n0.y + note_size.y + 4}, ImGui::GetColorU32(faint), 4);
    // Keeps the title's colour but sets its alpha to 191, about three quarters, so the note looks
    // quieter; GetColorU32 then applies the style's alpha on top.
    ImU32 scaled = (title_colour & 0x00FFFFFF) | (ImU32(191) << 24);
    dl->AddText(note_font, 11, {n0.x + 4, n0.y + 2}, ImGui::GetColorU32(scaled), note->data(), note->data() + note->size());
  }
  return pressed;
}

// Both sizes are among the baked ones, so the text is drawn without rescaling from another size.
void brand_caption() {
  ImGui::PushFont(font(FontFamily::proportional, 22));
  ImGui::TextColored(col(light_theme() ? rgb(0x5934AE) : rgb(0xD9CCFF)), "Zub");
  ImGui::PopFont();
  ImGui::PushFont(font(FontFamily::proportional, 11));
  ImGui::TextColored(col(light_theme() ? rgb(0x6F6B7A) : rgb(0x918D9E)), "v0.1.5  \xC2\xB7  modular game engine");
  ImGui::PopFont();
}

}  // namespace zub::editor::ui
