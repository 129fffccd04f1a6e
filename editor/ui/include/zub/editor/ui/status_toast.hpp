#pragma once
// The status notice: the latest set_status text floating below the header for 4
// seconds, then removed from the state for good.
//
//   status_toast(ui, state, light_theme);   // once per frame, after the panels

#include <string_view>

#include "zub/editor/state.hpp"
#include "zub/editor/ui/context.hpp"

namespace zub::editor::ui {

inline constexpr double status_toast_seconds = 4.0;
inline constexpr float status_toast_width = 600.0f;
inline constexpr float status_toast_top = 76.0f;

// Whether the message is still shown at that time (4 s exactly still is).
bool status_message_visible(const StatusMessage& message, Clock::time_point now);

// Draws the notice, or drops an expired message; asks a repaint in 250 ms while shown.
void status_toast(UiContext& ui, EditorState& state, bool light);
// The notice's text: 13 points, wrapped at 600 points.
void status_toast_contents(std::string_view text);

}  // namespace zub::editor::ui
