/*
 * Pins down what `tokenize`, `keyword_lookup`, `keyword_text` and `describe_token` give for fixed
 * inputs. The table tests feed one source text per row to `tokenize`: accepted texts are flattened
 * by `picture` and compared as one string, while rejected ones are checked for message, line and
 * column. The remaining tests look at single tokens or at the keyword table directly. No state is
 * shared between tests.
 */
#include "zub/x/lexer.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace zub::x {
namespace {

// A compact picture of a token list: kind payload @line:col, separated by "|".
std::string picture(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (!out.empty()) out += " | ";
    // Integers and floats are spelled out here because `describe_token` calls both "number";
    // without the kind word, `1.5e3` would print as 1500 just like an integer.
    switch (t.kind) {
      case TokenKind::Identifier: out += "id " + t.text; break;
      case TokenKind::Keyword: out += "kw " + std::string(keyword_text(t.keyword)); break;
      case TokenKind::IntegerNumber: out += fmt::format("int {}", t.integer); break;
      case TokenKind::FloatNumber: out += fmt::format("float {}", t.number); break;
      case TokenKind::Text: out += "text <" + t.text + ">"; break;
      default: out += describe_token(t); break;
    }
    out += fmt::format(" @{}:{}", t.line, t.column);
  }
  return out;
}

// Each expected list ends with the end-of-file token, so its position also checks how much of the
// source was consumed.
TEST(Lexer, TokensAndPositions) {
  struct Row {
    std::string_view source;
    std::string_view expected;
  };
  // Columns count characters, not bytes: in `é ж x² _1` the two-byte é moves ж only to column 3. A
  // string is placed at its opening quote, and a line break inside it still counts, which puts the
  // `x` after `lines"` at 2:8. An exponent needs digits, so `2e` splits into 2 and the name e. An
  // unknown escape such as `\q` keeps just the letter.
  const Row rows[] = {
      {"", "end of file @1:1"},
      {"a==b", "id a @1:1 | `==` @1:2 | id b @1:4 | end of file @1:5"},
      {"1_000 1.5e3 1e3 2e", "int 1000 @1:1 | float 1500 @1:7 | float 1000 @1:13 | int 2 @1:17 | id e @1:18 | "
                             "end of file @1:19"},
      {"1.x", "int 1 @1:1 | `.` @1:2 | id x @1:3 | end of file @1:4"},
      {".5", "`.` @1:1 | int 5 @1:2 | end of file @1:3"},
      {"0x10", "int 0 @1:1 | id x10 @1:2 | end of file @1:5"},
      {"1_", "int 1 @1:1 | end of file @1:3"},
      {"2.5E-1", "float 0.25 @1:1 | end of file @1:7"},
      {"9223372036854775807", "int 9223372036854775807 @1:1 | end of file @1:20"},
      {"Create create CREATE_X CREATE", "id Create @1:1 | id create @1:8 | id CREATE_X @1:15 | kw CREATE @1:24 | "
                                        "end of file @1:30"},
      {"a # note \"x\"\nb", "id a @1:1 | id b @2:1 | end of file @2:2"},
      {"\"a # b\"", "text <a # b> @1:1 | end of file @1:8"},
      {"'it\\'s \"ok\"'", "text <it's \"ok\"> @1:1 | end of file @1:13"},
      {"\"a\\tb\\\\\\q\"", "text <a\tb\\q> @1:1 | end of file @1:11"},
      {"\"two\nlines\" x", "text <two\nlines> @1:1 | id x @2:8 | end of file @2:9"},
      {"a\r\nb", "id a @1:1 | id b @2:1 | end of file @2:2"},
      {"a\r", "id a @1:1 | end of file @1:3"},
      {"\tx\n", "id x @1:2 | end of file @2:1"},
      {"é ж x² _1", "id é @1:1 | id ж @1:3 | id x² @1:5 | id _1 @1:8 | end of file @1:10"},
      {"\u00a0\u3000x", "id x @1:3 | end of file @1:4"},
      {"!= ! <= < >= > && || [](){},:.+-*/%",
       "`!=` @1:1 | `!` @1:4 | `<=` @1:6 | `<` @1:9 | `>=` @1:11 | `>` @1:14 | `&&` @1:16 | `||` @1:19 | "
       "`[` @1:22 | `]` @1:23 | `(` @1:24 | `)` @1:25 | `{` @1:26 | `}` @1:27 | `,` @1:28 | `:` @1:29 | "
       "`.` @1:30 | `+` @1:31 | `-` @1:32 | `*` @1:33 | `/` @1:34 | `%` @1:35 | end of file @1:36"},
      {"IF x AND NOT y", "kw IF @1:1 | id x @1:4 | kw AND @1:6 | kw NOT @1:10 | id y @1:14 | end of file @1:15"},
  };
  for (const Row& row : rows) {
    auto tokens = tokenize(row.source);
    // Must be an ASSERT, since the next line dereferences the result. The message calls `error()`
    // safely because gtest evaluates it only on failure.
    ASSERT_TRUE(tokens.has_value()) << row.source << ": " << tokens.error().message;
    EXPECT_EQ(picture(*tokens), row.expected) << row.source;
  }
}

// The same character is accepted later in a name, as the `x²` row above shows.
TEST(Lexer, SuperscriptDigitCannotStartAName) {
  auto tokens = tokenize("\u00b2");
  ASSERT_FALSE(tokens.has_value());
  EXPECT_EQ(tokens.error().message, "unexpected character '\u00b2'");
}

TEST(Lexer, Errors) {
  struct Row {
    std::string_view source;
    std::string_view message;
    std::uint32_t line, column;
  };
  // Errors point at the offending character, but an oversized integer or an unterminated string is
  // reported where it starts. 9223372036854775808 is one past the largest value accepted in the
  // table above.
  const Row rows[] = {
      {"a=b", "x assigns with ':' (e.g. `Score: Score + 1`); use '==' to compare", 1, 2},
      {"x: 1\n  y = 2", "x assigns with ':' (e.g. `Score: Score + 1`); use '==' to compare", 2, 5},
      {"a & b", "unexpected character '&'", 1, 3},
      {"a | b", "unexpected character '|'", 1, 3},
      {"x;", "unexpected character ';'", 1, 2},
      {"x \U0001F600", "unexpected character '\U0001F600'", 1, 3},
      {"é $", "unexpected character '$'", 1, 3},
      {"9223372036854775808", "integer too large", 1, 1},
      {"x 99999999999999999999", "integer too large", 1, 3},
      {"x \"never closed", "unterminated string", 1, 3},
      {"\n  'ends with \\", "unterminated string", 2, 3},
      {"a\xff", "the text is not valid UTF-8", 1, 2},
  };
  for (const Row& row : rows) {
    auto tokens = tokenize(row.source);
    ASSERT_FALSE(tokens.has_value()) << row.source;
    EXPECT_EQ(tokens.error().message, row.message) << row.source;
    EXPECT_EQ(tokens.error().line, row.line) << row.source;
    EXPECT_EQ(tokens.error().column, row.column) << row.source;
    // `tokenize` receives only the text, so it has no file name to report.
    EXPECT_TRUE(tokens.error().file.empty());
  }
}

// Unlike integers, floats beyond the range are no error: they become infinity or zero.
TEST(Lexer, FloatsOutOfRange) {
  auto big = tokenize("1e400 1e-400");
  ASSERT_TRUE(big.has_value());
  EXPECT_TRUE(std::isinf((*big)[0].number));
  EXPECT_EQ((*big)[1].number, 0.0);
}

TEST(Lexer, KeywordTable) {
  EXPECT_EQ(keyword_lookup("CREATE"), Keyword::Create);
  // These numbers fix the enumerators' values, so inserting or reordering keywords ahead of them
  // fails here.
  EXPECT_EQ(int(*keyword_lookup("ANY")), 36);
  EXPECT_EQ(int(*keyword_lookup("STRING")), 28);
  EXPECT_EQ(int(*keyword_lookup("VOID")), 34);
  EXPECT_EQ(int(*keyword_lookup("NULL")), 22);
  EXPECT_EQ(keyword_lookup("Create"), std::nullopt);
  // The round trip needs values running from 0 without gaps and a distinct text for each keyword.
  for (int k = 0; k < keyword_count; ++k) EXPECT_EQ(keyword_lookup(keyword_text(Keyword(k))), Keyword(k));
}

TEST(Lexer, DescribeToken) {
  // One token is reused throughout, so fields set earlier stay filled; the description must depend
  // on `kind` alone to choose which one to read.
  Token t;
  t.kind = TokenKind::FloatNumber;
  t.number = 2.0;
  EXPECT_EQ(describe_token(t), "number 2");
  t.number = 0.1;
  EXPECT_EQ(describe_token(t), "number 0.1");
  t.kind = TokenKind::IntegerNumber;
  t.integer = -5;
  EXPECT_EQ(describe_token(t), "number -5");
  t.kind = TokenKind::Text;
  t.text = "hidden";
  // The contents of a string are left out of its description.
  EXPECT_EQ(describe_token(t), "string");
  t.kind = TokenKind::Identifier;
  t.text = "Speed";
  EXPECT_EQ(describe_token(t), "name `Speed`");
  t.kind = TokenKind::Keyword;
  t.keyword = Keyword::Else;
  EXPECT_EQ(describe_token(t), "`ELSE`");
  t.kind = TokenKind::RightBracket;
  EXPECT_EQ(describe_token(t), "`]`");
  t.kind = TokenKind::EndOfFile;
  EXPECT_EQ(describe_token(t), "end of file");
}

TEST(Lexer, TokensCompareByKindAndPayload) {
  // Indexes 0 to 4 are x, 1, x, 2.0 and 2; the end-of-file token follows.
  auto a = tokenize("x 1 x 2.0 2");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ((*a)[0], (*a)[2]);  // same name, different positions
  EXPECT_FALSE((*a)[1] == (*a)[4]);
  EXPECT_FALSE((*a)[3] == (*a)[4]);  // float 2 is not integer 2
}

}  // namespace
}  // namespace zub::x
