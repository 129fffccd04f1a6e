/*
 * Writes JSON as text into out_ or, in the Tree layout, builds a Value under root_. For text,
 * stack_ records the open levels and whether each is still empty, which decides commas and line
 * breaks, and after_key_ tells the next value that its separator is already written. For a tree,
 * open_ points at the containers being filled and next_key_ holds the pending key. Inside an
 * object, each value needs a call to key first, and each begin needs its end. Unwritable input
 * records an error while output continues.
 */
#include "zub/json/writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "utf8.hpp"
#include "zub/platform/platform.hpp"

namespace zub::json {

namespace {

// From this size on a text asks for huge pages.
constexpr std::size_t huge_text = std::size_t(8) << 20;

// Lays out the shortest digits of a finite value: positional when the decimal
// exponent lies in [lo, hi], else "d.ddde+X".
// Whole numbers below 2^24 (most coordinates, scales and colours of a scene) are
// their integer digits followed by ".0": no shorter digits name the same float.
template <class F>
bool append_small_whole(std::string& out, F v) {
  constexpr F limit = F(16777216);
  // Negating the range test makes NaN fail as well, and the bound keeps the cast to int32 defined.
  if (!(v > -limit && v < limit)) return false;
  const auto whole = static_cast<std::int32_t>(v);
  // A fraction is lost in the cast and shows up here: 2.5 becomes 2, which differs.
  if (static_cast<F>(whole) != v) return false;
  // The longest result, "-16777215.0", takes 11 characters.
  char buf[16];
  char* p = buf;
  // The sign bit is tested because negative zero is not below zero and its integer form has no
  // sign; this keeps "-0.0".
  if (std::signbit(v)) *p++ = '-';
  p = std::to_chars(p, buf + sizeof buf, whole < 0 ? -whole : whole).ptr;
  *p++ = '.';
  *p++ = '0';
  out.append(buf, p);
  return true;
}

template <class F>
void append_float(std::string& out, F v, int lo, int hi) {
  if (append_small_whole(out, v)) return;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  // buf holds "[-]d[.ddd]e[+-]XX"
  const char* p = buf;
  const char* end = res.ptr;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  // The shortest round-trip form has at most 17 digits for a double and 9 for a float.
  char digits[40];
  int n = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  // The exponent after 'e': a sign, then at least two digits.
  const bool negative_exponent = p[1] == '-';
  int exponent = 0;
  // Starts past the 'e' and the sign, so "e-07" yields 7, negated afterwards.
  for (const char* q = p + 2; q < end; ++q) exponent = exponent * 10 + (*q - '0');
  if (negative_exponent) exponent = -exponent;

  if (n == 1 && digits[0] == '0') {
    out += "0.0";
    return;
  }
  if (exponent >= lo && exponent <= hi) {
    if (exponent >= 0) {
      // All digits lie before the point: 3e7 has one digit and exponent 7, so "3", seven zeros and
      // ".0" are written.
      if (n <= exponent + 1) {
        out.append(digits, static_cast<std::size_t>(n));
        out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
        out += ".0";
      } else {
        // The point falls among the digits: 1234.5 has digits 12345 and exponent 3, so four go
        // before it and one after.
        out.append(digits, static_cast<std::size_t>(exponent + 1));
        out += '.';
        out.append(digits + exponent + 1, static_cast<std::size_t>(n - exponent - 1));
      }
    } else {
      // For 0.00015 the digits are 15 and the exponent is -4, giving three zeros after the point
      // and then 15.
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits, static_cast<std::size_t>(n));
    }
    return;
  }
  // The exponent is written with a sign but no padding, as in "1e+20" or "2.5e-9".
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits + 1, static_cast<std::size_t>(n - 1));
  }
  out += 'e';
  out += exponent < 0 ? '-' : '+';
  char exp_buf[8];
  auto e = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, exponent < 0 ? -exponent : exponent);
  out.append(exp_buf, e.ptr);
}

// A text the reader would refuse must not reach the file.
bool writable_text(std::string_view s) { return detail::is_utf8(s); }

const char* const not_utf8 = "text is not valid UTF-8 and has no JSON form";

std::string non_finite_text(double v) {
  if (std::isnan(v)) return "NaN";
  return v < 0 ? "-inf" : "inf";
}

}  // namespace

// Decimal exponents from -6 to 12 are written positionally, so 1e12 is spelled out and 1e13
// becomes "1e+13". The value must stay a float: widened to double, 0.1f would print as
// 0.10000000149011612. Non-finite text is not JSON, so Writer filters those values out before
// calling.
void append_f32(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += non_finite_text(v);
    return;
  }
  append_float(out, v, -6, 12);
}

void append_f64(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += non_finite_text(v);
    return;
  }
  // The positional range for doubles is -5 to 15, so 1e15 is spelled out and 1e16 becomes "1e+16".
  append_float(out, v, -5, 15);
}

std::string format_f32(float v) {
  std::string s;
  append_f32(s, v);
  return s;
}

std::string format_f64(double v) {
  std::string s;
  append_f64(s, v);
  return s;
}

namespace {

// True when every byte is printable ASCII other than '"' and '\\': such a text is
// valid UTF-8 and needs no escapes, which is what keys and most values are.
bool plain_ascii(std::string_view s) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    // DEL (0x7F) needs no escape in JSON but still counts as not plain; append_quoted then copies
    // it unchanged.
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

// Appends what `fill` writes from the pointer it is given (at most `most` bytes; it
// hands back the end): the text grows once, and nothing is filled twice.
template <class F>
void append_with(std::string& out, std::size_t most, F&& fill) {
  const std::size_t at = out.size();
  // The returned length counts the old text too, hence the offset from p rather than from p + at.
  // The callback must write every byte up to the end it returns, since the grown part has no
  // defined content.
  out.resize_and_overwrite(at + most, [&](char* p, std::size_t) { return static_cast<std::size_t>(fill(p + at) - p); });
}

char* put_text(char* p, std::string_view s) {
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// A line feed and `spaces` spaces.
char* put_line(char* p, std::size_t spaces) {
  *p++ = '\n';
  std::memset(p, ' ', spaces);
  return p + spaces;
}

// Nothing is escaped here, so the text must already have passed plain_ascii. The two extra bytes
// are the quotes.
void append_plain_quoted(std::string& out, std::string_view s) {
  append_with(out, s.size() + 2, [&](char* p) {
    *p++ = '"';
    p = put_text(p, s);
    *p++ = '"';
    return p;
  });
}

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
  if (plain_ascii(s)) return append_plain_quoted(out, s);
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  // Start of the stretch not yet copied. Bytes that need no escape are appended in one piece when
  // an escape or the end comes up: for a"b, the quote at 1 flushes a, run becomes 2, and the final
  // append adds b. Bytes from 0x80 up pass through unchanged.
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

// ---------------------------------------------------------------- Writer

Value* Writer::place(Value v) {
  if (open_.empty()) {
    root_ = std::move(v);
    return &root_;
  }
  Value& container = *open_.back();
  if (container.is_array()) {
    container.as_array().push_back(std::move(v));
    return &container.as_array().back();
  }
  // A repeated key overwrites the earlier value in a tree, while the text layouts write both
  // entries.
  auto [at, inserted] = container.as_object().insert_or_assign(std::move(next_key_), std::move(v));
  // A moved-from string has unspecified content, so it is reset explicitly.
  next_key_.clear();
  return &at->second;
}

// The stored pointer stays usable because a parent gains no further element while its child is
// open; a push_back on the parent could move the child.
void Writer::open(Value v) { open_.push_back(place(std::move(v))); }

void Writer::reserve(std::size_t n) {
  // The advice comes after the reservation, as it needs the final buffer, and goes by capacity,
  // which may exceed n. The threshold is 8 MiB.
  out_.reserve(n);
  // A whole scene's text: huge pages spare most of the faults of writing it.
  if (out_.capacity() >= huge_text) platform::advise_huge_pages(out_.data(), out_.capacity());
}

void Writer::newline_indent() {
  if (layout_ != Layout::Pretty) return;
  const std::size_t spaces = stack_.size() * 2;
  append_with(out_, spaces + 1, [&](char* p) { return put_line(p, spaces); });
}

// Puts the comma and line break due before a value. After a key only the flag is cleared, since
// key wrote the separator, and a top-level value needs none. The second element of an outermost
// pretty array gets a comma, a line feed and two spaces.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& level = stack_.back();
  const bool comma = !level.empty;
  level.empty = false;
  const bool pretty = layout_ == Layout::Pretty;
  const std::size_t spaces = stack_.size() * 2;
  append_with(out_, 1 + (pretty ? spaces + 1 : 0), [&](char* p) {
    if (comma) *p++ = ',';
    return pretty ? put_line(p, spaces) : p;
  });
}

void Writer::key(std::string_view k) {
  if (layout_ == Layout::Tree) {
    // A tree needs no separators; the key waits here until place uses it.
    next_key_.assign(k);
    return;
  }
  bool comma = false;
  if (!stack_.empty()) {
    Level& level = stack_.back();
    comma = !level.empty;
    level.empty = false;
  }
  const bool pretty = layout_ == Layout::Pretty;
  const std::size_t spaces = stack_.size() * 2;
  if (plain_ascii(k)) {
    // The separator, the line, the quoted key and ": " at once: most of a record's text.
    append_with(out_, 1 + (pretty ? spaces + 1 : 0) + k.size() + 4, [&](char* p) {
      if (comma) *p++ = ',';
      if (pretty) p = put_line(p, spaces);
      *p++ = '"';
      p = put_text(p, k);
      *p++ = '"';
      *p++ = ':';
      if (pretty) *p++ = ' ';
      return p;
    });
    after_key_ = true;
    return;
  }
  if (comma) out_ += ',';
  newline_indent();
  // Only the first error is kept. The key is still written, so the structure around it stays
  // intact.
  if (!failed_ && !writable_text(k)) set_error(Error(not_utf8));
  append_quoted(out_, k);
  out_ += pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::begin_object() {
  if (layout_ == Layout::Tree) return open(Object{});
  before_value();
  out_ += '{';
  // Pushed after before_value, so the separator and indent are those of the enclosing level.
  stack_.push_back({});
}

void Writer::end_object() {
  if (layout_ == Layout::Tree) {
    if (!open_.empty()) open_.pop_back();
    return;
  }
  // Read before the pop. Popping first also makes the closing brace line up with the parent's
  // indent, and an empty object stays "{}" without a line break.
  bool empty = stack_.empty() || stack_.back().empty;
  if (!stack_.empty()) stack_.pop_back();
  if (!empty) newline_indent();
  out_ += '}';
}

void Writer::begin_array(std::size_t size_hint) {
  if (layout_ == Layout::Tree) {
    Array elements;
    // The hint only saves regrowth in a tree; the text layouts ignore it.
    elements.reserve(size_hint);
    return open(std::move(elements));
  }
  before_value();
  out_ += '[';
  stack_.push_back({});
}

void Writer::end_array() {
  if (layout_ == Layout::Tree) {
    if (!open_.empty()) open_.pop_back();
    return;
  }
  bool empty = stack_.empty() || stack_.back().empty;
  if (!stack_.empty()) stack_.pop_back();
  if (!empty) newline_indent();
  out_ += ']';
}

void Writer::null() {
  if (layout_ == Layout::Tree) {
    place(nullptr);
    return;
  }
  before_value();
  out_ += "null";
}

void Writer::boolean(bool b) {
  if (layout_ == Layout::Tree) {
    place(b);
    return;
  }
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::u64(std::uint64_t v) {
  if (layout_ == Layout::Tree) {
    place(v);
    return;
  }
  before_value();
  // The largest unsigned 64-bit value has 20 digits, so 24 bytes suffice.
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void Writer::i64(std::int64_t v) {
  if (layout_ == Layout::Tree) {
    place(v);  // zero and up as the unsigned form, as a reader holds them
    return;
  }
  before_value();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void Writer::f32(float v) {
  if (layout_ == Layout::Tree) {
    // Widened exactly: 0.1f stays 0.100000001490116119384765625 and narrows back to its bits.
    place(std::isfinite(v) ? Value(static_cast<double>(v)) : Value(nullptr));
    return;
  }
  if (!std::isfinite(v)) {
    if (!failed_) set_error(Error(fmt::format("{} is not a finite number and has no JSON form", non_finite_text(v))));
    // Going through null() also writes the separator and clears after_key_, so a pending key still
    // gets its value. A tree stores null without recording an error.
    null();
    return;
  }
  before_value();
  append_f32(out_, v);
}

void Writer::f64(double v) {
  if (layout_ == Layout::Tree) {
    place(std::isfinite(v) ? Value(v) : Value(nullptr));
    return;
  }
  if (!std::isfinite(v)) {
    if (!failed_) set_error(Error(fmt::format("{} is not a finite number and has no JSON form", non_finite_text(v))));
    null();
    return;
  }
  before_value();
  append_f64(out_, v);
}

void Writer::string(std::string_view s) {
  if (layout_ == Layout::Tree) {
    place(s);
    return;
  }
  if (plain_ascii(s)) {
    before_value();
    append_plain_quoted(out_, s);
    return;
  }
  // Plain text has already returned, so the UTF-8 check is paid only for text with escapes or
  // non-ASCII bytes.
  if (!failed_ && !writable_text(s)) set_error(Error(not_utf8));
  before_value();
  append_quoted(out_, s);
}

// A tree takes the value in one step; text is produced by walking it, one level of recursion per
// level of nesting.
void Writer::value(const Value& v) {
  if (layout_ == Layout::Tree) {
    place(v);
    return;
  }
  switch (v.kind()) {
    case Value::Kind::Null: null(); break;
    case Value::Kind::Bool: boolean(v.as_bool()); break;
    case Value::Kind::UInt: u64(v.as_uint()); break;
    case Value::Kind::Int: i64(v.as_int()); break;
    // A float that a tree widened from 0.1f is written with double digits here, as
    // 0.10000000149011612.
    case Value::Kind::Float: f64(v.as_float()); break;
    case Value::Kind::String: string(v.as_string()); break;
    case Value::Kind::Array:
      begin_array();
      for (const Value& item : v.as_array()) value(item);
      end_array();
      break;
    case Value::Kind::Object:
      begin_object();
      for (const auto& [k, item] : v.as_object()) {
        key(k);
        value(item);
      }
      end_object();
      break;
  }
}

std::string to_string(const Value& v, Layout layout) {
  Writer w(layout);
  w.value(v);
  return w.take();
}

}  // namespace zub::json
