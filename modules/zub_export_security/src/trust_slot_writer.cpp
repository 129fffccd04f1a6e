// The export's side of the trust slot. Kept apart from the player's reader: this
// file spells the marker out, and the player must carry the marker only at its slot.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>

#include "zub/export_security/trust_slot.hpp"
#include "zub/resource/file_read.hpp"

namespace zub::export_security {

namespace {
constexpr std::string_view marker = "ZUB-TRUST-SLOT:1";
}

// Fills every empty slot in the player's bytes, in place, and returns how many; finding none is an
// error. A marker followed by anything but zeros is left as it is, so a player whose slots are all
// filled is refused.
Result<std::size_t> write_trust_slot(std::span<std::uint8_t> player, const TrustValues& values) {
  std::size_t count = 0;
  std::size_t pos = 0;
  const std::size_t n = player.size();
  while (pos + marker.size() <= n) {
    auto begin = player.begin() + static_cast<std::ptrdiff_t>(pos);
    auto it = std::search(begin, player.end(), marker.begin(), marker.end());
    if (it == player.end()) break;
    std::size_t i = static_cast<std::size_t>(it - player.begin());
    // The length test comes first, so a marker near the end of the file never makes all_of read
    // past it.
    bool empty = i + trust_slot_size <= n &&
                 std::all_of(it + trust_marker_size, it + trust_slot_size, [](std::uint8_t b) { return b == 0; });
    if (!empty) {
      // Only the marker is skipped, as an empty slot may start within the next 112 bytes.
      pos = i + trust_marker_size;
      continue;
    }
    // The same offsets as parse_trust_slot reads: mode at 16, public key at 17 to 48, content key
    // at 49 to 80. Without a content key those last bytes stay zero.
    player[i + 16] = values.mode;
    std::memcpy(player.data() + i + 17, values.public_key.data(), 32);
    if (values.content_key)
      std::memcpy(player.data() + i + 49, values.content_key->data(), 32);
    ++count;
    pos = i + trust_slot_size;
  }
  if (count == 0)
    return fail(
        "this game player has no empty trust slot (it's from an older Zub, or already protected), so it can't run "
        "protected exports");
  return count;
}

Result<Bytes> copy_player_with_trust(ProtectionLevel level, const std::filesystem::path& player,
                                     const std::optional<PublicKey>& public_key,
                                     const std::optional<ContentKey>& content_key) {
  std::error_code ec;
  // A failure to get the size is passed over here; the read below is given the same limit.
  if (const std::uint64_t size = std::filesystem::file_size(player, ec); !ec && size > player_file_limit.bytes)
    return std::unexpected(resource::size_refusal(player.string(), size, resource::SizeOf::existing, player_file_limit));
  auto read = resource::read_regular_file(player, player_file_limit.bytes);
  if (!read) return std::unexpected(std::move(read.error()).context("reading " + player.string()));
  Bytes bytes = std::move(*read);
  // Without a public key the player is returned unchanged, slot or no slot.
  if (public_key) {
    TrustValues values{static_cast<std::uint8_t>(level), *public_key, content_key};
    auto filled = write_trust_slot(bytes, values);
    if (values.content_key) std::fill(values.content_key->begin(), values.content_key->end(), 0);
    if (!filled) return std::unexpected(filled.error());
  }
  return bytes;
}

}  // namespace zub::export_security
