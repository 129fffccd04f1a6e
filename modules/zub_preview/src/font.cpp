// The sample picture of a font file: three lines of text on a dark card.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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

// Each glyph is drawn into `coverage`, a grey bitmap of the card's size: a glyph far
// larger than the card (a broken or hostile font) costs the card's area, not its own.
void draw_line(FT_Library library, FT_Face face, const SampleLine& line, resource::ResourceImage& image,
               std::vector<std::uint8_t>& coverage) {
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
      // The glyph's origin at the pen on the baseline; the bitmap's first row is the top.
      FT_Outline_Translate(&slot->outline, FT_Pos(whole) * 64 + FT_Pos(std::lround((pen - whole) * 64)),
                           FT_Pos(std::lround((double(image.height) - line.baseline) * 64)));
      // Only the pixels of the glyph's box on the card are cleared, drawn and laid on.
      FT_BBox box;
      FT_Outline_Get_CBox(&slot->outline, &box);
      const long w = long(image.width), h = long(image.height);
      const long x0 = std::clamp<long>(long(box.xMin >> 6), 0, w), x1 = std::clamp<long>(long((box.xMax + 63) >> 6), 0, w);
      const long y0 = std::clamp<long>(h - long((box.yMax + 63) >> 6), 0, h), y1 = std::clamp<long>(h - long(box.yMin >> 6), 0, h);
      if (x0 < x1 && y0 < y1) {
        for (long y = y0; y < y1; ++y) std::fill_n(coverage.begin() + y * w + x0, x1 - x0, std::uint8_t(0));
        FT_Bitmap target{};
        target.rows = image.height;
        target.width = image.width;
        target.pitch = int(image.width);
        target.buffer = coverage.data();
        target.num_grays = 256;
        target.pixel_mode = FT_PIXEL_MODE_GRAY;
        if (!FT_Outline_Get_Bitmap(library, &slot->outline, &target)) {
          for (long y = y0; y < y1; ++y)
            for (long x = x0; x < x1; ++x) {
              const std::uint8_t value = coverage[std::size_t(y * w + x)];
              if (!value) continue;
              const float a = value / 255.0f;
              std::uint8_t* out = &image.pixels[std::size_t(y * w + x) * 4];
              for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>(std::clamp(a * ink[c] + (1 - a) * out[c], 0.0f, 255.0f));
            }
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
  std::vector<std::uint8_t> coverage(std::size_t(image.width) * image.height);
  for (const SampleLine& line : sample_lines) draw_line(library.get(), face.get(), line, image, coverage);
  return image;
}

}  // namespace zub::preview
