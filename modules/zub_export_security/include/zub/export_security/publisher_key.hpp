#pragma once
// The publisher key: the Ed25519 key pair that signs protected exports, its key id
// and the small text file that keeps its seed.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"

namespace zub::export_security {

using PublicKey = std::array<std::uint8_t, 32>;
using KeyIdBytes = std::array<std::uint8_t, 8>;

// The seed is the only secret; the public key is always derived from it.
// The seed is wiped when the key is dropped.
class PublisherKey {
 public:
  // Derives the public key from a 32-byte seed.
  static Result<PublisherKey> from_seed(const std::array<std::uint8_t, 32>& seed);

  PublisherKey(const PublisherKey&);
  PublisherKey& operator=(const PublisherKey&);
  ~PublisherKey();

  const std::array<std::uint8_t, 32>& seed() const { return seed_; }
  const PublicKey& public_key() const { return public_; }

 private:
  PublisherKey() = default;
  std::array<std::uint8_t, 32> seed_{};
  PublicKey public_{};
};

// libsodium ready for use; "no secure randomness: {}" when it cannot start.
Result<void> init_crypto();

// `n` bytes from the system's secure random source.
Result<void> secure_random(std::uint8_t* out, std::size_t n);

Result<PublisherKey> generate_publisher_key();

// The first 8 bytes of SHA-256 of the public key, in digest order.
KeyIdBytes publisher_key_id_bytes(const PublicKey& key);
// Those 8 bytes as "xxxx-xxxx-xxxx-xxxx" in lowercase hexadecimal.
std::string publisher_key_id(const PublicKey& key);

std::string publisher_key_file_text(const PublisherKey& key);

// Creates the file and its missing folders. The file is readable by its owner only
// and appears whole; one that exists is never replaced ("creating {}" above the error).
Result<void> save_publisher_key(const PublisherKey& key, const std::filesystem::path& path);

// The next line that counts: trimmed, not blank, not a "#" comment. Advances `rest`.
std::optional<std::string_view> next_key_line(std::string_view& rest);

Result<PublisherKey> read_publisher_key(std::string_view text);
Result<PublisherKey> load_publisher_key_file(const std::filesystem::path& path);

// The default key file: keys/publisher.key in the settings folder, or nothing without one.
std::optional<std::filesystem::path> publisher_key_path();

}  // namespace zub::export_security
