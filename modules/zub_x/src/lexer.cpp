/*
 * Turns UTF-8 source text into a flat list of tokens, and holds the keyword helpers that word
 * lexer and parser messages. tokenize first decodes the whole text to code points, so one index
 * step is one character, and then Lexer::run picks a reader by the character it stands on. Each
 * reader notes line and column before it consumes anything, appends one token, or fails with that
 * starting position. Spaces, newlines and `#` comments leave no token; a later stage can tell
 * lines apart only by the line number in each token. The list ends with an EndOfFile token.
 */
#include "zub/x/lexer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <unicode/uchar.h>

namespace zub::x {

namespace {

// The position in this table is the numeric value of the Keyword: keyword_lookup casts the index
// to Keyword and keyword_text indexes with it. A new word must stand at the same place here as in
// the enum, or two keywords swap meaning.
constexpr std::array<std::string_view, keyword_count> keyword_words = {
    "CREATE", "NEW",    "INVOKE", "INSTANTIATE", "RIDE",  "TAKE",    "BRING",  "CALL",  "PUBLIC", "EDIT",
    "GIVE",   "IF",     "ELSE",   "LOOP",        "GRAB",  "IN",      "EXIT",   "SKIP",  "DISPLAY", "WAIT",
    "TRUE",   "FALSE",  "NULL",   "AND",         "OR",    "NOT",     "THIS",   "EXIST", "STRING", "INTEGER",
    "FLOAT",  "BOOL",   "INDEX",  "OBJECT",      "VOID",  "VECTOR",  "ANY",
};

// Indexed by the value of TokenKind, so the order has to follow that enum. The empty entries
// belong to kinds with no fixed spelling, which describe_token words in cases of its own before it
// gets to this table.
constexpr std::array<std::string_view, 29> kind_symbols = {
    "", "", "", "", "", "[", "]", "(", ")", "{", "}", ",", ":", ".", "+", "-", "*", "/", "%",
    "==", "!=", "<", ">", "<=", ">=", "!", "&&", "||", "",
};

// Appends the shortest encoding of `c`: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9. It
// does not check `c`; the code points passed here come out of decode_utf8, which has already
// refused surrogates and values above 0x10FFFF.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Decodes UTF-8 to code points; on a malformed sequence returns the index of
// its first code point (the count decoded so far) in `bad`.
bool decode_utf8(std::string_view s, std::vector<char32_t>& out, std::size_t& bad) {
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // Number of continuation bytes that follow the lead byte. 0x80 to 0xBF cannot lead, 0xC0 and
    // 0xC1 could only spell ASCII in two bytes, and above 0xF4 the value would exceed 0x10FFFF, so
    // these give -1.
    int extra = b >= 0xF0 ? (b <= 0xF4 ? 3 : -1) : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : -1;
    if (extra < 0) {
      bad = out.size();
      return false;
    }
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      // Past the end the byte reads as 0, which is no continuation byte, so a sequence cut off by
      // the end of the text counts as malformed.
      unsigned char n = i + k < s.size() ? s[i + k] : 0;
      if ((n & 0xC0) != 0x80) {
        bad = out.size();
        return false;
      }
      c = (c << 6) | (n & 0x3F);
    }
    // Smallest value that needs this many extra bytes; anything lower is an overlong spelling. E0
    // 80 AF decodes to 0x2F, below 0x800, and is refused instead of becoming a second way to write
    // `/`.
    static constexpr char32_t min_for[] = {0, 0x80, 0x800, 0x10000};
    if (c < min_for[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      bad = out.size();
      return false;
    }
    out.push_back(c);
    i += extra + 1;
  }
  return true;
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Setting bit 0x20 folds upper case onto lower case, so one range test covers both.
bool is_ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// ASCII is answered directly; the Unicode database only for the rest.
bool is_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
}

bool starts_name(char32_t c) {
  if (c < 0x80) return c == '_' || is_ascii_letter(c);
  return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
}

// Digits and other number characters may continue a name but not begin one: `x²` is one name,
// while `²` alone ends up in symbol() as an unexpected character.
bool continues_name(char32_t c) {
  if (c < 0x80) return c == '_' || is_ascii_letter(c) || is_digit(c);
  if (starts_name(c)) return true;
  auto t = u_charType(UChar32(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// Decimal magnitude of a float literal's digits, to decide which way an
// out-of-range conversion went: positive means too large.
int decimal_magnitude(std::string_view digits) {
  std::size_t e = digits.find_first_of("eE");
  std::string_view mantissa = digits.substr(0, e);
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view ex = digits.substr(e + 1);
    bool neg = !ex.empty() && ex[0] == '-';
    if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.remove_prefix(1);
    // The cap keeps a very long exponent from overflowing while its digits are added up.
    for (char c : ex) exponent = std::min(exponent * 10 + (c - '0'), 100000L);
    if (neg) exponent = -exponent;
  }
  std::size_t dot = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, dot);
  std::size_t first = whole.find_first_not_of('0');
  // Digits before the point, without leading zeros, plus the exponent: `1e400` gives 1 + 400 =
  // 401, so too large. With no such digit the zeros after the point count downwards: `0.001e-400`
  // gives -2 - 400 = -402, so too small.
  if (first != std::string_view::npos) return int(long(whole.size() - first) + exponent);
  std::string_view frac = dot == std::string_view::npos ? std::string_view{} : mantissa.substr(dot + 1);
  std::size_t nz = frac.find_first_not_of('0');
  if (nz == std::string_view::npos) return -1;
  return int(-long(nz) + exponent);
}

// One pass over the decoded text. run() hands over out_ by move, so an instance serves for a
// single call.
class Lexer {
 public:
  explicit Lexer(std::vector<char32_t> chars) : c_(std::move(chars)) {}

  XResult<std::vector<Token>> run() {
    out_.reserve(c_.size() / 4 + 16);
    while (i_ < c_.size()) {
      char32_t c = c_[i_];
      if (is_space(c)) {
        advance();
      } else if (c == '#') {
        while (i_ < c_.size() && c_[i_] != '\n') advance();
      } else if (is_digit(c)) {
        if (auto r = number(); !r) return std::unexpected(r.error());
      } else if (starts_name(c)) {
        word();
      } else if (c == '"' || c == '\'') {
        if (auto r = string(); !r) return std::unexpected(r.error());
      } else {
        if (auto r = symbol(); !r) return std::unexpected(r.error());
      }
    }
    Token end;
    end.kind = TokenKind::EndOfFile;
    end.line = line_;
    end.column = column_;
    out_.push_back(std::move(end));
    return std::move(out_);
  }

 private:
  char32_t peek(std::size_t ahead = 0) const { return i_ + ahead < c_.size() ? c_[i_ + ahead] : 0; }
  bool has(std::size_t ahead) const { return i_ + ahead < c_.size(); }

  // The one place where i_ moves, which keeps line_ and column_ in step with it. Columns count
  // code points, not bytes. The caller makes sure that a character is left.
  void advance() {
    if (c_[i_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++i_;
  }

  Token start(TokenKind kind) const {
    Token t;
    t.kind = kind;
    t.line = line_;
    t.column = column_;
    return t;
  }

  // Keywords match only in exact upper case; `If` stays an Identifier. A Keyword token carries no
  // text, so its spelling has to come back from keyword_text.
  void word() {
    Token t = start(TokenKind::Identifier);
    std::string text;
    while (i_ < c_.size() && continues_name(c_[i_])) {
      append_utf8(text, c_[i_]);
      advance();
    }
    if (auto k = keyword_lookup(text)) {
      t.kind = TokenKind::Keyword;
      t.keyword = *k;
    } else {
      t.text = std::move(text);
    }
    out_.push_back(std::move(t));
  }

  XResult<void> number() {
    Token t = start(TokenKind::IntegerNumber);
    std::string digits;
    bool is_float = false;
    // Underscores are dropped here, so `1_000` reads as 1000; the loops for the fraction and the
    // exponent take digits only.
    while (has(0) && (is_digit(peek()) || peek() == '_')) {
      if (peek() != '_') digits += char(peek());
      advance();
    }
    // The point belongs to the number only if a digit follows. In `3.Name` the number ends at 3
    // and the point becomes a Dot token.
    if (peek() == '.' && has(1) && is_digit(peek(1))) {
      is_float = true;
      digits += '.';
      advance();
      while (has(0) && is_digit(peek())) {
        digits += char(peek());
        advance();
      }
    }
    if (peek() == 'e' || peek() == 'E') {
      std::size_t sign = (peek(1) == '+' || peek(1) == '-') ? 1 : 0;
      // The `e` is consumed only once a digit is known to follow it, possibly after a sign. `2e5`
      // is a float, whereas `2em` gives the integer 2 and then the name `em`.
      if (has(1 + sign) && is_digit(peek(1 + sign))) {
        is_float = true;
        digits += 'e';
        advance();
        if (sign) {
          digits += char(peek());
          advance();
        }
        while (has(0) && is_digit(peek())) {
          digits += char(peek());
          advance();
        }
      }
    }
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    if (is_float) {
      t.kind = TokenKind::FloatNumber;
      // from_chars leaves the value untouched when it is out of range, and its error code does not
      // tell too large from too small. The digits decide: infinity for the one, 0.0 for the other.
      auto [p, ec] = std::from_chars(first, last, t.number);
      if (ec == std::errc::result_out_of_range)
        t.number = decimal_magnitude(digits) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else {
      auto [p, ec] = std::from_chars(first, last, t.integer);
      if (ec != std::errc()) return x_fail("integer too large", t.line, t.column);
    }
    out_.push_back(std::move(t));
    return {};
  }

  // Either quote character opens a string and only the same one closes it, so the other may stand
  // inside unescaped. Newlines are allowed in the text. The errors point at the opening quote, as
  // the end of the file says little about where the mistake is.
  XResult<void> string() {
    Token t = start(TokenKind::Text);
    char32_t quote = peek();
    advance();
    std::string text;
    for (;;) {
      if (!has(0)) return x_fail("unterminated string", t.line, t.column);
      char32_t c = peek();
      if (c == quote) {
        advance();
        break;
      }
      if (c == '\\') {
        if (!has(1)) return x_fail("unterminated string", t.line, t.column);
        advance();
        c = peek();
        // An escaped character without a case of its own stands for itself, which is how `\"`,
        // `\'` and `\\` work.
        switch (c) {
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case '0': c = 0; break;
          default: break;
        }
        if (c == 0)
          text += '\0';
        else
          append_utf8(text, c);
        advance();
        continue;
      }
      append_utf8(text, c);
      advance();
    }
    t.text = std::move(text);
    out_.push_back(std::move(t));
    return {};
  }

  XResult<void> symbol() {
    // The kind is a placeholder until emit sets it; what counts here is the position, taken before
    // advance() moves on.
    Token t = start(TokenKind::EndOfFile);
    char32_t c = peek();
    char32_t n = peek(1);
    bool two = has(1);
    auto emit = [&](TokenKind k, int length) {
      t.kind = k;
      for (int j = 0; j < length; ++j) advance();
      out_.push_back(std::move(t));
      return XResult<void>{};
    };
    switch (c) {
      case '!': return two && n == '=' ? emit(TokenKind::BangEqual, 2) : emit(TokenKind::Bang, 1);
      case '<': return two && n == '=' ? emit(TokenKind::LessEqual, 2) : emit(TokenKind::Less, 1);
      case '>': return two && n == '=' ? emit(TokenKind::GreaterEqual, 2) : emit(TokenKind::Greater, 1);
      case '=':
        if (two && n == '=') return emit(TokenKind::EqualEqual, 2);
        return x_fail("x assigns with ':' (e.g. `Score: Score + 1`); use '==' to compare", t.line, t.column);
      // A single `&` or `|` is no operator and leaves the switch for the unexpected character
      // error.
      case '&':
        if (two && n == '&') return emit(TokenKind::AndAnd, 2);
        break;
      case '|':
        if (two && n == '|') return emit(TokenKind::OrOr, 2);
        break;
      case '[': return emit(TokenKind::LeftBracket, 1);
      case ']': return emit(TokenKind::RightBracket, 1);
      case '(': return emit(TokenKind::LeftParen, 1);
      case ')': return emit(TokenKind::RightParen, 1);
      case '{': return emit(TokenKind::LeftBrace, 1);
      case '}': return emit(TokenKind::RightBrace, 1);
      case ',': return emit(TokenKind::Comma, 1);
      case ':': return emit(TokenKind::Colon, 1);
      case '.': return emit(TokenKind::Dot, 1);
      case '+': return emit(TokenKind::Plus, 1);
      case '-': return emit(TokenKind::Minus, 1);
      case '*': return emit(TokenKind::Star, 1);
      case '/': return emit(TokenKind::Slash, 1);
      case '%': return emit(TokenKind::Percent, 1);
      default: break;
    }
    std::string shown;
    append_utf8(shown, c);
    return x_fail(fmt::format("unexpected character '{}'", shown), t.line, t.column);
  }

  std::vector<char32_t> c_;
  std::size_t i_ = 0;
  std::uint32_t line_ = 1;
  std::uint32_t column_ = 1;
  std::vector<Token> out_;
};

}  // namespace

XResult<std::vector<Token>> tokenize(std::string_view source) {
  std::vector<char32_t> chars;
  std::size_t bad = 0;
  if (!decode_utf8(source, chars, bad)) {
    // Report the position of the first broken byte sequence.
    std::uint32_t line = 1, column = 1;
    // On failure `chars` holds just what was decoded before the broken sequence, so walking it
    // gives the line and column of that sequence.
    for (std::size_t k = 0; k < bad; ++k) {
      if (chars[k] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return x_fail("the text is not valid UTF-8", line, column);
  }
  return Lexer(std::move(chars)).run();
}

std::optional<Keyword> keyword_lookup(std::string_view word) {
  // Every keyword is 2 to 11 upper-case ASCII letters; most names are not.
  if (word.size() < 2 || word.size() > 11) return std::nullopt;
  for (char c : word)
    if (c < 'A' || c > 'Z') return std::nullopt;
  for (int k = 0; k < keyword_count; ++k)
    if (keyword_words[k] == word) return Keyword(k);
  return std::nullopt;
}

std::string_view keyword_text(Keyword k) { return keyword_words[std::size_t(k)]; }

// Finds the keyword a name would be in upper case: `Loop` gives LOOP. A word that has no
// lower-case ASCII letter gives nothing, since its case is not what is wrong with it.
std::optional<Keyword> miscased_keyword(std::string_view word) {
  std::string upper(word);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  if (upper == word) return std::nullopt;
  return keyword_lookup(upper);
}

std::string keyword_case_hint(std::string_view word, std::uint32_t line) {
  auto k = miscased_keyword(word);
  if (!k) return {};
  if (line) return fmt::format(" (keywords are upper case: did you mean `{}` on line {}?)", keyword_text(*k), line);
  return fmt::format(" (keywords are upper case: did you mean `{}`?)", keyword_text(*k));
}

std::string describe_token(const Token& t) {
  switch (t.kind) {
    case TokenKind::Identifier: return fmt::format("name `{}`", t.text);
    case TokenKind::Keyword: return fmt::format("`{}`", keyword_text(t.keyword));
    case TokenKind::IntegerNumber: return fmt::format("number {}", t.integer);
    case TokenKind::FloatNumber: return fmt::format("number {}", t.number);
    case TokenKind::Text: return "string";
    case TokenKind::EndOfFile: return "end of file";
    default: return fmt::format("`{}`", kind_symbols[std::size_t(t.kind)]);
  }
}

}  // namespace zub::x
