#pragma once
// Placing the items of the header and status bars: left to right with each item
// centred on the bar's height, and a right-hand group laid out from the right edge
// towards the left (the first item placed is the rightmost).

#include <imgui.h>

namespace zub::editor {

struct BarRow {
  float top = 0;     // screen y of the bar's content
  float height = 0;  // the content's height

  static BarRow here() {
    return {ImGui::GetCursorScreenPos().y, ImGui::GetContentRegionAvail().y};
  }
  // Puts the cursor where an item of that height sits centred, at screen x.
  void at(float x, float item_height) const {
    ImGui::SetCursorScreenPos({x, top + (height - item_height) * 0.5f});
  }
  // The next item of the row, `gap` after the last one.
  void next(float item_height, float gap = -1) const {
    if (gap < 0) gap = ImGui::GetStyle().ItemSpacing.x;
    float x = ImGui::GetItemRectMax().x + gap;
    at(x, item_height);
  }
};

struct RightToLeft {
  BarRow row;
  float right = 0;  // screen x where the next item ends
  float gap = 8;

  // Puts the cursor for an item of that size to the left of the previous one.
  void place(ImVec2 size) {
    right -= size.x;
    row.at(right, size.y);
    right -= gap;
  }
  void skip(float width) { right -= width; }
};

}  // namespace zub::editor
