/*
 * Trims and lower-cases a raw search query, and hands a query with a label and keywords to the
 * search matcher.
 */
#include "zub/editor/ui/search.hpp"

#include "zub/editor/project_lists.hpp"
#include "zub/core/text.hpp"

namespace zub::editor::ui {

std::string search_query_lower(std::string_view query) { return lower_text(zub::trim_white_space(query)); }

bool search_words_match(std::string_view query, std::string_view label, std::string_view keywords) {
  return search_matches(query, label, keywords);
}

}  // namespace zub::editor::ui
