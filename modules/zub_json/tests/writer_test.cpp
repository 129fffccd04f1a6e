/*
 * Pins the exact text and values a Writer gives, first in its default pretty layout and last in
 * the Tree layout. The number tables fix the shortest digits and the points where exponents begin.
 * The failure tests feed floats or bytes that have no JSON form and expect failed() to be set,
 * with parse and Reader as the counterpart that reads the text back. Tree output is fetched with
 * take_value() instead, and there the same inputs are kept or become null without failing.
 */
#include "zub/json/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zub/json/reader.hpp"

namespace {

using namespace zub;
using namespace zub::json;

TEST(Writer, SingleFloatsAreShortestAndReadBack) {
  struct Row {
    float value;
    const char* text;
  };
  // Plain notation still holds at 1e-6 and 1e12, while 1e-7 and 1e13 take an exponent, so moving
  // either switch point breaks a row.
  const Row rows[] = {
      {1.0f, "1.0"},          {0.1f, "0.1"},          {0.15f, "0.15"},       {0.063f, "0.063"},
      {100.0f, "100.0"},      {320.0f, "320.0"},      {-40.5f, "-40.5"},     {0.0f, "0.0"},
      {-0.0f, "-0.0"},        {1e-6f, "0.000001"},    {1e-7f, "1e-7"},       {1.5e-7f, "1.5e-7"},
      {1e12f, "1000000000000.0"}, {1e13f, "1e+13"},   {16777216.0f, "16777216.0"},
      {3.4028235e38f, "3.4028235e+38"}, {1.0e-45f, "1e-45"}, {0.76f, "0.76"},
      {-3.0f, "-3.0"},        {16777215.0f, "16777215.0"}, {-16777215.0f, "-16777215.0"},
      {1e7f, "10000000.0"},   {2.5f, "2.5"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(format_f32(row.value), row.text);
    Reader r(row.text);
    auto back = r.read_f32();
    ASSERT_TRUE(back);
    // Bits are compared because == takes -0.0f and 0.0f as equal, which would hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*back), std::bit_cast<std::uint32_t>(row.value)) << row.text;
  }
}

TEST(Writer, DoubleFloatsAreShortestAndKeepAFraction) {
  struct Row {
    double value;
    const char* text;
  };
  // Doubles switch at other points than floats: 1e-5 and 1e15 are still plain, 1e-6 and 1e16 are
  // not.
  const Row rows[] = {
      {3.0, "3.0"},         {1000.0, "1000.0"}, {0.1, "0.1"},
      {1e15, "1000000000000000.0"}, {1e16, "1e+16"}, {1e-5, "0.00001"},
      {1e-6, "1e-6"},       {9223372036854775808.0, "9.223372036854776e+18"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const Row& row : rows) EXPECT_EQ(format_f64(row.value), row.text);
}

TEST(Writer, PrettyLayout) {
  Writer w;
  w.begin_object();
  w.key("version");
  w.u64(1);
  w.key("entities");
  w.begin_array();
  w.end_array();
  w.key("o");
  w.begin_object();
  w.end_object();
  w.key("list");
  w.begin_array();
  w.i64(-5);
  // Quotes, the tab and the control byte 0x01 must be escaped; the slash and the two bytes of the
  // UTF-8 letter go out unchanged.
  w.string("a\t\"b\"\x01/\xc3\xa9");
  w.boolean(false);
  w.null();
  w.end_array();
  w.end_object();
  EXPECT_FALSE(w.failed());
  EXPECT_EQ(w.text(), "{\n  \"version\": 1,\n  \"entities\": [],\n  \"o\": {},\n  \"list\": [\n    -5,\n"
                      "    \"a\\t\\\"b\\\"\\u0001/\xc3\xa9\",\n    false,\n    null\n  ]\n}");
}

TEST(Writer, NonFiniteFloatsFail) {
  for (float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()}) {
    Writer w;
    w.begin_array();
    w.f32(1.0f);
    w.f32(v);
    // The failure must last: closing the array after the bad value does not clear it.
    w.end_array();
    ASSERT_TRUE(w.failed());
    EXPECT_NE(w.error().message().find("is not a finite number"), std::string::npos);
  }
}

// The writer fails exactly where the reader would refuse the text it wrote.
TEST(Writer, TextsThatAreNotUtf8Fail) {
  struct Row {
    const char* text;
    bool valid;
  };
  // The refused rows are a cut-off sequence, two overlong forms of a slash, a surrogate (U+D800),
  // a code point past U+10FFFF, a byte UTF-8 never uses and a lone continuation byte.
  const Row rows[] = {
      {"plain", true},           {"\xc3\xa9", true},      {"\xf0\x9f\x98\x80", true}, {"\xef\xbf\xbf", true},
      {"\xc3", false},           {"\xc0\xaf", false},     {"\xe0\x80\xaf", false},    {"\xed\xa0\x80", false},
      {"\xf4\x90\x80\x80", false}, {"a\xff", false},      {"\x80", false},
  };
  for (const Row& row : rows) {
    for (bool as_key : {false, true}) {
      Writer w;
      w.begin_object();
      w.key(as_key ? row.text : "k");
      w.string(as_key ? "v" : row.text);
      w.end_object();
      EXPECT_EQ(w.failed(), !row.valid) << row.text;
      EXPECT_EQ(parse(w.text()).has_value(), row.valid) << row.text;
      if (!row.valid) {
        EXPECT_EQ(w.error().message(), "text is not valid UTF-8 and has no JSON form");
      }
    }
  }
}

TEST(Writer, TreesRoundTrip) {
  const char* text = "{\n  \"a\": [\n    1,\n    -2,\n    2.5,\n    \"x\"\n  ],\n  \"b\": {\n    \"c\": null\n  }\n}";
  auto v = parse(text);
  ASSERT_TRUE(v);
  EXPECT_EQ(to_string(*v), text);
}

TEST(Writer, TreeLayoutBuildsTheValueExactly) {
  Writer w(Layout::Tree);
  w.begin_object();
  w.key("f");
  w.f32(0.1f);
  w.key("list");
  w.begin_array();
  // Signed 5 is expected back as UInt and -5 as Int: the sign of the value picks the kind, not the
  // method called.
  w.i64(5);
  w.i64(-5);
  w.u64(18446744073709551615u);
  w.f64(std::numeric_limits<double>::quiet_NaN());
  w.f32(-std::numeric_limits<float>::infinity());
  w.begin_object();
  w.end_object();
  w.string("\xff");
  w.end_array();
  w.key("k");
  w.boolean(true);
  w.key("k");  // given twice: the last value stays
  w.null();
  w.key("nested");
  w.value(*parse(R"({"b": [1], "a": 2.5})"));
  w.end_object();
  // Not finite and not UTF-8 have no text form, but a tree holds them without failing.
  EXPECT_FALSE(w.failed());
  EXPECT_TRUE(w.exact());
  Value v = w.take_value();
  // The float is widened, so the tree holds the exact double of 0.1f rather than 0.1.
  EXPECT_EQ(v.find("f")->as_float(), 0.100000001490116119384765625);
  const Array& list = v.find("list")->as_array();
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].kind(), Value::Kind::UInt);
  EXPECT_EQ(list[1].kind(), Value::Kind::Int);
  EXPECT_EQ(list[2].as_uint(), 18446744073709551615u);
  EXPECT_TRUE(list[3].is_null());
  EXPECT_TRUE(list[4].is_null());
  EXPECT_EQ(list[5], Value(Object{}));
  EXPECT_EQ(list[6].as_string(), "\xff");
  EXPECT_TRUE(v.find("k")->is_null());
  // The keys are given in another order here, so equality of objects must not depend on it.
  EXPECT_EQ(*v.find("nested"), *parse(R"({"a": 2.5, "b": [1]})"));
  EXPECT_TRUE(w.text().empty());
}

}  // namespace
