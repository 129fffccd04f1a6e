// The sample picture of a font file: three lines of text on a dark card.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <memory>

#include "zub/core/text.hpp"
#include "zub/preview/previewers.hpp"

namespace zub::preview {
namespace {

struct LibraryDone {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDone {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};

struct SampleLine {
  std::string_view text;
  float pixel_height;
  float baseline;
};
constexpr SampleLine sample_lines[] = {
    {"The quick brown fox", 62, 82},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 38, 160},
    {"abcdefghijklmnopqrstuvwxyz 0123456789", 35, 232},
};
constexpr std::uint8_t card[4] = {26, 25, 35, 255};
constexpr float ink[3] = {244, 238, 248};

void draw_line(FT_Face face, const SampleLine& line, resource::ResourceImage& image) {
  // The real dimension is ascent minus descent, which is what the pixel height measures.
  FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, FT_Long(std::lround(line.pixel_height * 64)), 0, 0};
  if (FT_Request_Size(face, &request)) return;
  double pen = 35;
  FT_UInt previous = 0;
  for (std::size_t at = 0; at < line.text.size();) {
    Utf8Char ch = decode_utf8(line.text, at);
    at += std::max<std::size_t>(1, ch.size);
    FT_UInt glyph = ch.code < 0 ? 0 : FT_Get_Char_Index(face, FT_ULong(ch.code));
    if (previous && FT_HAS_KERNING(face)) {
      FT_Vector kern{};
      if (!FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern)) pen += kern.x / 64.0;
    }
    previous = glyph;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) continue;
    FT_GlyphSlot slot = face->glyph;
    double whole = std::floor(pen);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
      FT_Outline_Translate(&slot->outline, FT_Pos(std::lround((pen - whole) * 64)), 0);
      if (!FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) {
        const FT_Bitmap& bm = slot->bitmap;
        long left = long(whole) + slot->bitmap_left;
        long top = long(line.baseline) - slot->bitmap_top;
        for (unsigned y = 0; y < bm.rows; ++y)
          for (unsigned x = 0; x < bm.width; ++x) {
            long px = left + long(x), py = top + long(y);
            if (px < 0 || py < 0 || px >= long(image.width) || py >= long(image.height)) continue;
            float coverage = bm.buffer[long(y) * bm.pitch + x] / 255.0f;
            std::uint8_t* out = &image.pixels[(std::size_t(py) * image.width + std::size_t(px)) * 4];
            for (int c = 0; c < 3; ++c)
              out[c] = static_cast<std::uint8_t>(std::clamp(coverage * ink[c] + (1 - coverage) * out[c], 0.0f, 255.0f));
          }
      }
    }
    pen += slot->advance.x / 64.0;
  }
}

}  // namespace

Result<resource::ResourceImage> preview_font(std::span<const std::uint8_t> bytes) {
  FT_Library raw_library = nullptr;
  if (FT_Init_FreeType(&raw_library)) return fail("reading font preview");
  std::unique_ptr<FT_LibraryRec_, LibraryDone> library(raw_library);
  FT_Face raw_face = nullptr;
  if (FT_New_Memory_Face(library.get(), bytes.data(), FT_Long(bytes.size()), 0, &raw_face))
    return fail("reading font preview");
  std::unique_ptr<FT_FaceRec_, FaceDone> face(raw_face);
  resource::ResourceImage image{font_sample_width, font_sample_height, {}};
  image.pixels.resize(std::size_t(image.width) * image.height * 4);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) std::copy(card, card + 4, image.pixels.begin() + i);
  for (const SampleLine& line : sample_lines) draw_line(face.get(), line, image);
  return image;
}

}  // namespace zub::preview
