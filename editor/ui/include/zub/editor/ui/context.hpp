#pragma once
// UiContext: what the editor keeps beside one window's ImGui context: the frame's
// input, the typed UI memory and the smallest repaint delay asked for this frame. The shell owns one per window and binds it while it
// builds that window, so widgets deep in a panel reach it through current_ui().
//
//   UiContext ui{ImGui::CreateContext()};
//   bind_ui_context(ui);
//   ...
//   if (auto wait = take_repaint_request(ui)) sleep_at_most(*wait);

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/editor/ui/frame_input.hpp"
#include "zub/editor/ui/memory.hpp"
#include "zub/editor/ui/rect.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::ui {

struct UiContext {
  ImGuiContext* imgui = nullptr;  // not owned
  FrameInput input;
  UiMemory memory;
  std::optional<double> repaint_after;  // seconds; the smallest request since the last take
  // What widgets tell the user (a refused value, say) for the status line; the shell
  // takes them after each frame of the window.
  std::vector<std::string> notices;
  FieldStandIns field_stand_ins;  // of the text field that holds the focus
};

// Makes ui the context of ImGui's current context (ImGui's io.UserData) and current.
void bind_ui_context(UiContext& ui);
// The bound context of ImGui's current context; none outside a bound window.
UiContext* current_ui();

// Draws the current window's text at that many points from now on (1.86 has no
// per-push size, so the window's font scale is set); 0 restores the font's own size.
void set_window_text_points(float points);

// Asks for the next frame within that many seconds even without input.
void request_repaint_after(UiContext& ui, double seconds);
// The smallest request since the last take, then none.
std::optional<double> take_repaint_request(UiContext& ui);

// Tells the user something through the status line; see `notices`.
void post_notice(UiContext& ui, std::string text);
// The notices since the last take, oldest first, then none.
std::vector<std::string> take_notices(UiContext& ui);

// True when no widget is being pressed or dragged and no text field is being typed into.
bool ui_interaction_idle(const UiContext& ui);
// Whether an edit has ended, so the scene's history may take it as a step: no pointer
// button held and the interaction idle.
bool history_settled(const UiContext& ui);

// Screen rectangles of named controls, for tests to read and aim clicks at.
void record_ui_mark(UiContext& ui, std::string_view name, UiRect rect);
std::optional<UiRect> ui_mark(const UiContext& ui, std::string_view name);

}  // namespace zub::editor::ui
