/*
 * Assembles package bytes in memory and the signed record that describes them. Archive items
 * become 512-byte header blocks plus padded data, and the resulting tar is run through zlib either
 * in one call or, when an item asks for trailing zeros, in pieces. The release side parses the
 * manifest text, hashes the package and signs over that digest, so the package bytes must be final
 * before a release is made from them. Failures in zlib, libsodium or manifest parsing are thrown
 * as runtime_error, which ends the calling test.
 */
#include "package_writer.hpp"

#include <sodium.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

#include "zub/torvel/manifest.hpp"
#include "zub/torvel/package.hpp"

namespace zub::torvel::test {

namespace {

void put(std::string& block, std::size_t at, std::size_t size, std::string_view text) {
  std::memcpy(block.data() + at, text.data(), std::min(size, text.size()));
}

// Writes size - 1 zero-padded octal digits and leaves the last byte as the NUL the block was
// filled with: 0644 in an 8-byte field becomes "0000644" and a NUL.
void put_octal(std::string& block, std::size_t at, std::size_t size, std::uint64_t value) {
  // A 12-byte field has 11 octal digits, which is 33 bits, so sizes from 8 GiB up take the binary
  // form.
  if (value >> (3 * (size - 1))) {
    // Base-256 for values the octal field cannot hold.
    for (std::size_t i = size; i-- > 1;) {
      block[at + i] = char(value & 0xFF);
      value >>= 8;
    }
    // The high bit of the first byte tells a reader that the field is binary and not octal text.
    block[at] = char(0x80);
    return;
  }
  put(block, at, size - 1, fmt::format("{:0{}o}", value, size - 1));
}

std::string header(std::string_view name, char type, std::uint64_t size, std::string_view link) {
  std::string block(512, '\0');
  put(block, 0, 100, name);
  put_octal(block, 100, 8, type == '5' ? 0755 : 0644);
  put_octal(block, 108, 8, 0);
  put_octal(block, 116, 8, 0);
  put_octal(block, 124, 12, size);
  put_octal(block, 136, 12, 0);
  block[156] = type;
  put(block, 157, 100, link);
  put(block, 257, 6, std::string_view("ustar\0", 6));
  put(block, 263, 2, "00");
  // The checksum is taken with its own field read as eight spaces, so this comes after every other
  // field is set. A field changed later would make the header invalid.
  std::memset(block.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : block) sum += c;
  // Six digits always suffice, as 512 bytes of 255 sum to 130560, or 377000 in octal. The field
  // ends as digits, NUL and the space left by the memset.
  put(block, 148, 7, fmt::format("{:06o}", sum));
  block[154] = '\0';
  return block;
}

void append_entry(std::string& out, std::string_view name, char type, std::uint64_t size, std::string_view data,
                  std::string_view link) {
  out += header(name, type, size, link);
  out += data;
  // Padding follows the bytes really written, not the size in the header. Three bytes get 509
  // zeros; the outer remainder turns 512 into 0 for data that already fills its blocks.
  out.append((512 - data.size() % 512) % 512, '\0');
}

std::string pax_record(std::string_view key, std::string_view value) {
  // The length counts its own digits.
  std::size_t body = key.size() + value.size() + 3;
  // The 3 in body is the space, "=" and newline. For path=ab the body is 9; 10 fails because its
  // two digits make 11, and 11 fits, giving "11 path=ab".
  std::size_t len = body + 1;
  while (std::to_string(len).size() + body != len) ++len;
  return fmt::format("{} {}={}\n", len, key, value);
}

}  // namespace

TarItem entry_of_type(std::string path, char type, std::string data) {
  TarItem item;
  item.path = std::move(path);
  item.data = std::move(data);
  item.type = type;
  return item;
}
TarItem file(std::string path, std::string data) { return entry_of_type(std::move(path), '0', std::move(data)); }
TarItem folder(std::string path) { return entry_of_type(std::move(path), '5'); }

std::string write_tar(std::span<const TarItem> items, bool end) {
  std::string out;
  for (const TarItem& item : items) {
    std::string name = item.path;
    if (item.pax_path) {
      std::string pax = pax_record("path", item.path);
      append_entry(out, "PaxHeaders/x", 'x', pax.size(), pax, "");
      name = "pax-name-replaced";
    } else if (name.size() > 100) {
      // The record's size counts the closing NUL. The real header after it keeps just the first
      // 100 bytes of the name.
      std::string long_name = name + '\0';
      append_entry(out, "././@LongLink", 'L', long_name.size(), long_name, "");
      name.resize(100);
    }
    // Only the header takes stated_size, so a test can announce content that never follows. The
    // zeros field has no effect here.
    append_entry(out, name, item.type, item.stated_size.value_or(item.data.size()), item.data, item.link);
  }
  if (end) out.append(1024, '\0');
  return out;
}

std::string gzip(std::string_view bytes, int level) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
  if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: deflateInit2");
  // With room for the worst case, one Z_FINISH call can end the stream; any result but
  // Z_STREAM_END is therefore an error.
  std::string out(deflateBound(&z, uLong(bytes.size())) + 64, '\0');
  z.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  int rc = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: deflate");
  out.resize(z.total_out);
  return out;
}

std::string write_tar_gz(std::span<const TarItem> items) {
  bool zeros = false;
  for (const TarItem& item : items) zeros = zeros || item.zeros != 0;
  if (!zeros) return gzip(write_tar(items));
  // The archive goes through the compressor an entry at a time and the zeros a piece at
  // a time.
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: deflateInit2");
  std::string out;
  std::string buffer(1 << 16, '\0');
  const auto feed = [&](std::string_view bytes, int flush) {
    z.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    int rc;
    // A full buffer may mean more output is waiting, and finishing has to go on until the stream
    // ends. Z_BUF_ERROR is let through, since it only says a call had nothing to do, as with an
    // empty padding piece.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = uInt(buffer.size());
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("gzip: deflate");
      out.append(buffer.data(), buffer.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  };
  const std::string piece(1 << 20, '\0');
  for (const TarItem& item : items) {
    TarItem head = item;
    head.zeros = 0;
    // The header has to count the zeros although write_tar sees only the data: 10 bytes and 1000
    // zeros are stated as 1010.
    head.stated_size = item.stated_size.value_or(item.data.size() + item.zeros);
    std::string tar = write_tar(std::span(&head, 1), false);
    // The padding write_tar put after the data belongs after the zeros.
    tar.resize(tar.size() - (512 - item.data.size() % 512) % 512);
    feed(tar, Z_NO_FLUSH);
    for (std::uint64_t left = item.zeros; left > 0;) {
      const std::size_t n = std::size_t(std::min<std::uint64_t>(left, piece.size()));
      feed(std::string_view(piece).substr(0, n), Z_NO_FLUSH);
      left -= n;
    }
    // Padding is worked out from data and zeros together: 1010 bytes need 14 more to reach 1024.
    feed(std::string((512 - (item.data.size() + item.zeros) % 512) % 512, '\0'), Z_NO_FLUSH);
  }
  feed(std::string(1024, '\0'), Z_FINISH);
  deflateEnd(&z);
  return out;
}

PublisherKey TestKey::publisher_key() const {
  return {key_id, encode_base64(std::as_bytes(std::span(public_key)))};
}

std::string TestKey::sign(std::string_view message) const {
  std::array<unsigned char, crypto_sign_BYTES> sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret_key.data());
  return encode_base64(std::as_bytes(std::span(sig)));
}

TestKey make_test_key(std::string key_id, std::uint8_t seed) {
  // A negative result is the only failure; libsodium returns 1 when it was already started, so
  // repeated calls are fine.
  if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
  TestKey key;
  key.key_id = std::move(key_id);
  std::array<unsigned char, crypto_sign_SEEDBYTES> seed_bytes{};
  seed_bytes.fill(seed);
  crypto_sign_seed_keypair(key.public_key.data(), key.secret_key.data(), seed_bytes.data());
  return key;
}

std::string torvel_toml(std::string_view id, std::string_view version, bool native, std::string_view dependencies) {
  std::string text = fmt::format(R"(schema = 1

[torvel]
id = "{}"
name = "Test {}"
publisher = "acme"
description = "A Torvel of the tests."
version = "{}"
license = "MIT"
zub = ">=0.1.0"
platforms = ["windows", "linux"]
permissions = [{}]

[entry]
runtime = ["runtime/main.zx"]
)",
                                 id, id, version, native ? "\"native\"" : "");
  // The native permission above and this table go in together. Both this and the dependencies open
  // tables of their own, so they can only follow the keys of [entry].
  if (native) text += "\n[entry.native]\n\"linux-x86_64\" = \"native/libtorvel.so\"\n\"windows-x86_64\" = \"native/torvel.dll\"\n";
  if (!dependencies.empty()) text += fmt::format("\n[dependencies]\n{}\n", dependencies);
  return text;
}

ReleaseManifest release_for(std::string_view toml, std::string_view package, const TestKey* key) {
  auto manifest = parse_manifest(toml);
  if (!manifest) throw std::runtime_error("test manifest: " + manifest.error().chain());
  ReleaseManifest release;
  release.manifest = std::move(*manifest);
  const std::string& id = release.manifest.torvel.id;
  const std::string& version = release.manifest.torvel.version;
  release.package.file = fmt::format("{}-{}.zubtorvel", id, version);
  release.package.size = package.size();
  release.package.sha256 = sha256_hex(package);
  if (key) {
    // The signed message includes the digest, so sha256 has to be filled first. Without a key the
    // signature and key_id stay as they were constructed.
    release.package.signature = key->sign(torvel_signed_message(id, version, release.package.sha256));
    release.package.key_id = key->key_id;
  }
  return release;
}

ReleaseManifest make_release(std::string_view id, std::string_view version, std::string_view package,
                             const TestKey* key, bool native) {
  return release_for(torvel_toml(id, version, native), package, key);
}

}  // namespace zub::torvel::test
