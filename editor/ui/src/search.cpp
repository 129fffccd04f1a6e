#include "zub/editor/ui/search.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

namespace zub::editor::ui {
namespace {

// Byte ranges of the words between runs of Unicode white space.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  int32_t start = -1;
  while (i < length) {
    int32_t at = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    bool space = c >= 0 && u_isUWhiteSpace(c);
    if (space && start >= 0) {
      words.push_back(text.substr(start, at - start));
      start = -1;
    } else if (!space && start < 0) {
      start = at;
    }
  }
  if (start >= 0) words.push_back(text.substr(start));
  return words;
}

}  // namespace

std::string lower_text(std::string_view text) {
  // ASCII text lower-cases the same way byte by byte, without ICU's conversions.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string search_query_lower(std::string_view query) {
  auto words = split_words(query);
  if (words.empty()) return {};
  const char* first = words.front().data();
  const char* last = words.back().data() + words.back().size();
  return lower_text(std::string_view(first, static_cast<std::size_t>(last - first)));
}

bool search_words_match(std::string_view query, std::string_view label, std::string_view keywords) {
  auto words = split_words(query);
  if (words.empty()) return true;
  std::string lower_label = lower_text(label);
  std::string lower_keywords;
  bool keywords_lowered = false;
  for (std::string_view word : words) {
    if (lower_label.find(word) != std::string::npos) continue;
    if (!keywords_lowered) {
      lower_keywords = lower_text(keywords);
      keywords_lowered = true;
    }
    if (lower_keywords.find(word) == std::string::npos) return false;
  }
  return true;
}

}  // namespace zub::editor::ui
