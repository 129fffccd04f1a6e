/*
 * Checks how JSON bodies turn into typed records, and which error a malformed body gives. Tables
 * pair a body with "ok", a short result or the start of an error message, and a loop parses every
 * row and compares. Most rows are made by replacing one part of a valid body, so a row differs
 * from an accepted body in a single place. The last two tests compare reading from a source with
 * reading from text, and read a record from an already parsed value.
 */
#include "zub/quib/records.hpp"

#include <gtest/gtest.h>

#include "zub/json/value_reader.hpp"

namespace zub::quib {
namespace {

// Success folds into the string "ok", so one table can hold accepted and refused bodies. The
// message is returned without the position that `display()` adds.
template <class T>
std::string error_of(std::string_view body) {
  auto r = read_quib_record<T>(body);
  return r ? std::string("ok") : r.error().message;
}

// The valid body that the cases are cut from. They look up exact pieces of this text, such as
// `600` and `"interval":5`, so a change of spacing or member order here must be carried into them.
constexpr std::string_view device_start =
    R"({"device_code":"d","user_code":"ABCD-EFGH","verification_uri":"https://z/a",)"
    R"("verification_uri_complete":"https://z/a?c=1","expires_in":600,"interval":5})";

TEST(QuibRecords, DeviceStart) {
  auto ok = read_quib_record<DeviceStart>(device_start);
  ASSERT_TRUE(ok) << ok.error().display();
  EXPECT_EQ(ok->user_code, "ABCD-EFGH");
  EXPECT_EQ(ok->expires_in, 600u);
  EXPECT_EQ(ok->interval, 5u);

  struct Case {
    std::string body;
    std::string message;  // "ok" or the start of the error
  };
  // Replaces the first occurrence of `from`, which must be present: otherwise `find` gives npos
  // and `replace` throws std::out_of_range. with("600", "-1") yields `"expires_in":-1` and leaves
  // the rest alone.
  auto with = [](std::string_view from, std::string_view to) {
    std::string s(device_start);
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // An integer has to be written as one: 600.0 and 6e2 are refused although both equal 600. An
  // unknown member is skipped whatever it holds, even when repeated, while a known field given
  // twice is an error. White space may follow the object, but a second value may not.
  const Case cases[] = {
      {"{}", "missing field `device_code`"},
      {with(R"(,"interval":5)", ""), "missing field `interval`"},
      {with(R"("verification_uri_complete":"https://z/a?c=1",)", ""), "missing field `verification_uri_complete`"},
      {with("600", "600.0"), "invalid type: floating point"},
      {with("600", "6e2"), "invalid type: floating point"},
      {with("600", "-1"), "invalid value: integer `-1`, expected u64"},
      {with("600", "\"600\""), "invalid type: string \"600\", expected u64"},
      {with(R"("interval":5)", R"("interval":5,"extra":{"a":[1,[2,{}]]},"extra":null)"), "ok"},
      {with(R"("user_code")", R"("user_code":"x","user_code")"), "duplicate field `user_code`"},
      {std::string(device_start) + " \n\r\t", "ok"},
      {std::string(device_start) + " {}", "trailing characters"},
      {"\"text\"", "invalid type: string \"text\", expected struct DeviceStart"},
      {"", "EOF while parsing a value"},
  };
  for (const Case& c : cases) {
    std::string got = error_of<DeviceStart>(c.body);
    // A prefix match, because several expected texts stop before the part of the message that
    // names what was wanted.
    EXPECT_TRUE(got.starts_with(c.message)) << c.body << "\n -> " << got;
  }
  // Errors read from a body carry their position.
  auto bad = read_quib_record<DeviceStart>("{}");
  ASSERT_FALSE(bad);
  // The absence is known only when the object closes, so the position is that of the `}`, the
  // second character.
  EXPECT_EQ(bad.error().display(), "missing field `device_code` at line 1 column 2");
}

// Two tests swap one inner object of this body for another. They find it by its first members and
// by the key that follows it, so `user`, `plan`, `balance` and `links` must stay in this order.
constexpr std::string_view me_body =
    R"({"user":{"id":"u1","email":"a@b.c","name":"Ann"},"plan":{"id":"free","name":"Free","models":["m"]},)"
    R"("balance":{"plan":"free","monthly":10,"topup":2,"total":12,"periodEnd":99},)"
    R"("links":{"account":"https://z/account","pricing":"https://z/pricing"}})";

TEST(QuibRecords, MeAndBalance) {
  auto me = read_quib_record<Me>(me_body);
  ASSERT_TRUE(me) << me.error().display();
  EXPECT_EQ(me->user.name, "Ann");
  EXPECT_EQ(me->balance.total, 12);
  EXPECT_EQ(me->balance.period_end, 99);
  EXPECT_EQ(me->links.pricing, "https://z/pricing");

  struct Case {
    std::string_view balance;
    std::string result;  // "ok:<periodEnd>:<total>" or the start of the error
  };
  // `periodEnd` may be left out and then reads as 0, but an explicit null is refused. Keys match
  // by exact case, so `PeriodEnd` is an unknown member and the result is still 0.
  // 9223372036854775808 is 2^63, one more than an i64 holds. A record may also come as an array in
  // field order: four elements leave `periodEnd` at 0, three are too few and six too many.
  const Case cases[] = {
      {R"({"plan":"p","monthly":1,"topup":2,"total":3})", "ok:0:3"},
      {R"({"plan":"p","monthly":1,"topup":2,"total":-5,"periodEnd":7})", "ok:7:-5"},
      {R"({"plan":"p","monthly":1,"topup":2,"total":3,"periodEnd":null})", "invalid type: null, expected i64"},
      {R"({"plan":"p","monthly":1,"topup":2,"total":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"plan":"p","monthly":1,"topup":2,"total":3,"PeriodEnd":5})", "ok:0:3"},
      {R"(["p",1,2,3])", "ok:0:3"},
      {R"(["p",1,2,3,4])", "ok:4:3"},
      {R"(["p",1,2])", "invalid length 3, expected struct Balance with 5 elements"},
      {R"(["p",1,2,3,4,5])", "trailing"},
      {"null", "invalid type: null, expected struct Balance"},
  };
  for (const Case& c : cases) {
    std::string body(me_body);
    std::size_t from = body.find(R"({"plan":"free","monthly")");
    // The length runs from the opening brace to the `}` before `,"links"`; the + 1 takes in that
    // brace, and the comma stays in place.
    body.replace(from, body.find("},\"links\"") + 1 - from, c.balance);
    auto r = read_quib_record<Me>(body);
    // Period end comes first and total second, so "ok:7:-5" means `periodEnd` 7 and `total` -5.
    std::string got = r ? "ok:" + std::to_string(r->balance.period_end) + ":" + std::to_string(r->balance.total)
                        : r.error().message;
    EXPECT_TRUE(got.starts_with(c.result)) << c.balance << "\n -> " << got;
  }
}

TEST(QuibRecords, MeUserNameAndArrayForm) {
  struct Case {
    std::string_view user;
    std::string result;
  };
  // In the object form `name` may be absent or null, with the same result. In the array form its
  // place must be filled, if only by null: two elements are an error, unlike the balance array,
  // whose last element may be dropped.
  const Case cases[] = {
      {R"({"id":"u","email":"e"})", "ok:none"},
      {R"({"id":"u","email":"e","name":null})", "ok:none"},
      {R"({"id":"u","name":"n"})", "missing field `email`"},
      {R"(["u","e",null])", "ok:none"},
      {R"(["u","e","n"])", "ok:n"},
      {R"(["u","e"])", "invalid length 2, expected struct MeUser with 3 elements"},
      {R"("u")", "invalid type: string \"u\", expected struct MeUser"},
  };
  for (const Case& c : cases) {
    std::string body(me_body);
    std::size_t from = body.find(R"({"id":"u1")");
    body.replace(from, body.find("},\"plan\"") + 1 - from, c.user);
    auto r = read_quib_record<Me>(body);
    // "none" stands for a missing name, so no row may use it as a real one.
    std::string got = r ? "ok:" + r->user.name.value_or("none") : r.error().message;
    EXPECT_TRUE(got.starts_with(c.result)) << c.user << "\n -> " << got;
  }
}

TEST(QuibRecords, ModesAndErrorBody) {
  // An empty list is accepted, whereas null or a missing `modes` is refused. Unknown members are
  // skipped here too, nested or repeated.
  EXPECT_EQ(error_of<R>(R"({"modes":[]})"), "ok");
  EXPECT_EQ(error_of<R>(R"({"modes":[],"other":{"a":[[1],[2]]},"other":1})"), "ok");
  EXPECT_TRUE(error_of<R>(R"({"modes":null})").starts_with("invalid type: null, expected a sequence"));
  EXPECT_TRUE(error_of<R>("{}").starts_with("missing field `modes`"));
  auto modes = read_quib_record<R>(
      R"({"modes":[{"id":"a","name":"A","tagline":"t","mood":"m","greeting":"g","examples":["x","y"]}]})");
  ASSERT_TRUE(modes);
  ASSERT_EQ(modes->modes.size(), 1u);
  EXPECT_EQ(modes->modes[0].examples, (std::vector<std::string>{"x", "y"}));

  struct Case {
    std::string_view body;
    std::string result;
  };
  // `retryAfter` is optional and may be null, but a value that is present must be an integer, so
  // 1.5 is an error rather than 1. The spelling `retryafter` counts as unknown and leaves the
  // field empty. The array form needs its third element.
  const Case cases[] = {
      {R"({"error":{"code":"c","message":"m"}})", "ok:none"},
      {R"({"error":{"code":"c","message":"m","retryAfter":null}})", "ok:none"},
      {R"({"error":{"code":"c","message":"m","retryAfter":30}})", "ok:30"},
      {R"({"error":{"code":"c","message":"m","retryafter":30}})", "ok:none"},
      {R"({"error":{"code":"c","message":"m","retryAfter":1.5}})", "invalid type: floating point"},
      {R"({"error":["c","m"]})", "invalid length 2, expected struct ErrorDetail with 3 elements"},
  };
  for (const Case& c : cases) {
    auto r = read_quib_record<ErrorBody>(c.body);
    std::string got =
        r ? "ok:" + (r->error.retry_after ? std::to_string(*r->error.retry_after) : std::string("none"))
          : r.error().message;
    EXPECT_TRUE(got.starts_with(c.result)) << c.body << "\n -> " << got;
  }
}

TEST(QuibRecords, StreamAndTextReadAlike) {
  // One body that parses, one that lacks its fields and one that breaks off inside an array.
  for (std::string_view body : {std::string_view(device_start), std::string_view("{}"), std::string_view("[1")}) {
    json::MemorySource source(body, 3);
    auto a = read_quib_record<DeviceStart>(body);
    auto b = read_quib_record<DeviceStart>(source);
    // Stops the test on a mismatch, since the errors of both results are read next. Comparing
    // `display()` makes the positions agree as well as the messages.
    ASSERT_EQ(a.has_value(), b.has_value()) << body;
    if (!a) {
      EXPECT_EQ(a.error().display(), b.error().display());
    }
  }
}

TEST(QuibRecords, BalanceFromAValueHasNoPosition) {
  auto v = json::from_text<json::Value>(R"({"plan":"p","monthly":1,"topup":2})");
  ASSERT_TRUE(v);
  auto b = balance_from_value(*v);
  ASSERT_FALSE(b);
  // An exact match, so a position added to the text would fail it. `periodEnd` is absent too, but
  // `total` is the field reported.
  EXPECT_EQ(b.error().message(), "missing field `total`");
}

}  // namespace
}  // namespace zub::quib
