#pragma once
// The code views of the text preview and the script editor (line numbers beside a
// multi-line code field whose text a caller's painter colours) and the Markdown
// view's fenced code block card.
//
//   code_field(text, true, [](ImDrawList& dl, ImVec2 at, std::string_view line) { ...; return width; });

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/document_text.hpp"

namespace zub::editor::ui {

// The number right-aligned in four characters; longer numbers whole ("   1", "10000").
std::string line_number_text(std::uint64_t number);

void line_number_column(std::uint64_t lines);

// Where each line of a text starts, as the code views number them: after every line
// feed but a last one. Built once per generation of the text (a write or another text),
// so a frame of a long text costs what shows.
struct CodeLines {
  std::vector<std::size_t> starts;      // byte offsets; the first is 0
  std::vector<std::size_t> characters;  // the text fields' characters before each line
  std::size_t count() const { return starts.size(); }
  // The line's bytes without its line feed.
  std::string_view line(std::string_view text, std::size_t index) const;
  std::size_t line_of(std::size_t byte) const;  // the line holding the byte
  std::size_t end_of(std::size_t index, std::size_t text_size) const;  // the next line's start
};
CodeLines code_lines(std::string_view text);
// The index after an edit of the text (given as it is now) that replaced `removed`
// bytes at `at` by `inserted` bytes: the edited lines counted again, the rest moved.
void splice_code_lines(CodeLines& lines, std::string_view text, std::size_t at, std::size_t removed,
                       std::size_t inserted);

// Paints one line's coloured layout (no line feed) with its top left at `origin`, in
// the monospace face at 13 points, as the field lays the same text out; the width it
// covers.
using CodePainter = std::function<float(ImDrawList& dl, ImVec2 origin, std::string_view line)>;

// The line-number column and beside it a multi-line field over the text in the
// monospace face, as wide as the space left but at least 520 points. With a painter
// the field's own text is transparent and the painter's lines, then the caret, are
// drawn over it, following its scrolling. An editable field is one row taller and a
// few characters wider than the text, so typing never scrolls it under the numbers.
// Until it is clicked or tabbed into, the field is only painted (its visible lines),
// as the toolkit's own field walks the whole text every frame; focused, the toolkit
// holds a few thousand lines around the caret, and the field keeps undo, select all,
// the text's ends and a selection past those lines for the whole text.
// True when the text changed this frame.
bool code_field(DocumentText& text, bool editable, const CodePainter& paint = {});
// The preview's read-only script view: the line-number column, a separator and the
// code field, a row per line.
void script_preview_code(DocumentText& text, const CodePainter& paint = {});
void fenced_code_block(std::string_view info, std::string_view code);

}  // namespace zub::editor::ui
