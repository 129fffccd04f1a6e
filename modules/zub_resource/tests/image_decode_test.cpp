// Texture decoding: every supported format to the same RGBA pixels, and the
// refusals for broken or oversized files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>

#include "zub/resource/image_decode.hpp"

using namespace zub::resource;

namespace {

// 2 x 2: red, green / blue, white, all opaque.
const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

// Write callback for stb. It appends, because an encoder may hand over one image in several
// pieces; `context` is the vector being filled.
void collect(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// An unknown format name matches no branch and gives an empty vector, which the callers' later
// checks turn into a failure.
std::vector<uint8_t> encode(const char* format) {
  std::vector<uint8_t> out;
  std::string f = format;
  // The last argument is the row stride: 2 pixels of 4 bytes make 8.
  if (f == "png") stbi_write_png_to_func(collect, &out, 2, 2, 4, pixels.data(), 8);
  if (f == "bmp") stbi_write_bmp_to_func(collect, &out, 2, 2, 4, pixels.data());
  if (f == "tga") stbi_write_tga_to_func(collect, &out, 2, 2, 4, pixels.data());
  if (f == "jpeg") stbi_write_jpg_to_func(collect, &out, 2, 2, 4, pixels.data(), 100);
  if (f == "webp") {
    uint8_t* data = nullptr;
    // Lossless, so the decoded pixels can be compared exactly. The library allocates the output,
    // which is copied and then released with its own WebPFree.
    size_t size = WebPEncodeLosslessRGBA(pixels.data(), 2, 2, 8, &data);
    out.assign(data, data + size);
    WebPFree(data);
  }
  if (f == "tiff") {
    // One file per process: ctest runs the cases of this program side by side.
    auto file = std::filesystem::temp_directory_path() / ("zub_image_decode_test_" + std::to_string(::getpid()) + ".tiff");
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // RGB accounts for three of the four samples; this says the fourth is alpha that has not been
    // multiplied into the colours.
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    for (uint32_t row = 0; row < 2; ++row)
      TIFFWriteScanline(tiff, const_cast<uint8_t*>(pixels.data() + row * 8), row, 0);
    // Closing writes out the directory with the tags, so it has to come before the file is read
    // back.
    TIFFClose(tiff);
    std::ifstream in(file, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(file);
  }
  if (f == "gif") {
    // A 1 x 1 red GIF, as small as the format allows.
    out = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x00,
           0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02,
           0x02, 0x44, 0x01, 0x00, 0x3B};
  }
  return out;
}

// The TIFF (little-endian, as this machine writes it) with its width and length tags changed.
std::vector<uint8_t> tiff_declaring(std::vector<uint8_t> tiff, uint32_t width, uint32_t height) {
  auto u16 = [&](size_t at) { return uint32_t(tiff[at]) | uint32_t(tiff[at + 1]) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  // The TIFF header holds the offset of the first directory at byte 4. A directory is a 16-bit
  // count followed by entries of 12 bytes: tag, type, count and value.
  const size_t ifd = u32(4);
  for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
    const size_t entry = ifd + 2 + size_t{i} * 12;
    const uint32_t tag = u16(entry);
    if (tag != 256 && tag != 257) continue;
    const uint32_t value = tag == 256 ? width : height;
    // Type 3 is a 16-bit value kept in the first two bytes of the four-byte field, any other type
    // here is taken as 32-bit. 16384 is written as 00 40 00 00 either way, since the loop clears
    // unused bytes.
    const int bytes = u16(entry + 2) == 3 ? 2 : 4;
    for (int b = 0; b < 4; ++b) tiff[entry + 8 + b] = b < bytes ? uint8_t(value >> (8 * b)) : 0;
  }
  return tiff;
}

// 33 bytes: a lossless WebP header declaring 16384 x 16384 and no pixel data.
std::vector<uint8_t> webp_declaring_16384() {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 25, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 13, 0, 0, 0,
                              0x2f, 0xff, 0xff, 0xff, 0x0f};
  out.resize(33, 0);
  return out;
}

}  // namespace

TEST(DecodeImage, EveryFormatGivesRgbaRowsFromTheTop) {
  struct Row {
    const char* format;
    int tolerance;  // JPEG is lossy
  };
  // For JPEG each channel may be off by up to 60 of 255, which still tells the four colours apart;
  // the other formats must match exactly.
  for (Row row : {Row{"png", 0}, Row{"bmp", 0}, Row{"tga", 0}, Row{"webp", 0}, Row{"tiff", 0}, Row{"jpeg", 60}}) {
    SCOPED_TRACE(row.format);
    std::vector<uint8_t> bytes = encode(row.format);
    ASSERT_FALSE(bytes.empty());
    auto image = decode_image(bytes, row.format);
    ASSERT_TRUE(image) << image.error().chain();
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 2u);
    ASSERT_EQ(image->pixels.size(), pixels.size());
    // The order matters as much as the colours: an image given bottom row first would start with
    // blue, 0 0 255, instead of red.
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_NEAR(image->pixels[i], pixels[i], row.tolerance) << i;
  }
  // Checked apart from the others because this image is a single pixel, so only four bytes are
  // expected.
  auto gif = decode_image(encode("gif"), "red.gif");
  ASSERT_TRUE(gif) << gif.error().chain();
  EXPECT_EQ(gif->pixels, (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST(DecodeImage, BrokenFilesAreRefusedWithTheirName) {
  std::vector<uint8_t> png = encode("png");
  std::vector<uint8_t> webp = encode("webp");
  std::vector<uint8_t> tiff = encode("tiff");
  // IHDR width of the PNG raised to 100000: refused before any pixel is made.
  std::vector<uint8_t> huge = png;
  // PNG stores the width big-endian at bytes 16 to 19: 00 01 86 A0 is 100000. The chunk's checksum
  // is not updated, and the refusal must still be the one about size.
  huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x86, huge[19] = 0xA0;
  // 16384 x 16384 in the IHDR: 1 GiB of RGBA, refused by its declared size.
  std::vector<uint8_t> square = png;
  // Width at 16 and height at 20 both become 00 00 40 00, which is 16384. Each side is exactly at
  // the limit per side, so only the decoded size can refuse it: 16384 * 16384 * 4 bytes is 1024
  // MiB.
  for (size_t at : {16u, 20u}) square[at] = 0, square[at + 1] = 0, square[at + 2] = 0x40, square[at + 3] = 0;
  const char* too_big = "decoding image t.img: image is 16384x16384: 1024 MiB decoded, more than the 192 MiB limit";
  // The first Huffman table's code counts raised to 257 codes: stb_image would write past it.
  std::vector<uint8_t> jpeg = encode("jpeg");
  // FF C4 marks a Huffman table segment. Two bytes of length and one of table id follow, so the 16
  // code counts lie at offsets 5 to 20 from the marker.
  for (size_t at = 0; at + 21 < jpeg.size(); ++at)
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC4) {
      int codes = 0;
      for (size_t i = at + 5; i < at + 21; ++i) codes += jpeg[i];
      // Only the first count is raised, by what the sum lacks. With a first count of 0 and 12
      // codes in all it becomes 0 + 257 - 12 = 245, which still fits a byte.
      jpeg[at + 5] = uint8_t(jpeg[at + 5] + 257 - codes);
      break;
    }
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    // Only the beginning is compared, since what follows may be the decoding library's own
    // wording.
    const char* start;
  };
  const Row rows[] = {
      {"empty", {}, "decoding image t.img: "},
      {"not an image", {'h', 'e', 'l', 'l', 'o'}, "decoding image t.img: "},
      {"truncated png", {png.begin(), png.begin() + png.size() / 2}, "decoding image t.img: "},
      {"truncated webp", {webp.begin(), webp.begin() + 20}, "decoding image t.img: invalid WebP data"},
      {"truncated tiff", {tiff.begin(), tiff.begin() + 10}, "decoding image t.img: invalid TIFF data"},
      {"oversized png", huge, "decoding image t.img: image is 100000x2, more than 16384 pixels per side"},
      {"png of 16384 squared", square, too_big},
      {"webp of 16384 squared", webp_declaring_16384(), too_big},
      {"tiff of 16384 squared", tiff_declaring(tiff, 16384, 16384), too_big},
      {"jpeg of 257 codes in a table", jpeg, "decoding image t.img: JPEG Huffman table of 257 codes (at most 256)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto image = decode_image(row.bytes, "t.img");
    ASSERT_FALSE(image);
    // This compares pointers, not text: it picks the rows that were given `too_big` itself.
    if (row.start == too_big) {
      ASSERT_TRUE(declared_image_size(row.bytes));
      // The size comes from the header alone, so even the WebP without pixel data reports 2^30
      // bytes.
      EXPECT_EQ(declared_image_size(row.bytes)->rgba_bytes(), uint64_t{1} << 30);
    }
    EXPECT_TRUE(image.error().chain().starts_with(row.start)) << image.error().chain();
  }
}

TEST(DecodeImage, LargerThanTheCallerDrawsIsScaledWhereTheFormatCan) {
  // 4 x 2 of red, then scaled to at most 2 pixels a side: WebP decodes at 2 x 1,
  // the formats that cannot scale are refused.
  std::vector<uint8_t> red;
  for (int i = 0; i < 8; ++i) red.insert(red.end(), {255, 0, 0, 255});
  uint8_t* data = nullptr;
  size_t size = WebPEncodeLosslessRGBA(red.data(), 4, 2, 16, &data);
  std::vector<uint8_t> webp(data, data + size);
  WebPFree(data);
  // The third argument is the longest side the caller accepts. Both sides are halved, so 4 x 2
  // becomes 2 x 1 and keeps its shape.
  auto scaled = decode_image(webp, "wide.webp", 2);
  ASSERT_TRUE(scaled) << scaled.error().chain();
  EXPECT_EQ(scaled->width, 2u);
  EXPECT_EQ(scaled->height, 1u);
  EXPECT_EQ(scaled->pixels, (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255}));

  std::vector<uint8_t> png;
  stbi_write_png_to_func(collect, &png, 4, 2, 4, red.data(), 16);
  auto refused = decode_image(png, "wide.png", 2);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain(), "decoding image wide.png: image is 4x2, more than 2 pixels per side");

  // The longer side is brought to 4096 and the other follows: 100 / 4 = 25. A height of 1 would
  // become a quarter of a pixel and is held at 1, and 300 x 200 already fits and stays as it is.
  EXPECT_EQ(fitted_image_size({16384, 100}, 4096).width, 4096u);
  EXPECT_EQ(fitted_image_size({16384, 100}, 4096).height, 25u);
  EXPECT_EQ(fitted_image_size({16384, 1}, 4096).height, 1u) << "never below one pixel";
  EXPECT_EQ(fitted_image_size({300, 200}, 4096).width, 300u);
}
