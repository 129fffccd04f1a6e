#include "zub/editor/ui/modal.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <iterator>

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

bool take_backdrop_press() {
  ImGuiIO& io = ImGui::GetIO();
  const ImGuiWindow* self = ImGui::GetCurrentWindowRead();
  if (!self) return false;
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID held_id = ImGui::GetID("##backdrop_held");
  const bool pressed = std::find(std::begin(io.MouseClicked), std::end(io.MouseClicked), true) != std::end(io.MouseClicked);
  const bool taken = pressed && topmost_popup_is_current() && !self->Rect().Contains(io.MousePos);
  if (taken) storage->SetBool(held_id, true);
  if (!storage->GetBool(held_id)) return false;
  // The toolkit takes a press anywhere but on a text field as leaving it, and a held
  // button as a drag of its selection: the field holding the keys would lose them, or
  // its text, to a press that lands on nothing. So the widgets see neither.
  if (taken)
    for (bool& clicked : io.MouseClicked) clicked = false;
  const bool down = std::find(std::begin(io.MouseDown), std::end(io.MouseDown), true) != std::end(io.MouseDown);
  for (bool& held : io.MouseDown) held = false;
  if (!down) storage->SetBool(held_id, false);
  return taken;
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
  if (open) {
    const bool primary = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    ImGui::GetStateStorage()->SetBool(ImGui::GetID("##backdrop_press_now"), take_backdrop_press() && primary);
  }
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
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID pressed_outside = ImGui::GetID("##backdrop_press");
  const bool backdrop_press = storage->GetBool(ImGui::GetID("##backdrop_press_now"));
  if (!shown) {
    storage->SetBool(pressed_outside, false);  // the frame it opens in: the click that opened it
    return out;
  }
  if (backdrop_press || ImGui::IsMouseClicked(ImGuiMouseButton_Left)) storage->SetBool(pressed_outside, backdrop_press);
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
