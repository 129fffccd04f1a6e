#pragma once
// Controls: the per-user shortcuts of the editor's actions and its pointer
// gestures, kept in controls.toml in the settings folder. Only shortcuts the user
// changed are stored; the others use their built-in defaults.
//
//   if (consume_shortcut(state.controls, input, Shortcut::undo)) state.undo();
//   button.tooltip(fmt::format("Undo ({})", shortcut_text(state.controls, Shortcut::undo)));

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::editor {

// In this order: the map order, the file order and the order of the conflict search.
enum class Shortcut : std::uint8_t {
  save, undo, redo, play, help, release, frame, wireframe, lighting, grid, colliders, canvas, volumes, diagram,
  quib, rig, rotate, dimension, console, delete_, duplicate, rename, left, right, down, up, forward, back
};
inline constexpr std::size_t shortcut_count = 28;

struct Binding {
  std::string key;  // a key name of the toolkit list ("S", "F5", "Backtick"); case matters
  bool shift = false;
  bool alt = false;
  bool command = false;  // Ctrl on Windows and Linux
  bool ctrl = false;     // never captured; a binding with it set matches nothing
  friend bool operator==(const Binding&, const Binding&) = default;
};

struct Bindings {
  std::optional<Binding> primary;
  std::optional<Binding> alternate;
  friend bool operator==(const Bindings&, const Bindings&) = default;
};

enum class GestureButton : std::uint8_t { left, middle, right };
enum class GestureModifier : std::uint8_t { none, shift, command, alt };

struct Gestures {
  GestureButton select = GestureButton::left;
  GestureButton pan = GestureButton::left;
  GestureButton alternate_pan = GestureButton::middle;
  GestureButton orbit = GestureButton::right;
  GestureModifier alternate_orbit = GestureModifier::shift;
  GestureModifier fast_camera = GestureModifier::shift;
  GestureButton canvas_draw = GestureButton::left;
  GestureModifier canvas_restart = GestureModifier::shift;
  GestureButton sculpt = GestureButton::left;
  GestureModifier reverse_sculpt = GestureModifier::command;
  GestureButton gizmo = GestureButton::left;
  GestureModifier snap_gizmo = GestureModifier::command;
  GestureModifier diagram_multiselect = GestureModifier::shift;
  GestureButton diagram_picker = GestureButton::right;
  bool diagram_pan_left = true;
  bool diagram_pan_middle = true;
  bool diagram_pan_right = true;
  GestureButton close_script_tab = GestureButton::middle;
  bool scroll_zoom = true;
  bool invert_scroll = false;
  friend bool operator==(const Gestures&, const Gestures&) = default;
};

struct Controls {
  std::map<Shortcut, Bindings> bindings;  // changed shortcuts only
  Gestures gestures;
  friend bool operator==(const Controls&, const Controls&) = default;
};

// The frame's keyboard input as the toolkit reports it, reduced to what shortcuts test.
struct KeyModifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool command = false;
  // The Super (Windows, logo) key. No binding can hold it: a combination with it held
  // matches none and is never captured as one.
  bool super = false;
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

struct KeyEvent {
  std::string key;  // toolkit key name
  bool pressed = true;
  bool repeat = false;
  KeyModifiers modifiers;
};

struct FrameInput {
  std::vector<KeyEvent> events;      // this frame's key events, in order
  KeyModifiers modifiers;            // held now
  std::vector<std::string> keys_down;  // held now
};

std::string_view shortcut_file_name(Shortcut s);
std::string_view shortcut_label(Shortcut s);
std::optional<Shortcut> read_shortcut_name(std::string_view name);
bool is_key_name(std::string_view name);
Bindings default_bindings(Shortcut s);
std::string_view gesture_button_name(GestureButton b);     // "left"
std::string_view gesture_modifier_name(GestureModifier m);  // "none"

Bindings bindings_for(const Controls& controls, Shortcut s);
// "Ctrl+Shift+Z"
std::string binding_text(const Binding& binding);
// "Ctrl+Shift+Z / Ctrl+Y", or "Unbound"
std::string shortcut_text(const Controls& controls, Shortcut s);

bool consume_shortcut(const Controls& controls, FrameInput& input, Shortcut s);
float shortcut_held(const Controls& controls, const FrameInput& input, Shortcut s);

enum class BindingSlot : std::uint8_t { primary, alternate };
// Refuses a combination another shortcut already uses; clearing always succeeds.
Result<void> set_binding(Controls& controls, Shortcut s, BindingSlot slot, std::optional<Binding> binding);

// The TOML text of the whole record.
std::string format_controls_toml(const Controls& controls);
// The record, or what breaks a rule (then the defaults apply whole): the TOML
// reader's message with its line and column, or the key at fault.
Result<Controls> parse_controls_toml(std::string_view text);

// controls.toml in the settings folder, written through a temporary sibling.
Result<void> save_controls(const Controls& controls);
Result<void> save_controls_in(const std::filesystem::path& folder, const Controls& controls);
// The start-up read: the defaults whenever the file is missing, unreadable or
// rejected, and nothing is logged or shown then.
Controls load_controls();
Controls load_controls_from(const std::filesystem::path& folder);
// The record in the folder's controls.toml, or why it is not used.
Result<Controls> read_controls_from(const std::filesystem::path& folder);

struct EditorState;
void load_editor_controls(EditorState& state, const std::filesystem::path& folder);

}  // namespace zub::editor
