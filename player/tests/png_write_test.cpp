// The screenshot's PNG writer against stb_image_write's own: the same bytes for every
// size, channel count, kind of picture and forced filter, the rows filtered on threads.
#include "png_write.hpp"

#include <stb/stb_image_write.h>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y, int n,
                                                int* out_len);

namespace {

enum class Picture { noise, gradient, flat, stripes };

std::vector<std::uint8_t> picture(Picture kind, std::uint32_t w, std::uint32_t h, int n) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * n);
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < n; ++c) {
        std::uint8_t v = 0;
        switch (kind) {
          case Picture::noise: seed = seed * 1664525u + 1013904223u; v = static_cast<std::uint8_t>(seed >> 24); break;
          case Picture::gradient: v = static_cast<std::uint8_t>(x * 3 + y * 5 + c * 40); break;
          case Picture::flat: v = static_cast<std::uint8_t>(90 + c); break;
          case Picture::stripes: v = static_cast<std::uint8_t>(((x / 4 + y / 3) % 2) ? 250 : 3); break;
        }
        px[(static_cast<std::size_t>(y) * w + x) * n + c] = v;
      }
  return px;
}

TEST(PngWrite, SameBytesAsStb) {
  struct Row {
    std::uint32_t w, h;
    int n;
    Picture kind;
    int forced;  // stb's forced filter, -1 for its choice per row
  };
  const Row rows[] = {
      {1, 1, 4, Picture::noise, -1},       {3, 2, 4, Picture::gradient, -1},   {1280, 720, 4, Picture::noise, -1},
      {640, 360, 4, Picture::gradient, -1}, {640, 361, 4, Picture::stripes, -1}, {200, 129, 3, Picture::noise, -1},
      {7, 1000, 1, Picture::gradient, -1},  {33, 517, 2, Picture::stripes, -1}, {64, 64, 4, Picture::flat, -1},
      {100, 300, 4, Picture::noise, 0},     {100, 300, 4, Picture::noise, 2},   {100, 300, 4, Picture::gradient, 3},
      {100, 300, 4, Picture::stripes, 4},   {100, 300, 4, Picture::gradient, 5},
  };
  const int forced_before = stbi_write_force_png_filter;
  for (const Row& r : rows) {
    const std::vector<std::uint8_t> px = picture(r.kind, r.w, r.h, r.n);
    stbi_write_force_png_filter = r.forced;
    int len = 0;
    unsigned char* theirs = stbi_write_png_to_mem(px.data(), 0, static_cast<int>(r.w), static_cast<int>(r.h), r.n, &len);
    ASSERT_NE(theirs, nullptr);
    const std::vector<std::uint8_t> expected(theirs, theirs + len);
    std::free(theirs);
    EXPECT_EQ(zub::player::encode_png(px.data(), r.w, r.h, r.n), expected)
        << r.w << "x" << r.h << "x" << r.n << " picture " << static_cast<int>(r.kind) << " filter " << r.forced;
  }
  stbi_write_force_png_filter = forced_before;
}

}  // namespace
