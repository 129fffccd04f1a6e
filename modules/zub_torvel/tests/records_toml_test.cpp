// torvel.toml read through the record descriptions: the error display, key order,
// the sequence form, date-times where records stand; and the same manifest read from
// JSON and from the native receipt.

#include <gtest/gtest.h>

#include <sstream>

#include "zub/torvel/records.hpp"

namespace zub::torvel {
namespace {

// This text ends inside the `[torvel]` table, so a bare key appended to it becomes a member of
// that table. Its nine lines are counted in an expected error position below.
constexpr std::string_view info_table = R"([torvel]
id = "acme.weather"
name = "Weather"
publisher = "acme"
description = "Rain."
version = "1.2.0"
license = "MIT"
zub = ">=0.1.0"
platforms = ["windows"]
)";

// `before` lands at the root, between `schema` and `[torvel]`; `after` lands behind `platforms`. A
// root key such as `entry = [...]` has to go in `before`, because in `after` it would belong to
// `torvel` unless a table header came first. The `Name = "x"` row uses exactly that.
std::string manifest_toml(std::string_view before = "", std::string_view after = "") {
  return fmt::format("schema = 1\n{}{}{}", before, info_table, after);
}

// The last line of the display: the message.
std::string message_of(const Error& e) {
  const std::string text = e.chain();
  // With no line feed in the text, `rfind` gives `npos`, and adding 1 wraps to 0, so a one-line
  // display comes back whole.
  return text.substr(text.rfind('\n') + 1);
}

TEST(RecordsToml, TheErrorDisplay) {
  auto none = parse_manifest(info_table);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().chain(),
            "torvel.toml is not valid: TOML parse error at line 1, column 1\n"
            "  |\n1 | [torvel]\n  | ^\nmissing field `schema`");

  auto version = parse_manifest(manifest_toml("version = 1\n"));
  ASSERT_FALSE(version.has_value());
  EXPECT_EQ(version.error().chain(),
            "torvel.toml is not valid: TOML parse error at line 2, column 1\n"
            "  |\n2 | version = 1\n  | ^^^^^^^\n"
            "unknown field `version`, expected one of `schema`, `torvel`, `dependencies`, `entry`, `config`, "
            "`component`, `presets`");

  // `config` sorts before `version`: its fault is the one reported.
  auto both = parse_manifest(manifest_toml("version = 1\n", "[config.speed]\ntype = 5\n"));
  ASSERT_FALSE(both.has_value());
  EXPECT_EQ(message_of(both.error()), "invalid type: integer `5`, expected a string");
  EXPECT_NE(both.error().chain().find("at line 13, column 8"), std::string::npos) << both.error().chain();

  // A byte-order mark changes nothing, positions included.
  auto plain = read_manifest_text(manifest_toml());
  auto marked = read_manifest_text("\xEF\xBB\xBF" + manifest_toml());
  ASSERT_TRUE(plain.has_value()) << plain.error().chain();
  ASSERT_TRUE(marked.has_value());
  EXPECT_EQ(*marked, *plain);
  auto marked_bad = read_manifest_text("\xEF\xBB\xBF" + manifest_toml("version = 1\n"));
  EXPECT_EQ(marked_bad.error().chain(), read_manifest_text(manifest_toml("version = 1\n")).error().chain());
}

// Keys of a table are visited in sorted order, so with `license` and `tags` both wrong, `license`
// is reported. When several required members are absent, the first declared one is named, as the
// empty text shows with `schema`. A date-time where a record belongs is treated as a table with
// the one key `$__toml_private_datetime`, hence the unknown-field messages.
TEST(RecordsToml, RecordRules) {
  struct Row {
    std::string what;
    std::string text;
    std::string message;  // empty: reads
  };
  // In the sequence form, elements match members by position, and the reported length is the index
  // of the first required member left without one. The info array of six ends at `version` (index
  // 5); `channel` (6) may be absent, `license` (7) may not, hence `invalid length 7`. Ten elements
  // reach `platforms` (9), and the other eight members may be absent. Elements past the last
  // member are ignored: `entry` has four members and reads with five.
  const Row rows[] = {
      {"empty", "", "missing field `schema`"},
      {"schema only", "schema = 1\n", "missing field `torvel`"},
      {"schema -1", "schema = -1\n" + std::string(info_table), "invalid value: integer `-1`, expected u32"},
      {"schema too large", "schema = 4294967296\n" + std::string(info_table),
       "invalid value: integer `4294967296`, expected u32"},
      {"schema string", "schema = \"1\"\n" + std::string(info_table), "invalid type: string \"1\", expected u32"},
      {"component as one table", manifest_toml("", "[component]\nid = \"a\"\nname = \"b\"\n"),
       "invalid type: map, expected a sequence"},
      {"config as an array", manifest_toml("config = []\n"), "invalid type: sequence, expected a map"},
      {"info key with a capital", manifest_toml("", "Name = \"x\"\n"),
       "unknown field `Name`, expected one of `id`, `name`, `publisher`, `description`, `tags`, `version`, "
       "`channel`, `license`, `zub`, `platforms`, `architectures`, `permissions`, `documentation`, `repository`, "
       "`homepage`, `icon`, `release_notes`, `dashboard`"},
      {"license and tags wrong: license sorts first", manifest_toml("", "tags = \"x\"\n").replace(
                                                          manifest_toml("", "tags = \"x\"\n").find("license = \"MIT\""),
                                                          15, "license = 5"),
       "invalid type: integer `5`, expected a string"},
      {"torvel as a string", "schema = 1\ntorvel = \"x\"\n", "invalid type: string \"x\", expected struct Info"},
      {"torvel as a date-time", "schema = 1\ntorvel = 1979-05-27T07:32:00Z\n",
       "unknown field `$__toml_private_datetime`, expected one of `id`, `name`, `publisher`, `description`, `tags`, "
       "`version`, `channel`, `license`, `zub`, `platforms`, `architectures`, `permissions`, `documentation`, "
       "`repository`, `homepage`, `icon`, `release_notes`, `dashboard`"},
      {"info as a short array", "schema = 1\ntorvel = [\"a\", \"b\", \"c\", \"d\", [], \"1.0.0\"]\n",
       "invalid length 7, expected struct Info with 18 elements"},
      {"info as an array of ten", "schema = 1\ntorvel = [\"a\", \"b\", \"c\", \"d\", [], \"1\", \"beta\", \"MIT\", \"*\", "
                                  "[\"linux\"]]\n",
       ""},
      {"entry of five elements", manifest_toml("entry = [[\"a\"], [], [], {}, 7]\n"), ""},
      {"entry unknown key", manifest_toml("", "[entry]\nscripts = []\n"),
       "unknown field `scripts`, expected one of `runtime`, `server`, `editor`, `native`"},
      {"entry as a date-time", manifest_toml("entry = 1979-05-27\n"),
       "unknown field `$__toml_private_datetime`, expected one of `runtime`, `server`, `editor`, `native`"},
      {"component sequence of one", manifest_toml("component = [[\"a\"]]\n"),
       "invalid length 1, expected struct ComponentDef with 4 elements"},
      {"component sequence of six", manifest_toml("component = [[\"a\", \"b\", \"c\", [], 1, 2]]\n"), ""},
      {"preset key value", manifest_toml("", "[[presets]]\nid = \"p\"\nname = \"P\"\nvalue = 1\n"),
       "unknown field `value`, expected one of `id`, `name`, `values`"},
      {"preset as a date-time", manifest_toml("presets = [1979-05-27]\n"),
       "unknown field `$__toml_private_datetime`, expected one of `id`, `name`, `values`"},
      {"field with colour", manifest_toml("", "[[component]]\nid = \"c\"\nname = \"C\"\n"
                                              "fields = [{ key = \"k\", type = \"x\", colour = 1 }]\n"),
       "unknown field `colour`"},
      {"field without key or type", manifest_toml("", "[[component]]\nid = \"c\"\nname = \"C\"\nfields = [{}]\n"),
       "missing field `key`"},
      {"field without type", manifest_toml("", "[[component]]\nid = \"c\"\nname = \"C\"\nfields = [{ key = \"k\" }]\n"),
       "missing field `type`"},
      {"field as an array", manifest_toml("", "[[component]]\nid = \"c\"\nname = \"C\"\nfields = [[\"k\", \"x\"]]\n"),
       "invalid type: sequence, expected struct NamedField"},
      {"field as a date-time", manifest_toml("", "[[component]]\nid = \"c\"\nname = \"C\"\nfields = [1979-05-27]\n"),
       "missing field `key`"},
      {"setting as a string", manifest_toml("", "[config]\nspeed = \"number\"\n"),
       "invalid type: string \"number\", expected struct ConfigField"},
      {"setting as an empty array", manifest_toml("", "[config]\nspeed = []\n"),
       "invalid length 0, expected struct ConfigField with 8 elements"},
      {"setting label and type wrong: label first", manifest_toml("", "[config.s]\nlabel = 5\ntype = 7\n"),
       "invalid type: integer `5`, expected a string"},
      {"setting with Type", manifest_toml("", "[config.s]\nType = \"x\"\n"),
       "unknown field `Type`, expected one of `type`, `default`, `label`, `description`, `options`, `min`, `max`, "
       "`secret`"},
      {"setting as an array of three", manifest_toml("", "[config]\ns = [\"string\", \"d\", \"L\"]\n"), ""},
      {"setting array with a bad fourth", manifest_toml("", "[config]\ns = [\"string\", \"d\", \"L\", 4]\n"),
       "invalid type: integer `4`, expected a string"},
      {"features past TOML 1.0", manifest_toml("", "[config.s]\ntype = \"\\e\\x41\"\ndefault = 07:32\n"), ""},
  };
  // A `NamedField` has rules of its own: no sequence form, missing members reported before unknown
  // keys (so a date-time gives missing `key`), and no list of expected names. The last row also
  // shows that reading does not compare a setting's `type` with a set of known names.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto m = read_manifest_text(r.text);
    if (r.message.empty()) {
      EXPECT_TRUE(m.has_value()) << m.error().chain();
    } else {
      ASSERT_FALSE(m.has_value());
      EXPECT_EQ(message_of(m.error()), r.message) << m.error().chain();
    }
  }
}

TEST(RecordsToml, ValuesAndOrder) {
  // The settings are written as volume, speed, accent, so the sorted order checked below cannot be
  // the order of the text.
  auto m = read_manifest_text(manifest_toml(
      "", "[config.volume]\ntype = \"number\"\nmin = 0\n[config.speed]\ntype = \"number\"\n[config.accent]\n"
          "type = \"color\"\n[[presets]]\nid = \"p\"\nname = \"P\"\n"
          "values = { i = 1, f = 1.5, s = \"x\", b = true, a = [1], t = { k = 2 }, n = nan, "
          "d = 1979-05-27T07:32:00Z }\n"));
  ASSERT_TRUE(m.has_value()) << m.error().chain();
  std::vector<std::string> keys;
  for (const auto& [k, v] : m->config) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"accent", "speed", "volume"}));
  EXPECT_EQ(m->config.at("volume").min, 0.0);
  // Preset values are held as JSON, which has no NaN, so `nan` becomes null. A date-time has no
  // JSON form either and becomes an object whose one member holds its text.
  const auto& values = m->presets.at(0).values;
  EXPECT_TRUE(values.at("n").is_null());
  EXPECT_EQ(values.at("d"), json::Value(json::Object{{"$__toml_private_datetime", json::Value("1979-05-27T07:32:00Z")}}));
  EXPECT_EQ(values.at("t"), json::Value(json::Object{{"k", json::Value(2)}}));
  EXPECT_EQ(values.at("f"), json::Value(1.5));
}

// One manifest with every kind of member, in TOML and in JSON.
constexpr std::string_view fixture_toml = R"(schema = 1
[torvel]
id = "acme.weather"
name = "Weather"
publisher = "acme"
description = "Rain \"and\" snow\\ñ"
tags = ["sky"]
version = "1.2.0"
license = "MIT"
zub = ">=0.1.0"
platforms = []
permissions = ["editor.ui"]
homepage = "https://acme.example"
[dependencies]
"b.dep" = "^1"
"A.dep" = "^2"
[entry]
runtime = ["main.zx"]
native = { "windows-x86_64" = "w.dll" }
[config.speed]
type = "number"
default = 1.5
min = 0
max = 10
secret = true
[config.when]
type = "string"
default = 1979-05-27T07:32:00Z
[config.list]
type = "choice"
options = ["a", "b"]
default = { x = [1, "two"] }
label = "List"
[[component]]
id = "rain"
name = "Rain"
fields = [{ key = "density", type = "integer", default = 3, description = "How much" }]
[[presets]]
id = "storm"
name = "Storm"
values = { speed = 9, nested = { a = [true, 2.5] } }
)";

// The same manifest with differences that must not matter: members and settings stand in another
// order, and `icon` is an explicit null where the TOML has no such key. The escapes in
// `description` mean the same in both formats.
constexpr std::string_view fixture_json = R"({"schema":1,"torvel":{"id":"acme.weather","name":"Weather",
"publisher":"acme","description":"Rain \"and\" snow\\ñ","tags":["sky"],"version":"1.2.0","license":"MIT",
"zub":">=0.1.0","platforms":[],"permissions":["editor.ui"],"homepage":"https://acme.example","icon":null},
"dependencies":{"b.dep":"^1","A.dep":"^2"},"entry":{"native":{"windows-x86_64":"w.dll"},"runtime":["main.zx"]},
"config":{"speed":{"type":"number","default":1.5,"min":0,"max":10,"secret":true},
"list":{"type":"choice","options":["a","b"],"default":{"x":[1,"two"]},"label":"List"},
"when":{"type":"string","default":{"$__toml_private_datetime":"1979-05-27T07:32:00Z"}}},
"component":[{"id":"rain","name":"Rain","fields":[{"key":"density","type":"integer","default":3,
"description":"How much"}]}],"presets":[{"id":"storm","name":"Storm","values":{"nested":{"a":[true,2.5]},"speed":9}}]})";

std::span<const std::byte> bytes_of(std::string_view s) { return std::as_bytes(std::span(s.data(), s.size())); }

// One manifest is read from TOML and from JSON, then put in a release that is written as a receipt
// and read back. The `when` default is overwritten before both equality checks because its kind
// changes on the way through JSON.
TEST(RecordsToml, ManifestFromTomlEqualsJsonAndTheReceipt) {
  auto from_toml = read_manifest_text(fixture_toml);
  ASSERT_TRUE(from_toml.has_value()) << from_toml.error().chain();
  auto from_json = read_manifest_json(fixture_json);
  ASSERT_TRUE(from_json.has_value()) << from_json.error().chain();
  // The date-time default comes back from JSON as its one-key table, not as a date-time.
  from_json->config.at("when").default_value = from_toml->config.at("when").default_value;
  EXPECT_EQ(*from_json, *from_toml);

  // The optionals are empty so that the text can be searched for `notes` and `signature`: an
  // absent optional must leave out its key, not write null.
  ReleaseManifest release{*from_toml, PackageInfo{"w.zubtorvel", "ABCD", 1234, std::nullopt, std::nullopt},
                          std::nullopt};
  const std::vector<PublisherKey> keys = {{"k1", "AAAA"}, {"k2", "BBBB"}};
  auto text = write_receipt_text(release, keys);
  ASSERT_TRUE(text.has_value()) << text.error().chain();
  EXPECT_TRUE(text->starts_with("{\"release\":{\"manifest\":{\"schema\":1,\"torvel\":{")) << *text;
  // The first space in the text must be the one inside the description. In `"Rain ` the quote is
  // at offset 0 and the space at 5, so a space written between earlier members would be found
  // sooner and break the equality.
  EXPECT_EQ(text->find(' '), text->find("\"Rain ") + 5) << "compact: no white space outside strings";
  EXPECT_EQ(text->find("notes"), std::string::npos);
  EXPECT_EQ(text->find("signature"), std::string::npos);
  // The fixture lists `b.dep` first. The writer gives sorted keys, and capitals sort before small
  // letters by byte value.
  EXPECT_NE(text->find(R"("dependencies":{"A.dep":"^2","b.dep":"^1"})"), std::string::npos) << *text;
  EXPECT_NE(text->find(R"("fields":[{"key":"density","type":"integer","default":3,"description":"How much"}])"),
            std::string::npos)
      << *text;
  EXPECT_NE(text->find(R"({"$__toml_private_datetime":"1979-05-27T07:32:00Z"})"), std::string::npos) << *text;
  // The fixture has an empty `platforms` and no `architectures`. The empty list is still written,
  // and the absent one appears in the text as `any`.
  EXPECT_NE(text->find(R"("platforms":[],"architectures":["any"])"), std::string::npos) << *text;
  auto back = read_receipt(bytes_of(*text));
  ASSERT_TRUE(back.has_value()) << back.error().chain();
  // The receipt's JSON gives the date-time back as its table; everything else is equal.
  back->release.manifest.config.at("when").default_value = from_toml->config.at("when").default_value;
  EXPECT_EQ(back->release, release);
  EXPECT_EQ(back->keys, keys);

  // One changed field makes them differ.
  ReleaseManifest changed = release;
  // A false `secret` is left out of the text. Since `speed` is the one setting in the fixture with
  // that key, the last check finds no `secret` key at all.
  changed.manifest.config.at("speed").secret = false;
  auto changed_text = write_receipt_text(changed, keys);
  auto changed_back = read_receipt(bytes_of(*changed_text));
  ASSERT_TRUE(changed_back.has_value());
  EXPECT_NE(changed_back->release.manifest, *from_toml);
  EXPECT_FALSE(std::string_view(*changed_text).contains("\"secret\""));
}

TEST(RecordsToml, ReceiptForms) {
  // A release wholly in the sequence form. The manifest stops after `schema` and the info record,
  // which itself stops at `platforms`, its tenth member. The package gives file, digest and size.
  const std::string release = R"({"manifest":[1,["a","b","c","d",[],"1","s","MIT","*",[]]],"package":["f","00",1]})";
  struct Row {
    std::string text;
    std::string error;  // empty: reads
  };
  // JSON receipts are looser than TOML manifests on keys and stricter on sequences: the unknown
  // `extra` is skipped with its nested value, while a third element after `keys` is an error,
  // where a TOML component may have surplus ones. A null does not stand for an empty `keys`.
  const Row rows[] = {
      {"{\"release\":" + release + ",\"keys\":[]}", ""},
      {"{\"keys\":[],\"extra\":{\"deep\":[[1]]},\"release\":" + release + "}", ""},
      {"[" + release + ",[[\"k\",\"p\"]]]", ""},
      {"[" + release + "]", "invalid length 1, expected struct Receipt with 2 elements"},
      {"[" + release + ",[],1]", "trailing characters"},
      {"{\"release\":" + release + ",\"keys\":null}", "invalid type: null, expected a sequence"},
      {"{\"release\":" + release + ",\"keys\":[]} {}", "trailing characters"},
      {"{}", "missing field `release`"},
  };
  for (const Row& r : rows) {
    auto receipt = read_receipt(bytes_of(r.text));
    if (r.error.empty()) {
      EXPECT_TRUE(receipt.has_value()) << r.text << "\n" << receipt.error().chain();
    } else {
      ASSERT_FALSE(receipt.has_value()) << r.text;
      EXPECT_TRUE(receipt.error().chain().starts_with(r.error + " at line ")) << receipt.error().chain();
    }
  }
  // For an optional member null means absent, in contrast to `keys` above.
  auto nulls = read_release_manifest_text(
      R"({"manifest":[1,["a","b","c","d",[],"1","s","MIT","*",[]]],"package":{"file":"f","sha256":"0","size":1,"signature":null},"notes":null})");
  ASSERT_TRUE(nulls.has_value()) << nulls.error().display();
  EXPECT_FALSE(nulls->notes);
  EXPECT_FALSE(nulls->package.signature);
}

TEST(RecordsToml, WritersWriteWhatTheyMust) {
  ConfigField f;
  f.type = "number";
  f.min = std::numeric_limits<double>::quiet_NaN();
  // The writer is driven directly so that `failed()` can be asked after the NaN, which is written
  // as null and is no failure. `description` is written even when empty; the other unset members
  // are left out.
  json::Writer w(json::Layout::Compact);
  json::Codec<ConfigField>::write(w, f);
  EXPECT_FALSE(w.failed());
  EXPECT_EQ(w.text(), R"({"type":"number","description":"","min":null})");
  Entry e;
  EXPECT_EQ(json::to_text(e, json::Layout::Compact).value(), "{}");
}

}  // namespace
}  // namespace zub::torvel

namespace zub::torvel {
namespace {

TEST(RecordsToml, PermissionForms) {
  // A permission is either a string or a table with a string `id`, and an extra key is tolerated.
  // A table without `id`, an array, a date-time and a numeric `id` fit neither form and share one
  // message that does not say which part was wrong.
  toml::table doc = *resource::parse_toml_document(
      "p = [\"a\", { id = \"x\", extra = 1 }, { reason = \"r\" }, [\"x\"], 1979-05-27, { id = 1 }]\n");
  const toml::array& list = *doc.get("p")->as_array();
  std::vector<std::string> got;
  for (const toml::node& n : list) {
    Permission p;
    auto ok = resource::TomlCodec<Permission>::read(n, p);
    if (!ok) got.push_back(ok.error().message);
    else if (const auto* id = std::get_if<std::string>(&p)) got.push_back("plain " + *id);
    else got.push_back("detailed " + std::get<DetailedPermission>(p).id);
  }
  const std::string no = "data did not match any variant of untagged enum Permission";
  EXPECT_EQ(got, (std::vector<std::string>{"plain a", "detailed x", no, no, no, no}));
}

}  // namespace
}  // namespace zub::torvel

namespace zub::torvel {
namespace {

TEST(RecordsToml, FreeValuesWrittenAsToml) {
  struct Row {
    json::Value value;
    std::string outcome;  // the TOML text, or the error
  };
  // The largest `uint64_t`, 18446744073709551615, is past the signed 64-bit maximum of
  // 9223372036854775807 that a TOML integer holds here, so it is refused, not wrapped. Null is
  // refused inside an array and inside an object alike. The sign of a NaN is dropped, giving plain
  // `nan`.
  const Row rows[] = {
      {json::Value(json::Object{{"a", json::Value(json::Array{json::Value(1), json::Value("x")})}}),
       "[v]\na = [ 1, 'x' ]"},
      {json::Value(std::numeric_limits<std::uint64_t>::max()), "u64 value was too large"},
      {json::Value(json::Array{json::Value(1), json::Value()}), "null has no TOML form"},
      {json::Value(json::Object{{"n", json::Value()}}), "null has no TOML form"},
      {json::Value(-std::numeric_limits<double>::quiet_NaN()), "v = nan"},
  };
  for (const Row& r : rows) {
    toml::table t;
    auto ok = resource::put_toml_value(t, "v", r.value);
    std::ostringstream text;
    if (ok) text << t;
    EXPECT_EQ(ok ? text.str() : ok.error().message(), r.outcome);
  }
}

}  // namespace
}  // namespace zub::torvel
