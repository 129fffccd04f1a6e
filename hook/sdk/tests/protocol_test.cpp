/*
 * Turns single lines of Hook output into typed events and removes secrets from text before it is
 * passed on. A line that is not a valid event is never lost: it comes back as a log event holding
 * its text. Masking works both on known values and on key words followed by a separator. The same
 * result is required whether a line is masked whole or in pieces, where the masker carries state
 * from one piece to the next. Events that are already parsed have their text fields masked in
 * place.
 */
#include "zub/hook/protocol.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zub::hook {
namespace {

// Builds an event whose JSON nesting is exactly `levels` deep. It needs at least 2 levels, since
// with 1 the key `deep` would have no value. With 3 the tail is `"deep":[[]]}`: the object plus
// two arrays.
std::string nested(int levels) {
  // The event object is the first level; each further level is one array.
  std::string text = R"({"type":"log","line":"x","deep":)";
  for (int i = 1; i < levels; ++i) text += "[";
  for (int i = 1; i < levels; ++i) text += "]";
  return text + "}";
}

// Gives the expected value for lines that fall back to text. Returning Event rather than LogEvent
// lets the table mix it with other kinds.
Event log(std::string line) { return LogEvent{std::move(line)}; }

// Trailing white space is dropped while leading white space stays in plain text, so `  word   `
// gives `  word`. In front of a JSON object leading white space is allowed, but a word or a byte
// order mark there turns the line into text.
TEST(HookOutputLine, Table) {
  struct Case {
    // A repeated known key makes the line text, while a repeated unknown key such as `extra` is
    // ignored. The position of `type` among the keys does not matter.
    std::string line;
    // A status may be a string or an object with exactly one known key holding null or {}; two
    // keys, none, or another payload give text. Null means absent for `url`, `fraction` and
    // `platform_build`, but a null `detail` spoils the event even though leaving it out gives an
    // empty string. A fraction is not limited to 0 through 1, so -3 is kept.
    Event expected;
  } cases[] = {
      {"", log("")},
      {" \t \r", log("")},
      {"  word   ", log("  word")},
      {R"(   {"type":"progress","message":"Uploading"})", ProgressEvent{"Uploading", std::nullopt}},
      {R"(x {"type":"progress","message":"Uploading"})", log(R"(x {"type":"progress","message":"Uploading"})")},
      {R"([1, 2])", log("[1, 2]")},
      {R"("text")", log(R"("text")")},
      {"42", log("42")},
      {"\xEF\xBB\xBF{\"type\":\"log\",\"line\":\"a\"}", log("\xEF\xBB\xBF{\"type\":\"log\",\"line\":\"a\"}")},
      {R"({"type":"progress","message":"m","fraction":null})", ProgressEvent{"m", std::nullopt}},
      {R"({"type":"progress","message":"m","fraction":1})", ProgressEvent{"m", 1.0f}},
      {R"({"type":"progress","message":"m","fraction":-3})", ProgressEvent{"m", -3.0f}},
      {R"({"type":"progress","message":"m","fraction":2.5e-1})", ProgressEvent{"m", 0.25f}},
      {R"({"type":"progress","message":"m","fraction":"0.5"})", log(R"({"type":"progress","message":"m","fraction":"0.5"})")},
      {R"({"message":"m","fraction":0.5,"type":"progress"})", ProgressEvent{"m", 0.5f}},
      {R"({"message":"m"})", log(R"({"message":"m"})")},
      {R"({"type":"log","type":"log","line":"a"})", log(R"({"type":"log","type":"log","line":"a"})")},
      {R"({"type":1,"line":"a"})", log(R"({"type":1,"line":"a"})")},
      {R"({"type":"Log","line":"a"})", log(R"({"type":"Log","line":"a"})")},
      {R"({"type":"banner","line":"a"})", log(R"({"type":"banner","line":"a"})")},
      {R"({"type":"check","id":"c","section":"s","label":"l","status":"ready"})",
       CheckEvent{"c", "s", "l", CheckStatus::Ready, "", Fulfilment::Local, std::nullopt, std::nullopt}},
      {R"({"type":"check","id":"c","section":"s","label":"l","status":"missing","detail":null})",
       log(R"({"type":"check","id":"c","section":"s","label":"l","status":"missing","detail":null})")},
      {R"({"type":"check","id":"c","section":"s","label":"l","status":{"ready":null},"fulfilment":"manual","field":"a.b","url":null})",
       CheckEvent{"c", "s", "l", CheckStatus::Ready, "", Fulfilment::Manual, "a.b", std::nullopt}},
      {R"({"type":"check","id":"c","section":"s","label":"l","status":{"needs-attention":{}}})",
       CheckEvent{"c", "s", "l", CheckStatus::NeedsAttention, "", Fulfilment::Local, std::nullopt, std::nullopt}},
      {R"({"type":"check","id":"c","section":"s","label":"l","status":{"ready":null,"missing":null}})",
       log(R"({"type":"check","id":"c","section":"s","label":"l","status":{"ready":null,"missing":null}})")},
      {R"({"type":"check","id":"c","section":"s","label":"l","status":{"ready":1}})",
       log(R"({"type":"check","id":"c","section":"s","label":"l","status":{"ready":1}})")},
      {R"({"type":"check","id":"c","section":"s","label":"l","status":{"ready":{"a":1}}})",
       log(R"({"type":"check","id":"c","section":"s","label":"l","status":{"ready":{"a":1}}})")},
      {R"({"type":"check","id":"c","section":"s","label":"l","status":"Ready"})",
       log(R"({"type":"check","id":"c","section":"s","label":"l","status":"Ready"})")},
      {R"({"type":"check","id":"c","section":"s","label":"l","status":{}})",
       log(R"({"type":"check","id":"c","section":"s","label":"l","status":{}})")},
      {R"({"type":"artifact","label":"Depot","path":"out/depot.vdf"})", ArtifactEvent{"Depot", "out/depot.vdf"}},
      {R"({"type":"need","need":"sign-in","message":"Sign in to Steam"})",
       NeedEvent{NeedKind::SignIn, "Sign in to Steam", std::nullopt}},
      {R"({"type":"result","ok":true,"message":"Uploaded","platform_build":null,"url":null})",
       ResultEvent{true, "Uploaded", "", std::nullopt, std::nullopt}},
      {R"({"type":"result","ok":"true","message":"Uploaded"})", log(R"({"type":"result","ok":"true","message":"Uploaded"})")},
      {R"({"type":"result","ok":false,"message":"No","details":"d","platform_build":"b1","url":"u"})",
       ResultEvent{false, "No", "d", "b1", "u"}},
      {R"({"type":"log","line":"a","extra":[1,{"x":2}],"extra":"again"})", log("a")},
      {R"({"type":"log","line":"a","line":"b"})", log(R"({"type":"log","line":"a","line":"b"})")},
      {R"({"type":"log","line":"a"} {"type":"log","line":"b"})", log(R"({"type":"log","line":"a"} {"type":"log","line":"b"})")},
      {R"({"type":"log","line":"a"} word)", log(R"({"type":"log","line":"a"} word)")},
      {"{\"type\":\"log\",\"line\":\"a\"}  \t\r", log("a")},
      {R"({"type":"log","line":"from the event"})", log("from the event")},
      {R"({"type":"log","line":"esc\u0041\n"})", log("escA\n")},
      {R"({"type":"log"})", log(R"({"type":"log"})")},
      {"{ broken", log("{ broken")},
      {nested(127), log("x")},
      {nested(128), log(nested(128))},
  };
  // The last two rows fix the nesting limit. A depth of 127 still reads as an event; at 128 the
  // line comes back as text, even though the deep value sits under an unknown key.
  for (const Case& c : cases) EXPECT_EQ(parse_hook_output_line(c.line), c.expected) << c.line;
}

// parse_hook_event reports the fault instead of falling back to a log event, so a caller can see
// why a line was not taken.
TEST(HookOutputLine, ParseErrorsCarryAText) {
  auto e = parse_hook_event(R"({"type":"need","message":"m"})");
  ASSERT_FALSE(e);
  EXPECT_FALSE(e.error().chain().empty());
}

// After a key word, the first `:` or `=` hides the rest of the line, even when nothing follows it.
// Case is ignored and longer words count, so `tokenizer=abc` is masked. A separator in front of
// the key word does not count: `key: value, then password` stays as it is. With several candidates
// the earliest wins, so `secret=1 password:2` becomes `secret= ***`.
TEST(MaskProtocolLine, Table) {
  const std::vector<std::string> token = {"tok-3f9a81"};
  const std::vector<std::string> none;
  struct Case {
    std::string line;
    // A null pointer selects the short secret below instead of a list of its own.
    const std::vector<std::string>* secrets;
    std::string expected;
  } cases[] = {
      {"PASSWORD: hunter22", &none, "PASSWORD: ***"},
      {"Password: hunter22", &none, "Password: ***"},
      {"token = abc", &none, "token = ***"},
      {"Steam Guard Code:", &none, "Steam Guard Code: ***"},
      {"GUARD CODE:", &none, "GUARD CODE: ***"},
      {"guardcode: 123", &none, "guardcode: 123"},
      {"auth-code: 123", &none, "auth-code: 123"},
      {"auth_code=9", &none, "auth_code= ***"},
      {"passwords: a", &none, "passwords: ***"},
      {"tokenizer=abc", &none, "tokenizer= ***"},
      {"key: value, then password", &none, "key: value, then password"},
      {"the password you chose is: x", &none, "the password you chose is: ***"},
      {"https://x/?secret=1&user=2&page=3", &none, "https://x/?secret= ***"},
      {"user=a&page=2&token=z", &none, "user=a&page=2&token= ***"},
      {"secret=1 password:2", &none, "secret= ***"},
      {"password:1 secret=2", &none, "password: ***"},
      {"Logged in with tok-3f9a81 as user", &token, "Logged in with *** as user"},
      {"token=tok-3f9a81", &token, "token= ***"},
      {"tok-3f9a81tok-3f9a81", &token, "******"},
      {"abc abc", nullptr, "abc abc"},
      {"", &none, ""},
      {"nothing to hide", &none, "nothing to hide"},
      {"p\xC3\xA1ssword: x", &none, "p\xC3\xA1ssword: x"},
      {"\xC3\xA9t\xC3\xA9 token: x \xC3\xA9", &none, "\xC3\xA9t\xC3\xA9 token: ***"},
      {"password\xEF\xBC\x9A x", &none, "password\xEF\xBC\x9A x"},
  };
  // Three characters are too few for masking by value, so `abc abc` comes out unchanged. The
  // four-character values in the next test are masked.
  const std::vector<std::string> short_secret = {"abc"};
  for (const Case& c : cases)
    EXPECT_EQ(mask_protocol_line(c.line, c.secrets ? *c.secrets : short_secret), c.expected) << c.line;
}

TEST(MaskProtocolLine, OverlappingValuesMaskTheLeftOne) {
  const std::vector<std::string> secrets = {"aaaa"};
  // The search goes on after the replaced text. The match at 0 takes four characters, and the two
  // left over are too short to match again.
  EXPECT_EQ(mask_protocol_line("aaaaaa", secrets), "***aa");
  // Values are replaced one after another, each in the result of the one before. `abcdd` first
  // becomes `***d`, which is itself the second value and so becomes `***`.
  const std::vector<std::string> two = {"abcd", "***d"};
  EXPECT_EQ(mask_protocol_line("abcdd", two), "***");
}

// A line masked in pieces, cut anywhere that does not split a known value, reads
// as the whole line masked: a key word or its value in a later piece than the cut
// before it, a key word split by the cut, a separator pieces after its key word.
TEST(LinePieceMasker, PiecesReadAsTheWholeLineMasked) {
  const std::vector<std::string> secrets{"tok-3f9a81c2"};
  // The lines cover no secret, repeated known values, key words with distant separators, and
  // separators without a key word. The adjacent literals in the fourth line join into one word.
  const std::string lines[] = {
      "plain text with no secret at all",
      "upload as tok-3f9a81c2 then tok-3f9a81c2 again",
      "the Password for the account is: hunter22 and more",
      "pass" "word" " = hunter22; token=abc",
      "guard code:1234 and secret=x",
      "no key word but a = sign and : colon",
      "x=1&y=2&authcode=abc&z=3",
  };
  for (const std::string& line : lines) {
    const std::string whole = mask_protocol_line(line, secrets);
    // The first cut takes every position and the second moves in steps of three from it. Cuts at
    // the ends or at the same place produce empty pieces, which must not disturb the result.
    for (std::size_t a = 0; a <= line.size(); ++a)
      for (std::size_t b = a; b <= line.size(); b += 3) {
        // The pieces are views into `line`, so nothing is copied and together they always make up
        // the full line.
        const std::string_view v(line);
        const std::string_view pieces[] = {v.substr(0, a), v.substr(a, b - a), v.substr(b)};
        bool splits = false;
        // Looks at each occurrence of the value and flags a cut strictly inside it. In the second
        // line the first value spans 10 to 22, so cuts at 11 to 21 are skipped, while 10 and 22
        // are tested.
        for (std::size_t at = line.find(secrets[0]); at != std::string::npos; at = line.find(secrets[0], at + 1))
          for (std::size_t cut : {a, b}) splits = splits || (cut > at && cut < at + secrets[0].size());
        if (splits) continue;  // the cutter never cuts there
        // A fresh masker for each pair of cuts, since it remembers what earlier pieces contained.
        LinePieceMasker masker;
        std::string joined;
        // The flag says that more of the line follows, so it is false only for the last piece. A
        // piece can yield nothing: once a value is hidden, its later parts must not add a second
        // `***`.
        for (int i = 0; i < 3; ++i)
          if (auto masked = masker.mask(pieces[i], i < 2, secrets)) joined += *masked;
        EXPECT_EQ(joined, whole) << line << " cut at " << a << " and " << b;
        // The final piece has to end the remembered state, or the next line would be masked as a
        // continuation of this one.
        EXPECT_FALSE(masker.inside_line());
      }
  }
}

TEST(MaskEvent, KnownValuesLeaveEveryKindOfEvent) {
  const std::vector<std::string> secrets = {"tok-3f9a81"};
  // The value is placed in the text fields of each event kind, optional ones included, so that a
  // field left unmasked still shows it in the check below.
  std::vector<Event> events = {
      ProgressEvent{"up tok-3f9a81", 0.5f},
      LogEvent{"password: tok-3f9a81"},
      CheckEvent{"tok-3f9a81", "s tok-3f9a81", "l tok-3f9a81", CheckStatus::Ready, "d tok-3f9a81",
                 Fulfilment::Local, "f tok-3f9a81", "u tok-3f9a81"},
      ArtifactEvent{"a tok-3f9a81", "out/tok-3f9a81.zip"},
      NeedEvent{NeedKind::Tool, "n tok-3f9a81", "u tok-3f9a81"},
      ResultEvent{true, "m tok-3f9a81", "d tok-3f9a81", "b tok-3f9a81", "u tok-3f9a81"},
  };
  for (Event& e : events) {
    // Changes the event in place, which is why the loop takes it by non-const reference.
    mask_event(e, secrets);
    std::string all;
    std::visit(
        [&](const auto& v) {
          using E = std::remove_cvref_t<decltype(v)>;
          // With `if constexpr` only the branch for the current type is compiled, so the others
          // may name members it does not have. The optional fields can be dereferenced because
          // each was set above.
          if constexpr (std::is_same_v<E, ProgressEvent>) all = v.message;
          else if constexpr (std::is_same_v<E, LogEvent>) all = v.line;
          else if constexpr (std::is_same_v<E, CheckEvent>) all = v.id + v.section + v.label + v.detail + *v.field + *v.url;
          else if constexpr (std::is_same_v<E, ArtifactEvent>) all = v.label + v.path.string();
          else if constexpr (std::is_same_v<E, NeedEvent>) all = v.message + *v.url;
          else all = v.message + v.details + *v.platform_build + *v.url;
        },
        e);
    EXPECT_EQ(all.find("tok-3f9a81"), std::string::npos) << all;
    // Guards against passing because the text was simply emptied: the mark has to be there as
    // well.
    EXPECT_NE(all.find("***"), std::string::npos) << all;
  }
  // Both rules apply to this line, the known value and the key word, yet only one mark may result.
  EXPECT_EQ(std::get<LogEvent>(events[1]).line, "password: ***");
  // Just the value is replaced inside the path, so the folder and the extension remain.
  EXPECT_EQ(std::get<ArtifactEvent>(events[3]).path, std::filesystem::path("out/***.zip"));
}

}  // namespace
}  // namespace zub::hook
