#pragma once
// The input state of one world: keys and buttons by normalised name, the pointer,
// the wheel and touches. Hosts feed it between frames; game code reads it and may
// bind action names and state two cursor wishes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <zub/core/math.hpp>

namespace zub::input {

struct Touch {
  std::uint64_t id = 0;
  Vec2 position;  // physical pixels, relative to screen_origin
};

struct Input {
  static constexpr std::string_view type_name = "zub_input::Input";

  std::vector<Touch> touches;  // in the order of their last update
  std::unordered_set<std::string> keys_down;
  std::unordered_set<std::string> keys_pressed;   // went down since the last input_end_frame
  std::unordered_set<std::string> keys_released;  // went up since the last input_end_frame
  std::unordered_map<std::string, float> analog;
  std::unordered_map<std::string, std::vector<std::string>> bindings;  // action -> keys, in order
  Vec2 mouse_position;
  Vec2 mouse_delta;
  Vec2 screen_size;
  Vec2 screen_origin;
  float scroll = 0;
  bool cursor_locked = false;
  bool cursor_hidden = false;

  // Several physical keys fold into one name ("ShiftLeft" and "ShiftRight" are both
  // "shift"). For each held name, the spellings that are holding it, so that letting
  // go of one of two shift keys leaves "shift" down. Kept by the key operations.
  std::unordered_map<std::string, std::vector<std::string>> key_holders;
};

// "KeyW", "w" and " W " are one key; see the .cpp for the steps and the alias table.
std::string normalize_key_name(std::string_view name);

void input_key_down(Input& input, std::string_view name);
void input_key_up(Input& input, std::string_view name);
// Every held name goes up (the window lost the focus).
void input_release_all(Input& input);
// What the editor's play stop clears: every key set, analog values, bindings,
// touches, mouse_delta, scroll and both cursor wishes. The pointer position and the
// game area (screen_size, screen_origin) stay, as the window still has them.
void input_reset(Input& input);

// The bound keys of an action, else the name itself; both normalised.
std::vector<std::string> resolve_action_keys(const Input& input, std::string_view name);
bool input_is_down(const Input& input, std::string_view name);
bool input_was_pressed(const Input& input, std::string_view name);
bool input_was_released(const Input& input, std::string_view name);
float input_axis(const Input& input, std::string_view negative, std::string_view positive);
float input_analog(const Input& input, std::string_view name);

void input_bind(Input& input, std::string_view action, const std::vector<std::string>& keys);
std::vector<std::string> input_bound_keys(const Input& input, std::string_view action);
void input_unbind(Input& input, std::string_view action);
std::optional<std::string> input_any_pressed(const Input& input);

// Clears one frame's edges: pressed and released sets, mouse_delta and scroll.
void input_end_frame_state(Input& input);

}  // namespace zub::input
