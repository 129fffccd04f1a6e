// The Markdown view's classifier and inline reader take any text: headings have a
// level of 1 to 4, numbers one to three digits, no Gap at either end or twice in a
// row, and simplify_emoji is stable (simplifying twice changes nothing).

#include "fuzz_check.hpp"
#include "zub/editor/ui/markdown.hpp"

using namespace zub;
using editor::ui::MarkdownKind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  const std::string simple = editor::ui::simplify_emoji(text);
  fuzz::check(editor::ui::simplify_emoji(simple) == simple, "simplify_emoji is not stable", text);
  auto blocks = editor::ui::markdown_blocks(simple);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& b = blocks[i];
    if (b.kind == MarkdownKind::Heading) fuzz::check(b.level >= 1 && b.level <= 4, "a heading level", text);
    if (b.kind == MarkdownKind::Numbered)
      fuzz::check(!b.number.empty() && b.number.size() <= 3, "a number of other length", text);
    if (b.kind == MarkdownKind::Gap) {
      fuzz::check(i > 0 && i + 1 < blocks.size(), "a Gap at an end", text);
      fuzz::check(blocks[i - 1].kind != MarkdownKind::Gap, "two Gaps in a row", text);
    }
    auto inline_text = editor::ui::markdown_inline(b.text);
    for (const auto& run : inline_text.runs) fuzz::check(!run.text.empty(), "an empty run", text);
  }
  return 0;
}
