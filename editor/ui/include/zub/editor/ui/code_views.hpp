#pragma once
// The text preview's script view (line numbers beside a read-only code area) and the
// Markdown view's fenced code block card.

#include <cstdint>
#include <string>
#include <string_view>

namespace zub::editor::ui {

// The number right-aligned in four characters; longer numbers whole ("   1", "10000").
std::string line_number_text(std::uint64_t number);

void line_number_column(std::uint64_t lines);
// The code area is read-only: nothing writes the preview's copy back to the file.
void script_preview_code(std::uint64_t lines, std::string& text);
void fenced_code_block(std::string_view info, std::string_view code);

}  // namespace zub::editor::ui
