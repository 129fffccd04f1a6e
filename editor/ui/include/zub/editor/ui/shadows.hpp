#pragma once
// Soft shadows behind the editor's floating windows and popups. ImGui 1.86 draws
// none, so they are added to the frame's draw data after ImGui::Render.

#include <imgui.h>

namespace zub::editor::ui {

struct ShadowLook {
  ImVec2 offset;
  float blur = 0;
  ImU32 colour = 0;  // black with the shadow's alpha
};
ShadowLook window_shadow(bool light);
ShadowLook popup_shadow(bool light);

// Puts a blurred rectangle before the draw list of every floating root window
// (moveable windows and modals: the window shadow) and popup, menu or tooltip
// (the popup shadow) of the current context. Fixed panels get none. Call once
// between ImGui::Render and painting; the lists live until the next call.
void add_window_shadows(ImDrawData& data);

}  // namespace zub::editor::ui
