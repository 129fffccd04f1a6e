/*
 * Feeds texts straight to read_game_data, with no world or project files, and checks the values,
 * the look-ups on them and the exact errors. One fixture file covers a whole document, while short
 * inline texts cover defaults, refusals and error positions. The last test builds values by hand
 * and checks their display texts.
 */
#include <fstream>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include "zub/gamedata/gamedata.hpp"

namespace zub::gamedata {
namespace {

// Opened as binary so that line ends arrive unchanged. A file that can't be opened gives an empty
// string, which then shows up as a failed read in the test.
std::string fixture(const char* name) {
  std::ifstream in(std::string(ZUB_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GameDataRead, FixtureWithBothRecordForms) {
  auto data = read_game_data(fixture("game.zdata"));
  ASSERT_TRUE(data) << data.error().chain();
  EXPECT_EQ(data->version, 0u);  // raised to 1 by load_game_data, not by the reader
  EXPECT_EQ(data->next_id, 42u);
  ASSERT_EQ(data->datasets.size(), 3u);

  // `enemies` points into `*data`, so `data` has to outlive the checks below and stay unchanged.
  const Dataset* enemies = find_dataset(*data, "enemies");
  ASSERT_NE(enemies, nullptr);
  EXPECT_EQ(enemies->name, "Enemies");  // the first of two with this id
  ASSERT_EQ(enemies->fields.size(), 5u);
  EXPECT_EQ(enemies->fields[1].value_type, ValueType::of(ValueKind::Float));
  EXPECT_EQ(enemies->fields[3].value_type, ValueType::row("items"));
  ASSERT_EQ(enemies->rows.size(), 2u);
  EXPECT_EQ(enemies->rows[1].id, "goblin");
  // A row without values is still a row: the `goblin` look-up further down gets a default, whereas
  // the unknown row `elf` gets none.
  EXPECT_TRUE(enemies->rows[1].values.empty());

  EXPECT_EQ(row_field_value(*enemies, "orc", "hp"), Value{std::int64_t{12}});   // later key wins
  EXPECT_EQ(row_field_value(*enemies, "orc", "speed"), Value{0.0});             // Int under Float: default
  EXPECT_EQ(row_field_value(*enemies, "orc", "drop"), (Value{RowRef{"items", std::nullopt}}));  // other dataset
  // The row holds no tint, so this is default_value's opaque white.
  EXPECT_EQ(row_field_value(*enemies, "goblin", "tint"), (Value{Vec4{1, 1, 1, 1}}));
  EXPECT_EQ(row_field_value(*enemies, "orc", "spawn"), (Value{TransformValue{{1, 2, 3}, {0, 90, 0}, {1, 1, 1}}}));
  EXPECT_EQ(row_field_value(*enemies, "elf", "hp"), std::nullopt);
  EXPECT_EQ(row_field_value(*enemies, "orc", "mana"), std::nullopt);
  // The channels are cut, not rounded: 7f is 127, which is what a red of 0.5 (127.5) gives.
  EXPECT_EQ(format_game_value(*row_field_value(*enemies, "orc", "tint")), "#7fff00");

  ASSERT_EQ(data->constants.size(), 4u);
  // Value compares the variant's alternative too, so 2.0 matches only a Float; an Int of 2 would
  // differ.
  EXPECT_EQ(find_constant(*data, "gravity")->value, Value{2.0});
  EXPECT_EQ(find_constant(*data, "title")->value, Value{std::string("Zub")});
  // An Entity constant that refers to nothing is still found, and differs from the null pointer of
  // an unknown constant below.
  EXPECT_EQ(find_constant(*data, "hero")->value, Value{EntityRef{}});
  EXPECT_EQ(find_constant(*data, "pick")->value, (Value{RowRef{"items", std::nullopt}}));
  EXPECT_EQ(find_constant(*data, "none"), nullptr);
}

TEST(GameDataRead, SmallDocuments) {
  auto empty = read_game_data("{}");
  ASSERT_TRUE(empty);
  // 1 is the default of GameData, kept because the text has no version. A version written as 0
  // would stay 0 here.
  EXPECT_EQ(empty->version, 1u);
  EXPECT_TRUE(empty->datasets.empty());
  EXPECT_EQ(empty->next_id, 0u);

  EXPECT_EQ(read_game_data(R"({"version": 7})")->version, 7u);
  // The array form goes by position: version 3, no datasets, no constants, next_id 9.
  EXPECT_EQ(read_game_data(R"([3, [], [], 9])")->next_id, 9u);
  // Leaves `row` out, which only the object form of a row reference allows; the array form of the
  // same reference is among the error cases below.
  auto row = read_game_data(R"({"constants": [{"id": "a", "name": "A", "value": {"Row": {"dataset": "d"}}}]})");
  ASSERT_TRUE(row) << row.error().chain();
  EXPECT_EQ(row->constants[0].value, (Value{RowRef{"d", std::nullopt}}));
}

// Each case breaks one rule and pins the start of the message, so a change of wording in the
// reader or in the JSON layer beneath it shows up here. The pairs are close on purpose: a colour
// with three numbers and one with five fail in different ways, and so do a negative version and a
// fractional one.
TEST(GameDataRead, Errors) {
  struct Case {
    const char* text;
    const char* message;  // the start of the message; every one ends with the position
  };
  const Case cases[] = {
      {"", "EOF while parsing a value"},
      {"   ", "EOF while parsing a value"},
      {"{} {}", "trailing characters"},
      {R"({"version": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"version": 1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"next_id": -3})", "invalid value: integer `-3`, expected u64"},
      {R"("x")", "invalid type: string \"x\", expected struct GameData"},
      {R"({"datasets": {}})", "invalid type: map, expected a sequence"},
      {R"({"datasets": [{"id": "a"}]})", "missing field `name`"},
      {R"({"datasets": [["a"]]})", "invalid length 1, expected struct Dataset with 4 elements"},
      {R"({"datasets": [{"id": "a", "id": "b", "name": "c"}]})", "duplicate field `id`"},
      {R"({"constants": [{"id": "a", "name": "b", "value": {"Color": [1, 2, 3]}}]})",
       "invalid length 3, expected an array of length 4"},
      {R"({"constants": [{"id": "a", "name": "b", "value": {"Color": [1, 2, 3, 4, 5]}}]})", "trailing characters"},
      {R"({"constants": [{"id": "a", "name": "b", "value": {"Int": 2.0}}]})",
       "invalid type: floating point `2.0`, expected i64"},
      {R"({"constants": [{"id": "a", "name": "b", "value": {"Entity": -1}}]})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"constants": [{"id": "a", "name": "b", "value": {"Row": {"row": "x"}}}]})", "missing field `dataset`"},
      {R"({"constants": [{"id": "a", "name": "b", "value": {"Row": ["d"]}}]})",
       "invalid length 1, expected struct variant Value::Row with 2 elements"},
      {R"({"constants": [{"id": "a", "name": "b", "value": "Int"}]})", "invalid type: string \"Int\", expected a map"},
      {R"({"constants": [{"id": "a", "name": "b", "value": {"Number": 1}}]})",
       "unknown variant `Number`, expected one of `Bool`, `Int`, `Float`, `Text`, `Color`, `Vector2`, `Vector3`, "
       "`Transform`, `Entity`, `Row`"},
      {R"({"constants": [{"id": "a", "name": "b", "value": {"Int": 1, "Float": 2}}]})", "invalid length 2"},
      {R"({"constants": [{"id": "a", "name": "b", "value": {"Transform": {"position": [0, 0, 0]}}}]})",
       "missing field `rotation`"},
      {R"({"datasets": [{"id": "a", "name": "b", "fields": [{"id": "f", "name": "F", "value_type": "Row"}]}]})",
       "the kind `Row` names its dataset"},
  };
  for (const Case& c : cases) {
    auto data = read_game_data(c.text);
    ASSERT_FALSE(data) << c.text;
    const std::string& m = data.error().message();
    // Only the start is compared, because the position that follows differs from case to case; the
    // next check asks just that one is there.
    EXPECT_TRUE(m.starts_with(c.message)) << c.text << "\n  got: " << m;
    EXPECT_NE(m.find(" at line "), std::string::npos) << m;
  }
}

// A sequence that ends too early is blamed at the end of its last value, not at its bracket.
// A number past the 32-bit float range would read as an infinity that no file can
// hold again: refused, naming the constant or the row and field.
TEST(GameDataRead, NumbersPastTheFloatRangeAreRefusedByName) {
  // 1e39, -4e38 and 3.5e38 all lie past the largest finite float, about 3.4028e38, while 3.4e38
  // lies just below it. The cases put the bad number in different kinds and places, and write rows
  // and transforms in object and array form, since the check has to work however the record was
  // read.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"constants": [{"id": "speed", "name": "S", "value": {"Vector3": [0, 1e39, 0]}}]})",
       "constant \"speed\": its value is beyond the range of a 32-bit float"},
      {R"({"constants": [{"id": "tint", "name": "T", "value": {"Color": [1, 1, 1, -4e38]}}]})",
       "constant \"tint\": its value is beyond the range of a 32-bit float"},
      {R"({"datasets": [{"id": "d", "name": "D", "rows": [{"id": "r1", "name": "R", "values": )"
       R"({"at": {"Transform": [[0, 0, 0], [0, 0, 0], [1e39, 1, 1]]}}}]}]})",
       "row \"r1\": the value of `at` is beyond the range of a 32-bit float"},
      {R"({"datasets": [{"id": "d", "name": "D", "rows": [["r2", "R", {"v": {"Vector2": [3.5e38, 0]}}]]}]})",
       "row \"r2\": the value of `v` is beyond the range of a 32-bit float"},
  };
  for (const auto& [text, message] : cases) {
    auto data = read_game_data(text);
    ASSERT_FALSE(data) << text;
    // The message must name the constant, or the row and the field, so that the entry can be found
    // in a large file.
    EXPECT_TRUE(data.error().message().starts_with(message)) << text << "\n  got: " << data.error().message();
  }
  // The largest float still reads.
  EXPECT_TRUE(read_game_data(R"({"constants": [{"id": "m", "name": "M", "value": {"Vector2": [3.4e38, -3.4e38]}}]})"));
}

// Columns count from 1. In the first text the "a" takes columns 16 to 18, so the error stands at
// 18, its closing quote. In the second the lone 1 of the vector is column 40. Blaming the closing
// bracket instead would give 19 and 41.
TEST(GameDataRead, ShortSequencesPointAtTheirLastValue) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"datasets": [["a"]]})", "invalid length 1, expected struct Dataset with 4 elements at line 1 column 18"},
      {R"({"constants": [["c", "C", {"Vector2": [1]}]]})",
       "invalid length 1, expected an array of length 2 at line 1 column 40"},
  };
  for (const auto& [text, message] : cases) {
    auto data = read_game_data(text);
    ASSERT_FALSE(data) << text;
    // Compares the whole message, unlike the tests above, because the position is what is being
    // tested.
    EXPECT_EQ(data.error().message(), message) << text;
  }
}

// Covers each kind of value, with the empty and the filled form of both references. Quotes inside
// a text stay unescaped, a transform shows its position only, and a row with an empty id gives an
// empty text, which differs from "no row".
TEST(GameDataFormat, DisplayTextsAndLabels) {
  struct Case {
    Value value;
    const char* text;
  };
  // The colour shows all three paths of a channel: 0.5 becomes 127 (7f), 1.2 is held at 255 (ff)
  // and -1 at 0 (00).
  const Case cases[] = {
      {{true}, "true"},
      {{std::int64_t{-42}}, "-42"},
      {{2.5}, "2.500"},
      {{std::string("a \"b\"")}, "\"a \"b\"\""},
      {{Vec4{0.5f, 1.2f, -1, 1}}, "#7fff00"},
      {{Vec2{1, 2.5f}}, "(1.00, 2.50)"},
      {{Vec3{1, 2, 3}}, "(1.00, 2.00, 3.00)"},
      {{TransformValue{{1, 2, 3}, {45, 0, 0}, {2, 2, 2}}}, "at (1.00, 2.00, 3.00)"},
      {{EntityRef{7}}, "object"},
      {{EntityRef{}}, "none"},
      {{RowRef{"d", std::string("orc")}}, "orc"},
      {{RowRef{"d", std::string()}}, ""},
      {{RowRef{"d", std::nullopt}}, "no row"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_game_value(c.value), c.text);
  // The label differs from the file's spelling "Entity", so this guards the two name tables
  // against being merged.
  EXPECT_EQ(value_type_label(ValueType::of(ValueKind::Entity)), "Object");
  EXPECT_EQ(value_type_label(ValueType::row("items")), "Row");
  // The dataset has to survive in the type even when the reference names no row.
  EXPECT_EQ(value_type_of(Value{RowRef{"items", std::nullopt}}), ValueType::row("items"));
}

}  // namespace
}  // namespace zub::gamedata
