/*
 * Pins down how a manifest is read from text or from a directory, which rule speaks first when one
 * is broken, and how the errors are worded. Most tests walk a table of rows, each with its own
 * input, often a new base() with an edit applied, and the message it should give, where an empty
 * message stands for success. The last two tests hold the manifest reader against the general
 * record reader and check that TomlValue keeps a default as it was written.
 */
#include "zub/torvel/manifest.hpp"

#include <gtest/gtest.h>

#include "zub/resource/toml_record.hpp"
#include "zub/torvel/records.hpp"

#include <filesystem>
#include <fstream>
#include <functional>

namespace zub::torvel {
namespace {

constexpr std::string_view base_text = R"(schema = 1

[torvel]
id = "acme.weather"
name = "Weather"
publisher = "acme"
description = "Rain and snow."
version = "1.2.0"
license = "MIT"
zub = ">=0.1.0"
platforms = ["windows", "linux"]
permissions = ["editor.ui"]

[dependencies]
"acme.clouds" = "^1.0"

[entry]
runtime = ["runtime/main.zx"]

[config.intensity]
type = "number"
default = 0.5

[[component]]
id = "rain_zone"
name = "Rain zone"
description = "Where it rains."
fields = [{ key = "density", type = "integer", default = 3 }, { key = "tint", type = "color", default = "#A0B0C0" }]

[[presets]]
id = "storm"
name = "Storm"
values = { intensity = 1, gusts = [1, 2] }
)";

Manifest base() {
  auto m = read_manifest_text(base_text);
  EXPECT_TRUE(m.has_value()) << m.error().chain();
  return *m;
}

// Builds a setting with just the parts a rule looks at. The default is given as TOML source and
// not as plain text, so a string needs its own quotes: "\"#abc\"" becomes a string, "2" an integer
// and "2.0" a float. With nullopt the setting has no default at all, which is a different case
// from an empty one.
ConfigField field(std::string type, std::optional<std::string> default_toml = std::nullopt,
                  std::vector<std::string> options = {}) {
  ConfigField f;
  f.type = std::move(type);
  f.options = std::move(options);
  if (default_toml) {
    // A bare value is not a TOML document, so it is parsed under a throwaway key and taken out
    // again. The table ends with this block while f goes back to the caller, so default_value must
    // not depend on the table staying alive.
    toml::table t = toml::parse("v = " + *default_toml);
    f.default_value.emplace(*t.get("v"));
  }
  return f;
}

TEST(Manifest, ReadsEveryTableAndItsDefaults) {
  Manifest m = base();
  EXPECT_EQ(m.schema, 1u);
  EXPECT_EQ(m.torvel.id, "acme.weather");
  EXPECT_EQ(m.torvel.channel, "stable");
  EXPECT_EQ(m.torvel.architectures, std::vector<std::string>{"any"});
  EXPECT_EQ(m.dependencies.at("acme.clouds"), "^1.0");
  ASSERT_EQ(m.component.size(), 1u);
  ASSERT_EQ(m.component[0].fields.size(), 2u);
  EXPECT_EQ(m.component[0].fields[1].key, "tint");
  // The text says 3 without a fraction, and that kind must survive reading: an integer setting
  // takes 2 as its default but refuses 2.0.
  EXPECT_TRUE(m.component[0].fields[0].field.default_value->node().is_integer());
  ASSERT_EQ(m.presets.size(), 1u);
  EXPECT_EQ(m.presets[0].values.at("gusts"), json::Value(json::Array{json::Value(1), json::Value(2)}));
  EXPECT_TRUE(validate_manifest(m).has_value()) << validate_manifest(m).error().chain();
  // parse_manifest hands back a result that may hold an error, so this is equal only if it
  // succeeded and read the same manifest as read_manifest_text did.
  EXPECT_EQ(parse_manifest(base_text), m);
}

TEST(Manifest, TextThatDoesNotFitFailsWithItsPlace) {
  struct Row {
    std::string text;
    std::string message;  // what the chain holds
  };
  const Row rows[] = {
      {"schema = ", "torvel.toml is not valid: TOML parse error at line 1, column "},
      {"schema = 1\n", "TOML parse error at line 1, column 1\n  |\n1 | schema = 1\n  | ^\nmissing field `torvel`"},
      {"schema = 1\n[torvel]\nid = \"a.b\"\nname = \"n\"\npublisher = \"a\"\ndescription = \"d\"\nversion = \"1.0.0\"\n"
       "license = \"MIT\"\nplatforms = [\"windows\"]\n",
       "missing field `zub`"},
      {std::string(base_text).replace(std::string(base_text).find("name = \"Weather\""), 16, "name = 5"),
       "TOML parse error at line 5, column 8\n  |\n5 | name = 5\n  |        ^\ninvalid type: integer `5`, expected a string"},
  };
  for (const Row& r : rows) {
    auto m = parse_manifest(r.text);
    // This has to be an ASSERT, since the lines below read error(), which exists only after a
    // failure. It also ends the test, so later rows don't run.
    ASSERT_FALSE(m.has_value()) << r.text;
    EXPECT_TRUE(m.error().chain().starts_with("torvel.toml is not valid: ")) << m.error().chain();
    EXPECT_NE(m.error().chain().find(r.message), std::string::npos) << m.error().chain();
  }
}

// Validation gives one message, that of the first rule broken. An edit should therefore break a
// single rule, unless the order itself is being tested, and a new rule placed ahead of the others
// can change the message that an existing row gets.
TEST(Manifest, RulesReportTheFirstThatFails) {
  using Edit = std::function<void(Manifest&)>;
  struct Row {
    const char* what;
    // Changes a valid manifest in place. Some edits touch two fields so that no other rule gets in
    // the way: a native entry passes only together with the "native" permission, and a copied
    // component needs a new id before its repeated field keys can be shown to be allowed.
    Edit edit;
    const char* message;  // empty: passes
  };
  const Row rows[] = {
      {"schema 2", [](Manifest& m) { m.schema = 2; },
       "torvel.toml schema 2 isn't supported by this Zub (it reads schema 1)"},
      {"publisher in capitals", [](Manifest& m) { m.torvel.publisher = "Acme"; },
       "publisher \"Acme\" must match the start of the id \"acme.weather\""},
      {"zub.x needs zub", [](Manifest& m) { m.torvel.id = "zub.x"; }, "publisher \"acme\" must match the start of the id \"zub.x\""},
      {"zub_sky with zub", [](Manifest& m) { m.torvel.id = "zub_sky"; m.torvel.publisher = "zub"; }, ""},
      {"zub_sky with itself", [](Manifest& m) { m.torvel.id = "zub_sky"; m.torvel.publisher = "zub_sky"; }, ""},
      {"name of 60", [](Manifest& m) { m.torvel.name = std::string(60, 'n'); }, ""},
      {"name of 61", [](Manifest& m) { m.torvel.name = std::string(61, 'n'); }, "name must be 1–60 characters"},
      {"name of 60 three-byte characters", [](Manifest& m) { m.torvel.name.clear(); for (int i = 0; i < 60; ++i) m.torvel.name += "界"; }, ""},
      {"name with blanks counted", [](Manifest& m) { m.torvel.name = " " + std::string(59, 'n') + " "; }, "name must be 1–60 characters"},
      {"name of spaces", [](Manifest& m) { m.torvel.name = "   "; }, "name must be 1–60 characters"},
      {"empty description", [](Manifest& m) { m.torvel.description = "\u3000"; }, "description must be 1–400 characters"},
      {"version not semantic", [](Manifest& m) { m.torvel.version = "1.2"; },
       "version \"1.2\" is not semantic (e.g. 1.2.0): unexpected end of input while parsing patch version number"},
      {"zub not a requirement", [](Manifest& m) { m.torvel.zub = ">=x"; }, "zub \">=x\" is not a version requirement (e.g. \">=0.0.4\")"},
      {"channel", [](Manifest& m) { m.torvel.channel = "nightly"; }, "channel must be one of stable, beta, alpha"},
      {"license blank", [](Manifest& m) { m.torvel.license = " "; }, "license is required (an SPDX id such as MIT)"},
      {"no platforms", [](Manifest& m) { m.torvel.platforms.clear(); },
       "platforms must list at least one of linux, macos, windows, web, android, ios"},
      {"platform any", [](Manifest& m) { m.torvel.platforms = {"any"}; },
       "unknown platform \"any\" (use linux, macos, windows, web, android, ios)"},
      {"platform in capitals", [](Manifest& m) { m.torvel.platforms = {"windows", "Linux"}; },
       "unknown platform \"Linux\" (use linux, macos, windows, web, android, ios)"},
      {"no architectures", [](Manifest& m) { m.torvel.architectures.clear(); }, ""},
      {"architecture", [](Manifest& m) { m.torvel.architectures = {"arm"}; },
       "unknown architecture \"arm\" (use any, x86_64, aarch64, wasm32)"},
      {"permission in capitals", [](Manifest& m) { m.torvel.permissions = {"Native"}; }, "unknown permission \"Native\""},
      {"native without permission", [](Manifest& m) { m.entry.native["windows-x86_64"] = "bin/a.dll"; },
       "native entry points need the \"native\" permission"},
      {"native without any permissions", [](Manifest& m) { m.torvel.permissions.clear(); m.entry.native["windows-x86_64"] = "a.dll"; },
       "native entry points need the \"native\" permission"},
      {"native with permission", [](Manifest& m) { m.torvel.permissions = {"native"}; m.entry.native["windows-x86_64"] = "a.dll"; }, ""},
      {"plain http", [](Manifest& m) { m.torvel.repository = "http://x.org"; }, "links must use https:// (http://x.org)"},
      {"scheme in capitals", [](Manifest& m) { m.torvel.dashboard = "HTTPS://x.org"; }, "links must use https:// (HTTPS://x.org)"},
      {"https link", [](Manifest& m) { m.torvel.homepage = "https://x.org"; }, ""},
      {"depends on itself", [](Manifest& m) { m.dependencies["acme.weather"] = "1"; }, "a Torvel can't depend on itself"},
      // The id rule speaks before the self-dependency rule.
      {"self dependency with a bad id", [](Manifest& m) { m.torvel.id = "Acme.weather"; m.dependencies["Acme.weather"] = "1"; },
       "id \"Acme.weather\" must be an official zub_* ID"},
      {"bad dependency id", [](Manifest& m) { m.dependencies["Clouds"] = "1"; }, "id \"Clouds\" must be an official zub_* ID"},
      {"bad requirement", [](Manifest& m) { m.dependencies["acme.clouds"] = "!1"; },
       "dependency acme.clouds = \"!1\" is not a version requirement"},
      {"entry with backslash", [](Manifest& m) { m.entry.editor = {"a\\b.zx"}; },
       "entry path \"a\\b.zx\": must be a relative path with / separators"},
      {"entry with ..", [](Manifest& m) { m.entry.server = {"a/../b.zx"}; }, "entry path \"a/../b.zx\": must not use . or .. or a drive"},
      {"icon absolute", [](Manifest& m) { m.torvel.icon = "/icon.png"; }, "entry path \"/icon.png\": must be a relative path with / separators"},
      {"config key", [](Manifest& m) { m.config["Speed"] = field("number"); }, "config Speed: keys are lowercase letters, digits and _"},
      {"config type", [](Manifest& m) { m.config["speed"] = field("float"); }, "config speed: unknown type \"float\""},
      {"component built in", [](Manifest& m) { m.component[0].id = "rigid_body"; },
       "component id \"rigid_body\" must be lowercase letters, digits and _, and not a built-in component"},
      {"component in capitals", [](Manifest& m) { m.component[0].id = "Rain"; },
       "component id \"Rain\" must be lowercase letters, digits and _, and not a built-in component"},
      {"component twice", [](Manifest& m) { m.component.push_back(m.component[0]); }, "component \"rain_zone\" is declared twice"},
      {"component name", [](Manifest& m) { m.component[0].name = std::string(41, 'c'); }, "component rain_zone: name must be 1–40 characters"},
      {"field twice", [](Manifest& m) { m.component[0].fields.push_back(m.component[0].fields[0]); },
       "component rain_zone: field density is declared twice"},
      {"field of another component", [](Manifest& m) { m.component.push_back(m.component[0]); m.component[1].id = "snow_zone"; }, ""},
      {"field type", [](Manifest& m) { m.component[0].fields[0].field = field("colour"); },
       "component rain_zone field density: unknown type \"colour\""},
  };
  for (const Row& r : rows) {
    // Each row starts from a newly read manifest, because edits change it in place and would
    // otherwise pile up from row to row.
    Manifest m = base();
    r.edit(m);
    auto ok = validate_manifest(m);
    if (std::string_view(r.message).empty()) {
      EXPECT_TRUE(ok.has_value()) << r.what << ": " << ok.error().chain();
    } else {
      ASSERT_FALSE(ok.has_value()) << r.what;
      // Only the start of the chain is compared, as some rows give a shortened message. The id
      // rows, for instance, stop at "official zub_* ID", and the IdRule test checks the full
      // sentence.
      EXPECT_TRUE(ok.error().chain().starts_with(r.message)) << r.what << ": " << ok.error().chain();
    }
  }
}

TEST(Manifest, IdRule) {
  struct Row {
    std::string id;
    bool ok;
  };
  // The whole id may have 64 characters, dot included: 31 + 1 + 32 = 64 passes and 32 + 1 + 32 =
  // 65 fails. Without a dot an id must be one of the official ones, and the zub_ prefix alone is
  // not enough, as zub_fog shows. With a dot there are exactly two parts, neither empty, each
  // starting with a lowercase letter; digits and - may follow, but _ may not.
  const Row rows[] = {
      {"a.b", true},           {"a-1.b-2", true},          {"zub_sky", true},      {std::string(31, 'a') + "." + std::string(32, 'b'), true},
      {"ab", false},           {"a.b.c", false},           {".b", false},          {"a.", false},
      {"A.b", false},          {"a.B", false},             {"1a.b", false},        {"a.2b", false},
      {"zub_fog", false},      {"a_b.c", false},           {std::string(32, 'a') + "." + std::string(32, 'b'), false},
  };
  for (const Row& r : rows) {
    auto ok = check_torvel_id(r.id);
    EXPECT_EQ(ok.has_value(), r.ok) << r.id;
    if (!ok) {
      EXPECT_EQ(ok.error().message(), "id \"" + r.id +
                                          "\" must be an official zub_* ID or look like publisher.name (lowercase "
                                          "letters, digits and -)");
    }
  }
}

TEST(Manifest, SettingRuleAndDefaults) {
  struct Row {
    ConfigField f;
    const char* message;  // empty: passes
  };
  // A number takes an integer or a float, while an integer refuses 2.0 even though the value is
  // whole. A color needs # and six hex digits, so the short form #abc fails. A url default is not
  // checked for its form, as "not a url" passes. For a choice, missing options are reported before
  // the default is looked at, so the last row gets that message and not the one about a mismatch.
  const Row rows[] = {
      {field("color", "\"#A0B0C0\""), ""},
      {field("color", "\"#abc\""), "p: default doesn't match its type"},
      {field("color", "\"a0b0c0\""), "p: default doesn't match its type"},
      {field("number", "2"), ""},
      {field("number", "2.5"), ""},
      {field("integer", "2.0"), "p: default doesn't match its type"},
      {field("integer", "2"), ""},
      {field("boolean", "1"), "p: default doesn't match its type"},
      {field("url", "\"not a url\""), ""},
      {field("string", "[\"a\"]"), "p: default doesn't match its type"},
      {field("choice", "\"c\"", {"a", "b"}), "p: default doesn't match its type"},
      {field("choice", "\"b\"", {"a", "b"}), ""},
      {field("choice"), "p: a choice needs options"},
      {field("choice", "\"a\""), "p: a choice needs options"},
  };
  for (const Row& r : rows) {
    // The first argument comes back as the start of the message, so "p" leads to "p: a choice
    // needs options". The whole chain is compared here, which means that nothing may be wrapped
    // around the rule's own text.
    auto ok = check_config_field("p", "key", r.f);
    if (std::string_view(r.message).empty()) EXPECT_TRUE(ok.has_value()) << r.f.type << ": " << ok.error().chain();
    else {
      ASSERT_FALSE(ok.has_value()) << r.f.type;
      EXPECT_EQ(ok.error().chain(), r.message);
    }
  }
  // Key names run from 1 to 40 characters, so 40 and 41 stand on either side of the limit. A dash
  // is refused here although torvel ids allow it.
  EXPECT_TRUE(is_key_name(std::string(40, 'a')));
  EXPECT_FALSE(is_key_name(std::string(41, 'a')));
  EXPECT_FALSE(is_key_name(""));
  EXPECT_FALSE(is_key_name("a-b"));
}

TEST(Manifest, RelativePathRule) {
  // The two messages split the failures. The first covers what is no relative path with forward
  // slashes: an empty path, a backslash, a leading slash or a drive with a slash. The second
  // covers bad parts within a path.
  const std::string rel = "must be a relative path with / separators", dots = "must not use . or .. or a drive";
  struct Row {
    const char* path;
    std::string message;  // empty: accepted
  };
  // An empty part counts like a dot part, so "a/" and "a//b" fail with the second message. "C:/x"
  // is refused as absolute, whereas "C:x" and "a/b:c" reach the check of the parts and fail on the
  // colon. The answers are the same on every system the tests run on, whatever its own path rules
  // are.
  const Row rows[] = {
      {"a/b.zx", ""},      {"a", ""},             {"", rel},           {"a\\b", rel},     {"/a", rel},
      {"C:/x", rel},       {"//server/share/x", rel}, {"a/", dots},     {"a//b", dots},    {"./a", dots},
      {"a/..", dots},      {"C:x", dots},         {"a/b:c", dots},
  };
  for (const Row& r : rows) {
    auto ok = check_relative_path(r.path);
    if (r.message.empty()) EXPECT_TRUE(ok.has_value()) << r.path;
    else {
      ASSERT_FALSE(ok.has_value()) << r.path;
      EXPECT_EQ(ok.error().chain(), r.message) << r.path;
    }
  }
}

TEST(Manifest, EngineRequirement) {
  struct Row {
    const char* zub;
    std::vector<std::string> platforms;
    const char* version;
    // Holds the sentence to show when the engine doesn't fit; nullopt means that it does.
    std::optional<std::string> reason;
  };
  // A pre-release matches only a requirement that itself names a pre-release of the same
  // major.minor.patch. So 0.2.0-beta.1 fails >=0.1.0, though it is the higher version, and passes
  // >=0.2.0-beta.0. ^0.1 spans 0.1.0 up to but not including 0.2.0, which takes in 0.1.9. A
  // requirement that can't be parsed is reported as unmet and not as an error of its own, and the
  // supported platforms are listed in the manifest's order.
  const Row rows[] = {
      {">=0.2.0", {"windows"}, "0.1.5", "needs Zub >=0.2.0 (this is 0.1.5)"},
      {"*", {"linux"}, "0.1.5", "doesn't support windows (supports linux)"},
      {"*", {"linux", "macos"}, "0.1.5", "doesn't support windows (supports linux, macos)"},
      {">=0.1.0", {"windows"}, "0.1.5", std::nullopt},
      {">=0.1.0", {"windows"}, "0.2.0-beta.1", "needs Zub >=0.1.0 (this is 0.2.0-beta.1)"},
      {">=0.2.0-beta.0", {"windows"}, "0.2.0-beta.1", std::nullopt},
      {"^0.1", {"windows"}, "0.1.9", std::nullopt},
      {"~0.1.6", {"windows"}, "0.1.5", "needs Zub ~0.1.6 (this is 0.1.5)"},
      {"not a requirement", {"windows"}, "0.1.5", "needs Zub not a requirement (this is 0.1.5)"},
  };
  for (const Row& r : rows) {
    Manifest m = base();
    m.torvel.zub = r.zub;
    m.torvel.platforms = r.platforms;
    // The parsed version is used without a check, so a row's version must be a full semantic
    // version. No validation runs here, which lets the row with an unreadable requirement get this
    // far.
    EXPECT_EQ(check_engine_requirement(m, *resource::parse_version(r.version), "windows"), r.reason) << r.zub;
  }
  EXPECT_EQ(check_engine_requirement(base(), engine_version(), "windows"), std::nullopt);
  resource::Version v = engine_version();
  // Packs the version into one number: 0 * 10000 + 1 * 100 + 5 = 105 stands for 0.1.5. Raising the
  // engine version means changing this number too.
  EXPECT_EQ(v.major * 10000 + v.minor * 100 + v.patch, 105u);
}

TEST(Manifest, PresetValueEquality) {
  using json::Value;
  struct Row {
    Value a, b;
    bool equal;
  };
  // The same two keys in opposite order, with 1 on one side and 1.0 on the other, so a match needs
  // both key lookup and number comparison by value at a depth below the top.
  json::Object ab{{"a", Value(1)}, {"b", Value("x")}};
  json::Object ba{{"b", Value("x")}, {"a", Value(1.0)}};
  // Numbers compare by value across integer and float, also inside arrays and objects. Other kinds
  // don't mix: true is not 1 and "1" is not 1. Order matters in an array but not in an object, and
  // an object with a key less is unequal even if the keys it has all match.
  const Row rows[] = {
      {Value(3), Value(3.0), true},
      {Value(-2), Value(-2.0), true},
      {Value(3), Value(3.5), false},
      {Value(json::Array{Value("a"), Value("b")}), Value(json::Array{Value("b"), Value("a")}), false},
      {Value(json::Array{Value(1)}), Value(json::Array{Value(1.0)}), true},
      {Value(ab), Value(ba), true},
      {Value(ab), Value(json::Object{{"a", Value(1)}}), false},
      {Value(true), Value(1), false},
      {Value(nullptr), Value(nullptr), true},
      {Value("1"), Value(1), false},
  };
  for (const Row& r : rows) EXPECT_EQ(values_equal(r.a, r.b), r.equal);
  EXPECT_TRUE(value_maps_equal({{"k", Value(2)}}, {{"k", Value(2.0)}}));
  // Both maps have one entry with the same value, so only the key can tell them apart.
  EXPECT_FALSE(value_maps_equal({{"k", Value(2)}}, {{"j", Value(2)}}));
}

TEST(Manifest, LoadNamesTheFileOrReturnsTheRuleUnwrapped) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's directory.
  // Ids get used again, so anything left under this name is removed first; a leftover torvel.toml
  // would spoil the missing-file case, which has to come before the first write.
  fs::path dir = fs::temp_directory_path() / ("zub_torvel_manifest_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto missing = load_manifest(dir);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "reading " + (dir / "torvel.toml").string());
  // The message names the file, and the system's reason sits beneath it as the cause. A broken
  // rule, further down, comes back as the bare rule text with nothing in front.
  ASSERT_NE(missing.error().cause(), nullptr);

  std::string text(base_text);
  text.replace(text.find("schema = 1"), 10, "schema = 3");
  // The stream is a temporary that ends with this statement, so the text is flushed and the file
  // closed before load_manifest opens it. A named stream could still hold the text in its buffer.
  // Opening also empties the file, so the later write replaces this one.
  std::ofstream(dir / "torvel.toml") << text;
  auto newer = load_manifest(dir);
  ASSERT_FALSE(newer.has_value());
  EXPECT_EQ(newer.error().chain(), "torvel.toml schema 3 isn't supported by this Zub (it reads schema 1)");
  std::ofstream(dir / "torvel.toml") << base_text;
  EXPECT_TRUE(load_manifest(dir).has_value());
  fs::remove_all(dir);
}

// `n` settings of about 200 bytes each; the one at `bad` has a label that is no text.
std::string many_settings(int n, std::optional<int> bad) {
  std::string out;
  // Comparing i with an empty optional is false, so nullopt gives each setting a proper label.
  // Otherwise the one at `bad` gets the integer 5, which can't be read as text. Padding the number
  // to five digits makes the keys sort in the order they are written: s00999 comes before s01000,
  // where s999 would come after s1000.
  for (int i = 0; i < n; ++i)
    out += fmt::format("[config.s{:05}]\ntype = \"number\"\ndefault = {}\nlabel = {}\ndescription = \"{:>120}\"\n", i, i,
                       i == bad ? "5" : fmt::format("\"S{}\"", i), "what it changes");
  return out;
}

// The manifest reader frees the settings' part of the document as it reads them; what
// it gives, or the first failure it reports, is the whole-record reader's.
TEST(ManifestReading, SettingsReadOneByOneReadAsTheWholeRecord) {
  const std::string head =
      "schema = 1\n[torvel]\nid = \"acme.w\"\nname = \"W\"\npublisher = \"acme\"\ndescription = \"d\"\n"
      "version = \"1.0.0\"\nlicense = \"MIT\"\nzub = \"*\"\nplatforms = [\"linux\"]\n";
  const std::string good = "[config.a]\ntype = \"number\"\ndefault = 3\nlabel = \"A\"\n[config.b]\ntype = \"string\"\n";
  const std::string bad = "[config.a]\ntype = \"number\"\n[config.b]\ntype = \"string\"\nlabel = 5\n";
  // No row says whether it should succeed or how it should fail, since the whole-record reader
  // supplies the answer. What matters is the place of a failure relative to config, because the
  // reader must report the same first failure even though it handles the settings separately. A
  // change to the order in which it visits keys would show up here.
  const std::string rows[] = {
      head + good,
      head + bad,
      head + "[config]\n",
      head + "config = \"none\"\n",
      head + bad + "[[component]]\nid = 5\n",             // component comes before config
      "aaa = 1\n" + head + bad,                             // an unknown key before config
      "zzz = 1\n" + head + bad,                             // and one after it
      head + bad + "[dependencies]\n\"acme.x\" = 5\n",      // a failure after config
      "schema = 1\n" + bad,                                 // config fails before `torvel` is missed
      "schema = 1\n" + good,                                // `torvel` missed
      head + good + "[entry]\nruntime = 5\n",
      head + "[config.a]\ntype = \"number\"\nunknown = 1\n",
      // Thousands of settings, each freed once read: all of them read, and one failing
      // after thousands have gone.
      head + many_settings(6000, std::nullopt),
      head + many_settings(6000, 5000),
  };
  for (const std::string& text : rows) {
    auto ours = read_manifest_text(text);
    auto whole = resource::read_toml_record<Manifest>(text);
    // Both must succeed or both fail before either value or error is touched. Past this line,
    // checking one of them is enough to know the state of the other.
    ASSERT_EQ(ours.has_value(), whole.has_value()) << text;
    if (ours) EXPECT_EQ(*ours, *whole) << text;
    else EXPECT_EQ(ours.error().chain(), whole.error().chain()) << text;
  }
}

}  // namespace
}  // namespace zub::torvel

namespace zub::torvel {
namespace {

// Every kind of value a default can be keeps its kind and value, its copies are equal
// to it, and values are equal exactly when they are written alike.
TEST(TomlValueTest, HoldsEveryKindAndComparesAsWritten) {
  struct Case {
    const char* a;
    const char* b;  // another default, equal to `a` or not
    bool equal;
  };
  // Equality here is stricter than in manifests_equal: 3 differs from 3.0, and 0x10 from 16,
  // because the way a number is written counts. It is also looser in one point, as nan equals nan,
  // so a value is equal to its own copy. Array order counts, while the order of keys in an inline
  // table does not.
  const Case cases[] = {
      {"\"text that is longer than a short string\"", "\"text that is longer than a short string\"", true},
      {"\"a\"", "\"b\"", false},
      {"3", "3", true},
      {"3", "3.0", false},
      {"0x10", "16", false},  // the same value, written otherwise
      {"nan", "nan", true},
      {"0.5", "0.5", true},
      {"true", "false", false},
      {"1979-05-27T07:32:00Z", "1979-05-27T07:32:00Z", true},
      {"1979-05-27", "1979-05-28", false},
      {"[1, \"two\", [3]]", "[1, \"two\", [3]]", true},
      {"[1, 2]", "[2, 1]", false},
      {"{ x = 1, y = { z = \"w\" } }", "{ y = { z = \"w\" }, x = 1 }", true},
      {"{ x = 1 }", "{ x = 2 }", false},
  };
  for (const Case& c : cases) {
    // A value has to be part of a document to be parsed, so each gets its own under the key d. Two
    // separate documents make sure that equality comes from the content and not from a shared
    // node.
    const toml::table da = toml::parse(fmt::format("d = {}", c.a)), db = toml::parse(fmt::format("d = {}", c.b));
    const TomlValue a(*da.get("d")), b(*db.get("d"));
    // The kind is checked against the parsed node itself, since a comparison of two TomlValues
    // would not notice if both had changed kind in the same way.
    EXPECT_EQ(a.node().type(), da.get("d")->type()) << c.a;
    EXPECT_EQ(a == b, c.equal) << c.a << " and " << c.b;
    const TomlValue copy = a;
    EXPECT_EQ(copy, a) << c.a;
    // as_string gives null for any other kind, so the text is compared only in the string cases.
    // The long text is there because short strings are often stored inside the string object,
    // while a longer one needs memory of its own that has to be copied properly.
    if (const auto* s = a.node().as_string()) EXPECT_EQ(s->get(), da.get("d")->as_string()->get()) << c.a;
  }
  // A default-made TomlValue already holds a string node, so node() can be called before any value
  // is given; with another kind as_string would be null.
  EXPECT_EQ(TomlValue().node().as_string()->get(), "");
}

}  // namespace
}  // namespace zub::torvel
