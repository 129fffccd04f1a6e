#pragma once
// Tokens of x source text. Kinds and keyword numbers are fixed codes: the
// parser compares by them, and the editor's colouring shares the table.

#include <cstdint>
#include <string>

namespace zub::x {

enum class TokenKind : std::uint8_t {
  Identifier,
  Keyword,
  IntegerNumber,
  FloatNumber,
  Text,
  LeftBracket,
  RightBracket,
  LeftParen,
  RightParen,
  LeftBrace,
  RightBrace,
  Comma,
  Colon,
  Dot,
  Plus,
  Minus,
  Star,
  Slash,
  Percent,
  EqualEqual,
  BangEqual,
  Less,
  Greater,
  LessEqual,
  GreaterEqual,
  Bang,
  AndAnd,
  OrOr,
  EndOfFile,
};

// The 37 reserved words, by number; String .. Any (28..36) are the types.
enum class Keyword : std::uint8_t {
  Create,
  New,
  Invoke,
  Instantiate,
  Ride,
  Take,
  Bring,
  Call,
  Public,
  Edit,
  Give,
  If,
  Else,
  Loop,
  Grab,
  In,
  Exit,
  Skip,
  Display,
  Wait,
  True,
  False,
  Null,
  And,
  Or,
  Not,
  This,
  Exist,
  String,
  Integer,
  Float,
  Bool,
  Index,
  Object,
  Void,
  Vector,
  Any,
};
inline constexpr int keyword_count = 37;

inline bool is_type_keyword(Keyword k) { return k >= Keyword::String; }

struct Token {
  TokenKind kind = TokenKind::EndOfFile;
  Keyword keyword = Keyword::Create;  // Keyword tokens
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  std::int64_t integer = 0;  // IntegerNumber
  double number = 0;         // FloatNumber
  std::string text;          // Identifier name, decoded Text contents

  bool is(TokenKind k) const { return kind == k; }
  bool is(Keyword k) const { return kind == TokenKind::Keyword && keyword == k; }

  // Kind and payload; the position is not compared.
  friend bool operator==(const Token& a, const Token& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case TokenKind::Identifier:
      case TokenKind::Text: return a.text == b.text;
      case TokenKind::Keyword: return a.keyword == b.keyword;
      case TokenKind::IntegerNumber: return a.integer == b.integer;
      case TokenKind::FloatNumber: return a.number == b.number;
      default: return true;
    }
  }
};

}  // namespace zub::x
