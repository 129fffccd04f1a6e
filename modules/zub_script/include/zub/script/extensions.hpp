#pragma once
// The file extensions of x scripts: one list for everything that tells a script by
// its name (file lists, pickers, imports, renames, interface buttons, imports in x).
//
//   has_script_extension("scripts/garden.zx");  // true

#include <string_view>

namespace zub::script {

// Lower case, without the dot; the first is the one new scripts get.
inline constexpr std::string_view script_extensions[] = {"x", "zx"};

// Whether the name ends with "." and a script extension, with something before the dot.
constexpr bool has_script_extension(std::string_view name) {
  for (std::string_view ext : script_extensions)
    if (name.size() > ext.size() + 1 && name.ends_with(ext) && name[name.size() - ext.size() - 1] == '.') return true;
  return false;
}

}  // namespace zub::script
