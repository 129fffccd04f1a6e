/*
 * Checks the helpers for lists, texts, objects and type names, mostly by tables that pair an input
 * with the result it must give. Text search and character positions are instead held against a
 * plain reference worked out in the test, over hand-picked inputs and random ones. Those
 * generators have fixed seeds, so a failing case comes back when the same build runs again.
 * Results that are lists of text values go through one shared conversion to strings before they
 * are compared.
 */
#include "zub/x/helpers.hpp"

#include <gtest/gtest.h>

#include <random>

namespace zub::x {
namespace {

std::vector<std::string> texts_of(const std::vector<XValue>& values) {
  std::vector<std::string> out;
  for (const XValue& v : values) out.push_back(v.as_text());
  return out;
}

TEST(Helpers, CopyValueListSharesInnerLists) {
  XValue inner = x_value_list({XValue::integer(1)});
  XValue outer = x_value_list({inner, XValue::string("s"), XValue::number(2.5)});
  // The copy is one level deep: the vector is new, but a list inside it is still the same list. So
  // the push of 9 leaves the outer list at 3 items, while the push of 2 through the copy shows up
  // in `inner`.
  std::vector<XValue> copy = copy_value_list(outer.as_list().items);
  XValue copied = x_value_list(copy);
  copied.as_list().items.push_back(XValue::integer(9));
  EXPECT_EQ(outer.as_list().items.size(), 3u);
  copied.as_list().items[0].as_list().items.push_back(XValue::integer(2));
  EXPECT_EQ(inner.as_list().items.size(), 2u);
  EXPECT_EQ(copy[1].string_obj(), outer.as_list().items[1].string_obj());  // same text, shared
}

TEST(Helpers, SplitText) {
  struct Row {
    std::string_view text, separator;
    std::vector<std::string> pieces;
  };
  // N separators give N + 1 pieces, so the three commas of "a,,b," give four, empty ones included.
  // Matches are taken from the left without overlap: "aaa" by "aa" leaves "" and "a". An empty
  // separator cuts at every character boundary and at both ends, never inside the two bytes of é.
  const Row rows[] = {
      {"a,,b,", ",", {"a", "", "b", ""}},
      {"abc", "x", {"abc"}},
      {"", ",", {""}},
      {",a", ",", {"", "a"}},
      {"ab", "", {"", "a", "b", ""}},
      {"", "", {"", ""}},
      {"aaa", "aa", {"", "a"}},
      {"x--y--", "--", {"x", "y", ""}},
      {"hé", "", {"", "h", "é", ""}},
  };
  for (const Row& row : rows) EXPECT_EQ(texts_of(split_text(row.text, row.separator)), row.pieces) << row.text;
}

// The linear search finds what the plain byte-by-byte search does, from any
// starting offset: patterns cut from the text itself (periodic ones, ones that
// nearly match everywhere) and random ones, over alphabets of two and three
// bytes, where near misses are the rule.
TEST(Helpers, TextSearchFindsWhatThePlainSearchFinds) {
  std::mt19937 random(7);
  auto text_of = [&](std::size_t n, char letters) {
    std::string t(n, 'a');
    for (char& c : t) c = char('a' + random() % unsigned(letters));
    return t;
  };
  std::vector<std::pair<std::string, std::string>> cases = {
      {"aaaaaaaaab", "aaab"}, {"abababababc", "ababc"}, {"abcabcabd", "abcabd"}, {"aabaabaaab", "aabaaab"},
      {"banana", "ana"},      {"xx\xff\x80xx", "\xff\x80"}, {"héllo héllo", "llo h"}, {"", "a"},
      {"abc", ""},            {"ab", "abc"},              {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzza", "zzzzzzzzzzza"},
      // Patterns either side of the short ones' bound, nearly matching, and at the text's very end.
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "aaaaaaaaaaaaaaab"}, {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "aaaaaaaaaaaaaaaab"},
      {"abcdefghijklmnopabcdefghijklmnoq", "bcdefghijklmnoq"},  {"xyxyxyxyxyxyxyxyxyz", "xyxyxyxyxyxyxyxyz"},
  };
  for (int round = 0; round < 3000; ++round) {
    const char letters = char(2 + round % 2);
    std::string text = text_of(random() % (round % 4 ? 40 : 120), letters);
    // The empty check keeps the modulo below from dividing by zero. A cut starts inside the text
    // and substr clips its length at the end, so the pattern has at least one byte.
    std::string pattern = round % 3 == 0 || text.empty() ? text_of(1 + random() % 6, letters)
                                                          : text.substr(random() % text.size(), 1 + random() % 24);
    cases.emplace_back(std::move(text), std::move(pattern));
  }
  for (const auto& [text, pattern] : cases) {
    const TextSearch search(pattern);
    // Goes one past the text's length: an empty pattern still matches at the length itself (3 in
    // "abc"), and from 4 nothing is found.
    for (std::size_t from = 0; from <= text.size() + 1; ++from)
      ASSERT_EQ(search.find(text, from), from > text.size() ? std::string_view::npos : std::string_view(text).find(pattern, from))
          << '"' << text << "\" for \"" << pattern << "\" from " << from;
  }
}

// A text read by position gives what walking it from its start gives, for
// every position: texts of one-byte and longer characters (and bytes no
// character starts with), read whole, then again after text is added at the
// end in place, then after any other change.
TEST(Helpers, TextPositionsMatchAWalkFromTheStart) {
  // The reference: character k is the k-th byte that is not of the form 10xxxxxx, with the bytes
  // of that form that follow it. Such bytes at the very start belong to no character, so in
  // "\x80a\xbf" character 0 is "a\xbf". k must be below the number of starts, or the walk falls
  // back to offset 0.
  auto walked = [](std::string_view s, std::size_t k) {
    std::size_t seen = 0, at = 0;
    for (std::size_t b = 0; b < s.size(); ++b) {
      if ((static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) continue;
      if (seen++ == k) {
        at = b;
        break;
      }
    }
    std::size_t end = at + 1;
    while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
    return std::string(s.substr(at, end - at));
  };
  // A failed ASSERT returns from this lambda only, so the test goes on to its next check. The
  // lambda must return void for ASSERT to compile.
  auto check = [&](const XString& s) {
    std::size_t starts = 0;
    for (char c : s.text) starts += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    ASSERT_EQ(utf8_length(s.text), starts) << s.text;
    ASSERT_EQ(s.char_count(), starts) << s.text;
    for (std::size_t k = 0; k < s.char_count(); ++k) ASSERT_EQ(s.char_at(k), walked(s.text, k)) << s.text << " at " << k;
  };
  // The order matters, because `kinds` picks from the front: the first 3 are one-byte characters,
  // the first 6 are whole characters, and the last 2 are lone continuation bytes.
  const char* pieces[] = {"a", "Z", " ", "\u00e9", "\u20ac", "\U0001F600", "\x80", "\xbf"};
  std::mt19937 random(11);
  auto text_of = [&](std::size_t n, std::size_t kinds) {
    std::string t;
    for (std::size_t i = 0; i < n; ++i) t += pieces[random() % kinds];
    return t;
  };
  for (int round = 0; round < 300; ++round) {
    const std::size_t kinds = round % 3 == 0 ? 3 : round % 3 == 1 ? 6 : 8;  // ASCII only, valid UTF-8, any bytes
    XString s(text_of(random() % 300, kinds));
    check(s);
    // In rounds that draw all kinds, the added part may begin with a continuation byte, which
    // lengthens the old last character without raising the count.
    s.text += text_of(random() % 200, round % 2 ? kinds : 3);
    // The text is edited directly, so the object is told before it is read again: appended() after
    // growth at the end, changed() after any other edit.
    s.appended();
    check(s);
    // 0xC3 counts as a character start, so putting it over a continuation byte raises the count by
    // one.
    if (!s.text.empty()) s.text[random() % s.text.size()] = char(0xC3);
    s.changed();
    check(s);
  }
  // Long enough that the bytes are counted in more than one run of words.
  std::string euros;
  // Every seventh piece, from the first on, is a lone continuation byte: 429 of them and 2571 euro
  // signs, 8142 bytes in all but only 2571 characters.
  for (int i = 0; i < 3000; ++i) euros += i % 7 ? "\u20ac" : "\x80";
  check(XString(euros));
}

TEST(Helpers, TextCharacters) {
  auto chars = texts_of(text_characters("héllo"));
  ASSERT_EQ(chars.size(), 5u);
  EXPECT_EQ(chars[1], "é");
  EXPECT_EQ(chars[1].size(), 2u);
  EXPECT_EQ(texts_of(text_characters("a\U0001F600")), (std::vector<std::string>{"a", "\U0001F600"}));
  EXPECT_TRUE(text_characters("").empty());
}

TEST(Helpers, ElementTexts) {
  // A text is bare at the top level but quoted inside a list, and a whole float keeps its ".0".
  std::vector<XValue> elements = {XValue::string("a"), XValue::integer(1), XValue::number(2.0),
                                  x_value_list({XValue::string("b")})};
  EXPECT_EQ(element_texts(elements), (std::vector<std::string>{"a", "1", "2.0", "[\"b\"]"}));
}

TEST(Helpers, IntegerRange) {
  struct Row {
    std::int64_t start, end;
    std::vector<std::int64_t> values;
  };
  // The end is left out, and a start at or past the end gives an empty list.
  const Row rows[] = {{3, 3, {}}, {-2, 1, {-2, -1, 0}}, {5, 2, {}}, {0, 1, {0}}};
  for (const Row& row : rows) {
    std::vector<std::int64_t> got;
    for (const XValue& v : integer_range(row.start, row.end)) got.push_back(v.as_int());
    EXPECT_EQ(got, row.values) << row.start << ".." << row.end;
  }
}

TEST(Helpers, ObjectKeysAfterRemoval) {
  XValue obj = x_value_object({{"a", XValue::integer(1)}, {"b", XValue::integer(2)}, {"c", XValue::integer(3)}});
  // Removal is by position, and the entry handed back still has its key and value after it has
  // left the object.
  ObjectEntry removed = remove_object_entry(obj.as_object().entries(), 1);
  EXPECT_EQ(removed.key->text, "b");
  EXPECT_EQ(removed.value.as_int(), 2);
  auto keys = object_key_list(obj.as_object().entries());
  EXPECT_EQ(texts_of(keys), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(keys[0].string_obj(), obj.as_object().entries()[0].key.get());  // the key text is shared
}

TEST(Helpers, RemoveListElementKeepsOrder) {
  std::vector<XValue> list = {XValue::integer(1), XValue::integer(2), XValue::integer(3), XValue::integer(4)};
  EXPECT_EQ(remove_list_element(list, 1).as_int(), 2);
  // Positions refer to the list as it now stands: with 2 gone it is 1, 3, 4, so position 2 holds
  // 4.
  EXPECT_EQ(remove_list_element(list, 2).as_int(), 4);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].as_int(), 1);
  EXPECT_EQ(list[1].as_int(), 3);
}

TEST(Helpers, TypeSpecNames) {
  struct Row {
    TypeSpec type;
    std::string_view name;
  };
  // Built-in kinds are named in capitals, while a named type keeps its own spelling.
  const Row rows[] = {
      {TypeSpec::of(TypeKind::String), "STRING"}, {TypeSpec::of(TypeKind::Integer), "INTEGER"},
      {TypeSpec::of(TypeKind::Float), "FLOAT"},   {TypeSpec::of(TypeKind::Bool), "BOOL"},
      {TypeSpec::of(TypeKind::Index), "INDEX"},   {TypeSpec::of(TypeKind::Object), "OBJECT"},
      {TypeSpec::of(TypeKind::Vector), "VECTOR"}, {TypeSpec::of(TypeKind::Void), "VOID"},
      {TypeSpec::of(TypeKind::Any), "ANY"},       {TypeSpec::named("Enemy"), "Enemy"},
  };
  for (const Row& row : rows) EXPECT_EQ(type_spec_name(row.type), row.name);
}

}  // namespace
}  // namespace zub::x
