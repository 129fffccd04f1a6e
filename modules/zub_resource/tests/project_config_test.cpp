/*
 * Checks the text form of a project's settings in both directions: parsing TOML into a record,
 * formatting a record into one fixed text, and reading that text from a file. The table tests feed
 * short texts to the parser and compare the whole result with a default record that has been
 * edited, or compare the error's position, quoted line and reason. Writing is checked against
 * literal text and by reading the text back. The file test then shows how the path is put in front
 * of whatever went wrong below it. The tests share nothing but the default text.
 */
#include "zub/resource/project_config.hpp"

#include <bit>
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "temp_folder.hpp"

namespace zub::resource {
namespace {
using testing::TempFolder;

// The exact bytes expected for a default record, so a changed default, key order or blank line
// must be changed here as well. An array of numbers takes one line per number with a trailing
// comma, while an empty list is a plain key line. The engine table closes the text even though it
// has no keys, because an absent version writes no line.
const char* const default_text =
    "[project]\n"
    "title = \"Untitled\"\n"
    "version = \"0.0.1\"\n"
    "main_scene = \"main.zscene\"\n"
    "\n"
    "[display]\n"
    "width = 1280\n"
    "height = 720\n"
    "vsync = true\n"
    "fullscreen = false\n"
    "\n"
    "[physics]\n"
    "enabled = true\n"
    "gravity = [\n"
    "    0.0,\n"
    "    -9.81,\n"
    "    0.0,\n"
    "]\n"
    "rate = 60\n"
    "\n"
    "[quib]\n"
    "enabled = true\n"
    "friendly = true\n"
    "\n"
    "[mcp]\n"
    "enabled = true\n"
    "auto_start = true\n"
    "\n"
    "[requirements]\n"
    "modules = []\n"
    "torvels = []\n"
    "hooks = []\n"
    "\n"
    "[requirements.engine]\n";

TEST(ProjectConfig, DefaultIsWrittenInItsFixedLayout) {
  EXPECT_EQ(format_project_config(ProjectConfig{}), default_text);
  // Absent keys take their defaults, so this read shows that the written text is accepted and
  // alters nothing. It can't show that each key is recognised; the round trip of unusual values
  // further down does that.
  auto back = parse_project_config(default_text);
  ASSERT_TRUE(back) << back.error().chain();
  EXPECT_EQ(*back, ProjectConfig{});
}

// Each row names just what differs from a default record. Comparing whole records also catches a
// value that landed in the wrong field or a default that was lost on the way.
TEST(ProjectConfig, ReadsWithDefaults) {
  struct Row {
    std::string_view text;
    std::function<void(ProjectConfig&)> expected;  // applied to the default record
  };
  // Unknown keys and tables are ignored, and key names are case-sensitive, so `Width` counts as
  // unknown. A section may also be an array that fills its fields in order: [1920, 1080] sets
  // width and height and leaves the two switches at their defaults, and a fifth element is
  // dropped, as is a fourth gravity number. Zero and empty text are kept as read, not turned back
  // into defaults.
  const Row rows[] = {
      {"", [](auto&) {}},
      {"# only a comment\n", [](auto&) {}},
      {"[display]\nwidth = 800\n", [](auto& c) { c.display.width = 800; }},
      {"[display]\nWidth = 800\nscale = 2\n[editor]\nx = [1, {a = 2}]\n", [](auto&) {}},
      {"display = [1920, 1080]\n", [](auto& c) { c.display.width = 1920, c.display.height = 1080; }},
      {"display = [1, 2, false, true, 99]\n",
       [](auto& c) { c.display = {1, 2, false, true}; }},
      {"physics.gravity = [0, -10, 0, 7]\n", [](auto& c) { c.physics.gravity = {0, -10, 0}; }},
      {"[physics]\nrate = 0\n[display]\nwidth = 0\n[project]\nmain_scene = \"\"\n",
       [](auto& c) { c.physics.rate = 0, c.display.width = 0, c.project.main_scene = ""; }},
      {"project = { title = \"Tag \\\"quoted\\\"\" }\n", [](auto& c) { c.project.title = "Tag \"quoted\""; }},
      {"[requirements]\n", [](auto&) {}},
      {"[requirements.engine]\n", [](auto&) {}},
      {"[requirements.engine]\nversion = \">=0.1\"\n", [](auto& c) { c.requirements.engine.version = ">=0.1"; }},
      {"[[requirements.torvels]]\nid = \"zub_sky\"\nversion = \"^1\"\nrequired = true\nphase = { editor = {} }\n"
       "[[requirements.torvels]]\nid = \"b\"\nphase = { editor = [] }\nfuture = 1\n",
       [](auto& c) {
         // A phase may be a table with one key that names it, holding an empty table or an empty
         // array. An absent version reads as nullopt, not as empty text, and an absent `required`
         // as false.
         c.requirements.torvels = {{"zub_sky", "^1", true, RequirementPhase::editor},
                                   {"b", std::nullopt, false, RequirementPhase::editor}};
       }},
      {"requirements = { hooks = [[\"steam\", \"1.0\", true, \"export\"], [\"x\"]] }\n",
       [](auto& c) {
         // As an array, a requirement is id, version, required and phase in that order, and it may
         // stop early: ["x"] sets the id alone. The enumerator ends in an underscore because
         // `export` is a C++ keyword; the text form has none.
         c.requirements.hooks = {{"steam", "1.0", true, RequirementPhase::export_}, {"x", std::nullopt, false}};
       }},
      {"[requirements]\nmodules = [{ id = \"m\", phase = \"multiplayer\" }]\n",
       [](auto& c) { c.requirements.modules = {{"m", std::nullopt, false, RequirementPhase::multiplayer}}; }},
  };
  for (const auto& r : rows) {
    ProjectConfig expected;
    r.expected(expected);
    auto got = parse_project_config(r.text);
    // ASSERT ends the whole test at the first row that fails to parse, since the comparison below
    // needs a value to look at.
    ASSERT_TRUE(got) << r.text << "\n" << got.error().chain();
    EXPECT_EQ(*got, expected) << r.text;
  }
}

TEST(ProjectConfig, RefusalsSayWhereAndWhy) {
  struct Row {
    std::string_view text;
    std::string_view reason;  // the last line of the message
    // Both count from 1 and point at the offending value, not its key: `width = ` takes eight
    // characters, so the value is at column 9.
    std::size_t line, column;
  };
  // A number of the wrong kind is an invalid type even when it is whole (1280.0), while an integer
  // out of range is an invalid value; 4294967296 is one more than a u32 holds. For a phase table
  // the column tells which part is at fault: 9 for the table itself when it has no key or two, 11
  // for an unknown key, 17 for contents that should be empty.
  const Row rows[] = {
      {"[display]\nwidth = 1280.0\n", "invalid type: floating point `1280.0`, expected u32", 2, 9},
      {"[display]\nwidth = -1\n", "invalid value: integer `-1`, expected u32", 2, 9},
      {"[physics]\nrate = 4294967296\n", "invalid value: integer `4294967296`, expected u32", 2, 8},
      {"[physics]\ngravity = [0, -9.81]\n", "invalid length 2, expected an array of three numbers", 2, 11},
      {"[physics]\ngravity = [0, \"x\", 0]\n", "invalid type: string \"x\", expected f32", 2, 15},
      {"project = \"Game\"\n", "invalid type: string \"Game\", expected struct ProjectSection", 1, 11},
      {"quib = 1\n", "invalid type: integer `1`, expected struct QuibSection", 1, 8},
      {"[display]\nvsync = \"yes\"\n", "invalid type: string \"yes\", expected a boolean", 2, 9},
      {"requirements = 3\n", "invalid type: integer `3`, expected struct ProjectRequirements", 1, 16},
      {"[requirements]\nengine = true\n", "invalid type: boolean `true`, expected struct EngineRequirement", 2, 10},
      {"[requirements]\nmodules = [1]\n", "invalid type: integer `1`, expected struct ProjectRequirement", 2, 12},
      {"[requirements]\nhooks = \"steam\"\n", "invalid type: string \"steam\", expected a sequence", 2, 9},
      {"[[requirements.torvels]]\nphase = \"Editor\"\n",
       "unknown variant `Editor`, expected one of `open`, `editor`, `run`, `multiplayer`, `export`, `optional`", 2, 9},
      {"[[requirements.torvels]]\nphase = 1\n", "wanted string or table", 2, 9},
      {"[[requirements.torvels]]\nphase = { run = {}, open = {} }\n", "wanted exactly 1 element, more than 1 element",
       2, 9},
      {"[[requirements.torvels]]\nphase = {}\n", "wanted exactly 1 element, found 0 elements", 2, 9},
      {"[[requirements.torvels]]\nphase = { run = { a = 1 } }\n", "expected empty table", 2, 17},
      {"[[requirements.torvels]]\nphase = { run = [1] }\n", "expected empty array", 2, 17},
      {"[[requirements.torvels]]\nphase = { run = 2 }\n", "expected table, found integer `2`", 2, 17},
      {"[[requirements.torvels]]\nphase = { walk = {} }\n",
       "unknown variant `walk`, expected one of `open`, `editor`, `run`, `multiplayer`, `export`, `optional`", 2, 11},
  };
  for (const auto& r : rows) {
    auto got = parse_project_config(r.text);
    ASSERT_FALSE(got) << r.text;
    const std::string& m = got.error().message();
    // The newline in front makes the reason a whole last line, so a longer line that merely ends
    // in the same words doesn't pass.
    EXPECT_TRUE(m.ends_with("\n" + std::string(r.reason))) << r.text << "\n" << m;
    // The newline at the end keeps an expected column 1 from matching column 11 or 16.
    EXPECT_TRUE(m.starts_with(fmt::format("TOML parse error at line {}, column {}\n", r.line, r.column)))
        << r.text << "\n" << m;
    // The offending line is quoted with a marker under the offending text.
    std::string line(r.text.substr(0, r.text.size() - 1));
    // With its final newline gone, the text after the last remaining newline is the faulty line,
    // because each row puts its fault on its last line. "[display]\nwidth = -1\n" gives "width =
    // -1"; a text of one line has no newline left and is taken from 0.
    line = line.substr(line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1);
    EXPECT_NE(m.find(fmt::format("{} | {}\n", r.line, line)), std::string::npos) << m;
    // Column 9 puts eight spaces before the marker.
    EXPECT_NE(m.find(fmt::format("  | {}^", std::string(r.column - 1, ' '))), std::string::npos) << m;
  }
}

TEST(ProjectConfig, SyntaxErrorsComeFromTheTomlReader) {
  // An unclosed table header, a key given twice, a missing value, and the byte 0xFF, which never
  // occurs in UTF-8. The repeated key is refused although the record knows no `a`, so ignoring
  // unknown names doesn't extend to broken TOML.
  for (std::string_view text : {"[display\n", "a = 1\na = 2\n", "[display]\nwidth = \n", "x = \"\xFF\"\n"}) {
    auto got = parse_project_config(text);
    ASSERT_FALSE(got) << text;
    EXPECT_TRUE(got.error().message().starts_with("TOML parse error at line ")) << got.error().message();
  }
}

TEST(ProjectConfig, WriteThenReadGivesTheSameRecord) {
  ProjectConfig c;
  // The title mixes characters that TOML text can't hold bare: quotes, a backslash, a newline and
  // the control byte 0x7f. The empty version has to be written out, since a missing key would read
  // back as 0.0.1.
  c.project = {"He said \"hi\"\\ \n\ttab\x7f", "", "scenes/a b.zscene"};
  // Zero and 4294967295 are the two ends of the u32 range.
  c.display = {0, 4294967295u, false, true};
  c.physics = {false, {-0.0f, 1e-7f, 3.4e38f}, 1000};
  c.quib = {false, false};
  c.mcp = {false, true};
  c.requirements.engine.version = ">=0.1.5";
  c.requirements.modules = {{"physics", std::nullopt, true, RequirementPhase::run}};
  c.requirements.torvels = {{"zub_sky", "^1.2", false, RequirementPhase::optional},
                            {"cinematics", std::nullopt, true, RequirementPhase::open}};
  std::string text = format_project_config(c);
  auto back = parse_project_config(text);
  ASSERT_TRUE(back) << text << "\n" << back.error().chain();
  EXPECT_EQ(*back, c) << text;
  // -0.0f equals 0.0f, so the record comparison above wouldn't notice a lost sign; the bit
  // patterns differ.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(back->physics.gravity.x), std::bit_cast<std::uint32_t>(-0.0f));
  // Cut down to the gravity array, because other keys contain the letter `e` and would defeat the
  // search for an exponent.
  std::string gravity = text.substr(text.find("gravity = ["), text.find("rate =") - text.find("gravity = ["));
  EXPECT_EQ(gravity.find('e'), std::string::npos) << gravity;  // never in exponent form
  EXPECT_NE(text.find("    -0.0,\n"), std::string::npos) << text;
  // A list with entries becomes array-of-tables after the engine table; the empty one stays a key line.
  EXPECT_NE(text.find("[requirements]\nhooks = []\n\n[requirements.engine]\nversion = \">=0.1.5\"\n\n"
                      "[[requirements.modules]]\nid = \"physics\"\nrequired = true\nphase = \"run\"\n\n"
                      "[[requirements.torvels]]\nid = \"zub_sky\"\nversion = \"^1.2\"\nrequired = false\n"
                      "phase = \"optional\"\n"),
            std::string::npos)
      << text;

  // With every list filled the bare [requirements] table has no lines and is left out.
  auto entry = [](std::string id) {
    // Sets the id alone, so the expected text shows how defaults are written: no version line, but
    // `required` and `phase` spelled out.
    ProjectRequirement r;
    r.id = std::move(id);
    return r;
  };
  ProjectConfig full;
  full.requirements.modules = {entry("m")};
  full.requirements.torvels = {entry("t")};
  full.requirements.hooks = {entry("h")};
  std::string full_text = format_project_config(full);
  EXPECT_EQ(full_text.find("[requirements]"), std::string::npos) << full_text;
  EXPECT_TRUE(full_text.ends_with("\n\n[requirements.engine]\n\n[[requirements.modules]]\nid = \"m\"\nrequired = false\n"
                                  "phase = \"open\"\n\n[[requirements.torvels]]\nid = \"t\"\nrequired = false\n"
                                  "phase = \"open\"\n\n[[requirements.hooks]]\nid = \"h\"\nrequired = false\n"
                                  "phase = \"open\"\n"))
      << full_text;
  EXPECT_EQ(parse_project_config(full_text).value(), full);

  ProjectConfig odd;
  // NaN is unequal to itself, so this record can't be compared whole and its numbers are checked
  // one by one.
  odd.physics.gravity = {std::nanf(""), INFINITY, -INFINITY};
  auto odd_back = parse_project_config(format_project_config(odd));
  ASSERT_TRUE(odd_back);
  EXPECT_TRUE(std::isnan(odd_back->physics.gravity.x));
  EXPECT_EQ(odd_back->physics.gravity.y, INFINITY);
  EXPECT_EQ(odd_back->physics.gravity.z, -INFINITY);
}

TEST(ProjectConfig, FloatsAreShortestAndPlain) {
  struct Row {
    float value;
    std::string_view text;
  };
  // The text is the shortest that reads back as the same float: 0.1f is really slightly more than
  // 0.1, yet "0.1" is enough. Whole numbers keep ".0", without which TOML would take them for
  // integers.
  const Row rows[] = {{-9.81f, "-9.81"}, {10.0f, "10.0"}, {0.0f, "0.0"}, {-0.0f, "-0.0"}, {0.1f, "0.1"},
                      {1e-7f, "0.0000001"}, {16777216.0f, "16777216.0"}};
  for (const auto& r : rows) {
    ProjectConfig c;
    c.physics.gravity.y = r.value;
    std::string text = format_project_config(c);
    // The pattern runs from the line of y through z to the closing bracket, so the x line can't
    // satisfy it, not even in the 0.0 row.
    EXPECT_NE(text.find(fmt::format("\n    {},\n    0.0,\n]", r.text)), std::string::npos) << r.text << "\n" << text;
  }
}

TEST(ProjectConfig, FileErrorsNameTheFile) {
  TempFolder dir;
  auto missing = dir.path() / "zub.project";
  auto r = read_project_config(missing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "reading " + missing.string());
  ASSERT_NE(r.error().cause(), nullptr);

  // These bytes fail as text before any TOML is looked at, hence "reading" here and "parsing" for
  // a file whose text is good but whose value is not.
  auto bad_utf8 = dir.write("bad/zub.project", "title = \"\xFF\"\n");
  r = read_project_config(bad_utf8);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "reading " + bad_utf8.string());

  auto bad_kind = dir.write("kind/zub.project", "[display]\nwidth = 1.5\n");
  r = read_project_config(bad_kind);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "parsing " + bad_kind.string());
  ASSERT_NE(r.error().cause(), nullptr);
  // The outer message holds the path and the parser's own message is kept whole as the cause.
  EXPECT_TRUE(r.error().cause()->message().ends_with("invalid type: floating point `1.5`, expected u32"));

  auto good = dir.write("good/zub.project", "[project]\ntitle = \"Good\"\n");
  r = read_project_config(good);
  ASSERT_TRUE(r) << r.error().chain();
  EXPECT_EQ(r->project.title, "Good");
}

}  // namespace
}  // namespace zub::resource
