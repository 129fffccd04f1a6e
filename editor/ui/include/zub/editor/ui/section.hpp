#pragma once
// The inspector's collapsible component section, the panels' upper-case caption, the
// viewport toolbar's toggle chip and the search palette's result rows.
//
//   bool off = feature_disabled(world, e, "Light");
//   bool keep = component_section("light", "Light", "☀", true, true, &off, [&] { light_body(copy); });

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zub::editor::ui {

// The factor of an item that is switched off or inactive.
inline constexpr float inactive_fade = 0.45f;

struct SectionColours {
  ImU32 accent, title, muted;
};
const SectionColours& section_colours(bool light);
// The icon and title colours of a section header at its dim factor (the muted ones never fade).
SectionColours section_header_colours(bool light, bool disabled);

// The header's controls: "✖" (10 points, muted; keep becomes false) when removable,
// the "Disabled" check box (10.5 points, muted) on `disabled` when given.
void component_section_controls(bool removable, bool& keep, bool* disabled, ImU32 muted);
// The header menu's entries: "Disable component" / "Enable component" when `disabled`
// is given, "Remove component" when removable.
void component_section_menu(bool removable, bool& keep, bool* disabled);

// One component section: header (arrow, icon, title, "Disabled" checkbox, "✖"), the
// title's context menu, the body while open, 2 points of space and a separator. The
// open state is kept per key for every entity. This is the one frame of every section,
// built-in and Torvel alike. Returns keep: false when removal was
// asked for in this call. `disabled` may be flipped.
bool component_section(std::string_view key, std::string_view title, std::string_view icon, bool removable,
                       bool default_open, bool* disabled, const std::function<void()>& body);

// The 11.5-point SemiBold upper-case caption of a panel.
void panel_caption(std::string_view text);
// "icon  label" at 13 points Medium, filled while selected; true when clicked.
bool toolbar_chip(std::string_view icon, std::string_view label, bool selected);

// One result of the search palette as its row shows it.
struct PaletteRow {
  std::string kind, title, subtitle;
};
// Draws the rows; the index of the row clicked this frame, if any.
std::optional<std::size_t> palette_result_list(const std::vector<PaletteRow>& rows, float min_width);

}  // namespace zub::editor::ui
