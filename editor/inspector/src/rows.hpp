#pragma once
// Small row pieces the section bodies share.

#include <imgui.h>

#include <array>
#include <string>
#include <string_view>

#include "zub/editor/ui/draw.hpp"

namespace zub::editor::inspector {

inline std::array<float, 2> span(float lo, float hi) { return {lo, hi}; }

// The rest of the row starts that many points in.
inline void indent_row(float points) {
  ImGui::Dummy({points, 0});
  ui::same_line();
}

// A drop-down whose face is logged, so the inspector's tests can find and open it.
inline bool logged_combo(const char* id, std::string_view face) {
  std::string owned(face);
  bool open = ImGui::BeginCombo(id, owned.c_str());
  ui::log_drawn_text({owned, ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
  return open;
}

}  // namespace zub::editor::inspector
