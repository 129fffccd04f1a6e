/*
 * Checks how a job is kept: its JSON text, the strict reader for it, the files in the hook's jobs
 * folder and the events that change a record while it runs. save_job_record writes a record and
 * load_job_history reads the folder back, which also repairs records left unfinished and prunes to
 * the 30 newest. Since loading deletes files, several tests plant records or files that must
 * survive it. The fixture points the settings folder at a temporary one, so saving and loading
 * meet only through the disk.
 */
#include "zub/editor/hook_host/job_record.hpp"

#include <gtest/gtest.h>

#include "hook_job_test_support.hpp"

namespace zub::editor {
namespace {

using namespace testing;

// A finished package job. The work folder follows from the id, and it stays empty when there is no
// settings folder. Tests that need an order pass an id and a start time that agree.
JobRecord sample(std::string id = "1700000000-000000001-42-0-package", std::uint64_t started = 1700000000) {
  JobRecord r;
  r.id = std::move(id);
  r.hook = "steam";
  r.stage = HookAction::Package;
  r.project = "Space Game";
  r.started_at = started;
  r.status = JobStatus::Succeeded;
  r.message = "Done.";
  if (auto folder = hook_jobs_folder("steam")) r.work_dir = *folder / r.id;
  return r;
}

// Just the eight keys a record must have. The cases below take one away, change one or add to it.
constexpr std::string_view minimal =
    R"({"id":"a","hook":"h","stage":"validate","project":"p","started_at":5,"status":"running","message":"","work_dir":"/w"})";

// Changes the first match only. The text has to be there: a misspelt one makes replace throw, so a
// case cannot silently test the unchanged record.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string s(text);
  s.replace(s.find(from), from.size(), to);
  return s;
}

TEST(JobRecordText, SeventeenKeysInOrderPrettyWithoutFinalLineFeed) {
  JobRecord r = sample();
  r.work_dir = "/settings/hook-jobs/steam/x";
  r.need = JobNeed{hook::NeedKind::SignIn, "Sign in to Steam", std::nullopt};
  r.checks.push_back({"depot", "Steam", "Depot", hook::CheckStatus::NeedsAttention, "d", hook::Fulfilment::OfficialApi,
                      std::nullopt, "https://x"});
  r.artifacts.push_back({"Depot", "/out/depot.vdf"});
  // Given with windows first but written with linux first, since the map sorts its keys. The text
  // therefore does not depend on the order in which builds were made.
  r.builds = {{"windows", "/b/windows"}, {"linux", "/b/linux"}};
  auto text = job_record_text(r);
  ASSERT_TRUE(text) << text.error().chain();
  EXPECT_EQ(*text, R"({
  "id": "1700000000-000000001-42-0-package",
  "hook": "steam",
  "stage": "package",
  "project": "Space Game",
  "started_at": 1700000000,
  "finished_at": null,
  "status": "succeeded",
  "message": "Done.",
  "details": "",
  "platform_build": null,
  "url": null,
  "checks": [
    {
      "id": "depot",
      "section": "Steam",
      "label": "Depot",
      "status": "needs-attention",
      "detail": "d",
      "fulfilment": "official-api",
      "field": null,
      "url": "https://x"
    }
  ],
  "artifacts": [
    [
      "Depot",
      "/out/depot.vdf"
    ]
  ],
  "builds": {
    "linux": "/b/linux",
    "windows": "/b/windows"
  },
  "settings_hash": "",
  "work_dir": "/settings/hook-jobs/steam/x",
  "need": [
    "sign-in",
    "Sign in to Steam",
    null
  ]
})");
  // Reading the text must give back an equal record, which covers the compact forms as well:
  // artifacts as pairs and the need as a list of three.
  auto back = read_job_record(*text);
  ASSERT_TRUE(back) << back.error().chain();
  EXPECT_EQ(*back, r);

  // Empty lists and maps stay on one line, and a need that is not there is written as null, so the
  // keys are the same in every record.
  r.need.reset();
  r.checks.clear();
  r.artifacts.clear();
  r.builds.clear();
  text = job_record_text(r);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("  \"checks\": [],\n  \"artifacts\": [],\n  \"builds\": {},\n"), std::string::npos);
  EXPECT_TRUE(text->ends_with("\"need\": null\n}"));
}

TEST(JobRecordText, PathThatIsNotUtf8CannotBeWritten) {
  JobRecord r = sample();
  // The byte FF occurs in no UTF-8 text. The record is refused as a whole, because a path with a
  // replacement character would name another folder.
  r.work_dir = fs::path("/w/\xFF");
  auto text = job_record_text(r);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().chain(), "path contains invalid UTF-8 characters");
}

TEST(ReadJobRecord, Table) {
  // Names of stages and states match by exact case, alone or as an object with one key and null.
  // Whole numbers from 0 to 18446744073709551615, the largest of 64 bits, are read; 5.5 and 5e0
  // are not. An unknown key is skipped but a known one may not come twice. The list form needs all
  // 17 values, and a need always has three. R"(5)" is a raw string holding just the digit 5.
  struct Case {
    std::string text;
    bool readable;
  } cases[] = {
      {std::string(minimal), true},
      {replaced(minimal, R"("id":"a",)", ""), false},
      {replaced(minimal, R"(,"work_dir":"/w")", ""), false},
      {replaced(minimal, R"("message":"",)", ""), false},
      {replaced(minimal, R"("running")", R"("Running")"), false},
      {replaced(minimal, R"("running")", R"({"running":null})"), true},
      {replaced(minimal, R"("running")", R"({"running":{}})"), false},
      {replaced(minimal, R"("validate")", R"({"sign-in":null})"), true},
      {replaced(minimal, R"("validate")", R"("build")"), false},
      {replaced(minimal, R"(5)", "-5"), false},
      {replaced(minimal, R"(5)", "5.5"), false},
      {replaced(minimal, R"(5)", "5e0"), false},
      {replaced(minimal, R"(5)", "18446744073709551615"), true},
      {replaced(minimal, R"("id":"a")", R"("id":"a","id":"b")"), false},
      {replaced(minimal, R"("id":"a")", R"("id":"a","later":{"x":[1,2,{"y":null}]})"), true},
      {std::string(minimal) + " \t\r\n", true},
      {std::string(minimal) + " x", false},
      {std::string(minimal) + "{}", false},
      {replaced(minimal, R"("work_dir":"/w")", R"("work_dir":"/w","need":["tool","Install it",null])"), true},
      {replaced(minimal, R"("work_dir":"/w")", R"("work_dir":"/w","need":["tool","Install it"])"), false},
      {replaced(minimal, R"("work_dir":"/w")", R"("work_dir":"/w","need":["tool","m",null,1])"), false},
      {replaced(minimal, R"("work_dir":"/w")", R"("work_dir":"/w","artifacts":[["a","/p"]])"), true},
      {replaced(minimal, R"("work_dir":"/w")", R"("work_dir":"/w","artifacts":[["a"]])"), false},
      {replaced(minimal, R"("work_dir":"/w")",
                R"("work_dir":"/w","checks":[{"id":"c","section":"s","label":"l","status":"ready","detail":"","fulfilment":"local"}])"),
       true},
      {replaced(minimal, R"("work_dir":"/w")",
                R"("work_dir":"/w","checks":[{"id":"c","section":"s","label":"l","status":"ready","fulfilment":"local"}])"),
       false},
      {R"(["a","h","validate","p",5,null,"running","","",null,null,[],[],{},"","/w",null])", true},
      {R"(["a","h","validate","p",5,null,"running","","",null,null,[],[],{},"","/w"])", false},
      {R"(["a","h","validate","p",5,null,"running","","",null,null,[],[],{},"","/w",null,1])", false},
      {"[]", false},
      {"3", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_job_record(c.text).has_value(), c.readable) << c.text;
}

TEST(ReadJobRecord, DefaultsAndRepeatedBuildKeys) {
  // Within builds a repeated key is allowed and the last one wins, unlike a repeated key of the
  // record itself. The key url2 is unknown, so its number does no harm.
  auto r = read_job_record(replaced(minimal, R"("work_dir":"/w")",
                                    R"("work_dir":"/w","builds":{"linux":"/a","linux":"/b"},"url":"u","url2":1)"));
  ASSERT_TRUE(r) << r.error().chain();
  // Keys that are left out read as empty or without a value, so a record holding only the required
  // keys still loads.
  EXPECT_EQ(r->details, "");
  EXPECT_EQ(r->settings_hash, "");
  EXPECT_FALSE(r->finished_at);
  EXPECT_FALSE(r->platform_build);
  EXPECT_FALSE(r->need);
  EXPECT_TRUE(r->checks.empty());
  EXPECT_TRUE(r->artifacts.empty());
  EXPECT_EQ(r->url, "u");
  EXPECT_EQ(r->builds, (std::map<std::string, fs::path>{{"linux", "/b"}}));
  EXPECT_EQ(r->status, JobStatus::Running);
  EXPECT_EQ(r->stage, HookAction::Validate);
}

TEST(SafeJobIds, OnlyDigitsLowerCaseLettersAndHyphens) {
  EXPECT_TRUE(is_safe_job_id("1700000000-000000001-42-0-sign-in"));
  // Ids become file and folder names, so nothing that could step out of the folder may pass. Dots
  // are refused even where they would be harmless, as in x.json.
  for (std::string_view bad : {"", "..", "a/b", "A", "x.json", "a b", "../../etc", "a\\b"})
    EXPECT_FALSE(is_safe_job_id(bad)) << bad;
}

using JobHistory = SettingsFolder;

TEST_F(JobHistory, SaveWritesThroughThePartialFileIntoTheHooksFolder) {
  JobRecord r = sample();
  save_job_record(r);
  fs::path folder = settings / "hook-jobs" / "steam";
  EXPECT_EQ(hook_jobs_folder("steam"), folder);
  EXPECT_EQ(hook_data_folder("steam"), settings / "hook-data" / "steam");
  EXPECT_TRUE(fs::is_regular_file(folder / (r.id + ".json")));
  // The partial file is renamed into place, so a reader finds either the whole record or none.
  EXPECT_FALSE(fs::exists(folder / ("." + r.id + ".json.partial")));
  EXPECT_EQ(read_job_record_file(folder / (r.id + ".json")), r);
  EXPECT_EQ(slurp(folder / (r.id + ".json")).back(), '}');
}

TEST_F(JobHistory, ThirtyOneRecordsLoadAsThirtyAndTheOldestIsGone) {
  fs::path folder = settings / "hook-jobs" / "steam";
  // Start times run from 1000 to 1030. With 30 kept, exactly the job of 1000 has to go.
  for (int i = 0; i < 31; ++i) {
    JobRecord r = sample(fmt::format("{}-000000000-1-{}-package", 1000 + i, i), 1000 + static_cast<std::uint64_t>(i));
    save_job_record(r);
    // Gives each job a work folder with something in it, so that pruning has to remove a folder
    // that is not empty.
    put(r.work_dir / "log.txt", "log");
  }
  auto history = load_job_history("steam", std::nullopt);
  ASSERT_EQ(history.size(), 30u);
  EXPECT_EQ(history.front().started_at, 1030u);
  EXPECT_EQ(history.back().started_at, 1001u);
  // The record and its work folder go together; the folder would otherwise stay behind with
  // nothing that points to it.
  EXPECT_FALSE(fs::exists(folder / "1000-000000000-1-0-package.json"));
  EXPECT_FALSE(fs::exists(folder / "1000-000000000-1-0-package"));
  EXPECT_TRUE(fs::exists(folder / "1001-000000000-1-1-package"));
}

TEST_F(JobHistory, EqualStartTimesKeepTheirOrderAndTheNewestComeFirst) {
  // The start times are 7, 7 and 12, so the job saved last comes first.
  for (int i = 0; i < 3; ++i) save_job_record(sample(fmt::format("{}-0-1-{}-package", 7 + i, i), 7 + (i == 2 ? 5 : 0)));
  auto history = load_job_history("steam", std::nullopt);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].started_at, 12u);
}

TEST_F(JobHistory, UnfinishedRecordsOfAnEarlierEditorReadBackInterrupted) {
  JobRecord left = sample("50-000000000-1-0-upload", 50);
  // Running and Waiting both count as unfinished. On loading, such a job can only be left over
  // from an editor that has gone, unless its id is the one passed in.
  left.status = JobStatus::Running;
  left.message = "";
  save_job_record(left);
  JobRecord waiting = sample("51-000000000-1-1-upload", 51);
  waiting.status = JobStatus::Waiting;
  save_job_record(waiting);
  JobRecord mine = sample("52-000000000-1-2-upload", 52);
  mine.status = JobStatus::Running;
  save_job_record(mine);

  // Naming the editor's own job protects it: its record is still Running on disk and must not be
  // marked as interrupted.
  auto history = load_job_history("steam", std::string_view(mine.id));
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].status, JobStatus::Running);
  for (int i : {1, 2}) {
    EXPECT_EQ(history[i].status, JobStatus::Interrupted);
    EXPECT_EQ(history[i].message, interrupted_message);
    // Nobody knows when the job really stopped, so the start time stands in for the end.
    EXPECT_EQ(history[i].finished_at, history[i].started_at);
  }
  // The repair is written back to the file too and does not stay in the returned list alone.
  auto on_disk = read_job_record_file(settings / "hook-jobs" / "steam" / (left.id + ".json"));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->status, JobStatus::Interrupted);
  EXPECT_EQ(on_disk->finished_at, 50u);
}

TEST_F(JobHistory, OnlyJsonFilesAreRead) {
  fs::path folder = settings / "hook-jobs" / "steam";
  JobRecord r = sample();
  auto text = job_record_text(r);
  ASSERT_TRUE(text);
  // Each of these holds a valid record, so only the file's name can be the reason to skip it. A
  // file called .json has no stem and, to the path library, no extension either.
  put(folder / (r.id + ".JSON"), *text);
  put(folder / ("." + r.id + ".json.partial"), *text);
  put(folder / ".json", *text);
  put(folder / "broken.json", "{\"id\":");
  EXPECT_TRUE(load_job_history("steam", std::nullopt).empty());
  // A hook that never ran a job has no folder; that is an empty history and not an error.
  EXPECT_TRUE(load_job_history("other", std::nullopt).empty());
}

// Pruning and repair touch only <id>.json and <id> computed from a safe id: a
// record naming another id, another folder or another file is left alone.
TEST_F(JobHistory, RecordsThatDoNotNameThemselvesAreSkippedAndNeverDeleteAnything) {
  fs::path folder = settings / "hook-jobs" / "steam";
  fs::path victim = root / "victim";
  put(victim / "keep.txt", "precious");
  // These start at 2000 and later, the bad ones between 10 and 13. By age alone the bad ones would
  // be the first to be pruned, so their survival shows that they were not considered.
  for (int i = 0; i < 30; ++i) save_job_record(sample(fmt::format("{}-000000000-1-{}-package", 2000 + i, i), 2000 + i));
  struct Bad {
    std::string file;
    JobRecord record;
  };
  std::vector<Bad> bad;
  JobRecord far = sample("10-000000000-1-99-package", 10);
  // A proper id and file name, but a work folder elsewhere. Deleting by the folder in the record
  // would take the victim with it.
  far.work_dir = victim;
  bad.push_back({far.id + ".json", far});
  JobRecord dotted = sample("10-000000000-1-98-package", 10);
  // Joined to a folder, this id climbs out of it, and the work folder agrees with the id, so
  // comparing the two would not catch it.
  dotted.id = "../../victim";
  dotted.work_dir = folder / dotted.id;
  bad.push_back({"dotted.json", dotted});
  JobRecord other = sample("11-000000000-1-97-package", 11);
  // The file is named for one job and the record inside names another.
  bad.push_back({"12-000000000-1-96-package.json", other});
  JobRecord running = sample("13-000000000-1-95-package", 13);
  // An unfinished job would normally be repaired, which means writing the file. With a work folder
  // that is not its own it must not even be repaired.
  running.status = JobStatus::Running;
  running.work_dir = victim;
  bad.push_back({running.id + ".json", running});
  for (const Bad& b : bad) {
    auto text = job_record_text(b.record);
    ASSERT_TRUE(text);
    put(folder / b.file, *text);
  }
  auto history = load_job_history("steam", std::nullopt);
  EXPECT_EQ(history.size(), 30u);
  EXPECT_EQ(slurp(victim / "keep.txt"), "precious");
  for (const Bad& b : bad) EXPECT_TRUE(fs::exists(folder / b.file)) << b.file;
  // Read directly and not through the history, which would leave the record out.
  auto still = read_job_record_file(folder / (running.id + ".json"));
  ASSERT_TRUE(still);
  EXPECT_EQ(still->status, JobStatus::Running);
}

// A history file that holds no record it can read (damaged, or past the size a
// record may have) still counts by the start time in its job name, and goes with its
// work folder once 30 newer jobs exist; a file not named as a job stays.
TEST_F(JobHistory, FilesThatCannotBeReadArePrunedByTheirNames) {
  fs::path folder = settings / "hook-jobs" / "steam";
  // Start times 3000 to 3029, between the two old files and the new one below.
  for (int i = 0; i < 30; ++i) save_job_record(sample(fmt::format("{}-000000000-1-{}-package", 3000 + i, i), 3000 + i));
  // One file is cut short, one is a byte over 16 MiB (16u << 20 is 16777216) and one is not UTF-8.
  // None yields a record, so its age can come only from the first number of its name.
  struct Row {
    std::string id;
    std::string text;
  } rows[] = {
      {"1000-000000001-7-0-upload", "{\"id\":"},
      {"1000-000000002-7-1-sign-in", std::string((16u << 20) + 1, ' ')},
      {"3100-000000003-7-2-validate", "\xff not text"},
  };
  for (const Row& r : rows) {
    put(folder / (r.id + ".json"), r.text);
    put(folder / r.id / "log.txt", "log");
  }
  put(folder / "notes.json", "{\"id\":");
  // There are 33 files named as jobs, and 30 stay: the one of 3100 and those of 3001 to 3029. The
  // three that go are the two of 1000 and the one of 3000. As 3100 cannot be read, 29 are
  // returned.
  auto history = load_job_history("steam", std::nullopt);
  // The newest file is among the 30 newest, so it stays (unshown) and the oldest record goes.
  EXPECT_EQ(history.size(), 29u);
  EXPECT_EQ(history.back().started_at, 3001u);
  EXPECT_FALSE(fs::exists(folder / "3000-000000000-1-0-package.json"));
  for (const Row& r : {rows[0], rows[1]}) {
    EXPECT_FALSE(fs::exists(folder / (r.id + ".json"))) << r.id;
    EXPECT_FALSE(fs::exists(folder / r.id)) << r.id;
  }
  EXPECT_TRUE(fs::exists(folder / (rows[2].id + ".json")));
  EXPECT_TRUE(fs::exists(folder / rows[2].id / "log.txt"));
  // Without a start time in its name it can be neither counted nor dated, so pruning passes it by.
  EXPECT_TRUE(fs::exists(folder / "notes.json"));
}

TEST(JobRecordText, LeftOutCountsAreWrittenOnlyWhenThereAreAny) {
  JobRecord r = sample();
  auto plain = job_record_text(r);
  ASSERT_TRUE(plain);
  // A record that left nothing out has just the usual 17 keys.
  EXPECT_EQ(plain->find("left_out"), std::string::npos);
  r.checks_left_out = 3;
  r.artifacts_left_out = 1999744;
  auto text = job_record_text(r);
  ASSERT_TRUE(text);
  // The counts come after the last of the usual keys, so the text before them is the same with or
  // without them.
  EXPECT_TRUE(text->ends_with("\"need\": null,\n  \"checks_left_out\": 3,\n  \"artifacts_left_out\": 1999744\n}")) << *text;
  EXPECT_EQ(read_job_record(*text), r);
}

TEST(JobHistoryWithoutSettings, NothingIsWrittenOrRead) {
  // This test uses no fixture, since the fixture would provide the settings folder that has to be
  // missing here.
  test_support::ScopedEnv env;
  for (const char* name : {"APPDATA", "HOME", "XDG_CONFIG_HOME"}) env.unset(name);
  EXPECT_FALSE(hook_jobs_folder("steam"));
  EXPECT_TRUE(load_job_history("steam", std::nullopt).empty());
  // Returns nothing to check: the point is that saving without a folder does not crash or throw.
  save_job_record(sample());
}

TEST(ApplyJobEvent, EachKindOfEvent) {
  JobRecord r = sample();
  r.status = JobStatus::Running;
  r.message = "";
  // Progress and log lines are kept beside the record and are not part of it, so they do not go
  // into the history file.
  std::optional<JobProgress> progress;
  std::deque<std::string> log;
  auto check = [](std::string id, std::string label) {
    return hook::CheckEvent{std::move(id), "s", std::move(label), hook::CheckStatus::Ready, "", hook::Fulfilment::Local,
                            std::nullopt, std::nullopt};
  };
  apply_job_event(r, progress, log, hook::ProgressEvent{"Uploading", 0.5f});
  EXPECT_EQ(progress, (JobProgress{"Uploading", 0.5f}));
  apply_job_event(r, progress, log, check("a", "first"));
  apply_job_event(r, progress, log, check("b", "second"));
  // A check with a known id replaces the old one and moves to the end: a, b and again a leave b,
  // then the new a.
  apply_job_event(r, progress, log, check("a", "again"));
  ASSERT_EQ(r.checks.size(), 2u);
  EXPECT_EQ(r.checks[0].id, "b");
  EXPECT_EQ(r.checks[1].label, "again");
  apply_job_event(r, progress, log, hook::ArtifactEvent{"x", "/p"});
  // Artifacts have no id, so an equal one is added again and not merged.
  apply_job_event(r, progress, log, hook::ArtifactEvent{"x", "/p"});
  EXPECT_EQ(r.artifacts.size(), 2u);
  apply_job_event(r, progress, log, hook::NeedEvent{hook::NeedKind::Tool, "Install it", "https://t"});
  EXPECT_EQ(r.need, (JobNeed{hook::NeedKind::Tool, "Install it", "https://t"}));
  apply_job_event(r, progress, log, hook::ResultEvent{false, "No", "why", "b1", "https://first"});
  EXPECT_EQ(r.status, JobStatus::Failed);
  // A second result takes over state, message and details, even when the details are empty. A link
  // or build number it does not give stays as the first result set it.
  apply_job_event(r, progress, log, hook::ResultEvent{true, "Yes", "", std::nullopt, std::nullopt});
  EXPECT_EQ(r.status, JobStatus::Succeeded);
  EXPECT_EQ(r.message, "Yes");
  EXPECT_EQ(r.details, "");
  EXPECT_EQ(r.url, "https://first");
  EXPECT_EQ(r.platform_build, "b1");
  for (int i = 0; i < 401; ++i) apply_job_event(r, progress, log, hook::LogEvent{std::to_string(i)});
  ASSERT_EQ(log.size(), 400u);
  EXPECT_EQ(log.front(), "1");
  // Even a result does not set the end time; events alone leave it open for whoever finishes the
  // job.
  EXPECT_FALSE(r.finished_at);
}

}  // namespace
}  // namespace zub::editor
