#pragma once
// The one refusal of a file over a size limit, whichever writer meets it: the file, its
// size and the limit in plain bytes, each with its binary unit, and what the limit is.
//
//   game.zubseal would be 4294967400 bytes (4.00 GiB), over the limit of 4294967296
//   bytes (4 GiB) of a sealed package that a player opens

#include <cstdint>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"

namespace zub::resource {

struct SizeLimit {
  std::uint64_t bytes = 0;
  std::string_view of;  // what it is the limit of: "of a sealed package that a player opens"
};

// A file that is there ("is"), or one a writer would make ("would be").
enum class SizeOf : std::uint8_t { existing, to_be_written };

Error size_refusal(std::string_view file, std::uint64_t size, SizeOf kind, const SizeLimit& limit);

// "700 bytes", "2 GiB", "1.50 MiB": whole units as they are, others to two places.
std::string binary_size_text(std::uint64_t bytes);

}  // namespace zub::resource
