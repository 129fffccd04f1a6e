/*
 * Turns the key state held in the UI context into editor actions: one-shot shortcuts, held camera
 * movement and newly captured bindings. One-shot presses are taken out of the event list and their
 * keys masked, so the order in which callers ask matters. Held shortcuts only read the state, so
 * asking again changes nothing.
 */
#include "zub/editor/ui/control_sampling.hpp"

#include <algorithm>
#include <cmath>

#include "zub/editor/ui/key_names.hpp"

namespace zub::editor::ui {
namespace {

// The keys of the events that left the list, by walking both in order.
std::vector<std::string> removed_keys(const std::vector<KeyEvent>& before, const std::vector<KeyEvent>& after) {
  // Relies on after being before with some events taken out and the order kept: from A, B, C to A,
  // C the walk reports B.
  std::vector<std::string> keys;
  std::size_t j = 0;
  for (const KeyEvent& e : before) {
    if (j < after.size() && after[j].key == e.key && after[j].pressed == e.pressed && after[j].repeat == e.repeat &&
        after[j].modifiers == e.modifiers) {
      ++j;
      continue;
    }
    keys.push_back(e.key);
  }
  return keys;
}

}  // namespace

bool shortcut_pressed(UiContext& ui, const Controls& controls, Shortcut s) {
  // The copy has to come first, because consuming edits the list in place and only the difference
  // tells which keys to mask.
  std::vector<KeyEvent> before = ui.input.keys.events;
  if (!editor::consume_shortcut(controls, ui.input.keys, s)) return false;
  for (const std::string& key : removed_keys(before, ui.input.keys.events)) ui.input.mask_key(key);
  return true;
}

float shortcut_held_value(const UiContext& ui, const Controls& controls, Shortcut s) {
  return editor::shortcut_held(controls, ui.input.keys, s);
}

CameraMoveInput sample_camera_move_input(const UiContext& ui, const Controls& controls) {
  auto value = [&](Shortcut s) { return shortcut_held_value(ui, controls, s); };
  CameraMoveInput in;
  // Opposite directions held equally cancel to 0.
  in.x = value(Shortcut::right) - value(Shortcut::left);
  in.y = value(Shortcut::up) - value(Shortcut::down);
  in.z = value(Shortcut::forward) - value(Shortcut::back);
  const KeyModifiers& m = ui.input.keys.modifiers;
  switch (controls.gestures.fast_camera) {
    case GestureModifier::shift: in.fast = m.shift; break;
    case GestureModifier::command: in.fast = m.command || m.ctrl; break;
    case GestureModifier::alt: in.fast = m.alt; break;
    case GestureModifier::none: in.fast = false; break;
  }
  // A long frame moves the camera by at most a tenth of a second: 0.016 stays 0.016, 0.5 becomes
  // 0.1.
  float step = ui.input.stable_time_step();
  in.dt = step < 0.1f ? step : 0.1f;  // also 0.1 for a step that is not a number
  return in;
}

ShellShortcuts sample_shell_shortcuts(UiContext& ui, const Controls& controls, bool canvas_mode, bool game_input_captured,
                                      bool pointer_over_diagram, bool keyboard_focus_taken) {
  ShellShortcuts out;
  out.save = shortcut_pressed(ui, controls, Shortcut::save);
  out.play = shortcut_pressed(ui, controls, Shortcut::play);
  out.help = shortcut_pressed(ui, controls, Shortcut::help);
  // Outside these cases the release press is not consumed and stays in the list for other readers.
  if (game_input_captured || (canvas_mode && !keyboard_focus_taken && !pointer_over_diagram))
    out.release = shortcut_pressed(ui, controls, Shortcut::release);
  return out;
}

// A modifier pressed on its own is the start of a combination, which its flags
// record: never a binding of its own.
std::optional<Binding> capture_binding(UiContext& ui, bool* super_refused) {
  auto& events = ui.input.keys.events;
  const auto& down = ui.input.keys.keys_down;
  const bool super_down = std::find(down.begin(), down.end(), "SuperLeft") != down.end() ||
                          std::find(down.begin(), down.end(), "SuperRight") != down.end();
  auto it = std::find_if(events.begin(), events.end(),
                         [](const KeyEvent& e) { return e.pressed && !e.repeat && !is_modifier_key_name(e.key); });
  if (it == events.end()) return std::nullopt;
  // Stored without it, Super+K would be a plain K that fires whenever K is typed.
  if (it->modifiers.super || super_down) {
    // Set to true here but never cleared, so the caller must start it at false to tell a refusal
    // from no key at all.
    if (super_refused) *super_refused = true;
    ui.input.mask_key(it->key);
    events.erase(it);
    return std::nullopt;
  }
  Binding b;
  b.key = it->key;
  b.shift = it->modifiers.shift;
  b.alt = it->modifiers.alt;
  // Ctrl and command are stored as one modifier: Ctrl+S and Command+S both give command with ctrl
  // false.
  b.command = it->modifiers.ctrl || it->modifiers.command;
  b.ctrl = false;
  // Everything needed from the event is copied by now; the iterator is invalid after the erase.
  events.erase(it);
  ui.input.mask_key(b.key);
  return b;
}

}  // namespace zub::editor::ui
