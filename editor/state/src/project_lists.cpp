#include "zub/editor/project_lists.hpp"

#include <algorithm>

#include "zub/editor/state.hpp"
#include "zub/editor/text_rules.hpp"

namespace zub::editor {

std::vector<std::string> project_files_with_extensions(const std::vector<std::string>& files,
                                                       const std::vector<std::string>& extensions) {
  std::vector<std::string> out;
  if (extensions.empty()) return out;
  for (const std::string& path : files) {
    std::string lower = lower_text(path);
    bool match = std::any_of(extensions.begin(), extensions.end(), [&](const std::string& ext) {
      return lower.size() > ext.size() && lower.ends_with(ext) && lower[lower.size() - ext.size() - 1] == '.';
    });
    if (match) out.push_back(path);
  }
  return out;
}

bool search_matches(std::string_view search, std::string_view first, std::string_view second) {
  auto terms = split_white_space(search);
  if (terms.empty()) return true;
  std::string a = lower_text(first), b;
  bool b_lowered = false;  // most words are found in the first text
  for (std::string_view term : terms) {
    if (a.find(term) != std::string::npos) continue;
    if (!b_lowered) b = lower_text(second), b_lowered = true;
    if (b.find(term) == std::string::npos) return false;
  }
  return true;
}

std::vector<std::string> asset_section_files(const std::vector<std::string>& files, std::string_view section,
                                             bool searching, std::string_view search) {
  std::vector<std::string> out;
  for (const std::string& path : files) {
    auto label = asset_kind_label(path);
    if (!label || *label != section) continue;
    if (searching && !search_matches(search, path, section)) continue;
    out.push_back(path);
  }
  return out;
}

std::vector<std::string> unused_saved_values(const std::map<std::string, gamesys::FieldValue>& values,
                                             const std::vector<script::ScriptFieldInfo>& fields) {
  std::vector<std::string> out;
  for (const auto& [name, value] : values) {
    bool used = std::any_of(fields.begin(), fields.end(), [&](const script::ScriptFieldInfo& f) {
      return f.marker == x::FieldMarker::Edit && f.name == name;
    });
    if (!used) out.push_back(name);
  }
  return out;
}

}  // namespace zub::editor
