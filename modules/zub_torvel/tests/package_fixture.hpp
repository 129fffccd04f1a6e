#pragma once
// Signed Torvel packages made in the test: a tar.gz of the given files, a publisher
// key pair, and the release record the registry would publish for it.

#include <sodium.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "zub/torvel/manifest.hpp"
#include "zub/torvel/package.hpp"
#include "zub/torvel/release.hpp"

namespace zub::torvel::testing {

struct TarFile {
  std::string path;
  std::string content;
  char type = '0';
};

inline std::vector<std::byte> tar_gz(const std::vector<TarFile>& files) {
  std::string tar;
  for (const TarFile& f : files) {
    char h[512] = {};
    std::memcpy(h, f.path.data(), std::min<std::size_t>(f.path.size(), 100));
    std::snprintf(h + 100, 8, "%07o", 0644);
    std::snprintf(h + 108, 8, "%07o", 0);
    std::snprintf(h + 116, 8, "%07o", 0);
    std::snprintf(h + 124, 12, "%011llo", static_cast<unsigned long long>(f.content.size()));
    std::snprintf(h + 136, 12, "%011o", 0);
    std::memset(h + 148, ' ', 8);
    h[156] = f.type;
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    tar.append(h, 512);
    tar += f.content;
    tar.append((512 - f.content.size() % 512) % 512, '\0');
  }
  tar.append(1024, '\0');
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<std::byte> out(deflateBound(&z, tar.size()) + 64);
  z.next_in = reinterpret_cast<Bytef*>(tar.data());
  z.avail_in = static_cast<uInt>(tar.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct TestKey {
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  std::string key_id = "test-key";

  TestKey() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(public_key, secret_key);
  }
  PublisherKey publisher_key() const {
    return {key_id, encode_base64(std::as_bytes(std::span(public_key)))};
  }
  std::string sign(std::string_view message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_key);
    return encode_base64(std::as_bytes(std::span(sig)));
  }
};

// A torvel.toml of publisher "acme".
inline std::string torvel_toml(std::string_view id, std::string_view version, std::string_view extra = "",
                               std::string_view deps = "") {
  return fmt::format(
      "schema = 1\n[torvel]\nid = \"{}\"\nname = \"N {}\"\npublisher = \"{}\"\ndescription = \"d\"\n"
      "version = \"{}\"\nlicense = \"MIT\"\nzub = \"*\"\nplatforms = [\"linux\"]\n{}\n[dependencies]\n{}\n",
      id, id, id.substr(0, id.find('.')), version, extra, deps);
}

struct SignedPackage {
  ReleaseManifest release;
  std::vector<std::byte> bytes;
};

// The files packed with `toml` as torvel.toml first, released and signed with `key`.
inline SignedPackage signed_package(const TestKey& key, const std::string& toml, std::vector<TarFile> files = {},
                                    bool named_key = true) {
  files.insert(files.begin(), TarFile{"torvel.toml", toml});
  SignedPackage out;
  out.bytes = tar_gz(files);
  auto manifest = read_manifest_text(toml);
  EXPECT_TRUE(manifest) << manifest.error().chain();
  out.release.manifest = *manifest;
  out.release.package.file = "package.tar.gz";
  out.release.package.size = out.bytes.size();
  out.release.package.sha256 = sha256_hex(out.bytes);
  if (named_key) out.release.package.key_id = key.key_id;
  out.release.package.signature =
      key.sign(torvel_signed_message(manifest->torvel.id, manifest->torvel.version, out.release.package.sha256));
  return out;
}

}  // namespace zub::torvel::testing
