#pragma once
// Text rules the editor's panels share. "White space" is every character with the
// Unicode White_Space property; lower-casing is the full Unicode mapping. All are
// pure; bytes that are not UTF-8 never make them fail.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/text.hpp"
#include "zub/preview/previewers.hpp"

namespace zub::editor {

using zub::is_white_space;
// The text without White_Space at either end; a bad byte stops the trim.
using zub::trim_white_space;
// The runs between White_Space characters, empty runs left out.
std::vector<std::string_view> split_white_space(std::string_view text);
// Full Unicode lower case; a bad sequence becomes U+FFFD.
std::string lower_text(std::string_view text);
// The bytes as UTF-8 with every ill-formed sequence replaced by U+FFFD.
using zub::utf8_lossy;
using zub::is_valid_utf8;
// Lines split at "\n", a "\r" right before it dropped; a final "\n" starts no
// empty line, and an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// The pieces between separators, trimmed, the empty ones dropped; order and
// duplicates kept.
std::vector<std::string> split_tag_text(std::string_view text, char32_t separator = U',');

// A length attribute in points: "12", "12px", "1.5em" (16 points each) or "50%" of
// `reference`; none unless the text is one of these and the value is finite.
std::optional<float> parse_interface_length(std::string_view text, float reference);

// The last line of captured output that holds more than white space, as written
// (without its line end); none when every line is blank.
using preview::last_nonblank_line;

}  // namespace zub::editor
