// The registry's answers, each table run as text, bytes and a stream, and the Hook
// install record written and read back.

#include <gtest/gtest.h>

#include "zub/hook/releases.hpp"

namespace zub::hook {
namespace {

using json::JsonReadError;

// Reads `text` as T in every input kind (the stream a few bytes at a time, so that
// values straddle its buffer) and requires all of them to agree.
template <class T>
std::expected<T, JsonReadError> read_every_way(std::string_view text) {
  // This result is the one returned; the other two inputs serve only for comparison.
  auto from_text = json::read_json_text<T>(text);
  // Views the same characters as bytes without a copy, so `text` must outlive the call.
  auto from_bytes = json::read_json_bytes<T>(std::as_bytes(std::span(text.data(), text.size())));
  json::MemorySource source(text, 3);
  auto from_stream = json::read_json_stream<T>(source);
  EXPECT_EQ(from_text.has_value(), from_bytes.has_value()) << text;
  EXPECT_EQ(from_text.has_value(), from_stream.has_value()) << text;
  // Errors are compared with their position, so a reader that counts columns differently across
  // buffer edges is caught. If only some inputs fail, the two checks above have already reported
  // it, and neither branch touches a value or error that is absent.
  if (!from_text && !from_bytes && !from_stream) {
    EXPECT_EQ(from_text.error(), from_bytes.error()) << text;
    EXPECT_EQ(from_text.error(), from_stream.error()) << text;
  } else if (from_text && from_bytes && from_stream) {
    EXPECT_TRUE(*from_text == *from_bytes) << text;
    EXPECT_TRUE(*from_text == *from_stream) << text;
  }
  return from_text;
}

// Returns the error text including its line and column. If the text reads after all, the failure
// is recorded and an empty string returned, so the caller's comparison fails too instead of using
// a missing error.
template <class T>
std::string error_of(std::string_view text) {
  auto r = read_every_way<T>(text);
  EXPECT_FALSE(r) << text;
  return r ? std::string() : r.error().display();
}

const std::string manifest =
    R"({"schema":1,"torvel":{"id":"a","name":"A","publisher":"p","description":"d","version":"1.0.0",)"
    R"("license":"MIT","zub":">=0.1","platforms":["windows"]}})";
// The upper-case digest is deliberate input for a later check that it is stored as received.
const std::string package = R"({"file":"a.zip","sha256":"AB","size":3})";
// Built from the two strings above. Within one source file such variables are initialised in order
// of definition, so moving this one ahead of them would join strings that are not yet constructed.
const std::string release = R"({"manifest":)" + manifest + R"(,"package":)" + package + "}";
const std::string hook_release = R"({"manifest":{"id":"steam"},"package":)" + package + "}";
// A bare list of keys without braces, so that tests can put it before or after the `release` key
// of the same object.
const std::string summary = R"("version":"1.0.0","channel":"stable","zub":">=0.1","platforms":["windows"],"published_at":5)";

TEST(RegistryAnswers, ListingPages) {
  // The key is written as a two-element array, which is read by position: the first element is the
  // key id.
  const std::string publisher = R"({"id":"p","name":"P","keys":[["k","AAAA"]]})";
  auto page = read_every_way<torvel::Page>(R"({"torvels":[{"id":"a","name":"A","description":"d","publisher":)" +
                                           publisher + R"(,"latest":null,"homepage":{"x":[1]}}],"total":1,)"
                                           R"("page":1,"per_page":50,"hooks":[]})");
  ASSERT_TRUE(page) << page.error().display();
  ASSERT_EQ(page->torvels.size(), 1u);
  EXPECT_EQ(page->torvels[0].publisher.keys.at(0).key_id, "k");
  EXPECT_FALSE(page->torvels[0].latest);

  struct Case {
    std::string text;
    std::string message;
  };
  // Columns count from 1 and point at the last character read. In `{"id":"a","id":"a"}` the second
  // key ends at column 14; a missing field is noticed only at the closing brace, column 12 in the
  // last row.
  const Case torvels[] = {
      {R"(["a","b"])", "invalid length 2, expected struct Torvel with 12 elements at line 1 column 9"},
      {R"({"id":"a","id":"a"})", "duplicate field `id` at line 1 column 14"},
      {R"({"id":"a","name":"n","description":null})", "invalid type: null, expected a string at line 1 column 39"},
      {R"({"name":"n"})", "missing field `id` at line 1 column 12"},
  };
  for (const Case& c : torvels) EXPECT_EQ(error_of<torvel::Torvel>(c.text), c.message) << c.text;
  // In array form the first four elements are enough, and the remaining ones take their defaults.
  auto four = read_every_way<torvel::Torvel>(R"(["a","n","d",["p","P"]])");
  ASSERT_TRUE(four);
  EXPECT_EQ(four->release_count, 0u);

  // Left open at `total` so that a number can be appended. The field is a u32: 4294967295 is its
  // largest value, one more fails, and so do a negative number and `1.0`, which is not an integer
  // despite its whole value.
  const std::string empty_page = R"({"torvels":[],"page":1,"per_page":1,"total":)";
  EXPECT_TRUE(read_every_way<torvel::Page>(empty_page + "4294967295}"));
  for (const char* total : {"4294967296", "-1", "1.0"})
    EXPECT_FALSE(read_every_way<torvel::Page>(empty_page + total + "}")) << total;
  const std::string no_channel = R"({"version":"1","zub":"z","platforms":[],"published_at":1})";
  // The text is a single ASCII line, so its size equals the column of the closing brace, where the
  // missing field is found.
  EXPECT_EQ(error_of<torvel::ReleaseSummary>(no_channel),
            fmt::format("missing field `channel` at line 1 column {}", no_channel.size()));

  auto hooks = read_every_way<torvel::HookPage>(
      R"({"hooks":[["steam","Steam","d",["p","P"],true,"game-platforms"]],"total":1,"page":1,"per_page":50})");
  ASSERT_TRUE(hooks) << hooks.error().display();
  EXPECT_EQ(hooks->hooks.at(0).category, "game-platforms");
  // The number in the message is the zero-based position of the first required element that is
  // missing, not the count given: one element is present, yet the error says 2.
  EXPECT_EQ(error_of<torvel::HookReleaseSummary>(R"(["1.0.0"])"),
            "invalid length 2, expected struct HookReleaseSummary with 6 elements at line 1 column 9");
}

// A release entry keeps `release` and the summary keys side by side in one object. The summary
// keys may stand before or after it, so they are collected and turned into the summary only when
// the object ends.
TEST(RegistryAnswers, ReleaseEntriesKeepTheirSummaryForTheClosingBrace) {
  auto first = read_every_way<torvel::TorvelReleases>(R"({"releases":[{"release":)" + release + "," + summary + "}]}");
  auto last = read_every_way<torvel::TorvelReleases>(R"({"releases":[{)" + summary + R"(,"extra":[1,2],"release":)" +
                                                     release + "}]}");
  ASSERT_TRUE(first) << first.error().display();
  ASSERT_TRUE(last) << last.error().display();
  // Key order and the unknown `extra` must not affect the result.
  EXPECT_EQ(*first, *last);
  EXPECT_EQ(first->releases.at(0).summary.published_at, 5);
  EXPECT_EQ(first->releases.at(0).release.package.sha256, "AB");

  const std::string twice = R"({"release":)" + release + "," + summary + R"(,"version":"2"})";
  // The duplicate is found when the collected keys are read, so the column is that of the closing
  // brace and not of the second `version`. The null channel below is reported at the end for the
  // same reason.
  EXPECT_EQ(error_of<torvel::Release>(twice),
            fmt::format("duplicate field `version` at line 1 column {}", twice.size()));
  const std::string null_channel = R"({"release":)" + release + R"(,"version":"1","channel":null})";
  EXPECT_EQ(error_of<torvel::Release>(null_channel),
            fmt::format("invalid type: null, expected a string at line 1 column {}", null_channel.size()));
  // Unlike the other types here, an entry with side-by-side keys has no array form, and the
  // refusal comes at column 0, before anything is consumed.
  EXPECT_EQ(error_of<torvel::Release>("[1]"), "invalid type: sequence, expected struct Release at line 1 column 0");
  // The missing release is reported first, although `version` has the wrong type as well.
  EXPECT_EQ(error_of<torvel::Release>(R"({"version":5})"), "missing field `release` at line 1 column 13");
  // Only the first 26 characters are compared, which is the message up to its position.
  EXPECT_EQ(error_of<torvel::Release>(R"({"release":)" + release + ",\"release\":" + release + "}")
                .substr(0, 26),
            "duplicate field `release` ");
  EXPECT_EQ(error_of<torvel::TorvelReleases>("[]"), "invalid length 0, expected struct R with 1 element at line 1 column 2");
  // The outer array stands for the object and its single element for `releases`, here an empty
  // list. A second element, as in the next line, is reported as trailing characters.
  EXPECT_TRUE(read_every_way<torvel::TorvelReleases>("[[]]"));
  EXPECT_NE(error_of<torvel::TorvelReleases>("[[],[]]").find("trailing characters"), std::string::npos);
  EXPECT_EQ(error_of<torvel::TorvelReleases>(R"({"releases":null})"),
            "invalid type: null, expected a sequence at line 1 column 16");

  // Kept values are read, so their nesting counts; an unknown key's value is skipped.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  // The same 200 levels fail here and pass for Torvel below, because an entry holds on to unknown
  // keys until its end.
  EXPECT_NE(error_of<torvel::Release>(R"({"release":)" + release + ",\"x\":" + deep + "}").find("recursion limit"),
            std::string::npos);
  EXPECT_TRUE(read_every_way<torvel::Torvel>(R"({"id":"a","name":"n","description":"d","publisher":["p","P"],"x":)" +
                                             deep + "}"));

  // A Hook's summary may leave out the channel, which then reads as an empty string, whereas a
  // torvel's summary requires it. The time is signed, so -5 is accepted.
  auto hook = read_every_way<HookRelease>(R"({"release":)" + hook_release +
                                          R"(,"version":"1","zub":"z","platforms":[],"published_at":-5})");
  ASSERT_TRUE(hook) << hook.error().display();
  EXPECT_EQ(hook->summary.channel, "");
  EXPECT_EQ(hook->release.manifest.id, "steam");
  const std::string no_zub = R"({"release":)" + hook_release + R"(,"version":"1","platforms":[],"published_at":1})";
  EXPECT_EQ(error_of<HookRelease>(no_zub), fmt::format("missing field `zub` at line 1 column {}", no_zub.size()));
  EXPECT_EQ(error_of<HookRelease>("[]"), "invalid type: sequence, expected struct HookRelease at line 1 column 0");
  EXPECT_EQ(error_of<HookReleaseManifest>(R"([{"id":"x"}])"),
            "invalid length 1, expected struct HookReleaseManifest with 4 elements at line 1 column 12");
  // In array form null stands for an absent optional value. An empty object is enough for the
  // manifest, since its fields have defaults.
  auto pair = read_every_way<HookReleaseManifest>(R"([{},)" + package + ",null,null]");
  ASSERT_TRUE(pair) << pair.error().display();
  EXPECT_FALSE(pair->notes);
  EXPECT_FALSE(pair->config_schema);
}

TEST(RegistryAnswers, HookManifestValuesInJson) {
  const std::string mismatch = "data did not match any variant of untagged enum Permission";
  // Whatever is wrong with the entry, only the general mismatch is reported, because the inner
  // error of each tried shape is dropped.
  for (const char* p : {"5", "null", R"({"reason":"r"})", R"({"id":7})", R"({"id":"a","sensitive":"yes"})", "[]"}) {
    std::string text = std::string(R"({"permissions":[)") + p + "]}";
    EXPECT_NE(error_of<HookManifest>(text).find(mismatch), std::string::npos) << p;
  }
  auto perms = read_every_way<HookManifest>(R"({"permissions":["project.read",{"id":"a","x":[1]}]})");
  ASSERT_TRUE(perms);
  EXPECT_EQ(perms->permissions.at(1), Permission(DetailedPermission{"a", "", false}));

  struct Case {
    std::string text;
    std::string contains;
  };
  // A null is refused for nested structs and plain strings, though the manifest's own `export`
  // accepts it as absent, as the positional example further down shows. A dependency given as an
  // empty array fails for want of its first element.
  const Case cases[] = {
      {R"({"export":{"protocol":-1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"export":{"protocol":1.0}})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"export":{"builds":[],"builds":5}})", "duplicate field `builds`"},
      {R"({"capabilities":{"export":null}})", "invalid type: null, expected struct ExportCapabilities"},
      {R"({"capabilities":{"publishing":{"actions":{}}}})", "invalid type: map, expected a sequence"},
      {R"({"capabilities":{"publishing":{"actions":[["upload-build","official-command"]]}}})",
       "invalid length 2, expected struct PublishingAction with 3 elements"},
      {R"({"capabilities":{"publishing":{"actions":[{"id":"a","mode":null,"description":"d"}]}}})",
       "expected value"},
      {R"({"dependencies":[[]]})", "invalid length 0, expected struct Dependency with 4 elements"},
      {R"({"dependencies":[{"version":null}]})", "invalid type: null, expected a string"},
      {"null", "invalid type: null, expected struct HookManifest"},
  };
  for (const Case& c : cases)
    EXPECT_NE(error_of<HookManifest>(c.text).find(c.contains), std::string::npos)
        << c.text << "\n" << error_of<HookManifest>(c.text);
  // The capabilities are given as an array, with authentication second and publishing fourth.
  // `[false,true]` sets its second flag, platform_identity, and a dependency needs only its first
  // element, the id.
  auto mode = read_every_way<HookManifest>(
      R"({"capabilities":[[],[false,true],[],{"actions":[{"id":"a","mode":{"guided-action":null},"description":"d"}]}],)"
      R"("dependencies":[["steamcmd"]],"export":null})");
  ASSERT_TRUE(mode) << mode.error().display();
  EXPECT_TRUE(mode->capabilities.authentication.platform_identity);
  EXPECT_EQ(mode->capabilities.publishing.actions.at(0).mode, PublishingMode::GuidedAction);
  EXPECT_EQ(mode->dependencies.at(0).id, "steamcmd");
  EXPECT_FALSE(mode->export_);

  // A default may hold any TOML value. TOML has no null and does not allow a key twice in a table,
  // so both are refused even deep inside the JSON value.
  const Case forms[] = {
      {R"({"section":[{"field":[{"type":"Text"}]}]})", "unknown variant `Text`"},
      {R"({"section":[{"field":[{"max_length":-1}]}]})", "invalid value: integer `-1`, expected usize"},
      {R"({"section":[{"field":[{"max_length":2.5}]}]})", "invalid type: floating point `2.5`, expected usize"},
      {R"({"section":[{"field":[{"type":{"bool":1}}]}]})", "expected unit"},
      {R"({"section":[{"field":[{"default":[1,null]}]}]})", "invalid type: null, expected any valid TOML value"},
      {R"({"section":[{"field":[{"default":{"a":1,"a":2}}]}]})", "duplicate key: `a`"},
  };
  for (const Case& c : forms)
    EXPECT_NE(error_of<ConfigSchema>(c.text).find(c.contains), std::string::npos)
        << c.text << "\n" << error_of<ConfigSchema>(c.text);
  // A null `fulfilment` reads as if the key were missing, and an integer is accepted for `min`.
  auto form = read_every_way<ConfigSchema>(
      R"({"section":[{"id":"s","field":[{"id":"f","type":"multi-choice","min":1,"fulfilment":null,"default":{"x":[1]}}]}]})");
  ASSERT_TRUE(form) << form.error().display();
  EXPECT_EQ(form->section.at(0).field.at(0).type, FieldType::MultiChoice);
}

TEST(RegistryAnswers, ErrorAnswersAndRemoteJobs) {
  // The object and array forms must give equal values, with the unknown keys at both depths
  // ignored.
  auto object = read_every_way<torvel::ErrorBody>(R"({"error":{"code":"c","message":"m","x":1},"y":2})");
  auto array = read_every_way<torvel::ErrorBody>(R"([["c","m"]])");
  ASSERT_TRUE(object && array);
  EXPECT_EQ(*object, *array);
  EXPECT_EQ(object->error.code, "c");
  // Replies that are not in the error format must fail to read and not give a half-filled body.
  // That covers an empty reply, an HTML page, a missing message and text after a complete object.
  for (const char* body : {R"({"error":"broken"})", R"({"message":"m"})", R"({"error":{"code":"c"}})", "{}", "",
                           "<html><body>502</body></html>", R"({"error":{"code":"c","message":"m"}} x)"})
    EXPECT_FALSE(read_every_way<torvel::ErrorBody>(body)) << body;
  EXPECT_EQ(error_of<torvel::ErrorDetail>(R"(["c"])"),
            "invalid length 1, expected struct ErrorDetail with 2 elements at line 1 column 5");

  auto job = read_every_way<torvel::JobAnswer>(R"({"job":["j","s",true]})");
  ASSERT_TRUE(job);
  EXPECT_EQ(job->job, (torvel::RemoteJob{"j", "s", true}));
  // Only the id is required; the status becomes an empty string and the cancel flag false.
  auto only_id = read_every_way<torvel::JobAnswer>(R"({"job":{"id":"j"}})");
  ASSERT_TRUE(only_id);
  EXPECT_EQ(only_id->job, (torvel::RemoteJob{"j", "", false}));
  // An unnamed struct is enough, as the table is used only in the loop after it. In the first row
  // the digit 7 is the 14th character, which is the column reported for the wrong type.
  const struct {
    const char* text;
    const char* message;
  } jobs[] = {
      {R"({"job":{"id":7}})", "invalid type: integer `7`, expected a string at line 1 column 14"},
      {R"({"job":{"id":"a","id":"b"}})", "duplicate field `id` at line 1 column 21"},
      {R"({"jobs":{}})", "missing field `job` at line 1 column 11"},
      {R"({"job":{"status":"s"}})", "missing field `id` at line 1 column 21"},
      {R"({"job":{"id":"a","cancel_requested":"yes"}})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 41"},
      {R"({"job":[]})", "invalid length 0, expected struct RemoteJob with 3 elements at line 1 column 9"},
  };
  for (const auto& c : jobs) EXPECT_EQ(error_of<torvel::JobAnswer>(c.text), c.message) << c.text;
}

TEST(RegistryAnswers, HookInstallRecordRoundTrip) {
  // Values chosen to strain the writer: quotes, a line break, a control character, a letter
  // outside ASCII and the largest 64-bit number.
  torvel::HookReceipt r{"steam", "1.\"0\"\n", "AB", "", std::numeric_limits<std::uint64_t>::max()};
  r.source = "https://x/\x01ü";
  std::string text = torvel::write_hook_receipt(r);
  // Seven lines give six line breaks: the opening brace, five fields and the closing brace, with
  // none after it. The break inside the version is written as an escape and so does not add to the
  // count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
  EXPECT_TRUE(text.ends_with("}"));
  EXPECT_NE(text.find("\"version\": \"1.\\\"0\\\"\\n\""), std::string::npos) << text;
  // The control character has to be escaped, while the non-ASCII letter is written as it is.
  EXPECT_NE(text.find("\\u0001ü"), std::string::npos) << text;
  // The number must keep all its digits; going through a double would round it.
  EXPECT_NE(text.find("\n  \"installed_at\": 18446744073709551615\n}"), std::string::npos) << text;
  // Reads from bytes, and the full comparison proves that the escapes are undone exactly.
  auto back = torvel::read_hook_receipt(std::as_bytes(std::span(text.data(), text.size())));
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(*back, r);
  // Each of the five fields is required in array form. The missing fifth is noticed at the closing
  // bracket, the 17th character.
  EXPECT_EQ(error_of<torvel::HookReceipt>(R"(["a","b","c","d"])"),
            "invalid length 4, expected struct Receipt with 5 elements at line 1 column 17");
  const std::string no_source = R"({"id":"a","version":"b","sha256":"c","installed_at":1})";
  EXPECT_EQ(error_of<torvel::HookReceipt>(no_source),
            fmt::format("missing field `source` at line 1 column {}", no_source.size()));
}

}  // namespace
}  // namespace zub::hook
