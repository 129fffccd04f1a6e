#pragma once
// Test packages: tar archives (with the entry types, long names and pax headers a test
// asks for), gzip, Ed25519 test keys and signed release records.
//
//   auto key = make_test_key("k1");
//   std::string package = write_tar_gz({file("torvel.toml", torvel_toml("acme.fx", "1.0.0"))});
//   ReleaseManifest release = make_release("acme.fx", "1.0.0", package, &key);

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/torvel/release.hpp"

namespace zub::torvel::test {

struct TarItem {
  std::string path;
  std::string data;
  char type = '0';
  std::string link;
  // A header size other than the data's (the data is written as given).
  std::optional<std::uint64_t> stated_size;
  // The path in a pax header ('x') in front of the entry instead of the header's name.
  bool pax_path = false;
  // This many zero bytes after the data, which write_tar_gz never holds whole: for
  // packages that unpack to far more than memory should hold.
  std::uint64_t zeros = 0;
};

TarItem file(std::string path, std::string data);
TarItem folder(std::string path);
TarItem entry_of_type(std::string path, char type, std::string data = {});

// A ustar archive; a name over 100 bytes gets a GNU long-name record. `end` adds the
// two zero blocks.
std::string write_tar(std::span<const TarItem> items, bool end = true);
std::string gzip(std::string_view bytes, int level = 6);
std::string write_tar_gz(std::span<const TarItem> items);
inline std::string write_tar_gz(std::initializer_list<TarItem> items) {
  return write_tar_gz(std::span<const TarItem>(items.begin(), items.size()));
}

inline std::span<const std::byte> bytes_of(std::string_view s) { return std::as_bytes(std::span(s)); }

struct TestKey {
  std::string key_id;
  std::array<unsigned char, 32> public_key{};
  std::array<unsigned char, 64> secret_key{};
  PublisherKey publisher_key() const;
  // Base64 of the detached signature.
  std::string sign(std::string_view message) const;
};

// The same seed gives the same key.
TestKey make_test_key(std::string key_id, std::uint8_t seed = 1);

// A small valid torvel.toml; `native` adds a native library entry for linux-x86_64,
// `dependencies` the lines of a [dependencies] table ("acme.base = \">=1\"").
std::string torvel_toml(std::string_view id, std::string_view version, bool native = false,
                        std::string_view dependencies = "");

// A release record for `package` with the manifest `toml`, its size and digest, signed
// with `key` over the Torvel message (unsigned without one).
ReleaseManifest release_for(std::string_view toml, std::string_view package, const TestKey* key);
// release_for the manifest of torvel_toml(id, version, native).
ReleaseManifest make_release(std::string_view id, std::string_view version, std::string_view package,
                             const TestKey* key, bool native = false);

}  // namespace zub::torvel::test
