// controls.toml on arbitrary text: it is refused with a reason, or the record it gives
// is written and read back as the same record.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "zub/editor/controls.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zub;
  auto parsed = editor::parse_controls_toml(fuzz::as_text(data, size));
  if (!parsed) {
    fuzz::check(!parsed.error().chain().empty(), "a refused file has a reason");
    return 0;
  }
  std::string text = editor::format_controls_toml(*parsed);
  auto again = editor::parse_controls_toml(text);
  fuzz::check(again.has_value(), "the written controls read back", text);
  fuzz::check(*again == *parsed, "the written controls read back unchanged", text);
  return 0;
}
