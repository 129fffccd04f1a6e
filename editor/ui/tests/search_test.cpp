#include "zub/editor/ui/search.hpp"

#include <gtest/gtest.h>

namespace zub::editor::ui {
namespace {

TEST(SearchWordsMatch, EveryWordInTheLabelOrTheKeywords) {
  struct Case {
    const char* query;
    const char* label;
    const char* keywords;
    bool match;
  };
  const Case cases[] = {
      {"", "anything", "", true},
      {"cam comp", "Camera", "Component", true},
      {"cam comp", "Main Camera", "object entity", false},
      {"cam main", "Main Camera", "object entity", true},
      {"scene", "scenes/level.zscene", "Scene", true},
      {"view", "Console", "View", true},
      {"camera", "Main Camera", "", true},
      {"ß", "STRASSE", "", false},             // full mapping lower-cases only; ß is not ss
      {"straße", "STRAßE", "", true},
      {"ǆ", "ǅungla", "", true},              // title case letter to lower
      {"i̇stanbul", "İstanbul", "", true},     // İ lower-cases to i + combining dot
      {"ς", "ΟΔΟΣ", "", true},                 // final sigma by context
      {"σ", "ΟΔΟΣ", "", false},
      {"a\u3000b", "b then a", "", true},     // ideographic space separates words
      {"a\u00a0b", "b a", "", true},           // no-break space is white space too
      {"ab", "a b", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(search_words_match(c.query, c.label, c.keywords), c.match)
        << c.query << " / " << c.label << " / " << c.keywords;
}

TEST(SearchWordsMatch, WordsAreUsedAsGiven) {
  // The caller lower-cases the query; an upper-case word never occurs in lower-cased text.
  EXPECT_FALSE(search_words_match("CAM", "Camera", ""));
  EXPECT_TRUE(search_words_match(search_query_lower("  CAM  "), "Camera", ""));
}

TEST(SearchQueryLower, TrimsUnicodeSpaceAndLowerCases) {
  EXPECT_EQ(search_query_lower(" \t Main  CAMERA \u3000"), "main  camera");
  EXPECT_EQ(search_query_lower("   "), "");
  EXPECT_EQ(lower_text("ÀÉÎ"), "àéî");
  EXPECT_EQ(lower_text("ab\xff"), "ab\xef\xbf\xbd");  // a broken byte becomes U+FFFD
}

}  // namespace
}  // namespace zub::editor::ui
