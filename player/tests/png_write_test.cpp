// The screenshot's PNG, compressed in pieces on several threads: it decodes to the
// pixels given at any size, its chunks and zlib check are right (a strict reader
// refuses a wrong one), and the bytes do not depend on the number of threads.
#include "png_write.hpp"

#include <stb/stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zub::player::testing {
namespace {
namespace fs = std::filesystem;

enum class Kind { Noise, Gradient, Flat, Stripes };

std::vector<std::uint8_t> picture(Kind kind, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
  std::mt19937 rng(w * 131 + h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (std::uint32_t c = 0; c < 4; ++c) {
        std::uint8_t v = 0;
        switch (kind) {
          case Kind::Noise: v = static_cast<std::uint8_t>(rng()); break;
          case Kind::Gradient: v = static_cast<std::uint8_t>(x * (c + 1) + y * 3); break;
          case Kind::Flat: v = c == 3 ? 255 : 90; break;
          case Kind::Stripes: v = static_cast<std::uint8_t>(((x / 3 + y / 5) % 2) ? 250 - c : 10 + c); break;
        }
        px[(std::size_t{y} * w + x) * 4 + c] = v;
      }
  return px;
}

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Walks the chunks, checking each one's CRC, and inflates the IDAT stream with zlib,
// which checks its adler32 too. The filtered bytes; empty where anything is wrong.
std::vector<std::uint8_t> inflate_strictly(const std::vector<std::uint8_t>& png, std::string& why) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0) return why = "no signature", std::vector<std::uint8_t>{};
  std::vector<std::uint8_t> stream;
  std::vector<std::string> types;
  for (std::size_t at = 8; at < png.size();) {
    if (png.size() - at < 12) return why = "a cut chunk", std::vector<std::uint8_t>{};
    const std::uint32_t len = be32(&png[at]);
    if (png.size() - at - 12 < len) return why = "a chunk past the end", std::vector<std::uint8_t>{};
    const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
    if (crc32(0, &png[at + 4], len + 4) != be32(&png[at + 8 + len])) return why = "a wrong CRC in " + type, std::vector<std::uint8_t>{};
    if (type == "IDAT") stream.insert(stream.end(), &png[at + 8], &png[at + 8 + len]);
    types.push_back(type);
    at += 12 + len;
  }
  if (types.empty() || types.front() != "IHDR" || types.back() != "IEND") return why = "misplaced chunks", std::vector<std::uint8_t>{};
  const std::uint32_t w = be32(&png[16]), h = be32(&png[20]);
  std::vector<std::uint8_t> out(std::size_t{h} * (std::size_t{w} * 4 + 1) + 1);
  uLongf got = out.size();
  if (int rc = uncompress(out.data(), &got, stream.data(), stream.size()); rc != Z_OK)
    return why = "zlib says " + std::to_string(rc), std::vector<std::uint8_t>{};
  out.resize(got);
  return out;
}

TEST(PngWrite, DecodesToThePixelsGivenWhateverTheThreads) {
  struct Row {
    std::uint32_t w, h;
    Kind kind;
  };
  // Odd sizes; rows shorter than a pixel's lead and longer than a piece; pictures of
  // one piece, of a piece and a bit, and of many, compressible or not.
  const Row rows[] = {
      {1, 1, Kind::Noise},      {1, 7, Kind::Gradient},   {7, 1, Kind::Stripes},     {3, 5, Kind::Flat},
      {33, 17, Kind::Noise},    {257, 129, Kind::Stripes}, {181, 181, Kind::Noise},   {40000, 1, Kind::Gradient},
      {1, 40000, Kind::Noise},  {641, 479, Kind::Gradient}, {1280, 720, Kind::Stripes}, {1280, 720, Kind::Flat},
      {999, 333, Kind::Noise},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.w << "x" << row.h << " kind " << static_cast<int>(row.kind));
    const auto px = picture(row.kind, row.w, row.h);
    const auto one = encode_png(px.data(), row.w, row.h, 1);
    ASSERT_FALSE(one.empty());
    for (unsigned threads : {2u, 3u, 8u, 16u, 0u}) EXPECT_EQ(encode_png(px.data(), row.w, row.h, threads), one) << threads;

    std::string why;
    const auto filtered = inflate_strictly(one, why);
    ASSERT_EQ(filtered.size(), std::size_t{row.h} * (std::size_t{row.w} * 4 + 1)) << why;

    int w = 0, h = 0, comp = 0;
    unsigned char* back = stbi_load_from_memory(one.data(), static_cast<int>(one.size()), &w, &h, &comp, 4);
    ASSERT_NE(back, nullptr) << stbi_failure_reason();
    EXPECT_EQ(comp, 4);
    ASSERT_EQ(w, static_cast<int>(row.w));
    ASSERT_EQ(h, static_cast<int>(row.h));
    EXPECT_EQ(std::memcmp(back, px.data(), px.size()), 0);
    stbi_image_free(back);
  }
}


// Each row's filter is the one whose bytes, read as signed, sum to the least, the
// earlier one on a tie, however early the trials that cannot win are given up: rows
// of one span and a byte, of exact spans, and ties of zero sums (flat, repeated rows).
TEST(PngWrite, EachRowTakesTheFirstFilterOfTheLeastSum) {
  struct Row {
    std::uint32_t w, h;
    Kind kind;
  };
  const Row rows[] = {{1, 3, Kind::Gradient}, {256, 9, Kind::Flat},     {257, 9, Kind::Stripes}, {300, 40, Kind::Gradient},
                      {512, 6, Kind::Noise},  {1280, 20, Kind::Stripes}, {700, 30, Kind::Flat}};
  auto paeth = [](int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.w << "x" << row.h << " kind " << static_cast<int>(row.kind));
    auto px = picture(row.kind, row.w, row.h);
    // A row repeating the one above: "up" sums to zero as "sub" may.
    if (row.h > 2) std::memcpy(&px[row.w * 4 * 2], &px[row.w * 4], row.w * 4);
    std::string why;
    const auto filtered = inflate_strictly(encode_png(px.data(), row.w, row.h, 3), why);
    const std::size_t stride = std::size_t{row.w} * 4;
    ASSERT_EQ(filtered.size(), row.h * (stride + 1)) << why;
    for (std::uint32_t y = 0; y < row.h; ++y) {
      const std::uint8_t* r = &px[y * stride];
      auto at = [&](std::size_t i, std::size_t back, std::size_t rows_up) -> int {
        if (i < back || y < rows_up) return 0;
        return r[i - back - rows_up * stride];
      };
      std::uint64_t sums[5] = {};
      for (std::size_t i = 0; i < stride; ++i) {
        const int a = at(i, 4, 0), b = at(i, 0, 1), c = at(i, 4, 1);
        const int predicted[5] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
        for (int f = 0; f < 5; ++f) sums[f] += std::abs(static_cast<std::int8_t>(r[i] - predicted[f]));
      }
      const int want = static_cast<int>(std::min_element(sums, sums + 5) - sums);
      EXPECT_EQ(filtered[y * (stride + 1)], want) << "row " << y;
    }
  }
}

}  // namespace
}  // namespace zub::player::testing
