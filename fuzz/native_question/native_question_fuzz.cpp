// The question line a native Torvel host writes to the editor, read as the editor
// reads it. Whatever the line holds, the question the window then shows has Zub's
// lines only: none of the fields adds a line or passes the length a field may take.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "zub/editor/shell/native_torvel_host.hpp"

using namespace zub::editor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line = zub::fuzz::as_text(data, size);
  const auto asked = read_native_host_question(line);
  if (!asked) return 0;
  zub::torvel::VerifiedNative plain;
  plain.id = "a";
  plain.version = "1";
  plain.key_id = "k";
  plain.key_sha256 = "c";
  plain.sha256 = "d";
  plain.trusted = asked->trusted;
  const std::string shown = native_host_prompt(*asked);
  const std::string expected = native_host_prompt(plain);
  const auto lines = [](const std::string& t) { return std::count(t.begin(), t.end(), '\n'); };
  zub::fuzz::check(lines(shown) == lines(expected), "a field added a line to the question", shown);
  // Five fields, each at most the limit and its mark of a cut (three bytes), escapes
  // counted as the characters they stand for at most ten bytes each.
  zub::fuzz::check(shown.size() <= expected.size() + 5 * (native_prompt_field_limit * 10 + 3),
                   "the question grew past its fields' limits", shown);
  return 0;
}
