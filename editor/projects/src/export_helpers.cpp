/*
 * Draws a bulleted list of notes and the row of buttons that choose an export's protection level.
 * The row asks the target check about each level on every drawing, so a change of target shows at
 * once, and writes the caller's level only on an accepted click.
 */
#include "zub/editor/projects/export_helpers.hpp"

#include <imgui.h>

#include <array>
#include <fmt/format.h>

#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/export_security/target_checks.hpp"

namespace zub::editor::projects {
namespace {

using export_security::ProtectionLevel;

struct LevelInfo {
  ProtectionLevel level;
  const char* label;
  const char* mark;
};
// The order here is the order of the buttons from left to right.
constexpr std::array<LevelInfo, 3> kLevels = {{
    {ProtectionLevel::Standard, "Standard", "protect_standard"},
    {ProtectionLevel::Signed, "Signed", "protect_signed"},
    {ProtectionLevel::Encrypted, "Signed + Encrypted", "protect_encrypted"},
}};

}  // namespace

void bullet_list(std::span<const std::string> texts) {
  if (texts.empty()) return;
  ImGui::Dummy({0, 4});
  const ImU32 muted = ui::light_theme() ? IM_COL32(111, 107, 122, 255) : IM_COL32(145, 141, 158, 255);
  for (const std::string& text : texts) ui::label(fmt::format("\xE2\x80\xA2  {}", text), {11.5f, muted});
}

void protection_level_selector(std::string_view target_id, std::string_view target_name, const EditorState& state,
                               ProtectionLevel& level) {
  const bool exporting = state.export_job.has_value();
  for (std::size_t i = 0; i < kLevels.size(); ++i) {
    const LevelInfo& info = kLevels[i];
    if (i) ImGui::SameLine();
    const std::optional<std::string> refusal =
        export_security::check_protection_for_target(target_id, target_name, info.level);
    // Greying does not move the choice: a level already selected stays selected when the target
    // refuses it.
    const bool enabled = !refusal && !exporting;
    // ImGui shows only the part before "##"; the mark after it belongs to the id alone.
    const std::string id = fmt::format("{}##{}", info.label, info.mark);
    const bool clicked = ui::choice_chip(id, level == info.level, enabled, {13});
    ui::mark_last_item(info.mark);
    // Shown also on the disabled button; an export that runs gives no tooltip.
    if (refusal) ui::tooltip_on_hover(*refusal);
    // The second test keeps the level unchanged should a greyed button still report a click.
    if (clicked && enabled) level = info.level;
  }
}

}  // namespace zub::editor::projects
