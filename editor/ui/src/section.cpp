/*
 * Draws the building blocks of the editor's side panel, toolbar and command palette. The largest
 * is a collapsible component section: its header holds an arrow, icon and title, a right-click
 * menu and right-aligned controls, and the caller's body follows when it is open. Menu and
 * controls work on the same two values, a keep flag and an optional disabled flag owned by the
 * caller. Nothing is removed here; the caller reads the returned keep.
 */
#include "zub/editor/ui/section.hpp"

#include <imgui_internal.h>

#include <algorithm>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::ui {
namespace {

const SectionColours light_section{IM_COL32(118, 81, 213, 255), IM_COL32(26, 24, 34, 255), IM_COL32(111, 107, 122, 255)};
const SectionColours dark_section{IM_COL32(152, 117, 245, 255), IM_COL32(250, 249, 252, 255),
                                  IM_COL32(145, 141, 158, 255)};

}  // namespace

const SectionColours& section_colours(bool light) { return light ? light_section : dark_section; }

// Works on a copy, so the shared palettes stay as they are. The muted colour is not faded, which
// leaves the controls of a disabled section at full strength.
SectionColours section_header_colours(bool light, bool disabled) {
  SectionColours c = section_colours(light);
  float f = disabled ? inactive_fade : 1.0f;
  c.accent = faded(c.accent, f);
  c.title = faded(c.title, f);
  return c;
}

// Writes keep only to clear it, so the caller must set it to true first. A null disabled means the
// component has no such switch, and the check box is left out.
void component_section_controls(bool removable, bool& keep, bool* disabled, ImU32 muted) {
  // Laid out from the right edge: "✖" outermost, "Disabled" left of it.
  float right = ImGui::GetWindowContentRegionMax().x;
  if (removable) {
    ButtonSpec spec;
    spec.text = {10, muted};
    float w = text_size("✖", spec.text).x + ImGui::GetStyle().FramePadding.x * 2;
    // With the content ending at 300, a button 20 wide and a spacing of 8, the button starts at
    // 280 and the check box must end at 272.
    right -= w;
    ImGui::SameLine(right);
    if (button("✖##remove", spec)) keep = false;
    tooltip_on_hover("Remove component");
    right -= ImGui::GetStyle().ItemSpacing.x;
  }
  if (disabled) {
    const TextSpec text{10.5f};
    // The font goes on before measuring: frame height and text width both depend on it, and a
    // width taken in another font would put the check box off the right edge.
    ImGui::PushFont(font_for(text));
    float w = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize("Disabled").x;
    right -= w;
    ImGui::SameLine(right);
    ImGui::PushStyleColor(ImGuiCol_Text, muted);
    checkbox("Disabled", *disabled);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    tooltip_on_hover("Switch this component off without removing it");
  }
}

void component_section_menu(bool removable, bool& keep, bool* disabled) {
  // Selectables close the menu when chosen.
  if (disabled && selectable(*disabled ? "Enable component" : "Disable component", false)) *disabled = !*disabled;
  if (removable && selectable("Remove component", false)) keep = false;
}

bool component_section(std::string_view key, std::string_view title, std::string_view icon, bool removable,
                       bool default_open, bool* disabled, const std::function<void()>& body) {
  std::string id_text = "section" + std::string(key);
  // One state per key, whatever window or entity draws it.
  ImGuiID id = ImHashStr(id_text.c_str(), 0, ImHashStr("section"));
  ImGuiStorage* storage = ImGui::GetStateStorage();
  bool open = storage->GetBool(id, default_open);
  // Read before the menu and the controls run, so switching the component off fades the header
  // from the next frame.
  const SectionColours c = section_header_colours(light_theme(), disabled && *disabled);
  bool keep = true;

  // Keeps the arrow, menu and control ids of one section apart from the same names in the next.
  ImGui::PushID(static_cast<int>(id));
  // Arrow, flush with the icon.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, ImGui::GetStyle().ItemSpacing.y});
  if (ImGui::ArrowButtonEx("##arrow", open ? ImGuiDir_Down : ImGuiDir_Right,
                           {ImGui::GetStyle().IndentSpacing, ImGui::GetFrameHeight()}, ImGuiButtonFlags_None)) {
    // The arrow is already drawn in its old direction, while the body below follows the new state
    // at once; the repaint brings the arrow into line without waiting for more input.
    open = !open;
    storage->SetBool(id, open);
    if (UiContext* ui = current_ui()) request_repaint_after(*ui, 0);
  }
  ImGui::PopStyleVar();
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  // Icons of hairline strokes (the Collider's dotted outline, the Physics atom) cover
  // too little of their pixels to read in the pale accent on white: the light theme
  // draws them in the darkest text colour.
  const bool hairline = (icon == "\xE2\xAC\x9A" || icon == "\xE2\x9A\x9B") && light_theme();
  const ImU32 icon_colour =
      hairline ? faded(role_colour(Role::scene_text), disabled && *disabled ? inactive_fade : 1.0f) : c.accent;
  label(icon, {13, icon_colour});
  ImGui::SameLine();
  label(title, {13, c.title, FontFamily::semibold});
  // Taken inside the pushed id, so each section has its own menu. Opening and drawing must use
  // this same id, hence the Ex variants that accept one.
  ImGuiID menu_id = ImGui::GetID("##section_menu");
  if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopupEx(menu_id);

  // The menu before the controls, so a choice in it shows on the check box in the same frame.
  if (ImGui::BeginPopupEx(menu_id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
    component_section_menu(removable, keep, disabled);
    ImGui::EndPopup();
  }
  component_section_controls(removable, keep, disabled, c.muted);

  // The body runs even in the frame that clears keep, and for a disabled component too. The caller
  // should therefore remove the component only after this call returns.
  if (open && body) {
    ImGui::Indent();
    body();
    ImGui::Unindent();
  }
  ImGui::PopID();
  vspace(2);
  ImGui::Separator();
  return keep;
}

void panel_caption(std::string_view text) {
  bool light = light_theme();
  label(text, {11.5f, light ? IM_COL32(104, 100, 115, 255) : IM_COL32(181, 177, 192, 255), FontFamily::semibold, 0});
}

bool toolbar_chip(std::string_view icon, std::string_view label_text, bool selected) {
  bool light = light_theme();
  ButtonSpec spec;
  spec.text.points = 13;
  spec.text.family = FontFamily::medium;
  if (selected) {
    spec.text.colour = light ? IM_COL32(89, 52, 174, 255) : IM_COL32(217, 204, 255, 255);
    spec.fill = light ? IM_COL32(234, 229, 250, 255) : IM_COL32(57, 48, 78, 255);
  } else {
    spec.text.colour = light ? IM_COL32(104, 100, 115, 255) : IM_COL32(181, 177, 192, 255);
    spec.frameless = true;
    spec.padding = ImGui::GetStyle().FramePadding;
  }
  spec.rounding = 6;
  // At least 32 high; the width follows the text.
  spec.min_size = {0, 32};
  std::string text = std::string(icon) + "  " + std::string(label_text);
  return button(text, spec);
}

// Returns the index of the row clicked in this frame, or nothing. Each row is drawn first to learn
// its height, then covered by an invisible button of the full row size, so the whole row reacts
// and not just its text.
std::optional<std::size_t> palette_result_list(const std::vector<PaletteRow>& rows, float min_width) {
  std::optional<std::size_t> chosen;
  if (rows.empty()) return chosen;
  UiContext* ui = current_ui();
  // An empty item that holds the list at min_width even when its rows are shorter.
  ImGui::Dummy({min_width, 0});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PaletteRow& r = rows[i];
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginGroup();
    ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({start.x + 8, start.y + 5});
    outlined_badge(r.kind);
    same_line();
    ImGui::BeginGroup();
    result_title_lines(r.title, r.subtitle);
    ImGui::EndGroup();
    ImGui::EndGroup();
    ImVec2 end = ImGui::GetItemRectMax();
    // With start.x 100, text ending at 300, min_width 400 and 360 available, the row ends at
    // max(308, 100 + 400) = 500.
    ImVec2 row_max{std::max(end.x + 8, start.x + std::max(min_width, ImGui::GetContentRegionAvail().x)), end.y + 5};
    ImGui::SetCursorScreenPos(start);
    ImGui::InvisibleButton("##result", {row_max.x - start.x, row_max.y - start.y});
    // The highlight is painted after the text and lies over it, so it has to stay faint.
    if (ImGui::IsItemHovered())
      ImGui::GetWindowDrawList()->AddRectFilled(start, row_max, faded(role_colour(Role::accent), 0.08f), 6);
    // Needs a UI context, since the click comes from its input events; without one, rows still
    // highlight but none is chosen.
    if (ImGui::IsItemHovered() && ui && pointer_button_clicked(*ui, 0)) chosen = i;
    vspace(2);
    ImGui::PopID();
  }
  return chosen;
}

}  // namespace zub::editor::ui
