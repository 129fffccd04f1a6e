#pragma once
// Hook settings of the kinds "list" and "multi-choice" hold an array of strings in
// hooks.settings.toml; the configuration form shows a "list" as one item per line.

#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

namespace zub::editor {

// The string items of a stored array, array order; other items are skipped.
std::vector<std::string> list_setting_items(const toml::array& items);
// The trimmed, non-blank lines of the text as string values; empty means "remove the key".
toml::array list_setting_from_text(std::string_view text);

}  // namespace zub::editor
