#include "zub/editor/ui/status_toast.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {
namespace {

ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

}  // namespace

bool status_message_visible(const StatusMessage& message, Clock::time_point now) {
  return now - message.shown_at <= std::chrono::duration<double>(status_toast_seconds);
}

void status_toast(UiContext& ui, EditorState& state, bool light) {
  if (!state.status) return;
  if (!status_message_visible(*state.status, state.hooks.now())) {
    state.status.reset();
    return;
  }
  // The notice leaves on time even when nothing else wakes the editor.
  request_repaint_after(ui, 0.25);

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f, viewport->WorkPos.y + status_toast_top),
                          ImGuiCond_Always, ImVec2(0.5f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, light ? rgb(0xFF, 0xFF, 0xFF) : rgb(0x29, 0x27, 0x2F));
  ImGui::PushStyleColor(ImGuiCol_Border, light ? rgb(0xD7, 0xCD, 0xF5) : rgb(0x4A, 0x3F, 0x6B));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 9.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14.0f, 9.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize;
  std::string text = state.status->text;  // the state keeps its own
  if (ImGui::Begin("##zub_status_notice", nullptr, flags)) {
    // A foreground notice: above the panels that were drawn before it.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    status_toast_contents(text);
    record_ui_mark(ui, "status_notice",
                   UiRect{{ImGui::GetWindowPos().x, ImGui::GetWindowPos().y},
                          {ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                           ImGui::GetWindowPos().y + ImGui::GetWindowSize().y}});
  }
  ImGui::End();
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(2);
}

void status_toast_contents(std::string_view text) {
  set_window_text_points(13.0f);
  // At least 600 points wide, the text wrapped there.
  ImGui::Dummy(ImVec2(status_toast_width, 0.0f));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + status_toast_width);
  // The atlas's stand-ins for icons above U+FFFF; a message past a label's limit is cut
  // (an error stays whole in the Console).
  std::string drawn = drawn_text(shown_part(text));
  if (drawn.size() < text.size()) drawn += "\xE2\x80\xA6";
  ImGui::TextUnformatted(drawn.data(), drawn.data() + drawn.size());
  ImGui::PopTextWrapPos();
  set_window_text_points(0.0f);
}

}  // namespace zub::editor::ui
