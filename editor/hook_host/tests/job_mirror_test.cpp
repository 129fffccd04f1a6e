/*
 * Runs the mirror that copies a job's log lines and status to a registry over HTTP, against a
 * local server that records each request. Two tests start mirror_hook_job on a thread and feed it
 * through a channel; the others run a whole job from a shell script and let run_hook_job start the
 * mirror. Control also flows back: the reply to a status request can ask for the job to be
 * cancelled. The checks read the recorded requests, so they wait until the mirror has sent its
 * last one or has had time to send one.
 */
#include "zub/editor/hook_host/job_mirror.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "hook_job_test_support.hpp"
#include "test_registry.hpp"
#include "zub/editor/hook_host/hook_job.hpp"
#include "zub/json/reader.hpp"

namespace zub::editor {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Used wherever a test signs in. It belongs in the authorization header, and the job test searches
// bodies and targets for this exact text.
constexpr std::string_view token = "zub_0123456789abcdef0123456789abcdef01234567";

// Gives 0 for a body that is not JSON or has no array of lines, so a malformed request fails the
// count that is expected and does not crash the test.
std::size_t line_count(const std::string& body) {
  json::Reader r(body);
  auto v = r.read_value();
  if (!v || !v->find("lines") || !v->find("lines")->is_array()) return 0;
  return v->find("lines")->as_array().size();
}

// A registry that answers the three remote job requests.
struct MirrorRegistry {
  torvel::test::TestRegistry registry;
  // Atomic because the handlers read these flags while answering, which need not be on the test's
  // thread.
  std::atomic<bool> cancel_requested{false};
  std::atomic<bool> refuse_create{false};

  // The handlers keep a pointer to this object, so it has to stay where it is for as long as
  // requests can arrive. The id j1 in the first reply is what leads the mirror to the other two
  // paths.
  MirrorRegistry() {
    auto& s = registry.server();
    s.route("POST", "/api/v1/hook/jobs", [this](const http::test::ServedRequest&) {
      if (refuse_create) return http::test::Reply{.status = 500, .body = "{}"};
      return http::test::Reply{.body = R"({"job":{"id":"j1","status":"running","cancel_requested":false}})"};
    });
    s.serve("POST", "/api/v1/hook/jobs/j1/logs", {.body = "{}"});
    // Built anew for each request, so a change of cancel_requested shows in the next reply. The
    // doubled braces are fmt's way of writing one.
    s.route("PATCH", "/api/v1/hook/jobs/j1", [this](const http::test::ServedRequest&) {
      return http::test::Reply{.body = fmt::format(R"({{"job":{{"id":"j1","status":"running","cancel_requested":{}}}}})",
                                                    cancel_requested ? "true" : "false")};
    });
  }
  HookJobServiceFactory factory() {
    return [this](const std::string& t) {
      return registry_hook_job_service(torvel::torvel_http_agent(registry.base(), t));
    };
  }
  std::vector<http::test::ServedRequest> requests() { return registry.server().requests(); }
};

TEST(JobMirror, LinesGoInRequestsOfTwoHundredThenOneStatusRequest) {
  MirrorRegistry m;
  auto [tx, rx] = make_channel<MirrorMessage>();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // The thread takes over the receiving end, so the channel counts as closed for the sender once
  // the mirror returns.
  std::thread mirror(mirror_hook_job, std::move(rx), m.factory()(std::string(token)), "steam", "Space Game", "upload",
                     cancel);
  // The first flush comes at once, with nothing in it.
  auto until = std::chrono::steady_clock::now() + 5s;
  // Waiting for the first status request keeps it empty. Lines sent earlier could go out before
  // it, and the checks on requests[1] would depend on timing.
  while (m.registry.server().count("/api/v1/hook/jobs/j1") == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
  // 450 lines make two full requests of 200 and one of 50.
  for (int i = 0; i < 450; ++i) tx.send(MirrorLog{fmt::format("line {}", i)});
  tx.send(RemoteJobUpdate{.status = std::nullopt, .stage = std::nullopt, .message = "Uploading", .fraction = 0.5f,
                          .platform_build = std::nullopt});
  // Closing the channel tells the mirror to send what is left and end; without it the join would
  // wait forever.
  tx.reset();
  mirror.join();

  auto requests = m.requests();
  // One creation, one empty status, three log requests and one last status make 6. More status
  // requests may come between, so the checks count from both ends. The assertion also keeps size()
  // - 4 from wrapping below zero.
  ASSERT_GE(requests.size(), 6u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path(), "/api/v1/hook/jobs");
  EXPECT_EQ(requests[0].body, R"({"hook":"steam","project":"Space Game","stage":"upload","zub":"0.1.5"})");
  EXPECT_EQ(requests[0].header("authorization"), "Bearer " + std::string(token));
  EXPECT_EQ(requests[1].method, "PATCH");
  EXPECT_EQ(requests[1].body, "{}");
  std::vector<std::string> tail;
  for (std::size_t i = requests.size() - 4; i < requests.size(); ++i) tail.push_back(requests[i].method);
  EXPECT_EQ(tail, (std::vector<std::string>{"POST", "POST", "POST", "PATCH"}));
  std::size_t n = requests.size();
  EXPECT_EQ(line_count(requests[n - 4].body), 200u);
  EXPECT_EQ(line_count(requests[n - 3].body), 200u);
  EXPECT_EQ(line_count(requests[n - 2].body), 50u);
  // The fields without a value are left out of the body and not written as null.
  EXPECT_EQ(requests[n - 1].body, R"({"message":"Uploading","fraction":0.5})");
  EXPECT_FALSE(cancel->load());
}

TEST(JobMirror, ARemoteJobThatCannotBeCreatedEndsTheMirror) {
  MirrorRegistry m;
  m.refuse_create = true;
  auto [tx, rx] = make_channel<MirrorMessage>();
  std::thread mirror(mirror_hook_job, std::move(rx), m.factory()(std::string(token)), "steam", "Game", "validate",
                     std::make_shared<std::atomic<bool>>(false));
  // The sender is still open here, so the join returns only because the mirror gave up by itself.
  mirror.join();
  EXPECT_FALSE(tx.send(MirrorLog{"dropped"}));
  // Just the failed creation: it is not tried again, and no log or status request follows.
  EXPECT_EQ(m.requests().size(), 1u);
}

struct MirroredJob : SettingsFolder {
  MirrorRegistry m;
  fs::path hook_folder = root / "hooks" / "fake";

  // Runs the job on the calling thread and returns its final record. Without a token in the
  // prepared job there is nothing to mirror with, though the service factory is always given.
  JobRecord run(std::optional<std::string> sign_in_token, std::string_view script) {
    put_script(hook_folder / "exporter.sh", script);
    PreparedHookJob job;
    job.hook.id = "fake";
    job.hook.name = "Fake";
    job.hook.export_command = ExportCommand{.hook_folder = hook_folder, .program = "exporter.sh"};
    job.action = HookAction::Upload;
    job.title = "Space Game";
    job.sign_in_token = std::move(sign_in_token);
    JobRecord record;
    record.id = make_hook_job_id(job.action);
    record.hook = "fake";
    record.stage = job.action;
    // The fixture has set up a settings folder, so the optional holds a value. The work folder is
    // made here because these tests skip the preparation step.
    record.work_dir = *hook_jobs_folder("fake") / record.id;
    fs::create_directories(record.work_dir);
    HookJobServices services{
        .hooks = [] { return HookList(std::make_shared<std::vector<HookEntry>>()); },
        .find_player = [](const HookEntry&, const fs::path&) { return PlayerLookup(PlayerProblem{"none"}); },
        .export_game = [](const ExportOptions&) -> Result<fs::path> { return fail("no builds here"); },
        .mirror_service = m.factory(),
        .sign_in_token = nullptr,
    };
    // Nobody reads rx, but it has to live until the job returns so that the job's messages have an
    // open channel.
    auto [tx, rx] = make_channel<JobMessage>();
    return run_hook_job(job, record, tx, std::make_shared<std::atomic<bool>>(false), services);
  }
};

// The script puts the token into a log line, a progress message and a result, then waits on its
// input. That keeps the job alive until the reply to a status request asks for the cancel, which
// wins over the result that said ok.
TEST_F(MirroredJob, TheServiceCancelsAndTheTokenIsInNoRequestBody) {
  m.cancel_requested = true;
  std::string script = fmt::format(
      "echo 'signed in with {0}'\n"
      "echo '{{\"type\":\"progress\",\"message\":\"using {0}\",\"fraction\":0.25}}'\n"
      "echo '{{\"type\":\"result\",\"ok\":true,\"message\":\"Uploaded with {0}\"}}'\n"
      "read line\n",
      token);
  JobRecord r = run(std::string(token), script);
  EXPECT_EQ(r.status, JobStatus::Cancelled);
  EXPECT_EQ(r.message, "Cancelled.");
  // The mirror ends on its own once its channel has closed.
  auto until = std::chrono::steady_clock::now() + 5s;
  auto last_is_final = [&] {
    auto rs = m.requests();
    return !rs.empty() && rs.back().body.find("\"status\":\"cancelled\"") != std::string::npos;
  };
  while (!last_is_final() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(last_is_final());
  bool logged = false;
  for (const auto& req : m.requests()) {
    EXPECT_EQ(req.body.find(token), std::string::npos) << req.body;
    EXPECT_EQ(req.target.find(token), std::string::npos) << req.target;
    // Finding the masked line shows that it was sent with the token replaced. Without this, a
    // mirror that sent no logs would pass too.
    logged = logged || req.body.find("signed in with ***") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST_F(MirroredJob, WithoutATokenNoRequestIsMade) {
  JobRecord r = run(std::nullopt, "echo hello\n");
  EXPECT_EQ(r.status, JobStatus::Succeeded);
  // Gives a mirror started by mistake the time to make a request before the list is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(m.requests().empty());
}

// The registry refuses the remote job, yet the local one ends as usual. "Done." is the message of
// a job whose script reports no result.
TEST_F(MirroredJob, AMirrorThatCannotStartLeavesTheJobAsItIs) {
  m.refuse_create = true;
  JobRecord r = run(std::string(token), "echo hello\n");
  EXPECT_EQ(r.status, JobStatus::Succeeded);
  EXPECT_EQ(r.message, "Done.");
}

}  // namespace
}  // namespace zub::editor
