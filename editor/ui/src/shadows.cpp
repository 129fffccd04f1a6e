/*
 * Puts a blurred rectangle under each window that qualifies, once ImGui has built its draw data.
 * add_window_shadows matches draw lists to windows, look_of picks a look or none, and a new array
 * with each shadow directly before its window's list replaces the one in ImDrawData. The store
 * owns the shadow lists and that array, so the draw data is valid only until the next call for the
 * same context.
 */
#include "zub/editor/ui/shadows.hpp"

#include <imgui_internal.h>

#include <memory>
#include <vector>

#include "zub/editor/ui/theme.hpp"
#include "zub/xui/paint.hpp"
#include "per_context.hpp"

namespace zub::editor::ui {
namespace {

// The shadow lists of one context, rebuilt every frame; the draw data points into them.
struct ShadowLists {
  ImGuiContext* context = nullptr;
  std::vector<std::unique_ptr<ImDrawList>> lists;
  // Holds raw pointers in drawing order; the shadows among them are owned by `lists`, the rest by
  // ImGui.
  ImVector<ImDrawList*> order;
};

ShadowLists& lists_for(ImGuiContext* context) { return per_context<ShadowLists>(context); }

const ShadowLook* look_of(const ImGuiWindow& w, const ShadowLook& window, const ShadowLook& popup) {
  const ImGuiWindowFlags f = w.Flags;
  if (f & ImGuiWindowFlags_ChildWindow) return nullptr;
  if (!w.Active || w.Hidden || (f & ImGuiWindowFlags_NoBackground)) return nullptr;
  // ImGui's modals carry the popup flag too, so this test must come first.
  if (f & ImGuiWindowFlags_Modal) return &window;
  if (f & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) return &popup;
  if (!(f & ImGuiWindowFlags_NoMove)) return &window;
  return nullptr;
}

}  // namespace

ShadowLook window_shadow(bool light) { return {{0, 8}, 28, IM_COL32(0, 0, 0, light ? 28 : 110)}; }
ShadowLook popup_shadow(bool light) { return {{0, 4}, 14, IM_COL32(0, 0, 0, light ? 22 : 80)}; }

void add_window_shadows(ImDrawData& data) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ShadowLists& store = lists_for(&g);
  store.lists.clear();
  store.order.clear();
  const bool light = light_theme();
  const ShadowLook window = window_shadow(light), popup = popup_shadow(light);
  const ImGuiStyle& style = ImGui::GetStyle();
  for (int i = 0; i < data.CmdListsCount; ++i) {
    ImDrawList* list = data.CmdLists[i];
    for (ImGuiWindow* w : g.Windows) {
      if (w->DrawList != list) continue;
      const ShadowLook* look = look_of(*w, window, popup);
      if (!look) break;
      // look_of returns the address of one of the two locals, so comparing addresses tells which
      // look was chosen.
      const float rounding = look == &popup ? style.PopupRounding : style.WindowRounding;
      auto& shadow = store.lists.emplace_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
      shadow->_ResetForNewFrame();
      shadow->PushClipRectFullScreen();
      shadow->PushTextureID(g.IO.Fonts->TexID);
      const float x = w->Pos.x + look->offset.x, y = w->Pos.y + look->offset.y;
      xui::add_blurred_rect(*shadow, {x, y, x + w->Size.x, y + w->Size.y}, rounding, look->colour, look->blur);
      shadow->_PopUnusedDrawCmd();
      store.order.push_back(shadow.get());
      // Renderers size their buffers by these totals, so the added geometry must be counted.
      data.TotalVtxCount += shadow->VtxBuffer.Size;
      data.TotalIdxCount += shadow->IdxBuffer.Size;
      break;
    }
    store.order.push_back(list);
  }
  data.CmdLists = store.order.Data;
  data.CmdListsCount = store.order.Size;
}

}  // namespace zub::editor::ui
