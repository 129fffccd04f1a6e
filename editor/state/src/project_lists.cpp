/*
 * Filters project files and saved script values for pickers and panels, keeping the order of the
 * input. Text search goes through SearchTerms, which splits the search once and wants every word
 * in at least one of two texts. asset_section_files uses one such object for its whole loop and so
 * reuses the lower case buffers, while search_matches builds one for a single check.
 */
#include "zub/editor/project_lists.hpp"

#include <algorithm>

#include "zub/core/text.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/text_rules.hpp"

namespace zub::editor {

// Extensions are expected in lower case and without the dot, since only the path is lowered. An
// empty list of extensions selects no files.
std::vector<std::string> project_files_with_extensions(const std::vector<std::string>& files,
                                                       const std::vector<std::string>& extensions) {
  std::vector<std::string> out;
  if (extensions.empty()) return out;
  for (const std::string& path : files) {
    std::string lower = lower_text(path);
    bool match = std::any_of(extensions.begin(), extensions.end(), [&](const std::string& ext) {
      // The size test keeps the dot's index from going below zero. For "a.png" and "png" the dot
      // is sought at 5 - 3 - 1 = 1; "apng" fails for lack of it.
      return lower.size() > ext.size() && lower.ends_with(ext) && lower[lower.size() - ext.size() - 1] == '.';
    });
    // Pickers store the path in a document, whose text holds only UTF-8 names.
    if (match && is_valid_utf8(path)) out.push_back(path);
  }
  return out;
}

namespace {

// Lower case into a kept buffer; ASCII without a new allocation once the buffer is big enough.
void lower_into(std::string& out, std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.assign(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return;
  }
  out = lower_text(text);
}

}  // namespace

SearchTerms::SearchTerms(std::string_view search) : terms_(split_white_space(search)) {}

// Words may be spread over both texts: "oak" can be found in the first and "tree" in the second. A
// search without words matches everything. The buffers are overwritten by each call that has
// words.
bool SearchTerms::matches(std::string_view first, std::string_view second) {
  if (terms_.empty()) return true;
  lower_into(first_, first);
  bool second_lowered = false;  // most words are found in the first text
  for (std::string_view term : terms_) {
    if (first_.find(term) != std::string::npos) continue;
    if (!second_lowered) lower_into(second_, second), second_lowered = true;
    if (second_.find(term) == std::string::npos) return false;
  }
  return true;
}

bool search_matches(std::string_view search, std::string_view first, std::string_view second) {
  return SearchTerms(search).matches(first, second);
}

std::vector<std::string> asset_section_files(const std::vector<std::string>& files, std::string_view section,
                                             bool searching, std::string_view search) {
  std::vector<std::string> out;
  SearchTerms terms(search);
  for (const std::string& path : files) {
    auto label = asset_kind_label(path);
    if (!label || *label != section) continue;
    // The section name is the second text, so a word may match it instead of the path.
    if (searching && !terms.matches(path, section)) continue;
    out.push_back(path);
  }
  return out;
}

// A value counts as used only if a field of that name is marked Edit; a field that exists with
// another marker still has its value listed.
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
