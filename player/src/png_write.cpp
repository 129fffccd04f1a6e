#include "png_write.hpp"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>

// The compression stb_image_write's PNG writer uses, exported by the library.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);

namespace zub::player {

namespace {

std::uint8_t paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// Row `y` under `filter` (0 none, 1 sub, 2 up, 3 average, 4 Paeth) into `out`. The top
// row has no row above: up is none there, and average and Paeth read only the left.
void filter_row(const std::uint8_t* pixels, std::size_t stride, int width, int y, int n, int filter,
                std::uint8_t* out) {
  static constexpr int mapping[] = {0, 1, 2, 3, 4};
  static constexpr int first_map[] = {0, 1, 0, 5, 6};
  const int type = (y != 0 ? mapping : first_map)[filter];
  const std::uint8_t* z = pixels + stride * static_cast<std::size_t>(y);
  const std::ptrdiff_t up = static_cast<std::ptrdiff_t>(stride);
  const int bytes = width * n;
  if (type == 0) {
    std::memcpy(out, z, static_cast<std::size_t>(bytes));
    return;
  }
  for (int i = 0; i < n; ++i) {
    switch (type) {
      case 1: out[i] = z[i]; break;
      case 2: out[i] = static_cast<std::uint8_t>(z[i] - z[i - up]); break;
      case 3: out[i] = static_cast<std::uint8_t>(z[i] - (z[i - up] >> 1)); break;
      case 4: out[i] = static_cast<std::uint8_t>(z[i] - paeth(0, z[i - up], 0)); break;
      default: out[i] = z[i]; break;
    }
  }
  switch (type) {
    case 1: for (int i = n; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(z[i] - z[i - n]); break;
    case 2: for (int i = n; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(z[i] - z[i - up]); break;
    case 3: for (int i = n; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(z[i] - ((z[i - n] + z[i - up]) >> 1)); break;
    case 4:
      for (int i = n; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(z[i] - paeth(z[i - n], z[i - up], z[i - up - n]));
      break;
    case 5: for (int i = n; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(z[i] - (z[i - n] >> 1)); break;
    case 6: for (int i = n; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(z[i] - paeth(z[i - n], 0, 0)); break;
  }
}

// The filter byte and row of `y`, as stb chooses it: the forced filter, else the one
// whose bytes, read as signed, sum to the least in size (the first of equals).
void encode_row(const std::uint8_t* pixels, std::size_t stride, int width, int y, int n, int forced,
                std::uint8_t* line, std::uint8_t* out) {
  const int bytes = width * n;
  int chosen = forced;
  if (forced < 0) {
    int best = 0x7fffffff;
    for (int filter = 0; filter < 5; ++filter) {
      filter_row(pixels, stride, width, y, n, filter, line);
      int estimate = 0;
      for (int i = 0; i < bytes; ++i) estimate += std::abs(static_cast<int>(static_cast<signed char>(line[i])));
      if (estimate < best) {
        best = estimate;
        chosen = filter;
      }
    }
  }
  out[0] = static_cast<std::uint8_t>(chosen);
  filter_row(pixels, stride, width, y, n, chosen, out + 1);
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = ~0u;
  for (std::size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ table[(data[i] ^ crc) & 0xFF];
  return ~crc;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk: length, tag, data and the CRC of tag and data.
void put_chunk(std::vector<std::uint8_t>& out, const char* tag, const std::uint8_t* data, std::size_t size) {
  put32(out, static_cast<std::uint32_t>(size));
  const std::size_t from = out.size();
  out.insert(out.end(), tag, tag + 4);
  if (size) out.insert(out.end(), data, data + size);
  put32(out, crc32(out.data() + from, size + 4));
}

}  // namespace

std::vector<std::uint8_t> encode_png(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, int comp) {
  if (comp < 1 || comp > 4) return {};
  const int w = static_cast<int>(width), h = static_cast<int>(height), n = comp;
  const std::size_t stride = static_cast<std::size_t>(w) * static_cast<std::size_t>(n);
  const std::size_t row = stride + 1;
  const int forced = stbi_write_force_png_filter >= 5 ? -1 : stbi_write_force_png_filter;
  std::unique_ptr<std::uint8_t[]> filtered(new (std::nothrow) std::uint8_t[row * height]);
  if (!filtered) return {};

  // Rows in blocks, a block to a thread; a thread that cannot start leaves its rows to
  // this one.
  auto rows = [&](int from, int to) {
    std::unique_ptr<std::uint8_t[]> line(new std::uint8_t[std::max<std::size_t>(stride, 1)]);
    for (int y = from; y < to; ++y)
      encode_row(pixels, stride, w, y, n, forced, line.get(), filtered.get() + row * static_cast<std::size_t>(y));
  };
  constexpr int rows_a_thread = 64;
  const int threads = std::clamp(h / rows_a_thread, 1, static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency()))));
  {
    std::vector<std::jthread> helpers;
    for (int t = 1; t < threads; ++t) {
      const int from = static_cast<int>(static_cast<long long>(h) * t / threads);
      const int to = static_cast<int>(static_cast<long long>(h) * (t + 1) / threads);
      try {
        helpers.emplace_back(rows, from, to);
      } catch (const std::system_error&) {
        rows(from, to);
      }
    }
    rows(0, static_cast<int>(static_cast<long long>(h) / threads));
  }

  int zlen = 0;
  unsigned char* zlib = stbi_zlib_compress(filtered.get(), static_cast<int>(row * height), &zlen,
                                           stbi_write_png_compression_level);
  filtered.reset();
  if (!zlib) return {};
  std::vector<std::uint8_t> out;
  out.reserve(8 + 12 + 13 + 12 + static_cast<std::size_t>(zlen) + 12);
  static constexpr std::uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  out.insert(out.end(), signature, signature + 8);
  static constexpr std::uint8_t colour_type[5] = {0, 0, 4, 2, 6};
  std::vector<std::uint8_t> header;
  put32(header, width);
  put32(header, height);
  header.insert(header.end(), {8, colour_type[n], 0, 0, 0});
  put_chunk(out, "IHDR", header.data(), header.size());
  put_chunk(out, "IDAT", zlib, static_cast<std::size_t>(zlen));
  std::free(zlib);
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

Result<void> write_png(const std::string& path, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                       int comp) {
  std::vector<std::uint8_t> png = encode_png(pixels, width, height, comp);
  if (png.empty()) return fail("could not write {}", path);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return fail("could not write {}", path);
  // As stb's own writer: a file that opened counts as written.
  std::fwrite(png.data(), 1, png.size(), file);
  std::fclose(file);
  return {};
}

}  // namespace zub::player
