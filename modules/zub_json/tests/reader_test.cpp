/*
 * Checks the JSON reader and writer on in-memory text, mostly through tables that pair an input
 * with the exact result or error message it must give. One group parses whole texts into a tree
 * and looks at error positions, number kinds, key order and building a value by hand. The other
 * drives a reader directly and holds its quick reads of floats, unsigned integers and float arrays
 * against read_number on a second reader over the same text. In those comparisons the value, the
 * message and the end offset must agree, because callers carry on from wherever a read stops.
 */
#include "zub/json/reader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "zub/json/writer.hpp"

namespace {

using namespace zub;
using namespace zub::json;

// Folds success and failure into one string, so a table row can expect either "ok" or a message
// with a single comparison.
std::string parse_message(std::string_view text) {
  auto v = parse(text);
  return v ? "ok" : v.error().message();
}

TEST(Reader, SyntaxErrorsCarryTheirPosition) {
  struct Row {
    std::string input;
    const char* message;
  };
  const Row rows[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"{\n  \"a\": [1,\n  2,]\n}", "trailing comma at line 3 column 5"},
      {std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
      {std::string(127, '[') + std::string(127, ']'), "ok"},
      {"1e-400", "ok"},
      {R"("\ud83d\ude00 \u00e9")", "ok"},
      // Long texts, read eight bytes at a time, stop at the byte that matters.
      {"\"abcdefghijklmno\tpq\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 17"},
      {"\"abcdefghijklmno\xffpq\"", "invalid unicode code point at line 1 column 17"},
      {"\"abcdefghijklmnop", "EOF while parsing a string at line 1 column 17"},
      {"                \"abcdefghijklmn\\q\"", "invalid escape at line 1 column 33"},
  };
  for (const Row& row : rows) EXPECT_EQ(parse_message(row.input), row.message) << row.input;
}

TEST(Reader, NumbersKeepTheirKind) {
  // Integers stay exact as long as 64 bits hold them: 18446744073709551615 is 2^64 - 1 and remains
  // a UInt, and one more turns into a Float. -0 becomes a Float as well, since an integer zero has
  // no sign to keep.
  auto v = parse(R"([0, 18446744073709551615, -1, -0, 18446744073709551616, 1.5, 2e3])");
  ASSERT_TRUE(v);
  const Array& a = v->as_array();
  EXPECT_EQ(a[0].kind(), Value::Kind::UInt);
  EXPECT_EQ(a[1].as_uint(), 18446744073709551615ull);
  EXPECT_EQ(a[2].as_int(), -1);
  EXPECT_EQ(a[3].kind(), Value::Kind::Float);
  // Comparing with == would not do here, because -0.0 equals 0.0; the sign bit has to be looked
  // at.
  EXPECT_TRUE(std::signbit(a[3].as_float()));
  EXPECT_EQ(a[4].kind(), Value::Kind::Float);
  EXPECT_EQ(a[5].as_float(), 1.5);
  EXPECT_EQ(a[6].as_float(), 2000.0);
}

// Every decimal text reads as the double nearest to it, whichever way the reader
// takes to get there.
TEST(Reader, FloatsAreTheNearestDouble) {
  // Several texts lie exactly between two doubles, where the tie must go to the even one.
  // 9007199254740993.0 is 2^53 + 1 and reads as 9007199254740992, and the long text starting
  // 1.000000000000000111 is 1 + 2^-53 and reads as 1. 1e22 is the largest power of ten a double
  // holds exactly, so 1e23 already needs rounding.
  const char* texts[] = {
      "0.1", "-0.0", "0.76", "-40.5", "2.5e3", "1e22", "1e23", "1e-22", "8.5e-23", "4.9e-324",
      "9007199254740992.5", "9007199254740993.0", "123456789012345678.5", "3.14159265358979323846",
      "1.00000000000000011102230246251565404236316680908203125", "2.2250738585072014e-308",
      "1.7976931348623157e308", "0.000000000000000000000001", "12345678901234567890.0", "5e-1",
  };
  for (const char* text : texts) {
    double expected = 0;
    std::string_view t(text);
    // The standard library's conversion, which rounds to nearest, serves as the reference.
    std::from_chars(t.data(), t.data() + t.size(), expected);
    Reader r(t);
    auto got = r.read_f64();
    ASSERT_TRUE(got) << text;
    // Comparing bits catches an error in the last place and also tells -0.0 from 0.0, which ==
    // would let through.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(expected)) << text;
  }
}

TEST(Reader, ObjectsAreOrderedAndKeepTheLastRepeatedKey) {
  auto v = parse(R"({"b": 1, "a": {"y": 1, "x": 2}, "b": 3, "\u0041": true})");
  ASSERT_TRUE(v);
  EXPECT_EQ(to_string(*v, Layout::Compact), R"({"A":true,"a":{"x":2,"y":1},"b":3})");
}

TEST(Reader, TypedScalarsName) {
  struct Row {
    const char* input;
    const char* message;
  };
  // The limit and the type name are separate arguments: the number decides what is accepted, and
  // the name shows up in the message after "expected".
  auto u32 = [](std::string_view t) {
    Reader r(t);
    auto v = r.read_unsigned(4294967295u, "u32");
    return v ? std::to_string(*v) : v.error().message();
  };
  auto f32 = [](std::string_view t) {
    Reader r(t);
    auto v = r.read_f32();
    return v ? format_f32(*v) : v.error().message();
  };
  // A refused scalar is reported at its last byte, after it has been read, so 4294967296 gives
  // column 10. A sequence is refused on sight with nothing consumed, which gives column 0. The
  // message prints the parsed value and not the source text: 1e3 appears as 1000.0.
  const Row u32_rows[] = {
      {"4294967295", "4294967295"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"-1", "invalid value: integer `-1`, expected u32 at line 1 column 2"},
      {"1.0", "invalid type: floating point `1.0`, expected u32 at line 1 column 3"},
      {"1e3", "invalid type: floating point `1000.0`, expected u32 at line 1 column 3"},
      {"true", "invalid type: boolean `true`, expected u32 at line 1 column 4"},
      {"[1]", "invalid type: sequence, expected u32 at line 1 column 0"},
  };
  for (const Row& row : u32_rows) EXPECT_EQ(u32(row.input), row.message) << row.input;
  // 1e39 is a finite double but lies above the largest f32, about 3.4e38, so it narrows to
  // infinity and is not reported as an error.
  const Row f32_rows[] = {
      {"2", "2.0"},
      {"-0.0", "-0.0"},
      {"0.1", "0.1"},
      {"\"1.5\"", "invalid type: string \"1.5\", expected f32 at line 1 column 5"},
      {"null", "invalid type: null, expected f32 at line 1 column 4"},
      {"{\"x\": 1}", "invalid type: map, expected f32 at line 1 column 0"},
      {"1e39", "inf"},
  };
  for (const Row& row : f32_rows) EXPECT_EQ(f32(row.input), row.message) << row.input;
}

// read_f32 and read_plain_f32s take plain decimals by a short way: each must give
// the bits and the end position that the general number reader gives, for texts on
// both sides of the short way's limits (15 digits, a fraction, a sign, what follows).
TEST(Reader, PlainFloatsReadAsTheGeneralReaderReadsThem) {
  // 16777217 is 2^24 + 1, the first whole number an f32 cannot hold, so it shows how the narrowing
  // rounds. Texts such as "7.", "01" and "-x" must fail with equal messages, and those with a
  // comma, bracket, space or line feed behind the number must stop before it.
  std::vector<std::string> texts = {
      "0", "-0", "0.0", "-0.0", "0.76", "1.25", "12.0", "-40.5", "16777217", "-16777217", "16777216.5",
      "123456789012345", "-123456789012345", "12345678901234.5", "0.12345678901234", "1234567890123456",
      "0.123456789012345", "9007199254740993", "3.4028234", "340282350000000000000000000000000000000",
      "0.30000001192092896", "1e5", "1.5e-3", "2E3", "7.", "01", "-", "-x", "0.1,", "5]", "5 ", "5\n"};
  // Random decimals with up to 18 digits, half of them with a fraction.
  std::mt19937_64 next(0x9e3779b97f4a7c15ull);
  // The generator starts from a fixed seed, so each run tests the same texts and a failure can be
  // repeated.
  for (int i = 0; i < 20000; ++i) {
    std::string t = next() % 4 == 0 ? "-" : "";
    const int digits = 1 + static_cast<int>(next() % 18);
    // This is the index of the digit that the decimal point follows, or -1 for none. With 4 digits
    // and index 1 the text looks like 12.34. If the index falls on the last digit no point is
    // written, because the loop ends first, so a text such as "12." is not made here.
    const int point = next() % 2 ? static_cast<int>(next() % static_cast<std::uint64_t>(digits)) : -1;
    for (int d = 0; d < digits; ++d) {
      if (d == point + 1 && point >= 0) t += '.';
      // The first of several whole digits is drawn from 1 to 9, since a leading zero would make
      // the text invalid and test only the refusal. A zero may stand alone or directly before the
      // point.
      t += static_cast<char>('0' + (d == 0 && digits > 1 && point != 0 ? 1 + next() % 9 : next() % 10));
    }
    texts.push_back(t + (next() % 2 ? "," : ""));
  }
  for (const std::string& text : texts) {
    Reader fast(text), general(text);
    auto f = fast.read_f32();
    auto n = general.read_number("f32");
    ASSERT_EQ(f.has_value(), n.has_value()) << text;
    // When both refuse, only the messages are compared; there is no value to look at.
    if (!f) {
      EXPECT_EQ(f.error().message(), n.error().message()) << text;
      continue;
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*f), std::bit_cast<std::uint32_t>(n->as_float())) << text;
    // A wrong end position would not show in the value, but it would make the next read start in
    // the wrong place.
    EXPECT_EQ(fast.offset(), general.offset()) << text;
  }
}

// read_unsigned's short way for plain digits: the value, the end and every refusal as
// the general number reader makes them.
TEST(Reader, PlainUnsignedReadAsTheGeneralReaderReadsThem) {
  const char* texts[] = {"0",  "7",  "42,", "4294967295", "4294967296", "01",  "-1", "1.0", "1e3", "1E3",
                         "9999999999999999999", "18446744073709551615", "18446744073709551616",
                         "12345678901234567890 ", "0]", "3"};
  // The same texts run against both limits, so 4294967296 is refused in the first round and
  // accepted in the second. The name stays u32 in both, as it is only a label in the message.
  for (std::uint64_t max : {std::uint64_t{4294967295u}, std::numeric_limits<std::uint64_t>::max()}) {
    for (const char* text : texts) {
      Reader fast(text), general(text);
      auto got = fast.read_unsigned(max, "u32");
      auto n = general.read_number("u32");
      if (!n) {
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error().message(), n.error().message()) << text;
        continue;
      }
      // There are three outcomes: an unsigned number within the limit is accepted, a float such as
      // 1.0 is the wrong type, and the rest, such as -1 or a number above the limit, is a wrong
      // value.
      if (n->kind == Number::Kind::UInt && n->u <= max) {
        ASSERT_TRUE(got) << text;
        EXPECT_EQ(*got, n->u) << text;
        EXPECT_EQ(fast.offset(), general.offset()) << text;
      } else {
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error().message(), n->kind == Number::Kind::Float ? general.invalid_type(*n, "u32").message()
                                                                        : general.invalid_value(*n, "u32").message())
            << text;
      }
    }
  }
}

TEST(Reader, PlainFloatArraysOrNothing) {
  // The count n is exact: an array with fewer or more elements is refused.
  struct Row {
    const char* text;
    std::size_t n;
    bool read;
  };
  const Row rows[] = {
      {"[1.0, -0.5, 2]", 3, true},
      {"[\n  0.76,\n  0.66,\n  1.0,\n  1.0\n]", 4, true},
      {"[1.0, 2.0]", 3, false},
      {"[1.0, 2.0, 3.0, 4.0]", 3, false},
      {"[1.0, 2.0, 3.0,]", 3, false},
      {"[1.0, 2e0, 3.0]", 3, false},
      {"[1.0, \"2\", 3.0]", 3, false},
      {"[1.0 2.0 3.0]", 3, false},
      {"[01, 2, 3]", 3, false},
      {"[1, 2, 3", 3, false},
  };
  for (const Row& row : rows) {
    Reader r(row.text);
    ASSERT_EQ(r.peek(), Peek::Array);
    // The nines are markers. After a refusal the first slot must still hold 9, even for "[1.0,
    // 2.0]", whose first element is fine on its own.
    float got[4] = {9, 9, 9, 9};
    ASSERT_EQ(r.read_plain_f32s(got, row.n), row.read) << row.text;
    if (!row.read) {
      // The reader must still stand at the opening bracket, so that a caller can read the same
      // array again the general way.
      EXPECT_EQ(r.offset(), 0u) << row.text;
      EXPECT_EQ(got[0], 9.0f) << row.text;
      continue;
    }
    // This passes only if the closing bracket was consumed along with the elements.
    EXPECT_TRUE(r.finish()) << row.text;
    Reader general(row.text);
    ASSERT_TRUE(general.enter_array());
    // The flag starts true for the whole array and is handed to each call; the loop does not touch
    // it itself.
    bool first = true;
    for (std::size_t i = 0; i < row.n; ++i) {
      ASSERT_TRUE(*general.more_elements(first));
      auto n = general.read_number("f32");
      ASSERT_TRUE(n);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(n->as_float())) << row.text;
    }
  }
  // Nesting stays counted: at the depth limit the array is left to the general reader.
  std::string deep(128, '[');
  // Only the innermost array is closed, which is enough because the outer ones are never read to
  // their end.
  deep += "1, 2]";
  Reader r(deep);
  // This opens 127 levels, the most that are allowed, and leaves the reader at the 128th bracket.
  for (int i = 0; i < 127; ++i) ASSERT_TRUE(r.enter_array());
  float got[2];
  EXPECT_FALSE(r.read_plain_f32s(got, 2));
  EXPECT_EQ(r.enter_array().error().message(), "recursion limit exceeded at line 1 column 128");
}

}  // namespace

namespace {

// Indexing a default-made value by key turns it into an object and adds the member, while find
// leaves it alone and gives a null pointer for a key that is absent. The int 5 is stored as UInt
// because it is not negative. The members come out sorted by key, whatever order they were set in,
// and the written text parses back to an equal value.
TEST(Value, BuildsAndLooksUp) {
  zub::json::Value v;
  v["n"] = 5;
  v["m"] = -5LL;
  v["f"] = 0.5f;
  v["s"] = "text";
  v["list"] = zub::json::Array{true, nullptr, 7u};
  EXPECT_EQ(v.find("n")->kind(), zub::json::Value::Kind::UInt);
  EXPECT_EQ(v.find("m")->as_int(), -5);
  EXPECT_EQ(v.find("f")->number(), 0.5);
  EXPECT_EQ(v.find("missing"), nullptr);
  EXPECT_EQ(zub::json::to_string(v, zub::json::Layout::Compact),
            R"({"f":0.5,"list":[true,null,7],"m":-5,"n":5,"s":"text"})");
  EXPECT_EQ(zub::json::parse(zub::json::to_string(v)).value(), v);
}

}  // namespace
