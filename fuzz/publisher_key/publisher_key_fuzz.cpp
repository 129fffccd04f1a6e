// The publisher key file reader on arbitrary text. A key it accepts writes back to
// a file that reads to the same key.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "zub/export_security/publisher_key.hpp"

using namespace zub::export_security;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto key = read_publisher_key(zub::fuzz::as_text(data, size));
  if (!key) {
    zub::fuzz::check(!key.error().message().empty(), "refusal without a message");
    return 0;
  }
  std::string text = publisher_key_file_text(*key);
  auto again = read_publisher_key(text);
  zub::fuzz::check(again.has_value(), "written key file does not read back", text);
  zub::fuzz::check(again->seed() == key->seed() && again->public_key() == key->public_key(),
                   "written key file reads to another key", text);
  return 0;
}
