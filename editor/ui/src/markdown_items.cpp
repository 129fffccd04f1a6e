/*
 * Draws one Markdown list item per call as a single row: an indent that grows with depth, a bullet
 * or number in the accent colour, then the item's text.
 */
#include "zub/editor/ui/markdown_items.hpp"

#include <imgui.h>

#include <algorithm>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {

namespace {

// Space at the start of an item row, exactly that wide.
void lead(float points) {
  ImGui::Dummy({points, 0});
  ImGui::SameLine(0, 0);
}

void item_text(std::string_view text) { markdown_item_text(text); }

}  // namespace

float bullet_points(std::uint32_t depth) { return depth == 0 ? 8.0f : 6.0f; }

void markdown_bullet_item(std::uint32_t depth, std::string_view text) {
  // Each level adds 16 points to a base of 4, so depth 2 starts 2 * 16 + 4 = 36 points in.
  lead(depth * 16.0f + 4.0f);
  label("\xE2\x97\x8F", {bullet_points(depth), role_colour(Role::accent)});
  ImGui::SameLine(0, 2);
  item_text(text);
}

void markdown_numbered_item(std::string_view number, std::string_view text, std::uint32_t depth) {
  lead(depth * 16.0f + 2.0f);
  FrameStyle pill;
  pill.fill = faded(role_colour(Role::accent), 0.18f);
  pill.radii = {9, 9, 9, 9};
  pill.margin = {5, 5, 0, 0};
  begin_frame_box(pill);
  label(number, {11, role_colour(Role::accent)});
  end_frame_box();
  same_line();
  item_text(text);
}

}  // namespace zub::editor::ui
