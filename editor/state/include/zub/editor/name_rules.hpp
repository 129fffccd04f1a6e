#pragma once
// Rules that turn typed text into safe file names. "Letters and digits" are the
// Unicode alphabetic and numeric characters; "lowered" maps only A-Z to a-z. All
// are pure and never fail; text that is not UTF-8 has its bad bytes kept as they are.

#include <string>
#include <string_view>

namespace zub::editor {

std::string script_stem_from_name(std::string_view text);
std::string prefab_stem_from_name(std::string_view text);
std::string file_stem_from_name(std::string_view text);
std::string stem_keep_case(std::string_view text);
std::string stem_lower_underscore(std::string_view text);
// A new diagram's file stem: `stem_lower_underscore` without leading or trailing "_",
// "logic" when nothing else is left.
std::string diagram_stem_from_name(std::string_view text);
std::string windows_safe_file_name(std::string_view text);
std::string ascii_alnum_only(std::string_view text);
std::string strip_emoji(std::string_view text);

// Each run of letters and digits starts upper-cased (full mapping), other characters
// dropped; "Script" in front when empty or starting with 0-9.
std::string script_class_name(std::string_view text);

}  // namespace zub::editor
