/*
 * Turns SDL events into the engine's window events and carries cursor requests back to SDL. Each
 * event is translated on its own, with no state kept between calls, and a kind without a
 * counterpart yields nothing. The cursor class borrows its SDL_Window: nothing here creates or
 * destroys it.
 */
#include "zub/engine/sdl_window_input.hpp"

#include <SDL2/SDL.h>

namespace zub::engine {

bool SdlCursorWindow::set_cursor_grab(CursorGrabMode mode) {
  bool locked = mode == CursorGrabMode::Locked;
  // Only a failure to enter relative mode counts, and it returns before the window grab is
  // touched. A failure to leave it is ignored, so None and Confined still reach the grab call
  // below.
  if (SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE) != 0 && locked) return false;
  // Confined and Locked both grab the window; they differ only in the relative mode set above.
  SDL_SetWindowGrab(window_, mode == CursorGrabMode::None ? SDL_FALSE : SDL_TRUE);
  return true;
}

bool SdlCursorWindow::set_cursor_visible(bool visible) {
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  return true;
}

namespace {

std::optional<KeyCode> key_code(SDL_Scancode s) {
  using K = KeyCode;
  // The offset arithmetic needs both enums to list these keys in the same unbroken order:
  // SDL_SCANCODE_C is A + 2, which gives KeyA + 2, KeyC. Reordering ZUB_KEY_CODES would break it.
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return static_cast<K>(static_cast<int>(K::KeyA) + (s - SDL_SCANCODE_A));
  // SDL places 0 after 9 while KeyCode has Digit0 before Digit1, so 0 is left to the switch.
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return static_cast<K>(static_cast<int>(K::Digit1) + (s - SDL_SCANCODE_1));
  // Stops at F12 because SDL's codes for F13 and up do not follow on from it.
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return static_cast<K>(static_cast<int>(K::F1) + (s - SDL_SCANCODE_F1));
  switch (s) {
    case SDL_SCANCODE_0: return K::Digit0;
    case SDL_SCANCODE_SPACE: return K::Space;
    case SDL_SCANCODE_RETURN: return K::Enter;
    case SDL_SCANCODE_ESCAPE: return K::Escape;
    case SDL_SCANCODE_TAB: return K::Tab;
    case SDL_SCANCODE_BACKSPACE: return K::Backspace;
    case SDL_SCANCODE_LEFT: return K::ArrowLeft;
    case SDL_SCANCODE_RIGHT: return K::ArrowRight;
    case SDL_SCANCODE_UP: return K::ArrowUp;
    case SDL_SCANCODE_DOWN: return K::ArrowDown;
    case SDL_SCANCODE_LSHIFT: return K::ShiftLeft;
    case SDL_SCANCODE_RSHIFT: return K::ShiftRight;
    case SDL_SCANCODE_LCTRL: return K::ControlLeft;
    case SDL_SCANCODE_RCTRL: return K::ControlRight;
    case SDL_SCANCODE_LALT: return K::AltLeft;
    case SDL_SCANCODE_RALT: return K::AltRight;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<WindowEvent> translate_sdl_event(const SDL_Event& e) {
    auto state = [](bool down) { return down ? ElementState::Pressed : ElementState::Released; };
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (e.key.repeat) return std::nullopt;
      // The scan code is passed along even when key_code finds no match, so an unlisted key still
      // arrives with its native number.
      return KeyEvent{{key_code(e.key.keysym.scancode), static_cast<std::uint32_t>(e.key.keysym.scancode)},
                      state(e.type == SDL_KEYDOWN)};
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      MouseButton b;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: b.kind = MouseButtonKind::Left; break;
        case SDL_BUTTON_RIGHT: b.kind = MouseButtonKind::Right; break;
        case SDL_BUTTON_MIDDLE: b.kind = MouseButtonKind::Middle; break;
        case SDL_BUTTON_X1: b.kind = MouseButtonKind::Back; break;
        case SDL_BUTTON_X2: b.kind = MouseButtonKind::Forward; break;
        // SDL numbers its named buttons 1 to 5, so a sixth button becomes Other with number 6; for
        // the named kinds the number stays 0.
        default: b.kind = MouseButtonKind::Other, b.number = e.button.button;
      }
      return MouseButtonEvent{b, state(e.type == SDL_MOUSEBUTTONDOWN)};
    }
    case SDL_MOUSEMOTION: return CursorMovedEvent{double(e.motion.x), double(e.motion.y)};
    case SDL_MOUSEWHEEL: return MouseWheelEvent{LineDelta{float(e.wheel.x), float(e.wheel.y)}};
    // The text is copied into the event's string, so it does not depend on SDL's buffer
    // afterwards.
    case SDL_TEXTINPUT: return TextEvent{e.text.text};
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) return FocusEvent{true};
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) return FocusEvent{false};
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace zub::engine
