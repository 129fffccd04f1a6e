#pragma once
// Small row pieces the section bodies share.

#include <imgui.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::inspector {

inline std::array<float, 2> span(float lo, float hi) { return {lo, hi}; }

// The rest of the row starts that many points in.
inline void indent_row(float points) {
  ImGui::Dummy({points, 0});
  ui::same_line();
}

// The width a checkbox with that label takes.
inline float checkbox_width(std::string_view text) {
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ui::text_size(text, {}).x;
}

// The next item on this line when `width` still fits, else on a new line `indent` points in.
inline void same_line_or_wrap(float width, float indent) {
  ui::same_line();
  if (ImGui::GetContentRegionAvail().x >= width) return;
  ImGui::NewLine();
  indent_row(indent);
}

// A drop-down whose face (a file or object name, perhaps) shows whole and is logged,
// so the inspector's tests can find and open it.
inline bool logged_combo(const char* id, std::string_view face) { return ui::begin_combo(id, face); }

// A caption, then a logged drop-down of "None" (the empty path) and the project files,
// as wide as the rest of the row less `right_margin` points.
inline void path_choice_row(std::string_view caption, const char* id, std::string& path,
                            std::span<const std::string> files, float right_margin = 4) {
  ui::hint_label(caption);
  ui::same_line();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - right_margin, 1.0f));
  if (!logged_combo(id, path.empty() ? std::string_view("None") : std::string_view(path))) return;
  if (ui::selectable("None", path.empty())) path.clear();
  for (std::size_t i = 0; i < files.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (ui::selectable_text("path_choice", files[i], path == files[i])) path = files[i];
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

}  // namespace zub::editor::inspector
