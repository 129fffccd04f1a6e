// torvel.toml text: read and check. The reader gives what the whole-record reader
// gives, a manifest that passes keeps passing when checked again, and the engine
// requirement check always answers.

#include "fuzz_check.hpp"
#include "zub/torvel/manifest.hpp"
#include "zub/torvel/records.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  auto read = torvel::read_manifest_text(text);
  // Settings read one by one read as the whole record does, failures included.
  auto whole = resource::read_toml_record<torvel::Manifest>(text);
  fuzz::check(read.has_value() == whole.has_value() &&
                  (read ? *read == *whole : read.error().chain() == whole.error().chain()),
              "the manifest reader and the whole-record reader differ", std::string(text));
  auto checked = torvel::parse_manifest(text);
  fuzz::check(!checked || read, "a manifest passed the rules but does not read", std::string(text));
  if (!checked) return 0;
  fuzz::check(*read == *checked, "reading and parsing give different records", std::string(text));
  fuzz::check(torvel::validate_manifest(*checked).has_value(), "a checked manifest fails its rules", std::string(text));
  torvel::Manifest copy = *checked;
  fuzz::check(copy == *checked, "a copied manifest differs", std::string(text));
  (void)torvel::check_engine_requirement(*checked, torvel::engine_version(), "windows");
  return 0;
}
