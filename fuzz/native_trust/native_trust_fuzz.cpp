// The settings folder's native trust file: whatever it reads as is written back as a
// text that reads as the same record.

#include "fuzz_check.hpp"
#include "zub/core/text.hpp"
#include "zub/torvel/native_trust.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  if (!is_valid_utf8(text)) return 0;  // the file reader refuses it before
  auto trust = torvel::read_native_trust_text(text);
  if (!trust) return 0;
  const std::string again = torvel::native_trust_text(*trust);
  auto back = torvel::read_native_trust_text(again);
  fuzz::check(back && *back == *trust, "the trust file does not read back as written", again);
  return 0;
}
