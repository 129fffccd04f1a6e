#pragma once
// Text pieces of the TOML files the engine and the editor write.

#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace zub::resource {

// `s` as a TOML basic string: quoted, with quotes, backslashes and control
// characters escaped.
std::string toml_string(std::string_view s);

// A whole document as TOML text, every string written as a one-line basic string
// with escapes. toml++'s default layout writes a text holding a line feed as a
// multi-line string, with a line feed after the opening quotes that every reader
// drops (a text beginning with one loses it at each save), or as a one-line literal
// string, which does not read back. Keys that toml++ would write bare where no
// reader takes them so (with an apostrophe, a line feed, a tab or non-ASCII letters)
// are quoted.
std::string toml_document_text(const toml::table& document);

}  // namespace zub::resource
