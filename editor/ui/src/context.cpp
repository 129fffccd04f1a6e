#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/io_setup.hpp"

#include <imgui_internal.h>
#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <utility>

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
  // Navigation needs its keys also in a window without the SDL backend (which maps the same).
  map_named_keys(io);
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
}

void map_named_keys(ImGuiIO& io) {
  const std::pair<ImGuiKey, SDL_Scancode> keys[] = {
      {ImGuiKey_Tab, SDL_SCANCODE_TAB},          {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
      {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
      {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
      {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
      {ImGuiKey_End, SDL_SCANCODE_END},          {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
      {ImGuiKey_Delete, SDL_SCANCODE_DELETE},    {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
      {ImGuiKey_Space, SDL_SCANCODE_SPACE},      {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
      {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},    {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
      {ImGuiKey_A, SDL_SCANCODE_A},              {ImGuiKey_C, SDL_SCANCODE_C},
      {ImGuiKey_V, SDL_SCANCODE_V},              {ImGuiKey_X, SDL_SCANCODE_X},
      {ImGuiKey_Y, SDL_SCANCODE_Y},              {ImGuiKey_Z, SDL_SCANCODE_Z},
  };
  for (auto [key, scancode] : keys) io.KeyMap[key] = scancode;
}

}  // namespace zub::editor::ui
