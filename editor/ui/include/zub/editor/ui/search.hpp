#pragma once
// The one word matcher of the editor's filters (hierarchy, search palette, assets,
// interface elements): every word of the query must occur in the label or in the
// keywords, both lower-cased with full Unicode case mapping.
//
//   std::string q = search_query_lower(ui.search_query);
//   if (search_words_match(q, name, "object entity")) rows.push_back(...);

#include <string>
#include <string_view>

#include "zub/editor/text_rules.hpp"

namespace zub::editor::ui {

// Query already trimmed and lower-cased; words split at runs of Unicode white space.
// A query without words matches everything.
bool search_words_match(std::string_view query, std::string_view label, std::string_view keywords);

// Full Unicode lower-casing of UTF-8 text (invalid bytes become U+FFFD).
using zub::editor::lower_text;
// The query as the matcher wants it: Unicode white space trimmed, then lower-cased.
std::string search_query_lower(std::string_view query);

}  // namespace zub::editor::ui
