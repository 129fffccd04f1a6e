// The assistant panel through frames of the real UI in the headless harness, talking
// to the assistant service running in this process (ZUB_QUIB_API points at it, the
// settings folder is a temporary one).
#include "zub/editor/quib/panel.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "../../state/tests/editor_fixture.hpp"
#include "quib_service.hpp"
#include "scoped_env.hpp"
#include "zub/core/text.hpp"
#include "zub/diagram/catalogue.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/markdown.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/quib/token.hpp"

namespace zub::editor::quib {
namespace {

namespace fs = std::filesystem;
using ::zub::quib::test::QuibService;
using ::zub::quib::test::ServiceReply;
using ::zub::quib::test::test_token;

const std::string me_body =
    R"({"user":{"id":"u1","email":"a@b.c","name":"Ann"},"plan":{"id":"free","name":"Free plan","models":[]},)"
    R"("balance":{"plan":"free","monthly":10,"topup":0,"total":42},)"
    R"("links":{"account":"https://zub.dev/account","pricing":"https://zub.dev/pricing"}})";

struct PanelTest : ::testing::Test {
  void SetUp() override {
    std::random_device rd;
    settings_root = fs::temp_directory_path() / ("zub_quib_panel_" + std::to_string(rd()));
    env.set("ZUB_QUIB_API", service.url());
    env.set("APPDATA", settings_root);
    service.serve("GET", "/quib/modes", {200, R"({"modes":[]})"});
    service.serve("GET", "/me", {200, me_body});
    service.serve("POST", "/logout", {200, "{}"});
    ui::set_web_link_opener([this](std::string_view a) -> Result<void> {
      opened.emplace_back(a);
      return {};
    });
  }
  void TearDown() override {
    ui::set_web_link_opener({});
    panel().worker.reset();
    std::error_code ec;
    fs::remove_all(settings_root, ec);
  }

  fs::path token_file() const { return settings_root / "Zub" / "quib_token"; }
  void write_token(std::string_view token) {
    fs::create_directories(token_file().parent_path());
    editor::testing::write_file(token_file(), token);
  }
  QuibPanel& panel() { return h.state->assistant; }

  void frame() {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1000, 700});
      ImGui::Begin("quib", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      quib_panel_update(*h.state, panel());
      ImGui::End();
    });
  }
  // Frames, a little time apart, until `done` holds; false after 10 s.
  bool frames_until(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool shown(std::string_view text) const { return log.contains(text); }
  void click(std::string_view text) { h.click_text(log, text, [&] { frame(); }, {.frames_after = 3}); }
  bool signed_in() { return std::holds_alternative<sign_in::Active>(panel().sign_in); }
  // A click into the chat input, as a user starts typing.
  void click_text_field() {
    auto box = ui::ui_mark(h.ui, "quib_input");
    ASSERT_TRUE(box);
    h.click(box->center());
    frame();
    frame();
  }

  test_support::ScopedEnv env;
  QuibService service;
  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
  fs::path settings_root;
  std::vector<std::string> opened;
};

ServiceReply reply_stream() {
  ServiceReply r;
  r.content_type = "text/event-stream";
  r.pieces = {"data: {\"start\":{\"mode\":\"buddy\"}}\n", "data: {\"delta\":\"Hello \"}\n",
              "data: {\"delta\":\"there, **friend**.\\n\\n```x\\nCREATE Hero[\\n]\\n```\"}\n",
              "data: {\"done\":{},\"credits\":2,\"balance\":{\"plan\":\"free\",\"monthly\":1,\"topup\":0,\"total\":40}}\n"};
  return r;
}

TEST_F(PanelTest, AValidTokenFileShowsTheChatOnTheFirstFrame) {
  write_token(std::string(test_token) + "\n");
  frame();
  EXPECT_TRUE(signed_in());
  EXPECT_FALSE(shown("Sign in to Zub"));
  EXPECT_TRUE(shown("Send"));
  EXPECT_TRUE(shown("Hi! I'm Quib \xF0\x9F\x90\xBE Ask me anything about your game."));
  EXPECT_TRUE(shown("\xE2\x80\x9CHow do I make a door open when the player gets close?\xE2\x80\x9D"));
  // The account arrives: credits and plan in the header; the account check sent the token.
  ASSERT_TRUE(frames_until([&] { return shown("42 credits"); }));
  EXPECT_TRUE(shown("Free plan"));
  EXPECT_EQ(service.requests().at(0).header("authorization"), "Bearer " + std::string(test_token));
}

TEST_F(PanelTest, AMalformedTokenStartsSignedOut) {
  write_token("zub_tooshort");
  frame();
  EXPECT_FALSE(signed_in());
  EXPECT_TRUE(shown("Sign in to Zub"));
  EXPECT_TRUE(shown("connecting\xE2\x80\xA6"));
  ASSERT_TRUE(frames_until([&] { return panel().online; }));
  EXPECT_FALSE(shown("connecting\xE2\x80\xA6"));
}

TEST_F(PanelTest, QuibAskIsSentOnceAfterTheServiceAnswered) {
  write_token(test_token);
  // The service is slow to answer the account check.
  service.route("GET", "/quib/modes", [](const auto&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return ServiceReply{200, R"({"modes":[]})"};
  });
  service.serve("POST", "/quib/chat", reply_stream());
  ask_quib(panel(), "buddy", "  How do I jump?  ");
  panel().auto_ask = true;
  frame();
  EXPECT_EQ(service.count("/quib/chat"), 0u);  // not before ServiceAddress
  ASSERT_TRUE(frames_until([&] { return panel().online; }));
  // The account is asked for beside the chat and may come after the reply (a test
  // below covers that order): both are waited for.
  ASSERT_TRUE(frames_until([&] { return service.count("/quib/chat") == 1 && !panel().busy && panel().me; }));
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(service.count("/quib/chat"), 1u);
  const auto& turns = panel().conversations.at("buddy");
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0].content, "How do I jump?");
  EXPECT_EQ(turns[1].content, "Hello there, **friend**.\n\n```x\nCREATE Hero[\n]\n```");
  EXPECT_EQ(turns[1].credits, 2);
  EXPECT_EQ(panel().me->balance.total, 40);
  // The reply as Markdown and a code block with its actions; the credits line.
  EXPECT_TRUE(shown("friend"));
  EXPECT_TRUE(shown("valid x"));
  EXPECT_TRUE(shown("Save script"));
  EXPECT_TRUE(shown("2 credits"));
  EXPECT_TRUE(shown("40 credits"));
  auto sent = service.requests();
  auto chat = std::find_if(sent.begin(), sent.end(), [](const auto& r) { return r.target == "/api/v1/quib/chat"; });
  ASSERT_NE(chat, sent.end());
  EXPECT_NE(chat->body.find("\"content\": \"How do I jump?\""), std::string::npos);
  EXPECT_NE(chat->body.find("## Project\\nNo project"), std::string::npos);
}

// The account answer read before the reply was charged arrives after it: the balance
// the reply ended with stays.
TEST_F(PanelTest, AnAccountAnswerArrivingAfterAReplyKeepsTheReplysBalance) {
  write_token(test_token);
  auto chat_done = std::make_shared<std::atomic<bool>>(false);
  service.route("GET", "/me", [chat_done](const auto&) {
    for (int i = 0; i < 500 && !*chat_done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ServiceReply{200, me_body};
  });
  service.serve("POST", "/quib/chat", reply_stream());
  ask_quib(panel(), "buddy", "How do I jump?");
  panel().auto_ask = true;
  ASSERT_TRUE(frames_until([&] { return service.count("/quib/chat") == 1 && !panel().busy; }));
  *chat_done = true;
  ASSERT_TRUE(frames_until([&] { return panel().me.has_value(); }));
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(panel().me->balance.total, 40);
  EXPECT_TRUE(shown("40 credits"));
}

TEST_F(PanelTest, AnUnauthorizedChatSignsOutWithANotice) {
  write_token(test_token);
  service.serve("POST", "/quib/chat", {401, R"({"error":{"code":"unauthorized","message":"Token revoked."}})"});
  frame();
  ASSERT_TRUE(frames_until([&] { return panel().online; }));
  panel().focus_input = true;
  frame();
  frame();  // the field takes the focus
  h.type("hello");
  frame();
  EXPECT_EQ(panel().input, "hello");
  click("Send");
  ASSERT_TRUE(frames_until([&] { return !panel().busy; }));
  frame();
  EXPECT_FALSE(signed_in());
  EXPECT_EQ(panel().notice, std::optional<std::string>("Please sign in again."));
  EXPECT_TRUE(shown("Please sign in again."));
  EXPECT_TRUE(shown("Sign in to Zub"));
  EXPECT_FALSE(fs::exists(token_file()));
  EXPECT_FALSE(panel().me);
  const auto& turns = panel().conversations.at("buddy");
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[1].failure, (std::optional<std::pair<std::string, std::string>>({"unauthorized", "Token revoked."})));
}

// The account answer asked with the old token arrives after the chat signed out: the
// panel stays signed out, with no account shown.
TEST_F(PanelTest, AnAccountAnswerArrivingAfterASignOutIsDropped) {
  write_token(test_token);
  auto signed_out = std::make_shared<std::atomic<bool>>(false);
  service.route("GET", "/me", [signed_out](const auto&) {
    for (int i = 0; i < 500 && !*signed_out; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ServiceReply{200, me_body};
  });
  service.serve("POST", "/quib/chat", {401, R"({"error":{"code":"unauthorized","message":"Token revoked."}})"});
  ask_quib(panel(), "buddy", "How do I jump?");
  panel().auto_ask = true;
  ASSERT_TRUE(frames_until([&] { return service.count("/quib/chat") == 1 && !panel().busy; }));
  ASSERT_FALSE(signed_in());
  *signed_out = true;
  ASSERT_TRUE(frames_until([&] { return service.count("/me") >= 1; }));
  for (int i = 0; i < 20; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(panel().me);
  EXPECT_FALSE(signed_in());
  EXPECT_TRUE(shown("Sign in to Zub"));
}

// A reply that ends without a word (only white space, or no delta at all) says so on
// its turn, rather than stay an empty bubble.
TEST_F(PanelTest, AReplyWithoutTextSaysSo) {
  write_token(test_token);
  for (const std::vector<std::string>& pieces :
       {std::vector<std::string>{"data: {\"start\":{\"mode\":\"buddy\"}}\n", "data: {\"done\":{},\"credits\":0}\n"},
        std::vector<std::string>{"data: {\"delta\":\"  \\n \"}\n", "data: {\"done\":{},\"credits\":1}\n"}}) {
    ServiceReply r;
    r.content_type = "text/event-stream";
    r.pieces = pieces;
    service.serve("POST", "/quib/chat", r);
    frame();
    ASSERT_TRUE(frames_until([&] { return panel().online; }));
    click_text_field();
    h.type("hello");
    frame();
    click("Send");
    ASSERT_TRUE(frames_until([&] { return !panel().busy; }));
    frame();
    const auto& turns = panel().conversations.at("buddy");
    ASSERT_FALSE(turns.empty());
    EXPECT_EQ(turns.back().failure, (std::optional<std::pair<std::string, std::string>>(
                                        {"empty_reply", "Quib's reply ended without any text. Try again."})));
    EXPECT_TRUE(shown("Quib's reply ended without any text. Try again."));
  }
}

// Enter sends as the Send button does: the text leaves the box, so a second Enter has
// nothing to send, and the box keeps the focus for the next question.
TEST_F(PanelTest, EnterSendsOnceAndEmptiesTheInput) {
  write_token(test_token);
  service.serve("POST", "/quib/chat", reply_stream());
  frame();
  ASSERT_TRUE(frames_until([&] { return panel().online; }));
  click_text_field();
  h.type("hello");
  frame();
  EXPECT_EQ(panel().input, "hello");
  auto enter = [&] {
    h.press("Enter");
    frame();
    h.release("Enter");
    frame();
  };
  enter();
  EXPECT_EQ(panel().input, "");
  ASSERT_TRUE(frames_until([&] { return service.count("/quib/chat") == 1 && !panel().busy; }));
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(panel().input, "");
  enter();
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(service.count("/quib/chat"), 1u);
  EXPECT_EQ(panel().conversations.at("buddy").size(), 2u);
  // The box still has the focus: what is typed next goes into it.
  h.type("again");
  frame();
  EXPECT_EQ(panel().input, "again");
}

// A class name of 128 capitals would make a stem of 255 bytes, too long for a file
// name with its extension: "Save script" saves it under a cut stem.
TEST_F(PanelTest, AVeryLongClassNameIsSavedUnderAShortStem) {
  std::random_device rd;
  fs::path project = fs::temp_directory_path() / ("zub_quib_stem_" + std::to_string(rd()));
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/shell/tests/projects/diagram", project, fs::copy_options::recursive);
  ASSERT_TRUE(h.state->open_project(project));
  write_token(test_token);
  h.state->selected.reset();
  const std::string code = "CREATE " + std::string(128, 'A') + "[\n]";
  panel().conversations["buddy"] = {ChatTurn{std::nullopt, "a script", std::nullopt, ChatRole::User},
                                    ChatTurn{1, "```x\n" + code + "\n```", std::nullopt, ChatRole::Assistant}};
  frame();
  click("Save script");
  std::string stem;
  for (int i = 0; i < 32; ++i) stem += "a_";
  stem.pop_back();
  const std::string path = "scripts/" + stem + ".x";
  EXPECT_EQ(editor::testing::read_file(project / path), code + "\n");
  ASSERT_TRUE(h.state->status);
  EXPECT_EQ(h.state->status->text, "Quib fetched " + path + " \xF0\x9F\x90\xBE");
  std::error_code ec;
  fs::remove_all(project, ec);
}

long peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// A service that would stream 400 MB of reply: the reply ends after 4 MiB with its
// message (after closing the code block it was cut in), the stream is left, and the
// editor holds no more than that.
TEST_F(PanelTest, AnEndlessReplyIsCutWithAMessage) {
  write_token(test_token);
  struct Row {
    std::string first;  // the reply's start
    std::string ending;
  };
  const std::string message = "*The reply was longer than 4 MiB, so the rest of it was left out.*";
  const Row rows[] = {{"Well ", "\n\n" + message}, {"```x\\n", "\n```\n\n" + message}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.first);
    ServiceReply endless;
    endless.content_type = "text/event-stream";
    std::string words;
    while (words.size() < 1000) words += "word \\u20ac ";  // a three-byte character every few
    endless.pieces = {"data: {\"start\":{}}\n", "data: {\"delta\":\"" + r.first + "\"}\n",
                      "data: {\"delta\":\"" + words + "\"}\n"};
    endless.repeat_last = 400'000;
    service.serve("POST", "/quib/chat", endless);
    panel().conversations.clear();
    const long before = peak_rss_mib();
    ask_quib(panel(), "buddy", "talk");
    frame();
    start_quib_chat(panel(), *h.state);
    ASSERT_TRUE(frames_until([&] { return !panel().busy; }));
    frame();
    const std::string& reply = panel().conversations.at("buddy").back().content;
    EXPECT_LE(reply.size(), ::zub::quib::quib_reply_limit + r.ending.size());
    EXPECT_GT(reply.size(), ::zub::quib::quib_reply_limit - 2000);
    EXPECT_TRUE(reply.ends_with(r.ending)) << reply.substr(reply.size() - 200);
    EXPECT_TRUE(is_valid_utf8(reply));
    EXPECT_FALSE(panel().conversations.at("buddy").back().failure);
    EXPECT_LT(service.streamed_bytes(), std::uint64_t{64} << 20);
    EXPECT_LT(peak_rss_mib() - before, 300);
  }
}

// A long reply is drawn in pieces, cut only between paragraphs: each paragraph shows
// whole, however long, with no break where the reply had none.
TEST_F(PanelTest, ALongReplyShowsEachParagraphWhole) {
  struct Row {
    const char* name;
    std::size_t paragraph_bytes;
    int paragraphs;
  } rows[] = {{"one paragraph of 40 KiB", 40 * 1024, 1}, {"twelve of 3 KiB", 3 * 1024, 12}};
  write_token(test_token);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> paragraphs;
    std::string reply;
    for (int p = 0; p < r.paragraphs; ++p) {
      std::string text = "Start" + std::to_string(p);
      while (text.size() < r.paragraph_bytes) text += " word";
      text += " End" + std::to_string(p);
      reply += (p ? "\n\n" : "") + text;
      paragraphs.push_back(std::move(text));
    }
    panel().conversations["buddy"] = {ChatTurn{std::nullopt, "talk", std::nullopt, ChatRole::User},
                                      ChatTurn{1, reply, std::nullopt, ChatRole::Assistant}};
    frame();
    int drawn = 0;
    for (const ui::DrawnText& e : log.entries)
      if (e.text.find(" word word") != std::string::npos) {
        ++drawn;
        EXPECT_TRUE(std::find(paragraphs.begin(), paragraphs.end(), e.text) != paragraphs.end())
            << e.text.substr(0, 40) << "…" << e.text.substr(e.text.size() - 40);
      }
    EXPECT_EQ(drawn, r.paragraphs);
  }
}

TEST_F(PanelTest, DeviceSignInSavesAPrivateTokenAndARestartIsSignedIn) {
  // The polls sleep on a clock of their own that only moves when they wait.
  auto fake_now = std::make_shared<std::atomic<std::int64_t>>(3600);
  panel().prepare_worker = [fake_now](::zub::quib::QuibWorker& w) {
    auto clock = std::make_shared<::zub::quib::JobClock>();
    clock->now = [fake_now] { return ::zub::quib::SignInClock::time_point{} + std::chrono::seconds(fake_now->load()); };
    clock->sleep = [fake_now](::zub::quib::SignInClock::duration d) {
      *fake_now += std::chrono::duration_cast<std::chrono::seconds>(d).count();
    };
    w.clock = clock;
  };
  service.serve("POST", "/device/start", ::zub::quib::test::device_start_reply(600, 0));
  // Each poll takes a moment, so the approval screen shows for some frames.
  auto polls = std::make_shared<int>(0);
  service.route("POST", "/device/token", [polls](const auto&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return ++*polls < 3 ? ServiceReply{400, R"({"error":"authorization_pending"})"}
                        : ServiceReply{200, R"({"access_token":")" + std::string(test_token) + "\"}"};
  });
  frame();
  ASSERT_TRUE(shown("Sign in to Zub"));
  click("Sign in to Zub");
  ASSERT_TRUE(frames_until([&] { return std::holds_alternative<sign_in::Waiting>(panel().sign_in); }));
  EXPECT_TRUE(frames_until([&] { return shown("WXYZ-1234"); }));
  EXPECT_EQ(opened, std::vector<std::string>{"https://zub.dev/device?code=WXYZ-1234"});
  ASSERT_TRUE(frames_until([&] { return signed_in(); }));
  EXPECT_EQ(service.count("/device/token"), 3u);
  EXPECT_EQ(fake_now->load(), 3600 + 3 * 2);  // interval 0: three waits of 2 s
  EXPECT_EQ(editor::testing::read_file(token_file()), test_token);
  struct stat st {};
  ASSERT_EQ(::stat(token_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(frames_until([&] { return panel().me.has_value(); }));

  // A restarted editor starts signed in.
  ui::testing::UiHarness again;
  EXPECT_EQ(::zub::quib::read_quib_token(token_file()), std::optional<std::string>(test_token));
  again.frame([&] {
    ImGui::Begin("quib2");
    quib_panel_update(*again.state, again.state->assistant);
    ImGui::End();
  });
  EXPECT_TRUE(std::holds_alternative<sign_in::Active>(again.state->assistant.sign_in));
  again.state->assistant.worker.reset();
}

TEST_F(PanelTest, AChatThatCannotStartIsNotBusyForever) {
  write_token(test_token);
  panel().prepare_worker = [](::zub::quib::QuibWorker& w) {
    w.start = [](std::string, std::function<void()>) -> Result<void> { return fail("no threads left"); };
  };
  frame();
  ask_quib(panel(), "fetch", "A jumping player");
  start_quib_chat(panel(), *h.state);
  EXPECT_FALSE(panel().busy);
  frame();
  const auto& turns = panel().conversations.at("fetch");
  ASSERT_EQ(turns.size(), 2u);
  ASSERT_TRUE(turns[1].failure);
  EXPECT_EQ(turns[1].failure->second, "Quib couldn't start the chat (no threads left). Try again.");
  EXPECT_TRUE(shown("Quib couldn't start the chat (no threads left). Try again."));
  EXPECT_TRUE(shown("Send"));  // no Stop button: the panel is free again
  EXPECT_FALSE(shown("Stop"));
}

TEST_F(PanelTest, OnlyWebAddressesFromTheServiceAreOpened) {
  ::zub::quib::DeviceStart start{"d", "CODE-1", "x", "javascript:alert(1)", 600, 5};
  apply_quib_message(panel(), ::zub::quib::job::SignInCode{start});
  EXPECT_TRUE(std::holds_alternative<sign_in::Waiting>(panel().sign_in));
  start.verification_uri_complete = "file:///etc/passwd";
  apply_quib_message(panel(), ::zub::quib::job::SignInCode{start});
  EXPECT_TRUE(opened.empty());
  start.verification_uri_complete = "https://zub.dev/device?code=CODE-1";
  apply_quib_message(panel(), ::zub::quib::job::SignInCode{start});
  EXPECT_EQ(opened, std::vector<std::string>{"https://zub.dev/device?code=CODE-1"});
}

TEST_F(PanelTest, PlainStyleAndADiagramReply) {
  // A project whose quib table asks for the neutral style.
  std::random_device rd;
  fs::path project = fs::temp_directory_path() / ("zub_quib_plain_" + std::to_string(rd()));
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/shell/tests/projects/diagram", project, fs::copy_options::recursive);
  ASSERT_TRUE(h.state->open_project(project));
  h.state->project->config.quib.friendly = false;
  write_token(test_token);
  frame();
  EXPECT_TRUE(shown("Describe what you want to build or fix."));
  EXPECT_TRUE(shown("Editor Assistant"));
  EXPECT_TRUE(shown("General"));  // the mode's category name
  EXPECT_TRUE(shown("\xE2\x80\x9CHow do I make a door open when the player gets close?\xE2\x80\x9D"));
  EXPECT_TRUE(panel().faces.empty());

  // A finished reply with a valid Diagram: its card, and no object selected.
  h.state->selected.reset();
  panel().conversations["buddy"] = {
      ChatTurn{std::nullopt, "make a door", std::nullopt, ChatRole::User},
      ChatTurn{1,
               "Here:\n```json\n"
               R"({"nodes":[{"id":1,"kind":{"type":"OnStart"}},{"id":2,"kind":{"type":"GetSelf"}}]})"
               "\n```",
               std::nullopt, ChatRole::Assistant}};
  frame();
  EXPECT_TRUE(shown("Diagram \xC2\xB7 2 nodes"));
  EXPECT_TRUE(shown("Select an object to use it"));
  EXPECT_TRUE(shown("1 credit"));
  // While it streams, the card shows progress only.
  panel().busy = true;
  frame();
  EXPECT_TRUE(shown("Generating diagram\xE2\x80\xA6"));
  EXPECT_FALSE(shown("Diagram \xC2\xB7 2 nodes"));
  EXPECT_TRUE(shown("Stop"));
  panel().busy = false;
  std::error_code ec;
  fs::remove_all(project, ec);
}

TEST(QuibPanelRules, MessagesModesAndFlowChain) {
  QuibPanel panel = new_quib_panel();
  apply_quib_message(panel, ::zub::quib::job::Modes{{}});
  EXPECT_EQ(panel.modes.size(), 6u);  // an empty list keeps the built-in modes
  panel.mode = "gone";
  EXPECT_EQ(current_quib_mode(panel).id, "buddy");
  ::zub::quib::ModeInfo curious{"x", "X", "t", "curious", "g", {}};
  EXPECT_EQ(mode_display_name(curious, false), "Editor Help");
  EXPECT_EQ(mode_display_name(panel.modes[3], false), "Diagrams");
  EXPECT_EQ(mode_display_name(panel.modes[3], true), "Dig");

  // A mode change while a reply streams: the text goes to the new mode's last turn.
  panel.mode = "sniff";
  panel.conversations["sniff"] = {ChatTurn{std::nullopt, "", std::nullopt, ChatRole::Assistant}};
  apply_quib_message(panel, ::zub::quib::job::ChatEvent{::zub::quib::event::Delta{"found it"}});
  EXPECT_EQ(panel.conversations["sniff"].back().content, "found it");
  // A failure after text leaves the text and records nothing.
  apply_quib_message(panel, ::zub::quib::job::ChatFailed{{"network", "lost", 0, std::nullopt}});
  EXPECT_FALSE(panel.conversations["sniff"].back().failure);
  // Two addresses: the last wins.
  apply_quib_message(panel, ::zub::quib::job::ServiceAddress{"http://a"});
  EXPECT_FALSE(panel.worker);
  EXPECT_TRUE(panel.online);

  auto graph = diagram::graph_from_json(
      R"({"nodes":[{"id":2,"kind":{"type":"OnStart"}},{"id":5,"kind":{"type":"SetVisible"}},)"
      R"({"id":7,"kind":{"type":"GetSelf"}}],)"
      R"("links":[{"from":{"node":2,"pin":"then"},"to":{"node":5,"pin":"exec"}}]})");
  ASSERT_TRUE(graph) << graph.error().chain();
  gamedata::GameData data;
  const std::string chain = diagram_flow_chain(*graph, data);
  EXPECT_EQ(chain, diagram::node_title(graph->nodes[0].kind, data) + "  \xE2\x86\x92  " +
                       diagram::node_title(graph->nodes[1].kind, data) + "  \xE2\x86\x92  +1 value node");
}

}  // namespace
}  // namespace zub::editor::quib
