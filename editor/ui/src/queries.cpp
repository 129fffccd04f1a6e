/*
 * Answers questions about one frame's input for the rest of the UI. Most functions only read the
 * snapshot in UiContext; the consume functions also take key events out of it, so a handler that
 * runs later no longer sees them and the order of handlers matters. The focus and text width
 * functions ask Dear ImGui's current context instead.
 */
#include "zub/editor/ui/queries.hpp"

#include <imgui_internal.h>

#include <algorithm>

namespace zub::editor::ui {
namespace {

bool pressed(const UiContext& ui, std::string_view key) {
  const auto& events = ui.input.keys.events;
  return std::any_of(events.begin(), events.end(), [&](const KeyEvent& e) { return e.pressed && e.key == key; });
}

// The empty modifier pattern: Alt, Shift and repeats do not matter, Ctrl or Command does.
bool consume_plain(UiContext& ui, std::string_view key) {
  // Only presses without Ctrl or Command are removed. Ctrl+Enter therefore keeps its event, the
  // key is not masked and the result is false, while Shift+Enter is consumed.
  auto removed = std::erase_if(ui.input.keys.events, [&](const KeyEvent& e) {
    return e.pressed && e.key == key && !e.modifiers.ctrl && !e.modifiers.command;
  });
  if (removed > 0) ui.input.mask_key(key);
  return removed > 0;
}

// A click is counted on the release that ends it, not on the press. A negative button matches any
// button and a count of 0 any number of clicks; otherwise the count must be equal, so a release
// with count 3 is not a double click.
bool clicked_with(const UiContext& ui, int button, int count) {
  return std::any_of(ui.input.pointer_events.begin(), ui.input.pointer_events.end(), [&](const PointerEvent& e) {
    return e.kind == PointerEvent::Kind::released && e.click && (button < 0 || e.button == button) &&
           (count == 0 || e.click->count == count);
  });
}

// Guards the index into buttons_down, and keeps a caller's -1 from reaching clicked_with, where it
// would mean any button.
bool valid_button(int button) { return button >= 0 && button < pointer_button_count; }

}  // namespace

bool escape_pressed(const UiContext& ui) { return pressed(ui, "Escape"); }
bool f2_pressed(const UiContext& ui) { return pressed(ui, "F2"); }
// Shift is read from the frame's modifier state, not from the event. Ctrl+Enter passes here,
// though consume_enter would leave it.
bool enter_pressed_without_shift(const UiContext& ui) { return pressed(ui, "Enter") && !ui.input.keys.modifiers.shift; }

bool consume_escape(UiContext& ui) { return consume_plain(ui, "Escape"); }
bool consume_enter(UiContext& ui) { return consume_plain(ui, "Enter"); }

bool pointer_button_clicked(const UiContext& ui, int button) { return valid_button(button) && clicked_with(ui, button, 0); }
bool pointer_button_double_clicked(const UiContext& ui, int button) {
  return valid_button(button) && clicked_with(ui, button, 2);
}
bool pointer_button_triple_clicked(const UiContext& ui, int button) {
  return valid_button(button) && clicked_with(ui, button, 3);
}
bool any_pointer_click(const UiContext& ui) { return clicked_with(ui, -1, 0); }
// First the primary button, then the one asked for; with button 0 both answers are the same.
std::pair<bool, bool> primary_and_button_clicked(const UiContext& ui, int button) {
  return {pointer_button_clicked(ui, 0), pointer_button_clicked(ui, button)};
}
bool pointer_button_down(const UiContext& ui, int button) {
  return valid_button(button) && ui.input.buttons_down[button];
}
bool primary_button_down(const UiContext& ui) { return ui.input.buttons_down[0]; }
bool any_pointer_button_down(const UiContext& ui) {
  return std::any_of(ui.input.buttons_down.begin(), ui.input.buttons_down.end(), [](bool b) { return b; });
}
std::optional<Vec2> pointer_hover_pos(const UiContext& ui) { return ui.input.hover; }
std::optional<Vec2> pointer_press_origin(const UiContext& ui) { return ui.input.press_origin; }
Vec2 pointer_delta(const UiContext& ui) { return ui.input.delta(); }
float scroll_delta_y(const UiContext& ui) { return ui.input.scroll.y; }

// The choices are 1 for Shift, 2 for Command or Ctrl, and 3 for Alt. Any other number, 0 included,
// counts as not held.
bool modifier_held(const UiContext& ui, std::uint8_t choice) {
  const KeyModifiers& m = ui.input.keys.modifiers;
  switch (choice) {
    case 1: return m.shift;
    case 2: return m.command || m.ctrl;
    case 3: return m.alt;
    default: return false;
  }
}

float frame_time_step(const UiContext& ui) { return ui.input.stable_time_step(); }
float pixels_per_point(const UiContext& ui) { return ui.input.pixels_per_point(); }

// Reports text fields only: a dragged slider or a held button is active too, but its id differs
// from that of the text input state. Id 0 means none and is tested first, because both ids are 0
// before any field has been edited.
ImGuiID focused_widget() {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g || g->ActiveId == 0 || g->ActiveId != g->InputTextState.ID) return 0;
  return g->ActiveId;
}
bool no_widget_focused() { return focused_widget() == 0; }
bool widget_has_focus(ImGuiID id) { return id != 0 && focused_widget() == id; }

namespace {
float text_width(const UiContext& ui, std::string_view text, float points) {
  (void)ui;
  // The default font is the proportional family; advances scale linearly with the size.
  ImGuiIO& io = ImGui::GetIO();
  ImFont* font = io.FontDefault ? io.FontDefault : (io.Fonts->Fonts.empty() ? nullptr : io.Fonts->Fonts[0]);
  // Without a loaded font there is nothing to measure, and the width is 0.
  if (!font) return 0;
  return font->CalcTextSizeA(points, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}
}  // namespace

float text_width_at_14(const UiContext& ui, std::string_view text) { return text_width(ui, text, 14.0f); }
float text_width_at_11_5(const UiContext& ui, std::string_view text) { return text_width(ui, text, 11.5f); }

}  // namespace zub::editor::ui
