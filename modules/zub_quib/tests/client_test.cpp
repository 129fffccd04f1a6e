// The client and the jobs against the assistant service running in this process.
#include "zub/quib/client.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "quib_service.hpp"
#include "scoped_env.hpp"
#include "zub/quib/jobs.hpp"

namespace zub::quib {
namespace {

using test::QuibService;
using test::ServiceReply;

// Leaves out only the optional keys, the user's name and the balance's periodEnd, so it still
// reads as a Me.
const std::string me_body =
    R"({"user":{"id":"u1","email":"a@b.c"},"plan":{"id":"free","name":"Free","models":[]},)"
    R"("balance":{"plan":"free","monthly":10,"topup":0,"total":10},)"
    R"("links":{"account":"https://zub.dev/account","pricing":"https://zub.dev/pricing"}})";

// A port nothing listens on: a service started and stopped again.
std::string refused_url() {
  auto service = std::make_unique<QuibService>();
  // Copied out before the reset, which destroys the service.
  std::string url = service->url();
  service.reset();
  return url;
}

// ZUB_QUIB_API for a scope; nullptr unsets it.
struct EnvGuard : zub::test_support::ScopedEnv {
  explicit EnvGuard(const char* value) : ScopedEnv("ZUB_QUIB_API", value) {}
};

TEST(QuibClient, BaseAddress) {
  {
    // Each setting has its own block, so that it ends before the next one begins.
    EnvGuard env(nullptr);
    EXPECT_EQ(quib_base_url(), quib_default_base_url);
    EXPECT_FALSE(quib_base_url_overridden());
  }
  {
    // Overridden means that the variable is set, not that its value is usable: a blank value gives
    // the default address but still counts.
    EnvGuard env("   \t");
    EXPECT_EQ(quib_base_url(), quib_default_base_url);
    EXPECT_TRUE(quib_base_url_overridden());
  }
  {
    EnvGuard env("\xFF\xFE");
    EXPECT_EQ(quib_base_url(), quib_default_base_url);
  }
  {
    // quib_base_url passes the value on as it stands, with its spaces and slashes. Dropping
    // trailing slashes is left to new_quib_client, as the next lines show.
    EnvGuard env(" http://127.0.0.1:9/api/v1/// ");
    EXPECT_EQ(quib_base_url(), " http://127.0.0.1:9/api/v1/// ");
  }
  EXPECT_EQ(new_quib_client("http://h/api/v1///", std::nullopt).base_url, "http://h/api/v1");
  EXPECT_EQ(new_quib_client("///", std::nullopt).base_url, "");
  QuibClient c = new_quib_client("http://h/a/", std::string("t"));
  // with_base trims like new_quib_client and keeps the token; with_token keeps the address.
  EXPECT_EQ(with_base(c, "http://g//").base_url, "http://g");
  EXPECT_EQ(with_base(c, "http://g//").token, std::optional<std::string>("t"));
  EXPECT_EQ(with_token(c, std::nullopt).base_url, "http://h/a");
  EXPECT_EQ(quib_agent().user_agent, "Zub/0.1.5 zub_quib");
  EXPECT_EQ(quib_agent().timeout, std::chrono::seconds(300));
  EXPECT_EQ(quib_agent().connect_timeout, std::chrono::seconds(15));
  EXPECT_EQ(quib_agent().max_redirects, 10);
}

TEST(QuibClient, StatusAndNetworkErrors) {
  QuibService service;
  // The HTML body cannot be read as an ErrorBody, so the error is built from the status alone:
  // code "http_503" and a general sentence.
  service.serve("GET", "/me", {503, "<html><body>down</body></html>", "text/html"});
  service.serve("GET", "/quib/modes", {429, R"({"error":{"code":"slow","message":"Wait a bit.","retryAfter":30}})"});
  // Logging out with a token the service refuses counts as success, so 401 passes while 500
  // further down is a failure.
  service.serve("POST", "/logout", {401, ""});
  QuibClient client = new_quib_client(service.url() + "///", std::string(test::test_token));

  auto me = quib_me(client);
  ASSERT_FALSE(me);
  EXPECT_EQ(me.error(), (QuibError{"http_503", "The Zub AI service answered 503.", 503, std::nullopt}));
  auto modes = quib_modes(client);
  ASSERT_FALSE(modes);
  // A readable error body supplies code, message and the 30 seconds of retryAfter; the status
  // comes from the HTTP answer.
  EXPECT_EQ(modes.error(), (QuibError{"slow", "Wait a bit.", 429, 30}));
  EXPECT_TRUE(quib_logout(client));
  service.serve("POST", "/logout", {500, ""});
  auto out = quib_logout(client);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().status, 500);

  // A 200 answer that is no Me: the reader's description inside the network sentence.
  service.serve("GET", "/me", {200, R"({"user":{}})"});
  me = quib_me(client);
  ASSERT_FALSE(me);
  // An answer that cannot be read is reported like a lost connection, with status 0 although the
  // service answered 200.
  EXPECT_EQ(me.error().code, "network");
  EXPECT_EQ(me.error().status, 0);
  EXPECT_NE(me.error().message.find("missing field `id`"), std::string::npos) << me.error().message;

  // Every request went to the base address without its trailing "/" and the path.
  for (const auto& r : service.requests()) EXPECT_TRUE(r.target.starts_with("/api/v1/")) << r.target;

  auto refused = quib_me(new_quib_client(refused_url(), std::nullopt));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "network");
  EXPECT_TRUE(refused.error().message.starts_with("Quib can't reach the Zub AI service ("));
  EXPECT_TRUE(refused.error().message.ends_with("). Check your connection."));
}

TEST(QuibClient, TheTokenTravelsOnlyOverHttpsOrToLoopback) {
  QuibService service;
  service.serve("GET", "/quib/modes", {200, R"({"modes":[]})"});
  service.serve("POST", "/device/start", test::device_start_reply(600, 5));
  // Loopback over http carries it; the sign-in requests never do.
  QuibClient client = new_quib_client(service.url(), std::string(test::test_token));
  ASSERT_TRUE(quib_modes(client));
  ASSERT_TRUE(quib_device_start(client, quib_client_name));
  // The requests are listed in order of arrival, so the order of the two calls above decides which
  // one each index means.
  auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer " + std::string(test::test_token));
  EXPECT_EQ(requests[1].header("authorization"), std::nullopt);
  EXPECT_EQ(requests[1].body, "{\n  \"client_name\": \"Zub Editor (linux)\"\n}");
  EXPECT_EQ(requests[1].header("content-type"), "application/json; charset=utf-8");
  // Without a token no header at all.
  ASSERT_TRUE(quib_modes(with_token(client, std::nullopt)));
  // The earlier requests are still in the list, so the newest one is read from the end.
  EXPECT_EQ(service.requests().back().header("authorization"), std::nullopt);

  // Any other address with a token is refused before anything is sent.
  const std::string refusal = "Quib can't reach the Zub AI service (the address must use https). Check your connection.";
  // Plain http to another host, a different scheme on loopback, and a host name that merely begins
  // with the loopback address. The last one shows that the whole host must be compared, not its
  // start.
  for (std::string base : {"http://example.invalid/api/v1", "ftp://127.0.0.1/api", "http://127.0.0.1.example.invalid"}) {
    QuibClient far = new_quib_client(base, std::string(test::test_token));
    auto m = quib_me(far);
    ASSERT_FALSE(m) << base;
    EXPECT_EQ(m.error(), (QuibError{"network", refusal, 0, std::nullopt})) << base;
    std::atomic<bool> cancel{false};
    // The chat takes its own path through the client, so the refusal is checked there as well.
    auto chat = send_quib_chat(far, ChatRequest{"buddy", {}, {}, true}, [](QuibEvent) {}, cancel);
    ASSERT_FALSE(chat);
    EXPECT_EQ(chat.error().message, refusal);
  }
}

TEST(QuibClient, DeviceTokenAnswers) {
  QuibService service;
  // The client holds a token on purpose: the check after the loop shows that polls still send no
  // authorization header.
  QuibClient client = new_quib_client(service.url(), std::string(test::test_token));
  struct Case {
    ServiceReply reply;
    std::size_t variant;  // index in DevicePoll, or 99 for a QuibError
  };
  // The variants are 0 pending, 1 slow down, 2 token, 3 denied and 4 expired. The body decides,
  // not the HTTP status: slow_down counts at 200 too. An access_token that is no string is passed
  // over in favour of error, and JSON without a known answer means expired. Only a body that is no
  // JSON gives a QuibError.
  const Case cases[] = {
      {{400, R"({"error":"authorization_pending"})"}, 0},
      {{200, R"({"access_token":5,"error":"slow_down"})"}, 1},
      {{200, R"({"access_token":"zub_x"})"}, 2},
      {{403, R"({"error":"access_denied"})"}, 3},
      {{400, R"({"error":"expired_token"})"}, 4},
      {{200, R"({})"}, 4},
      {{200, R"([])"}, 4},
      {{200, "<html>"}, 99},
  };
  for (const Case& c : cases) {
    // Serving the path again replaces the answer of the row before.
    service.serve("POST", "/device/token", c.reply);
    auto r = quib_device_token(client, "dev-1");
    EXPECT_EQ(r ? r->index() : 99u, c.variant) << c.reply.body;
  }
  EXPECT_EQ(service.requests().back().header("authorization"), std::nullopt);
  EXPECT_EQ(service.requests().back().body, "{\n  \"device_code\": \"dev-1\"\n}");
}

// ---------------------------------------------------------------- chat

struct Chat : ::testing::Test {
  QuibService service;
  // Calls the job directly on the test's thread, so all its messages are queued when it returns
  // and try_recv can empty the queue without waiting. With cancel_first the stop flag is set
  // before the job begins.
  std::vector<QuibJobMessage> run(std::string base, bool cancel_first = false) {
    auto [tx, rx] = core::make_channel<QuibJobMessage>();
    auto cancel = std::make_shared<std::atomic<bool>>(cancel_first);
    quib_chat_job(new_quib_client(base, std::string(test::test_token)),
                  ChatRequest{"buddy", {{ChatRole::User, "hi"}}, std::string("ctx"), false}, std::move(tx), cancel);
    std::vector<QuibJobMessage> out;
    while (auto m = rx.try_recv()) out.push_back(std::move(*m));
    return out;
  }
  std::vector<QuibJobMessage> run() { return run(service.url()); }
  // Shortens each message to a word or two so that a whole chat compares as a list. Unexpected
  // kinds become "?" and make the comparison fail.
  static std::vector<std::string> names(const std::vector<QuibJobMessage>& ms) {
    std::vector<std::string> out;
    for (const auto& m : ms) {
      if (auto* e = std::get_if<job::ChatEvent>(&m)) {
        if (auto* d = std::get_if<event::Delta>(&e->event)) out.push_back("delta " + d->text);
        else out.push_back(std::holds_alternative<event::Start>(e->event) ? "start" : "done");
      } else if (auto* f = std::get_if<job::ChatFailed>(&m)) {
        out.push_back("failed " + f->error.message);
      } else if (std::holds_alternative<job::ChatFinished>(m)) {
        out.push_back("finished");
      } else {
        out.push_back("?");
      }
    }
    return out;
  }
};

TEST_F(Chat, EventsArriveInOrderAndNothingAfterDoneIsRead) {
  ServiceReply stream;
  stream.content_type = "text/event-stream";
  stream.pieces = {"data: {\"start\":{}}\n\n", "data: {\"delta\":\"a\"}\n", "data: {\"delta\":\"b\"}\r\n",
                   "data: {\"delta\":\"c\"}\n", "data: {\"done\":{},\"credits\":2}\n"};
  // The service keeps the connection open after the last piece, so the job must end on done by
  // itself.
  stream.hold_open = true;
  service.serve("POST", "/quib/chat", stream);
  auto started = std::chrono::steady_clock::now();
  auto ms = run();
  // The job did not wait for the held-open connection to end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // ChatFinished closes the list here and after the failures below, so a receiver can wait for it
  // in both cases.
  EXPECT_EQ(names(ms), (std::vector<std::string>{"start", "delta a", "delta b", "delta c", "done", "finished"}));
  auto request = service.requests().back();
  EXPECT_EQ(request.header("authorization"), "Bearer " + std::string(test::test_token));
  EXPECT_NE(request.body.find("\"stream\": true"), std::string::npos);
  EXPECT_NE(request.body.find("\"context\": \"ctx\""), std::string::npos);

  // Lines after done, also in the same piece, are never forwarded.
  stream.pieces = {"data: {\"delta\":\"a\"}\ndata: {\"done\":{}}\ndata: {\"delta\":\"late\"}\n"};
  service.serve("POST", "/quib/chat", stream);
  EXPECT_EQ(names(run()), (std::vector<std::string>{"delta a", "done", "finished"}));
}

TEST_F(Chat, FailuresBecomeTheirSentences) {
  ServiceReply stream;
  // The error is a bare string instead of an object, so the fixed sentence stands in for its
  // message. The delta before it has already been passed on.
  stream.pieces = {"data: {\"delta\":\"a\"}\n", "data: {\"error\":\"x\"}\n"};
  service.serve("POST", "/quib/chat", stream);
  EXPECT_EQ(names(run()), (std::vector<std::string>{"delta a", "failed Quib got confused. Try again.", "finished"}));

  service.serve("POST", "/quib/chat", {503, "<html>busy</html>", "text/html"});
  EXPECT_EQ(names(run()), (std::vector<std::string>{"failed The Zub AI service answered 503.", "finished"}));

  auto refused = run(refused_url());
  // A failed connection gives two messages, the failure and then finished.
  ASSERT_EQ(refused.size(), 2u);
  const auto& failed = std::get<job::ChatFailed>(refused[0]).error;
  EXPECT_EQ(failed.code, "network");
  EXPECT_TRUE(failed.message.starts_with("Quib can't reach the Zub AI service ("));
  EXPECT_TRUE(failed.message.ends_with("). Check your connection."));

  // A line past 1 MiB ends the chat as a network failure.
  stream.pieces = {"data: {\"delta\":\"a\"}\n", std::string(chat_line_limit / 2, 'x'), std::string(chat_line_limit / 2 + 8, 'x')};
  // The two runs of x have 524288 and 524296 bytes. Neither passes the limit of 1048576 alone, but
  // with no line end between them they form one line of 1048584.
  service.serve("POST", "/quib/chat", stream);
  auto big = run();
  // The delta, the failure and finished, so the failure has index 1.
  ASSERT_EQ(big.size(), 3u);
  EXPECT_EQ(std::get<job::ChatFailed>(big[1]).error.message,
            "Quib can't reach the Zub AI service (a line of the answer is longer than 1048576 bytes). Check your "
            "connection.");
}

TEST_F(Chat, StopEndsRightAfterTheNextEvent) {
  ServiceReply stream;
  // With the stop flag set from the start, the two comment lines are still read past, "a" is
  // passed on and "b" is not. The flag is thus acted on at an event, not between lines.
  stream.pieces = {": keep-alive\n", ": keep-alive\n", "data: {\"delta\":\"a\"}\n", "data: {\"delta\":\"b\"}\n"};
  stream.pause = std::chrono::milliseconds(20);
  stream.hold_open = true;
  service.serve("POST", "/quib/chat", stream);
  EXPECT_EQ(names(run(service.url(), true)), (std::vector<std::string>{"delta a", "finished"}));
}

// ---------------------------------------------------------------- sign-in

// A clock that moves only when the job sleeps, and remembers each sleep.
struct FakeClock {
  SignInClock::time_point at = SignInClock::time_point{} + std::chrono::hours(1);
  std::vector<std::int64_t> sleeps;  // seconds
  // The functions capture this, so the FakeClock must outlive the job that uses them. Sleeping
  // returns at once and only moves `at`, so minutes of polling take no real time.
  JobClock clock() {
    JobClock c;
    c.now = [this] { return at; };
    c.sleep = [this](SignInClock::duration d) {
      sleeps.push_back(std::chrono::duration_cast<std::chrono::seconds>(d).count());
      at += d;
    };
    return c;
  }
};

struct SignIn : ::testing::Test {
  QuibService service;
  // Shared by all runs of one test. Clearing the sleeps does not set the time back, so a later run
  // begins where the earlier one ended and takes its deadline from there.
  FakeClock fake;
  std::vector<QuibJobMessage> run() {
    auto [tx, rx] = core::make_channel<QuibJobMessage>();
    quib_sign_in_job(new_quib_client(service.url(), std::nullopt), std::string(quib_client_name), std::move(tx),
                     fake.clock());
    std::vector<QuibJobMessage> out;
    while (auto m = rx.try_recv()) out.push_back(std::move(*m));
    return out;
  }
  // Looks at the last message alone, which carries the outcome; the list must not be empty.
  static std::string last_text(const std::vector<QuibJobMessage>& ms) {
    if (auto* f = std::get_if<job::SignInFailed>(&ms.back())) return "failed: " + f->text;
    if (auto* s = std::get_if<job::SignedIn>(&ms.back())) return "token: " + s->token;
    return "?";
  }
};

const ServiceReply pending{400, R"({"error":"authorization_pending"})"};
const ServiceReply slow_down{400, R"({"error":"slow_down"})"};
// Built from the test token, so that the polls and the expectations agree on its value.
const ServiceReply granted{200, R"({"access_token":")" + std::string(test::test_token) + "\"}"};

TEST_F(SignIn, PollsOneWaitApartUntilTheToken) {
  service.serve("POST", "/device/start", test::device_start_reply(600, 5));
  // Gives one answer to each request in turn, whereas serve repeats the same answer.
  service.script("POST", "/device/token", {pending, pending, granted});
  auto ms = run();
  // Polls that are still pending post nothing: there is the code to show, then the token.
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(std::get<job::SignInCode>(ms[0]).start.user_code, "WXYZ-1234");
  EXPECT_EQ(last_text(ms), "token: " + std::string(test::test_token));
  // Three sleeps for three polls, so the job waits before the first poll too.
  EXPECT_EQ(fake.sleeps, (std::vector<std::int64_t>{5, 5, 5}));
  EXPECT_EQ(service.count("/device/token"), 3u);
}

TEST_F(SignIn, WaitsIntervalsAndSlowDown) {
  struct Case {
    std::uint64_t interval;
    std::vector<ServiceReply> answers;
    std::vector<std::int64_t> sleeps;
  };
  // Intervals 0 and 1 are raised to 2 by first_poll_wait. Each slow_down adds 2 seconds that stay
  // for the following polls, so 5 becomes 7 and then 9, while pending leaves the wait as it is.
  const Case cases[] = {
      {0, {pending, granted}, {2, 2}},
      {1, {granted}, {2}},
      {10, {granted}, {10}},
      {5, {slow_down, slow_down, granted}, {5, 7, 9}},
  };
  for (const Case& c : cases) {
    // The fixture keeps the sleeps of the row before, so they are cleared for each row.
    fake.sleeps.clear();
    service.serve("POST", "/device/start", test::device_start_reply(600, c.interval));
    service.script("POST", "/device/token", c.answers);
    EXPECT_EQ(last_text(run()), "token: " + std::string(test::test_token));
    EXPECT_EQ(fake.sleeps, c.sleeps) << c.interval;
  }
}

TEST_F(SignIn, ExpiryDenialAndHugeExpiry) {
  service.serve("POST", "/device/start", test::device_start_reply(0, 5));
  // A poll would succeed here, so the failure below shows that an expiry of 0 seconds ends the
  // sign-in before any poll.
  service.serve("POST", "/device/token", granted);
  auto ms = run();
  EXPECT_EQ(last_text(ms), "failed: The sign-in code expired. Try again.");
  EXPECT_EQ(service.count("/device/token"), 0u);  // not one poll

  service.serve("POST", "/device/start", test::device_start_reply(600, 5));
  service.serve("POST", "/device/token", {403, R"({"error":"access_denied"})"});
  EXPECT_EQ(last_text(run()), "failed: Sign-in was cancelled.");
  service.serve("POST", "/device/token", {400, R"({"error":"expired_token"})"});
  EXPECT_EQ(last_text(run()), "failed: The sign-in code expired. Try again.");

  // An expiry the clock cannot hold saturates instead of overflowing.
  service.serve("POST", "/device/start", test::device_start_reply(18446744073709551615ull, 18446744073709551615ull));
  // The interval is held at a year of 31536000 seconds. After the slow_down the job sleeps a
  // second time and still has not reached its deadline.
  service.script("POST", "/device/token", {slow_down, granted});
  fake.sleeps.clear();
  EXPECT_EQ(last_text(run()), "token: " + std::string(test::test_token));
  EXPECT_EQ(fake.sleeps.size(), 2u);
  // The expiry exceeds the seconds left on the clock, so the result is the clock's last moment
  // instead of a sum that wraps around.
  EXPECT_EQ(sign_in_deadline(SignInClock::time_point{} + std::chrono::hours(1), ~0ull), SignInClock::time_point::max());

  // Polls that get no answer go on silently until the deadline.
  service.serve("POST", "/device/start", test::device_start_reply(7, 2));
  // A body that is no JSON makes each poll a QuibError, which the job does not report.
  service.serve("POST", "/device/token", {200, "not json"});
  fake.sleeps.clear();
  EXPECT_EQ(last_text(run()), "failed: The sign-in code expired. Try again.");
  // The sleeps end 2, 4, 6 and 8 seconds after the start. The fourth passes the expiry of 7
  // seconds, and there the job gives up.
  EXPECT_EQ(fake.sleeps, (std::vector<std::int64_t>{2, 2, 2, 2}));

  // A start that fails passes on its message only.
  service.serve("POST", "/device/start", {500, R"({"error":{"code":"down","message":"Down for a bit."}})"});
  EXPECT_EQ(last_text(run()), "failed: Down for a bit.");
}

// ---------------------------------------------------------------- account check

TEST(AccountJob, OneAddressWhenOverriddenAndNoMeWithoutToken) {
  QuibService service;
  service.serve("GET", "/quib/modes", {200, R"({"modes":[]})"});
  service.serve("GET", "/me", {200, me_body});
  auto run = [&](std::optional<std::string> token) {
    auto [tx, rx] = core::make_channel<QuibJobMessage>();
    // The true says that the address was overridden by the user, so the job keeps to this one
    // address.
    quib_account_job(new_quib_client(service.url(), token), true, std::move(tx));
    std::vector<std::size_t> kinds;
    while (auto m = rx.try_recv()) kinds.push_back(m->index());
    return kinds;
  };
  // ServiceAddress (9), Modes (0), then Account (1) only with a token.
  EXPECT_EQ(run(std::nullopt), (std::vector<std::size_t>{9, 0}));
  // Counts requests, so it shows that /me was not even asked without a token, rather than asked
  // and ignored.
  EXPECT_EQ(service.count("/me"), 0u);
  EXPECT_EQ(run(std::string(test::test_token)), (std::vector<std::size_t>{9, 0, 1}));

  service.serve("GET", "/quib/modes", {500, R"({"error":{"code":"boom","message":"Boom"}})"});
  auto [tx, rx] = core::make_channel<QuibJobMessage>();
  quib_account_job(new_quib_client(service.url(), std::nullopt), true, std::move(tx));
  auto m = rx.try_recv();
  ASSERT_TRUE(m);
  // The service's own message "Boom" is not passed on: when the modes cannot be fetched, the
  // general sentence is used. The failure is the first message, so no ServiceAddress comes before
  // it, and nothing follows it.
  EXPECT_EQ(std::get<job::AccountFailed>(*m).error.message,
            "Quib can't reach the Zub AI service (no answer). Check your connection.");
  EXPECT_FALSE(rx.try_recv());
}

TEST(Jobs, AThreadThatCannotStartPostsNothing) {
  QuibWorker worker = new_quib_worker(new_quib_client("http://127.0.0.1:9", std::nullopt));
  // Replaces the function that starts threads with one that fails and never runs the job it is
  // given.
  worker.start = [](std::string, std::function<void()>) -> Result<void> { return fail("no threads left"); };
  auto r = spawn_quib_chat(worker, ChatRequest{}, std::make_shared<std::atomic<bool>>(false));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "no threads left");
  // With no thread there will be no ChatFinished either, so a caller that waits for it has to look
  // at the returned Result first.
  EXPECT_FALSE(worker.receiver.try_recv());
}

}  // namespace
}  // namespace zub::quib
