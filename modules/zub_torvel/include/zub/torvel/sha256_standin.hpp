/*
 * Hashes a byte span or a text in one libsodium call and spells out the digest; the text overload
 * views its characters as bytes, without a copy.
 */
#pragma once
// Until the download checks land: SHA-256 as 64 lower-case hexadecimal digits.

#include <sodium.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zub::torvel {

inline std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes.data(), bytes.size());
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // High half first, so the byte 0xAF becomes "af".
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
inline std::string sha256_hex(std::string_view text) {
  return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zub::torvel
