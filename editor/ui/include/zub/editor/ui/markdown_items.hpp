#pragma once
// The Markdown viewer's list items: a bullet or a numbered pill, then the item text
// wrapping under itself, drawn by the viewer's inline renderer.

#include <cstdint>
#include <string_view>

namespace zub::editor::ui {

// The bullet's text size: 8 points at depth 0, 6 deeper.
float bullet_points(std::uint32_t depth);
void markdown_bullet_item(std::uint32_t depth, std::string_view text);
void markdown_numbered_item(std::string_view number, std::string_view text, std::uint32_t depth);
// The item text in a column of its own (markdown.cpp).
void markdown_item_text(std::string_view text);

}  // namespace zub::editor::ui
