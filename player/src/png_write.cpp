#include "png_write.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <thread>

#include "zub/core/thread.hpp"

namespace zub::player {

namespace {

constexpr int kLevel = 6;
// Filtered bytes compressed as one piece. Fixed, so that the file does not depend on
// the machine; small enough that a 720p picture keeps sixteen threads busy.
constexpr std::size_t kPiece = std::size_t{128} << 10;
// The most a deflate stream looks back: what each piece is primed with.
constexpr std::size_t kWindow = std::size_t{32} << 10;
constexpr std::uint32_t kRowsPerBand = 16;

// Runs work(i) for i in [0, count) on up to `threads` threads, this one among them.
template <class Work>
void side_by_side(std::size_t count, unsigned threads, const Work& work) {
  std::vector<std::function<void()>> tasks;
  tasks.reserve(count);
  for (std::size_t i = 0; i < count; ++i) tasks.emplace_back([&work, i] { work(i); });
  core::run_side_by_side(tasks, threads - 1);
}

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The bytes [from, to) of one row filtered with `filter` into out[from, to); `up` is
// the row above (zeros for the first). The first pixel, which has none to its left, is
// done apart, so that the loops over the rest have no test in them.
void filter_span(int filter, const std::uint8_t* row, const std::uint8_t* up, std::size_t from, std::size_t to,
                 std::uint8_t* out) {
  constexpr std::size_t bpp = 4;
  const std::size_t lead = std::clamp(bpp, from, to);
  switch (filter) {
    case 0: std::memcpy(out + from, row + from, to - from); break;
    case 1:
      for (std::size_t i = from; i < lead; ++i) out[i] = row[i];
      for (std::size_t i = lead; i < to; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
      break;
    case 2:
      for (std::size_t i = from; i < to; ++i) out[i] = static_cast<std::uint8_t>(row[i] - up[i]);
      break;
    case 3:
      for (std::size_t i = from; i < lead; ++i) out[i] = static_cast<std::uint8_t>(row[i] - up[i] / 2);
      for (std::size_t i = lead; i < to; ++i) out[i] = static_cast<std::uint8_t>(row[i] - (row[i - bpp] + up[i]) / 2);
      break;
    default:
      for (std::size_t i = from; i < lead; ++i) out[i] = static_cast<std::uint8_t>(row[i] - up[i]);
      for (std::size_t i = lead; i < to; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - paeth(row[i - bpp], up[i], up[i - bpp]));
      break;
  }
}

// The usual choice: the filter whose bytes, read as signed, sum to the least.
std::uint32_t cost(const std::uint8_t* bytes, std::size_t n) {
  std::uint32_t sum = 0;  // n is a span's, far below 2^24
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<std::uint32_t>(std::abs(static_cast<std::int8_t>(bytes[i])));
  return sum;
}

// A trial is made a span at a time and given up once its sum reaches the best one's:
// the rest can only add to it, and a tie keeps the earlier filter. Most rows of a
// rendered picture are settled by the first filters' runs of near zeros.
constexpr std::size_t kSpan = 1024;

void filter_rows(const std::uint8_t* rgba, std::size_t stride, std::uint32_t first, std::uint32_t end,
                 std::uint8_t* filtered, std::vector<std::uint8_t>& trial, std::vector<std::uint8_t>& kept,
                 const std::vector<std::uint8_t>& zeros) {
  for (std::uint32_t y = first; y < end; ++y) {
    const std::uint8_t* row = rgba + std::size_t{y} * stride;
    const std::uint8_t* up = y ? row - stride : zeros.data();
    std::uint8_t* out = filtered + std::size_t{y} * (stride + 1);
    int best = 0;
    std::uint64_t best_cost = std::numeric_limits<std::uint64_t>::max();
    for (int f = 0; f < 5; ++f) {
      std::uint64_t sum = 0;
      std::size_t at = 0;
      for (; at < stride && sum < best_cost; at += kSpan) {
        const std::size_t to = std::min(stride, at + kSpan);
        filter_span(f, row, up, at, to, trial.data());
        sum += cost(trial.data() + at, to - at);
      }
      if (at >= stride && sum < best_cost) {
        best = f, best_cost = sum;
        trial.swap(kept);
      }
    }
    out[0] = static_cast<std::uint8_t>(best);
    std::memcpy(out + 1, kept.data(), stride);
  }
}

struct Piece {
  std::vector<std::uint8_t> out;
  uLong adler = 1;
  bool failed = false;
};

// Raw deflate of data[at, at + n), primed with the window before it; the last piece
// ends the stream, the others end on a byte boundary so that they follow one another.
void compress_piece(const std::uint8_t* data, std::size_t at, std::size_t n, bool last, Piece& piece) {
  z_stream z{};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    piece.failed = true;
    return;
  }
  const std::size_t primed = std::min(at, kWindow);
  if (primed && deflateSetDictionary(&z, data + at - primed, static_cast<uInt>(primed)) != Z_OK) piece.failed = true;
  try {
    piece.out.resize(deflateBound(&z, static_cast<uLong>(n)) + 16);
  } catch (const std::bad_alloc&) {
    piece.failed = true;
  }
  if (piece.failed) {
    deflateEnd(&z);
    return;
  }
  z.next_in = const_cast<Bytef*>(data + at);
  z.avail_in = static_cast<uInt>(n);
  std::size_t have = 0;
  for (;;) {
    z.next_out = piece.out.data() + have;
    z.avail_out = static_cast<uInt>(piece.out.size() - have);
    const int got = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    have = piece.out.size() - z.avail_out;
    if (got == Z_STREAM_END || (!last && got == Z_OK && z.avail_out != 0)) break;
    if (got != Z_OK && got != Z_BUF_ERROR) {
      piece.failed = true;
      break;
    }
    try {
      piece.out.resize(piece.out.size() * 2);
    } catch (const std::bad_alloc&) {
      piece.failed = true;
      break;
    }
  }
  deflateEnd(&z);
  piece.out.resize(have);
  piece.adler = adler32(1, data + at, static_cast<uInt>(n));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  out.insert(out.end(), b, b + 4);
}

// A chunk of its type and data, each part given in turn.
void put_chunk(std::vector<std::uint8_t>& out, const char* type, std::initializer_list<std::span<const std::uint8_t>> parts) {
  std::size_t len = 0;
  for (auto part : parts) len += part.size();
  put32(out, static_cast<std::uint32_t>(len));
  const std::size_t from = out.size();
  out.insert(out.end(), type, type + 4);
  for (auto part : parts) out.insert(out.end(), part.begin(), part.end());
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + from, static_cast<uInt>(out.size() - from))));
}

}  // namespace

std::vector<std::uint8_t> encode_png(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                                     unsigned threads) {
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  const std::size_t stride = std::size_t{width} * 4;
  if (height != 0 && stride + 1 > std::numeric_limits<std::size_t>::max() / height) return {};
  const std::size_t size = (stride + 1) * height;
  try {
    std::vector<std::uint8_t> filtered(size);
    const std::vector<std::uint8_t> zeros(stride);
    const std::size_t bands = (std::size_t{height} + kRowsPerBand - 1) / kRowsPerBand;
    const std::size_t count = std::max<std::size_t>(1, (size + kPiece - 1) / kPiece);
    std::vector<Piece> pieces(count);
    // One pass: the bands first, then the pieces, each taken by the next thread free. A
    // piece waits only for the bands its bytes and its window lie in, which threads took
    // before it and filter without waiting.
    const auto done = std::make_unique<std::atomic<bool>[]>(bands);
    std::atomic<bool> failed{false};
    side_by_side(bands + count, threads, [&](std::size_t task) {
      if (task < bands) {
        try {
          std::vector<std::uint8_t> trial(stride), kept(stride);
          const auto first = static_cast<std::uint32_t>(task * kRowsPerBand);
          filter_rows(rgba, stride, first, std::min(height, first + kRowsPerBand), filtered.data(), trial, kept, zeros);
        } catch (const std::bad_alloc&) {
          failed = true;
        }
        done[task].store(true, std::memory_order_release);
        done[task].notify_all();
        return;
      }
      const std::size_t i = task - bands, at = i * kPiece, n = std::min(kPiece, size - at);
      if (const std::size_t from = at - std::min(at, kWindow); at + n > from) {
        const std::size_t row_bytes = stride + 1;
        for (std::size_t b = from / row_bytes / kRowsPerBand; b <= (at + n - 1) / row_bytes / kRowsPerBand; ++b)
          while (!done[b].load(std::memory_order_acquire)) done[b].wait(false, std::memory_order_acquire);
      }
      if (failed.load(std::memory_order_relaxed)) return;
      compress_piece(filtered.data(), at, n, i + 1 == count, pieces[i]);
    });
    if (failed) return {};

    // The zlib stream: its header, the pieces one after another, the check of all bytes.
    uLong adler = 1;
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (pieces[i].failed) return {};
      adler = adler32_combine(adler, pieces[i].adler, static_cast<z_off_t>(std::min(kPiece, size - i * kPiece)));
      total += pieces[i].out.size();
    }
    const std::uint8_t cmf = 0x78, level_bits = kLevel < 2 ? 0 : kLevel < 6 ? 1 : kLevel == 6 ? 2 : 3;
    unsigned header = (cmf << 8) | (level_bits << 6);
    header += 31 - header % 31;
    const std::array<std::uint8_t, 2> head = {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
    const std::array<std::uint8_t, 4> check = {static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
                                               static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};

    std::vector<std::uint8_t> png;
    png.reserve(total + 64 + 12 * count);
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.insert(png.end(), signature, signature + 8);
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, the five filters, not interlaced
    put_chunk(png, "IHDR", {ihdr});
    // A chunk per piece, the header in the first and the check in the last.
    for (std::size_t i = 0; i < count; ++i)
      put_chunk(png, "IDAT",
                {i == 0 ? std::span<const std::uint8_t>(head) : std::span<const std::uint8_t>(), pieces[i].out,
                 i + 1 == count ? std::span<const std::uint8_t>(check) : std::span<const std::uint8_t>()});
    put_chunk(png, "IEND", {});
    return png;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace zub::player
