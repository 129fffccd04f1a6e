#pragma once
// Streaming JSON reader over one in-memory text. It knows where it stands, so every
// error it makes ends with " at line L column C" (line from 1; the column counts the
// bytes of that line up to the character concerned, so an error at the very start of
// an empty text is at column 0).
//
// Two kinds of position: error() points at the last character consumed (used for
// errors about a value that was just read: wrong type, out of range, missing field);
// peek_error() points at the next character (syntax errors: what stands there is wrong).
//
// Containers are walked by the caller:
//   bool first = true;
//   ZUB_TRY(r.enter_array());
//   while (true) { auto more = r.more_elements(first); if (!more) ...; if (!*more) break; ... read element ... }
//   ZUB_TRY(r.leave_array());
// and for objects enter_object / next_key (then colon, then the value) / leave_object.
// Nesting is limited to 127 levels; the 128th is "recursion limit exceeded".
//
// A reader over a ByteSource reads a stream through a buffer of its own, dropping
// what it has consumed and counting lines as it goes; its strings are always copied
// out, and offsets into its text (skip_value's start, sub) hold only until the next
// token, so the tagged-union codecs, which re-read skipped text, are for texts alone.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/json/value.hpp"

namespace zub::json {

// A number token as read: its kind decides what it may become.
struct Number {
  enum class Kind : std::uint8_t { UInt, Int, Float };
  Kind kind = Kind::UInt;
  std::uint64_t u = 0;  // Kind::UInt
  std::int64_t i = 0;   // Kind::Int (always negative)
  double f = 0;         // Kind::Float

  double as_double() const;
  float as_float() const;  // integers straight to the nearest float; floats through double
};

// What the next token is, judged by its first character.
enum class Peek : std::uint8_t { Eof, Null, True, False, Number, String, Array, Object, Other };

inline constexpr int max_depth = 128;  // the depth that is refused

// Where a stream reader takes its bytes from (an answer body as it arrives). The
// reader pulls them through a buffer of its own and never holds the whole input.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `out`; 0 at the end of the input. A failure's text is
  // what the reading reports.
  virtual Result<std::size_t> read(char* out, std::size_t size) = 0;
};

// A stream over bytes already in memory, handed out `chunk` bytes at a time.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes, std::size_t chunk = 65536) : bytes_(bytes), chunk_(chunk) {}
  Result<std::size_t> read(char* out, std::size_t size) override;

 private:
  std::string_view bytes_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

// A failed read of a whole input: the message, and where reading stopped (line
// from 1, the column in bytes; line 0 when the failure has no position).
struct JsonReadError {
  std::string message;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  // "{message} at line {line} column {column}", or the message alone without a position.
  std::string display() const;
  friend bool operator==(const JsonReadError&, const JsonReadError&) = default;
};
// The parts of a reader's error (whose text ends in " at line L column C").
JsonReadError json_read_error(const Error& e);

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text), end_(text.size()) {}
  // A reader over a stream: the bytes come from `source` as they are needed.
  explicit Reader(ByteSource& source) : source_(&source) {}

  // A reader over the part [begin, end) of the same text (positions stay those of the
  // whole text), at nesting depth `depth`. Used to read a value that was skipped first.
  Reader sub(std::size_t begin, std::size_t end, int depth) const;
  // A reader over a value kept aside as text, at nesting depth `depth`, whose every
  // error stands at this reader's position (the last consumed character).
  Reader held(std::string_view text, int depth) const;

  std::string_view text() const { return text_; }
  std::size_t offset() const { return pos_; }
  int depth() const { return depth_; }

  // --- errors ---
  Error error(std::string_view message) const;       // at the last consumed character
  Error peek_error(std::string_view message) const;  // at the next character
  Error error_at(std::size_t index, std::string_view message) const;
  // The invalid-type error for whatever stands next, e.g. "invalid type: string \"a\",
  // expected f32". Like a reader that tried to read it, it consumes a scalar token but
  // not the bracket of an array or object; syntax errors in the token win.
  Error invalid_type(std::string_view expected);
  // "invalid type: {found}, expected {expected}" for a number already read.
  Error invalid_type(const Number& n, std::string_view expected) const;
  Error invalid_value(const Number& n, std::string_view expected) const;

  // --- tokens ---
  // Skips white space. Inline: it runs before every token, and most often the
  // token follows at once.
  Peek peek() {
    skip_ws();
    if (at_end()) return Peek::Eof;
    switch (cur()) {
      case 'n': return Peek::Null;
      case 't': return Peek::True;
      case 'f': return Peek::False;
      case '"': return Peek::String;
      case '[': return Peek::Array;
      case '{': return Peek::Object;
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': return Peek::Number;
      default: return Peek::Other;
    }
  }
  // Skips white space and requires the end of the text ("trailing characters").
  Result<void> finish();

  Result<void> read_null();
  Result<bool> read_bool(std::string_view expected = "a boolean");
  Result<Number> read_number(std::string_view expected);
  // The string's text, unescaped; valid until the next string read.
  Result<std::string_view> read_string_view(std::string_view expected = "a string");
  Result<std::string> read_string(std::string_view expected = "a string");

  // Typed scalar reads with the messages of the record encodings.
  Result<float> read_f32();
  // An array of exactly n numbers in their plainest form ("[0.5, -2, 1.25]", no
  // exponent, at most 15 digits each), as read_f32 reads them, into out[0..n), white
  // space before it skipped. False, with nothing consumed, for anything else or over a
  // stream: the caller then reads it element by element, which makes the errors.
  bool read_plain_f32s(float* out, std::size_t n);
  // Plain pieces of a text, for the records' one-step way: each reads what stands
  // next in its plainest form (plain keys and strings without escapes or non-ASCII
  // bytes, numbers as read_plain_f32s and read_unsigned's short way take them) and is
  // false for anything else or over a stream, having perhaps consumed part of it. The
  // caller then puts the reader back with rewind and reads the general way.
  bool plain_open_object();  // '{' (the nesting allows it and a member's array)
  // 1: a member's key and its colon; 0: the closing '}'; -1: anything else.
  int plain_member(bool& first, std::string_view& key);
  bool plain_f32(float& out);
  bool plain_bool(bool& out);
  bool plain_string(std::string_view& out);  // valid while the text is
  bool plain_unsigned(std::uint64_t max, std::uint64_t& out);
  // Back to an earlier offset and depth of the same text.
  void rewind(std::size_t offset, int depth) {
    pos_ = offset;
    depth_ = depth;
  }
  // How many finite numbers read_f32 has rounded to an infinity (beyond the f32 range).
  std::size_t f32_overflows() const { return f32_overflows_; }
  Result<double> read_f64(std::string_view expected = "f64");
  Result<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view expected);
  Result<std::int64_t> read_signed(std::int64_t min, std::int64_t max, std::string_view expected);

  // --- containers ---
  // Consumes '[' (the caller has seen it) and counts one level.
  Result<void> enter_array();
  // Before each element: true when one follows (comma consumed), false at ']'
  // (not consumed). Errors: "EOF while parsing a list", "expected `,` or `]`", "trailing comma".
  Result<bool> more_elements(bool& first);
  // Consumes ']' after more_elements said false.
  Result<void> leave_array();
  // Closes an array of a fixed number of elements after the last one: ']' or
  // "trailing characters" / "trailing comma".
  Result<void> close_array();

  Result<void> enter_object();
  // The next key (unescaped; valid until the next key read), or none at '}' (not consumed).
  // Errors: "EOF while parsing an object", "expected `,` or `}`", "trailing comma",
  // "key must be a string".
  Result<std::optional<std::string_view>> next_key(bool& first);
  // The same with the key put in `key`: true for a key, false at '}'. For hot loops,
  // where handing back an optional inside the result costs a stall per key.
  Result<bool> next_key(bool& first, std::string_view& key);
  // The ':' between a key and its value.
  Result<void> colon() {
    skip_ws();
    if (pos_ < end_ && text_[pos_] == ':') {
      ++pos_;
      return {};
    }
    return missing_colon();
  }
  // Consumes '}' after next_key said none.
  Result<void> leave_object();

  // Reads one well-formed value and drops it; returns where it began (after white space).
  Result<std::size_t> skip_value();
  // Reads one well-formed value of any depth and drops it without taking nesting units
  // and without recursing (the values under keys that a record skips).
  Result<void> skip_any();
  // Reads one well-formed value (nesting units counted) and appends its text to `out`.
  Result<void> keep_value(std::string& out);
  // A stream whose source failed: its error (reading stopped there as at the end).
  const std::optional<Error>& source_error() const { return source_error_; }
  // Whether anything but white space has been read.
  bool started() const { return base_ + pos_ > 0; }
  // Reads one value into a tree.
  Result<Value> read_value();

 private:
  void skip_ws() {
    if (pos_ >= compact_at_) compact();
    if (pos_ < end_ && static_cast<unsigned char>(text_[pos_]) > ' ') return;
    // The one space after a colon.
    if (pos_ + 1 < end_ && text_[pos_] == ' ' && static_cast<unsigned char>(text_[pos_ + 1]) > ' ') {
      ++pos_;
      return;
    }
    skip_ws_run();
  }
  void skip_ws_run();
  bool at_end() { return pos_ >= end_ && !pull(); }
  bool pull();            // more bytes from the stream; false at its end
  void want(std::size_t n);  // at least n bytes after pos_ when the stream has them
  void compact();         // drops consumed bytes of a stream
  char cur() const { return text_[pos_]; }
  Result<void> ident(std::string_view rest);
  Result<void> missing_colon();
  bool plain_string_body(std::string_view& out);  // after the opening quote
  Result<Number> parse_number();
  Result<std::string_view> parse_string(std::string& scratch);  // after the opening quote
  Result<std::string_view> parse_string_general(std::string& scratch);  // escapes, UTF-8, streams
  Result<void> skip_string();
  Result<void> skip_scalar(Peek p);  // a value that is no array or object
  Result<void> descend();  // depth check before '[' or '{'

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t f32_overflows_ = 0;
  std::size_t end_ = 0;
  int depth_ = 0;
  std::string scratch_;
  std::string key_scratch_;
  // A stream: the buffer text_ views, the stream offset of its first byte, and the
  // line and line start (stream offsets) at that byte.
  ByteSource* source_ = nullptr;
  std::string buffer_;
  std::size_t base_ = 0;
  std::size_t base_line_ = 1;
  std::size_t base_line_start_ = 0;
  std::size_t keep_from_ = std::numeric_limits<std::size_t>::max();  // nothing from here on is dropped
  std::size_t compact_at_ = std::numeric_limits<std::size_t>::max();  // where consumed bytes are dropped next
  bool source_done_ = false;
  std::optional<Error> source_error_;
  // A held reader: every error stands where the reader that made it stood.
  const Reader* anchor_ = nullptr;
  std::size_t anchor_index_ = 0;
};

// Parses a whole text as one value; nothing but white space may follow it.
Result<Value> parse(std::string_view text);

// "string \"a\"", "integer `5`", "floating point `1.5`", ... as used in invalid-type messages.
std::string describe(const Number& n);
std::string describe_string(std::string_view s);

}  // namespace zub::json

// Early return of a failed Result from a function that returns a Result.
#ifndef ZUB_TRY
#define ZUB_TRY(expr)                                              \
  do {                                                             \
    auto zub_try_result_ = (expr);                                 \
    if (!zub_try_result_) return std::unexpected(std::move(zub_try_result_.error())); \
  } while (0)
#endif
