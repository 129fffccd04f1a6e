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
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zub/core/document_text.hpp"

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
  // is not scanned again each frame it holds the focus. Known by the text's generation
  // where the caller has one, else by a copy of its bytes: never by a sample, which a
  // text replaced in place by another of the same size could match.
  bool seen = false;
  std::optional<std::uint64_t> seen_generation;
  std::string seen_text;
  std::uint8_t seen_how = 0;
  std::string seen_shown;
};

// True when the text changed (or, with ImGuiInputTextFlags_EnterReturnsTrue, on Enter).
bool text_input(const char* id, std::string& text, ImGuiInputTextFlags flags = 0);
bool text_input_with_hint(const char* id, const char* hint, std::string& text, ImGuiInputTextFlags flags = 0);
// Escape leaves a multi-line field keeping what was typed (the toolkit would put back
// the text it had when it took the focus, past the reach of undo).
bool text_input_multiline(const char* id, std::string& text, ImVec2 size, ImGuiInputTextFlags flags = 0);
// The same over a document's text, known by its generation: a long text costs nothing
// to recognise from one frame to the next.
bool text_input_multiline(const char* id, DocumentText& text, ImVec2 size, ImGuiInputTextFlags flags = 0);
// Typed text as the toolkit is to take it (the frame input feeds it through this): when
// the focused field would get pieces the toolkit cannot hold, none, and the field
// inserts all of it itself, in order, with its stand-ins.
std::string typed_for_focused_field(std::string_view typed);
// The bytes of the character at `at` as the fields count characters: a character
// above U+FFFF, a NUL and a byte that is no UTF-8 are one each, as their stand-ins are.
std::size_t field_character_length(std::string_view text, std::size_t at);

// Where the focused field `id` keeps its caret and selection, in the characters above.
struct FieldCaret {
  int cursor = 0;
  int select_start = 0;
  int select_end = 0;
};
std::optional<FieldCaret> focused_field_caret(ImGuiID id);
// Puts another text into the focused field `id` as the toolkit holds it, the caret and
// selection where given; the toolkit's own undo does not reach past it. False when the
// field does not hold the focus.
bool replace_focused_text(ImGuiID id, std::string_view text, FieldCaret caret);

// A read-only multi-line view of a text, selectable and copyable.
void text_view_multiline(const char* id, std::string_view text, ImVec2 size);

}  // namespace zub::editor::ui
