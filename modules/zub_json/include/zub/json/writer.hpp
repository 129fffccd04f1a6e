#pragma once
// JSON writer appending to one text. Pretty layout: two-space indentation, every key
// and every array element on a line of its own, ": " after a key, empty containers as
// {} and []; no line feed after the last bracket (a caller that wants one adds it).
// Compact layout: no white space at all.
//
// Numbers: integers in decimal; floats as the shortest text that reads back as the
// same value of their precision, always with a "." or an exponent (1.0, 0.1, 1e-7).
// A float whose decimal exponent lies in [-6, 12] (f32) or [-5, 15] (f64) is written
// positionally, any other as "d.ddde+X" / "de-X".
//
// A float that is not finite has no JSON form: the writer writes null in its place
// and remembers an error; so does a text (key or string) that is not well-formed
// UTF-8, which no reader would take back. Callers check failed() and must not keep
// the text.
//
// Tree layout: no text at all; the same calls build a Value (take_value), so every
// record writer serves both. Numbers keep their exact value (a float is its f32 or
// f64 value widened, never a shortest text), a float that is not finite becomes
// null without an error, texts are kept as they are; object keys given twice keep
// the last value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/json/value.hpp"

namespace zub::json {

enum class Layout : std::uint8_t { Pretty, Compact, Tree };

class Writer {
 public:
  explicit Writer(Layout layout = Layout::Pretty) : layout_(layout) {}

  void begin_object();
  void end_object();
  // size_hint: the number of elements to come, when known (a tree makes room for them).
  void begin_array(std::size_t size_hint = 0);
  void end_array();
  // The key of the next member of the open object.
  void key(std::string_view k);

  void null();
  void boolean(bool b);
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  void f32(float v);
  void f64(double v);
  void string(std::string_view s);
  // A tree: objects in their (ascending) key order.
  void value(const Value& v);

  // Sticky first failure (a non-finite float or a text that is not UTF-8); record writers put field names
  // in front of it as it travels up.
  bool failed() const { return failed_; }
  const Error& error() const { return error_; }
  void set_error(Error e) {
    error_ = std::move(e);
    failed_ = true;
  }

  // Room for a text of about n bytes, so that a large text is not copied as it grows.
  void reserve(std::size_t n);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

  // Tree layout: values are exact, so writers that shorten numbers for text leave them be.
  bool exact() const { return layout_ == Layout::Tree; }
  // Tree layout: the value written (null before anything was).
  Value take_value() { return std::move(root_); }

 private:
  void before_value();
  void newline_indent();
  Value* place(Value v);
  void open(Value v);

  Layout layout_;
  std::string out_;
  struct Level {
    bool empty = true;
  };
  std::vector<Level> stack_;
  bool after_key_ = false;
  bool failed_ = false;
  Error error_;
  // Tree layout: the value, its open containers (innermost last; an object's members
  // and an array's last element stay where they are while deeper values are added),
  // and the key of the next member.
  Value root_;
  std::vector<Value*> open_;
  std::string next_key_;
};

// A record or any value with a codec as a tree: to_value<T>(v), beside from_value in
// value_reader.hpp.

// The number texts on their own (also used inside error messages).
void append_f32(std::string& out, float v);
void append_f64(std::string& out, double v);
std::string format_f32(float v);
std::string format_f64(double v);
// A JSON string literal with the quotes: \" \\ \b \t \n \f \r escaped, other control
// characters as \u00xx; everything else (solidus, non-ASCII) as it is.
void append_quoted(std::string& out, std::string_view s);

// A tree as text.
std::string to_string(const Value& v, Layout layout = Layout::Pretty);

}  // namespace zub::json
