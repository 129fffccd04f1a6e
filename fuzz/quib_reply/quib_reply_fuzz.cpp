// The assistant's reply as the panel takes it apart: split while it grows, in pieces
// the first byte sizes, it gives the blocks of the whole reply at every step; the
// stem of any class name is a short file name; the checks of its code blocks fail
// cleanly.

#include <string>
#include <variant>

#include "fuzz_check.hpp"
#include "zub/core/text.hpp"
#include "zub/gamedata/gamedata.hpp"
#include "zub/quib/reply.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = data[0] % 64 + 1;
  const std::string_view reply = fuzz::as_text(data + 1, size - 1);
  quib::ReplySplitter split;
  std::vector<quib::ReplyBlock> before;
  for (std::size_t n = 0;; n = std::min(n + step, reply.size())) {
    const std::string_view part = reply.substr(0, n);
    const auto& blocks = split.update(part);
    fuzz::check(blocks == quib::split_reply(part), "a growing reply splits otherwise than a whole one");
    fuzz::check(split.unchanged() <= std::min(before.size(), blocks.size()), "more blocks kept than there were");
    for (std::size_t i = 0; i < split.unchanged(); ++i)
      fuzz::check(blocks[i] == before[i], "a block said to be kept changed");
    before = blocks;
    if (n == reply.size()) break;
  }
  const gamedata::GameData tables;
  for (const quib::ReplyBlock& b : before) {
    const auto* code = std::get_if<quib::CodeBlock>(&b);
    if (!code) continue;
    if (auto checked = quib::check_generated_script(code->code); checked && *checked) {
      const std::string stem = quib::script_file_stem(**checked);
      fuzz::check(!stem.empty() && stem.size() <= quib::max_file_stem_bytes, "a stem of no or too many bytes", stem);
      fuzz::check(is_valid_utf8(stem) && !stem.starts_with('_') && !stem.ends_with('_'), "a stem badly cut", stem);
    }
    if (code->kind == quib::BlockKind::DiagramJson) (void)quib::check_generated_diagram(code->code, tables);
  }
  const std::string stem = quib::script_file_stem(reply);
  fuzz::check(!stem.empty() && stem.size() <= quib::max_file_stem_bytes && is_valid_utf8(stem),
              "a stem of a name that is no file name", stem);
  return 0;
}
