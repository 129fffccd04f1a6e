#include "zub/editor/ui/code_views.hpp"

#include <imgui.h>

#include <algorithm>

#include "zub/editor/text_rules.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {

std::string line_number_text(std::uint64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), ' ');
  return digits;
}

void line_number_column(std::uint64_t lines) {
  ImGui::BeginGroup();
  const TextSpec spec{13, role_colour(Role::muted_text), FontFamily::monospace};
  for (std::uint64_t i = 1; i <= lines; ++i) label(line_number_text(i), spec);
  ImGui::EndGroup();
}

void script_preview_code(std::uint64_t lines, std::string& text) {
  line_number_column(lines);
  ImGui::SameLine(0, 0);
  // A vertical separator with no spacing on either side.
  ImVec2 at = ImGui::GetCursorScreenPos();
  float height = ImGui::GetItemRectSize().y;
  ImGui::GetWindowDrawList()->AddLine(at, {at.x, at.y + height}, ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::Dummy({1, height});
  ImGui::SameLine(0, 0);
  ImFont* mono = font(FontFamily::monospace, 13);
  ImGui::PushFont(mono);
  float width = std::max(ImGui::GetContentRegionAvail().x, 520.0f);
  float rows = static_cast<float>(std::max<std::uint64_t>(lines, 1));
  ImVec2 size{width, rows * ImGui::GetTextLineHeight() + ImGui::GetStyle().FramePadding.y * 2};
  ImGui::InputTextMultiline("##script_code", text.data(), text.size() + 1, size, ImGuiInputTextFlags_ReadOnly);
  ImGui::PopFont();
  log_drawn_text({text, DrawnKind::field, 13, 0, last_item_rect()});
}

void fenced_code_block(std::string_view info, std::string_view code) {
  FrameStyle card;
  card.fill = role_colour(Role::card_fill);
  card.outline = role_colour(Role::card_outline);
  card.radii = {8, 8, 8, 8};
  card.margin = {12, 12, 12, 12};
  float inner = std::max(ImGui::GetContentRegionAvail().x - 24, 1.0f);
  begin_frame_box(card);
  std::string_view caption = trim_white_space(info);
  if (!caption.empty()) label(caption, {13, role_colour(Role::muted_text)});
  ImGui::PushFont(font(FontFamily::monospace, 13));
  std::size_t rows = std::max<std::size_t>(split_lines(code).size(), 4);
  ImVec2 size{inner, rows * ImGui::GetTextLineHeight() + ImGui::GetStyle().FramePadding.y * 2};
  std::string shown(code);
  ImGui::InputTextMultiline("##fenced_code", shown.data(), shown.size() + 1, size, ImGuiInputTextFlags_ReadOnly);
  ImGui::PopFont();
  log_drawn_text({shown, DrawnKind::field, 13, 0, last_item_rect()});
  end_frame_box();
}

}  // namespace zub::editor::ui
