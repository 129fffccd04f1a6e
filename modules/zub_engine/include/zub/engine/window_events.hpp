#pragma once
// The small window interface the engine codes against: the events a window shell
// delivers and the two cursor operations it offers. A host adapts its real window
// (SDL, the editor's shell) to these types.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zub::engine {

// Physical key codes: the position on the keyboard, independent of the layout.
// One list, walked for the enum and for the names.
#define ZUB_KEY_CODES(X)                                                                                 \
  X(Backquote) X(Backslash) X(BracketLeft) X(BracketRight) X(Comma)                                   \
  X(Digit0) X(Digit1) X(Digit2) X(Digit3) X(Digit4) X(Digit5) X(Digit6) X(Digit7) X(Digit8) X(Digit9) \
  X(Equal) X(IntlBackslash) X(IntlRo) X(IntlYen)                                                      \
  X(KeyA) X(KeyB) X(KeyC) X(KeyD) X(KeyE) X(KeyF) X(KeyG) X(KeyH) X(KeyI) X(KeyJ) X(KeyK) X(KeyL)     \
  X(KeyM) X(KeyN) X(KeyO) X(KeyP) X(KeyQ) X(KeyR) X(KeyS) X(KeyT) X(KeyU) X(KeyV) X(KeyW) X(KeyX)     \
  X(KeyY) X(KeyZ)                                                                                     \
  X(Minus) X(Period) X(Quote) X(Semicolon) X(Slash)                                                   \
  X(AltLeft) X(AltRight) X(Backspace) X(CapsLock) X(ContextMenu) X(ControlLeft) X(ControlRight)       \
  X(Enter) X(SuperLeft) X(SuperRight) X(ShiftLeft) X(ShiftRight) X(Space) X(Tab)                      \
  X(Convert) X(KanaMode) X(Lang1) X(Lang2) X(Lang3) X(Lang4) X(Lang5) X(NonConvert)                   \
  X(Delete) X(End) X(Help) X(Home) X(Insert) X(PageDown) X(PageUp)                                    \
  X(ArrowDown) X(ArrowLeft) X(ArrowRight) X(ArrowUp) X(NumLock)                                       \
  X(Numpad0) X(Numpad1) X(Numpad2) X(Numpad3) X(Numpad4) X(Numpad5) X(Numpad6) X(Numpad7)             \
  X(Numpad8) X(Numpad9) X(NumpadAdd) X(NumpadBackspace) X(NumpadClear) X(NumpadClearEntry)            \
  X(NumpadComma) X(NumpadDecimal) X(NumpadDivide) X(NumpadEnter) X(NumpadEqual) X(NumpadHash)         \
  X(NumpadMemoryAdd) X(NumpadMemoryClear) X(NumpadMemoryRecall) X(NumpadMemoryStore)                  \
  X(NumpadMemorySubtract) X(NumpadMultiply) X(NumpadParenLeft) X(NumpadParenRight) X(NumpadStar)      \
  X(NumpadSubtract) X(Escape) X(Fn) X(FnLock) X(PrintScreen) X(ScrollLock) X(Pause)                   \
  X(BrowserBack) X(BrowserFavorites) X(BrowserForward) X(BrowserHome) X(BrowserRefresh)               \
  X(BrowserSearch) X(BrowserStop) X(Eject) X(LaunchApp1) X(LaunchApp2) X(LaunchMail)                  \
  X(MediaPlayPause) X(MediaSelect) X(MediaStop) X(MediaTrackNext) X(MediaTrackPrevious)               \
  X(Power) X(Sleep) X(AudioVolumeDown) X(AudioVolumeMute) X(AudioVolumeUp) X(WakeUp)                  \
  X(Meta) X(Hyper) X(Turbo) X(Abort) X(Resume) X(Suspend)                                             \
  X(Again) X(Copy) X(Cut) X(Find) X(Open) X(Paste) X(Props) X(Select) X(Undo) X(Hiragana) X(Katakana) \
  X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(F10) X(F11) X(F12) X(F13) X(F14) X(F15)     \
  X(F16) X(F17) X(F18) X(F19) X(F20) X(F21) X(F22) X(F23) X(F24) X(F25) X(F26) X(F27) X(F28) X(F29)  \
  X(F30) X(F31) X(F32) X(F33) X(F34) X(F35)

enum class KeyCode : std::uint16_t {
#define ZUB_KEY_ENUM(name) name,
  ZUB_KEY_CODES(ZUB_KEY_ENUM)
#undef ZUB_KEY_ENUM
};

// A physical key as the shell reports it: a known code, or only a native scan code.
struct PhysicalKey {
  std::optional<KeyCode> code;
  std::uint32_t native_scan_code = 0;
};

enum class MouseButtonKind : std::uint8_t { Left, Right, Middle, Back, Forward, Other };
struct MouseButton {
  MouseButtonKind kind = MouseButtonKind::Left;
  std::uint16_t number = 0;  // the shell's number of an Other button
};

enum class TouchPhase : std::uint8_t { Started, Moved, Ended, Cancelled };
enum class ElementState : std::uint8_t { Pressed, Released };

struct KeyEvent {
  PhysicalKey key;
  ElementState state = ElementState::Pressed;
};
struct MouseButtonEvent {
  MouseButton button;
  ElementState state = ElementState::Pressed;
};
struct CursorMovedEvent {
  double x = 0, y = 0;  // window pixels
};
// Raw motion of the mouse device, independent of the cursor.
struct MouseMotionEvent {
  double dx = 0, dy = 0;
};
struct LineDelta {
  float x = 0, y = 0;
};
struct PixelDelta {
  double x = 0, y = 0;
};
struct MouseWheelEvent {
  std::variant<LineDelta, PixelDelta> delta;
};
struct TouchEvent {
  std::uint64_t id = 0;
  TouchPhase phase = TouchPhase::Started;
  double x = 0, y = 0;
};
struct FocusEvent {
  bool focused = false;
};
struct TextEvent {
  std::string text;
};

using WindowEvent = std::variant<KeyEvent, MouseButtonEvent, CursorMovedEvent, MouseMotionEvent,
                                 MouseWheelEvent, TouchEvent, FocusEvent, TextEvent>;

enum class CursorGrabMode : std::uint8_t { None, Confined, Locked };

// The two operations the bridge asks of a window. A window may refuse a grab mode.
class CursorWindow {
 public:
  virtual ~CursorWindow() = default;
  virtual bool set_cursor_grab(CursorGrabMode mode) = 0;
  virtual bool set_cursor_visible(bool visible) = 0;
};

}  // namespace zub::engine
