#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/io_setup.hpp"

#include <imgui_internal.h>

#include <algorithm>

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

void set_window_text_points(float points) {
  ImGui::SetWindowFontScale(1.0f);
  if (points <= 0) return;
  float natural = ImGui::GetFontSize();  // the font's size with the global scale, in points
  if (natural > 0) ImGui::SetWindowFontScale(points / natural);
}

void request_repaint_after(UiContext& ui, double seconds) {
  if (!(seconds >= 0)) seconds = 0;
  ui.repaint_after = ui.repaint_after ? std::min(*ui.repaint_after, seconds) : seconds;
}

std::optional<double> take_repaint_request(UiContext& ui) { return std::exchange(ui.repaint_after, std::nullopt); }

void post_notice(UiContext& ui, std::string text) { ui.notices.push_back(std::move(text)); }

std::vector<std::string> take_notices(UiContext& ui) { return std::exchange(ui.notices, {}); }

bool ui_interaction_idle(const UiContext& ui) {
  ImGuiContext* g = ui.imgui ? ui.imgui : ImGui::GetCurrentContext();
  if (!g) return true;
  // A focused text field is active as well: what is typed is one edit until it loses focus.
  return g->ActiveId == 0;
}

bool history_settled(const UiContext& ui) {
  bool held = std::any_of(ui.input.buttons_down.begin(), ui.input.buttons_down.end(), [](bool b) { return b; });
  return !held && ui_interaction_idle(ui);
}

void record_ui_mark(UiContext& ui, std::string_view name, UiRect rect) {
  ui.memory.store(make_id("zub_mark", name), rect);
}

std::optional<UiRect> ui_mark(const UiContext& ui, std::string_view name) {
  return ui.memory.read<UiRect>(make_id("zub_mark", name));
}

void set_up_editor_io(ImGuiIO& io) {
  io.IniFilename = nullptr;  // no layout is saved
  io.LogFilename = nullptr;
  // The painter reads each command's vertex offset, so one window may hold more than
  // 65536 vertices (the Scene View's gizmos over a big scene).
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
}

}  // namespace zub::editor::ui
