#pragma once
// The framing of a sealed package, shared by its openings from memory and from its file.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>

#include "zub/export_security/sealed_package.hpp"

namespace zub::export_security {

// The fields before the metadata: magic, version, level, publisher key id, nonce and
// the metadata's length.
inline constexpr std::size_t seal_head_bytes = 48;
inline constexpr std::size_t seal_nonce_at = 20;

// Where a package's payload lies, and its level.
struct SealedLayout {
  std::uint8_t mode = 0;
  std::uint64_t payload_at = 0, payload_size = 0;
};

// The framing, level and publisher of a package of `n` bytes checked against the
// slot, from its first seal_head_bytes bytes (fewer only when it is shorter);
// `length_at(offset)` gives the payload's length field there, which lies inside the
// package, or nothing when it cannot be read.
std::expected<SealedLayout, SealError> sealed_layout(
    std::span<const std::uint8_t> head, std::uint64_t n,
    const std::function<std::optional<std::uint64_t>(std::uint64_t)>& length_at, const PublicKey& public_key,
    std::uint8_t mode);

}  // namespace zub::export_security
