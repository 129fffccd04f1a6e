/*
 * Checks the rules that turn typed names into file stems, file names and script class names. The
 * character rules share one signature, so tables of function pointers can run them all in one
 * loop. The class name rule has a table of its own.
 */
#include "zub/editor/name_rules.hpp"

#include <gtest/gtest.h>

namespace zub::editor {
namespace {

using Rule = std::string (*)(std::string_view);

// The rules differ in what they keep. The script rule leaves a slash as a folder separator, so
// "enemies/Boss-AI" becomes "enemies/boss-ai", while the prefab and file rules turn it into an
// underscore. The script and file rules keep a hyphen, but stem_lower_underscore replaces it.
TEST(NameRules, MapCharactersAsDocumented) {
  struct Case {
    Rule rule;
    // Names the rule in a failure message, where a function pointer would say little.
    const char* name;
    std::string_view input;
    std::string_view expected;
  } cases[] = {
      {script_stem_from_name, "script", "Player Move", "player_move"},
      {script_stem_from_name, "script", "enemies/Boss-AI", "enemies/boss-ai"},
      {script_stem_from_name, "script", "Ünïcode_Ä", "Ünïcode_Ä"},  // only A-Z are lowered
      {script_stem_from_name, "script", "a.b#c", "a_b_c"},
      {prefab_stem_from_name, "prefab", "Barrel #1", "Barrel _1"},
      {prefab_stem_from_name, "prefab", "Big/Crate", "Big_Crate"},
      {file_stem_from_name, "file", "Pause Menu", "pause_menu"},
      {file_stem_from_name, "file", "Level-2/x", "level-2_x"},
      {stem_keep_case, "keep", "My Game-2!", "My_Game-2_"},
      {stem_lower_underscore, "lower", "Boss-AI", "boss_ai"},
      {stem_lower_underscore, "lower", "日本語 ２", "日本語_２"},  // CJK letters and a fullwidth digit
      {windows_safe_file_name, "windows", "a:b?c", "a_b_c"},
      {windows_safe_file_name, "windows", "tab\there<>|\"*\\/", "tab_here_______"},
      {windows_safe_file_name, "windows", "é \xc2\x85", "é _"},  // U+0085 is a control character
      {ascii_alnum_only, "ascii", "My Game!", "MyGame"},
      {ascii_alnum_only, "ascii", "Café 9", "Caf9"},
      {strip_emoji, "emoji", "Good 🐶\xef\xb8\x8f dog €", "Good  dog €"},
      {strip_emoji, "emoji", "☀sun 1⃣", "sun 1"},
      {script_stem_from_name, "script", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rule(c.input), c.expected) << c.name << ": " << c.input;
}

// Counting goes by character, not byte: the emoji takes four bytes in UTF-8 but becomes one
// underscore. The Windows rule replaces only the question mark here.
TEST(NameRules, KeepCharacterCount) {
  // The character-for-character rules never drop a character, so a non-empty input never becomes empty.
  for (Rule rule : {script_stem_from_name, prefab_stem_from_name, file_stem_from_name, stem_keep_case,
                    stem_lower_underscore, windows_safe_file_name})
    EXPECT_EQ(rule("!?🐶"), rule == windows_safe_file_name ? "!_🐶" : "___");
}

// Bytes that are not UTF-8 are one character each to every rule: what comes out is text.
TEST(NameRules, BytesThatAreNotTextNeverComeThrough) {
  // The space after 0xC3 is no continuation byte, so it stays a character of its own. Rules that
  // replace symbols and spaces thus give three underscores, while the Windows and emoji rules put
  // U+FFFD (EF BF BD) for each bad byte and keep the space.
  const std::string_view input = "a\xff\xc3 b";  // a lone 0xFF, and a lead byte without its tail
  struct Case {
    Rule rule;
    const char* name;
    std::string_view expected;
  } cases[] = {
      {script_stem_from_name, "script", "a___b"},     {prefab_stem_from_name, "prefab", "a__ b"},
      {file_stem_from_name, "file", "a___b"},         {stem_keep_case, "keep", "a___b"},
      {stem_lower_underscore, "lower", "a___b"},      {windows_safe_file_name, "windows", "a\xEF\xBF\xBD\xEF\xBF\xBD b"},
      {ascii_alnum_only, "ascii", "ab"},              {strip_emoji, "emoji", "a\xEF\xBF\xBD\xEF\xBF\xBD b"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rule(input), c.expected) << c.name;
}

// Underscores, hyphens and spaces separate words, and the first letter of each is raised. A result
// that would be empty or start with a digit gets "Script" in front, so "3d level" becomes
// "Script3dLevel". A leading ß is raised to "SS", but inside a word it stays.
TEST(NameRules, ScriptClassName) {
  struct Case {
    std::string_view input, expected;
  } cases[] = {
      {"player_move", "PlayerMove"}, {"boss-ai", "BossAi"},   {"2d", "Script2d"},
      {"", "Script"},                {"__", "Script"},        {"straße", "Straße"},
      {"ßig", "SSig"},               {"élan vital", "ÉlanVital"}, {"hero2 x", "Hero2X"},
      {"my cool-script", "MyCoolScript"}, {"3d level", "Script3dLevel"}, {"--", "Script"},
      {"ßeta", "SSeta"},             {"éclair", "Éclair"},     {"Level_2", "Level2"},
  };
  for (const auto& c : cases) EXPECT_EQ(script_class_name(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace zub::editor
