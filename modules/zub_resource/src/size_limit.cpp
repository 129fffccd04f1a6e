/*
 * Puts byte counts into words and builds the error for a file over its size limit, giving each
 * size both exactly and in binary units.
 */
#include "zub/resource/size_limit.hpp"

#include <fmt/format.h>

namespace zub::resource {

std::string binary_size_text(std::uint64_t bytes) {
  static constexpr std::string_view units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return fmt::format("{} bytes", bytes);
  std::size_t unit = 0;
  std::uint64_t scale = 1024;
  // Moves to a larger unit while the quotient is 1024 or more: 1048576 becomes "1 MiB", while 1536
  // stays at "1.50 KiB".
  while (unit + 1 < std::size(units) && bytes / scale >= 1024) {
    scale *= 1024;
    ++unit;
  }
  if (bytes % scale == 0) return fmt::format("{} {}", bytes / scale, units[unit]);
  return fmt::format("{:.2f} {}", double(bytes) / double(scale), units[unit]);
}

Error size_refusal(std::string_view file, std::uint64_t size, SizeOf kind, const SizeLimit& limit) {
  return Error(fmt::format("{} {} {} bytes ({}), over the limit of {} bytes ({}){}{}", file,
                           kind == SizeOf::existing ? "is" : "would be", size, binary_size_text(size), limit.bytes,
                           binary_size_text(limit.bytes), limit.of.empty() ? "" : " ", limit.of));
}

}  // namespace zub::resource
