// The trust slot as a protected export fills it in a player's bytes and as the player
// reads it: any 128 bytes read as a slot give a filled slot only for mode 1 or 2, with
// the key bytes where they stand; every slot the export fills reads back as what it
// wrote, and no byte outside the filled slots changes.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "fuzz_check.hpp"
#include "zub/export_security/trust_slot.hpp"

using namespace zub;
namespace es = zub::export_security;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, es::trust_slot_size> slot{};
  std::memcpy(slot.data(), data, std::min(size, slot.size()));
  if (auto filled = es::parse_trust_slot(slot)) {
    fuzz::check(filled->mode == 1 || filled->mode == 2, "a filled slot of another mode");
    fuzz::check(std::memcmp(filled->public_key.data(), slot.data() + 17, 32) == 0, "a public key read elsewhere");
    fuzz::check(filled->content_key.has_value() == (filled->mode == 2), "a content key without encryption");
    if (filled->content_key)
      fuzz::check(std::memcmp(filled->content_key->data(), slot.data() + 49, 32) == 0, "a content key read elsewhere");
  }

  // The input as a player program, filled with keys that differ from any zero slot.
  std::vector<std::uint8_t> player(data, data + size);
  es::TrustValues values;
  values.mode = size && (data[0] & 1) ? 2 : 1;
  values.public_key.fill(0x5A);
  if (values.mode == 2) values.content_key = es::ContentKey{};
  if (values.content_key) values.content_key->fill(0xC3);
  auto count = es::write_trust_slot(player, values);
  std::vector<bool> inside(size, false);
  std::size_t found = 0;
  for (std::size_t i = 0; i + es::trust_slot_size <= size; ++i) {
    if (player[i + 16] == data[i + 16] || std::memcmp(player.data() + i, "ZUB-TRUST-SLOT:1", 16) != 0) continue;
    auto back = es::parse_trust_slot(std::span<const std::uint8_t, es::trust_slot_size>(player.data() + i, es::trust_slot_size));
    fuzz::check(back.has_value(), "a filled slot that does not read");
    fuzz::check(back->mode == values.mode && back->public_key == values.public_key && back->content_key == values.content_key,
                "a filled slot reads other values");
    std::fill(inside.begin() + i, inside.begin() + i + es::trust_slot_size, true);
    ++found;
  }
  for (std::size_t i = 0; i < size; ++i)
    if (!inside[i]) fuzz::check(player[i] == data[i], "a byte outside the slots changed");
  fuzz::check(count ? *count == found : found == 0, "the count is not the slots filled");
  return 0;
}
