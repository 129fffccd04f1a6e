// The Torvel records read from JSON: every case runs as text, as bytes and as a
// stream (one byte at a time and in odd chunks), which must agree on the record, the
// message and the position.

#include <gtest/gtest.h>

#include <string>

#include "zub/torvel/records.hpp"

namespace zub::torvel {
namespace {

using json::JsonReadError;

// A stream handing out `chunk` bytes at a time, failing after `fail_at` bytes.
class ChunkSource : public json::MemorySource {
 public:
  // Cuts the text at `fail_at`, so the base class runs out of bytes exactly where the failure
  // belongs. SIZE_MAX means the stream never fails.
  ChunkSource(std::string_view text, std::size_t chunk, std::size_t fail_at = SIZE_MAX)
      : MemorySource(text.substr(0, std::min(fail_at, text.size())), chunk), fail_at_(fail_at) {}
  // A read of 0 bytes is the normal end of input; with a failure point set, it becomes the error
  // instead. With chunk 5 and `fail_at` 20, the first 20 bytes arrive and the read after them
  // fails.
  Result<std::size_t> read(char* out, std::size_t size) override {
    auto n = MemorySource::read(out, size);
    if (n && *n == 0 && fail_at_ != SIZE_MAX) return fail("connection reset");
    return n;
  }

 private:
  std::size_t fail_at_;
};

// Only a view of the same characters: the string must outlive the span.
std::span<const std::byte> bytes_of(std::string_view s) { return std::as_bytes(std::span(s.data(), s.size())); }

// Reads T from every input kind and demands that they agree.
template <class T>
std::expected<T, JsonReadError> read_all(std::string_view text) {
  // The text result is the reference the other inputs are compared with, errors included. Reading
  // uses a source up, so each chunk size gets a new one. Chunks of 1 split every token, 7 puts the
  // cuts at odd places, and 1 << 20 is larger than any text passed in here.
  auto from_text = json::read_json_text<T>(text);
  auto from_bytes = json::read_json_bytes<T>(bytes_of(text));
  EXPECT_EQ(from_bytes, from_text) << text.substr(0, 200);
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
    ChunkSource source(text, chunk);
    auto from_stream = json::read_json_stream<T>(source);
    EXPECT_EQ(from_stream, from_text) << "chunk " << chunk << ": " << text.substr(0, 200);
  }
  return from_text;
}

template <class T>
std::string error_of(std::string_view text) {
  // Success becomes "(read)", so a table can list good and bad input in the same column. The
  // display carries the position, which makes the rows check line and column too.
  auto r = read_all<T>(text);
  return r ? std::string("(read)") : r.error().display();
}

// The expected columns depend on this text's exact length of 153 characters. The 21 characters of
// `{"schema":1,"torvel":` go before it in manifest_json, so the object ends at column 174 and
// `rest` starts at 175. Changing a character here shifts the columns in the manifest rows.
constexpr std::string_view info_json =
    R"({"id":"acme.weather","name":"Weather","publisher":"acme","description":"Rain.","version":"1.2.0",)"
    R"("license":"MIT","zub":">=0.1.0","platforms":["windows"]})";

// `rest` goes inside the outer object, right after the torvel value, so it has to bring its own
// leading comma. Doubled braces are fmt's way to write single ones.
std::string manifest_json(std::string_view rest = "") {
  return fmt::format(R"({{"schema":1,"torvel":{}{}}})", info_json, rest);
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(RecordsJson, MessagesAndPositions) {
  struct Row {
    std::string what;
    std::string text;
    std::string error;  // the display, or "(read)"
  };
  // The manifest, its presets list, a preset and its values are four levels: 123
  // arrays inside make 127.
  const std::string deep127 = R"({"id":"a","name":"b","values":{"x":)" + repeat("[", 123) + repeat("]", 123) + "}}";
  // One array more than deep127 makes 4 + 124 = 128 levels. In its row the innermost `[` run
  // starts after column 221, so the error at column 345 points at the 124th bracket, the first one
  // over the limit.
  const std::string deep128 = R"({"id":"a","name":"b","values":{"x":)" + repeat("[", 124) + repeat("]", 124) + "}}";
  // Columns count from 1 and start again after a line break. Missing fields show at the closing
  // brace, unknown and repeated keys at the end of the key, before the value is read: the broken
  // `tru` is never reached. A wrong scalar is reported at its last character, a wrong array or
  // object one column before its bracket (184 for a `[` at 185). In "info six values" the absent
  // seventh value, channel, has a default, so the length 7 is the zero-based place of license, the
  // first required value missing.
  const Row manifest_rows[] = {
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
      {"white space only", " \n ", "EOF while parsing a value at line 2 column 1"},
      {"smallest", manifest_json(), "(read)"},
      {"followed by white space", manifest_json() + "\n  ", "(read)"},
      {"followed by x", manifest_json() + "\nx", "trailing characters at line 2 column 1"},
      {"no schema", R"({"torvel":{}})", "missing field `id` at line 1 column 12"},
      {"no torvel", R"({"schema":1})", "missing field `torvel` at line 1 column 12"},
      {"unknown key", R"({"schema":1,"Schema":2})",
       "unknown field `Schema`, expected one of `schema`, `torvel`, `dependencies`, `entry`, `config`, `component`, "
       "`presets` at line 1 column 20"},
      {"repeated key", R"({"schema":1,"schema":tru})", "duplicate field `schema` at line 1 column 20"},
      {"schema null", R"({"schema":null})", "invalid type: null, expected u32 at line 1 column 14"},
      {"schema -1", R"({"schema":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 12"},
      {"schema 1.0", R"({"schema":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 13"},
      {"schema string", R"({"schema":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 13"},
      {"torvel null", R"({"schema":1,"torvel":null})",
       "invalid type: null, expected struct Info at line 1 column 25"},
      {"entry null", manifest_json(R"(,"entry":null)"), "invalid type: null, expected struct Entry at line 1 column 187"},
      {"config as array", manifest_json(R"(,"config":[])"),
       "invalid type: sequence, expected a map at line 1 column 184"},
      {"component as object", manifest_json(R"(,"component":{})"),
       "invalid type: map, expected a sequence at line 1 column 187"},
      {"array of schema alone", "[1]", "invalid length 1, expected struct Manifest with 7 elements at line 1 column 3"},
      {"array of schema and torvel", fmt::format("[1,{}]", info_json), "(read)"},
      {"array with an eighth value", fmt::format("[1,{},{{}},{{}},{{}},[],[],1]", info_json),
       "trailing characters at line 1 column 173"},
      {"array with a trailing comma", fmt::format("[1,{},]", info_json), "trailing comma at line 1 column 158"},
      {"string", "\"x\"", "invalid type: string \"x\", expected struct Manifest at line 1 column 3"},
      {"info unknown key", R"({"schema":1,"torvel":{"url":1}})",
       "unknown field `url`, expected one of `id`, `name`, `publisher`, `description`, `tags`, `version`, `channel`, "
       "`license`, `zub`, `platforms`, `architectures`, `permissions`, `documentation`, `repository`, `homepage`, "
       "`icon`, `release_notes`, `dashboard` at line 1 column 27"},
      {"info six values",
       R"({"schema":1,"torvel":["a","b","c","d",[],"1.0.0"]})",
       "invalid length 7, expected struct Info with 18 elements at line 1 column 49"},
      {"info ten values",
       R"({"schema":1,"torvel":["a","b","c","d",[],"1.0.0","beta","MIT",">=0.1",["linux"]]})", "(read)"},
      {"channel null", manifest_json().replace(manifest_json().find("\"license\""), 0, "\"channel\":null,"),
       "invalid type: null, expected a string at line 1 column 132"},
      {"entry unknown key", manifest_json(R"(,"entry":{"client":[]})"),
       "unknown field `client`, expected one of `runtime`, `server`, `editor`, `native` at line 1 column 192"},
      {"dependency not a string", manifest_json(R"(,"dependencies":{"a.b":1})"),
       "invalid type: integer `1`, expected a string at line 1 column 198"},
      {"bad syntax in a map", manifest_json(R"(,"dependencies":{"a.b":"x" "c.d":"y"})"),
       "expected `,` or `}` at line 1 column 202"},
      {"u64 default", manifest_json(R"(,"config":{"a":{"type":"integer","default":9223372036854775808}})"),
       "u64 value was too large at line 1 column 236"},
      {"largest default", manifest_json(R"(,"config":{"a":{"type":"integer","default":9223372036854775807}})"),
       "(read)"},
      {"null in a default list", manifest_json(R"(,"config":{"a":{"type":"x","default":[1,null]}})"),
       "invalid type: null, expected any valid TOML value at line 1 column 218"},
      {"repeated key in a default table", manifest_json(R"(,"config":{"a":{"type":"x","default":{"k":1,"k":2}}})"),
       "duplicate key: `k` at line 1 column 221"},
      {"config field unknown key", manifest_json(R"(,"config":{"a":{"type":"x","colour":1}})"),
       "unknown field `colour`, expected one of `type`, `default`, `label`, `description`, `options`, `min`, `max`, "
       "`secret` at line 1 column 209"},
      {"config field min string", manifest_json(R"(,"config":{"a":{"type":"x","min":"0"}})"),
       "invalid type: string \"0\", expected f64 at line 1 column 210"},
      {"secret null", manifest_json(R"(,"config":{"a":{"type":"x","secret":null}})"),
       "invalid type: null, expected a boolean at line 1 column 214"},
      {"127 levels", manifest_json(R"(,"presets":[)" + deep127 + "]"), "(read)"},
      {"128 levels", manifest_json(R"(,"presets":[)" + deep128 + "]"),
       "recursion limit exceeded at line 1 column 345"},
      {"bytes that are not UTF-8", manifest_json().replace(manifest_json().find("Rain."), 1, "\xff"),
       "invalid unicode code point at line 1 column 94"},
  };
  // The trace adds the row's name to failures, also to those raised inside read_all.
  for (const Row& r : manifest_rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(error_of<Manifest>(r.text), r.error);
  }
}

TEST(RecordsJson, SettingsAndComponentFields) {
  struct Row {
    std::string what;
    std::string text;
    std::string error;
  };
  // As an array the values go by position and absent ones after the type take defaults, so
  // `["text"]` is enough. The nine-value row also shows that null is accepted for min and max, the
  // sixth and seventh values; the error comes only at the ninth.
  const Row config_rows[] = {
      {"empty array", "[]", "invalid length 0, expected struct ConfigField with 8 elements at line 1 column 2"},
      {"empty object", "{}", "missing field `type` at line 1 column 2"},
      {"type alone as array", R"(["text"])", "(read)"},
      {"nine values", R"(["a",1,"","",[],null,null,false,1])", "trailing characters at line 1 column 33"},
      {"null", "null", "invalid type: null, expected struct ConfigField at line 1 column 4"},
  };
  for (const Row& r : config_rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(error_of<ConfigField>(r.text), r.error);
  }
  // Here `key` is read at once, while the other members are kept until the closing brace and then
  // read as settings. A second `key` is therefore reported at the key (column 16), but a second
  // `type`, an unknown name or a bad value at the brace. A missing `key` wins over the unknown
  // `zz`. Nesting is still counted while a value is being kept: the object and 127 arrays make 128
  // levels, which fails at the last `[`, column 159.
  const Row field_rows[] = {
      {"key, type and max", R"({"key":"k","type":"number","max":10})", "(read)"},
      {"no key", R"({"type":"number","zz":1})", "missing field `key` at line 1 column 24"},
      {"unknown key", R"({"key":"k","type":"number","zz":1})", "unknown field `zz` at line 1 column 34"},
      {"type twice", R"({"key":"k","type":"a","type":"b"})", "duplicate field `type` at line 1 column 33"},
      {"key twice", R"({"key":"k","key":"j"})", "duplicate field `key` at line 1 column 16"},
      {"no type", R"({"key":"k"})", "missing field `type` at line 1 column 11"},
      {"bad setting value at the brace", R"({"key":"k","type":1  })",
       "invalid type: integer `1`, expected a string at line 1 column 22"},
      {"as array", R"(["k","number"])", "invalid type: sequence, expected struct NamedField at line 1 column 0"},
      {"kept value too deep", R"({"key":"k","type":"x","default":)" + repeat("[", 127) + repeat("]", 127) + "}",
       "recursion limit exceeded at line 1 column 159"},
  };
  for (const Row& r : field_rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(error_of<NamedField>(r.text), r.error);
  }
  auto f = read_all<NamedField>(R"({"key":"k","type":"number","max":10})");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->key, "k");
  // The integer 10 in the text is accepted for a floating point field.
  EXPECT_EQ(f->field.max, 10.0);
  EXPECT_EQ(f->field.label, "");
  EXPECT_FALSE(f->field.default_value);
}

TEST(RecordsJson, SkippedValuesTakeNoNestingAndNoStack) {
  // The lock's records skip unknown keys: any depth, without counting nesting.
  const std::string deep = R"({"version":1,"x":)" + repeat("[", 500) + repeat("]", 500) + R"(,"x":{"a":[{}]}})";
  // 500 levels are far beyond the limit that stops a manifest at 128, and the second `x` is no
  // duplicate because unknown keys are not remembered.
  auto lock = read_all<Lock>(deep);
  ASSERT_TRUE(lock.has_value()) << lock.error().display();
  EXPECT_EQ(lock->version, 1u);
  // Millions of open brackets end with their syntax error, not with a crash.
  const std::string huge = R"({"version":1,"x":)" + repeat("[", 3'000'000);
  // Calls the text reader directly, since read_all would run these three million brackets through
  // every input kind, once byte by byte. `message` below holds the error without its position.
  auto broken = json::read_json_text<Lock>(huge);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message, "EOF while parsing a list");
  // Skipping still checks syntax: the `}` at column 21 stands where `tru` needs its last letter.
  EXPECT_EQ(error_of<Lock>(R"({"version":1,"x":tru})"), "expected ident at line 1 column 21");
}

TEST(RecordsJson, FreeValuesKeepTheirKinds) {
  // Free values accept a repeated key and the last one wins, so `b` ends as 3. The map is ordered
  // by key, which puts `a` first although the text starts with `b`.
  auto p = read_all<Preset>(R"({"id":"p","name":"P","values":{"b":1,"a":2,"b":3,"f":1.5,"n":-3,"z":null}})");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->values.begin()->first, "a");
  EXPECT_EQ(p->values.at("b"), json::Value(3));
  EXPECT_EQ(p->values.at("f").kind(), json::Value::Kind::Float);
  // The sign decides the kind of a whole number: -3 is Int, while 3 is UInt. A null stays in the
  // map as a value of its own.
  EXPECT_EQ(p->values.at("n").kind(), json::Value::Kind::Int);
  EXPECT_EQ(p->values.at("b").kind(), json::Value::Kind::UInt);
  EXPECT_TRUE(p->values.at("z").is_null());
}

TEST(RecordsJson, StreamsCountPositionsAcrossTheirBuffer) {
  // Far more than one buffer of input, so that consumed bytes are dropped on the way.
  std::string text = manifest_json(R"(,"presets":[)");
  // Removes the outer closing brace so the presets list stays open; "]}" closes both later.
  text.pop_back();
  for (int i = 0; i < 20000; ++i) text += fmt::format("{}\n{{\"id\":\"p{}\",\"name\":\"n\"}}", i ? "," : "", i);
  std::string good = text + "]}";
  auto m = read_all<Manifest>(good);
  ASSERT_TRUE(m.has_value()) << m.error().display();
  EXPECT_EQ(m->presets.size(), 20000u);
  EXPECT_EQ(error_of<Manifest>(text + ",{\"id\":1}]}"), "invalid type: integer `1`, expected a string at line 20001 column 34");
}

TEST(RecordsJson, AStreamThatFailsReportsItsOwnError) {
  const std::string text = manifest_json();
  // 20 bytes end right after the key "torvel", so the stream breaks in the middle of the record.
  ChunkSource early(text, 5, 20);
  auto r = json::read_json_stream<Manifest>(early);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "connection reset");
  EXPECT_EQ(r.error().line, 1u);
  const std::string padded = text + "   ";
  // The record arrives whole, with one of the three spaces, before the failure. The reader must go
  // on to look for trailing characters, so the stream's error still turns the result into a
  // failure, here displayed without a position.
  ChunkSource late(padded, 5, text.size() + 1);
  auto after = json::read_json_stream<Manifest>(late);
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error().display(), "connection reset");
}

}  // namespace
}  // namespace zub::torvel

namespace zub::torvel {
namespace {

TEST(RecordsJson, PermissionForms) {
  // A permission is either a string or an object with an id. Whatever fits neither gets this one
  // message, placed at the end of the value: a wrong type or a repeated id is not named on its
  // own. Broken syntax, as in the `tru` row, keeps its own error. Unknown keys such as `more` are
  // accepted.
  const std::string no = "data did not match any variant of untagged enum Permission";
  struct Row {
    std::string text;
    std::string error;  // the display, or "(read)"
  };
  const Row rows[] = {
      {R"("")", "(read)"},
      {R"("network.client")", "(read)"},
      {R"({"id":"x"})", "(read)"},
      {R"({"id":"x","reason":"r","sensitive":true,"more":[[1]]})", "(read)"},
      {R"({"reason":"r"})", no + " at line 1 column 14"},
      {R"({"id":1})", no + " at line 1 column 8"},
      {R"({"id":"a","id":"b"})", no + " at line 1 column 19"},
      {R"({"id":"x","sensitive":"yes"})", no + " at line 1 column 28"},
      {"1", no + " at line 1 column 1"},
      {R"(["x"])", no + " at line 1 column 5"},
      {"null", no + " at line 1 column 4"},
      {R"({"id":tru})", "expected ident at line 1 column 10"},
  };
  for (const Row& r : rows) EXPECT_EQ(error_of<Permission>(r.text), r.error) << r.text;
  auto detailed = read_all<Permission>(R"({"id":"x"})");
  ASSERT_TRUE(detailed.has_value());
  // Leaving out the reason and the flag gives an empty text and false.
  EXPECT_EQ(*detailed, Permission(DetailedPermission{"x", "", false}));
}

}  // namespace
}  // namespace zub::torvel

namespace zub::torvel {
namespace {

TEST(RecordsJson, ReleaseEntriesReadTheirSummaryAfterTheBrace) {
  // Uses the array forms to stay short: the manifest is its schema and the first ten torvel
  // values, the rest taking defaults. The piece is 90 characters long, which the columns below
  // count on.
  const std::string release = R"("release":{"manifest":[1,["a","b","c","d",[],"1","s","MIT","*",[]]],"package":["f","0",1]})";
  const std::string summary = R"("version":"1.0.0","channel":"stable","zub":"*","platforms":["windows"],"published_at":-5)";
  struct Row {
    std::string text;
    std::string error;
  };
  // `release` is read where it stands, so a second one is reported at its key: 1 + 90 + 1 + 9 =
  // column 101. The summary's members wait for the closing brace, so a repeated version, a null
  // `yanked` and a number one above the largest i64 are reported there. The two parts may come in
  // either order, and unknown keys are skipped.
  const Row rows[] = {
      {"{" + release + "," + summary + R"(,"unknown":{"deep":[[]]}})", "(read)"},
      {"{" + summary + "," + release + "}", "(read)"},
      {"{" + release + R"(,"channel":"beta","platforms":[],"published_at":1})", "missing field `version` at line 1 column 141"},
      {"{" + summary + "}", "missing field `release` at line 1 column 90"},
      {"{" + release + "," + summary + R"(,"version":"2"})", "duplicate field `version` at line 1 column 195"},
      {"{" + release + "," + release + "}", "duplicate field `release` at line 1 column 101"},
      {"{" + release + "," + summary + R"(,"yanked":null})", "invalid type: null, expected a boolean at line 1 column 195"},
      {"{" + release + R"(,"version":"1","channel":"s","zub":"*","platforms":[],"published_at":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 180"},
      {"[1]", "invalid type: sequence, expected struct Release at line 1 column 0"},
  };
  for (const Row& r : rows) EXPECT_EQ(error_of<Release>(r.text), r.error) << r.text;
  auto ok = read_all<Release>("{" + release + "," + summary + "}");
  ASSERT_TRUE(ok.has_value());
  // The time is signed, so a negative value survives reading; `yanked` is false when absent.
  EXPECT_EQ(ok->summary.published_at, -5);
  EXPECT_FALSE(ok->summary.yanked);
}

}  // namespace
}  // namespace zub::torvel
