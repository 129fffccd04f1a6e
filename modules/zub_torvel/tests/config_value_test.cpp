/*
 * Checks which value a config field gets when none is stored. One test covers fields without a
 * declared default, where the type name decides; the other covers declared defaults of each TOML
 * kind, including those with no JSON form. Both run through tables of rows.
 */
#include "zub/torvel/config_value.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zub::torvel {
namespace {

ConfigField typed(std::string type, std::vector<std::string> options = {}) {
  ConfigField f;
  f.type = std::move(type);
  f.options = std::move(options);
  return f;
}

ConfigField with_default(std::string type, const toml::node& node) {
  ConfigField f = typed(std::move(type));
  f.default_value = TomlValue(node);
  return f;
}

// A choice gives its first option, or empty text when it has none. "url" and "vector" have no case
// of their own and stand for the types that fall through to empty text.
TEST(ConfigFieldValue, TypeDefaultsWithoutADeclaredDefault) {
  struct Row {
    ConfigField field;
    json::Value expected;
  };
  const Row rows[] = {
      {typed("number"), json::Value(0.0)},
      {typed("integer"), json::Value(0)},
      {typed("boolean"), json::Value(false)},
      {typed("choice", {"low", "high"}), json::Value("low")},
      {typed("choice"), json::Value("")},
      {typed("color"), json::Value("#ffffff")},
      {typed("string"), json::Value("")},
      {typed("url"), json::Value("")},
      {typed("vector"), json::Value("")},
  };
  for (const Row& r : rows) EXPECT_EQ(config_field_value(r.field), r.expected) << r.field.type;
  // A number's neutral value is a float, an integer's an integer.
  EXPECT_FALSE(config_field_value(typed("number")).is_integer());
  // The kind is checked apart from the value, so the test does not rest on how json::Value
  // compares 0 with 0.0.
  EXPECT_TRUE(config_field_value(typed("integer")).is_integer());
}

TEST(ConfigFieldValue, DeclaredDefaultsTurnedIntoJson) {
  toml::array list{1, "two"};
  toml::table table{{"a", true}};
  // The date is one level down, so the row using it shows that a single element without a JSON
  // form turns the whole default into null.
  toml::array with_date{toml::date{2024, 1, 2}};
  struct Row {
    const char* what;
    ConfigField field;
    json::Value expected;
  };
  // Several rows pair a type with a default of another kind, such as "integer" with 0.5. They show
  // that the default is passed on as it is and not converted to the field's type.
  const Row rows[] = {
      {"string", with_default("color", toml::value<std::string>("#A0B0C0")), json::Value("#A0B0C0")},
      {"integer", with_default("number", toml::value<std::int64_t>(3)), json::Value(3)},
      {"float", with_default("integer", toml::value<double>(0.5)), json::Value(0.5)},
      {"boolean", with_default("boolean", toml::value<bool>(true)), json::Value(true)},
      {"array", with_default("string", list), json::Value(json::Array{json::Value(1), json::Value("two")})},
      {"table", with_default("string", table), json::Value(json::Object{{"a", json::Value(true)}})},
      {"date", with_default("string", toml::value<toml::date>(toml::date{2024, 1, 2})), json::Value(nullptr)},
      {"date inside", with_default("string", with_date), json::Value(nullptr)},
      {"nan", with_default("number", toml::value<double>(std::numeric_limits<double>::quiet_NaN())),
       json::Value(nullptr)},
      // The declared default wins over the choice's first option.
      {"choice", with_default("choice", toml::value<std::string>("high")), json::Value("high")},
  };
  for (const Row& r : rows) EXPECT_EQ(config_field_value(r.field), r.expected) << r.what;
  // Row 1 is the "number" field with default 3: it stays an integer, though the same type without
  // a default gives the float 0.0.
  EXPECT_TRUE(config_field_value(rows[1].field).is_integer());
}

}  // namespace
}  // namespace zub::torvel
