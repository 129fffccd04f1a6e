// The UTF-8 check of outside text in chunks on several threads finds the first error
// where the walk of one thread does.
#include <limits>

#include "fuzz_check.hpp"
#include "text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = zub::fuzz::as_text(data, size);
  const auto whole = zub::resource::detail::utf8_error_offset(text, std::numeric_limits<std::size_t>::max());
  for (std::size_t chunk : {16, 23, 64}) {
    const auto chunked = zub::resource::detail::utf8_error_offset(text, chunk);
    zub::fuzz::check(chunked == whole, "the chunked UTF-8 check differs from one thread's");
  }
  return 0;
}
