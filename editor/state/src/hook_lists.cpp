/*
 * Reads a settings list out of a TOML array as strings and builds one back from text, one trimmed
 * item per line, silently dropping non-string entries and blank lines.
 */
#include "zub/editor/hook_lists.hpp"

#include "zub/editor/text_rules.hpp"

namespace zub::editor {

std::vector<std::string> list_setting_items(const toml::array& items) {
  std::vector<std::string> out;
  for (const toml::node& item : items)
    if (const auto* s = item.as_string()) out.push_back(s->get());
  return out;
}

toml::array list_setting_from_text(std::string_view text) {
  toml::array out;
  for (std::string_view line : split_lines(text)) {
    std::string_view item = trim_white_space(line);
    if (!item.empty()) out.push_back(std::string(item));
  }
  return out;
}

}  // namespace zub::editor
