#pragma once
// The Markdown viewer's list items: a bullet or a numbered pill, then the item text
// wrapping under itself. The item text is shown as it is until the viewer's inline
// renderer arrives.

#include <cstdint>
#include <string_view>

namespace zub::editor::ui {

// The bullet's text size: 8 points at depth 0, 6 deeper.
float bullet_points(std::uint32_t depth);
void markdown_bullet_item(std::uint32_t depth, std::string_view text);
void markdown_numbered_item(std::string_view number, std::string_view text, std::uint32_t depth);

}  // namespace zub::editor::ui
