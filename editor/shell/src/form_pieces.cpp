/*
 * Draws the pieces of the welcome screen, the rows of the shortcut list and the heading above the
 * assets, anew for each frame. The welcome functions do not open projects themselves: a click
 * fills the caller's wizard or adds an EditorRequest to the caller's list. Marks, tooltips and
 * drawn-text records refer to the item drawn last, so they must stay directly after it.
 */
#include "zub/editor/shell/form_pieces.hpp"

#include "zub/editor/menus/buttons.hpp"

#include <algorithm>

#include "zub/editor/shell/settings.hpp"
#include "zub/editor/shell/standins.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor {

void welcome_header() {
  ui::draw_logo(36);
  ui::log_drawn_text({"<logo>", ui::DrawnKind::label, 0, 0, ui::last_item_rect()});
  ImGui::SameLine();
  ImGui::BeginGroup();
  ui::brand_caption();
  ImGui::EndGroup();
}

void welcome_actions(std::optional<NewProjectWizardStart>& wizard, std::vector<EditorRequest>& requests) {
  // A click replaces whatever the wizard held with a fresh start in the default projects folder.
  if (ui::title_with_note("New project\xE2\x80\xA6", std::nullopt)) wizard = NewProjectWizardStart{default_projects_folder()};
  ui::log_drawn_text({"New project\xE2\x80\xA6", ui::DrawnKind::button, 13, 0, ui::last_item_rect()});
  ui::mark_last_item("welcome_new_project");
  ui::same_line();
  if (ui::soft_button("Open project\xE2\x80\xA6"))
    requests.push_back(EditorRequest{EditorRequest::Kind::open_project_dialog, {}, {}, false});
  ui::mark_last_item("welcome_open_project");
}

// The slashes are trimmed because std::filesystem gives an empty filename for a path that ends in
// one.
std::string project_display_name(const std::filesystem::path& folder) {
  std::string text = folder.string();
  // "/games/demo/" names "demo"; a root keeps its whole text.
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::string name = std::filesystem::path(text).filename().string();
  return name.empty() || name == "/" ? folder.string() : name;
}

void welcome_recent(const std::vector<std::filesystem::path>& recent, std::vector<EditorRequest>& requests) {
  if (recent.empty()) return;
  const bool light = ui::light_theme();
  ImGui::Dummy({0, 14});
  ui::panel_caption("RECENT");
  ui::ButtonSpec spec;
  spec.frameless = true;
  spec.text = {12, light ? IM_COL32(104, 100, 115, 255) : IM_COL32(181, 177, 192, 255)};
  spec.id = "recent";  // a folder's name is shown whole, never read as an id
  const std::size_t shown = std::min(recent.size(), welcome_recent_shown);
  for (std::size_t i = 0; i < shown; ++i) {
    // The buttons share the id "recent", so the row index is what keeps their ImGui ids apart.
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = ui::button(project_display_name(recent[i]), spec);
    // Folders in different places can share a last name; the full path in the tooltip tells them
    // apart.
    ui::tooltip_on_hover(recent[i].string());
    ImGui::PopID();
    if (clicked) requests.push_back(EditorRequest{EditorRequest::Kind::switch_project, recent[i], {}, false});
  }
}

void welcome_gpu_line(std::string_view adapter) {
  ImGui::Dummy({0, 8});
  ui::label(fmt::format("GPU: {}", adapter),
            {10.5f, ui::light_theme() ? IM_COL32(111, 107, 122, 255) : IM_COL32(145, 141, 158, 255)});
}

// Must be called inside an open ImGui table with two columns. The cast relies on the Shortcut
// values running from 0 to shortcut_count - 1 without gaps.
void shortcut_list_rows(const Controls& controls) {
  for (std::size_t i = 0; i < shortcut_count; ++i) {
    Shortcut s = static_cast<Shortcut>(i);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ui::label(shortcut_label(s), {13, ui::role_colour(ui::Role::caption)});
    ImGui::TableNextColumn();
    ui::label(shortcut_text(controls, s), {13, ui::role_colour(ui::Role::muted_text)});
  }
}

void assets_header_row(EditorState& state, EditorUi& ui) {
  ui::label("ASSETS", {11, ui::role_colour(ui::Role::muted_text), ui::FontFamily::semibold});
  // Leaves one frame height of room at the right edge: a content edge at 300 and a frame height of
  // 20 put the button at 280. In a very narrow panel the offset stops at 0, which ImGui takes as
  // "right after the previous item".
  ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - ImGui::GetFrameHeight(), 0.0f));
  menus::add_asset_button(state, ui);
}


}  // namespace zub::editor
