#pragma once
// Questions panels ask about this frame's input. Those that only look leave the input
// for every later widget; consume_escape and consume_enter take the presses away (and
// hide the key from ImGui) for keys that belong to one widget alone.
//
//   if (consume_escape(ui)) close_dialog();
//   if (pointer_button_double_clicked(ui, 0)) begin_rename();

#include <imgui.h>

#include <optional>
#include <string_view>
#include <utility>

#include "zub/editor/ui/context.hpp"

namespace zub::editor::ui {

bool escape_pressed(const UiContext& ui);
bool f2_pressed(const UiContext& ui);
// A press of Enter while Shift is not held now.
bool enter_pressed_without_shift(const UiContext& ui);

// Remove every press of the key whose Ctrl and Command are clear; true when one went.
bool consume_escape(UiContext& ui);
bool consume_enter(UiContext& ui);

// Button numbers: 0 primary, 1 secondary, 2 middle, 3 and 4 the extra buttons.
bool pointer_button_clicked(const UiContext& ui, int button);
bool pointer_button_double_clicked(const UiContext& ui, int button);
bool pointer_button_triple_clicked(const UiContext& ui, int button);
bool any_pointer_click(const UiContext& ui);
std::pair<bool, bool> primary_and_button_clicked(const UiContext& ui, int button);
bool pointer_button_down(const UiContext& ui, int button);
bool primary_button_down(const UiContext& ui);
bool any_pointer_button_down(const UiContext& ui);
std::optional<Vec2> pointer_hover_pos(const UiContext& ui);
std::optional<Vec2> pointer_press_origin(const UiContext& ui);
Vec2 pointer_delta(const UiContext& ui);
float scroll_delta_y(const UiContext& ui);
// The controls' modifier choice: 0 none (always false), 1 Shift, 2 Command, 3 Alt.
bool modifier_held(const UiContext& ui, std::uint8_t choice);

float frame_time_step(const UiContext& ui);
float pixels_per_point(const UiContext& ui);

// Keyboard focus is the text field being edited.
ImGuiID focused_widget();
bool no_widget_focused();
bool widget_has_focus(ImGuiID id);

// One-line width of the text in the proportional font at 14 and at 11.5 points.
float text_width_at_14(const UiContext& ui, std::string_view text);
float text_width_at_11_5(const UiContext& ui, std::string_view text);

}  // namespace zub::editor::ui
