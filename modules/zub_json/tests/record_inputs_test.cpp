// The three whole-input readers and the record choices made for formats that refuse
// or skip unknown keys, keep pairs for a later record, or have no sequence form.

#include <gtest/gtest.h>

#include "zub/json/record.hpp"

namespace zub::json {
namespace {

// The three small types differ only in the choices their Record makes. They need operator==
// because the results of several readings are compared whole.
struct Refusing {
  std::string id;
  std::string name;
  friend bool operator==(const Refusing&, const Refusing&) = default;
};
struct Skipping {
  std::uint32_t n = 0;
  friend bool operator==(const Skipping&, const Skipping&) = default;
};
struct MapOnly {
  bool on = false;
  friend bool operator==(const MapOnly&, const MapOnly&) = default;
};

}  // namespace

// A specialisation has to stand in a namespace that encloses its template, so the unnamed
// namespace is closed before these and opened again after them.
template <>
struct Record<Refusing> {
  static constexpr std::string_view name = "Refusing";
  // Refusal comes at the key, before its value is looked at: {"x":tru} reports the unknown field
  // at column 4 and not the broken literal.
  static constexpr Unknown unknown = Unknown::Refuse;
  static constexpr auto fields = std::make_tuple(field("id", &Refusing::id), field("name", &Refusing::name));
  static constexpr bool required = true;
};
template <>
struct Record<Skipping> {
  static constexpr std::string_view name = "Skipping";
  // A skipped value is still checked for syntax, so tru fails, but it may nest 500 deep.
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields = std::make_tuple(field("n", &Skipping::n));
};
template <>
struct Record<MapOnly> {
  static constexpr std::string_view name = "MapOnly";
  // With this set, a sequence is refused by its type at column 0 and is not entered to count its
  // elements.
  static constexpr bool map_only = true;
  static constexpr auto fields = std::make_tuple(field("on", &MapOnly::on));
};

namespace {

// Reads the text as characters, as bytes and as a stream, and expects equal results. The stream
// hands out one byte at a time, so a token of two or more bytes is split between pieces.
template <class T>
std::string outcome(std::string_view text) {
  auto t = read_json_text<T>(text);
  auto b = read_json_bytes<T>(std::as_bytes(std::span(text.data(), text.size())));
  MemorySource one(text, 1);
  auto s = read_json_stream<T>(one);
  EXPECT_EQ(t, b) << text;
  EXPECT_EQ(t, s) << text;
  return t ? "ok" : t.error().display();
}

TEST(RecordInputs, ChoicesOfARecord) {
  const std::string deep = std::string(500, '[') + std::string(500, ']');
  struct Row {
    std::string text;
    std::string refusing, skipping, map_only;
  };
  // Column 132 is the depth limit: five bytes come before the brackets, the object takes one
  // level, and the 127th bracket would open level 128.
  const Row rows[] = {
      {R"({"x":1})", "unknown field `x`, expected `id` or `name` at line 1 column 4", "ok", "ok"},
      {R"({"x":)" + deep + "}", "unknown field `x`, expected `id` or `name` at line 1 column 4", "ok",
       "recursion limit exceeded at line 1 column 132"},
      {R"({"x":tru})", "unknown field `x`, expected `id` or `name` at line 1 column 4",
       "expected ident at line 1 column 9", "expected ident at line 1 column 9"},
      {"[]", "invalid length 0, expected struct Refusing with 2 elements at line 1 column 2", "ok",
       "invalid type: sequence, expected struct MapOnly at line 1 column 0"},
      {"", "EOF while parsing a value at line 1 column 0", "EOF while parsing a value at line 1 column 0",
       "EOF while parsing a value at line 1 column 0"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(outcome<Refusing>(r.text), r.refusing) << r.text;
    EXPECT_EQ(outcome<Skipping>(r.text), r.skipping) << r.text;
    EXPECT_EQ(outcome<MapOnly>(r.text), r.map_only) << r.text;
  }
}

TEST(RecordInputs, KeptPairsAreReadAtTheClosingBrace) {
  Reader r(R"({"id":"a","other":[1,{"b":2}],"name":5})");
  ASSERT_TRUE(r.enter_object());
  std::vector<KeptPair> kept;
  bool first = true;
  std::string_view key;
  while (*r.next_key(first, key)) {
    // The view is filled anew for each pair, so the name gets its own copy.
    std::string name(key);
    ASSERT_TRUE(r.colon());
    ASSERT_TRUE(keep_pair(r, name, kept));
  }
  ASSERT_TRUE(r.leave_object());
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1].text, R"([1,{"b":2}])");
  Refusing out;
  // The reader already stands behind the object, so the error gives column 39, the closing brace,
  // although the 5 is at column 38.
  auto read = read_record_from_pairs(r, kept, out);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(), "invalid type: integer `5`, expected a string at line 1 column 39");
  // A pair taken by the record is marked even though the read failed later; the unknown one stays
  // free for another record.
  EXPECT_TRUE(kept[0].claimed);
  EXPECT_FALSE(kept[1].claimed);
}

TEST(RecordInputs, ReadErrorParts) {
  JsonReadError e = json_read_error(Error("trailing characters at line 3 column 7"));
  EXPECT_EQ(e, (JsonReadError{"trailing characters", 3, 7}));
  EXPECT_EQ(e.display(), "trailing characters at line 3 column 7");
  // Without a position at its end, the message is shown unchanged.
  EXPECT_EQ(json_read_error(Error("connection reset")).display(), "connection reset");
}

}  // namespace
}  // namespace zub::json
