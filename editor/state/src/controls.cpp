/*
 * Matches key events and held keys against editor actions, and carries the user's shortcut and
 * gesture choices to and from a TOML file. The bindings in Controls are overrides: lookups go
 * through bindings_for, which falls back to the static shortcut table when an action has no entry.
 * Reading goes from a bounded file read through the TOML parser to a checked Controls value, and
 * one bad entry refuses the whole text; saving formats the value and replaces the file. The name
 * tables serve both directions, so changing a name in them changes which existing files can still
 * be read.
 */
#include "zub/editor/controls.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <system_error>

#include "zub/editor/bounded_read.hpp"
#include "zub/editor/state.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/resource/toml_parse.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

// One action's fixed data. The file_name is the key under [bindings]; renaming one makes files
// that hold the old name fail to parse, and load_controls_from then falls back to the defaults for
// everything, not just that action.
struct ShortcutRow {
  std::string_view file_name;
  std::string_view label;
  Bindings defaults;
};

// Takes command before shift, while Binding lists its fields as key, shift, alt, command, ctrl. So
// key("Z", true, true) is command and shift with Z, and key("Y", true) is command with Y.
Binding key(std::string k, bool command = false, bool shift = false) {
  return Binding{std::move(k), shift, false, command, false};
}

// The Shortcut value is the index into this table, so the rows must stand in the order of the
// enumerators. Too few rows would still compile and leave rows with empty names at the end. A new
// default must not repeat a combination used in another row: shared_combination compares defaults
// too and would then refuse files with a [bindings] table.
const std::array<ShortcutRow, shortcut_count>& shortcut_table() {
  static const std::array<ShortcutRow, shortcut_count> rows = {{
      {"save", "Save scene or script", {key("S", true), {}}},
      {"undo", "Undo", {key("Z", true), {}}},
      {"redo", "Redo", {key("Z", true, true), key("Y", true)}},
      {"play", "Play / stop", {key("F5"), {}}},
      {"help", "Show shortcuts", {key("F1"), {}}},
      {"release", "Release game input / exit Canvas", {key("Escape"), {}}},
      {"frame", "Frame selection", {key("F"), {}}},
      {"wireframe", "Toggle wireframe", {key("1"), {}}},
      {"lighting", "Toggle lighting", {key("2"), {}}},
      {"grid", "Toggle grid", {key("3"), {}}},
      {"colliders", "Toggle collider outlines", {key("4"), {}}},
      {"canvas", "Toggle Canvas", {key("5"), {}}},
      {"volumes", "Toggle post-processing preview", {key("6"), {}}},
      {"diagram", "Toggle Diagram", {key("7"), {}}},
      {"quib", "Toggle Quib (AI puppy)", {key("8"), {}}},
      {"rig", "Toggle Rig mode", {key("9"), {}}},
      {"rotate", "Toggle auto-rotate", {key("R"), {}}},
      {"dimension", "Switch 2D / 3D", {key("T"), {}}},
      {"console", "Toggle Console", {key("Backtick"), {}}},
      {"delete", "Delete selection", {key("Delete"), key("Backspace")}},
      {"duplicate", "Duplicate selection", {key("D", true), {}}},
      {"rename", "Rename selected object", {key("F2"), {}}},
      {"left", "Camera left", {key("A"), {}}},
      {"right", "Camera right", {key("D"), {}}},
      {"down", "Camera down", {key("Q"), {}}},
      {"up", "Camera up", {key("E"), {}}},
      {"forward", "Camera forward / zoom in", {key("W"), {}}},
      {"back", "Camera back / zoom out", {key("S"), {}}},
  }};
  return rows;
}

// Positions here are the enum values: the writer indexes by the enum and the parser casts the
// found position back, so names and enumerators must keep the same order.
constexpr std::array<std::string_view, 3> button_names = {"left", "middle", "right"};
constexpr std::array<std::string_view, 4> modifier_names = {"none", "shift", "command", "alt"};

// The gesture fields in file order, walked by the reader and the writer alike.
struct GestureField {
  // A row sets one of the three member pointers, and which one is set decides how the value is
  // read and written. The writer's last branch uses flag without testing it, so a row with none
  // set would go through a null member pointer.
  std::string_view name;
  GestureButton Gestures::*button = nullptr;
  GestureModifier Gestures::*modifier = nullptr;
  bool Gestures::*flag = nullptr;
};

// Rows are filled by position: a modifier row needs one nullptr before its member and a flag row
// needs two. The array size is written out, so a new gesture needs both a row and a larger count.
const std::array<GestureField, 20>& gesture_fields() {
  static const std::array<GestureField, 20> fields = {{
      {"select", &Gestures::select},
      {"pan", &Gestures::pan},
      {"alternate_pan", &Gestures::alternate_pan},
      {"orbit", &Gestures::orbit},
      {"alternate_orbit", nullptr, &Gestures::alternate_orbit},
      {"fast_camera", nullptr, &Gestures::fast_camera},
      {"canvas_draw", &Gestures::canvas_draw},
      {"canvas_restart", nullptr, &Gestures::canvas_restart},
      {"sculpt", &Gestures::sculpt},
      {"reverse_sculpt", nullptr, &Gestures::reverse_sculpt},
      {"gizmo", &Gestures::gizmo},
      {"snap_gizmo", nullptr, &Gestures::snap_gizmo},
      {"diagram_multiselect", nullptr, &Gestures::diagram_multiselect},
      {"diagram_picker", &Gestures::diagram_picker},
      {"diagram_pan_left", nullptr, nullptr, &Gestures::diagram_pan_left},
      {"diagram_pan_middle", nullptr, nullptr, &Gestures::diagram_pan_middle},
      {"diagram_pan_right", nullptr, nullptr, &Gestures::diagram_pan_right},
      {"close_script_tab", &Gestures::close_script_tab},
      {"scroll_zoom", nullptr, nullptr, &Gestures::scroll_zoom},
      {"invert_scroll", nullptr, nullptr, &Gestures::invert_scroll},
  }};
  return fields;
}

// Either the control or the command key satisfies a binding's command flag, and shift and alt must
// agree exactly. With Ctrl held, plain S does not match because (m.ctrl || m.command) is true
// while b.command is false; command with S does. A held super key, or a binding with its own ctrl
// flag set, gives no match.
bool modifiers_match(const Binding& b, const KeyModifiers& m) {
  return !b.ctrl && !m.super && m.shift == b.shift && m.alt == b.alt && (m.ctrl || m.command) == b.command;
}

bool event_matches(const std::optional<Binding>& b, const KeyEvent& e) {
  // A key outside the toolkit's list cannot match, whatever a hand-edited file says.
  return b && is_key_name(e.key) && e.key == b->key && modifiers_match(*b, e.modifiers);
}

// Tries the modifiers twice: as they are, and with the fast-camera modifier taken out. With
// fast_camera on shift, holding Shift and W fails the first test for a plain W binding but passes
// the second, so the camera keeps moving while it is sped up. Bindings that include the modifier
// still match through the first test.
bool held(const std::optional<Binding>& b, const FrameInput& input, const KeyModifiers& cleared) {
  if (!b || !is_key_name(b->key)) return false;
  if (std::find(input.keys_down.begin(), input.keys_down.end(), b->key) == input.keys_down.end()) return false;
  return modifiers_match(*b, input.modifiers) || modifiers_match(*b, cleared);
}

void append_toml_string(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    // Unsigned, because where char is signed a UTF-8 byte such as 0xC3 would be negative and pass
    // the test for control characters below.
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\u{:04X}", c);
    } else {
      out += ch;
    }
  }
  out += '"';
}

// Writes all four flags, even the false ones, so what is read back does not depend on Binding's
// default values. The table argument is the full dotted path, such as bindings.redo.alternate.
void append_binding(std::string& out, std::string_view table, const Binding& b) {
  out += fmt::format("\n[{}]\nkey = ", table);
  append_toml_string(out, b.key);
  out += fmt::format("\nshift = {}\nalt = {}\ncommand = {}\nctrl = {}\n", b.shift, b.alt, b.command, b.ctrl);
}

// Names carry their article so they drop straight into messages such as "the key is an integer,
// not a string". The date, time and date-time types share the default case.
std::string_view toml_type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    default: return "a date or time";
  }
}

// A Binding table, or the array of its five values in field order.
Result<Binding> read_binding(const toml::node& node, std::string_view where) {
  // The order matters for the array form: entry i here is value i + 1 there, after the key. The
  // table form uses the same list by name, so both forms set the same members.
  static constexpr std::array<std::pair<std::string_view, bool Binding::*>, 4> flags = {{
      {"shift", &Binding::shift}, {"alt", &Binding::alt}, {"command", &Binding::command}, {"ctrl", &Binding::ctrl}}};
  Binding b;
  if (const toml::array* values = node.as_array()) {
    // The exact count is checked first because the pointers from get() below are dereferenced
    // without a test; get() gives null past the end.
    if (values->size() != 5) return fail("{}: a binding array needs 5 values (key, shift, alt, command, ctrl), not {}", where, values->size());
    const toml::node& k = *values->get(0);
    if (!k.is_string()) return fail("{}: the key is {}, not a string", where, toml_type_name(k));
    b.key = k.as_string()->get();
    for (std::size_t i = 0; i < flags.size(); ++i) {
      const toml::node& v = *values->get(i + 1);
      if (!v.is_boolean()) return fail("{}: {} is {}, not a boolean", where, flags[i].first, toml_type_name(v));
      b.*flags[i].second = v.as_boolean()->get();
    }
    return b;
  }
  const toml::table* t = node.as_table();
  if (!t) return fail("{}: a binding is a table or an array, not {}", where, toml_type_name(node));
  const toml::node* k = t->get("key");
  if (!k) return fail("{}: the binding has no key", where);
  if (!k->is_string()) return fail("{}: the key is {}, not a string", where, toml_type_name(*k));
  b.key = k->as_string()->get();
  for (auto [name, member] : flags) {
    const toml::node* v = t->get(name);
    // A missing flag keeps Binding's own default, unlike a missing key, which is an error. Entries
    // with other names in the table are passed over.
    if (!v) continue;
    if (!v->is_boolean()) return fail("{}.{}: {}, not a boolean", where, name, toml_type_name(*v));
    b.*member = v->as_boolean()->get();
  }
  return b;
}

// A gesture name: the exact lower-case string, or a table whose one entry is the name
// holding an empty table or array.
Result<std::string> read_gesture_name(const toml::node& node, std::string_view where) {
  // The text is returned unchecked; the caller looks it up in the button or modifier names and
  // reports an unknown one.
  if (const auto* text = node.as_string()) return text->get();
  const toml::table* t = node.as_table();
  if (!t) return fail("gestures.{}: {}, not a name", where, toml_type_name(node));
  std::size_t entries = t->size();
  if (entries != 1) return fail("gestures.{}: a table with {} entries, not one name", where, entries);
  auto entry = t->cbegin();
  std::string name(entry->first.str());
  const toml::node& value = entry->second;
  // This accepts the form orbit = { middle = {} }, which yields "middle". A value that holds
  // anything inside is refused, not ignored.
  bool empty = (value.is_table() && value.as_table()->empty()) || (value.is_array() && value.as_array()->empty());
  if (!empty) return fail("gestures.{}.{}: holds {}, not an empty table", where, name, toml_type_name(value));
  return name;
}

// A file where two actions share a combination, which the controls page never makes.
Result<void> shared_combination(const Controls& controls) {
  // Compares each pair of actions once, both slots against both slots. It goes through
  // bindings_for, so an entry that clashes with the default of an action the file never mentions
  // is refused too: binding save to plain F5 fails while play keeps its default. The two slots of
  // one action may be equal.
  for (std::size_t i = 0; i < shortcut_count; ++i) {
    const Bindings mine = bindings_for(controls, static_cast<Shortcut>(i));
    for (std::size_t j = i + 1; j < shortcut_count; ++j) {
      const Bindings other = bindings_for(controls, static_cast<Shortcut>(j));
      for (const std::optional<Binding>& b : {mine.primary, mine.alternate})
        if (b && (b == other.primary || b == other.alternate))
          return fail("bindings: {} is assigned to both {} and {}", binding_text(*b),
                      shortcut_file_name(static_cast<Shortcut>(i)), shortcut_file_name(static_cast<Shortcut>(j)));
    }
  }
  return {};
}

// Matching is exact, including case. The result fits eight bits because the lists passed in have
// three and four names.
template <std::size_t N>
std::optional<std::uint8_t> index_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

}  // namespace

// This and the accessors below index without a bounds check, so the argument must be a declared
// enumerator. Values made from numbers have to be checked before the cast, as the parser does by
// searching the names.
std::string_view shortcut_file_name(Shortcut s) { return shortcut_table()[static_cast<std::size_t>(s)].file_name; }
std::string_view shortcut_label(Shortcut s) { return shortcut_table()[static_cast<std::size_t>(s)].label; }
Bindings default_bindings(Shortcut s) { return shortcut_table()[static_cast<std::size_t>(s)].defaults; }
std::string_view gesture_button_name(GestureButton b) { return button_names[static_cast<std::size_t>(b)]; }
std::string_view gesture_modifier_name(GestureModifier m) { return modifier_names[static_cast<std::size_t>(m)]; }

// The inverse of shortcut_file_name. The comparison is case-sensitive, and an unknown name gives
// nullopt, which the parser turns into an error.
std::optional<Shortcut> read_shortcut_name(std::string_view name) {
  for (std::size_t i = 0; i < shortcut_count; ++i)
    if (shortcut_table()[i].file_name == name) return static_cast<Shortcut>(i);
  return std::nullopt;
}

// Names are case-sensitive: "A" is a key and "a" is not. The parser does not call this, so a file
// may hold an unknown key name; such a binding loads and is shown, but event_matches and held
// reject it.
bool is_key_name(std::string_view name) {
  static constexpr std::string_view named[] = {
      "Down", "Left", "Right", "Up", "Escape", "Tab", "Backspace", "Enter", "Space", "Insert", "Delete", "Home",
      "End", "PageUp", "PageDown", "Copy", "Cut", "Paste", "Colon", "Comma", "Backslash", "Slash", "Pipe",
      "Questionmark", "Exclamationmark", "OpenBracket", "CloseBracket", "OpenCurlyBracket", "CloseCurlyBracket",
      "Backtick", "Minus", "Period", "Plus", "Equals", "Semicolon", "Quote", "BrowserBack", "ShiftLeft",
      "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight", "SuperLeft", "SuperRight",
      "IntlBackslash"};
  for (auto n : named)
    if (n == name) return true;
  if (name.size() == 1) return (name[0] >= '0' && name[0] <= '9') || (name[0] >= 'A' && name[0] <= 'Z');
  // A lone "F" has already been accepted as a letter above. The first digit must be 1 to 9, which
  // rules out "F0" and "F05"; for "F35" n goes from 3 to 35 and passes, while "F36" gives 36 and
  // fails.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') {
    int n = name[1] - '0';
    if (name.size() == 3) {
      if (name[2] < '0' || name[2] > '9') return false;
      n = n * 10 + (name[2] - '0');
    }
    return n >= 1 && n <= 35;
  }
  return false;
}

// An entry replaces both default slots, not just the filled one. If the entry for delete holds
// only a primary, Backspace stops working; an entry with both slots empty leaves the action
// unbound and does not bring the defaults back.
Bindings bindings_for(const Controls& controls, Shortcut s) {
  if (auto it = controls.bindings.find(s); it != controls.bindings.end()) return it->second;
  return default_bindings(s);
}

// The command flag is shown as "Ctrl" because modifiers_match lets the control key satisfy it.
// Command and shift with Z give "Ctrl+Shift+Z".
std::string binding_text(const Binding& b) {
  std::string out;
  auto part = [&](std::string_view p) {
    if (!out.empty()) out += '+';
    out += p;
  };
  if (b.command) part("Ctrl");
  if (b.ctrl) part("Ctrl");
  if (b.alt) part("Alt");
  if (b.shift) part("Shift");
  part(b.key);
  return out;
}

// Joins the filled slots, so redo with its defaults gives "Ctrl+Shift+Z / Ctrl+Y".
std::string shortcut_text(const Controls& controls, Shortcut s) {
  Bindings b = bindings_for(controls, s);
  std::string out;
  for (const auto& slot : {b.primary, b.alternate}) {
    if (!slot) continue;
    if (!out.empty()) out += " / ";
    out += binding_text(*slot);
  }
  return out.empty() ? "Unbound" : out;
}

// Removes the matching presses from the frame's input, so the first caller to ask takes them and
// later ones no longer see them. Several matches in one frame are all removed but give a single
// true.
bool consume_shortcut(const Controls& controls, FrameInput& input, Shortcut s) {
  Bindings b = bindings_for(controls, s);
  bool repeats = s == Shortcut::undo || s == Shortcut::redo;
  auto removed = std::erase_if(input.events, [&](const KeyEvent& e) {
    // Releases stay in the list. Auto-repeat presses count for undo and redo, so holding the key
    // steps on; for other actions they are left in place for whoever reads the events next.
    if (!e.pressed || (e.repeat && !repeats)) return false;
    return event_matches(b.primary, e) || event_matches(b.alternate, e);
  });
  return removed > 0;
}

float shortcut_held(const Controls& controls, const FrameInput& input, Shortcut s) {
  // A copy with the fast-camera modifier cleared; held tries it as the second choice. With the
  // modifier set to none it equals the real state and changes nothing.
  KeyModifiers cleared = input.modifiers;
  switch (controls.gestures.fast_camera) {
    case GestureModifier::shift: cleared.shift = false; break;
    // Both are cleared because modifiers_match counts either one as command.
    case GestureModifier::command: cleared.ctrl = cleared.command = false; break;
    case GestureModifier::alt: cleared.alt = false; break;
    case GestureModifier::none: break;
  }
  Bindings b = bindings_for(controls, s);
  return held(b.primary, input, cleared) || held(b.alternate, input, cleared) ? 1.0f : 0.0f;
}

// Checks for conflicts before changing anything, so a failure leaves controls as they were. An
// empty binding clears the slot and needs no check.
Result<void> set_binding(Controls& controls, Shortcut s, BindingSlot slot, std::optional<Binding> binding) {
  if (binding) {
    for (std::size_t i = 0; i < shortcut_count; ++i) {
      auto other = static_cast<Shortcut>(i);
      // The action itself is skipped, so it can be given a combination it already has, even in its
      // other slot.
      if (other == s) continue;
      Bindings b = bindings_for(controls, other);
      // The binding is known to be set here, so an empty slot of the other action never compares
      // equal to it.
      if (b.primary == binding || b.alternate == binding)
        return fail("{} is already assigned to {}. Clear that binding first.", binding_text(*binding),
                    shortcut_label(other));
    }
  }
  // Starts from the bindings in effect, not an empty pair, since the stored entry hides both
  // defaults. Changing the primary of redo therefore keeps its default alternate, Ctrl+Y.
  Bindings b = bindings_for(controls, s);
  (slot == BindingSlot::primary ? b.primary : b.alternate) = std::move(binding);
  controls.bindings[s] = std::move(b);
  return {};
}

std::string format_controls_toml(const Controls& controls) {
  std::string out = "[bindings]\n";
  for (const auto& [s, b] : controls.bindings) {
    std::string name(shortcut_file_name(s));
    // The header is written even when both slots are empty. Read back, it gives an entry with no
    // bindings, so a cleared action stays unbound; without the header the defaults would return.
    out += fmt::format("\n[bindings.{}]\n", name);
    if (b.primary) append_binding(out, fmt::format("bindings.{}.primary", name), *b.primary);
    if (b.alternate) append_binding(out, fmt::format("bindings.{}.alternate", name), *b.alternate);
  }
  out += "\n[gestures]\n";
  const Gestures& g = controls.gestures;
  // Gestures are written in full, defaults included, while actions without an override are left
  // out of the bindings above.
  for (const GestureField& f : gesture_fields()) {
    if (f.button) out += fmt::format("{} = \"{}\"\n", f.name, gesture_button_name(g.*f.button));
    else if (f.modifier) out += fmt::format("{} = \"{}\"\n", f.name, gesture_modifier_name(g.*f.modifier));
    else out += fmt::format("{} = {}\n", f.name, g.*f.flag);
  }
  return out;
}

// Starts from default Controls and overwrites what the text names, so absent tables and fields
// keep their defaults. Any error returns before a value is handed out, so callers never get a
// half-read one.
Result<Controls> parse_controls_toml(std::string_view text) {
  toml::table doc;
  try {
    doc = zub::resource::parse_toml(text);
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    return fail("line {}, column {}: {}", at.line, at.column, e.description());
  }
  Controls controls;
  if (const toml::node* node = doc.get("bindings")) {
    const toml::table* bindings = node->as_table();
    if (!bindings) return fail("bindings: {}, not a table", toml_type_name(*node));
    for (const auto& [name, entry] : *bindings) {
      auto s = read_shortcut_name(name.str());
      // An unknown action is an error here, while an unknown gesture name passes unnoticed,
      // because the gesture loop below looks up known fields instead of walking the table.
      if (!s) return fail("bindings.{}: names no editor action", name.str());
      const toml::table* t = entry.as_table();
      if (!t) return fail("bindings.{}: {}, not a table", name.str(), toml_type_name(entry));
      // Begins empty, not with the defaults: an action with a table in the file gets just the
      // slots written there.
      Bindings b;
      for (auto [slot, member] : {std::pair{"primary", &Bindings::primary}, std::pair{"alternate", &Bindings::alternate}}) {
        const toml::node* v = t->get(slot);
        if (!v) continue;
        auto binding = read_binding(*v, fmt::format("bindings.{}.{}", name.str(), slot));
        if (!binding) return std::unexpected(std::move(binding.error()));
        b.*member = std::move(*binding);
      }
      controls.bindings[*s] = std::move(b);
    }
    // Runs after all entries are stored, so the order in the file does not matter and two actions
    // can swap keys. Checking entry by entry would compare the first one with the other's default
    // and refuse the swap.
    if (auto shared = shared_combination(controls); !shared) return std::unexpected(std::move(shared.error()));
  }
  if (const toml::node* node = doc.get("gestures")) {
    const toml::table* gestures = node->as_table();
    if (!gestures) return fail("gestures: {}, not a table", toml_type_name(*node));
    Gestures& g = controls.gestures;
    for (const GestureField& f : gesture_fields()) {
      const toml::node* v = gestures->get(f.name);
      if (!v) continue;
      // Flags are TOML booleans, so they are handled before read_gesture_name, which would refuse
      // them.
      if (f.flag) {
        if (!v->is_boolean()) return fail("gestures.{}: {}, not a boolean", f.name, toml_type_name(*v));
        g.*f.flag = v->as_boolean()->get();
        continue;
      }
      auto value = read_gesture_name(*v, f.name);
      if (!value) return std::unexpected(std::move(value.error()));
      if (f.button) {
        auto i = index_of(button_names, *value);
        if (!i) return fail("gestures.{}: \"{}\" is not a pointer button (left, middle or right)", f.name, *value);
        g.*f.button = static_cast<GestureButton>(*i);
      } else {
        auto i = index_of(modifier_names, *value);
        if (!i) return fail("gestures.{}: \"{}\" is not a modifier (none, shift, command or alt)", f.name, *value);
        g.*f.modifier = static_cast<GestureModifier>(*i);
      }
    }
  }
  return controls;
}

Result<void> save_controls(const Controls& controls) {
  auto folder = platform::settings_dir();
  if (!folder) return fail("No editor settings folder is available");
  return save_controls_in(*folder, controls);
}

Result<void> save_controls_in(const fs::path& folder, const Controls& controls) {
  std::error_code ec;
  // The error_code form reports failure without throwing, and an existing folder is not an error.
  fs::create_directories(folder, ec);
  if (ec) return fail("creating {}: {}", folder.string(), ec.message());
  const fs::path file = folder / "controls.toml";
  if (auto ok = platform::replace_file(file, format_controls_toml(controls)); !ok)
    return fail("replacing {}: {}", file.string(), ok.error().message());
  return {};
}

// Passes the reason for a failure on to the caller, where load_controls_from drops it and gives
// defaults.
Result<Controls> read_controls_from(const fs::path& folder) {
  // Only regular files within the limit are read; a FIFO or a device gives up at once.
  auto text = read_bounded_file(folder / "controls.toml", settings_file_limit);
  if (!text) return std::unexpected(std::move(text.error()));
  // toml++ refuses text that is not UTF-8.
  return parse_controls_toml(*text);
}

// The start-up read says nothing: whatever is wrong with the file, the defaults apply,
// and the next save replaces it.
Controls load_controls_from(const fs::path& folder) { return read_controls_from(folder).value_or(Controls{}); }

// Replaces the state's controls as a whole; a failed read therefore resets them to the defaults
// instead of keeping the earlier ones.
void load_editor_controls(EditorState& state, const fs::path& folder) { state.controls = load_controls_from(folder); }

Controls load_controls() {
  auto folder = platform::settings_dir();
  if (!folder) return {};
  return load_controls_from(*folder);
}

}  // namespace zub::editor
