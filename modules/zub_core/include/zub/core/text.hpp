#pragma once
// UTF-8 helpers every module shares: decoding one character, lossy conversion
// of outside bytes to text, and Unicode white space.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zub {

// One step through UTF-8 bytes. `code` is negative for an ill-formed sequence;
// `size` is then the maximal subpart the Unicode standard replaces by one U+FFFD
// (at least 1, a stray or wrong byte alone, a cut-off start with its good bytes).
struct Utf8Char {
  int32_t code = -1;
  std::size_t size = 1;
};

// The character starting at byte `at` (at < text.size()).
Utf8Char decode_utf8(std::string_view text, std::size_t at);

// The bytes as UTF-8 with each maximal ill-formed subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// The code point's UTF-8 bytes (a valid code point is the caller's promise).
void append_utf8(std::string& out, char32_t c);
// The length of the longest start of `text` of at most `limit` bytes that does not end
// inside a character's continuation bytes (the whole text when it is no longer).
std::size_t utf8_cut(std::string_view text, std::size_t limit);

// Control characters (C0, DEL, C1), the line and paragraph separators and the marks
// that reorder text: what a terminal or a message takes for something other than text.
bool is_control_or_reordering(char32_t c);

// Outside text (a project's, a package's) shown as data in a message: control
// characters, line and paragraph breaks and the marks that reorder text as escapes
// (`\n`, `\x1B`, `\u{202E}`, a backslash as `\\`), each ill-formed byte as `\xFF`, and
// at most `limit` characters, with "…" after a cut. No line of it can pass for one
// of the message's own.
std::string shown_as_data(std::string_view text, std::size_t limit);

// Characters with the Unicode White_Space property.
bool is_white_space(char32_t c);
// The text without White_Space at either end; a bad byte stops the trim.
std::string_view trim_white_space(std::string_view text);

}  // namespace zub
