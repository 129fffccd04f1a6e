// The Project Check's version and requirement parsers on arbitrary text: the first line
// a version, the rest a requirement. Both parsers of a version agree; a requirement's
// normal form reads back to the same normal form and matches the same versions.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "zub/resource/project_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zub;
  std::string_view text = fuzz::as_text(data, size);
  std::size_t cut = text.find('\n');
  std::string_view version_text = text.substr(0, cut);
  std::string_view req_text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);

  auto strict = resource::parse_version(version_text);
  auto described = resource::parse_version_text(version_text);
  fuzz::check(strict.has_value() == described.has_value(), "the two version parsers disagree", version_text);
  if (!described) fuzz::check(!described.error().empty(), "a refused version without a fault text", version_text);

  auto req = resource::parse_version_req(req_text);
  if (!req) {
    fuzz::check(!req.error().empty(), "a refused requirement without a fault text", req_text);
    return 0;
  }
  std::string normal = resource::normal_form(*req);
  auto again = resource::parse_version_req(normal);
  fuzz::check(again.has_value(), "a normal form does not read back", normal);
  fuzz::check(resource::normal_form(*again) == normal, "a normal form changes when read back", normal);
  if (strict)
    fuzz::check(resource::version_matches(*req, *strict) == resource::version_matches(*again, *strict),
                "a requirement and its normal form match differently", text);
  return 0;
}
