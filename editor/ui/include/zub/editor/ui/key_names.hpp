#pragma once
// Names of the keys SDL reports, in the vocabulary of controls.toml (the `key`
// field of a Binding; is_key_name in zub/editor/controls.hpp tells a valid one).
// SDL has no F25 to F35: those names stay valid in the file but never come from a key.
//
//   auto name = sdl_key_name(e.key.keysym.sym, e.key.keysym.scancode);  // "S", "Enter", "Backtick"

#include <SDL2/SDL_keyboard.h>

#include <optional>
#include <string_view>

namespace zub::editor::ui {

// The name of a key, or none for a key without one (keypad operators, media keys).
// Letters and symbols follow the keyboard layout; the key beside the left Shift of
// ISO keyboards is "IntlBackslash" by its position.
std::optional<std::string_view> sdl_key_name(SDL_Keycode key, SDL_Scancode scancode);

// The key's position on a US keyboard: the slot of ImGui's key array the name lands in
// when a test or a mask names a key without an SDL event.
std::optional<SDL_Scancode> key_name_scancode(std::string_view name);

// Shift, Control, Alt or Super of either side: keys held for a combination, never one
// on their own.
bool is_modifier_key_name(std::string_view name);

}  // namespace zub::editor::ui
