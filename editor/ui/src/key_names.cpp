/*
 * Translates SDL keys to names and names back to positions on the keyboard. Digits, letters and
 * function keys are worked out from SDL's consecutive codes, and most other keys come from one
 * table. The two ways are not exact inverses, because several keys share a name: keypad 5 becomes
 * "5", which leads back to the 5 of the main row. Names must match exactly, case included, and the
 * views handed out point at constant text, so they stay valid.
 */
#include "zub/editor/ui/key_names.hpp"

#include <array>

namespace zub::editor::ui {
namespace {

// Going from key to name uses `key`, and going back uses `scancode`. A row without a position
// therefore works only in the first direction.
struct KeyRow {
  SDL_Keycode key;
  SDL_Scancode scancode;  // where the key sits on a US keyboard; UNKNOWN when none does
  std::string_view name;
};

// Several SDL keys share a name (keypad digits, both Enters); the first row of a name
// with a position gives it.
constexpr KeyRow key_rows[] = {
    {SDLK_DOWN, SDL_SCANCODE_DOWN, "Down"},
    {SDLK_LEFT, SDL_SCANCODE_LEFT, "Left"},
    {SDLK_RIGHT, SDL_SCANCODE_RIGHT, "Right"},
    {SDLK_UP, SDL_SCANCODE_UP, "Up"},
    {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, "Escape"},
    {SDLK_TAB, SDL_SCANCODE_TAB, "Tab"},
    {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDLK_RETURN, SDL_SCANCODE_RETURN, "Enter"},
    {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, "Enter"},
    {SDLK_RETURN2, SDL_SCANCODE_RETURN2, "Enter"},
    {SDLK_SPACE, SDL_SCANCODE_SPACE, "Space"},
    {SDLK_INSERT, SDL_SCANCODE_INSERT, "Insert"},
    {SDLK_DELETE, SDL_SCANCODE_DELETE, "Delete"},
    {SDLK_HOME, SDL_SCANCODE_HOME, "Home"},
    {SDLK_END, SDL_SCANCODE_END, "End"},
    {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDLK_COPY, SDL_SCANCODE_COPY, "Copy"},
    {SDLK_CUT, SDL_SCANCODE_CUT, "Cut"},
    {SDLK_PASTE, SDL_SCANCODE_PASTE, "Paste"},
    {SDLK_COLON, SDL_SCANCODE_UNKNOWN, "Colon"},
    {SDLK_COMMA, SDL_SCANCODE_COMMA, "Comma"},
    {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDLK_SLASH, SDL_SCANCODE_SLASH, "Slash"},
    {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, "Slash"},
    {'|', SDL_SCANCODE_UNKNOWN, "Pipe"},
    {SDLK_QUESTION, SDL_SCANCODE_UNKNOWN, "Questionmark"},
    {SDLK_EXCLAIM, SDL_SCANCODE_UNKNOWN, "Exclamationmark"},
    {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, "OpenBracket"},
    {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, "CloseBracket"},
    {'{', SDL_SCANCODE_UNKNOWN, "OpenCurlyBracket"},
    {'}', SDL_SCANCODE_UNKNOWN, "CloseCurlyBracket"},
    {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, "Backtick"},
    {SDLK_MINUS, SDL_SCANCODE_MINUS, "Minus"},
    {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, "Minus"},
    {SDLK_PERIOD, SDL_SCANCODE_PERIOD, "Period"},
    {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, "Period"},
    {SDLK_PLUS, SDL_SCANCODE_UNKNOWN, "Plus"},
    {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, "Plus"},
    {SDLK_EQUALS, SDL_SCANCODE_EQUALS, "Equals"},
    {SDLK_KP_EQUALS, SDL_SCANCODE_KP_EQUALS, "Equals"},
    {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, "Semicolon"},
    {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, "Quote"},
    {SDLK_AC_BACK, SDL_SCANCODE_AC_BACK, "BrowserBack"},
    {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, "ShiftLeft"},
    {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, "ShiftRight"},
    {SDLK_LCTRL, SDL_SCANCODE_LCTRL, "ControlLeft"},
    {SDLK_RCTRL, SDL_SCANCODE_RCTRL, "ControlRight"},
    {SDLK_LALT, SDL_SCANCODE_LALT, "AltLeft"},
    {SDLK_RALT, SDL_SCANCODE_RALT, "AltRight"},
    {SDLK_LGUI, SDL_SCANCODE_LGUI, "SuperLeft"},
    {SDLK_RGUI, SDL_SCANCODE_RGUI, "SuperRight"},
};

// Indexed by the digit's value, so "0" has to stay first.
constexpr std::array<std::string_view, 10> digit_names = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
// Indexed by the distance from SDLK_a, so the order must stay alphabetical.
constexpr std::array<std::string_view, 26> letter_names = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                                           "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                                           "S", "T", "U", "V", "W", "X", "Y", "Z"};
// Shares its index with the two functions below: entry i names the key they return for i.
constexpr std::array<std::string_view, 24> function_names = {
    "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};

// SDL's function keys come in two runs.
SDL_Scancode function_scancode(int i) {
  return i < 12 ? static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i) : static_cast<SDL_Scancode>(SDL_SCANCODE_F13 + i - 12);
}
// Index 11 is F12, the end of the first run, and index 12 gives F13 + 12 - 12 = F13, the start of
// the second.
SDL_Keycode function_keycode(int i) { return i < 12 ? SDLK_F1 + i : SDLK_F13 + i - 12; }

}  // namespace

std::optional<std::string_view> sdl_key_name(SDL_Keycode key, SDL_Scancode scancode) {
  // By position: its character differs from layout to layout.
  if (scancode == SDL_SCANCODE_NONUSBACKSLASH) return "IntlBackslash";
  // The key code follows the active layout, so a digit or letter is named by what the key types
  // and not by where it sits.
  if (key >= SDLK_0 && key <= SDLK_9) return digit_names[key - SDLK_0];
  // SDL's letter codes are the lower-case characters, while the names are upper case.
  if (key >= SDLK_a && key <= SDLK_z) return letter_names[key - SDLK_a];
  // SDL places keypad 0 after keypad 9, so 0 needs its own test. Keypad 3 gives 2 + 1 = 3.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return digit_names[key - SDLK_KP_1 + 1];
  if (key == SDLK_KP_0) return digit_names[0];
  for (int i = 0; i < 24; ++i)
    if (key == function_keycode(i)) return function_names[i];
  for (const KeyRow& row : key_rows)
    if (row.key == key) return row.name;
  // A key without a name is an expected answer, which callers have to handle.
  return std::nullopt;
}

// The position is the one on a US keyboard, whatever layout is active. "Colon" gives nullopt,
// since its only row has no position.
std::optional<SDL_Scancode> key_name_scancode(std::string_view name) {
  if (name == "IntlBackslash") return SDL_SCANCODE_NONUSBACKSLASH;
  // The scancodes run from 1 to 9 with 0 behind them, so "0" is handled apart: "4" gives
  // SDL_SCANCODE_1 + 3.
  if (name.size() == 1 && name[0] >= '1' && name[0] <= '9')
    return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (name[0] - '1'));
  if (name == "0") return SDL_SCANCODE_0;
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
    return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (name[0] - 'A'));
  for (int i = 0; i < 24; ++i)
    if (function_names[i] == name) return function_scancode(i);
  // Rows without a position are passed over and the search goes on. "Enter" stops at the Return
  // row, while "Plus" skips its first row and ends at the keypad's plus.
  for (const KeyRow& row : key_rows)
    if (row.name == name && row.scancode != SDL_SCANCODE_UNKNOWN) return row.scancode;
  return std::nullopt;
}

// The spellings must stay equal to those in key_rows, because the names are compared as text. A
// bare "Shift" without a side does not count.
bool is_modifier_key_name(std::string_view name) {
  for (std::string_view m : {"ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",
                             "SuperLeft", "SuperRight"})
    if (name == m) return true;
  return false;
}

}  // namespace zub::editor::ui
