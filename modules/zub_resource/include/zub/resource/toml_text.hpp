#pragma once
// Text pieces of the TOML files the engine and the editor write.

#include <string>
#include <string_view>

namespace zub::resource {

// `s` as a TOML basic string: quoted, with quotes, backslashes and control
// characters escaped.
std::string toml_string(std::string_view s);

}  // namespace zub::resource
