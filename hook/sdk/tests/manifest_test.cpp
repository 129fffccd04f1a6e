// hook.toml and the settings schema: reading from TOML and JSON, the rule sets and the
// helpers that find a Hook's exporter.

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "zub/hook/records.hpp"

namespace zub::hook {
namespace {

// Binary mode keeps the bytes as stored, with no newline translation. A file that cannot be opened
// gives an empty string rather than an error, so the failure shows up later, when the caller
// parses the text.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns a value, so it cannot use ASSERT, which needs a void function. On a load failure it
// records the error and hands back a default manifest, and the caller's own checks then stop the
// test. The streamed error() is evaluated only when the expectation fails, so a loaded manifest is
// never asked for an error.
HookManifest steam_from_toml() {
  auto m = load_hook_manifest(std::string(ZUB_TEST_DATA) + "/steam");
  EXPECT_TRUE(m) << m.error().chain();
  return m ? *m : HookManifest{};
}

// Reads one manifest from two formats and compares the results as whole values, so a field that
// one reader drops or converts differently breaks the equality.
TEST(HookManifest, SteamFixtureReadsFromTomlPassesBothRuleSetsAndEqualsItsJson) {
  HookManifest toml = steam_from_toml();
  EXPECT_EQ(toml.id, "steam");
  // Must be an ASSERT: the next line indexes element 3, which exists only when there are four
  // actions.
  ASSERT_EQ(toml.capabilities.publishing.actions.size(), 4u);
  EXPECT_EQ(toml.capabilities.publishing.actions[3].mode, PublishingMode::GuidedAction);
  ASSERT_TRUE(toml.export_);
  EXPECT_EQ(toml.export_->protocol, 1u);
  EXPECT_TRUE(check_hook_manifest(toml));
  EXPECT_TRUE(validate_hook_manifest(toml)) << validate_hook_manifest(toml).error().chain();

  auto json = json::read_json_text<HookManifest>(read_file(std::string(ZUB_TEST_DATA) + "/steam.json"));
  ASSERT_TRUE(json) << json.error().display();
  EXPECT_EQ(*json, toml);

  // Equality takes the order of permissions into account. The copy differs from the original only
  // by two exchanged entries, so the fixture needs at least two unequal permissions at its start.
  HookManifest swapped = *json;
  std::swap(swapped.permissions[0], swapped.permissions[1]);
  EXPECT_NE(swapped, toml);
}

// Reading and judging are separate steps. A document with no keys reads without error in both
// formats, and it is the rule sets that refuse it, as the `empty` case further down shows.
TEST(HookManifest, EmptyDocumentReadsAsDefaults) {
  auto m = parse_hook_manifest("");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, HookManifest{});
  auto j = json::read_json_text<HookManifest>("{}");
  ASSERT_TRUE(j);
  EXPECT_EQ(*j, HookManifest{});
}

// A manifest that passes both rule sets, changed one way per case.
HookManifest installable() {
  HookManifest m;
  m.schema = 1;
  m.id = "my_hook-2";
  m.name = "Mine";
  m.group = "desktop";
  m.access = "open";
  m.version = "1.0.0";
  m.zub = ">=0.1";
  m.platforms = {"windows"};
  // Needed because the manifest has an exporter: without process.spawn the full rule set refuses
  // it, which the `no spawn` case relies on.
  m.permissions = {std::string("process.spawn")};
  // The braces are filled by position: the 1 is the protocol and {"windows"} the builds, both of
  // which the cases below alter.
  m.export_ = ExportCommand{"bin/{target}/tool", {}, 1, {"windows"}, ""};
  return m;
}

// Each case breaks a valid manifest and names the message expected. When several rules are broken,
// the earliest one decides: a default manifest fails on its id, although its group is not valid
// either.
TEST(HookManifest, RuleSetsGiveTheFirstFailingRulesMessage) {
  struct Case {
    const char* what;
    // The lambdas in the table capture nothing, so they convert to this plain function pointer. A
    // case that needs outside data would not compile here.
    void (*change)(HookManifest&);
    bool basic;  // fails check_hook_manifest itself
    // Compared with the full error chain, not searched for in it, so a changed word or an added
    // context prefix fails the case.
    const char* message;
  };
  // The cases with `true` come first, as they fail in both rule sets; those with `false` pass
  // check_hook_manifest and fail only in validate_hook_manifest. Matching is by exact case, so
  // `Desktop` is unknown though `desktop` is accepted. A blank name includes one made of a space,
  // a tab and U+3000, so more than ASCII white space is recognised.
  const Case cases[] = {
      {"empty", [](HookManifest& m) { m = HookManifest{}; }, true,
       "Hook id must contain lowercase letters, digits, '-' or '_'"},
      {"capital id", [](HookManifest& m) { m.id = "Steam"; }, true,
       "Hook id must contain lowercase letters, digits, '-' or '_'"},
      {"dotted id", [](HookManifest& m) { m.id = "a.b"; }, true,
       "Hook id must contain lowercase letters, digits, '-' or '_'"},
      {"blank name", [](HookManifest& m) { m.name = " \t\u3000"; }, true, "Hook name is required"},
      {"no group",
       [](HookManifest& m) {
         // Drops the valid values and then sets only id and name. Those two rules pass, and the
         // empty group is reported, ahead of whatever else the defaults would fail.
         m = HookManifest{};
         m.id = "x";
         m.name = "X";
       },
       true, "unknown Hook group ``"},
      {"group case", [](HookManifest& m) { m.group = "Desktop"; }, true, "unknown Hook group `Desktop`"},
      {"access", [](HookManifest& m) { m.access = "closed"; }, true, "unknown Hook access `closed`"},
      {"command", [](HookManifest& m) { m.export_->command = "../x"; }, true,
       "a Hook's export command must be a program inside its folder"},
      {"empty export", [](HookManifest& m) { m.export_ = ExportCommand{}; }, true,
       "a Hook's export command must be a program inside its folder"},
      {"protocol", [](HookManifest& m) { m.export_->protocol = 2; }, true, "Hook protocol 2 needs a newer Zub"},
      {"build macos", [](HookManifest& m) { m.export_->builds = {"windows", "macos"}; }, true,
       "unknown Zub build `macos`"},
      {"schema path", [](HookManifest& m) { m.config_schema = "/etc/x"; }, true,
       "config_schema must be a file inside the Hook"},
      {"no schema", [](HookManifest& m) { m.schema = 0; }, false, "unsupported Hook manifest schema 0"},
      {"blank version", [](HookManifest& m) { m.version = "  "; }, false,
       "Hook version and Zub compatibility are required"},
      {"no zub", [](HookManifest& m) { m.zub.clear(); }, false, "Hook version and Zub compatibility are required"},
      {"no platform", [](HookManifest& m) { m.platforms.clear(); }, false, "Hook must declare at least one platform"},
      {"platform mac", [](HookManifest& m) { m.platforms = {"windows", "mac"}; }, false,
       "unknown Hook platform `mac`"},
      {"arm64", [](HookManifest& m) { m.architectures = {"x86_64", "arm64"}; }, false,
       "unknown Hook architecture `arm64`"},
      {"permission", [](HookManifest& m) { m.permissions.push_back(DetailedPermission{"disk.format", "", false}); },
       false, "unknown Hook permission `disk.format`"},
      {"no spawn",
       [](HookManifest& m) { m.permissions = {std::string("project.read"), std::string("network.client")}; }, false,
       "a Hook with an exporter must declare the process.spawn permission"},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that one change cannot hide or cause the failure of the next.
    HookManifest m = installable();
    c.change(m);
    auto basic = check_hook_manifest(m);
    // The full check has to give the expected message for the `true` cases as well, which means a
    // failure of the basic rules comes out of it unchanged.
    auto full = validate_hook_manifest(m);
    // ASSERT, because error() may not be called on a result that holds a value.
    ASSERT_FALSE(full) << c.what;
    EXPECT_EQ(full.error().chain(), c.message) << c.what;
    EXPECT_EQ(!basic, c.basic) << c.what;
  }
  // The spawn rule looks at the permission's id, so the table shape satisfies it as well as a
  // plain string does.
  HookManifest table_spawn = installable();
  table_spawn.permissions = {DetailedPermission{"process.spawn", "", false}};
  EXPECT_TRUE(validate_hook_manifest(table_spawn));
  // The reverse of the `no spawn` case: with no exporter the permission is not required, and an
  // empty permission list is valid.
  HookManifest no_export = installable();
  no_export.export_.reset();
  no_export.permissions.clear();
  EXPECT_TRUE(validate_hook_manifest(no_export));
  EXPECT_NE(table_spawn, installable());  // a plain id never equals the table shape
}

// Accepted paths are relative, split by single forward slashes, and may hold the {target}
// placeholder. A `..` segment is refused even where the path would stay inside the folder, as in
// `a/../b`; so are `.` segments, empty segments, a trailing slash, backslashes, drive letters and
// the empty string.
TEST(HookManifest, SafeRelativePaths) {
  for (const char* ok : {"bin/{target}/zub-hook-steam", "export", "tools/run.cmd"})
    EXPECT_TRUE(is_safe_relative_path(ok)) << ok;
  for (const char* bad : {"/bin/x", "C:/x", "bin\\x", "bin//x", "bin/", "./x", "../x", "a/../b", ""})
    EXPECT_FALSE(is_safe_relative_path(bad)) << bad;
}

TEST(HookManifest, TargetPlaceholder) {
  // The expected value is that of a Linux x86_64 host, so this line passes only on such a machine.
  EXPECT_EQ(host_target(), "linux-x86_64");
  struct Case {
    const char* command;
    const char* target;
    const char* expanded;
  };
  // The placeholder is replaced wherever it occurs. For a Windows target `.exe` is then added
  // unless the command already ends in exactly that, so `tool.EXE` becomes `tool.EXE.exe` and
  // `tool.exe` is left alone. A command without the placeholder gets no suffix: `export` stays
  // `export` on both targets.
  const Case cases[] = {
      {"bin/{target}/tool.EXE", "windows-x86_64", "bin/windows-x86_64/tool.EXE.exe"},
      {"bin/{target}/zub-hook-steam", "windows-x86_64", "bin/windows-x86_64/zub-hook-steam.exe"},
      {"bin/{target}/tool.exe", "windows-x86_64", "bin/windows-x86_64/tool.exe"},
      {"{target}/{target}", "windows-x86_64", "windows-x86_64/windows-x86_64.exe"},
      {"bin/{target}/zub-hook-steam", "linux-x86_64", "bin/linux-x86_64/zub-hook-steam"},
      {"export", "windows-x86_64", "export"},
      {"export", "linux-x86_64", "export"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_target_placeholder(c.command, c.target), c.expanded) << c.command;
}

// The platform name goes into the label only for a status that mentions it: `Steam` appears in the
// first result, while the `x` passed in the second does not.
TEST(HookManifest, StatusLabels) {
  EXPECT_EQ(check_status_label(CheckStatus::RequiresPlatform, "Steam"), "Requires Steam");
  EXPECT_EQ(check_status_label(CheckStatus::NeedsAttention, "x"), "Needs attention");
  EXPECT_EQ(publishing_mode_label(PublishingMode::GuidedAction), "you finish it on the platform's site");
}

// Reading faults from TOML; `contains` is a piece of the error display.
TEST(HookManifest, TomlReadingFaults) {
  struct Case {
    const char* text;
    const char* contains;
  };
  // The number rows sit just outside u32: 4294967296 is one more than its maximum, and -1 is below
  // zero. A permission is tried as a string and then as a table, so a fault inside the table, such
  // as a non-boolean `sensitive`, gives only the general mismatch text and not the inner cause.
  const Case cases[] = {
      {"schema = \"1\"", "invalid type: string \"1\", expected u32"},
      {"schema = 4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"platforms = \"windows\"", "expected a sequence"},
      {"capabilities = \"x\"", "expected struct Capabilities"},
      {"[capabilities.export]\ntargets = [\"a\", 1]", "expected a string"},
      {"[capabilities.authentication]\nquib = \"yes\"", "expected a boolean"},
      {"[[capabilities.publishing.actions]]\nid = \"a\"\nmode = \"guided-action\"", "missing field `description`"},
      {"[[capabilities.publishing.actions]]\ndescription = \"d\"", "missing field `id`"},
      {"[[capabilities.publishing.actions]]\nid = \"a\"\nmode = \"Guided-action\"\ndescription = \"d\"",
       "unknown variant `Guided-action`, expected one of"},
      {"[[capabilities.publishing.actions]]\nid = \"a\"\nmode = 3\ndescription = \"d\"", "wanted string or table"},
      {"permissions = [5]", "data did not match any variant of untagged enum Permission"},
      {"permissions = [{ reason = \"r\" }]", "data did not match any variant of untagged enum Permission"},
      {"permissions = [{ id = \"a\", sensitive = \"yes\" }]",
       "data did not match any variant of untagged enum Permission"},
      {"[[dependencies]]\nversion = \"1\"", "missing field `id`"},
      {"[export]\nprotocol = -1", "invalid value: integer `-1`, expected u32"},
      {"[export]\nargs = \"--x\"", "expected a sequence"},
  };
  for (const Case& c : cases) {
    auto m = parse_hook_manifest(c.text);
    // Stops the whole table at the first text that reads without error, since the next line needs
    // an error to search.
    ASSERT_FALSE(m) << c.text;
    EXPECT_NE(m.error().chain().find(c.contains), std::string::npos) << c.text << "\n" << m.error().chain();
  }
}

// Shows which loose forms the reader takes: unknown keys at several depths, single-key tables for
// enum values, and arrays in place of tables.
TEST(HookManifest, TomlForms) {
  // Keys match by exact case, so `Name = 5` is an unknown key and is ignored; had it matched
  // `name`, the integer would be a type error. `platform` is passed over in the same way.
  auto m = parse_hook_manifest(
      "Name = 5\nplatform = 1\n[unknown]\nx = [1, {y = 2}]\n"
      "[[capabilities.publishing.actions]]\nid = \"a\"\nmode = { unsupported = {} }\ndescription = \"d\"\n"
      "[capabilities.authentication]\npublishing = true\nextra = 3\n");
  ASSERT_TRUE(m) << m.error().chain();
  EXPECT_EQ(m->capabilities.publishing.actions.at(0).mode, PublishingMode::Unsupported);
  EXPECT_TRUE(m->capabilities.authentication.publishing);
  EXPECT_FALSE(m->capabilities.authentication.quib);
  EXPECT_TRUE(m->name.empty());

  // An array fills the struct's fields in order: the first table is read as the export
  // capabilities and the second as authentication. Fields past the end of the array keep their
  // defaults.
  auto positional = parse_hook_manifest("capabilities = [{ targets = [\"steam\"] }, { publishing = true }]");
  ASSERT_TRUE(positional) << positional.error().chain();
  EXPECT_EQ(positional->capabilities.export_.targets, std::vector<std::string>{"steam"});
  EXPECT_TRUE(positional->capabilities.authentication.publishing);

  auto perms = parse_hook_manifest("permissions = [\"process.spawn\", { id = \"a\", extra = 1 }]");
  ASSERT_TRUE(perms);
  EXPECT_EQ(perms->permissions.at(0), Permission(std::string("process.spawn")));
  EXPECT_EQ(perms->permissions.at(1), Permission(DetailedPermission{"a", "", false}));

  // A key that is present with an empty string is not the same as a missing key, and the
  // difference must survive in the comparison.
  auto empty_url = parse_hook_manifest("request_url = \"\"");
  ASSERT_TRUE(empty_url);
  EXPECT_NE(*empty_url, HookManifest{});
  // A bare table header makes the export present with default contents. Reading accepts that, and
  // check_hook_manifest later refuses it for its empty command.
  auto empty_export = parse_hook_manifest("[export]");
  ASSERT_TRUE(empty_export && empty_export->export_);
  EXPECT_EQ(*empty_export->export_, ExportCommand{});
}

// The start of the message tells which step failed: `reading ` when the file's content could not
// be obtained as text, `hook.toml: ` when the text could not be parsed.
TEST(HookManifest, LoadingFailuresNameTheStep) {
  auto missing = load_hook_manifest(std::string(ZUB_TEST_DATA) + "/nowhere");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().chain().starts_with("reading ")) << missing.error().chain();
  EXPECT_NE(missing.error().chain().find("nowhere/hook.toml"), std::string::npos);

  const std::filesystem::path dir = std::filesystem::path(ZUB_BINARY_DIR) / "hook_sdk_loading";
  std::filesystem::create_directories(dir);
  auto load_text = [&](std::string_view text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is loaded. Opening it also truncates what the previous call wrote.
    std::ofstream(dir / "hook.toml", std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    return load_hook_manifest(dir);
  };
  // The length is given because the literal contains zero bytes; without it the view would end
  // after three bytes. The byte 0xFF cannot occur in UTF-8, so this counts as a reading failure
  // and not as a syntax error.
  auto utf16 = load_text(std::string_view("\xFF\xFEi\0d\0", 6));
  ASSERT_FALSE(utf16);
  EXPECT_TRUE(utf16.error().chain().starts_with("reading ")) << utf16.error().chain();
  auto syntax = load_text("id = \"a\"\nname = = 1\n");
  ASSERT_FALSE(syntax);
  EXPECT_TRUE(syntax.error().chain().starts_with("hook.toml: ")) << syntax.error().chain();
  // The doubled equals sign is on the second line of the text, and the message has to carry that
  // position to the user.
  EXPECT_NE(syntax.error().chain().find("line 2"), std::string::npos) << syntax.error().chain();
  auto fine = load_text("id = \"a\"\n");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->id, "a");
  std::filesystem::remove_all(dir);
}

TEST(ConfigSchema, ParseRulesAndReadingFaults) {
  struct Case {
    const char* text;
    const char* contains;  // nullptr: reads
  };
  // An id must be non-empty, but a single space passes, as the second row shows. The rows with a
  // valid id test reading faults in the other keys of a field.
  const Case cases[] = {
      {"", nullptr},
      {"[[section]]\nid = \"a\"\n[[section.field]]\nid = \" \"", nullptr},
      {"[[section]]\nid = \"\"\n[[section.field]]\nid = \"f\"", "config schema: every section and field needs an id"},
      {"[[section]]\nid = \"a\"\n[[section.field]]\nlabel = \"L\"", "config schema: every section and field needs an id"},
      {"[[section]]\nid = \"a\"\n[[section.field]]\nid = \"f\"\ntype = \"Text\"",
       "unknown variant `Text`, expected one of `text`, `multiline`"},
      {"[[section]]\nid = \"a\"\n[[section.field]]\nid = \"f\"\ntype = 1", "wanted string or table"},
      {"[[section]]\nid = \"a\"\n[[section.field]]\nid = \"f\"\nmax_length = -1", "invalid value"},
      {"[[section]]\nid = \"a\"\n[[section.field]]\nid = \"f\"\nmax_length = 2.5", "invalid type"},
      {"[[section]]\nid = \"a\"\n[[section.field]]\nid = \"f\"\nrequired = \"yes\"", "invalid type"},
      {"[[section]]\nid = \"a\"\n[[section.field]]\nid = \"f\"\nmin = \"1\"", "invalid type"},
  };
  for (const Case& c : cases) {
    auto s = parse_config_schema(c.text);
    // Rows without an expected text must read. They leave the loop here, because the checks below
    // need an error.
    if (!c.contains) {
      EXPECT_TRUE(s) << c.text << "\n" << s.error().chain();
      continue;
    }
    ASSERT_FALSE(s) << c.text;
    // Faults from the reader and from the id rule carry the same prefix.
    EXPECT_TRUE(s.error().chain().starts_with("config schema: ")) << s.error().chain();
    EXPECT_NE(s.error().chain().find(c.contains), std::string::npos) << c.text << "\n" << s.error().chain();
  }
  // Keys are not checked against the field's type: a bool with min, max_length and an unknown
  // format still reads. A max_length of 0 is kept as a set value, and the empty array after
  // `manual` counts as no payload.
  auto full = parse_config_schema(
      "[[section]]\nid = \"a\"\n[[section.field]]\nid = \"f\"\ntype = \"bool\"\nmin = 1\nmax_length = 0\n"
      "default = 3\nfulfilment = { manual = [] }\nformat = \"odd\"\nother = { deep = [1] }\n");
  ASSERT_TRUE(full) << full.error().chain();
  const Field& f = full->at(0).field.at(0);
  EXPECT_EQ(f.type, FieldType::Bool);
  EXPECT_EQ(f.min, 1.0);
  EXPECT_EQ(f.max_length, 0u);
  EXPECT_EQ(f.fulfilment, Fulfilment::Manual);
  ASSERT_TRUE(f.default_value);
  // The default is kept as a TOML node, not converted to the field's type, so a bool field still
  // gives back the integer 3.
  EXPECT_EQ(f.default_value->node().value<std::int64_t>(), 3);
}

}  // namespace
}  // namespace zub::hook
