#pragma once
// The editor's text fields. Every editable or selectable text goes through these, never
// through the toolkit's own InputText functions.
//
// The toolkit as packaged holds a character in 16 bits and reads its buffer as a C
// string: a character above U+FFFF, a NUL or a byte that is no UTF-8 would come back as
// U+FFFD (or cut the text) the moment the field takes the focus, and the toolkit writes
// what it holds back at once. So the field shows each such piece as a stand-in, a
// private-use character the text does not contain, and maps the edited text back: what
// the user did not touch keeps its bytes, and a field left without typing writes nothing.
// Typed and pasted text gets stand-ins too, and copied text takes the bytes back.
// Stand-ins are drawn as the font's fallback glyph (or as the icon the fonts hold for
// that character). A text with more distinct such pieces than there are stand-ins
// shows read-only: no edit of it could keep its bytes.
//
//   if (ui::text_input("##name", name)) rename(name);
//   ui::text_input_multiline("##code", code, {-1, 300}, ImGuiInputTextFlags_AllowTabInput);

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zub::editor::ui {

// The stand-ins of the one text field that holds the focus, kept while it does: what
// the toolkit holds was made with them.
struct FieldStandIns {
  ImGuiID id = 0;
  std::unordered_map<std::string, char16_t> of_bytes;
  std::vector<std::string> bytes;  // by stand-in, from first_stand_in
  std::vector<bool> in_text;       // private-use characters the text itself holds
  // This frame's typed text with stand-ins: the field inserts it itself, as the toolkit
  // drops typed private-use characters.
  std::string typed;
  // The text as the field last showed it, kept while it stays the same, so a long text
  // is not scanned again each frame it holds the focus.
  bool seen = false;
  const char* seen_data = nullptr;
  std::size_t seen_size = 0;
  std::uint64_t seen_sample = 0;
  std::uint8_t seen_how = 0;
  std::string seen_shown;
};

// A cheap fingerprint of a text: its size and bytes sampled across it. With the
// buffer's address it tells a text given again from another one in constant time; an
// edit made through a field is known to it without.
std::uint64_t text_sample(std::string_view text);

// True when the text changed (or, with ImGuiInputTextFlags_EnterReturnsTrue, on Enter).
bool text_input(const char* id, std::string& text, ImGuiInputTextFlags flags = 0);
bool text_input_with_hint(const char* id, const char* hint, std::string& text, ImGuiInputTextFlags flags = 0);
// Escape leaves a multi-line field keeping what was typed (the toolkit would put back
// the text it had when it took the focus, past the reach of undo).
bool text_input_multiline(const char* id, std::string& text, ImVec2 size, ImGuiInputTextFlags flags = 0);
// Typed text as the toolkit is to take it (the frame input feeds it through this): when
// the focused field would get pieces the toolkit cannot hold, none, and the field
// inserts all of it itself, in order, with its stand-ins.
std::string typed_for_focused_field(std::string_view typed);
// A read-only multi-line view of a text, selectable and copyable.
void text_view_multiline(const char* id, std::string_view text, ImVec2 size);

}  // namespace zub::editor::ui
