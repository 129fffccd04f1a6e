/*
 * Runs the real job thread against small shell scripts that play a Hook's exporter, then checks
 * the messages sent, the final record and the files left in the work folder. A test adjusts the
 * job from job(), writes a script and calls run(), which starts hook_job_thread, drains its
 * channel and joins before handing back an Outcome. The service callbacks use the fixture's
 * registry and export_game on the job thread, so tests change those between runs, not during one.
 * Two further tests drive the line splitter and the output reader without a job.
 */
#include <fcntl.h>
#include <signal.h>

#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "hook_job_test_support.hpp"
#include "zub/editor/hook_host/hook_job.hpp"
#include "zub/editor/hook_host/job_threads.hpp"

namespace zub::editor {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// What one run produced: the messages in order of arrival, the final one included, and the record
// taken from JobFinished. The record stays default-constructed if no JobFinished came.
struct Outcome {
  JobRecord record;
  std::vector<JobMessage> messages;
  // Keeps log events only, so stages, other events and the finish are skipped. Lines from stdout
  // and stderr end up in one list, in the order they reached the channel.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> out;
    for (const JobMessage& m : messages)
      if (const auto* e = std::get_if<hook::Event>(&m))
        if (const auto* l = std::get_if<hook::LogEvent>(e)) out.push_back(l->line);
    return out;
  }
};

struct HookJobRunner : SettingsFolder {
  fs::path hook_folder = root / "hooks" / "fake";
  fs::path project = root / "project";
  // Starts empty. A test that wants a build exported has to add an entry for its target first, and
  // services() hands out this same vector, so entries added later are seen.
  std::shared_ptr<std::vector<HookEntry>> registry = std::make_shared<std::vector<HookEntry>>();
  std::vector<ExportOptions> exports;
  // The default export succeeds and records its options. A test may assign its own function, which
  // must push to exports itself if the calls are to be counted.
  std::function<Result<fs::path>(const ExportOptions&)> export_game = [this](const ExportOptions& o) {
    exports.push_back(o);
    fs::create_directories(o.output_folder);
    return Result<fs::path>(o.output_folder);
  };

  // The callbacks capture this and run on the job thread. The fixture must therefore outlive that
  // thread, which holds because run() joins it before returning.
  HookJobServices services() {
    return HookJobServices{
        .hooks = [this] { return HookList(registry); },
        .find_player = [](const HookEntry&, const fs::path&) { return PlayerLookup(PlayerFound{"/player"}); },
        .export_game = [this](const ExportOptions& o) { return export_game(o); },
        .mirror_service = nullptr,
        .sign_in_token = nullptr,
    };
  }

  // A job with no builds to make and no sign-in token. The Hook folder is only named here, not
  // created, so a test can set up a missing, linked or broken one first.
  PreparedHookJob job(HookAction action = HookAction::Package) {
    PreparedHookJob j;
    j.hook.id = "fake";
    j.hook.name = "Fake";
    j.hook.export_command = ExportCommand{.hook_folder = hook_folder, .program = "exporter.sh"};
    j.action = action;
    j.project_folder = project;
    j.title = "Space Game";
    j.version = "1.2.0";
    j.editor_folder = root / "editor";
    j.buildable = {"linux"};
    return j;
  }

  // Builds the starting record that the job thread receives, together with its work folder. The
  // final record is later read from a file beside that folder, named after the same id with .json
  // added.
  JobRecord first_record(HookAction action) {
    JobRecord r;
    r.id = make_hook_job_id(action);
    r.hook = "fake";
    r.stage = action;
    r.project = "Space Game";
    r.started_at = 1;
    r.work_dir = *hook_jobs_folder("fake") / r.id;
    fs::create_directories(r.work_dir);
    return r;
  }

  // The job run on its own thread to its Finished message.
  Outcome run(const PreparedHookJob& j, const CancelFlag& cancel = std::make_shared<std::atomic<bool>>(false),
              std::function<void(const JobMessage&)> on_message = nullptr) {
    JobRecord record = first_record(j.action);
    auto [tx, rx] = make_channel<JobMessage>();
    // The sender is moved into the thread, so none stays on this side that could keep the channel
    // open once the job is over. The loop below runs until recv yields nothing.
    std::thread t(hook_job_thread, j, record, std::move(tx), cancel, services());
    Outcome out;
    while (auto m = rx.recv()) {
      // Called on the test's own thread before the message is stored, which lets a test react
      // while the job is still running, for example by setting the cancel flag.
      if (on_message) on_message(*m);
      // The record has to be copied out before the next line moves the message away.
      if (auto* f = std::get_if<JobFinished>(&*m)) out.record = f->record;
      out.messages.push_back(std::move(*m));
    }
    // After the join, what the job thread wrote to exports can be read without a lock.
    t.join();
    return out;
  }

  // Replaces any earlier exporter.sh, so one test can run several scripts in turn. Each run gets
  // its own record and work folder.
  Outcome run_script(std::string_view body, HookAction action = HookAction::Package) {
    put_script(hook_folder / "exporter.sh", body);
    return run(job(action));
  }
};

// A result event on stdout decides the status against the exit code in both directions: ok with
// exit 1 succeeds, not ok with exit 0 fails. Without one, exit code 0 succeeds and another code
// fails. A need event with exit 0 also succeeds, but with its own message. Death by a signal is
// reported as 128 plus its number, so SIGSEGV (11) gives 139. The last row prints its result on
// stderr, where it doesn't count, so exit code 2 decides.
TEST_F(HookJobRunner, EndStatusTable) {
  struct Case {
    const char* script;
    JobStatus status;
    const char* message;
  } cases[] = {
      {"echo hello\necho world\n", JobStatus::Succeeded, "Done."},
      {R"(echo '{"type":"need","need":"sign-in","message":"Sign in to Steam"}')", JobStatus::Succeeded,
       "Waiting for you."},
      {"echo '{\"type\":\"result\",\"ok\":true,\"message\":\"Uploaded build 7.\"}'\nexit 1\n", JobStatus::Succeeded,
       "Uploaded build 7."},
      {"echo '{\"type\":\"result\",\"ok\":false,\"message\":\"Steam said no.\"}'\nexit 0\n", JobStatus::Failed,
       "Steam said no."},
      {"exit 3\n", JobStatus::Failed, "The Hook stopped unexpectedly (exit code: 3)."},
      {"kill -SEGV $$\n", JobStatus::Failed, "The Hook stopped unexpectedly (exit code: 139)."},
      {"echo '{\"type\":\"result\",\"ok\":true,\"message\":\"m\"}' >&2\nexit 2\n", JobStatus::Failed,
       "The Hook stopped unexpectedly (exit code: 2)."},
  };
  for (const Case& c : cases) {
    Outcome o = run_script(c.script);
    EXPECT_EQ(o.record.status, c.status) << c.script;
    EXPECT_EQ(o.record.message, c.message) << c.script;
    EXPECT_TRUE(o.record.finished_at) << c.script;
    ASSERT_TRUE(std::holds_alternative<JobFinished>(o.messages.back()));
    // The job thread stored the same final record.
    auto stored = read_job_record_file(*hook_jobs_folder("fake") / (o.record.id + ".json"));
    // This fails both when the file can't be read and when a field differs from the record sent
    // over the channel.
    EXPECT_EQ(stored, o.record) << c.script;
  }
  Outcome plain = run_script("echo hello\necho world\n");
  EXPECT_EQ(plain.log_lines(), (std::vector<std::string>{"hello", "world"}));
  EXPECT_EQ(slurp(plain.record.work_dir / "log.txt"), "hello\nworld\n");
  Outcome need = run_script(R"(echo '{"type":"need","need":"sign-in","message":"Sign in to Steam"}')");
  EXPECT_EQ(need.record.need, (JobNeed{hook::NeedKind::SignIn, "Sign in to Steam", std::nullopt}));
  // A line understood as a need event goes into the record and leaves no trace in the log file.
  EXPECT_EQ(slurp(need.record.work_dir / "log.txt"), "");
}

// The iterator's own descriptor is counted too. It adds the same amount to each call, so two
// counts can be compared, but a single one isn't exact.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(HookJobRunner, AJobLeavesNoPipeOpen) {
  // The first run comes before the count so that anything opened once and kept for the whole
  // process is in both numbers.
  run_script("echo warm\n");
  std::size_t before = open_descriptors();
  // Writes to both streams, so a leak of either pipe would show, and three rounds make it larger.
  for (int i = 0; i < 3; ++i) run_script("echo one\necho two >&2\n");
  EXPECT_EQ(open_descriptors(), before);
}

// A job's exporter reached through a linked folder of the Hook is never started,
// whatever action the job runs: the program is opened with no link followed on the
// way, one inside the Hook included, and started by that descriptor.
TEST_F(HookJobRunner, AnExporterOutsideTheFolderThroughALinkNeverStarts) {
  // Leaves a file behind if it is ever run, which is how the test tells a program that never
  // started from one that started and then failed.
  put_script(root / "outside" / "exporter.sh", "touch '" + (root / "ran").string() + "'\n");
  fs::create_directories(hook_folder);
  put_script(hook_folder / "inside" / "exporter.sh", "exit 0\n");
  struct Row {
    std::string link, to, program, why;
  };
  const std::string linked = " is a symbolic link; a program is only started from real folders";
  // Each row would reach a real script if links were followed. "top" points at /, so the absolute
  // path of the outside script can be appended to it. "up/../exporter.sh" would go through
  // outside/deep and back up to outside/exporter.sh, although as plain text it seems to stay in
  // the Hook folder; it is refused for its path, not for the link. "near" stays inside the Hook
  // and is refused all the same.
  const Row rows[] = {
      {"bin", (root / "outside").string(), "bin/exporter.sh", (hook_folder / "bin").string() + linked},
      {"top", "/", "top" + (root / "outside" / "exporter.sh").string(), (hook_folder / "top").string() + linked},
      {"up", (root / "outside" / "deep").string(), "up/../exporter.sh", " is not a path inside "},
      {"near", "inside", "near/exporter.sh", (hook_folder / "near").string() + linked},
  };
  // The target of "up" has to exist, or that path would fail merely because a folder is missing.
  fs::create_directories(root / "outside" / "deep");
  for (const Row& row : rows) {
    fs::create_symlink(row.to, hook_folder / row.link);
    for (HookAction action : {HookAction::Validate, HookAction::Package}) {
      PreparedHookJob j = job(action);
      j.hook.export_command->program = row.program;
      Outcome o = run(j);
      EXPECT_EQ(o.record.message, "The Hook couldn't start.") << row.program;
      EXPECT_NE(o.record.details.find(row.why), std::string::npos) << row.program << ": " << o.record.details;
    }
    EXPECT_FALSE(fs::exists(root / "ran")) << row.program;
  }
}

// One path goes through a series of broken states, each undone before the next, so the order of
// the steps matters.
TEST_F(HookJobRunner, HookFolderAndExporterChecks) {
  put_script(root / "real" / "exporter.sh", "exit 0\n");
  fs::create_directories(hook_folder.parent_path());
  // The linked folder holds a working exporter, so the link itself is the only reason for the
  // refusal.
  fs::create_symlink(root / "real", hook_folder);
  Outcome linked = run(job());
  EXPECT_EQ(linked.record.status, JobStatus::Failed);
  EXPECT_EQ(linked.record.message, "The Hook couldn't start.");
  EXPECT_EQ(linked.record.details, "the Hook folder is not trusted");

  // Removes the link and not its target: real/exporter.sh is needed again further down as the
  // target of a linked exporter.
  fs::remove(hook_folder);
  fs::create_directories(hook_folder);
  Outcome missing = run(job());
  EXPECT_EQ(missing.record.message, "The Hook couldn't start.");
  EXPECT_EQ(missing.record.details, "exporter.sh is missing: No such file or directory");

  fs::create_directories(hook_folder / "exporter.sh");
  EXPECT_EQ(run(job()).record.details, "the Hook's exporter is not a regular file");
  fs::remove(hook_folder / "exporter.sh");
  fs::create_symlink(root / "real" / "exporter.sh", hook_folder / "exporter.sh");
  EXPECT_EQ(run(job()).record.details, "the Hook's exporter is not a regular file");

  fs::remove_all(hook_folder);
  Outcome gone = run(job());
  EXPECT_TRUE(gone.record.details.starts_with("reading the Hook folder: ")) << gone.record.details;

  fs::create_directories(hook_folder);
  // A regular file gets past the file type check, so this failure comes from the attempt to start
  // it, as the "starting" prefix shows.
  put(hook_folder / "exporter.sh", "not executable");
  Outcome cannot = run(job());
  EXPECT_EQ(cannot.record.message, "The Hook couldn't start.");
  EXPECT_TRUE(cannot.record.details.starts_with("starting exporter.sh: ")) << cannot.record.details;
}

// The exporter gets exactly three arguments: the action's name, --request and the path of
// request.json. It runs in the work folder and inherits the editor's environment, except that
// ZUB_QUIB_TOKEN is taken out.
TEST_F(HookJobRunner, CommandLineWorkingFolderAndEnvironment) {
  env.set("ZUB_QUIB_TOKEN", "quib-secret-token");
  env.set("ZUB_HOOK_TEST_KEPT", "kept");
  Outcome o = run_script(
      "echo \"$1|$2|$3|$#\" > out/args.txt\npwd > out/pwd.txt\nenv > out/env.txt\n", HookAction::SignIn);
  ASSERT_EQ(o.record.status, JobStatus::Succeeded) << o.record.details;
  fs::path w = o.record.work_dir;
  EXPECT_EQ(slurp(w / "out" / "args.txt"), "sign-in|--request|" + (w / "request.json").string() + "|3\n");
  EXPECT_EQ(slurp(w / "out" / "pwd.txt"), fs::canonical(w).string() + "\n");
  // From here on this string hides the fixture's env, so variables can only be set above this
  // line.
  std::string env = slurp(w / "out" / "env.txt");
  EXPECT_EQ(env.find("ZUB_QUIB_TOKEN"), std::string::npos);
  EXPECT_NE(env.find("ZUB_HOOK_TEST_KEPT=kept"), std::string::npos);
}

// The job's own token must vanish wherever it turns up: in plain lines on either stream and in the
// fields of several event types. "Password: hunter22" covers the other case, a value the job was
// never told about, which is masked because of the label before it.
TEST_F(HookJobRunner, SecretsAreMaskedEverywhere) {
  PreparedHookJob j = job();
  j.sign_in_token = "tok-3f9a81c2";
  put_script(hook_folder / "exporter.sh",
             "echo 'Password: hunter22'\n"
             "echo 'signed in as tok-3f9a81c2 today' >&2\n"
             "echo '{\"type\":\"log\",\"line\":\"secret=tok-3f9a81c2\"}'\n"
             "echo '{\"type\":\"check\",\"id\":\"c\",\"section\":\"s\",\"label\":\"tok-3f9a81c2\",\"status\":\"ready\"}'\n"
             "echo '{\"type\":\"progress\",\"message\":\"using tok-3f9a81c2\"}'\n"
             "echo '{\"type\":\"artifact\",\"label\":\"a\",\"path\":\"/out/tok-3f9a81c2.zip\"}'\n"
             "echo '{\"type\":\"result\",\"ok\":true,\"message\":\"Done with tok-3f9a81c2\",\"details\":\"tok-3f9a81c2\"}'\n");
  Outcome o = run(j);
  ASSERT_EQ(o.record.status, JobStatus::Succeeded) << o.record.details;
  std::string log = slurp(o.record.work_dir / "log.txt");
  EXPECT_NE(log.find("Password: ***\n"), std::string::npos) << log;
  EXPECT_NE(log.find("signed in as *** today\n"), std::string::npos) << log;
  EXPECT_NE(log.find("secret= ***\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("hunter22"), std::string::npos);
  std::string stored = slurp(*hook_jobs_folder("fake") / (o.record.id + ".json"));
  for (const std::string& text : {log, stored}) EXPECT_EQ(text.find("tok-3f9a81c2"), std::string::npos) << text;
  EXPECT_EQ(o.record.message, "Done with ***");
  for (const JobMessage& m : o.messages) {
    if (const auto* e = std::get_if<hook::Event>(&m)) {
      // mask_event changes its argument, so it works on a copy. If masking again alters nothing,
      // the message was already masked when it was sent.
      hook::Event copy = *e;
      hook::mask_event(copy, std::vector<std::string>{"tok-3f9a81c2"});
      EXPECT_EQ(copy, *e);  // nothing left to mask
    }
  }
}

// The two streams are cut by different rules. On stdout, blanks at the end of a line and a
// carriage return at the end of the stream are dropped, while leading blanks and empty lines stay.
// On stderr a carriage return goes only together with its line feed, so the unfinished "end\r"
// keeps it.
TEST_F(HookJobRunner, OutputStreamsAreCutIntoLines) {
  Outcome o = run_script("printf 'a\\r\\nb\\n\\n  c  \\n'\nprintf 'tail\\r'\n");
  EXPECT_EQ(o.log_lines(), (std::vector<std::string>{"a", "b", "", "  c", "tail"}));
  Outcome err = run_script("printf 'x\\r\\n\\nend\\r' >&2\n");
  EXPECT_EQ(err.log_lines(), (std::vector<std::string>{"x", "", "end\r"}));
}

TEST_F(HookJobRunner, TextThatIsNotUtf8StopsOnlyItsStream) {
  // Byte 377 (octal) can't occur in UTF-8, so reading of stderr ends there and e2 is lost. The
  // pause lets that happen before stdout writes, so o2 shows that the other stream is still being
  // read.
  Outcome o = run_script("printf 'e1\\n\\377\\ne2\\n' >&2\nsleep 0.2\necho o1\necho o2\n");
  auto lines = o.log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "e1"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "e2"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "o2"), lines.end());
}

TEST_F(HookJobRunner, ALineWithoutLineFeedsArrivesInPiecesOfOneMebibyte) {
  // 2621440 bytes are two and a half mebibytes: two full pieces of 1048576 and a rest of 524288,
  // which the line feed ends. The three octal bytes after it are one euro sign with no line feed,
  // delivered when the stream closes.
  Outcome o = run_script("head -c 2621440 /dev/zero | tr '\\0' 'a'\nprintf '\\n\\342\\202\\254'\n");
  auto lines = o.log_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].size(), max_exporter_line_bytes);
  EXPECT_EQ(lines[1].size(), max_exporter_line_bytes);
  EXPECT_EQ(lines[2].size(), 524288u);
  EXPECT_EQ(lines[3], "\u20ac");
}

TEST(ExporterLineSplitter, PiecesNeverSplitACharacter) {
  ExporterLineSplitter s;
  std::vector<std::string> lines;
  // Leaves room for one more byte in the piece, while the euro sign takes three. A cut at the
  // limit would split it, so the first piece ends one byte short and both signs move to the next.
  std::string bytes(max_exporter_line_bytes - 1, 'a');
  bytes += "\u20ac\u20ac\n";
  s.feed(bytes, [&](std::string l) {
    lines.push_back(std::move(l));
    return true;
  });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(max_exporter_line_bytes - 1, 'a'));
  EXPECT_EQ(lines[1], "\u20ac\u20ac");
  // The line feed already ended the last line, so nothing is left to hand over.
  EXPECT_FALSE(s.finish());
}

TEST_F(HookJobRunner, BuildsAreMadeInOrderAndAFailedBuildStopsTheJob) {
  registry->push_back(HookEntry{.id = "linux", .name = "Linux"});
  registry->push_back(HookEntry{.id = "mac", .name = "macOS"});
  registry->push_back(HookEntry{.id = "windows", .name = "Windows"});
  put_script(hook_folder / "exporter.sh", "exit 0\n");
  PreparedHookJob j = job();
  // "nothing" matches no registry entry and is skipped without failing the job. "macos" is built
  // by the entry whose id is "mac", yet the output folder and the key in the record's builds keep
  // the name "macos".
  j.builds_to_make = {"linux", "nothing", "macos"};
  Outcome o = run(j);
  ASSERT_EQ(o.record.status, JobStatus::Succeeded) << o.record.details;
  ASSERT_EQ(exports.size(), 2u);
  EXPECT_EQ(exports[0].target.id, "linux");
  EXPECT_EQ(exports[1].target.id, "mac");
  EXPECT_EQ(exports[1].output_folder, o.record.work_dir / "builds" / "macos");
  EXPECT_EQ(exports[0].protection, ProtectionLevel::Standard);
  EXPECT_EQ(o.record.builds, (BuildMap{{"linux", o.record.work_dir / "builds" / "linux"},
                                       {"macos", o.record.work_dir / "builds" / "macos"}}));
  ASSERT_TRUE(std::holds_alternative<JobStage>(o.messages[0]));
  EXPECT_EQ(std::get<JobStage>(o.messages[0]).text, "Building your game for Linux\u2026");

  exports.clear();
  export_game = [this](const ExportOptions& opt) -> Result<fs::path> {
    exports.push_back(opt);
    if (opt.target.id == "mac") return std::unexpected(Error("copying /x", Error("disk full")));
    return opt.output_folder;
  };
  j.builds_to_make = {"linux", "macos", "windows"};
  Outcome failed = run(j);
  // Linux and the failing macOS build make two calls, so Windows was not tried after the failure.
  EXPECT_EQ(exports.size(), 2u);
  EXPECT_EQ(failed.record.status, JobStatus::Failed);
  EXPECT_EQ(failed.record.message, "Zub couldn't build macOS.");
  EXPECT_EQ(failed.record.details, "copying /x: disk full");
  // Builds come before the request and the log are written, so a job that fails here has neither
  // file.
  EXPECT_FALSE(fs::exists(failed.record.work_dir / "request.json"));
  EXPECT_FALSE(fs::exists(failed.record.work_dir / "log.txt"));
}

// The earlier paths are passed on as they are: /earlier/linux need not exist, and no registry
// entry is needed because nothing is exported. The note about reuse is sent as a log event but
// isn't written to log.txt, which holds only the exporter's output.
TEST_F(HookJobRunner, ReusedBuildsGoToTheExporterUnchanged) {
  put_script(hook_folder / "exporter.sh", "echo built\n");
  PreparedHookJob j = job(HookAction::Preview);
  j.builds_to_make = {"linux"};
  j.reuse_builds = true;
  j.previous_builds = {{"linux", "/earlier/linux"}};
  Outcome o = run(j);
  EXPECT_TRUE(exports.empty());
  EXPECT_EQ(o.log_lines().front(), "Reusing the builds from your last package (same settings).");
  EXPECT_EQ(slurp(o.record.work_dir / "log.txt"), "built\n");
  EXPECT_EQ(o.record.builds, j.previous_builds);
  std::string request = slurp(o.record.work_dir / "request.json");
  EXPECT_NE(request.find("\"linux\": \"/earlier/linux\""), std::string::npos) << request;

  // With no builds asked for, reuse_builds and previous_builds have no effect: the note isn't sent
  // and the record's builds stay empty.
  j.builds_to_make.clear();
  Outcome nothing = run(j);
  EXPECT_EQ(nothing.log_lines(), (std::vector<std::string>{"built"}));
  EXPECT_TRUE(nothing.record.builds.empty());
}

TEST_F(HookJobRunner, RequestFileHasItsFourteenKeysInOrder) {
  put_script(hook_folder / "exporter.sh", "exit 0\n");
  PreparedHookJob j = job(HookAction::Upload);
  j.authorized = true;
  j.settings = toml::parse("app.id = '480'");
  Outcome o = run(j);
  std::string text = slurp(o.record.work_dir / "request.json");
  std::vector<std::string> keys;
  // Exactly two spaces of indentation pick out the top-level keys. Nested ones, such as those
  // under settings and builds, are indented further and don't match.
  std::regex key_line(R"re(^  "([a-z_]+)": )re");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, key_line)) keys.push_back(m[1]);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"protocol", "project", "title", "version", "zub_version", "build_id",
                                            "zub_dir", "settings", "builds", "buildable", "work_dir", "out",
                                            "user_dir", "authorized"}));
  EXPECT_TRUE(text.ends_with("\"authorized\": true\n}"));
  EXPECT_NE(text.find("\"protocol\": 1,"), std::string::npos);
  EXPECT_NE(text.find("\"zub_version\": \"0.1.5\","), std::string::npos);
  EXPECT_NE(text.find("\"user_dir\": \"" + (settings / "hook-data" / "fake").string() + "\""), std::string::npos);
  EXPECT_TRUE(fs::is_directory(settings / "hook-data" / "fake"));
  EXPECT_TRUE(fs::is_directory(o.record.work_dir / "out"));
  EXPECT_NE(text.find("\"id\": \"480\""), std::string::npos);

  // The job still has authorized set, but the request for a Package says false: the flag passed in
  // is not enough without an action such as Upload.
  j.action = HookAction::Package;
  Outcome package = run(j);
  EXPECT_TRUE(slurp(package.record.work_dir / "request.json").ends_with("\"authorized\": false\n}"));
}

// An exception that escaped from the job thread would end the whole process. It has to become a
// failed record instead, with its text as the details, both sent as the last message and stored on
// disk.
TEST_F(HookJobRunner, AFailureInsideTheRunnerStillEndsWithAFinishedRecord) {
  registry->push_back(HookEntry{.id = "linux", .name = "Linux"});
  export_game = [](const ExportOptions&) -> Result<fs::path> { throw std::runtime_error("the export blew up"); };
  PreparedHookJob j = job();
  j.builds_to_make = {"linux"};
  Outcome o = run(j);
  ASSERT_TRUE(std::holds_alternative<JobFinished>(o.messages.back()));
  EXPECT_EQ(o.record.status, JobStatus::Failed);
  EXPECT_EQ(o.record.details, "the export blew up");
  EXPECT_TRUE(o.record.finished_at);
  auto stored = read_job_record_file(*hook_jobs_folder("fake") / (o.record.id + ".json"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, JobStatus::Failed);
}

// The flag is set before the thread starts. No exporter was written either, so Cancelled shows
// that the flag was looked at before anything was built or started.
TEST_F(HookJobRunner, CancelBeforeABuild) {
  registry->push_back(HookEntry{.id = "linux", .name = "Linux"});
  PreparedHookJob j = job();
  j.builds_to_make = {"linux"};
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  Outcome o = run(j, cancel);
  EXPECT_EQ(o.record.status, JobStatus::Cancelled);
  EXPECT_EQ(o.record.message, "Cancelled.");
  EXPECT_TRUE(exports.empty());
}

// Signal 0 delivers nothing and only checks that the process can be signalled. A process that has
// ended but hasn't been reaped by its parent still counts as alive.
bool pid_alive(int pid) { return ::kill(pid, 0) == 0; }

// One exporter ends by itself once its input closes; the other ignores it and
// keeps a child of its own: both of them are gone after the grace time.
TEST_F(HookJobRunner, CancelClosesTheInputAndEndsAnExporterThatIgnoresIt) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // The flag is captured by reference, so a handler made after cancel is replaced below sets the
  // new flag. The line is copied because the parameter is gone by the time the handler runs; the
  // text it views is a literal and lasts.
  auto cancel_on = [&](std::string_view line) {
    return [&, line](const JobMessage& m) {
      if (const auto* e = std::get_if<hook::Event>(&m))
        if (const auto* l = std::get_if<hook::LogEvent>(e); l && l->line == line) cancel->store(true);
    };
  };
  put_script(hook_folder / "exporter.sh", "echo waiting\nread line\necho ended-by-itself > out/polite.txt\nexit 0\n");
  auto begin = std::chrono::steady_clock::now();
  Outcome polite = run(job(), cancel, cancel_on("waiting"));
  // Ending this quickly shows that the exporter left when its input closed and that the job didn't
  // sit out the grace time.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
  EXPECT_EQ(polite.record.status, JobStatus::Cancelled);
  EXPECT_EQ(polite.record.message, "Cancelled.");
  EXPECT_TRUE(fs::exists(polite.record.work_dir / "out" / "polite.txt"));

  // The old flag stays true, and reusing it would cancel the second job before its exporter
  // starts.
  cancel = std::make_shared<std::atomic<bool>>(false);
  // Both pid files are written before "started" is printed, so they exist by the time the cancel
  // is triggered.
  put_script(hook_folder / "exporter.sh",
             "sleep 60 &\necho $! > out/child.pid\necho $$ > out/self.pid\necho started\n"
             "while true; do sleep 0.1; done\n");
  begin = std::chrono::steady_clock::now();
  Outcome stubborn = run(job(), cancel, cancel_on("started"));
  auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_GT(took, 5s);
  EXPECT_LT(took, 9s);
  EXPECT_EQ(stubborn.record.status, JobStatus::Cancelled);
  EXPECT_EQ(stubborn.record.message, "Cancelled.");
  int child = std::stoi(slurp(stubborn.record.work_dir / "out" / "child.pid"));
  int self = std::stoi(slurp(stubborn.record.work_dir / "out" / "self.pid"));
  // A killed child can linger until its new parent reaps it, and pid_alive still sees it
  // meanwhile. Hence the short polling instead of a single check.
  auto until = std::chrono::steady_clock::now() + 2s;
  while ((pid_alive(child) || pid_alive(self)) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(pid_alive(child));
  EXPECT_FALSE(pid_alive(self));
}

}  // namespace
}  // namespace zub::editor

namespace zub::editor {
namespace {

// A runner that has stopped listening only loses lines: the reader drains the pipe,
// so the exporter never blocks on it, and closes its end when the stream ends.
TEST(ExporterOutputReader, KeepsReadingAfterTheRunnerLetGo) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto [tx, rx] = make_channel<ExporterLine>();
  // Drops the receiving end before the reader starts, so none of its lines can be delivered.
  rx.reset();
  std::thread reader(read_exporter_output, std::move(tx), fds[0], std::uint8_t{1});
  std::string block(1 << 16, 'x');
  block.back() = '\n';
  // 64 blocks of 65536 bytes make 4 MiB, far more than a pipe normally buffers. If the reader
  // stopped early, these writes would block or fail.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(::write(fds[1], block.data(), block.size()), ssize_t(block.size()));
  ::close(fds[1]);
  // The reader only ends at the end of the stream, so the write end must be closed before this
  // join or it would wait forever.
  reader.join();
  // The reader owns the read end, so the test must not close it. The check relies on no other
  // descriptor being opened after the close, since the number could be given out again.
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);  // closed by the reader
}

}  // namespace
}  // namespace zub::editor
