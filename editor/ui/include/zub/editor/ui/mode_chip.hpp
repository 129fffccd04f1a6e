#pragma once
// The content of one assistant-mode chip: the mode's face at 22 x 22 points when
// given, then its display name at 12.5 points, strong when selected. The mode
// picker draws the chip's frame around it.

#include <imgui.h>

#include <optional>
#include <string_view>

namespace zub::editor::ui {

// #1A1822 / #FAF9FC when selected, #686473 / #B5B1C0 otherwise (light / dark).
ImU32 mode_chip_text_colour(bool selected);
void mode_chip(std::optional<ImTextureID> icon, std::string_view name, bool selected);
// The chip's content as one item of a horizontal row.
void mode_chip_row(std::optional<ImTextureID> icon, std::string_view name, bool selected);

}  // namespace zub::editor::ui
