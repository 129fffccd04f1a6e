// Our own tar reader, so that every header type is seen and named (a pax global
// header included), and the gzip stream under it.

#include <algorithm>
#include <charconv>
#include <cstring>

#include <zlib.h>

#include "zub/core/text.hpp"
#include "zub/torvel/package.hpp"

namespace zub::torvel {

namespace {

// Walks a tar archive front to back, straight from memory or through a gzip stream. The two
// archives hand out bytes on demand, may give fewer than asked, and report the end with 0, so
// TarReader loops over them to fill whole blocks. next() folds long-name and pax records into the
// entry they precede, and the caller may then take its content with read_content or leave it.
// remaining_ and padding_ carry what is still unread of the current entry from one call to the
// next, and next() skips that much before it looks for a header.
constexpr std::size_t kBlock = 512;
// GNU long names and pax headers are a few hundred bytes; more is not a package.
constexpr std::uint64_t kMaxRecordBytes = 1 << 20;
// Far above any limit of a package, and far from overflowing with its padding.
constexpr std::uint64_t kMaxEntryBytes = std::uint64_t{1} << 62;

// A field that fills its whole width has no NUL; find then gives npos and the full width is kept.
// The view points into the block, so it must be copied before the block is read over.
std::string_view field(const std::byte* block, std::size_t at, std::size_t size) {
  std::string_view f(reinterpret_cast<const char*>(block) + at, size);
  return f.substr(0, f.find('\0'));
}

Result<std::uint64_t> number(const std::byte* block, std::size_t at, std::size_t size, std::string_view what) {
  auto first = std::uint8_t(block[at]);
  if (first & 0x80) {
    // Base-256, as GNU tar writes sizes of 8 GiB and more; a negative value is refused.
    if (first & 0x40) return fail("damaged tar header: negative {}", what);
    std::uint64_t v = first & 0x3F;
    // For 8 GiB the twelve bytes are 0x80, six zeros, 0x02 and four zeros: v becomes 2 and is then
    // shifted by 8 bits four times, giving 2^33. The test comes before each shift, as a byte in
    // the top eight bits would be lost.
    for (std::size_t i = 1; i < size; ++i) {
      if (v >> 56) return fail("damaged tar header: {} out of range", what);
      v = (v << 8) | std::uint8_t(block[at + i]);
    }
    return v;
  }
  std::string_view text(reinterpret_cast<const char*>(block) + at, size);
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return 0;
  text = text.substr(b);
  // The explicit length 2 keeps the NUL in the set; from the plain literal only the space would be
  // taken.
  std::size_t e = text.find_first_of(std::string_view(" \0", 2));
  text = text.substr(0, e);
  if (text.empty()) return 0;
  std::uint64_t v = 0;
  // "0001750" gives 1000. Digits must run to the end of the text: "128" stops at the 8 and is
  // refused rather than read as octal 12.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 8);
  if (ec != std::errc{} || ptr != text.data() + text.size())
    return fail("damaged tar header: {} is not an octal number", what);
  return v;
}

// An all-zero block would fail here, with 0 stored against 256 from the eight spaces, so next()
// has to look for the end first.
Result<void> check_sum(const std::byte* block, std::uint64_t index) {
  auto stored = number(block, 148, 8, "checksum");
  if (!stored) return std::unexpected(stored.error());
  std::uint64_t unsigned_sum = 0;
  std::int64_t signed_sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    bool in_field = i >= 148 && i < 156;
    auto u = in_field ? std::uint8_t(' ') : std::uint8_t(block[i]);
    unsigned_sum += u;
    signed_sum += in_field ? ' ' : std::int8_t(block[i]);
  }
  // Some old writers summed signed bytes.
  if (*stored != unsigned_sum && std::int64_t(*stored) != signed_sum)
    return fail("damaged tar header: the checksum of entry {} does not match", index);
  return {};
}

// "len key=value\n" records; only path, linkpath and size are used.
struct Pax {
  std::optional<std::string> path;
  std::optional<std::string> link;
  std::optional<std::uint64_t> size;
};

Result<void> read_pax(std::string_view text, Pax& pax) {
  while (!text.empty()) {
    std::size_t space = text.find(' ');
    std::uint64_t len = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + std::min(space, text.size()), len);
    if (space == std::string_view::npos || ec != std::errc{} || ptr != text.data() + space || len <= space + 1 ||
        len > text.size() || text[len - 1] != '\n')
      return fail("damaged pax header");
    // len counts the whole record, its own digits included: in "12 path=a/b\n" space is 2, and the
    // 8 characters from 3 on are "path=a/b". Having refused len <= space + 1 keeps this
    // subtraction from wrapping.
    std::string_view record = text.substr(space + 1, len - space - 2);
    text.remove_prefix(len);
    std::size_t eq = record.find('=');
    if (eq == std::string_view::npos) return fail("damaged pax header");
    std::string_view key = record.substr(0, eq), value = record.substr(eq + 1);
    if (key == "path") pax.path = std::string(value);
    else if (key == "linkpath") pax.link = std::string(value);
    else if (key == "size") {
      std::uint64_t n = 0;
      auto [p, e] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (e != std::errc{} || p != value.data() + value.size() || value.empty())
        return fail("damaged pax header: size {} is not a number", value);
      pax.size = n;
    }
  }
  return {};
}

}  // namespace

Result<std::size_t> MemoryArchive::read(std::byte* out, std::size_t size) {
  std::size_t n = std::min(size, bytes_.size() - pos_);
  if (n) std::memcpy(out, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

struct GzipArchive::State {
  // zlib's internal state points back at this struct, so it must stay at one address; the heap
  // block behind state_ gives it that.
  z_stream z{};
  bool ready = false;
  bool ended = false;
  // Borrowed: the packed bytes must live as long as the archive is read.
  std::span<const std::byte> packed;
  std::size_t fed = 0;
};

GzipArchive::GzipArchive(std::span<const std::byte> packed) : state_(std::make_unique<State>()) {
  state_->packed = packed;
  // 16 + 15: a gzip wrapper around the largest window.
  state_->ready = inflateInit2(&state_->z, 16 + MAX_WBITS) == Z_OK;
}

GzipArchive::~GzipArchive() {
  if (state_->ready) inflateEnd(&state_->z);
}

Result<std::size_t> GzipArchive::read(std::byte* out, std::size_t size) {
  State& s = *state_;
  if (!s.ready) return fail("gzip: cannot start the decompressor");
  if (s.ended || size == 0) return 0;
  s.z.next_out = reinterpret_cast<Bytef*>(out);
  s.z.avail_out = uInt(std::min<std::size_t>(size, 1u << 30));
  while (s.z.avail_out > 0) {
    if (s.z.avail_in == 0 && s.fed < s.packed.size()) {
      std::size_t n = std::min<std::size_t>(s.packed.size() - s.fed, 1u << 30);
      s.z.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(s.packed.data() + s.fed));
      s.z.avail_in = uInt(n);
      s.fed += n;
    }
    int rc = inflate(&s.z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      // Whatever follows the first gzip member is not read.
      s.ended = true;
      break;
    }
    if (rc == Z_BUF_ERROR && s.z.avail_in == 0 && s.fed == s.packed.size()) return fail("gzip: the stream is truncated");
    if (rc != Z_OK && rc != Z_BUF_ERROR) return fail("gzip: {}", s.z.msg ? s.z.msg : "the stream is damaged");
    // The input has run out but there is output to give. It is returned now, and the next call
    // finds out whether the stream ended properly.
    if (std::size_t done = size - s.z.avail_out; done > 0 && s.z.avail_in == 0 && s.fed == s.packed.size()) break;
    if (size - s.z.avail_out >= kBlock) break;
  }
  return size - s.z.avail_out;
}

std::string kind_of_entry(char type) {
  switch (type) {
    case '0':
    case '\0': return "Regular";
    case '1': return "Link";
    case '2': return "Symlink";
    case '3': return "Char";
    case '4': return "Block";
    case '5': return "Directory";
    case '6': return "Fifo";
    case '7': return "Continuous";
    case 'x': return "XHeader";
    case 'g': return "XGlobalHeader";
    case 'L': return "GNULongName";
    case 'K': return "GNULongLink";
    case 'S': return "GNUSparse";
    default: return fmt::format("Other({})", int(std::uint8_t(type)));
  }
}

Result<bool> TarReader::read_block(std::byte* block) {
  std::size_t got = 0;
  while (got < kBlock) {
    auto n = source_.read(block + got, kBlock - got);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    got += *n;
  }
  // Only an end that falls between blocks counts as a normal end; anything from 1 to 511 bytes is
  // a cut-off archive.
  if (got == 0) return false;
  if (got < kBlock) return fail("the archive is truncated");
  return true;
}

// A source can only go forward, so skipping means reading, and a compressed entry is still
// inflated in full.
Result<void> TarReader::skip(std::uint64_t n) {
  std::byte scratch[16384];
  while (n > 0) {
    auto got = source_.read(scratch, std::size_t(std::min<std::uint64_t>(n, sizeof scratch)));
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return fail("the archive is truncated");
    n -= *got;
  }
  return {};
}

Result<std::string> TarReader::read_record(std::uint64_t size, std::string_view what) {
  if (size > kMaxRecordBytes) return fail("a {} record of {} bytes is too large", what, size);
  std::string text(std::size_t(size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    auto n = source_.read(reinterpret_cast<std::byte*>(text.data()) + got, text.size() - got);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return fail("the archive is truncated");
    got += *n;
  }
  // A record of 600 bytes leaves 88 in its last block, so 424 are skipped; the outer % turns 512
  // into 0 for a size such as 1024.
  if (auto pad = (kBlock - size % kBlock) % kBlock; pad)
    if (auto s = skip(pad); !s) return std::unexpected(s.error());
  return text;
}

Result<std::optional<TarEntry>> TarReader::next() {
  if (ended_) return std::nullopt;
  if (auto s = skip(remaining_ + padding_); !s) return std::unexpected(s.error());
  remaining_ = padding_ = 0;
  // Local to one call, so they apply only to the entry that follows them and not to later ones.
  std::optional<std::string> long_name, long_link;
  Pax pax;
  std::byte block[kBlock];
  for (;;) {
    auto got = read_block(block);
    if (!got) return std::unexpected(got.error());
    // The end: two zero blocks, or (as some writers leave it) the end of the stream.
    if (!*got || std::all_of(block, block + kBlock, [](std::byte b) { return b == std::byte{0}; })) {
      ended_ = true;
      return std::nullopt;
    }
    // Counts long-name and pax headers as well, so the number in messages can exceed the number of
    // entries returned.
    ++entries_;
    if (auto ok = check_sum(block, entries_); !ok) return std::unexpected(ok.error());
    auto size = number(block, 124, 12, "size");
    if (!size) return std::unexpected(size.error());
    char type = char(block[156]);
    // A pax global header 'g' isn't folded in; it goes back to the caller as an entry of that
    // type.
    if (type == 'L' || type == 'K' || type == 'x') {
      auto text = read_record(*size, kind_of_entry(type));
      if (!text) return std::unexpected(text.error());
      if (type == 'x') {
        if (auto ok = read_pax(*text, pax); !ok) return std::unexpected(ok.error());
      } else {
        std::string value = text->substr(0, text->find('\0'));
        (type == 'L' ? long_name : long_link) = std::move(value);
      }
      continue;
    }
    TarEntry entry;
    entry.type = type;
    std::string_view magic = field(block, 257, 6);
    std::string_view prefix = field(block, 345, 155);
    std::string name(field(block, 0, 100));
    // POSIX ustar splits long names into prefix and name; GNU uses that space otherwise.
    if (magic == "ustar" && std::string_view(reinterpret_cast<const char*>(block) + 263, 2) == "00" && !prefix.empty())
      name = std::string(prefix) + "/" + name;
    entry.path = pax.path ? *pax.path : long_name ? *long_name : name;
    entry.link = pax.link ? *pax.link : long_link ? *long_link : std::string(field(block, 157, 100));
    // A pax size has to replace the header's before remaining_ is set, or the next header would be
    // looked for in the wrong place.
    entry.size = pax.size ? *pax.size : *size;
    if (!is_valid_utf8(entry.path)) return fail("the name of archive entry {} is not valid UTF-8", entries_);
    if (entry.size > kMaxEntryBytes) return fail("damaged tar header: entry {} states {} bytes", entries_, entry.size);
    remaining_ = entry.size;
    padding_ = (kBlock - entry.size % kBlock) % kBlock;
    return entry;
  }
}

// Stops at the end of the content and never takes padding. 0 means the entry is finished or `out`
// is empty; a source that ends sooner is an error.
Result<std::size_t> TarReader::read_content(std::span<std::byte> out) {
  const std::size_t want = std::size_t(std::min<std::uint64_t>(out.size(), remaining_));
  if (want == 0) return 0;
  auto n = source_.read(out.data(), want);
  if (!n) return std::unexpected(n.error());
  if (*n == 0) return fail("the archive is truncated");
  remaining_ -= *n;
  return *n;
}

Result<std::vector<std::byte>> TarReader::read_content() {
  constexpr std::size_t piece = 64u << 10;
  std::vector<std::byte> data;
  try {
    while (remaining_ > 0) {
      const std::size_t at = data.size();
      // Grows by at most 64 KiB at a time, so a header that states a huge size costs no memory
      // until the bytes arrive.
      data.resize(at + std::size_t(std::min<std::uint64_t>(piece, remaining_)));
      auto n = read_content(std::span(data).subspan(at));
      if (!n) return std::unexpected(n.error());
      // Drops the zeros that a short read left unfilled.
      data.resize(at + *n);
    }
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for an archive entry of {} bytes", data.size() + remaining_);
  }
  return data;
}

}  // namespace zub::torvel
