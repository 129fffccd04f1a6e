#pragma once
// The one door to toml++ for every TOML document the engine, the editor and the Torvels read.
//
// toml++ 3.3.0 asks "is this white space?" with a test whose answer is undefined behaviour for
// most code points of U+00A1–U+0499, U+2C5E–U+3057 and U+FB26–U+FEFE (gaps in its generated
// table). It asks that of characters outside strings and comments, and inside multi-line basic
// strings; so before parsing, such characters in multi-line basic strings become \uXXXX escapes
// (the same string), and the text is cut at the first non-ASCII character outside a string or
// comment (TOML 1.1.0 has none there) with a control character toml++ refuses in every place.
// Errors name the original line and column, and the original character.
//
//   toml::table doc = parse_toml(text, "torvel.toml");  // throws toml::parse_error

#include <string_view>

#include <toml++/toml.h>

namespace zub::resource {

toml::table parse_toml(std::string_view text, std::string_view source_path = {});

}  // namespace zub::resource
