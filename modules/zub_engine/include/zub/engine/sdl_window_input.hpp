#pragma once
// SDL's side of the window bridge: SDL events as the engine's window events, and
// an SDL window as the cursor target of sync_window_cursor. Shared by the player's
// window and the editor's play mode.

#include <optional>

#include "zub/engine/window_events.hpp"
#include "zub/engine/window_input.hpp"

union SDL_Event;
struct SDL_Window;

namespace zub::engine {

// Key presses (repeats dropped), mouse buttons, motion, wheel, text and focus; nothing
// for the other events.
std::optional<WindowEvent> translate_sdl_event(const SDL_Event& event);

// Grab and visibility through SDL; a locked cursor is SDL's relative mouse mode.
class SdlCursorWindow final : public CursorWindow {
 public:
  explicit SdlCursorWindow(SDL_Window* window) : window_(window) {}
  bool set_cursor_grab(CursorGrabMode mode) override;
  bool set_cursor_visible(bool visible) override;

 private:
  SDL_Window* window_;
};

}  // namespace zub::engine
