/*
 * Draws the Editor Controls tab, which edits shortcuts and pointer gestures in place on the
 * Controls it is given. controls_section works from the top down: a running capture with its
 * prompt, the last message, the reset button, then the scrolling grids. A click on a slot in the
 * grids only records the shortcut and slot in the state's capture; from the next frame on, the
 * section above reads the keys and stores the combination there. The combos and checkboxes write
 * their fields directly.
 */
#include "zub/editor/shell/controls_tab.hpp"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "zub/editor/ui/control_sampling.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor {

namespace {

using ui::Role;

// The member pointer names a field without an object, so the tables below can be constants and
// controls_grids applies each row to the Gestures being edited.
template <class T>
struct GestureRow {
  const char* label;
  T Gestures::*field;
};

constexpr GestureRow<GestureButton> button_rows[] = {
    {"Select / focus viewport", &Gestures::select},
    {"Pan", &Gestures::pan},
    {"Alternate pan", &Gestures::alternate_pan},
    {"Orbit", &Gestures::orbit},
    {"Draw Canvas paths", &Gestures::canvas_draw},
    {"Sculpt terrain", &Gestures::sculpt},
    {"Drag transform gizmo", &Gestures::gizmo},
    {"Open Diagram node picker", &Gestures::diagram_picker},
    {"Close script tab", &Gestures::close_script_tab},
};
constexpr GestureRow<GestureModifier> modifier_rows[] = {
    {"Alternate orbit", &Gestures::alternate_orbit},
    {"Fast camera", &Gestures::fast_camera},
    {"Restart Canvas path", &Gestures::canvas_restart},
    {"Reverse terrain brush", &Gestures::reverse_sculpt},
    {"Snap transform gizmo", &Gestures::snap_gizmo},
    {"Diagram multi-select", &Gestures::diagram_multiselect},
};
// The position is the enum's value: gesture_combo casts the value to find its label and casts the
// chosen index back. The order here must therefore follow GestureButton, and that of
// modifier_labels GestureModifier.
constexpr const char* button_labels[] = {"Left", "Middle", "Right"};
constexpr const char* modifier_labels[] = {"Off", "Shift", "Ctrl", "Alt"};

template <class T, std::size_t N>
void gesture_combo(const char* row_label, T& value, const char* const (&labels)[N]) {
  ui::label(row_label);
  ImGui::TableNextColumn();
  std::size_t current = static_cast<std::size_t>(value);
  std::string id = std::string("##gesture_") + row_label;
  ImGui::SetNextItemWidth(140);
  // A value past the last label, such as 3 with three labels, shows an empty field instead of
  // reading beyond the array; no entry is marked then, and picking one stores a value in range.
  if (ImGui::BeginCombo(id.c_str(), current < N ? labels[current] : "")) {
    for (std::size_t i = 0; i < N; ++i)
      if (ui::selectable(labels[i], i == current) && i != current) value = static_cast<T>(i);
    ImGui::EndCombo();
  }
  // The index was read before the list was drawn, so in the frame of a change this still logs the
  // old label, the one the combo showed.
  ui::log_drawn_text({current < N ? labels[current] : "", ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
}

// One slot of a shortcut's row: its text or "Set…", and "×" to clear a held combination.
void binding_cell(Controls& controls, ControlsEditorState& state, Shortcut s, BindingSlot slot) {
  // A copy, and `held` refers into it, so clearing the slot below does not change `held` during
  // this frame.
  Bindings b = bindings_for(controls, s);
  const std::optional<Binding>& held = slot == BindingSlot::primary ? b.primary : b.alternate;
  std::string text = held ? binding_text(*held) : std::string("Set\xE2\x80\xA6");
  // Two empty slots both read "Set…"; the shortcut's name and the 0 or 1 after "##" keep their ids
  // apart without being shown.
  std::string id = fmt::format("{}##{}_{}", text, shortcut_file_name(s), slot == BindingSlot::primary ? 0 : 1);
  if (ui::button(id, {{13}})) {
    // Replaces a capture already running, so only one slot at a time waits for keys.
    state.capture = std::pair{s, slot};
    state.message.reset();
  }
  ui::mark_last_item(fmt::format("binding_{}_{}", shortcut_file_name(s),
                                 slot == BindingSlot::primary ? "primary" : "alternate"));
  if (held) {
    ImGui::SameLine(0, 4);
    std::string clear = fmt::format("\xC3\x97##clear_{}_{}", shortcut_file_name(s), static_cast<int>(slot));
    if (ui::button(clear, {{13}})) {
      (void)set_binding(controls, s, slot, std::nullopt);  // clearing never fails
      state.message.reset();
    }
    ui::tooltip_on_hover("Clear binding");
  }
}

}  // namespace

void capture_prompt(std::string_view shortcut_label, ControlsEditorState& state) {
  ui::label(fmt::format("Press a key combination for {}.", shortcut_label));
  ui::same_line();
  // Cancelling clears the capture whole, so no slot stays behind.
  if (ui::button("Cancel capture")) state.capture.reset();
  ui::mark_last_item("cancel_capture");
}

// A height of 500 gives 240, while 300 would leave 40 and is raised to 100, and 900 would leave
// 640 and is cut to 420.
float controls_scroll_height(float content_height) { return std::clamp(content_height - 260.0f, 100.0f, 420.0f); }

void controls_section(ControlsEditorState& state, ui::UiContext& ctx, Controls& controls) {
  ui::label("These controls apply to the Zub editor on this computer.");
  if (state.capture) {
    auto [shortcut, slot] = *state.capture;
    capture_prompt(shortcut_label(shortcut), state);
    // Tested again because the prompt's Cancel may just have ended the capture, and then no key
    // may be stored.
    if (state.capture) {
      bool with_super = false;
      if (auto binding = ui::capture_binding(ctx, &with_super)) {
        // A refused combination ends the capture too: the reason stays as the message, and the
        // slot must be clicked again for another try.
        Result<void> set = set_binding(controls, shortcut, slot, *binding);
        if (set) state.message.reset();
        else state.message = set.error().chain();
        state.capture.reset();
      } else if (with_super) {
        // Unlike a refusal, this leaves the capture running, so the next press is tried for the
        // same slot.
        state.message = "Super can't be part of a shortcut. Press another combination.";
      }
    }
  }
  if (state.message) ui::label(*state.message, {13, ui::role_colour(Role::error)});
  if (ui::button("Reset all controls")) {
    // Resets the gestures along with the shortcuts. The capture goes too, or the next key press
    // would still change a slot of the fresh controls.
    controls = Controls{};
    state.message.reset();
    state.capture.reset();
  }
  ui::mark_last_item("reset_controls");
  float height = controls_scroll_height(ImGui::GetMainViewport()->WorkSize.y);
  ImGui::BeginChild("controls_scroll", {0, height}, false);
  controls_grids(controls, state);
  ImGui::EndChild();
}

void controls_grids(Controls& controls, ControlsEditorState& state) {
  if (ImGui::BeginTable("editor_key_bindings", 3, ImGuiTableFlags_RowBg)) {
    const ui::TextSpec strong{13, ui::role_colour(Role::scene_text), ui::FontFamily::semibold};
    ImGui::TableNextRow();
    for (const char* h : {"Action", "Primary", "Alternate"}) {
      ImGui::TableNextColumn();
      ui::label(h, strong);
    }
    for (std::size_t i = 0; i < shortcut_count; ++i) {
      // The rows come from casting 0 up to shortcut_count - 1, so Shortcut's values must run from
      // 0 without gaps.
      Shortcut s = static_cast<Shortcut>(i);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ui::label(shortcut_label(s));
      ImGui::TableNextColumn();
      binding_cell(controls, state, s, BindingSlot::primary);
      ImGui::TableNextColumn();
      binding_cell(controls, state, s, BindingSlot::alternate);
    }
    ImGui::EndTable();
  }
  ImGui::Separator();
  ui::label("Pointer and modifiers", {13, ui::role_colour(Role::scene_text), ui::FontFamily::semibold});
  Gestures& g = controls.gestures;
  if (ImGui::BeginTable("editor_gestures", 2, ImGuiTableFlags_RowBg)) {
    for (const auto& row : button_rows) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      // gesture_combo draws the label and moves to the second column itself, so only one
      // TableNextColumn comes before it.
      gesture_combo(row.label, g.*row.field, button_labels);
    }
    for (const auto& row : modifier_rows) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      gesture_combo(row.label, g.*row.field, modifier_labels);
    }
    ImGui::EndTable();
  }
  diagram_pan_row(g.diagram_pan_left, g.diagram_pan_middle, g.diagram_pan_right);
  ui::checkbox("Scroll wheel zoom (Game View)", g.scroll_zoom);
  // Greyed while zooming is off, but the value stays.
  ui::checkbox("Invert scroll zoom", g.invert_scroll, g.scroll_zoom);
}

// Three separate flags rather than one choice as in the combos above, so several buttons can be on
// at once, or none.
void diagram_pan_row(bool& left, bool& middle, bool& right) {
  ui::label("Pan Diagram with");
  ui::same_line();
  ui::checkbox("Left##pan", left);
  ui::same_line();
  ui::checkbox("Middle##pan", middle);
  ui::same_line();
  ui::checkbox("Right##pan", right);
}

}  // namespace zub::editor
