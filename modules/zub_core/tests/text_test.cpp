// UTF-8 decoding, lossy conversion and white space, held against ICU's own
// rules (U8_NEXT replaces maximal subparts since ICU 60; u_isUWhiteSpace).
#include "zub/core/text.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <random>

using namespace zub;

namespace {

#define R "\xEF\xBF\xBD"

// ICU's reading of the same bytes: one U+FFFD per ill-formed sequence it steps over.
std::string icu_lossy(std::string_view s) {
  std::string out;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t len = int32_t(s.size());
  for (int32_t i = 0; i < len;) {
    int32_t at = i;
    UChar32 c;
    U8_NEXT(p, i, len, c);
    if (c < 0)
      out += R;
    else
      out.append(s.substr(size_t(at), size_t(i - at)));
  }
  return out;
}

TEST(Utf8Test, LossyReplacesEachMaximalSubpart) {
  struct Row {
    const char* name;
    std::string_view in, out;
  };
  const Row rows[] = {
      {"empty", "", ""},
      {"ascii", "abc", "abc"},
      {"valid of every length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"stray continuation bytes", "\x80\xBF", R R},
      {"bytes that never start", "\xC0\xC1\xF5\xFF", R R R R},
      {"overlong two bytes", "\xC0\xAF", R R},
      {"overlong three bytes", "\xE0\x80\xAF", R R R},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", R R R R},
      {"surrogate", "\xED\xA0\x80", R R R},
      {"past U+10FFFF", "\xF4\x90\x80\x80", R R R R},
      {"cut off three bytes", "a\xE2\x82" "b", "a" R "b"},
      {"cut off four bytes at the end", "\xF0\x9F\x98", R},
      {"cut off by a new start", "\xE2\x82\xC3\xA9", R "\xC3\xA9"},
      // Long ASCII runs are skipped a word at a time: what ends them is still decoded.
      {"after a long ASCII run", "abcdefghijklmnop\xC3\xA9qrstuvwxyz0123456\xF0\x9F\x98", "abcdefghijklmnop\xC3\xA9qrstuvwxyz0123456" R},
      {"stray byte inside a word", "abcdefghij\x80klmnopqrstuvwxyz", "abcdefghij" R "klmnopqrstuvwxyz"},
      {"standard's example", "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
       "a" R R R "b" R "c" R R "d"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(utf8_lossy(r.in), r.out) << r.name;
    EXPECT_EQ(icu_lossy(r.in), r.out) << r.name;
    EXPECT_EQ(is_valid_utf8(r.in), r.in == r.out) << r.name;
  }
}

TEST(Utf8Test, DecodingAgreesWithIcuOnRandomBytes) {
  std::mt19937 rng(7);
  // Bytes drawn mostly from the lead and continuation ranges, where the edge cases are.
  const unsigned char pool[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
                                0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  for (int n = 0; n < 20000; ++n) {
    std::string s(rng() % 7, '\0');
    for (char& c : s) c = char(pool[rng() % sizeof(pool)]);
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    for (size_t i = 0; i < s.size();) {
      int32_t next = int32_t(i);
      UChar32 c;
      U8_NEXT(p, next, int32_t(s.size()), c);
      Utf8Char ours = decode_utf8(s, i);
      ASSERT_EQ(ours.code, c < 0 ? -1 : c) << testing::PrintToString(s) << " at " << i;
      ASSERT_EQ(ours.size, size_t(next) - i) << testing::PrintToString(s) << " at " << i;
      i += ours.size;
    }
  }
}

TEST(WhiteSpaceTest, IsTheUnicodeProperty) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    ASSERT_EQ(is_white_space(c), bool(u_isUWhiteSpace(UChar32(c)))) << std::hex << uint32_t(c);
}

TEST(WhiteSpaceTest, Trim) {
  struct Row {
    std::string_view in, out;
  };
  const Row rows[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  a b  ", "a b"},
      {"\xC2\xA0x\xE2\x80\xA8", "x"},            // no-break space, line separator
      {"\xE3\x80\x80" "a\xE3\x80\x80", "a"},     // ideographic space
      {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},  // zero-width space is not White_Space
      {" \xFF ", "\xFF"},                        // a bad byte stops the trim
      {" \xE2\x80", "\xE2\x80"},
      {"a\x80\x80 ", "a\x80\x80"},
  };
  for (const Row& r : rows) EXPECT_EQ(trim_white_space(r.in), r.out) << testing::PrintToString(r.in);
}

}  // namespace

namespace zub {
namespace {

TEST(ShownAsDataTest, NoLineOrMarkOfTheTextPassesForTheMessagesOwn) {
  struct Row {
    std::string_view text;
    std::size_t limit;
    std::string_view shown;
  };
  const Row rows[] = {
      {"made-up", 64, "made-up"},
      {"k\nKey SHA-256: 00\r\nPublisher: zub", 64, "k\\nKey SHA-256: 00\\r\\nPublisher: zub"},
      {"a\tb\x1b[2Jc\x7f", 64, "a\\tb\\x1B[2Jc\\x7F"},
      {"back\\slash", 64, "back\\\\slash"},
      {"line\u2028sep\u2029", 64, "line\\u{2028}sep\\u{2029}"},
      {"evil\u202Etxt.exe", 64, "evil\\u{202E}txt.exe"},
      {"\xC2\x85next", 64, "\\u{85}next"},
      {"bad\xFF", 64, "bad\\xFF"},
      {"a\xE9" "b\xE2\x82", 64, "a\\xE9b\\xE2\\x82"},  // the cut-off start keeps each of its bytes
      {"abcdef", 3, "abc\u2026"},
      {"\u00e9\u00e9\u00e9", 2, "\u00e9\u00e9\u2026"},
      {"abc", 3, "abc"},
      {"", 3, ""},
  };
  for (const Row& row : rows) EXPECT_EQ(shown_as_data(row.text, row.limit), row.shown) << row.text;
}

}  // namespace
}  // namespace zub
