/*
 * Turns JSON text, held whole in memory or pulled in chunks from a source, into typed values, raw
 * slices or a Value tree. A read peeks at the next token, consumes it and returns a value or an
 * error that names line and column. Containers are walked with an enter call, then more_elements
 * or next_key until it returns false, then the matching leave call, which takes the closing
 * bracket. Fast paths for plain text in memory run first and give up without an error; the general
 * routines behind them word the errors. All share the cursor pos_, an index into text_, which for
 * a stream views a buffer that grows and is trimmed.
 */
#include "zub/json/reader.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "zub/core/text.hpp"
#include "zub/json/writer.hpp"
#include "utf8.hpp"

namespace zub::json {

// Integers beyond 2^53 in magnitude are rounded to the nearest double here; the Float kind passes
// unchanged.
double Number::as_double() const {
  switch (kind) {
    case Kind::UInt: return static_cast<double>(u);
    case Kind::Int: return static_cast<double>(i);
    case Kind::Float: return f;
  }
  return 0;
}

// An integer is rounded once, straight to float. A Float was already rounded to double and is
// rounded again here; one too large for a float becomes infinity, which read_f32 looks for.
float Number::as_float() const {
  switch (kind) {
    case Kind::UInt: return static_cast<float>(u);
    case Kind::Int: return static_cast<float>(i);
    case Kind::Float: return static_cast<float>(f);
  }
  return 0;
}

// The "found" half of a type error. format_f64 keeps a point or an exponent in the text, so 1.0 is
// shown as floating point `1.0` and cannot be mistaken for the integer `1`.
std::string describe(const Number& n) {
  switch (n.kind) {
    case Number::Kind::UInt: return fmt::format("integer `{}`", n.u);
    case Number::Kind::Int: return fmt::format("integer `{}`", n.i);
    case Number::Kind::Float: return fmt::format("floating point `{}`", format_f64(n.f));
  }
  return {};
}

// The text goes through append_quoted, so a line feed inside it shows up as \n and the message
// stays on one line.
std::string describe_string(std::string_view s) {
  std::string out = "string ";
  append_quoted(out, s);
  return out;
}

// Only pos_ and end_ are narrowed; text_ remains the whole text, so that errors in the part still
// count lines and columns from its beginning.
Reader Reader::sub(std::size_t begin, std::size_t end, int depth) const {
  Reader r(text_);
  r.pos_ = begin;
  r.end_ = end;
  r.depth_ = depth;
  return r;
}

// For text that is not a slice of this reader's own: its inner positions would mean nothing to the
// user, so errors are placed where this reader stands now. The result keeps a pointer to this
// reader, which must stay alive and in place as long as errors can be made.
Reader Reader::held(std::string_view text, int depth) const {
  Reader r(text);
  r.depth_ = depth;
  // The position is counted only when an error is made.
  r.anchor_ = this;
  r.anchor_index_ = pos_;
  return r;
}

std::string JsonReadError::display() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

JsonReadError json_read_error(const Error& e) {
  const std::string& text = e.message();
  JsonReadError out;
  out.message = text;
  std::size_t at = text.rfind(" at line ");
  if (at == std::string::npos) return out;
  std::size_t col = text.find(" column ", at);
  if (col == std::string::npos) return out;
  std::uint64_t line = 0, column = 0;
  // 9 and 8 are the lengths of " at line " and " column ".
  auto l = std::from_chars(text.data() + at + 9, text.data() + col, line);
  auto c = std::from_chars(text.data() + col + 8, text.data() + text.size(), column);
  // Both numbers must fill their places to the last character; otherwise the whole text stays the
  // message and the position stays unset.
  if (l.ec != std::errc() || l.ptr != text.data() + col || c.ec != std::errc() || c.ptr != text.data() + text.size())
    return out;
  out.message = text.substr(0, at);
  out.line = line;
  out.column = column;
  return out;
}

// ---------------------------------------------------------------- streams

static constexpr std::size_t stream_chunk = 64 * 1024;

// Hands out at most chunk_ bytes per call, however many are asked for. Once the bytes are used up
// it returns 0, which pull takes as the end.
Result<std::size_t> MemorySource::read(char* out, std::size_t size) {
  const std::size_t n = std::min({size, chunk_, bytes_.size() - pos_});
  std::memcpy(out, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

// Appends one chunk to the buffer and returns true only if bytes were added. A failing source ends
// the stream just as its end does; the failure itself is kept in source_error_. Growing the buffer
// may move it, so pointers and views into it do not survive this call.
bool Reader::pull() {
  if (!source_ || source_done_) return false;
  const std::size_t old = buffer_.size();
  buffer_.resize(old + stream_chunk);
  auto got = source_->read(buffer_.data() + old, stream_chunk);
  if (!got) {
    source_error_ = std::move(got.error());
    source_done_ = true;
    buffer_.resize(old);
  } else {
    // Cuts off the part of the chunk that was not filled; the min keeps a source that reports more
    // than it was asked for from stretching the buffer.
    buffer_.resize(old + std::min(*got, stream_chunk));
    if (*got == 0) source_done_ = true;
  }
  // text_ must be set again after each resize, as it may still point at the buffer's former place.
  text_ = buffer_;
  end_ = buffer_.size();
  // The maximum stands for "no threshold yet"; the first pull sets one.
  if (compact_at_ == std::numeric_limits<std::size_t>::max()) compact_at_ = stream_chunk;
  return end_ > old;
}

// Tops up the buffer until n bytes follow pos_. Fewer may remain when the source ends first, so
// callers still have to check the length. Does nothing for a text in memory.
void Reader::want(std::size_t n) {
  while (source_ && end_ - pos_ < n && pull()) {
  }
}

// Drops the bytes already read from the front of a stream's buffer, but none from keep_from_ on,
// which keep_value still needs. Indices into the buffer held elsewhere are stale afterwards.
void Reader::compact() {
  const std::size_t drop = std::min(pos_, keep_from_);
  if (drop > 0) {
    // The line feeds about to vanish are counted first, so that error_at can go on from
    // base_line_. base_ still has its old value here, which makes base_ + i + 1 the offset of the
    // new line in the whole input.
    for (std::size_t i = 0; i < drop; ++i)
      if (buffer_[i] == '\n') {
        ++base_line_;
        base_line_start_ = base_ + i + 1;
      }
    buffer_.erase(0, drop);
    base_ += drop;
    pos_ -= drop;
    // The maximum means that nothing is being kept and must stay as it is; a real position moves
    // along with the bytes.
    if (keep_from_ != std::numeric_limits<std::size_t>::max()) keep_from_ -= drop;
    text_ = buffer_;
    end_ = buffer_.size();
  }
  // Waiting for another chunk's worth of reading keeps the cost of moving the remaining bytes
  // small against the bytes read.
  compact_at_ = pos_ + stream_chunk;
}

// ---------------------------------------------------------------- errors

Error Reader::error_at(std::size_t index, std::string_view message) const {
  // A reader made by held reports the place of its anchor, whatever index it was given.
  if (anchor_) return anchor_->error_at(anchor_index_, message);
  // peek_error asks for pos_ + 1, which lies past the text when the cursor is at its end.
  index = std::min(index, text_.size());
  std::size_t line = base_line_;
  std::size_t line_start = base_line_start_;
  // Lines are counted only now, over all the buffered text before the index, so that successful
  // reads pay nothing for positions.
  for (std::size_t i = 0; i < index; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = base_ + i + 1;
    }
  }
  // Both terms are offsets in the whole input. For "{\n  x" with the cursor on x, peek_error
  // passes index 5; the line starts at 2, so the column is 3.
  return Error(fmt::format("{} at line {} column {}", message, line, base_ + index - line_start));
}

// For errors noticed after the offending byte was consumed: pos_ is then one past it, which is its
// column counted from 1.
Error Reader::error(std::string_view message) const { return error_at(pos_, message); }
// For errors noticed while the offending byte is still unread; the added 1 gives the same count
// from 1 as error does after consuming it.
Error Reader::peek_error(std::string_view message) const { return error_at(pos_ + 1, message); }

// Meant for a number that has already been parsed: the position given is the one just behind it.
Error Reader::invalid_type(const Number& n, std::string_view expected) const {
  return error(fmt::format("invalid type: {}, expected {}", describe(n), expected));
}

Error Reader::invalid_value(const Number& n, std::string_view expected) const {
  return error(fmt::format("invalid value: {}, expected {}", describe(n), expected));
}

// Consumes the scalar it finds in order to describe it, so a malformed one yields its own syntax
// error instead of a type error. Arrays and objects are only named and stay unread.
Error Reader::invalid_type(std::string_view expected) {
  std::string found;
  switch (peek()) {
    case Peek::Eof: return peek_error("EOF while parsing a value");
    case Peek::Null: {
      // peek has judged the word by its first letter alone; ident checks the rest.
      ++pos_;
      if (auto r = ident("ull"); !r) return r.error();
      found = "null";
      break;
    }
    case Peek::True: {
      ++pos_;
      if (auto r = ident("rue"); !r) return r.error();
      found = "boolean `true`";
      break;
    }
    case Peek::False: {
      ++pos_;
      if (auto r = ident("alse"); !r) return r.error();
      found = "boolean `false`";
      break;
    }
    case Peek::Number: {
      auto n = parse_number();
      if (!n) return n.error();
      found = describe(*n);
      break;
    }
    case Peek::String: {
      ++pos_;
      auto s = parse_string(scratch_);
      if (!s) return s.error();
      found = describe_string(*s);
      break;
    }
    case Peek::Array: found = "sequence"; break;
    case Peek::Object: found = "map"; break;
    case Peek::Other: return peek_error("expected value");
  }
  return error(fmt::format("invalid type: {}, expected {}", found, expected));
}

// ---------------------------------------------------------------- tokens

// The first byte at or after p that is no JSON white space, or end.
[[gnu::always_inline]] static inline const char* skip_blank(const char* p, const char* end) {
  // Quick way out when there is nothing to skip. The unsigned comparison lets non-ASCII bytes
  // leave here too, which as signed chars would be below the space.
  if (p < end && static_cast<unsigned char>(*p) > ' ') return p;
#if defined(__SSE2__)
  // Sixteen bytes at a time: a line feed and an indentation are one step.
  const __m128i space = _mm_set1_epi8(' '), lf = _mm_set1_epi8('\n'), tab = _mm_set1_epi8('\t'),
                cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, lf)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, cr)));
    // One bit per byte, set where the byte is not blank, so the lowest set bit is the first byte
    // to stop at. For a line feed, four spaces and a quote, bits 0 to 4 are clear and the result
    // is p + 5.
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xffffu;
    if (others) return p + std::countr_zero(others);
    p += 16;
  }
#endif
  while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')) ++p;
  return p;
}

// Inline: it runs for every key and plain string of a text. Only this file calls it.
[[gnu::always_inline]] inline bool Reader::plain_string_body(std::string_view& out) {
#if defined(__SSE2__)
  // Expects pos_ just behind the opening quote. On success out views the text itself and pos_ is
  // behind the closing quote; on false both are unchanged. It also gives up when fewer than
  // sixteen bytes are left to load, so a false says nothing about whether the string is valid.
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), low = _mm_set1_epi8(0x20);
  for (std::size_t p = pos_; p + 16 <= end_; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + p));
    // The comparison with 0x20 is signed, so bytes from 0x80 up count as negative and are marked
    // together with the control characters: one test sends both to the general reader.
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                         _mm_cmplt_epi8(v, low));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (!mask) continue;
    // The first marked byte decides. With the cursor on name": the mask's lowest bit is 4, out
    // becomes name, and pos_ moves on by 5.
    p += static_cast<std::size_t>(std::countr_zero(mask));
    if (text_[p] != '"') return false;
    out = text_.substr(pos_, p - pos_);
    pos_ = p + 1;
    return true;
  }
#endif
  return false;
}

void Reader::skip_ws_run() {
  while (!at_end()) {
    // Taken anew in each round, because a refill may have moved the buffer.
    const char* base = text_.data();
    pos_ = static_cast<std::size_t>(skip_blank(base + pos_, base + end_) - base);
    if (pos_ < end_) return;
  }
}

// Only white space may follow the value: after reading the first number of "1 2" this reports
// trailing characters.
Result<void> Reader::finish() {
  skip_ws();
  if (!at_end()) return std::unexpected(peek_error("trailing characters"));
  return {};
}

// Matches what follows the first letter of null, true or false. A wrong byte is consumed before
// the error is made, so that the column points at it. What comes after the word is left for the
// next read to judge.
Result<void> Reader::ident(std::string_view rest) {
  for (char expected : rest) {
    if (at_end()) return std::unexpected(error("EOF while parsing a value"));
    char c = text_[pos_++];
    if (c != expected) return std::unexpected(error("expected ident"));
  }
  return {};
}

Result<void> Reader::read_null() {
  if (peek() != Peek::Null) return std::unexpected(invalid_type("unit"));
  ++pos_;
  return ident("ull");
}

Result<bool> Reader::read_bool(std::string_view expected) {
  const Peek p = peek();
  // plain_bool leaves pos_ alone when it fails, so the switch below can start again at the same
  // word and make the error.
  if (bool b; (p == Peek::True || p == Peek::False) && plain_bool(b)) return b;
  switch (p) {
    case Peek::True:
      ++pos_;
      ZUB_TRY(ident("rue"));
      return true;
    case Peek::False:
      ++pos_;
      ZUB_TRY(ident("alse"));
      return false;
    default: return std::unexpected(invalid_type(expected));
  }
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The exact doubles among the powers of ten.
static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number in its plainest form, -?(0|[1-9][0-9]*)(\.[0-9]+)? with at most 15 digits,
// as f32, the value parse_number and Number::as_float give it; p moves past it. False,
// with p unchanged, for any other text or when no byte follows it before end: the
// general reader then reads it, and makes its errors.
[[gnu::always_inline]] static inline bool scan_plain_f32(const char*& p, const char* end, float& out) {
  const char* q = p;
  const bool negative = q < end && *q == '-';
  if (negative) ++q;
  if (q >= end || !is_digit(*q)) return false;
  const char* digits = q;
  std::uint64_t mantissa = 0;
  // A leading zero stands alone: in "01" the scan stops at the 1, and the check for a following
  // digit then refuses the text.
  if (*q == '0') {
    ++q;
  } else {
    while (q < end && is_digit(*q)) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q++ - '0');
  }
  int fraction_digits = 0;
  if (q < end && *q == '.') {
    ++q;
    const char* fraction = q;
    while (q < end && is_digit(*q)) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q++ - '0');
    fraction_digits = static_cast<int>(q - fraction);
    // "1." is not a number; the general reader words the error.
    if (fraction_digits == 0) return false;
  }
  // Fifteen digits stay below 2^53, so the mantissa is exact.
  if (q >= end || is_digit(*q) || *q == '.' || *q == 'e' || *q == 'E') return false;
  // The digits without the point. A longer run may have wrapped the mantissa, which does no harm
  // because it is thrown away here. The limit also keeps fraction_digits at 14 or less, well
  // inside powers.
  if (q - digits - (fraction_digits > 0 ? 1 : 0) > 15) return false;
  if (fraction_digits == 0) {
    // An integer zero has no sign, so "-0" gets its negative zero by hand. Other whole numbers are
    // rounded once from the integer, as Number::as_float does.
    if (!negative) out = static_cast<float>(mantissa);
    else if (mantissa == 0) out = -0.0f;
    else out = static_cast<float>(-static_cast<std::int64_t>(mantissa));
  } else {
    // One correctly rounded division, as in parse_number (whose short cut for "12.0"
    // gives the same exact quotient).
    const double d = static_cast<double>(mantissa) / powers[fraction_digits];
    // "-2.50" has the mantissa 250 and two fraction digits: 250 / 100 is 2.5, and the sign comes
    // last. Going through double repeats the two roundings of the general way, so both give the
    // same float.
    out = static_cast<float>(negative ? -d : d);
  }
  p = q;
  return true;
}

// The general number reader; pos_ must be on a minus sign or a digit. A number stays an integer
// unless it has a point or an exponent or does not fit 64 bits. The digits are checked and
// gathered in one pass, and only values that the exact short cuts cannot give are read a second
// time by from_chars.
Result<Number> Reader::parse_number() {
  const std::size_t start = pos_;
  bool negative = false;
  if (cur() == '-') {
    negative = true;
    ++pos_;
  }
  if (at_end()) return std::unexpected(error("EOF while parsing a value"));
  const std::size_t int_start = pos_;
  char c = text_[pos_++];
  bool overflow = false;
  std::uint64_t value = 0;
  if (c == '0') {
    if (!at_end() && is_digit(cur())) return std::unexpected(peek_error("invalid number"));
  } else if (is_digit(c)) {
    value = static_cast<std::uint64_t>(c - '0');
    while (!at_end() && is_digit(cur())) {
      auto d = static_cast<std::uint64_t>(cur() - '0');
      if (!overflow) {
        // Tested before multiplying, so value never wraps. With value 1844674407370955161 a next
        // digit of 5 still fits, being the largest 64-bit number, while a 6 makes the number a
        // float. The remaining digits are still consumed, but no longer added.
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
        else value = value * 10 + d;
      }
      ++pos_;
    }
  } else {
    return std::unexpected(error("invalid number"));
  }
  const std::size_t int_end = pos_;
  bool is_float = overflow;
  std::int64_t exponent = 0;
  // All digits as one integer while they fit, for the exact short cut below.
  std::uint64_t mantissa = value;
  int fraction_digits = 0;
  // Below 2^53 every integer is an exact double, which the short cuts further down rest on.
  bool mantissa_exact = !overflow && value < (std::uint64_t{1} << 53);
  if (!at_end() && cur() == '.') {
    is_float = true;
    ++pos_;
    bool digit = false;
    while (!at_end() && is_digit(cur())) {
      // Once the mantissa is too large, counting stops as well: scale is then no longer used, and
      // from_chars reads the digits from the text.
      if (mantissa_exact) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(cur() - '0');
        ++fraction_digits;
        mantissa_exact = mantissa < (std::uint64_t{1} << 53);
      }
      ++pos_;
      digit = true;
    }
    if (!digit) {
      // Tells a text that ends after "1." from one that goes on with something other than a digit.
      if (at_end()) return std::unexpected(peek_error("EOF while parsing a value"));
      return std::unexpected(peek_error("invalid number"));
    }
  }
  if (!at_end() && (cur() == 'e' || cur() == 'E')) {
    is_float = true;
    ++pos_;
    bool exp_negative = false;
    if (!at_end() && (cur() == '+' || cur() == '-')) {
      exp_negative = cur() == '-';
      ++pos_;
    }
    if (at_end()) return std::unexpected(error("EOF while parsing a value"));
    char e = text_[pos_++];
    if (!is_digit(e)) return std::unexpected(error("invalid number"));
    exponent = e - '0';
    while (!at_end() && is_digit(cur())) {
      // Stops growing after six digits, so that a long run of exponent digits cannot overflow the
      // integer; they are still consumed.
      if (exponent < 100000) exponent = exponent * 10 + (cur() - '0');
      ++pos_;
    }
    if (exp_negative) exponent = -exponent;
  }

  Number n;
  if (!is_float) {
    if (!negative) {
      n.kind = Number::Kind::UInt;
      n.u = value;
    } else if (value == 0 || value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
      // -0 and integers below the signed range are floats
      n.kind = Number::Kind::Float;
      n.f = -static_cast<double>(value);
    } else {
      n.kind = Number::Kind::Int;
      // Subtracting as unsigned avoids negating a signed value that may not have a counterpart:
      // 2^63 becomes the smallest 64-bit integer, and 5 becomes -5.
      n.i = static_cast<std::int64_t>(0 - value);
    }
    return n;
  }

  // A mantissa and a power of ten that are both exact doubles give the correctly
  // rounded value in one multiplication or division.
  const std::int64_t scale = exponent - fraction_digits;
  if (mantissa_exact && scale == -1 && mantissa % 10 == 0) {
    // "12.0": a whole number, without the division.
    double d = static_cast<double>(mantissa / 10);
    n.kind = Number::Kind::Float;
    // The sign is applied to the finished double, so that "-0.0" keeps its negative zero.
    n.f = negative ? -d : d;
    return n;
  }
  if (mantissa_exact && scale >= -22 && scale <= 22) {
    double m = static_cast<double>(mantissa);
    // "1.25e3" has the mantissa 125, two fraction digits and the exponent 3, so scale is 1 and the
    // result 125 * 10 = 1250. Dividing by a positive power matters for negative scales, as 0.1 and
    // its like are not exact doubles.
    double d = scale < 0 ? m / powers[-scale] : m * powers[scale];
    n.kind = Number::Kind::Float;
    n.f = negative ? -d : d;
    return n;
  }

  // The token from its minus sign to its last digit; its form has been checked above, so what is
  // left to go wrong is the range.
  const char* first = text_.data() + start;
  const char* last = text_.data() + pos_;
  double d = 0;
  auto res = std::from_chars(first, last, d, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Decide between overflow (an error) and underflow (a zero of the right sign)
    // from the position of the first significant digit.
    std::int64_t magnitude = 0;
    bool found = false;
    // Counts the integer digits from the first one that is not zero. "1e400" gives 1 + 400, above
    // zero, and so an error.
    for (std::size_t i = int_start; i < int_end; ++i) {
      if (!found && text_[i] != '0') found = true;
      if (found) ++magnitude;
    }
    // With no significant integer digit, each zero behind the point counts down: "0.001e-400"
    // gives -2 - 400, below zero, and so becomes 0.0.
    if (!found) {
      std::size_t i = int_end + 1;  // after '.'
      while (i < pos_ && text_[i] == '0') {
        --magnitude;
        ++i;
      }
    }
    if (magnitude + exponent > 0) return std::unexpected(error("number out of range"));
    d = negative ? -0.0 : 0.0;
  } else if (res.ec != std::errc()) {
    return std::unexpected(error("invalid number"));
  }
  if (!std::isfinite(d)) return std::unexpected(error("number out of range"));
  n.kind = Number::Kind::Float;
  n.f = d;
  return n;
}

Result<Number> Reader::read_number(std::string_view expected) {
  if (peek() != Peek::Number) return std::unexpected(invalid_type(expected));
  return parse_number();
}

// A number beyond the range of a float is no failure: it comes back as infinity and is counted in
// f32_overflows_. "1e39" is such a case, finite as a double. The plain path needs no such check,
// since fifteen digits stay far below the limit.
Result<float> Reader::read_f32() {
  if (peek() != Peek::Number) return std::unexpected(invalid_type("f32"));
  if (float f; plain_f32(f)) return f;
  auto n = parse_number();
  if (!n) return std::unexpected(std::move(n.error()));
  float f = n->as_float();
  if (std::isinf(f)) ++f32_overflows_;
  return f;
}

// Reads an array of exactly n plain numbers, 1 to 16 of them, or nothing: out and pos_ change only
// after the closing bracket has been seen. After a false the same array can be read again from its
// start. depth_ is tested as for any array but not changed, because the array is opened and closed
// in one call.
bool Reader::read_plain_f32s(float* out, std::size_t n) {
  // A stream's buffer may end inside the array, and white space there moves it.
  if (source_ || depth_ + 1 >= max_depth) return false;
  const char* base = text_.data();
  const char* end = base + end_;
  const char* p = skip_blank(base + pos_, end);
  if (p >= end || *p != '[') return false;
  ++p;
  float values[16];
  if (n == 0 || n > std::size(values)) return false;
  for (std::size_t i = 0; i < n; ++i) {
    p = skip_blank(p, end);
    if (!scan_plain_f32(p, end, values[i])) return false;
    p = skip_blank(p, end);
    // A comma after each number but the last and the bracket after that, so an array that is
    // shorter or longer than n is refused.
    if (p >= end || *p != (i + 1 < n ? ',' : ']')) return false;
    ++p;
  }
  std::copy(values, values + n, out);
  pos_ = static_cast<std::size_t>(p - base);
  return true;
}

// Refuses one level earlier than descend does. A false leaves both pos_ and depth_ as they were.
bool Reader::plain_open_object() {
  if (source_ || depth_ + 2 >= max_depth) return false;
  const char* base = text_.data();
  const char* p = skip_blank(base + pos_, base + end_);
  if (p >= base + end_ || *p != '{') return false;
  pos_ = static_cast<std::size_t>(p + 1 - base);
  ++depth_;
  return true;
}

// Returns 1 with a key and the cursor behind its colon, 0 when the object was closed (bracket
// taken, depth_ lowered), and -1 for anything not plain. The caller sets first to true before the
// first member. A -1 may come after pos_ has moved past the key's opening quote or the key, so the
// cursor is then no place to go on from.
int Reader::plain_member(bool& first, std::string_view& key) {
  if (source_) return -1;
  const char* base = text_.data();
  const char* end = base + end_;
  const char* p = skip_blank(base + pos_, end);
  if (p >= end) return -1;
  if (*p == '}') {
    pos_ = static_cast<std::size_t>(p + 1 - base);
    --depth_;
    return 0;
  }
  if (!first) {
    // Only a comma may stand between members. One followed by a closing brace fails the quote test
    // below.
    if (*p != ',') return -1;
    p = skip_blank(p + 1, end);
  }
  if (p >= end || *p != '"') return -1;
  pos_ = static_cast<std::size_t>(p + 1 - base);
  std::string_view text;
  if (!plain_string_body(text)) return -1;
  p = skip_blank(base + pos_, end);
  if (p >= end || *p != ':') return -1;
  pos_ = static_cast<std::size_t>(p + 1 - base);
  key = text;
  first = false;
  return 1;
}

// When the string turns out not to be plain, pos_ already stands behind its opening quote; when
// there is no quote at all, it has not moved.
bool Reader::plain_string(std::string_view& out) {
  if (source_) return false;
  const char* base = text_.data();
  const char* p = skip_blank(base + pos_, base + end_);
  if (p >= base + end_ || *p != '"') return false;
  pos_ = static_cast<std::size_t>(p + 1 - base);
  return plain_string_body(out);
}

// pos_ and out change only on success, so read_f32 can go on with parse_number at the same place.
bool Reader::plain_f32(float& out) {
  if (source_) return false;
  const char* base = text_.data();
  const char* p = skip_blank(base + pos_, base + end_);
  if (!scan_plain_f32(p, base + end_, out)) return false;
  pos_ = static_cast<std::size_t>(p - base);
  return true;
}

// out counts only when true is returned: for "truex" it has been set although the word is refused.
// pos_ moves only on success.
bool Reader::plain_bool(bool& out) {
  if (source_) return false;
  const char* base = text_.data();
  const char* end = base + end_;
  const char* p = skip_blank(base + pos_, end);
  if (end - p >= 4 && std::equal(p, p + 4, "true")) {
    out = true;
    p += 4;
  } else if (end - p >= 5 && std::equal(p, p + 5, "false")) {
    out = false;
    p += 5;
  } else {
    return false;
  }
  // A word runs on into letters ("truex" is no boolean).
  if (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || is_digit(*p))) return false;
  pos_ = static_cast<std::size_t>(p - base);
  return true;
}

// At most 19 digits are taken, which always fit 64 bits, so value cannot wrap; a twentieth digit
// makes the read fail.
bool Reader::plain_unsigned(std::uint64_t max, std::uint64_t& out) {
  if (source_) return false;
  const char* base = text_.data();
  const char* end = base + end_;
  const char* first = skip_blank(base + pos_, end);
  const char* q = first;
  std::uint64_t value = 0;
  while (q < end && is_digit(*q) && q - first < 19) value = value * 10 + static_cast<std::uint64_t>(*q++ - '0');
  const std::ptrdiff_t digits = q - first;
  // No digit, a leading zero as in "07", a fraction, an exponent, a value above max or a number
  // that touches the end of the text: all are left to read_unsigned's general part, which accepts
  // them or words the error.
  if (digits == 0 || (digits > 1 && *first == '0') || q >= end || is_digit(*q) || *q == '.' || *q == 'e' ||
      *q == 'E' || value > max)
    return false;
  out = value;
  pos_ = static_cast<std::size_t>(q - base);
  return true;
}

Result<double> Reader::read_f64(std::string_view expected) {
  if (peek() != Peek::Number) return std::unexpected(invalid_type(expected));
  auto n = parse_number();
  if (!n) return std::unexpected(std::move(n.error()));
  return n->as_double();
}

// Range and kind fail differently: with a max of 255, both 256 and -1 are an invalid value, while
// 1.0 is an invalid type, because a float is not accepted even when it is whole.
Result<std::uint64_t> Reader::read_unsigned(std::uint64_t max, std::string_view expected) {
  if (peek() != Peek::Number) return std::unexpected(invalid_type(expected));
  if (std::uint64_t v; plain_unsigned(max, v)) return v;
  auto n = parse_number();
  if (!n) return std::unexpected(std::move(n.error()));
  switch (n->kind) {
    case Number::Kind::UInt:
      if (n->u > max) return std::unexpected(invalid_value(*n, expected));
      return n->u;
    case Number::Kind::Int: return std::unexpected(invalid_value(*n, expected));
    case Number::Kind::Float: return std::unexpected(invalid_type(*n, expected));
  }
  return 0;
}

// Expects min <= 0 <= max: a number without a minus sign is compared with max alone. For -128 to
// 127, both 200 and -129 are invalid values.
Result<std::int64_t> Reader::read_signed(std::int64_t min, std::int64_t max, std::string_view expected) {
  if (peek() != Peek::Number) return std::unexpected(invalid_type(expected));
  auto n = parse_number();
  if (!n) return std::unexpected(std::move(n.error()));
  switch (n->kind) {
    case Number::Kind::UInt:
      if (n->u > static_cast<std::uint64_t>(max)) return std::unexpected(invalid_value(*n, expected));
      return static_cast<std::int64_t>(n->u);
    case Number::Kind::Int:
      if (n->i < min || n->i > max) return std::unexpected(invalid_value(*n, expected));
      return n->i;
    case Number::Kind::Float: return std::unexpected(invalid_type(*n, expected));
  }
  return 0;
}

// ---------------------------------------------------------------- strings

static int hex_value(char c) {
  // -1 marks a byte that is no hexadecimal digit; upper and lower case are both taken.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// pos_ must be just behind the opening quote. The result views either the text or scratch, so it
// holds only until scratch is used again or, for a text, as long as the text lives.
Result<std::string_view> Reader::parse_string(std::string& scratch) {
  // Most strings of a text are plain bytes: handed out as they stand, without the
  // general loop's set-up.
  if (std::string_view plain; !source_ && plain_string_body(plain)) return plain;
  return parse_string_general(scratch);
}

// Checks every byte and copies only when it must: without an escape, a text in memory is returned
// as a view. With `a\nb` the run a is appended, then the line feed, and b follows as a new run at
// the closing quote.
Result<std::string_view> Reader::parse_string_general(std::string& scratch) {
  const std::size_t start = pos_;
  // A stream's buffer moves as it fills: its strings are always copied out.
  bool copied = source_ != nullptr;
  if (copied) scratch.clear();
  std::size_t run = start;  // start of the bytes not yet copied
  while (true) {
    // Eight plain bytes at a time: none a quote, backslash, control or non-ASCII byte.
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (pos_ + 8 <= end_) {
      std::uint64_t x;
      std::memcpy(&x, text_.data() + pos_, 8);
      auto zero_byte = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
      // Exclusive-or with a repeated byte turns each match into zero, and subtracting one from a
      // zero byte sets its high bit. The third term finds bytes below 0x20 the same way, the last
      // one non-ASCII bytes.
      std::uint64_t special = zero_byte(x ^ (ones * '"')) | zero_byte(x ^ (ones * '\\')) |
                              ((x - ones * 0x20) & ~x & highs) | (x & highs);
      if (special) {
        // The first marked byte in text order is the first that matters (marks after
        // it may be false).
        const int bit = std::endian::native == std::endian::little ? std::countr_zero(special) : std::countl_zero(special);
        // The marks are the high bits of the bytes. On a little-endian machine a quote in byte 2
        // sets bit 23, and 23 / 8 is 2.
        pos_ += static_cast<std::size_t>(bit) / 8;
        break;
      }
      pos_ += 8;
    }
    if (at_end()) return std::unexpected(error("EOF while parsing a string"));
    unsigned char c = static_cast<unsigned char>(cur());
    if (c == '"') {
      std::string_view result;
      if (copied) {
        scratch.append(text_.data() + run, pos_ - run);
        result = scratch;
      } else {
        result = text_.substr(start, pos_ - start);
      }
      ++pos_;
      return result;
    }
    if (c < 0x20) {
      // Consumed first, so that the error's column is that of the control character.
      ++pos_;
      return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (c >= 0x80) {
      // A UTF-8 sequence takes up to four bytes and may be cut in two by the end of a chunk;
      // without this, a valid character there would be refused.
      want(4);
      std::size_t len = detail::utf8_length(text_.substr(pos_, end_ - pos_));
      if (len == 0) {
        ++pos_;
        return std::unexpected(error("invalid unicode code point"));
      }
      pos_ += len;
      continue;
    }
    // An ordinary byte among the last few of the buffer, where no eight are left to test at once.
    if (c != '\\') {
      ++pos_;
      continue;
    }
    // The first escape ends the use of a plain view. scratch may still hold an earlier string, so
    // it is emptied before the run up to here goes in.
    if (!copied) {
      scratch.clear();
      copied = true;
    }
    scratch.append(text_.data() + run, pos_ - run);
    ++pos_;
    if (at_end()) return std::unexpected(error("EOF while parsing a string"));
    char e = text_[pos_++];
    switch (e) {
      case '"': scratch += '"'; break;
      case '\\': scratch += '\\'; break;
      case '/': scratch += '/'; break;
      case 'b': scratch += '\b'; break;
      case 'f': scratch += '\f'; break;
      case 'n': scratch += '\n'; break;
      case 'r': scratch += '\r'; break;
      case 't': scratch += '\t'; break;
      case 'u': {
        // Takes exactly four digits and leaves pos_ behind them; it serves both halves of a
        // surrogate pair.
        auto hex4 = [&]() -> Result<std::uint32_t> {
          std::uint32_t v = 0;
          for (int i = 0; i < 4; ++i) {
            if (at_end()) return std::unexpected(error("EOF while parsing a string"));
            int h = hex_value(text_[pos_++]);
            if (h < 0) return std::unexpected(error("invalid escape"));
            v = v * 16 + static_cast<std::uint32_t>(h);
          }
          return v;
        };
        auto n1 = hex4();
        if (!n1) return std::unexpected(std::move(n1.error()));
        std::uint32_t cp = *n1;
        // The second half of a pair cannot come first.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          for (char want : {'\\', 'u'}) {
            if (at_end()) return std::unexpected(error("EOF while parsing a string"));
            if (text_[pos_++] != want) return std::unexpected(error("unexpected end of hex escape"));
          }
          auto n2 = hex4();
          if (!n2) return std::unexpected(std::move(n2.error()));
          if (*n2 < 0xDC00 || *n2 > 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
          cp = (((cp - 0xD800) << 10) | (*n2 - 0xDC00)) + 0x10000;
        }
        append_utf8(scratch, cp);
        break;
      }
      default: return std::unexpected(error("invalid escape"));
    }
    // The escape's own characters are left out; the next run begins behind it.
    run = pos_;
  }
}

// The view may lie in scratch_, which later reads use again; read_string is the form to use for a
// text that must last.
Result<std::string_view> Reader::read_string_view(std::string_view expected) {
  if (peek() != Peek::String) return std::unexpected(invalid_type(expected));
  ++pos_;
  return parse_string(scratch_);
}

Result<std::string> Reader::read_string(std::string_view expected) {
  auto s = read_string_view(expected);
  if (!s) return std::unexpected(std::move(s.error()));
  return std::string(*s);
}

// ---------------------------------------------------------------- containers

Result<void> Reader::descend() {
  // Called before the bracket is consumed and depth_ raised, so a refused container leaves the
  // reader where it was. The limit also bounds the recursion of skip_value and read_value.
  if (depth_ + 1 >= max_depth) return std::unexpected(peek_error("recursion limit exceeded"));
  return {};
}

// Does not look at the byte it steps over: the caller must have seen the opening bracket with
// peek.
Result<void> Reader::enter_array() {
  ZUB_TRY(descend());
  ++pos_;
  ++depth_;
  return {};
}

// True means that the cursor is at an element, which the caller must read before asking again. At
// the closing bracket it returns false without taking it; that is left to leave_array. first must
// be true at the first call, so that no comma is expected there.
Result<bool> Reader::more_elements(bool& first) {
  skip_ws();
  if (at_end()) return std::unexpected(peek_error("EOF while parsing a list"));
  char c = cur();
  if (c == ']') return false;
  if (first) {
    first = false;
    return true;
  }
  if (c != ',') return std::unexpected(peek_error("expected `,` or `]`"));
  ++pos_;
  skip_ws();
  if (at_end()) return std::unexpected(peek_error("EOF while parsing a value"));
  // Caught here, since a value read at this place would report a less fitting error.
  if (cur() == ']') return std::unexpected(peek_error("trailing comma"));
  return true;
}

// Only right after more_elements returned false: it steps over the closing bracket without
// looking.
Result<void> Reader::leave_array() {
  skip_ws();
  ++pos_;
  --depth_;
  return {};
}

// Closes an array whose elements were read without a last call of more_elements, and therefore
// checks the bracket itself. After two elements of [1,2,3] it stops at the 3 with "trailing
// characters".
Result<void> Reader::close_array() {
  skip_ws();
  if (at_end()) return std::unexpected(peek_error("EOF while parsing a list"));
  char c = cur();
  if (c == ']') {
    ++pos_;
    --depth_;
    return {};
  }
  if (c == ',') {
    ++pos_;
    skip_ws();
    if (!at_end() && cur() == ']') return std::unexpected(peek_error("trailing comma"));
    return std::unexpected(peek_error("trailing characters"));
  }
  return std::unexpected(peek_error("expected `,` or `]`"));
}

Result<void> Reader::enter_object() {
  ZUB_TRY(descend());
  ++pos_;
  ++depth_;
  return {};
}

Result<bool> Reader::next_key(bool& first, std::string_view& key) {
  // A text's keys are mostly plain: found by one scan, without the string reader.
  // Anything else (the end, an escape, an error) goes the general way.
  if (!source_) {
    const char* base = text_.data();
    const char* end = base + end_;
    const char* p = skip_blank(base + pos_, end);
    // A missing comma sets p to the end, which skips the fast path, so that the general part below
    // makes the error.
    if (!first) p = p < end && *p == ',' ? skip_blank(p + 1, end) : end;
    if (p < end && *p == '"') {
      const std::size_t at = pos_;
      pos_ = static_cast<std::size_t>(p + 1 - base);
      if (plain_string_body(key)) {
        first = false;
        return true;
      }
      // Back to before the comma and white space: the general part below checks them again itself.
      pos_ = at;
    }
  }
  skip_ws();
  if (at_end()) return std::unexpected(peek_error("EOF while parsing an object"));
  char c = cur();
  // The brace is left for leave_object to take.
  if (c == '}') return false;
  if (!first) {
    if (c != ',') return std::unexpected(peek_error("expected `,` or `}`"));
    ++pos_;
    skip_ws();
  }
  first = false;
  if (at_end()) return std::unexpected(peek_error("EOF while parsing a value"));
  c = cur();
  if (c == '}') return std::unexpected(peek_error("trailing comma"));
  if (c != '"') return std::unexpected(peek_error("key must be a string"));
  ++pos_;
  // Keys have a scratch text of their own, so a key with escapes is not overwritten when a string
  // value is read into scratch_.
  auto text = parse_string(key_scratch_);
  if (!text) return std::unexpected(std::move(text.error()));
  key = *text;
  return true;
}

// An empty optional means that the object has ended. The key is a view and lasts no longer than
// that of the other overload.
Result<std::optional<std::string_view>> Reader::next_key(bool& first) {
  std::string_view key;
  auto more = next_key(first, key);
  if (!more) return std::unexpected(std::move(more.error()));
  if (!*more) return std::optional<std::string_view>();
  return std::optional<std::string_view>(key);
}

// Takes the colon if it is at the cursor and makes the error if not. White space must have been
// skipped before, as a blank here counts as a wrong character.
Result<void> Reader::missing_colon() {
  if (at_end()) return std::unexpected(peek_error("EOF while parsing an object"));
  if (cur() != ':') return std::unexpected(peek_error("expected `:`"));
  ++pos_;
  return {};
}

// As with leave_array, the brace is taken unseen, so this may only follow a next_key that found
// the end.
Result<void> Reader::leave_object() {
  skip_ws();
  ++pos_;
  --depth_;
  return {};
}

// ---------------------------------------------------------------- whole values

Result<void> Reader::skip_scalar(Peek p) {
  // Skipped scalars are parsed in full, so a malformed one is still an error. Both callers deal
  // with arrays and objects before they come here.
  switch (p) {
    case Peek::Null: ++pos_; return ident("ull");
    case Peek::True: ++pos_; return ident("rue");
    case Peek::False: ++pos_; return ident("alse");
    case Peek::Number: {
      auto n = parse_number();
      if (!n) return std::unexpected(std::move(n.error()));
      return {};
    }
    case Peek::String: {
      ++pos_;
      auto s = parse_string(scratch_);
      if (!s) return std::unexpected(std::move(s.error()));
      return {};
    }
    case Peek::Eof: return std::unexpected(peek_error("EOF while parsing a value"));
    default: return std::unexpected(peek_error("expected value"));
  }
}

// Returns where the value began, behind any white space before it. That index belongs to the
// buffer as it was then, so keep_value goes by keep_from_, which compact moves along. Nesting is
// limited by the enter calls.
Result<std::size_t> Reader::skip_value() {
  Peek p = peek();
  const std::size_t start = pos_;
  switch (p) {
    case Peek::Array: {
      ZUB_TRY(enter_array());
      bool first = true;
      while (true) {
        auto more = more_elements(first);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        auto inner = skip_value();
        if (!inner) return std::unexpected(std::move(inner.error()));
      }
      ZUB_TRY(leave_array());
      break;
    }
    case Peek::Object: {
      ZUB_TRY(enter_object());
      bool first = true;
      while (true) {
        auto key = next_key(first);
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) break;
        ZUB_TRY(colon());
        auto inner = skip_value();
        if (!inner) return std::unexpected(std::move(inner.error()));
      }
      ZUB_TRY(leave_object());
      break;
    }
    default: ZUB_TRY(skip_scalar(p));
  }
  return start;
}

// Accepts any depth, unlike skip_value: depth_ is neither tested nor changed, and each open
// bracket costs one byte of the string open.
Result<void> Reader::skip_any() {
  // The open brackets as their closing characters: a loop, not a recursion, so
  // that no depth of input can exhaust the call stack.
  std::string open;
  // True where a value must come next; false right after a closing bracket, because the container
  // just closed was itself the value.
  bool want_value = true;
  // After '{' or a member's comma: the key and its colon.
  auto member_key = [&]() -> Result<void> {
    // Looks at the cursor directly, so white space and the end of the text must have been dealt
    // with before the call.
    if (cur() != '"') return std::unexpected(peek_error("key must be a string"));
    ++pos_;
    auto key = parse_string(key_scratch_);
    if (!key) return std::unexpected(std::move(key.error()));
    return colon();
  };
  while (true) {
    if (want_value) {
      const Peek p = peek();
      switch (p) {
        case Peek::Array: {
          ++pos_;
          skip_ws();
          if (at_end()) return std::unexpected(peek_error("EOF while parsing a list"));
          // An empty array is complete at once: the break leads on to the code that follows a
          // finished value. Otherwise the continue comes back for the first element with
          // want_value still true.
          if (cur() == ']') {
            ++pos_;
            break;
          }
          open.push_back(']');
          continue;
        }
        case Peek::Object: {
          ++pos_;
          skip_ws();
          if (at_end()) return std::unexpected(peek_error("EOF while parsing an object"));
          if (cur() == '}') {
            ++pos_;
            break;
          }
          ZUB_TRY(member_key());
          open.push_back('}');
          continue;
        }
        default: ZUB_TRY(skip_scalar(p));
      }
    }
    // After a value: close, or go on to the next element or member.
    if (open.empty()) return {};
    const char close = open.back();
    const bool list = close == ']';
    skip_ws();
    if (at_end()) return std::unexpected(peek_error(list ? "EOF while parsing a list" : "EOF while parsing an object"));
    if (cur() == close) {
      ++pos_;
      open.pop_back();
      // For [{"a":1}] the string open grows to "]}" and the 1 is skipped. The brace then pops one
      // character and the bracket the other, and the empty string ends the loop.
      want_value = false;
      continue;
    }
    if (cur() != ',') return std::unexpected(peek_error(list ? "expected `,` or `]`" : "expected `,` or `}`"));
    ++pos_;
    skip_ws();
    if (at_end()) return std::unexpected(peek_error("EOF while parsing a value"));
    if (cur() == close) return std::unexpected(peek_error("trailing comma"));
    // A member's key and colon are taken here, so that the next round finds only its value.
    if (!list) ZUB_TRY(member_key());
    want_value = true;
  }
}

// Appends the value's source text as it stands, with its inner white space and escapes, after
// checking it like any skipped value.
Result<void> Reader::keep_value(std::string& out) {
  // Called for its side effect: it moves pos_ past the white space, so that the kept text starts
  // at the value.
  peek();
  keep_from_ = pos_;
  auto skipped = skip_value();
  // Read back from the member instead of a local copy, since compact lowers it when it drops bytes
  // before it.
  const std::size_t from = keep_from_;
  // Released before the result is checked; otherwise a failed value would hold the stream's buffer
  // in place from then on.
  keep_from_ = std::numeric_limits<std::size_t>::max();
  if (!skipped) return std::unexpected(std::move(skipped.error()));
  out.append(text_.data() + from, pos_ - from);
  return {};
}

// Builds the tree by recursion, which the enter calls keep within max_depth. Numbers keep the kind
// parse_number gave them, so 1 and 1.0 are stored as different kinds.
Result<Value> Reader::read_value() {
  switch (peek()) {
    case Peek::Eof: return std::unexpected(peek_error("EOF while parsing a value"));
    case Peek::Null: ++pos_; ZUB_TRY(ident("ull")); return Value();
    case Peek::True: ++pos_; ZUB_TRY(ident("rue")); return Value(true);
    case Peek::False: ++pos_; ZUB_TRY(ident("alse")); return Value(false);
    case Peek::Number: {
      auto n = parse_number();
      if (!n) return std::unexpected(std::move(n.error()));
      switch (n->kind) {
        case Number::Kind::UInt: return Value(n->u);
        case Number::Kind::Int: return Value(n->i);
        case Number::Kind::Float: return Value(n->f);
      }
      return Value();
    }
    case Peek::String: {
      ++pos_;
      auto s = parse_string(scratch_);
      if (!s) return std::unexpected(std::move(s.error()));
      return Value(std::string(*s));
    }
    case Peek::Array: {
      ZUB_TRY(enter_array());
      Array items;
      bool first = true;
      while (true) {
        auto more = more_elements(first);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        auto item = read_value();
        if (!item) return std::unexpected(std::move(item.error()));
        items.push_back(std::move(*item));
      }
      ZUB_TRY(leave_array());
      return Value(std::move(items));
    }
    case Peek::Object: {
      ZUB_TRY(enter_object());
      Object members;
      bool first = true;
      while (true) {
        auto key = next_key(first);
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) break;
        // Copied before the value is read: a nested object's keys may overwrite the scratch text
        // that the view lies in.
        std::string name(**key);
        ZUB_TRY(colon());
        auto item = read_value();
        if (!item) return std::unexpected(std::move(item.error()));
        members.insert_or_assign(std::move(name), std::move(*item));  // last one wins
      }
      ZUB_TRY(leave_object());
      return Value(std::move(members));
    }
    case Peek::Other: return std::unexpected(peek_error("expected value"));
  }
  return Value();
}

// The text must be exactly one value with nothing but white space around it. Strings and keys are
// copied into the tree on the way.
Result<Value> parse(std::string_view text) {
  Reader r(text);
  auto v = r.read_value();
  if (!v) return v;
  ZUB_TRY(r.finish());
  return v;
}

}  // namespace zub::json
