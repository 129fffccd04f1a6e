/*
 * Folds the many spellings of a key into one name and keeps an Input's held, pressed and released
 * sets under those names. A key event is spelled first and aliased second; the spelling in between
 * goes into key_holders, which lets two physical keys share one name. Queries run the other way:
 * resolve_action_keys swaps a bound action for its keys, and any_in looks for them in one of the
 * three sets. Pressed and released names pile up until input_end_frame_state clears them, so it
 * has to run after the frame's readers.
 */
#include "zub/input/input.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace zub::input {
namespace {

// Length in bytes of the Unicode white space character that `s` begins with (UTF-8), or 0.
std::size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  // Past the end this yields 0, which equals none of the bytes tested below, so a cut-off sequence
  // counts as no white space.
  auto at = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  if (c == 0xc2 && (at(1) == 0x85 || at(1) == 0xa0)) return 2;  // U+0085, U+00A0
  if (c == 0xe1 && at(1) == 0x9a && at(2) == 0x80) return 3;    // U+1680
  if (c == 0xe2 && at(1) == 0x80) {
    unsigned t = at(2);
    if ((t >= 0x80 && t <= 0x8a) || t == 0xa8 || t == 0xa9 || t == 0xaf) return 3;  // U+2000..200A, 2028/9, 202F
  }
  if (c == 0xe2 && at(1) == 0x81 && at(2) == 0x9f) return 3;    // U+205F
  if (c == 0xe3 && at(1) == 0x80 && at(2) == 0x80) return 3;    // U+3000
  return 0;
}

// Length in bytes of the white space character that `s` ends with, or 0.
std::size_t trailing_space(std::string_view s) {
  // A suffix counts only when it is exactly one whole character. For U+3000 (e3 80 80) the
  // suffixes of one and two bytes start with 0x80 and give 0; the one of three bytes matches.
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (leading_space(s.substr(s.size() - n)) == n) return n;
  return 0;
}

// Steps 1 to 6 of normalisation: the spelling before aliases fold names together.
std::string spelled_key_name(std::string_view name) {
  // This has to precede the trimming, which would leave nothing of a lone space. Two spaces are
  // trimmed to the empty name.
  if (name == " ") return "space";
  while (std::size_t n = leading_space(name)) name.remove_prefix(n);
  while (std::size_t n = trailing_space(name)) name.remove_suffix(n);
  // Only the physical code forms lose their prefix: "KeyW" but not "Keyboard",
  // "Digit7" but not "Digit12".
  if (name.size() == 4 && name.starts_with("Key")) name.remove_prefix(3);
  if (name.size() == 6 && name.starts_with("Digit")) name.remove_prefix(5);
  // Unlike the two prefixes above, this one goes at any length: "ArrowUpX" becomes "upx" and
  // "Arrow" alone becomes empty. The prefix tests run before lower-casing and so depend on case:
  // "keyW" ends as "keyw", not "w".
  if (name.starts_with("Arrow")) name.remove_prefix(5);
  std::string out(name);
  // Only ASCII letters are folded; the bytes of other UTF-8 characters pass unchanged.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

struct Alias {
  std::string_view from, to;
};
// The left side must be in lower case, since names are folded before the lookup. The lookup is a
// single pass, so each target must be a final name: "controlleft" maps straight to "ctrl", not by
// way of "control".
constexpr std::array kAliases{
    Alias{"esc", "escape"},         Alias{"return", "enter"},
    Alias{"control", "ctrl"},       Alias{"controlleft", "ctrl"},
    Alias{"controlright", "ctrl"},  Alias{"altleft", "alt"},
    Alias{"altright", "alt"},       Alias{"shiftleft", "shift"},
    Alias{"shiftright", "shift"},   Alias{"cmd", "super"},
    Alias{"meta", "super"},         Alias{"superleft", "super"},
    Alias{"superright", "super"},
};

std::string aliased(std::string spelled) {
  for (const Alias& a : kAliases)
    if (spelled == a.from) return std::string(a.to);
  return spelled;
}

// One matching key is enough. An action bound to an empty list matches nothing.
bool any_in(const Input& input, const std::unordered_set<std::string>& set, std::string_view name) {
  for (const std::string& key : resolve_action_keys(input, name))
    if (set.contains(key)) return true;
  return false;
}

}  // namespace

std::string normalize_key_name(std::string_view name) { return aliased(spelled_key_name(name)); }

void input_key_down(Input& input, std::string_view name) {
  std::string spelled = spelled_key_name(name);
  std::string key = aliased(spelled);
  std::vector<std::string>& holders = input.key_holders[key];
  // Auto-repeat must not list a spelling twice: key up erases one entry, and a leftover would keep
  // the name down.
  if (std::find(holders.begin(), holders.end(), spelled) == holders.end()) holders.push_back(spelled);
  // A repeat of a held key changes nothing, so a held key is pressed exactly once.
  if (input.keys_down.insert(key).second) input.keys_pressed.insert(std::move(key));
}

void input_key_up(Input& input, std::string_view name) {
  std::string spelled = spelled_key_name(name);
  std::string key = aliased(spelled);
  auto down = input.keys_down.find(key);
  // Without a preceding key down there is no release edge.
  if (down == input.keys_down.end()) return;
  auto holders = input.key_holders.find(key);
  // A name put into keys_down directly has no holders and is released at once.
  if (holders != input.key_holders.end()) {
    std::vector<std::string>& list = holders->second;
    auto it = std::find(list.begin(), list.end(), spelled);
    if (it != list.end()) {
      list.erase(it);
      if (!list.empty()) return;  // another physical key still holds the name
    } else if (spelled != key) {
      // With "shiftright" as the only holder, a repeated release of "ShiftLeft" ends here and
      // "shift" stays down.
      return;  // this key is not one of those holding the name
    }
    // Releasing the folded name itself ("shift") lets go of every key holding it.
    input.key_holders.erase(holders);
  }
  input.keys_down.erase(down);
  input.keys_released.insert(std::move(key));
}

// The holders go together with keys_down; a stale "shiftleft" would otherwise keep "shift" down
// after a later press and release of the right key. Presses of this frame stay readable.
void input_release_all(Input& input) {
  for (const std::string& key : input.keys_down) input.keys_released.insert(key);
  input.keys_down.clear();
  input.key_holders.clear();
}

// Starting from a default Input means that a field added later is reset too, unless it is copied
// here. Held keys vanish without a release edge.
void input_reset(Input& input) {
  Input fresh;
  fresh.mouse_position = input.mouse_position;
  fresh.screen_size = input.screen_size;
  fresh.screen_origin = input.screen_origin;
  input = std::move(fresh);
}

std::vector<std::string> resolve_action_keys(const Input& input, std::string_view name) {
  std::string key = normalize_key_name(name);
  // A binding replaces the name even when its list is empty. The keys found are not resolved
  // again, so a binding to another action's name does not lead on to that action's keys.
  if (auto it = input.bindings.find(key); it != input.bindings.end()) return it->second;
  return {std::move(key)};
}

bool input_is_down(const Input& input, std::string_view name) { return any_in(input, input.keys_down, name); }
bool input_was_pressed(const Input& input, std::string_view name) {
  return any_in(input, input.keys_pressed, name);
}
bool input_was_released(const Input& input, std::string_view name) {
  return any_in(input, input.keys_released, name);
}

float input_axis(const Input& input, std::string_view negative, std::string_view positive) {
  bool neg = input_is_down(input, negative);
  bool pos = input_is_down(input, positive);
  if (pos == neg) return 0.0f;
  return pos ? 1.0f : -1.0f;
}

float input_analog(const Input& input, std::string_view name) {
  // Only the argument is normalised, so whoever fills the map must store normalised names.
  // Bindings are not consulted.
  auto it = input.analog.find(normalize_key_name(name));
  return it == input.analog.end() ? 0.0f : it->second;
}

void input_bind(Input& input, std::string_view action, const std::vector<std::string>& keys) {
  std::vector<std::string> normalised;
  normalised.reserve(keys.size());
  for (const std::string& k : keys) normalised.push_back(normalize_key_name(k));
  input.bindings[normalize_key_name(action)] = std::move(normalised);
}

std::vector<std::string> input_bound_keys(const Input& input, std::string_view action) {
  auto it = input.bindings.find(normalize_key_name(action));
  // An unbound action and one bound to no keys look the same to the caller.
  return it == input.bindings.end() ? std::vector<std::string>{} : it->second;
}

void input_unbind(Input& input, std::string_view action) { input.bindings.erase(normalize_key_name(action)); }

std::optional<std::string> input_any_pressed(const Input& input) {
  if (input.keys_pressed.empty()) return std::nullopt;
  // The set has no order, so with several presses in a frame any one of them may come back.
  return *input.keys_pressed.begin();
}

// Held keys and their holders stay, so a key kept down is still down next frame but no longer
// newly pressed.
void input_end_frame_state(Input& input) {
  input.keys_pressed.clear();
  input.keys_released.clear();
  input.mouse_delta = {0, 0};
  input.scroll = 0;
}

}  // namespace zub::input
