// The Hook registry's reader of one hook.toml text, with and without a folder. An
// entry it accepts has an id, and only one read with a folder carries an exporter.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "zub/editor/hook_host/hook_registry.hpp"

using namespace zub::editor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = zub::fuzz::as_text(data, size);
  auto plain = hook_entry_from_text(text);
  auto found = hook_entry_from_text(text, std::filesystem::path("hooks/x"));
  // With a folder the exporter is checked too, so only the folder read may refuse more.
  zub::fuzz::check(plain.has_value() || !found.has_value(), "a folder makes a text valid");
  if (plain) {
    zub::fuzz::check(!plain->id.empty(), "an entry without an id");
    zub::fuzz::check(!plain->export_command, "an exporter without a folder");
  } else {
    zub::fuzz::check(!plain.error().message().empty(), "refusal without a message");
  }
  return 0;
}
