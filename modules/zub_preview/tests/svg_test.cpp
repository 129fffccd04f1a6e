// Decoding images for previews: SVG pictures rasterised, raster files decoded.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "zub/preview/previewers.hpp"

namespace zub::preview {
namespace {

// Feeds SVG and PNG bytes held in memory to preview_svg and checks the picture size, the RGBA
// bytes and the start of the error chain. The extension argument decides whether the bytes are
// read as SVG or as a raster image, so both kinds go through the same call. bytes_of copies
// nothing: the string behind the span must outlive the decoding, which is why the tests keep it in
// a named variable or the case table.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(ImagePreview, SvgSizes) {
  struct Case {
    std::string svg;
    std::uint32_t width, height;
  } cases[] = {
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="2"/>)", 4, 2},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 20"/>)", 10, 20},
      {R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", 256, 256},  // no size of its own
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="50000"/>)", svg_preview_side_limit,
       svg_preview_side_limit / 2},
  };
  for (const auto& c : cases) {
    auto image = preview_svg(bytes_of(c.svg), "svg");
    ASSERT_TRUE(image) << c.svg << ": " << image.error().chain();
    EXPECT_EQ(image->width, c.width) << c.svg;
    EXPECT_EQ(image->height, c.height) << c.svg;
    // Four bytes per pixel and no padding between rows: the 4 by 2 case gives 32 bytes.
    EXPECT_EQ(image->pixels.size(), std::size_t(c.width) * c.height * 4);
  }
}

TEST(ImagePreview, SvgPixelsAreStraightRgba) {
  // Left half opaque red, right half half-transparent blue.
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="1">
    <rect width="2" height="1" fill="#ff0000"/>
    <rect x="2" width="2" height="1" fill="#0000ff" fill-opacity="0.5"/></svg>)";
  auto image = preview_svg(bytes_of(svg), "svg");
  ASSERT_TRUE(image) << image.error().chain();
  const auto& px = image->pixels;
  EXPECT_EQ((std::array<int, 4>{px[0], px[1], px[2], px[3]}), (std::array<int, 4>{255, 0, 0, 255}));
  // The fourth pixel starts at byte 3 * 4 = 12, so 12 is its red, 14 its blue and 15 its alpha.
  // Premultiplied blue would be about 128 instead of 255. Half of 255 is 127.5, so the alpha may
  // round either way.
  EXPECT_EQ(px[12], 0);
  EXPECT_EQ(px[14], 255);  // not premultiplied
  EXPECT_NEAR(px[15], 128, 1);
}

TEST(ImagePreview, FailuresSayWhatWasRead) {
  struct Case {
    std::string bytes, extension, starts;
  } cases[] = {
      {"<svg", "svg", "reading SVG: "},
      {"<html/>", "svg", "reading SVG: "},
      {"not a picture", "png", "decoding image pic.svg"},
      // Only the lower-case extension means SVG: other names decode as raster images.
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)", "SVG", "decoding image pic.svg"},
  };
  for (const auto& c : cases) {
    auto image = preview_svg(bytes_of(c.bytes), c.extension, "pic.svg");
    ASSERT_FALSE(image) << c.bytes;
    // Only the beginning is compared, since the decoder's own words follow it.
    EXPECT_TRUE(image.error().chain().starts_with(c.starts)) << image.error().chain();
  }
}

TEST(ImagePreview, RasterFilesDecode) {
  std::ifstream in(std::filesystem::path(ZUB_TEST_DATA) / "red/hero.png", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string png = ss.str();
  auto image = preview_svg(bytes_of(png), "png");
  ASSERT_TRUE(image) << image.error().chain();
  EXPECT_GT(image->width, 0u);
}

}  // namespace
}  // namespace zub::preview
