#include "zub/editor/ui/context.hpp"

#include <imgui/imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace zub::editor::ui {

ImGuiID make_id(std::string_view salt, ecs::Entity entity) {
  return make_id(ImHashData(salt.data(), salt.size(), 0), entity);
}

ImGuiID make_id(ImGuiID parent, ecs::Entity entity) {
  std::uint32_t parts[2] = {entity.index, entity.generation};
  return ImHashData(parts, sizeof(parts), parent);
}

ImGuiID make_id(std::string_view salt, std::string_view name) {
  return ImHashData(name.data(), name.size(), ImHashData(salt.data(), salt.size(), 0));
}

void bind_ui_context(UiContext& ui) {
  ImGui::SetCurrentContext(ui.imgui);
  ImGui::GetIO().UserData = &ui;
}

UiContext* current_ui() {
  if (!ImGui::GetCurrentContext()) return nullptr;
  return static_cast<UiContext*>(ImGui::GetIO().UserData);
}

ImFont* find_font(const UiContext& ui, FontFace face, float points) {
  const BakedFont* best = nullptr;
  for (const BakedFont& f : ui.fonts) {
    if (f.face != face || !f.font) continue;
    if (!best || std::abs(f.points - points) < std::abs(best->points - points)) best = &f;
  }
  if (best) return best->font;
  return ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
}

void push_font(const UiContext& ui, FontFace face, float points) {
  ImFont* font = find_font(ui, face, points);
  ImGui::PushFont(font);
  // 1.86 has no per-push size: scale the nearest baked size to the one asked for.
  if (font && font->FontSize > 0) ImGui::SetWindowFontScale(points / font->FontSize);
}

void pop_font() {
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
}

void request_repaint_after(UiContext& ui, double seconds) {
  if (!(seconds >= 0)) seconds = 0;
  ui.repaint_after = ui.repaint_after ? std::min(*ui.repaint_after, seconds) : seconds;
}

std::optional<double> take_repaint_request(UiContext& ui) { return std::exchange(ui.repaint_after, std::nullopt); }

bool ui_interaction_idle(const UiContext& ui) {
  ImGuiContext* g = ui.imgui ? ui.imgui : ImGui::GetCurrentContext();
  if (!g) return true;
  return g->ActiveId == 0 || g->ActiveId == g->InputTextState.ID;
}

void record_ui_mark(UiContext& ui, std::string_view name, UiRect rect) {
  ui.memory.store(make_id("zub_mark", name), rect);
}

std::optional<UiRect> ui_mark(const UiContext& ui, std::string_view name) {
  return ui.memory.read<UiRect>(make_id("zub_mark", name));
}

}  // namespace zub::editor::ui
