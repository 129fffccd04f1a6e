#include "zub/resource/toml_parse.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zub/core/ascii_prefix.hpp"

static_assert(TOML_EXCEPTIONS, "parse_toml reports errors as toml::parse_error");

namespace zub::resource {
namespace {

// Where toml++'s test of white space is undefined: three blocks of its table (1018 code points
// each from U+00A0) whose only white space, U+00A0, U+3000 and U+FEFF, it answers first.
bool in_whitespace_gap(char32_t c) {
  return (c >= 0xA1 && c <= 0x499) || (c >= 0x2C5E && c <= 0x3057 && c != 0x3000) || (c >= 0xFB26 && c <= 0xFEFE);
}

struct Decoded {
  char32_t code = 0;
  std::size_t length = 1;  // 1 and no code point for a byte that starts no valid sequence
  bool valid = false;
};

// Strict UTF-8, as toml++'s reader decodes it: a byte it would refuse stays one opaque byte,
// and toml++ stops on it before asking anything of it.
Decoded decode(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t n = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) n = 2, c = lead & 0x1F, least = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3, c = lead & 0x0F, least = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4, c = lead & 0x07, least = 0x10000;
  else return {};
  if (i + n > s.size()) return {};
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return {};
    c = (c << 6) | (b(k) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, n, true};
}

struct Escape {
  std::uint32_t line;
  std::uint32_t column;  // of the character in the original text
};

struct Guarded {
  std::string text;                  // empty unless something changed
  std::vector<Escape> escapes;       // in text order
  std::optional<toml::source_position> cut;  // where the marker stands, in original positions
  std::string cut_character;         // the original character there
};

constexpr char marker = '\x01';

Guarded guard(std::string_view in) {
  enum class State { outside, comment, basic, multi_basic, literal, multi_literal };
  State state = State::outside;
  Guarded g;
  std::size_t copied = 0;  // bytes of `in` already in g.text
  std::uint32_t line = 1, column = 1;
  bool escaped = false;  // the previous character of a basic string was an escaping backslash
  std::size_t i = 0;
  if (in.starts_with("\xEF\xBB\xBF")) i = 3;  // toml++ skips a leading byte-order mark
  const auto run_of = [&](char q) {
    std::size_t n = 0;
    while (i + n < in.size() && in[i + n] == q) ++n;
    return n;
  };
  const auto flush = [&](std::size_t to) {
    g.text.append(in.substr(copied, to - copied));
    copied = to;
  };
  // The text up to the character at `at`, then the marker in its place.
  const auto cut_at = [&](std::size_t at, std::size_t length) {
    flush(at);
    g.text += marker;
    g.cut = toml::source_position{line, column};
    g.cut_character = std::string(in.substr(at, length));
    return std::move(g);
  };
  // A quote opens a string only where toml++ reads one: a bare value (number, date, boolean)
  // is scanned up to a terminator, quotes and all, and after a value or a bare key toml++
  // stops at a quote. Elsewhere the quote is an ordinary character outside strings.
  std::string open;          // 'A' array, 'T' inline table, 'H' table header
  bool value_next = false;   // after '=', or '[' or ',' in an array
  bool after_value = false;  // after a value or a bare key
  bool value_run = false;    // inside a bare value
  std::size_t value_start = 0;
  int forced = 0;            // characters toml++ takes into the value whatever they are
  // toml++ may take a bare value followed by a space and a digit as a date and time: when the
  // value, its '_' left out, is ten characters with minus signs 5th and 8th, begins with a
  // digit, and its only traits are digits and minus signs (letters it gives no trait, such as
  // the 'b' of "1b79-05-27", may stand anywhere). It then takes the space, the digit and the
  // character after them, line end or quote alike, and scans on to the next terminator.
  const auto date_goes_on = [&] {
    if (in[i] != ' ' || i + 1 >= in.size() || in[i + 1] < '0' || in[i + 1] > '9') return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    char chars[10];
    std::size_t n = 0;
    bool digits = false, minus = false, other = false;
    const bool begins_zero = in[value_start] == '0';
    for (std::size_t k = value_start; k < i; ++k) {
      const char c = in[k];
      if (c == '_') continue;
      if (n == 10) return false;
      chars[n++] = c;
      const char lower = static_cast<char>(c | 32);
      if (digit(c)) digits = true;
      else if (c == '-') minus = true;
      else if (c == '+' || c == '.' || c == ':') other = true;
      else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        // The letters toml++ counts: t and z always; b, o and x as "0b", "0o", "0x"; e as an
        // exponent before any sign; p only after an x, which itself already counts.
        if (lower == 't' || lower == 'z') other = true;
        else if ((lower == 'b' || lower == 'o' || lower == 'x') && n == 2 && begins_zero) other = true;
        else if (lower == 'e' && n > 1 && !minus) other = true;
      }
    }
    return n == 10 && digit(chars[0]) && chars[4] == '-' && chars[7] == '-' && digits && minus && !other;
  };
  const auto new_line = [&] {
    if (!open.empty() && open.back() != 'H') return;  // arrays and inline tables go on
    open.clear();
    value_next = after_value = false;
  };
  while (i < in.size()) {
    const Decoded d = decode(in, i);
    const char c = in[i];
    std::size_t step = d.length;
    switch (state) {
      case State::outside:
        if (d.valid && d.code >= 0x80) return cut_at(i, d.length);
        if (value_run) {
          if (forced > 0) {
            --forced;
            break;
          }
          if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ',' && c != ']' && c != '}' && c != '#') break;
          if (date_goes_on()) {
            forced = 2;
            break;
          }
          value_run = false;
        }
        if (c == '#') state = State::comment;
        else if ((c == '"' || c == '\'') && after_value) {
        } else if (c == '"') {
          step = run_of('"') >= 3 ? 3 : 1;
          state = step == 3 ? State::multi_basic : State::basic;
          value_next = false, after_value = true;
        } else if (c == '\'') {
          step = run_of('\'') >= 3 ? 3 : 1;
          state = step == 3 ? State::multi_literal : State::literal;
          value_next = false, after_value = true;
        } else if (c == '=') {
          value_next = true, after_value = false;
        } else if (c == '[') {
          open += value_next ? 'A' : 'H';
          after_value = false;
        } else if (c == '{') {
          open += 'T';
          value_next = after_value = false;
        } else if (c == ']' || c == '}') {
          if (!open.empty()) open.pop_back();
          value_next = false, after_value = true;
        } else if (c == ',') {
          value_next = !open.empty() && open.back() == 'A';
          after_value = false;
        } else if (c == '.' && !value_next) {
          after_value = false;
        } else if (c == '\n') {
          new_line();
        } else if (c != ' ' && c != '\t' && c != '\r') {
          value_run = value_next;
          value_start = i;
          value_next = false, after_value = true;
        }
        break;
      case State::comment:
        if (c == '\n') state = State::outside, new_line();
        break;
      case State::basic:
        if (escaped) escaped = false;
        else if (c == '\\') escaped = true;
        else if (c == '"' || c == '\n') state = State::outside;
        break;
      case State::multi_basic:
        if (escaped) {
          escaped = false;
          // toml++ asks whether the escaped character is white space (a line-ending backslash).
          if (d.valid && in_whitespace_gap(d.code)) return cut_at(i, d.length);
        } else if (c == '\\') escaped = true;
        else if (c == '"' && run_of('"') >= 3) {
          step = run_of('"');  // up to two quotes before the closing three belong to the string
          state = State::outside;
        } else if (d.valid && in_whitespace_gap(d.code)) {
          flush(i);
          g.text += fmt::format("\\u{:04X}", static_cast<std::uint32_t>(d.code));
          copied = i + d.length;
          g.escapes.push_back({line, column});
        }
        break;
      case State::literal:
        if (c == '\'' || c == '\n') state = State::outside;
        break;
      case State::multi_literal:
        if (c == '\'' && run_of('\'') >= 3) {
          step = run_of('\'');
          state = State::outside;
        }
        break;
    }
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      // toml++ counts columns in code points; a step of several bytes is one character
      // unless it is a run of quotes.
      column += d.length > 1 ? 1 : static_cast<std::uint32_t>(step);
    }
    i += step;
  }
  if (copied > 0) flush(in.size());
  return g;
}

// A position in the guarded text as a position in the original: each escape is six columns
// there for one here.
toml::source_position original_position(toml::source_position p, const std::vector<Escape>& escapes) {
  std::uint32_t shift = 0;
  for (const Escape& e : escapes) {
    if (e.line != p.line) continue;
    const std::uint32_t start = e.column + shift;  // the escape's first column in guarded text
    if (p.column < start) break;
    if (p.column < start + 6) return {p.line, e.column};
    shift += 5;
  }
  return {p.line, p.column - shift};
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

toml::table parse_toml(std::string_view text, std::string_view source_path) {
  // The guard changes only characters above ASCII: text without any goes as it is.
  if (ascii_prefix(text) == text.size()) return toml::parse(text, source_path);
  const Guarded g = guard(text);
  if (g.text.empty() && !g.cut) return toml::parse(text, source_path);
  try {
    return toml::parse(g.text, source_path);
  } catch (const toml::parse_error& err) {
    toml::source_region region = err.source();
    std::string message(err.description());
    region.begin = original_position(region.begin, g.escapes);
    region.end = original_position(region.end, g.escapes);
    if (g.cut) {
      // The marker is toml++'s "\u0001"; the reader should see the character it stands for.
      replace_all(message, "\\u0001", g.cut_character);
      if (region.begin.line == g.cut->line && region.begin.column == g.cut->column)
        replace_all(message, "unexpected control character", fmt::format("unexpected character '{}'", g.cut_character));
    }
    throw toml::parse_error(message.c_str(), std::move(region));
  }
}

}  // namespace zub::resource
