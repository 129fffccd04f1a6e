/*
 * Draws the centred messages shown when nothing is selected, and tells whether the selection still
 * names a live entity. Each message is split into lines by measured width, and each line is then
 * centred by itself.
 */
#include "zub/editor/inspector/empty_state.hpp"

#include <imgui.h>

#include <algorithm>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::inspector {
namespace {

// Centred lines: ImGui wraps only from the left edge.
void centred_label(std::string_view text, const ui::TextSpec& spec) {
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float left = ImGui::GetCursorPosX();
  for (const std::string& line : wrapped_lines(text, spec, width)) {
    ImGui::SetCursorPosX(left + std::max((width - ui::text_size(line, spec).x) / 2, 0.0f));
    ui::label(line, spec);
  }
}

}  // namespace

// A selected entity can be destroyed while the selection still holds it, so a set optional alone
// is not enough.
bool inspector_has_selection(const EditorState& state) {
  return state.selected && state.world().is_alive(*state.selected);
}

// Greedy wrap at spaces. Runs of spaces collapse to one, and a word wider than the limit gets a
// line of its own, uncut. Empty text gives one empty line, so the result has at least one entry.
std::vector<std::string> wrapped_lines(std::string_view text, const ui::TextSpec& spec, float width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
    if (!line.empty() && ui::text_size(longer, spec).x > width) {
      lines.push_back(std::move(line));
      line = std::string(word);
    } else {
      line = std::move(longer);
    }
  }
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

void inspector_empty_state() {
  const ImU32 secondary = ui::role_colour(ui::Role::muted_text);
  centred_label("Nothing selected", {13, secondary});
  centred_label("Click an object in the viewport or the scene list.", {11, secondary});
}

}  // namespace zub::editor::inspector
