/*
 * Checks how C++ types described by Record, Enum and Tagged specialisations are read from JSON and
 * written back. The types come first, then their descriptions, then tables of exact messages and a
 * round trip. Most of the later tests read one text twice, once from memory and once from a stream
 * in small pieces, and demand the same outcome, so a quick path for plainly written text cannot
 * drift from the member-by-member reading. The last tests hold SortedMap against std::map in the
 * same manner.
 */
#include "zub/json/record.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>

namespace {

using namespace zub;
using namespace zub::json;

// The enumerators count from 0 and pick their text from Enum<Color>::names by position, so the two
// lists must keep the same order.
enum class Color : std::uint8_t { Red, Green, Blue };

struct SphereV {
  float radius = 0;
};
struct BoxV {
  Vec3 size;
};
using Shape = std::variant<BoxV, SphereV>;

struct Key {
  float time = 0;
  std::string name;
};

// Its four members cover the different presence rules, set one by one in the Record below.
struct Mixed {
  std::uint32_t id = 0;
  std::optional<std::string> note;
  bool flag = false;
  float weight = 0;
};

// The defaults matter: a member that the text leaves out keeps the value given here, so even
// {"color": {"Red": null}} makes a complete Thing.
struct Thing {
  std::string label = "x";
  Color color = Color::Green;
  std::uint32_t count = 3;
  Vec3 at{1, 2, 3};
  std::vector<std::string> links;
  std::optional<Mat4> rest;
  Shape shape = SphereV{0.5f};
  std::vector<Key> keys;
};

// A record of vectors only, which the reader takes in one step when it is written plainly.
struct Pose {
  Vec3 at{1, 2, 3};
  Quat turn{0, 0, 0, 1};
  Vec2 size{1, 1};
  friend bool operator==(const Pose&, const Pose&) = default;
};

// A record of plain members, which the reader takes in one step when they are written
// plainly and in order, some left out.
struct Look {
  Color color = Color::Red;
  std::string name;
  bool shown = true;
  float weight = 1;
  std::uint32_t count = 0;
  Vec4 tint{1, 1, 1, 1};
  friend bool operator==(const Look&, const Look&) = default;
};

}  // namespace

// These specialisations belong to zub::json, so they stand outside the unnamed namespace that
// holds the types.
template <>
struct zub::json::Record<Look> {
  static constexpr std::string_view name = "Look";
  // The order here is the order in which members count as plainly written, and also the order of
  // values when the record is given as a sequence.
  static constexpr auto fields =
      std::make_tuple(field("color", &Look::color), field("name", &Look::name).omit_empty(),
                      field("shown", &Look::shown), field("weight", &Look::weight), field("count", &Look::count),
                      field("tint", &Look::tint));
};

template <>
struct zub::json::Record<Pose> {
  static constexpr std::string_view name = "Pose";
  static constexpr auto fields =
      std::make_tuple(field("at", &Pose::at), field("turn", &Pose::turn), field("size", &Pose::size));
};

template <>
struct zub::json::Enum<Color> {
  // Green has the value 1 and so takes the second name. A name put in the wrong place would still
  // compile and would silently swap colours.
  static constexpr std::array<std::string_view, 3> names = {"Red", "Green", "Blue"};
};
template <>
struct zub::json::Record<SphereV> {
  static constexpr std::string_view name = "Shape::Sphere";
  // This changes how messages describe the type: "struct variant Shape::Sphere" where a normal
  // record such as Key says "struct Key".
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field("radius", &SphereV::radius));
};
template <>
struct zub::json::Record<BoxV> {
  static constexpr std::string_view name = "Shape::Box";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field("size", &BoxV::size));
};
template <>
struct zub::json::Tagged<Shape> {
  static constexpr std::string_view name = "Shape";
  static constexpr std::string_view tag = "kind";
  // The names follow the order of the alternatives in the variant: index 0 is BoxV and index 1 is
  // SphereV. The two lists have to be changed together.
  static constexpr std::array<std::string_view, 2> names = {"Box", "Sphere"};
};
template <>
struct zub::json::Record<Key> {
  static constexpr std::string_view name = "Key";
  // No field may be left out: {"time": 1} fails with a missing name, although the struct itself
  // has a default for it.
  static constexpr bool required = true;
  static constexpr auto fields = std::make_tuple(field("time", &Key::time), field("name", &Key::name));
};
template <>
struct zub::json::Record<Mixed> {
  static constexpr std::string_view name = "Mixed";
  static constexpr auto fields = std::make_tuple(field("id", &Mixed::id), field("note", &Mixed::note),
                                                 field("flag", &Mixed::flag), field("weight", &Mixed::weight));
  // One entry for each field, in field order. A Keyed field may be missing from an object but must
  // have its place in a sequence; a Default field may be missing from both.
  static constexpr std::array<Presence, 4> presence = {Presence::Required, Presence::Keyed, Presence::Default,
                                                       Presence::Required};
};
template <>
struct zub::json::Record<Thing> {
  static constexpr std::string_view name = "Thing";
  // A member marked omit_empty is not written when it is empty. That is why rest does not appear
  // in the round-trip text, where it was never set.
  static constexpr auto fields = std::make_tuple(
      field("label", &Thing::label), field("color", &Thing::color), field("count", &Thing::count),
      field("at", &Thing::at), field("links", &Thing::links).omit_empty(), field("rest", &Thing::rest).omit_empty(),
      field("shape", &Thing::shape), field("keys", &Thing::keys).omit_empty());
};

namespace {

// Gives "ok" or the message, so that accepted and refused texts fit in one table.
std::string read_error(std::string_view text) {
  auto r = from_text<Thing>(text);
  if (r) return "ok";
  return r.error().message();
}

TEST(Record, Messages) {
  struct Row {
    const char* input;
    const char* message;
  };
  // Too few values are noticed at the closing bracket, so [1, 2] fails at column 13, while a
  // fourth value is reported where it begins, at column 18. In the sequence form of a tagged type
  // the tag is not counted, so ["Sphere"] has length 0. A missing field is reported at the brace
  // that closes its object. The last rows show accepted variations: a unit name given as a one-key
  // map, a tag that comes after the fields, and a tagged value written as a sequence.
  const Row rows[] = {
      {R"({"at": [1, 2]})", "invalid length 2, expected a sequence of 3 f32 values at line 1 column 13"},
      {R"({"at": [1, 2, 3, 4]})", "trailing characters at line 1 column 18"},
      {R"({"count": 1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 13"},
      {R"({"count": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 12"},
      {R"({"color": "red"})", "unknown variant `red`, expected one of `Red`, `Green`, `Blue` at line 1 column 15"},
      {R"({"keys": [{"time": 1}]})", "missing field `name` at line 1 column 21"},
      {R"({"keys": [[1]]})", "invalid length 1, expected struct Key with 2 elements at line 1 column 13"},
      {R"({"at": [1, 2, 3,]})", "trailing comma at line 1 column 17"},
      {R"({"label": "a"} x)", "trailing characters at line 1 column 16"},
      {R"({"label": "a", "label": "b"})", "duplicate field `label` at line 1 column 22"},
      {R"({"shape": {"radius": 1}})", "missing field `kind` at line 1 column 23"},
      {R"({"shape": {"kind": "Sphere"}})", "missing field `radius` at line 1 column 28"},
      {R"({"shape": ["Sphere"]})", "invalid length 0, expected struct variant Shape::Sphere with 1 element at line 1 column 20"},
      {R"({"shape": null})", "invalid type: null, expected internally tagged enum Shape at line 1 column 14"},
      {R"(5)", "invalid type: integer `5`, expected struct Thing at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"color": {"Red": null}})", "ok"},
      {R"({"shape": {"radius": 2, "kind": "Sphere"}})", "ok"},
      {R"({"shape": ["Box", [1, 2, 3]]})", "ok"},
  };
  for (const Row& row : rows) EXPECT_EQ(read_error(row.input), row.message) << row.input;
}

// Per-field presence: a short sequence names where the first field that must be given stands.
TEST(Record, PresencePerField) {
  struct Row {
    const char* input;
    const char* message;
  };
  // The number in a length message is the index of the first field that may not be left out. For
  // [1] that is note at index 1, as a Keyed field needs its place. For [1, "n"] the search passes
  // flag, which has a default, and stops at weight, index 3.
  const Row rows[] = {
      {R"({"id": 1, "weight": 2})", "ok"},
      {R"({"weight": 2})", "missing field `id` at line 1 column 13"},
      {R"({"id": 1})", "missing field `weight` at line 1 column 9"},
      {R"([1, null, true, 2])", "ok"},
      {R"([1])", "invalid length 1, expected struct Mixed with 4 elements at line 1 column 3"},
      {R"([1, "n"])", "invalid length 3, expected struct Mixed with 4 elements at line 1 column 8"},
      {R"([])", "invalid length 0, expected struct Mixed with 4 elements at line 1 column 2"},
  };
  for (const Row& row : rows) {
    auto r = from_text<Mixed>(row.input);
    EXPECT_EQ(r ? std::string("ok") : r.error().message(), row.message) << row.input;
  }
  auto read = from_text<Mixed>(R"({"id": 7, "weight": 1.5})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->id, 7u);
  // The key was absent, so the optional stays empty and no error is raised.
  EXPECT_FALSE(read->note);
}

TEST(Record, RoundTrip) {
  Thing t;
  t.links = {"a", "b"};
  t.keys = {{1.5f, "k"}};
  t.shape = BoxV{{1, 2, 3}};
  auto text = to_text(t);
  ASSERT_TRUE(text);
  auto back = from_text<Thing>(*text);
  ASSERT_TRUE(back) << back.error().message();
  auto again = to_text(*back);
  // Thing has no operator==, so the two written texts are compared instead. Whatever was lost in
  // reading would be missing from the second text.
  EXPECT_EQ(*again, *text);
  // This pins the default layout: two spaces for each level, members in field order, the tag ahead
  // of the other members, and whole floats written with .0.
  EXPECT_EQ(*text, R"({
  "label": "x",
  "color": "Green",
  "count": 3,
  "at": [
    1.0,
    2.0,
    3.0
  ],
  "links": [
    "a",
    "b"
  ],
  "shape": {
    "kind": "Box",
    "size": [
      1.0,
      2.0,
      3.0
    ]
  },
  "keys": [
    {
      "time": 1.5,
      "name": "k"
    }
  ]
})");
}

// Reads `text` as a T over the text (where plainly written parts take the one-step
// ways) and over a stream of `chunk`-byte pieces (which always reads member by
// member): the same message, and values that `same` finds alike.
template <class T, class Same>
void expect_read_alike(const std::string& text, std::size_t chunk, Same same) {
  // The check for trailing text runs only after a good read, so the first error is the one
  // reported. The value is returned after a failure too, because the caller decides whether to
  // look at it.
  auto read = [](Reader& r) -> std::pair<T, std::string> {
    T value;
    auto done = read_record(r, value);
    if (done) done = r.finish();
    return {value, done ? "ok" : done.error().message()};
  };
  Reader fast(text);
  MemorySource source(text, chunk);
  Reader stream(source);
  auto [a, a_message] = read(fast);
  auto [b, b_message] = read(stream);
  EXPECT_EQ(a_message, b_message) << text;
  // Values are compared only after success. A failed read may leave a half-filled value, and how
  // far it was filled may differ between the two ways.
  if (a_message == "ok") {
    EXPECT_TRUE(same(a, b)) << text;
  }
}

// A record of vectors reads the same either way, bit for bit.
TEST(Record, VectorRecordsReadAlikeEitherWay) {
  const char* texts[] = {
      R"({"at": [0.5, -0.0, 12], "turn": [0.0, 0.0, 0.0, 1.0], "size": [2.25, 3]})",
      "{\n  \"at\": [\n    1.0,\n    2.0,\n    3.0\n  ],\n  \"turn\": [0, 0, 1, 0],\n  \"size\": [1, 1]\n}",
      R"({"turn": [0, 0, 1, 0], "at": [1, 2, 3], "size": [1, 1]})",
      R"({"at": [1, 2, 3], "size": [1, 1]})",
      R"({"at": [1, 2, 3], "turn": [0, 0, 1, 0], "size": [1, 1], "more": 1})",
      R"({"at": [1, 2, 3], "at": [1, 2, 3], "size": [1, 1]})",
      R"({"at": [1e2, 2, 3], "turn": [0, 0, 1, 0], "size": [1, 1]})",
      R"({"at": [1, 2], "turn": [0, 0, 1, 0], "size": [1, 1]})",
      R"({"at": [1, 2, 3], "turn": [0, 0, 1, 0], "size": [1, 1],})",
      R"({"at": [1, 2, 3], "turn": [0, 0, 1, 0], "size": [1, 1])",
      R"({"a\u0074": [1, 2, 3], "turn": [0, 0, 1, 0], "size": [1, 1]})",
      R"({"at": [1, 2, 3] "turn": [0, 0, 1, 0], "size": [1, 1]})",
      R"({"at": [1, 2, 3], "turn": [0, 0, 1, 0], "size": [1, "1"]})",
      R"({"at": [01, 2, 3], "turn": [0, 0, 1, 0], "size": [1, 1]})",
      R"({})",
  };
  // Comparing memory tells -0.0 from 0.0, which operator== does not. It relies on Pose being
  // nothing but floats with no padding between them.
  for (const char* text : texts)
    expect_read_alike<Pose>(text, 7, [](const Pose& a, const Pose& b) { return std::memcmp(&a, &b, sizeof a) == 0; });
  // Nesting stays counted: at the limit the record is refused alike, at the object
  // (127 levels open) or at its first array (126).
  for (int depth : {125, 126, 127}) {
    // With 125 brackets open the object is level 126 and its arrays are level 127, the last one
    // allowed. One more bracket pushes the first array over the limit, and two more the object
    // itself. The brackets are never closed, which does no harm because only the record is read
    // and finish is not called.
    std::string text(static_cast<std::size_t>(depth), '[');
    text += R"({"at": [1, 2, 3], "turn": [0, 0, 1, 0], "size": [1, 1]})";
    Reader fast(text);
    MemorySource source(text, 7);
    Reader stream(source);
    for (int i = 0; i < depth; ++i) ASSERT_TRUE(fast.enter_array() && stream.peek() == Peek::Array && stream.enter_array());
    Pose a, b;
    auto x = read_record(fast, a);
    auto y = read_record(stream, b);
    // Equal messages alone would also pass if both ways refused every depth, so the one depth that
    // must succeed is named.
    EXPECT_EQ(x.has_value(), depth == 125) << depth;
    EXPECT_EQ(x ? std::string("ok") : x.error().message(), y ? std::string("ok") : y.error().message()) << depth;
  }
}

// The same for a record of plain members: enumerations, texts, flags, numbers and a
// vector, in order or not, some left out, written plainly or not.
TEST(Record, PlainRecordsReadAlikeEitherWay) {
  // Among these are the largest u32 and the number after it, a name with an accented letter both
  // escaped and as plain bytes, a short name beside long ones, literals that are cut off or run
  // on, and a whole record as a sequence. The third text leaves out members in the middle and at
  // the end, which must keep their defaults.
  const char* texts[] = {
      R"({"color": "Blue", "name": "a long enough name", "shown": false, "weight": 0.25, "count": 7, "tint": [0.5, 0.5, 0.5, 1.0]})",
      R"({"color": "Green", "shown": true, "count": 4294967295, "tint": [1, 2, 3, 4]})",
      "{\n  \"color\": \"Blue\",\n  \"weight\": -0.0\n}",
      R"({})",
      R"({"shown": false, "color": "Blue"})",
      R"({"color": "Blue", "color": "Red"})",
      R"({"color": "blue"})",
      R"({"color": {"Blue": null}})",
      R"({"name": "caf\u00e9 on the corner of the street"})",
      R"({"name": "café on the corner of the street"})",
      R"({"name": "short"})",
      R"({"shown": 1})",
      R"({"shown": truex})",
      R"({"shown": tru})",
      R"({"weight": 1e3})",
      R"({"weight": "1"})",
      R"({"count": 4294967296})",
      R"({"count": -1})",
      R"({"count": 1.0})",
      R"({"tint": [1, 2, 3]})",
      R"({"other": 1, "color": "Blue"})",
      R"({"color": "Blue",})",
      R"({"color": "Blue" "shown": true})",
      R"({"color": "Blue")",
      R"([ "Blue", "n", false, 2.5, 3, [1, 1, 1, 1]])",
  };
  for (const char* text : texts)
    expect_read_alike<Look>(text, 5, [](const Look& a, const Look& b) {
      // The weight is compared again by bits because one text gives -0.0, and == would accept 0.0
      // in its place.
      return a == b && std::bit_cast<std::uint32_t>(a.weight) == std::bit_cast<std::uint32_t>(b.weight);
    });
}

// Tagged unions too: a plainly written alternative (tag first, every field in order)
// reads over a text as member by member over a stream, and so does every other form.
TEST(Record, TaggedAlternativesReadAlikeEitherWay) {
  // Only the first two have the tag first and their field in place. Later ones move, repeat or
  // omit the tag, name an alternative that does not exist, spell Sphere with an escape, or use a
  // radius beyond the range of an f32.
  const char* shapes[] = {
      R"({"kind": "Box", "size": [1, 2, 3]})",
      "{\n  \"kind\": \"Sphere\",\n  \"radius\": 0.25\n}",
      R"({"size": [1, 2, 3], "kind": "Box"})",
      R"({"kind": "Sphere", "radius": 2, "other": [1, {"a": 2}]})",
      R"({"kind": "Sphere"})",
      R"({"kind": "Cone", "radius": 2})",
      R"({"kind": "Sphere", "radius": 2, "kind": "Box"})",
      R"({"kind": "Sphere", "radius": 2, "radius": 3})",
      R"({"kind": "Box", "size": [1, 2]})",
      R"({"kind": "Box", "size": [1, 2, 3],})",
      R"({"kind": "Sphere", "radius": 1e40})",
      R"({"kind": "Sphere", "radius": "2"})",
      R"({"kind": "Sph\u0065re", "radius": 2})",
      R"(["Sphere", 2])",
      R"({})",
  };
  // Each shape is put inside a Thing behind a label, so the tagged value is read as a member, with
  // text before and after it. Pieces of 3 bytes split keys and tag names.
  for (const char* shape : shapes)
    expect_read_alike<Thing>(std::string(R"({"label": "a", "shape": )") + shape + "}", 3,
                             [](const Thing& a, const Thing& b) {
                               // The index has to be compared first, since std::get throws when
                               // the variant holds the other alternative.
                               if (a.shape.index() != b.shape.index()) return false;
                               if (a.shape.index() == 0)
                                 return std::memcmp(&std::get<0>(a.shape), &std::get<0>(b.shape), sizeof(BoxV)) == 0;
                               return std::bit_cast<std::uint32_t>(std::get<1>(a.shape).radius) ==
                                      std::bit_cast<std::uint32_t>(std::get<1>(b.shape).radius);
                             });
}

// Broken and odd texts near the plain forms (bytes changed, dropped or doubled) read
// alike either way too: whatever the one-step ways give up on, the general reading
// reports as it always has.
TEST(Record, MutatedTextsReadAlikeEitherWay) {
  // The position in this list decides which type reads the text: 0 is Look, 1 is Pose and 2 is
  // Thing. The switch at the end of the loop uses the same i % 3, so both must keep this order.
  const std::string bases[] = {
      "{\n  \"color\": \"Blue\",\n  \"name\": \"a long enough name\",\n  \"shown\": false,\n  \"weight\": 0.25,\n"
      "  \"count\": 7,\n  \"tint\": [\n    0.5,\n    0.5,\n    0.5,\n    1.0\n  ]\n}",
      R"({"at": [0.5, -0.0, 12], "turn": [0.0, 0.0, 0.0, 1.0], "size": [2.25, 3]})",
      R"({"label": "a", "shape": {"kind": "Box", "size": [1.0, 2.0, 3.0]}, "count": 4})",
  };
  // These are characters that JSON itself uses: punctuation, digits, signs, and the letters of
  // true, false and null. A changed text therefore tends to stay close to valid, where the two
  // ways could most easily disagree.
  const char alphabet[] = "{}[],:\" 0123456789.-eE\\natrufls";
  std::mt19937_64 next(0x2545f4914f6cdd1dull);
  // The seed is fixed and the bases take turns, so every run makes the same 2000 texts from each
  // base.
  for (int i = 0; i < 6000; ++i) {
    std::string text = bases[i % 3];
    for (int edits = 1 + static_cast<int>(next() % 3); edits > 0; --edits) {
      const std::size_t at = next() % text.size();
      switch (next() % 3) {
        // One is subtracted from the size to leave out the terminating null of the array.
        case 0: text[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
        case 1: text.erase(at, 1); break;
        default: text.insert(at, 1, text[at]);
      }
      // An erase can empty the text, and the next edit would then take a remainder by zero.
      // Putting a brace back keeps the size at one or more.
      if (text.empty()) text = "{";
    }
    switch (i % 3) {
      case 0: expect_read_alike<Look>(text, 4, [](const Look& a, const Look& b) { return a == b; }); break;
      case 1:
        expect_read_alike<Pose>(text, 4, [](const Pose& a, const Pose& b) { return std::memcmp(&a, &b, sizeof a) == 0; });
        break;
      default:
        expect_read_alike<Thing>(text, 4, [](const Thing& a, const Thing& b) {
          return a.label == b.label && a.count == b.count && a.shape.index() == b.shape.index();
        });
    }
  }
}

}  // namespace

namespace {

using namespace zub;

// Compares keys and values in iteration order across two different map types. Passing both ends to
// std::equal makes maps of different length unequal instead of reading past the shorter one.
template <class A, class B>
bool same_entries(const A& a, const B& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x.first == y.first && x.second == y.second; });
}

// A map in one sorted array reads, fails and writes as std::map does, whatever order
// its keys come in and however often one repeats.
TEST(Record, SortedMapsReadAsMapsDo) {
  // The fourth text gives its keys out of order and two of them twice. The last value wins, so
  // both maps must hold a = 5, b = 3 and c = 4. The final three must fail in both, on a wrong
  // value type, a sequence and a trailing comma.
  const char* inputs[] = {
      R"({})",
      R"({"a": 1, "b": 2, "c": 3})",
      R"({"c": 3, "b": 2, "a": 1})",
      R"({"b": 1, "a": 2, "b": 3, "c": 4, "a": 5})",
      R"({"a": 1, "b": "x"})",
      R"([1, 2])",
      R"({"a": 1,})",
  };
  for (const char* input : inputs) {
    auto tree = json::read_json_text<std::map<std::string, int>>(input);
    auto flat = json::read_json_text<SortedMap<std::string, int>>(input);
    ASSERT_EQ(tree.has_value(), flat.has_value()) << input;
    if (!tree) {
      // The displayed error includes the position, so the two must also stop at the same byte.
      EXPECT_EQ(tree.error().display(), flat.error().display()) << input;
      continue;
    }
    EXPECT_TRUE(same_entries(*tree, *flat)) << input;
    // Each map goes through its own Codec into its own writer, and the texts must match exactly,
    // order included.
    json::Writer a, b;
    json::Codec<std::map<std::string, int>>::write(a, *tree);
    json::Codec<SortedMap<std::string, int>>::write(b, *flat);
    EXPECT_EQ(a.text(), b.text()) << input;
  }
}

// Entries put one by one in any order, the last of a key kept, are the map's.
TEST(SortedMapTest, EntriesInAnyOrderHoldAsInAMap) {
  // The last list works out to a = 5, b = 2 and c = 4. It has a repeat that directly follows its
  // key and one that comes after other keys.
  const std::vector<std::vector<std::pair<std::string, int>>> orders = {
      {},
      {{"a", 1}, {"b", 2}, {"c", 3}},
      {{"c", 1}, {"a", 2}, {"b", 3}},
      {{"b", 1}, {"b", 2}, {"a", 3}, {"c", 4}, {"a", 5}},
  };
  for (const auto& order : orders) {
    std::map<std::string, int> want;
    // The four maps are filled in four different ways from the same entries, with std::map as the
    // reference.
    SortedMap<std::string, int> one_by_one, at_once, by_index, appended;
    for (const auto& [k, v] : order) {
      want.insert_or_assign(k, v);
      one_by_one.insert_or_assign(k, v);
      by_index[k] = v;
      // The call gives back a place for the value. It is used here with keys in any order and with
      // repeats, and the map is then read without any closing step, so its order must already
      // hold.
      appended.append(k) = v;
    }
    // The whole list goes in with one call, and the later entry of a repeated key must still win.
    at_once.assign_unordered(order);
    // The maps are reached through pointers to const, so iteration, at and contains must all work
    // without changing them.
    for (const auto* m : {&one_by_one, &at_once, &by_index, &appended}) {
      EXPECT_TRUE(same_entries(want, *m));
      for (const auto& [k, v] : want) EXPECT_EQ(m->at(k), v);
      EXPECT_FALSE(m->contains("z"));
    }
    EXPECT_EQ(one_by_one, at_once);
  }
}

}  // namespace
