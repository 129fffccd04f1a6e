#pragma once
// The trust slot: 128 bytes inside the player program, "ZUB-TRUST-SLOT:1" and then
// zeros as built. A protected export fills the slot of its copy of the player with
// the protection level, the publisher's public key and, when encrypted, the content key.
//
//   0  16  marker      16  1  mode (1 signed, 2 encrypted)
//   17 32  public key  49 32  content key (zero unless encrypted)   81 47 zero

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "zub/core/error.hpp"
#include "zub/export_security/sealed_package.hpp"
#include "zub/resource/size_limit.hpp"

namespace zub::export_security {

inline constexpr std::size_t trust_slot_size = 128;
inline constexpr std::size_t trust_marker_size = 16;

struct TrustValues {
  std::uint8_t mode = 1;
  PublicKey public_key{};
  std::optional<ContentKey> content_key;
};

// Fills every empty slot of a player's bytes; the number filled, or an error when there is none.
Result<std::size_t> write_trust_slot(std::span<std::uint8_t> player, const TrustValues& values);

// A player program is tens of megabytes; this only keeps a wrong path from filling
// memory, since an export reads its player whole.
inline constexpr resource::SizeLimit player_file_limit{std::uint64_t{1} << 30, "of a game player"};

// The player file's bytes for an export: unchanged for Standard, with its slots filled
// otherwise. A player over its limit is refused by its size before it is read.
Result<Bytes> copy_player_with_trust(ProtectionLevel level, const std::filesystem::path& player,
                                     const std::optional<PublicKey>& public_key,
                                     const std::optional<ContentKey>& content_key);

// The running player's own slot, when it is filled (marker intact, mode 1 or 2).
// Lives in a file of its own so that only programs that read a slot carry one.
struct FilledTrustSlot {
  std::uint8_t mode = 1;
  PublicKey public_key{};
  std::optional<ContentKey> content_key;
};
std::optional<FilledTrustSlot> read_trust_slot();

// The same test on a copy of 128 slot bytes.
std::optional<FilledTrustSlot> parse_trust_slot(std::span<const std::uint8_t, trust_slot_size> slot);

}  // namespace zub::export_security
