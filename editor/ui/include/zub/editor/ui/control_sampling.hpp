#pragma once
// The editor's controls read from this frame's input: the Scene View camera's fly
// input, the four shortcuts the shell handles itself, and capturing a new binding.
// shortcut_pressed is the one way panels take a shortcut: it removes the presses it
// matched and hides their keys from ImGui for the rest of the frame.
//
//   auto fly = sample_camera_move_input(ui, state.controls);
//   auto keys = sample_shell_shortcuts(ui, state.controls, state.canvas_mode, has_input, over_diagram,
//                                      !no_widget_focused());
//   if (auto b = capture_binding(ui)) set_binding(controls, waiting_for, slot, *b);

#include <optional>

#include "zub/editor/controls.hpp"
#include "zub/editor/ui/context.hpp"

namespace zub::editor::ui {

struct CameraMoveInput {
  float x = 0;  // right - left
  float y = 0;  // up - down
  float z = 0;  // forward - back
  bool fast = false;
  float dt = 0;  // the stable step, at most 0.1 s
};

struct ShellShortcuts {
  bool save = false;
  bool play = false;
  bool help = false;
  bool release = false;
  friend bool operator==(const ShellShortcuts&, const ShellShortcuts&) = default;
};

// Removes the presses of the shortcut's bindings (repeats only for undo and redo).
bool shortcut_pressed(UiContext& ui, const Controls& controls, Shortcut s);
inline bool consume_shortcut(UiContext& ui, const Controls& controls, Shortcut s) {
  return shortcut_pressed(ui, controls, s);
}
float shortcut_held_value(const UiContext& ui, const Controls& controls, Shortcut s);

CameraMoveInput sample_camera_move_input(const UiContext& ui, const Controls& controls);
ShellShortcuts sample_shell_shortcuts(UiContext& ui, const Controls& controls, bool canvas_mode,
                                      bool game_input_captured, bool pointer_over_diagram, bool keyboard_focus_taken);
// The first fresh press of this frame as a binding (Ctrl always as `command`), removed.
// Presses of Shift, Ctrl, Alt and Super themselves are passed over: they wait for the key.
// A press made with Super held is no binding: it is removed and counted in
// `super_refused`, so the caller can say so and keep waiting.
std::optional<Binding> capture_binding(UiContext& ui, bool* super_refused = nullptr);

}  // namespace zub::editor::ui
