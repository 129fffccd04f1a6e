/*
 * Draws an optional 22-point icon with a name beside it, in a text colour picked from the theme
 * and the selected state.
 */
#include "zub/editor/ui/mode_chip.hpp"

#include <algorithm>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {

ImU32 mode_chip_text_colour(bool selected) {
  if (selected) return light_theme() ? IM_COL32(26, 24, 34, 255) : IM_COL32(250, 249, 252, 255);
  return light_theme() ? IM_COL32(104, 100, 115, 255) : IM_COL32(181, 177, 192, 255);
}

void mode_chip(std::optional<ImTextureID> icon, std::string_view name, bool selected) {
  const TextSpec spec{12.5f, mode_chip_text_colour(selected)};
  // A name 14 points high moves down (22 - 14) / 2 = 4; the floor of 0 keeps a taller one from
  // moving up.
  if (icon) {
    ImGui::Image(*icon, {22, 22});
    same_line();
    // The name centred on the face's height.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max((22 - text_size(name, spec).y) * 0.5f, 0.0f));
  }
  label(name, spec);
}

void mode_chip_row(std::optional<ImTextureID> icon, std::string_view name, bool selected) {
  // The group makes icon and name one item for the caller's hover queries.
  ImGui::BeginGroup();
  mode_chip(icon, name, selected);
  ImGui::EndGroup();
}

}  // namespace zub::editor::ui
