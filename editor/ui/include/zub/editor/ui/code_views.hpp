#pragma once
// The code views of the text preview and the script editor (line numbers beside a
// multi-line code field whose text a caller's painter colours) and the Markdown
// view's fenced code block card.
//
//   code_field(lines, text, true, [](ImDrawList& dl, ImVec2 at, std::string_view t) { ... });

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zub::editor::ui {

// The number right-aligned in four characters; longer numbers whole ("   1", "10000").
std::string line_number_text(std::uint64_t number);

void line_number_column(std::uint64_t lines);

// Paints the text's coloured layout with its first line's top left at `origin`, in
// the monospace face at 13 points, as the field lays the same text out.
using CodePainter = std::function<void(ImDrawList& dl, ImVec2 origin, std::string_view text)>;

// The line-number column and beside it a multi-line field over the text in the
// monospace face, as wide as the space left but at least 520 points. With a painter
// the field's own text is transparent and the painter's layout, then the caret, are
// drawn over it, following its scrolling. An editable field is one row taller and a
// few characters wider than the text, so typing never scrolls it under the numbers.
// True when the text changed this frame.
bool code_field(std::uint64_t lines, std::string& text, bool editable, const CodePainter& paint = {});
// The preview's read-only script view: the line-number column, a separator and the
// code field, `lines` rows high.
void script_preview_code(std::uint64_t lines, std::string& text, const CodePainter& paint = {});
void fenced_code_block(std::string_view info, std::string_view code);

}  // namespace zub::editor::ui
