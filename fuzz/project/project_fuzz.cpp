// zub.project text: parse; the formatted configuration parses back to the same one and
// formats to the same text.

#include "fuzz_check.hpp"
#include "zub/resource/project_config.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto config = resource::parse_project_config(fuzz::as_text(data, size));
  if (!config) return 0;
  std::string text = resource::format_project_config(*config);
  auto again = resource::parse_project_config(text);
  fuzz::check(again.has_value(), "a formatted configuration does not parse", again ? text : again.error().chain() + "\n" + text);
  fuzz::check(*again == *config, "a formatted configuration reads back as another one", text);
  fuzz::check(resource::format_project_config(*again) == text, "formatting the re-read configuration gives other text", text);
  return 0;
}
