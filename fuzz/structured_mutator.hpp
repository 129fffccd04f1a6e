#pragma once
// Mutations that keep a file's structure, for targets whose reader lies in a system
// library the engine gets no coverage from (sound, WebP and TIFF images, fonts). A
// plain mutation there mostly breaks a length or a checksum, and the library refuses
// the file at its first check; here one part of the file (a PNG or RIFF chunk, an
// MP4 box, a FLAC metadata block, a font table, a TIFF field) is mutated on its own
// and the file rebuilt around it with its lengths and checksums made right again, so
// the decoders' inputs stay well-formed enough to go deep. A plain mutation, repaired
// the same way, is tried now and then too.
//
//   extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* d, std::size_t n, std::size_t max, unsigned seed) {
//     return zub::fuzz::structured_mutate(d, n, max, seed);
//   }

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

// The engine's own mutation; absent from the replay programs, which never mutate.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size)
    __attribute__((weak));

namespace zub::fuzz {

namespace structured {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
inline std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
inline std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
inline void put_be32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (24 - 8 * i));
}
inline void put_le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline void put_le16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
inline void append_be32(Bytes& b, std::uint32_t v) {
  b.resize(b.size() + 4);
  put_be32(b.data() + b.size() - 4, v);
}
inline void append_le32(Bytes& b, std::uint32_t v) {
  b.resize(b.size() + 4);
  put_le32(b.data() + b.size() - 4, v);
}

// CRC-32 as PNG has it (reflected 0xEDB88320).
inline std::uint32_t png_crc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

// CRC-32 as Ogg has it (0x04C11DB7, not reflected, no final xor).
inline std::uint32_t ogg_crc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= std::uint32_t(p[i]) << 24;
    for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
  }
  return c;
}

// FLAC's frame checks: CRC-8 (0x07) over the header, CRC-16 (0x8005) over the frame.
inline std::uint8_t flac_crc8(const std::uint8_t* p, std::size_t n) {
  std::uint8_t c = 0;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = std::uint8_t((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
  }
  return c;
}
inline std::uint16_t flac_crc16(const std::uint8_t* p, std::size_t n) {
  std::uint16_t c = 0;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= std::uint16_t(p[i] << 8);
    for (int k = 0; k < 8; ++k) c = std::uint16_t((c & 0x8000) ? (c << 1) ^ 0x8005 : c << 1);
  }
  return c;
}

// One part of a file: [begin, end) is what may be mutated; `rebuild` puts the file
// back together around new content of that part.
struct Part {
  std::size_t begin = 0, end = 0;
};

// The engine's mutation of `in` (at most `max` bytes); without the engine, a byte flip.
inline Bytes mutate_bytes(Bytes in, std::size_t max, std::minstd_rand& rng) {
  const std::size_t size = in.size();
  in.resize(std::max<std::size_t>(max, 1));
  std::size_t n = size;
  if (LLVMFuzzerMutate) {
    n = LLVMFuzzerMutate(in.data(), size, in.size());
  } else if (size) {
    in[rng() % size] ^= std::uint8_t(1u << (rng() % 8));
  }
  in.resize(n);
  return in;
}

// ---- PNG: 8-byte signature, then chunks of length, type, data and CRC

inline bool is_png(const Bytes& f) { return f.size() >= 8 && std::memcmp(f.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }

inline std::vector<Part> png_chunks(const Bytes& f) {
  std::vector<Part> out;
  for (std::size_t at = 8; at + 12 <= f.size();) {
    const std::uint64_t len = be32(f.data() + at);
    if (at + 12 + len > f.size()) break;
    out.push_back({at + 8, std::size_t(at + 8 + len)});
    at += 12 + std::size_t(len);
  }
  return out;
}

inline void png_repair(Bytes& f) {
  for (const Part& c : png_chunks(f)) put_be32(f.data() + c.end, png_crc(f.data() + c.begin - 4, c.end - c.begin + 4));
}

inline Bytes png_rebuild(const Bytes& f, const Part& c, const Bytes& data) {
  Bytes out(f.begin(), f.begin() + std::ptrdiff_t(c.begin - 8));
  append_be32(out, std::uint32_t(data.size()));
  out.insert(out.end(), f.begin() + std::ptrdiff_t(c.begin - 4), f.begin() + std::ptrdiff_t(c.begin));
  out.insert(out.end(), data.begin(), data.end());
  append_be32(out, png_crc(out.data() + out.size() - data.size() - 4, data.size() + 4));
  out.insert(out.end(), f.begin() + std::ptrdiff_t(c.end + 4), f.end());
  return out;
}

// ---- RIFF (WAV, WebP): "RIFF", size, form type, then chunks of id, size, data, pad

inline bool is_riff(const Bytes& f) { return f.size() >= 12 && std::memcmp(f.data(), "RIFF", 4) == 0; }

inline std::vector<Part> riff_chunks(const Bytes& f) {
  std::vector<Part> out;
  for (std::size_t at = 12; at + 8 <= f.size();) {
    const std::uint64_t len = le32(f.data() + at + 4);
    if (at + 8 + len > f.size()) break;
    out.push_back({at + 8, std::size_t(at + 8 + len)});
    at += 8 + std::size_t(len) + (len & 1);
  }
  return out;
}

inline void riff_repair(Bytes& f) { put_le32(f.data() + 4, std::uint32_t(f.size() - 8)); }

inline Bytes riff_rebuild(const Bytes& f, const Part& c, const Bytes& data) {
  const std::size_t old_pad = (c.end - c.begin) & 1;
  Bytes out(f.begin(), f.begin() + std::ptrdiff_t(c.begin - 4));
  append_le32(out, std::uint32_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1) out.push_back(0);
  out.insert(out.end(), f.begin() + std::ptrdiff_t(std::min(f.size(), c.end + old_pad)), f.end());
  riff_repair(out);
  return out;
}

// ---- ISO base media (MP4, M4A): boxes of size, type and content, some holding boxes

inline bool is_container_box(const std::uint8_t* type) {
  static constexpr const char* containers[] = {"moov", "trak", "mdia", "minf", "stbl", "udta",
                                               "edts", "dinf", "mvex", "moof", "traf"};
  for (const char* c : containers)
    if (std::memcmp(type, c, 4) == 0) return true;
  return false;
}

inline bool is_mp4(const Bytes& f) { return f.size() >= 12 && std::memcmp(f.data() + 4, "ftyp", 4) == 0; }

struct Box {
  std::size_t start = 0;  // its size field
  Part content;
  std::vector<std::size_t> parents;  // the size fields of the boxes around it
};

inline void mp4_boxes(const Bytes& f, std::size_t from, std::size_t to, std::vector<std::size_t> parents,
                      std::vector<Box>& out, int depth = 0) {
  for (std::size_t at = from; at + 8 <= to && out.size() < 4096;) {
    const std::uint32_t size = be32(f.data() + at);
    if (size < 8 || at + size > to) break;  // large and to-the-end boxes are left as they are
    Box b{at, {at + 8, at + size}, parents};
    out.push_back(b);
    if (is_container_box(f.data() + at + 4) && depth < 8) {
      auto inner = parents;
      inner.push_back(at);
      mp4_boxes(f, at + 8, at + size, inner, out, depth + 1);
    }
    at += size;
  }
}

inline Bytes mp4_rebuild(const Bytes& f, const Box& b, const Bytes& data) {
  const std::int64_t grow = std::int64_t(data.size()) - std::int64_t(b.content.end - b.content.begin);
  Bytes out(f.begin(), f.begin() + std::ptrdiff_t(b.content.begin));
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), f.begin() + std::ptrdiff_t(b.content.end), f.end());
  put_be32(out.data() + b.start, std::uint32_t(8 + data.size()));
  for (std::size_t p : b.parents) put_be32(out.data() + p, std::uint32_t(std::int64_t(be32(out.data() + p)) + grow));
  return out;
}

// ---- Ogg: pages with their own CRC

inline bool is_ogg(const Bytes& f) { return f.size() >= 27 && std::memcmp(f.data(), "OggS", 4) == 0; }

// Each whole page's CRC made right again; the page bodies, as parts.
inline std::vector<Part> ogg_pages(Bytes& f, bool repair) {
  std::vector<Part> out;
  for (std::size_t at = 0; at + 27 <= f.size() && std::memcmp(f.data() + at, "OggS", 4) == 0;) {
    const std::size_t segments = f[at + 26];
    if (at + 27 + segments > f.size()) break;
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += f[at + 27 + i];
    const std::size_t end = at + 27 + segments + body;
    if (end > f.size()) break;
    if (repair) {
      put_le32(f.data() + at + 22, 0);
      put_le32(f.data() + at + 22, ogg_crc(f.data() + at, end - at));
    }
    out.push_back({at + 27 + segments, end});
    at = end;
  }
  return out;
}

// ---- FLAC: "fLaC", metadata blocks, then frames with CRCs

inline bool is_flac(const Bytes& f) { return f.size() >= 8 && std::memcmp(f.data(), "fLaC", 4) == 0; }

inline std::vector<Part> flac_blocks(const Bytes& f, std::size_t& frames) {
  std::vector<Part> out;
  std::size_t at = 4;
  while (at + 4 <= f.size()) {
    const std::size_t len = std::size_t(f[at + 1]) << 16 | std::size_t(f[at + 2]) << 8 | f[at + 3];
    if (at + 4 + len > f.size()) break;
    out.push_back({at + 4, at + 4 + len});
    const bool last = f[at] & 0x80;
    at += 4 + len;
    if (last) break;
  }
  frames = at;
  return out;
}

inline Bytes flac_rebuild(const Bytes& f, const Part& b, const Bytes& data) {
  Bytes out(f.begin(), f.begin() + std::ptrdiff_t(b.begin));
  const std::size_t len = std::min<std::size_t>(data.size(), 0xFFFFFF);
  out[b.begin - 3] = std::uint8_t(len >> 16);
  out[b.begin - 2] = std::uint8_t(len >> 8);
  out[b.begin - 1] = std::uint8_t(len);
  out.insert(out.end(), data.begin(), data.begin() + std::ptrdiff_t(len));
  out.insert(out.end(), f.begin() + std::ptrdiff_t(b.end), f.end());
  return out;
}

// The length of a frame header from its sync on, without the CRC-8; 0 when it is not one.
inline std::size_t flac_header_length(const Bytes& f, std::size_t at) {
  if (at + 6 > f.size()) return 0;
  std::size_t n = 4;
  // The frame or sample number, UTF-8 coded.
  const std::uint8_t lead = f[at + 4];
  std::size_t extra = 0;
  if (lead >= 0xC0) {
    for (std::uint8_t m = 0x40; lead & m && extra < 6; m >>= 1) ++extra;
  }
  n += 1 + extra;
  const std::uint8_t block = f[at + 2] >> 4, rate = f[at + 2] & 0x0F;
  n += block == 6 ? 1 : block == 7 ? 2 : 0;
  n += rate == 12 ? 1 : (rate == 13 || rate == 14) ? 2 : 0;
  return at + n < f.size() ? n : 0;
}

// Every frame between two syncs gets its header CRC-8 and frame CRC-16 again.
inline void flac_repair(Bytes& f, std::size_t frames) {
  std::vector<std::size_t> syncs;
  for (std::size_t i = frames; i + 1 < f.size(); ++i)
    if (f[i] == 0xFF && (f[i + 1] & 0xFE) == 0xF8) syncs.push_back(i);
  for (std::size_t k = 0; k < syncs.size(); ++k) {
    const std::size_t at = syncs[k], end = k + 1 < syncs.size() ? syncs[k + 1] : f.size();
    const std::size_t header = flac_header_length(f, at);
    if (!header || at + header + 3 > end) continue;
    f[at + header] = flac_crc8(f.data() + at, header);
    const std::uint16_t crc = flac_crc16(f.data() + at, end - at - 2);
    f[end - 2] = std::uint8_t(crc >> 8);
    f[end - 1] = std::uint8_t(crc);
  }
}

// ---- TrueType and OpenType: a table directory over tables

inline bool is_sfnt(const Bytes& f) {
  if (f.size() < 12) return false;
  const std::uint32_t v = be32(f.data());
  return v == 0x00010000u || v == 0x4F54544Fu || v == 0x74727565u;  // 1.0, "OTTO", "true"
}

struct Table {
  std::array<std::uint8_t, 4> tag{};
  Bytes data;
};

inline std::vector<Table> sfnt_tables(const Bytes& f) {
  std::vector<Table> out;
  const std::size_t count = be16(f.data() + 4);
  for (std::size_t i = 0; i < count && 12 + 16 * (i + 1) <= f.size(); ++i) {
    const std::uint8_t* r = f.data() + 12 + 16 * i;
    const std::uint64_t offset = be32(r + 8), length = be32(r + 12);
    if (offset + length > f.size()) continue;
    Table t;
    std::memcpy(t.tag.data(), r, 4);
    t.data.assign(f.begin() + std::ptrdiff_t(offset), f.begin() + std::ptrdiff_t(offset + length));
    out.push_back(std::move(t));
  }
  return out;
}

inline Bytes sfnt_build(std::uint32_t version, const std::vector<Table>& tables) {
  Bytes out;
  append_be32(out, version);
  const std::size_t n = tables.size();
  std::size_t power = 1, log = 0;
  while (power * 2 <= n) power *= 2, ++log;
  const std::uint16_t fields[4] = {std::uint16_t(n), std::uint16_t(power * 16), std::uint16_t(log),
                                   std::uint16_t(n * 16 - power * 16)};
  for (std::uint16_t v : fields) out.push_back(std::uint8_t(v >> 8)), out.push_back(std::uint8_t(v));
  std::size_t offset = 12 + 16 * n;
  for (const Table& t : tables) {
    out.insert(out.end(), t.tag.begin(), t.tag.end());
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < t.data.size(); i += 4) {
      std::uint8_t word[4] = {};
      std::memcpy(word, t.data.data() + i, std::min<std::size_t>(4, t.data.size() - i));
      sum += be32(word);
    }
    append_be32(out, sum);
    append_be32(out, std::uint32_t(offset));
    append_be32(out, std::uint32_t(t.data.size()));
    offset += (t.data.size() + 3) & ~std::size_t(3);
  }
  for (const Table& t : tables) {
    out.insert(out.end(), t.data.begin(), t.data.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

// ---- TIFF: an image file directory of 12-byte fields

inline bool is_tiff(const Bytes& f) {
  return f.size() >= 8 && (std::memcmp(f.data(), "II*\0", 4) == 0 || std::memcmp(f.data(), "MM\0*", 4) == 0);
}

// The fields of the first directory, little-endian files only (the seeds are).
inline std::vector<std::size_t> tiff_fields(const Bytes& f) {
  std::vector<std::size_t> out;
  if (f[0] != 'I') return out;
  const std::size_t ifd = le32(f.data() + 4);
  if (ifd + 2 > f.size()) return out;
  const std::size_t count = le16(f.data() + ifd);
  for (std::size_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= f.size(); ++i) out.push_back(ifd + 2 + 12 * i);
  return out;
}

// A field set to a value a decoder treats specially: compressions, photometrics,
// sample layouts, sizes.
inline void tiff_mutate_field(Bytes& f, std::size_t at, std::minstd_rand& rng) {
  static constexpr std::uint16_t tags[] = {256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 284,
                                           317, 320, 322, 323, 324, 325, 338, 339, 530, 532};
  static constexpr std::uint32_t values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 32, 64, 255, 256,
                                             32773, 32946, 34661, 34676, 34712, 65535, 65536, 0x7FFFFFFF, 0xFFFFFFFF};
  switch (rng() % 4) {
    case 0: put_le16(f.data() + at, tags[rng() % std::size(tags)]); break;
    case 1: put_le16(f.data() + at + 2, std::uint16_t(1 + rng() % 12)); break;
    case 2: put_le32(f.data() + at + 4, values[rng() % 6]); break;
    default: {
      const std::uint32_t v = values[rng() % std::size(values)];
      if (le16(f.data() + at + 2) == 3) put_le16(f.data() + at + 8, std::uint16_t(v));
      else put_le32(f.data() + at + 8, v);
    }
  }
}

}  // namespace structured

// One mutation of the file in `data` (`size` bytes, room for `max_size`); the new size.
inline std::size_t structured_mutate(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed) {
  using namespace structured;
  std::minstd_rand rng(seed);
  Bytes f(data, data + size);
  auto done = [&](const Bytes& out) {
    const std::size_t n = std::min(out.size(), max_size);
    std::memcpy(data, out.data(), n);
    return n;
  };
  // A part's content mutated on its own, with room for what the rest of the file leaves.
  auto mutate_part = [&](const Part& p) {
    const std::size_t rest = size - (p.end - p.begin);
    const std::size_t room = max_size > rest + 16 ? max_size - rest - 16 : p.end - p.begin;
    return mutate_bytes(Bytes(f.begin() + std::ptrdiff_t(p.begin), f.begin() + std::ptrdiff_t(p.end)), room, rng);
  };
  const bool plain = rng() % 5 == 0;

  // Chunks in a row: one chunk mutated and the file rebuilt around it, or a plain
  // mutation with what can be repaired repaired.
  auto chunked = [&](auto is_format, auto chunks_of, auto repair, auto rebuild) {
    auto chunks = chunks_of(f);
    if (plain || chunks.empty()) {
      f = mutate_bytes(f, max_size, rng);
      if (is_format(f)) repair(f);
      return done(f);
    }
    const Part c = chunks[rng() % chunks.size()];
    return done(rebuild(f, c, mutate_part(c)));
  };
  if (is_png(f)) return chunked(is_png, png_chunks, png_repair, png_rebuild);
  if (is_riff(f)) return chunked(is_riff, riff_chunks, riff_repair, riff_rebuild);
  if (is_mp4(f)) {
    std::vector<Box> boxes;
    mp4_boxes(f, 0, f.size(), {}, boxes);
    std::erase_if(boxes, [&](const Box& b) { return is_container_box(f.data() + b.start + 4); });
    if (plain || boxes.empty()) return done(mutate_bytes(f, max_size, rng));
    const Box b = boxes[rng() % boxes.size()];
    return done(mp4_rebuild(f, b, mutate_part(b.content)));
  }
  if (is_ogg(f)) {
    // Page bodies in place (their segment tables keep the lengths), then every CRC.
    auto pages = ogg_pages(f, false);
    if (plain || pages.empty()) {
      f = mutate_bytes(f, max_size, rng);
    } else {
      const Part p = pages[rng() % pages.size()];
      Bytes body = mutate_part(p);
      body.resize(p.end - p.begin);
      std::copy(body.begin(), body.end(), f.begin() + std::ptrdiff_t(p.begin));
    }
    ogg_pages(f, true);
    return done(f);
  }
  if (is_flac(f)) {
    std::size_t frames = 0;
    auto blocks = flac_blocks(f, frames);
    if (!plain && !blocks.empty() && rng() % 2) {
      const Part b = blocks[rng() % blocks.size()];
      return done(flac_rebuild(f, b, mutate_part(b)));
    }
    // Frames in place, then their CRCs.
    if (frames < f.size()) {
      const Part all{frames, f.size()};
      Bytes tail = mutate_part(all);
      f.resize(frames);
      f.insert(f.end(), tail.begin(), tail.end());
    }
    flac_repair(f, frames);
    return done(f);
  }
  if (is_sfnt(f)) {
    auto tables = sfnt_tables(f);
    if (plain || tables.empty()) return done(mutate_bytes(f, max_size, rng));
    Table& t = tables[rng() % tables.size()];
    const std::size_t room = max_size > size ? max_size - size + t.data.size() : t.data.size();
    t.data = mutate_bytes(std::move(t.data), room, rng);
    return done(sfnt_build(be32(f.data()), tables));
  }
  if (is_tiff(f)) {
    auto fields = tiff_fields(f);
    if (plain || fields.empty()) return done(mutate_bytes(f, max_size, rng));
    tiff_mutate_field(f, fields[rng() % fields.size()], rng);
    return done(f);
  }
  return done(mutate_bytes(f, max_size, rng));
}

}  // namespace zub::fuzz
