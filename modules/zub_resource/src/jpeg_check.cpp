#include "zub/resource/jpeg_check.hpp"

#include <cstddef>

namespace zub::resource {

namespace {

// Reads as stb_image reads memory: zeros past the end, never moving past it.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  bool at_end() const { return at >= bytes.size(); }
  int get8() { return at < bytes.size() ? bytes[at++] : 0; }
  int get16() {
    int high = get8();
    return high << 8 | get8();
  }
  void skip(long count) { at = count < 0 ? bytes.size() : at + std::min<std::size_t>(std::size_t(count), bytes.size() - at); }
};

bool is_restart(int m) { return m >= 0xD0 && m <= 0xD7; }

}  // namespace

Result<void> check_jpeg_huffman_tables(std::span<const std::uint8_t> bytes) {
  Reader s{bytes};
  // stb_image takes data for a JPEG when it starts with 0xFF bytes and then 0xD8.
  if (s.get8() != 0xFF) return {};
  int m = 0;
  while ((m = s.get8()) == 0xFF) {
  }
  if (m != 0xD8) return {};
  for (;;) {
    // The next marker: 0xFF, fill bytes, then a code. A stuffed 0x00 and a restart code
    // belong to entropy-coded data; stray bytes are passed over as stb_image does before
    // the frame header (after it stb_image stops on them, and going on costs nothing).
    while (!s.at_end() && s.bytes[s.at] != 0xFF) ++s.at;
    while (!s.at_end() && s.bytes[s.at] == 0xFF) ++s.at;
    if (s.at_end()) return {};
    m = s.get8();
    if (m == 0x00 || is_restart(m)) continue;
    if (m == 0xD9) return {};
    if (m == 0xC4) {
      // Tables one after another, read by their own counts as stb_image reads them.
      long left = long(s.get16()) - 2;
      while (left > 0) {
        int q = s.get8();
        if (q >> 4 > 1 || (q & 15) > 3) return {};  // stb_image refuses it before building
        int codes = 0;
        for (int i = 0; i < 16; ++i) codes += s.get8();
        if (codes > 256) return fail("JPEG Huffman table of {} codes (at most 256)", codes);
        s.skip(codes);
        left -= 17 + codes;
      }
      if (left != 0) return {};  // stb_image stops at this segment
      continue;
    }
    // Frame and scan headers, tables, restart interval, line count, application data and
    // comments are passed over by their length; stb_image stops at any other code.
    bool has_length = m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xDA || m == 0xDB || m == 0xDC || m == 0xDD ||
                      (m >= 0xE0 && m <= 0xEF) || m == 0xFE;
    if (!has_length) return {};
    long length = s.get16();
    if (length < 2) return {};
    s.skip(length - 2);
  }
}

}  // namespace zub::resource
