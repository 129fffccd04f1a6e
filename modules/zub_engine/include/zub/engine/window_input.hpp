#pragma once
// The bridge between a host's window and a world's Input: window events become
// Input changes, and the game's cursor wishes in Input are applied to the window.

#include <optional>
#include <string>

#include "zub/ecs/world.hpp"
#include "zub/engine/window_events.hpp"

namespace zub::engine {

// The pair last asked of the window, so that it is touched only when the wish changes.
struct CursorState {
  bool grabbed = false;
  bool hidden = false;
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

// "MouseLeft", "MouseRight", "MouseMiddle", "MouseBack", "MouseForward", "Mouse7".
std::string mouse_button_name(MouseButton button);
// The code's name ("KeyW"), before normalisation.
std::string_view key_code_text(KeyCode code);
// The normalised name of a physical key ("w"), or nothing for an unidentified key.
std::optional<std::string> key_code_name(const PhysicalKey& key);

// Applies one window event to the world's Input; nothing without an Input.
void apply_window_event(ecs::World& world, const WindowEvent& event);

// Asks the window for the grab and visibility the game wishes (none while not focused).
void sync_window_cursor(CursorWindow& window, const ecs::World& world, bool focused, CursorState& state);

}  // namespace zub::engine
