#include "zub/resource/toml_parse.hpp"
#include "zub/resource/toml_text.hpp"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace zub::resource {
namespace {

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) s += static_cast<char>(c);
  else if (c < 0x800) s += static_cast<char>(0xC0 | (c >> 6)), s += static_cast<char>(0x80 | (c & 0x3F));
  else
    s += static_cast<char>(0xE0 | (c >> 12)), s += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
        s += static_cast<char>(0x80 | (c & 0x3F));
  return s;
}

struct Failure {
  std::string message;
  toml::source_position at;
};

Failure failure_of(std::string_view text) {
  try {
    (void)parse_toml(text);
  } catch (const toml::parse_error& e) {
    return {std::string(e.description()), e.source().begin};
  }
  ADD_FAILURE() << "parsed: " << text;
  return {};
}

// U+00E9, U+3001 and U+FCBF stand for the three ranges where toml++ cannot tell white space.
TEST(ParseToml, CharactersToml3CannotTestReadAsWrittenInStringsAndComments) {
  const struct {
    std::string_view text;
    std::string_view key;
    std::string_view value;
  } cases[] = {
      {"a = \"é、ﲿ\"", "a", "é、ﲿ"},
      {"a = 'é、ﲿ'", "a", "é、ﲿ"},
      {"a = \"\"\"é\n、ﲿ\"\"\"", "a", "é\n、ﲿ"},
      {"a = '''é\n、ﲿ'''", "a", "é\n、ﲿ"},
      {"a = \"\"\"x \\\n   é\"\"\"", "a", "x é"},
      {"a = \"\"\"\"é\"\"\"\"\"", "a", "\"é\"\""},
      {"# é、ﲿ\na = \"b\" # ﲿ", "a", "b"},
      {"\"é\" = \"\"\"\\u00e9é\"\"\"", "é", "éé"},
      {"[\"é\"]\na = 'x'", "é", ""},
      {"\xEF\xBB\xBF" "a = \"\"\"é\"\"\"", "a", "é"},
      {"a = ['x', \"é\", 'é']", "a", ""},
      {"a = [\n  1,\n  'é', # ﲿ\n]", "a", ""},
      {"a = {b = 'é', c = [{d = 'é'}]}", "a", ""},
      {"a='é'", "a", "é"},
      {"x.'é' = 'é'", "x", ""},
      {"a = 1 # c\n'é' = 'é'", "é", "é"},
      {"[[t]]\n'é' = 1\n['u'.\"é\"]", "t", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    toml::table doc;
    ASSERT_NO_THROW(doc = parse_toml(c.text));
    const toml::node* v = doc.get(c.key);
    ASSERT_NE(v, nullptr);
    if (!c.value.empty()) {
      EXPECT_EQ(v->value_or(std::string{}), c.value);
    }
  }
}

TEST(ParseToml, NonAsciiOutsideStringsIsRefusedWhereItStandsNamingTheCharacter) {
  const struct {
    std::string_view text;
    std::string_view message;
    std::uint32_t line, column;
  } cases[] = {
      {"é = 1", "saw 'é'", 1, 1},
      {"a = 1\nb = 1é", "saw 'é'", 2, 6},
      {"a = [1, ﲿ]", "unexpected character 'ﲿ'", 1, 9},
      {"[a.、]", "saw '、'", 1, 4},
      {"中 = 1", "saw '中'", 1, 1},
      {"a = \"\"\"x\\é\"\"\"", "unknown escape sequence '\\é'", 1, 10},
      // toml++ scans a bare value up to a terminator, quotes and all, and stops at a quote
      // after a value or a bare key
      {"a = 1\"é\"", "saw '\"'", 1, 6},
      {"a = [1'é']", "saw '''", 1, 7},
      {"a = 1.'é'", "saw '''", 1, 7},
      {"a = 1979-05-27 'é'", "saw '''", 1, 16},
      // a date, a space and a digit may start a time: toml++ scans on past the line end
      // and the quote (a test of 'ﺿ' there is undefined behaviour, which sanitizer runs see)
      {"a = 1979-05-27 5\n\"ﺿ\"", "could not determine value type", 1, 5},
      // what counts as a date there is toml++'s rule: '_' is left out, and letters it gives
      // no trait may stand anywhere
      {"a = 1b79-05-27 5\n\"ﺿ\"", "could not determine value type", 1, 5},
      {"a = 1979-05-2e 5\n\"ﺿ\"", "could not determine value type", 1, 5},
      {"a = 19_79-05-27 5\n\"ﺿ\"", "could not determine value type", 1, 5},
      {"a = 1979-05-2_7_ 5\n\"ﺿ\"", "could not determine value type", 1, 5},
      {"[s]\nn = 1b79-05-27 5\n[s.\"ﺿ\"]\n27\n", "could not determine value type", 2, 5},
      {"a = 1e79-05-27 5\n\"ﺿ\"", "expected exponent digit", 1, 9},
      {"a = 0b79-05-27 5\n\"ﺿ\"", "expected digit", 1, 7},
      {"a 'é' = 1", "saw '''", 1, 3},
      // the first error stays the one reported
      {"a = = 1\né = 1", "", 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Failure f = failure_of(c.text);
    EXPECT_NE(f.message.find(c.message), std::string::npos) << f.message;
    EXPECT_EQ(f.message.find("\\u0001"), std::string::npos) << f.message;
    EXPECT_EQ(f.at.line, c.line);
    EXPECT_EQ(f.at.column, c.column);
  }
}

TEST(ParseToml, ErrorsAfterEscapedCharactersKeepTheirColumns) {
  // 中 is not escaped, so toml++ reads that text as it stands: both must agree.
  for (const std::string_view tail : {" x", "\nb = \"\"\"é\"\"\" é", ", b = 1 = 2"}) {
    std::string escaped = fmt::format("a = {{ q = \"\"\"éé\"\"\"{}", tail);
    std::string plain = escaped;
    for (std::size_t at; (at = plain.find("é")) != std::string::npos;) plain.replace(at, 2, "中");
    SCOPED_TRACE(escaped);
    const Failure ours = failure_of(escaped);
    toml::source_position theirs{};
    try {
      (void)toml::parse(plain);
    } catch (const toml::parse_error& e) {
      theirs = e.source().begin;
    }
    EXPECT_EQ(ours.at.line, theirs.line);
    EXPECT_EQ(ours.at.column, theirs.column);
  }
}

// Every code point of toml++'s three undefined blocks and around them, where it may ask
// whether it is white space: the answer is a value or toml++'s own error, never its undefined
// branch (the sanitizer build checks that); where that branch stood, the character is no white
// space.
TEST(ParseToml, EveryCharacterNearTheGapsWhereWhitespaceMayStand) {
  std::vector<char32_t> around;
  for (const auto& [from, to] : {std::pair{0x80, 0x4FF}, {0x2C00, 0x30FF}, {0xFB00, 0xFFFF}})
    for (char32_t c = from; c <= static_cast<char32_t>(to); ++c) around.push_back(c);
  for (const char32_t c : around) {
    const std::string ch = utf8(c);
    for (const std::string& text : {ch + " = 1", "a = 1" + ch, "[a" + ch + "]", "a = [" + ch + "]"})
      EXPECT_THROW((void)parse_toml(text), toml::parse_error) << fmt::format("U+{:04X} in {}", (unsigned)c, text);
    for (const std::string& text : {"a = \"\"\"x\\" + ch + "\"\"\"", "a = \"\"\"x\\\n" + ch + "\"\"\""}) {
      try {
        (void)parse_toml(text);
      } catch (const toml::parse_error&) {
      }
    }
    const bool gap = (c >= 0xA1 && c <= 0x499) || (c >= 0x2C5E && c <= 0x3057 && c != 0x3000) || (c >= 0xFB26 && c <= 0xFEFE);
    if (gap) {
      toml::table doc = parse_toml("a = \"\"\"x\\\n " + ch + "y\"\"\"");
      ASSERT_EQ(doc["a"].value_or(std::string{}), "x" + ch + "y") << fmt::format("U+{:04X}", (unsigned)c);
    }
  }
}

TEST(ParseToml, BrokenUtf8IsToml3sOwnError) {
  for (const std::string_view text : {"a = \"\xC3\"", "\xC3 = 1", "a = \"\"\"\xED\xA0\x80\"\"\"", "# \xE0\x80\x80"}) {
    SCOPED_TRACE(text);
    std::string ours, theirs;
    try { (void)parse_toml(text); } catch (const toml::parse_error& e) { ours = e.description(); }
    try { (void)toml::parse(text); } catch (const toml::parse_error& e) { theirs = e.description(); }
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, theirs);
  }
}

// What the engine writes reads back, whatever its keys: toml++ would write these bare,
// where no reader takes them so (non-ASCII letters are refused above).
TEST(ParseToml, WrittenKeysThatCannotStandBareReadBack) {
  const std::string keys[] = {"caf\u00e9", "a\uFEFFb", "a'b", "line\nbreak", "tab\tkey", "\u4e2d", "a b"};
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    toml::table document;
    document.insert(key, toml::table{{key, 1}, {"plain", "caf\u00e9 \"x\""}});
    document.insert("k", toml::table{{key, toml::array{1, toml::table{{key, 2}}}}});
    document.insert("zq0", 3);  // a plain key that looks like a stand-in
    toml::array pages;
    pages.push_back(toml::table{{key, true}});
    document.insert("pages", std::move(pages));
    const std::string text = toml_document_text(document);
    toml::table again;
    ASSERT_NO_THROW(again = parse_toml(text)) << text;
    EXPECT_EQ(again, document) << text;
    EXPECT_EQ(toml_document_text(again), text);
  }
}

}  // namespace
}  // namespace zub::resource
