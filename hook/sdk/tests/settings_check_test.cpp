/*
 * Runs check_hook_settings on small schemas and TOML texts and compares the issues it returns. The
 * first test walks a table of cases, each with one field in section "s", and checks message, key
 * and status of every issue. The second uses two sections to check the order of issues and how a
 * section id with a dot finds its value. No state passes between cases, as each builds its own
 * sections and parses its own text.
 */
#include "zub/hook/settings_check.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zub::hook {
namespace {

toml::table parse(std::string_view text) { return toml::parse(text); }

Field field(std::string id, FieldType type) {
  Field f;
  f.id = std::move(id);
  // The expected messages of the table test begin with this label, so changing it breaks them all.
  f.label = "Name";
  f.type = type;
  return f;
}

// Keeps order and duplicates, so comparing the result with a list also checks how many issues came
// and in which order.
std::vector<std::string> messages(const std::vector<SettingsIssue>& issues) {
  std::vector<std::string> out;
  for (const SettingsIssue& i : issues) out.push_back(i.message);
  return out;
}

// One field in section "s"; the settings hold its value under s.v.
struct Case {
  const char* what;
  Field field;
  const char* settings;
  std::vector<std::string> expected;
};

// Takes the field by value: the change lands on a copy, and a base such as `text` can be reused
// for several variants.
Field with(Field f, auto&& change) {
  change(f);
  return f;
}

TEST(CheckHookSettings, OneFieldTable) {
  const Field text = field("v", FieldType::Text);
  const Field required = with(text, [](Field& f) { f.required = true; });
  const Field choice = with(field("v", FieldType::Choice), [](Field& f) { f.options = {{"a", "A"}, {"b", "B"}}; });
  const Field no_options = field("v", FieldType::Choice);
  // Serves both the empty array and the element cases. ['a', 'a'] passes although it repeats, and
  // ['a', 2, 'z'] has two bad elements but gives a single issue.
  const Field multi = with(field("v", FieldType::MultiChoice), [](Field& f) {
    f.options = {{"a", "A"}};
    f.required = true;
  });
  // Both bounds are allowed values: 1 and 10.0 pass, 0 and 10.5 don't.
  const Field number = with(field("v", FieldType::Number), [](Field& f) {
    f.min = 1;
    f.max = 10;
  });
  // The limit counts characters after trimming: ' abc ' passes with 3 of its 5 left, and three
  // accented letters pass though they take 6 bytes in UTF-8.
  const Field short_text = with(text, [](Field& f) { f.max_length = 3; });
  const Field digits = with(text, [](Field& f) { f.format = "digits"; });
  const Field id = with(text, [](Field& f) { f.format = "id"; });
  const Field path = field("v", FieldType::Path);
  // One value breaks three rules: 'a b/../c' has 8 characters against 5, a blank the id format
  // refuses, and "..". The issues are expected in the order length, format, path.
  const Field strict_path = with(path, [](Field& f) {
    f.max_length = 5;
    f.format = "id";
  });
  const Field list = field("v", FieldType::List);
  const Field flag = field("v", FieldType::Bool);
  // Built on the required field, so an absent s.v tells the two states apart: shown gives an
  // issue, hidden gives none. Only the boolean true shows it; false, the string 'true' and an
  // absent key hide it. The schema needs no "advanced" section for this.
  const Field shown_if = with(required, [](Field& f) { f.visible_if = "advanced.enabled"; });
  const Field no_dot = with(required, [](Field& f) { f.visible_if = "enabled"; });
  // Also compared in the loop below to pick the expected status, so it must match the reported
  // text exactly.
  const std::string is_required = "Name is required.";
  const std::string wrong_kind = "Name has the wrong kind of value.";
  const std::string unknown_choice = "Name has an unknown choice.";
  const std::string out_of_range = "Name is out of range.";
  const std::string longer = "Name is longer than 3 characters.";
  const std::string format = "Name isn't in the right format.";
  const std::string inside = "Name must be a path inside the project.";

  // Values stand in TOML's single quotes, which keep backslashes as they are; only C++ escaping
  // applies, so 'C:\\out' reaches the check as C:\out.
  const Case cases[] = {
      {"absent, required", required, "", {is_required}},
      {"absent", text, "", {}},
      {"blanks, required", required, "s.v = '   '", {is_required}},
      {"blanks", text, "s.v = '   '", {}},
      {"empty array, required", multi, "s.v = []", {is_required}},
      {"empty section table", required, "[s]", {is_required}},
      {"section not a table", required, "s = 3", {is_required}},
      {"choice a", choice, "s.v = 'a'", {}},
      {"choice with blank", choice, "s.v = ' a'", {unknown_choice}},
      {"choice bool", choice, "s.v = true", {wrong_kind}},
      {"choice without options", no_options, "s.v = 'x'", {unknown_choice}},
      {"multi good", multi, "s.v = ['a', 'a']", {}},
      {"multi bad element", multi, "s.v = ['a', 2, 'z']", {unknown_choice}},
      {"multi not array", multi, "s.v = 'a'", {wrong_kind}},
      {"number 1", number, "s.v = 1", {}},
      {"number 10.0", number, "s.v = 10.0", {}},
      {"number 0", number, "s.v = 0", {out_of_range}},
      {"number 10.5", number, "s.v = 10.5", {out_of_range}},
      {"number nan", number, "s.v = nan", {}},
      {"number string", number, "s.v = '5'", {wrong_kind}},
      {"date for text", text, "s.v = 1979-05-27", {wrong_kind}},
      {"table for text", text, "s.v = {a = 1}", {wrong_kind}},
      {"bool", flag, "s.v = false", {}},
      {"bool string", flag, "s.v = 'true'", {wrong_kind}},
      {"length trimmed", short_text, "s.v = ' abc '", {}},
      {"length 4", short_text, "s.v = 'abcd'", {longer}},
      {"length in characters", short_text, "s.v = '\u00e4\u00f6\u00fc'", {}},
      {"ten digits", digits, "s.v = '0123456789'", {}},
      {"eleven digits", digits, "s.v = '01234567890'", {format}},
      {"digits with letter", digits, "s.v = '12a'", {format}},
      {"id", id, "s.v = 'my-game_1.0'", {}},
      {"id with blank", id, "s.v = 'my game'", {format}},
      {"id with accent", id, "s.v = 'caf\u00e9'", {format}},
      {"path inside", path, "s.v = 'builds/steam'", {}},
      {"path up", path, "s.v = 'builds/../x'", {inside}},
      {"path two dots", path, "s.v = 'a..b'", {inside}},
      {"path drive", path, "s.v = 'C:\\out'", {inside}},
      {"path drive slash", path, "s.v = 'c:/out'", {inside}},
      {"path unc", path, "s.v = '\\\\server\\share'", {inside}},
      {"path two slashes", path, "s.v = '//x'", {inside}},
      {"path drive relative", path, "s.v = 'C:out'", {}},
      {"path one separator", path, "s.v = '/out'", {}},
      {"three issues", strict_path, "s.v = 'a b/../c'", {"Name is longer than 5 characters.", format, inside}},
      {"list string", with(list, [](Field& f) { f.max_length = 3; }), "s.v = 'abcd'", {longer}},
      {"list of numbers", list, "s.v = [1, 2]", {}},
      {"list with dots is no path", list, "s.v = '../x'", {}},
      {"shown", shown_if, "advanced.enabled = true", {is_required}},
      {"hidden false", shown_if, "advanced.enabled = false", {}},
      {"hidden string", shown_if, "advanced.enabled = 'true'", {}},
      {"hidden absent", shown_if, "", {}},
      {"no dot hides", no_dot, "enabled = true", {}},
  };
  for (const Case& c : cases) {
    Section s{.id = "s", .title = "", .description = "", .field = {c.field}};
    std::vector<Section> sections{s};
    auto issues = check_hook_settings(sections, parse(c.settings));
    EXPECT_EQ(messages(issues), c.expected) << c.what;
    for (const SettingsIssue& i : issues) {
      // The key is section id, dot, field id, also when the settings have no such section.
      EXPECT_EQ(i.key, "s.v") << c.what;
      EXPECT_EQ(i.status, i.message == is_required ? CheckStatus::Missing : CheckStatus::NeedsAttention) << c.what;
    }
  }
}

TEST(CheckHookSettings, SchemaOrderAndDottedSectionIds) {
  Field a = field("a", FieldType::Text);
  a.required = true;
  a.label = "A";
  // Copied after `required` is set, so b and c are required too.
  Field b = a;
  b.id = "b";
  b.label = "B";
  Field c = a;
  c.id = "c";
  c.label = "C";
  std::vector<Section> sections{{.id = "one", .title = "", .description = "", .field = {a, b}},
                                {.id = "x.y", .title = "", .description = "", .field = {c}}};
  // The quoted part makes "y.c" a single key inside table x, and c in section "x.y" is still found
  // there. With one.b set, only A remains missing.
  auto issues = check_hook_settings(sections, parse("one.b = 'set'\nx.'y.c' = 'found'"));
  EXPECT_EQ(messages(issues), (std::vector<std::string>{"A is required."}));
  issues = check_hook_settings(sections, toml::table{});
  // Stops the test here on a wrong count, since the lines below index three elements.
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(issues[0].key, "one.a");
  EXPECT_EQ(issues[1].key, "one.b");
  EXPECT_EQ(issues[2].key, "x.y.c");
}

}  // namespace
}  // namespace zub::hook
