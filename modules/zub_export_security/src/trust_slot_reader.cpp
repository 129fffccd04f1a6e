// The player's own trust slot and its reader.
#include <cstring>

#include "zub/export_security/trust_slot.hpp"

namespace zub::export_security {

namespace {

// The slot as built: the marker and 112 zero bytes. An export patches these bytes
// in its copy of the program file, so they are read through volatile accesses that
// the optimiser cannot replace by this initial value, and kept even though nothing
// else refers to them.
__attribute__((used)) volatile const std::uint8_t trust_slot[trust_slot_size] = {
    'Z', 'U', 'B', '-', 'T', 'R', 'U', 'S', 'T', '-', 'S', 'L', 'O', 'T', ':', '1'};

// The marker, each byte offset by its position, so the program holds the marker's
// text only at the slot itself (the export finds the slot by that text).
constexpr std::uint8_t shifted_marker[trust_marker_size] = {'Z' + 0, 'U' + 1,  'B' + 2,  '-' + 3,  'T' + 4,  'R' + 5,
                                                            'U' + 6, 'S' + 7,  'T' + 8,  '-' + 9,  'S' + 10, 'L' + 11,
                                                            'O' + 12, 'T' + 13, ':' + 14, '1' + 15};
volatile std::uint8_t marker_shift = 1;  // read at run time, so the comparison is not folded back into the text

}  // namespace

std::optional<FilledTrustSlot> parse_trust_slot(std::span<const std::uint8_t, trust_slot_size> slot) {
  std::uint8_t step = marker_shift;
  for (std::size_t i = 0; i < trust_marker_size; ++i)
    if (static_cast<std::uint8_t>(slot[i] + i * step) != shifted_marker[i]) return std::nullopt;
  std::uint8_t mode = slot[16];
  if (mode != 1 && mode != 2) return std::nullopt;
  FilledTrustSlot filled;
  filled.mode = mode;
  std::memcpy(filled.public_key.data(), slot.data() + 17, 32);
  if (mode == 2) {
    ContentKey key{};
    std::memcpy(key.data(), slot.data() + 49, 32);
    filled.content_key = key;
  }
  return filled;
}

std::optional<FilledTrustSlot> read_trust_slot() {
  std::uint8_t copy[trust_slot_size];
  for (std::size_t i = 0; i < trust_slot_size; ++i) copy[i] = trust_slot[i];
  auto filled = parse_trust_slot(std::span<const std::uint8_t, trust_slot_size>(copy));
  std::memset(copy, 0, sizeof copy);
  return filled;
}

}  // namespace zub::export_security
