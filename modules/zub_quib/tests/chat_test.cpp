/*
 * Checks how chat answers are read, from single events up to whole streams, and how a chat request
 * is written. The event tests turn each parse result into a short string with describe, so
 * expectations are plain text. The stream tests go through run, which cuts an answer into pieces
 * of a chosen size, feeds them to ChatLines and passes each line to chat_line. Running one body
 * with several piece sizes shows that the result does not depend on where the network splits it.
 */
#include "zub/quib/chat.hpp"

#include <gtest/gtest.h>

namespace zub::quib {
namespace {

std::string describe(const ChatLineResult& r) {
  if (std::holds_alternative<std::monostate>(r)) return "nothing";
  if (auto* e = std::get_if<QuibError>(&r)) return "error " + e->code + " " + e->message + " " + std::to_string(e->status);
  const QuibEvent& ev = std::get<QuibEvent>(r);
  if (auto* s = std::get_if<event::Start>(&ev)) return "start " + s->mode + "/" + s->mood + "/" + s->model;
  if (auto* d = std::get_if<event::Delta>(&ev)) return "delta " + d->text;
  const auto& done = std::get<event::Done>(ev);
  // A done event without a balance prints an empty plan and total 0, hence the two spaces in "done
  // 0  0".
  return "done " + std::to_string(done.credits) + " " + done.balance.plan + " " + std::to_string(done.balance.total);
}

TEST(ChatEvents, ParseChatEvent) {
  struct Case {
    std::string_view text, expected;
  };
  // The rows also fix the precedence: error wins over delta, and a delta wins over done, but only
  // if it is a string. Credits that are no 64-bit integer, such as 2.5 or 9223372036854775808 (one
  // too many), count as 0.
  const Case cases[] = {
      {R"({"start":{}})", "start //"},
      {R"({"start":1,"mode":"dig","mood":"happy","model":5})", "start dig/happy/"},
      {R"({"delta":"hi"})", "delta hi"},
      {R"({"delta":""})", "delta "},
      {R"({"delta":5})", "nothing"},
      {R"({"delta":5,"done":true})", "done 0  0"},
      {R"({"error":{"code":"x","message":"m"},"delta":"a"})", "error x m 200"},
      {R"({"error":"x"})", "error error Quib got confused. Try again. 200"},
      {R"({"error":{"message":""}})", "error error  200"},
      {R"({"delta":"a","done":{}})", "delta a"},
      {R"({"done":{},"credits":2.5})", "done 0  0"},
      {R"({"done":{},"credits":-3})", "done -3  0"},
      {R"({"done":{},"credits":9223372036854775808})", "done 0  0"},
      {R"({"done":{},"balance":"text"})", "done 0  0"},
      {R"({"done":{},"credits":4,"balance":["pro",1,2,3]})", "done 4 pro 3"},
      {R"({"done":{},"balance":{"plan":"p","monthly":1,"topup":1,"total":9}})", "done 0 p 9"},
      {"[DONE]", "nothing"},
      {"{}", "nothing"},
      {"[1]", "nothing"},
      {R"({"other":1})", "nothing"},
      {R"({"delta":"a"} x)", "nothing"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(parse_chat_event(c.text)), c.expected) << c.text;
}

// Feeds a whole answer in pieces of `piece` bytes and collects what the chat would do.
struct StreamRun {
  std::vector<std::string> events;
  // An error the service sent inside the stream, whereas read_error is a line that could not be
  // read at all.
  std::optional<QuibError> failure;
  std::optional<std::string> read_error;
  std::size_t lines_seen = 0;
};
StreamRun run(std::string_view body, std::size_t piece, bool cancel_set = false) {
  StreamRun out;
  std::atomic<bool> cancel{cancel_set};
  ChatLines lines;
  auto on_line = [&](std::string_view line) {
    ++out.lines_seen;
    LineOutcome o = chat_line(line, [&](QuibEvent e) { out.events.push_back(describe(std::move(e))); }, cancel);
    if (o.error) out.failure = o.error;
    return !o.stop;
  };
  for (std::size_t at = 0; at < body.size(); at += piece) {
    auto r = lines.feed(body.substr(at, piece), on_line);
    if (!r) {
      out.read_error = r.error().message();
      return out;
    }
    // False means that on_line asked to stop, so neither the later pieces nor finish are handled.
    if (!*r) return out;
  }
  // Gives a last line without a line end, such as "data: [DONE]" below, its turn.
  auto r = lines.finish(on_line);
  if (!r) out.read_error = r.error().message();
  return out;
}

TEST(ChatStream, EventsInOrderAndNothingAfterDone) {
  // Comment lines, other fields, the empty line and "data:" without a space are handed over as
  // lines but yield no event. With the four deltas, start and done, nine lines are seen up to
  // done.
  std::string body =
      ": comment\n"
      "event: message\n"
      "data: {\"start\":{}}\r\n"
      "data:{\"delta\":\"no space\"}\n"
      "data: {\"delta\":\"a\"}\n\n"
      "data: {\"delta\":\"b\"}\r\n"
      "data: {\"delta\":\"c\"}\n"
      "data: {\"done\":{}}\n"
      "data: {\"delta\":\"after\"}\n";
  // One byte at a time splits even "\r\n", while 8192 takes the whole body at once.
  for (std::size_t piece : {1, 3, 7, 8192}) {
    StreamRun r = run(body, piece);
    EXPECT_EQ(r.events, (std::vector<std::string>{"start //", "delta a", "delta b", "delta c", "done 0  0"}))
        << piece;
    EXPECT_FALSE(r.failure);
    EXPECT_FALSE(r.read_error);
    EXPECT_EQ(r.lines_seen, 9u);  // the line after done is never handed over
  }
}

TEST(ChatStream, EndsWithoutDoneErrorAndCancel) {
  StreamRun no_done = run("data: {\"delta\":\"a\"}\ndata: [DONE]", 5);
  EXPECT_EQ(no_done.events, std::vector<std::string>{"delta a"});
  EXPECT_FALSE(no_done.failure);

  StreamRun error = run("data: {\"delta\":\"a\"}\ndata: {\"error\":{\"code\":\"busy\",\"message\":\"Later\"}}\n"
                  "data: {\"delta\":\"b\"}\n",
                  4);
  // The error goes to failure and not into the events, and it ends the stream before "b".
  EXPECT_EQ(error.events, std::vector<std::string>{"delta a"});
  ASSERT_TRUE(error.failure);
  EXPECT_EQ(error.failure->code, "busy");
  EXPECT_EQ(error.failure->status, 200);

  // Cancel set: comment lines are read on, the next event is forwarded and ends it.
  StreamRun cancelled = run(": x\n: y\ndata: {\"delta\":\"a\"}\ndata: {\"delta\":\"b\"}\n", 2, true);
  EXPECT_EQ(cancelled.events, std::vector<std::string>{"delta a"});
  EXPECT_FALSE(cancelled.failure);
}

TEST(ChatStream, LineLimitAndBadText) {
  // A line of exactly the limit passes; one byte more ends the read, whatever the pieces.
  std::string at_limit = "data: {\"delta\":\"" + std::string(chat_line_limit - 18, 'a') + "\"}\n";
  ASSERT_EQ(at_limit.size(), chat_line_limit + 1);
  StreamRun fits = run(at_limit, 65536);
  EXPECT_FALSE(fits.read_error);
  ASSERT_EQ(fits.events.size(), 1u);

  // Has no line end, so the limit must strike while the line is still being collected.
  std::string endless(chat_line_limit + 1, 'x');
  for (std::size_t piece : {std::size_t(8192), chat_line_limit + 1}) {
    StreamRun r = run(endless, piece);
    ASSERT_TRUE(r.read_error) << piece;
    EXPECT_EQ(*r.read_error, "a line of the answer is longer than 1048576 bytes");
  }
  StreamRun bad = run("data: {\"delta\":\"\xFF\"}\n", 100);
  ASSERT_TRUE(bad.read_error);
  EXPECT_EQ(*bad.read_error, "a line of the answer is not valid UTF-8");
}

TEST(ChatRequestBody, MembersInOrderAndStreamAlwaysTrue) {
  // The last member is false, yet the body says "stream": true. A context of nullopt leaves its
  // key out.
  ChatRequest r{"buddy", {{ChatRole::User, "hi"}, {ChatRole::Assistant, "yo"}}, std::nullopt, false};
  EXPECT_EQ(chat_request_body(r),
            "{\n  \"mode\": \"buddy\",\n  \"messages\": [\n    {\n      \"role\": \"user\",\n      \"content\": \"hi\"\n"
            "    },\n    {\n      \"role\": \"assistant\",\n      \"content\": \"yo\"\n    }\n  ],\n"
            "  \"stream\": true\n}");
  r.context = "ctx";
  EXPECT_NE(chat_request_body(r).find("\"messages\""), std::string::npos);
  EXPECT_LT(chat_request_body(r).find("\"messages\""), chat_request_body(r).find("\"context\": \"ctx\""));
  EXPECT_EQ(chat_role_name(ChatRole::Assistant), "assistant");
}

}  // namespace
}  // namespace zub::quib
