#include "zub/editor/ui/modal.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {

bool topmost_popup_is_current() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.OpenPopupStack.empty()) return true;
  const ImGuiWindow* top = g.OpenPopupStack.back().Window;
  const ImGuiWindow* current = ImGui::GetCurrentWindowRead();
  return top && current && top == current->RootWindow;
}

bool begin_modal_window(const char* id, const ModalLook& look) {
  const ImGuiViewport* v = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(v->GetCenter(), ImGuiCond_Always, {0.5f, 0.5f});
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoSavedSettings;
  if (look.width > 0) ImGui::SetNextWindowSize({look.width, 0});
  else flags |= ImGuiWindowFlags_AlwaysAutoResize;
  ImGui::PushStyleColor(ImGuiCol_PopupBg, look.fill);
  ImGui::PushStyleColor(ImGuiCol_Border, look.border);
  ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, IM_COL32(0, 0, 0, 100));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {look.margin, look.margin});
  ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 10);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1);
  const bool open = ImGui::BeginPopupModal(id, nullptr, flags);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(3);
  return open;
}

ModalFrame begin_modal(const char* id, bool wanted) {
  ModalFrame out;
  const bool shown = ImGui::IsPopupOpen(id);
  if (!wanted && !shown) return out;
  if (wanted && !shown) {
    ImGui::OpenPopup(id);
    // Its first frame only measures it: the next one comes at once, not after an idle wait.
    if (UiContext* ctx = current_ui()) request_repaint_after(*ctx, 0);
  }
  const Palette& p = palette();
  out.open = begin_modal_window(id, {p.window_fill, p.window_outline, 22, 0});
  if (!out.open) return out;
  if (!wanted) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    out.open = false;
    return out;
  }
  // A click on the backdrop ends at its release: dismissed at the press, the modal would
  // leave the release to whatever lies behind it, which counts it as a click there. Only
  // a press made while the modal was up counts (not the one that opened it).
  const ImGuiWindow* self = ImGui::GetCurrentWindowRead();
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID pressed_outside = ImGui::GetID("##backdrop_press");
  const bool outside = !self->Rect().Contains(ImGui::GetIO().MousePos);
  if (!shown) {
    storage->SetBool(pressed_outside, false);  // the frame it opens in: the click that opened it
    return out;
  }
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
    storage->SetBool(pressed_outside, topmost_popup_is_current() && outside);
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
    out.backdrop_clicked = storage->GetBool(pressed_outside) && topmost_popup_is_current();
    storage->SetBool(pressed_outside, false);
  }
  return out;
}

void end_modal(bool close) {
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace zub::editor::ui
