/*
 * Tests requirement checking from the bottom up: first parsing and matching of version text, then
 * the exact fault messages, then whole projects written into a temporary folder. For those,
 * `check_project_requirements` yields a report with one status per issue, and `run_project_check`
 * joins the failing ones into a single error. The table of projects runs both on the same folder,
 * so the report and the gate must agree. The engine rows rely on the editor version being 0.1.5.
 */
#include <gtest/gtest.h>

#include "temp_folder.hpp"
#include "zub/resource/project_check.hpp"

namespace zub::resource {
namespace {

using testing::TempFolder;

// Parts left out of a requirement widen it: "<=1.2" takes 1.2.7 because the whole 1.2 series
// counts, so ">1.2" refuses 1.2.9 and starts at 1.3.0. Pre-releases match only when a comparator
// names one for the same three numbers: ">=1.0.0-beta" takes 1.0.0-beta.1, but "1.0" and even "*"
// refuse pre-releases.
TEST(ProjectCheck, VersionRequirements) {
  struct Row {
    std::string req;
    std::string version;
    bool matches;
  };
  const Row rows[] = {
      {"0.1", "0.1.5", true},        {"^0.1", "0.1.9", true},        {">=0.1.0", "0.1.5", true},
      {"=0.1", "0.1.5", true},       {"*", "0.1.5", true},           {"0.1.6", "0.1.5", false},
      {"0.1.6", "0.1.9", true},      {"0.1.6", "0.2.0", false},      {"1.0", "1.4.2", true},
      {"1.0", "2.0.0", false},       {"1.0", "1.0.0-beta.1", false}, {">=1.0.0-beta", "1.0.0-beta.1", true},
      {"*", "1.0.0-rc.1", false},    {"~1.2.3", "1.2.9", true},      {"~1.2.3", "1.3.0", false},
      {"^0.0.3", "0.0.3", true},     {"^0.0.3", "0.0.4", false},     {"<1.2", "1.1.9", true},
      {"<1.2", "1.2.0", false},      {"<=1.2", "1.2.7", true},       {">1.2", "1.2.9", false},
      {">1.2", "1.3.0", true},       {"1.2.*", "1.2.7", true},       {"1.*", "2.0.0", false},
      {">=0.1 ,<0.3", "0.2.1", true}, {">= 0.1, < 0.3", "0.3.0", false},
  };
  for (const auto& r : rows) {
    auto req = parse_version_req(r.req);
    // Must stop here on a failure, since `*req` is dereferenced further down.
    ASSERT_TRUE(req) << r.req << ": " << req.error();
    auto v = parse_version(r.version);
    ASSERT_TRUE(v) << r.version;
    EXPECT_EQ(version_matches(*req, *v), r.matches) << r.req << " against " << r.version;
  }
  // A requirement without an operator is printed with the caret it implies, spacing around commas
  // is evened out, and build metadata is dropped while the pre-release stays.
  EXPECT_EQ(normal_form(*parse_version_req("0.2")), "^0.2");
  EXPECT_EQ(normal_form(*parse_version_req(">=0.1 ,<0.3")), ">=0.1, <0.3");
  EXPECT_EQ(normal_form(*parse_version_req("1.2.*")), "1.2.*");
  EXPECT_EQ(normal_form(*parse_version_req("=1.2.3-rc.1+build")), "=1.2.3-rc.1");
}

TEST(ProjectCheck, RequirementFaults) {
  std::string many = "1";
  // One "1" plus 31 more makes 32 comparators, which still parse; the last row adds a 33rd and
  // expects the refusal.
  for (int i = 0; i < 31; ++i) many += ", 1";
  struct Row {
    std::string req;
    std::string fault;  // empty: parses
  };
  const Row rows[] = {
      {"abc", "unexpected character 'a' while parsing major version number"},
      {" ", "unexpected end of input while parsing major version number"},
      {"1.", "unexpected end of input while parsing minor version number"},
      {"01.2", "invalid leading zero in major version number"},
      {"1.2.3-", "empty identifier segment in pre-release identifier"},
      {"1.2 3", "expected comma after minor version number, found '3'"},
      // A character of several bytes is quoted whole.
      {"\u00e91.2", "unexpected character '\u00e9' while parsing major version number"},
      {"1.2 \u2003", "expected comma after minor version number, found '\u2003'"},
      {"*, 1", "wildcard req (*) must be the only comparator in the version req"},
      {"1.*.3", "unexpected character after wildcard in version req"},
      {"99999999999999999999", "value of major version number exceeds u64::MAX"},
      {many, ""},
      {many + ", 1", "excessive number of version comparators"},
  };
  for (const auto& r : rows) {
    auto got = parse_version_req(r.req);
    if (r.fault.empty()) {
      EXPECT_TRUE(got) << r.req;
    } else {
      ASSERT_FALSE(got) << r.req;
      EXPECT_EQ(got.error(), r.fault) << r.req;
    }
  }
  // A full version is stricter than a requirement: it needs all three numbers, with no prefix,
  // trailing blank or leading zero.
  for (const char* bad : {"1.2", "v1.2.3", "1.2.3 ", "01.2.3"}) EXPECT_FALSE(parse_version(bad)) << bad;
}

// "good" appears twice so that order matters: a requirement of 1.0 is met by the first entry,
// 1.4.2, and would fail against 9.9.9. "beta" and "short" carry versions that cannot meet 1.0, one
// being a pre-release and the other lacking its third number.
const char* lock = R"([[torvel]]
id = "good"
version = "1.4.2"
[[torvel]]
id = "off"
version = "1.0.0"
enabled = false
[[torvel]]
id = "beta"
version = "1.0.0-beta.1"
[[torvel]]
id = "short"
version = "1.4"
[[torvel]]
id = "good"
version = "9.9.9"
)";

// Writes a project whose manifests carry the same versions as the default lock. The manifest of
// "off" is broken TOML on purpose: the entry must be reported as disabled, not as unreadable.
// Passing null for `lock_text` leaves the lock file out.
struct Project {
  TempFolder folder;
  explicit Project(const std::string& requirements, const char* lock_text = lock) {
    folder.write("zub.project", "[project]\ntitle = \"P\"\n" + requirements);
    if (lock_text) folder.write("torvels.lock", lock_text);
    folder.write("torvels/good/torvel.toml", "version = \"1.4.2\"\n");
    folder.write("torvels/beta/torvel.toml", "version = \"1.0.0-beta.1\"\n");
    folder.write("torvels/short/torvel.toml", "version = \"1.4\"\n");
    folder.write("torvels/off/torvel.toml", "broken = [\n");
  }
};

// Each call gives a complete table, so joined results keep their order in the file. `extra` comes
// last and may add keys such as version or phase, or be empty.
std::string torvel(const std::string& id, const std::string& extra) {
  return "[[requirements.torvels]]\nid = \"" + id + "\"\nrequired = true\n" + extra + "\n";
}

TEST(ProjectCheck, LinesAndTheGate) {
  struct Row {
    const char* what;
    std::string requirements;
    std::vector<IssueStatus> statuses;
    std::string gate_error;  // empty: passes
  };
  // Blank text is treated differently by kind: a blank engine version counts as no requirement,
  // while for a torvel only the empty string does, and " " is parsed and found invalid. An engine
  // mismatch stands alone: the missing torvel in that row adds no second issue.
  const Row rows[] = {
      {"nothing required", "", {}, ""},
      {"blank engine version", "[requirements.engine]\nversion = \"  \"\n", {}, ""},
      {"Unicode blanks as engine version", "[requirements.engine]\nversion = \"\u00a0\u2003\"\n", {}, ""},
      {"engine satisfied", "[requirements.engine]\nversion = \"0.1\"\n", {IssueStatus::Ready}, ""},
      {"engine too new", "[requirements.engine]\nversion = \"0.1.6\"\n" + torvel("missing", ""),
       {IssueStatus::WrongVersion},
       "Project Check blocked opening this project: This project requires Zub ^0.1.6; this editor is 0.1.5."},
      {"engine unreadable", "[requirements.engine]\nversion = \"abc\"\n", {IssueStatus::Invalid},
       "Project Check blocked opening this project: Invalid Zub version requirement `abc`: unexpected character "
       "'a' while parsing major version number."},
      {"not required or other phase",
       "[[requirements.torvels]]\nid = \"missing\"\n" + torvel("missing", "phase = \"run\""), {}, ""},
      {"first lock entry decides", torvel("good", "version = \"1.0\""), {IssueStatus::Ready}, ""},
      {"empty and blank versions", torvel("good", "version = \"\"") + torvel("good", "version = \" \""),
       {IssueStatus::Ready, IssueStatus::Invalid},
       "Project Check blocked opening this project: Invalid version requirement for Torvel `good`: unexpected end "
       "of input while parsing major version number."},
      {"two failures in file order", torvel("missing", "") + torvel("off", "phase = \"editor\""),
       {IssueStatus::NotInstalled, IssueStatus::Disabled},
       "Project Check blocked opening this project: Required Torvel `missing` is not installed. Required Torvel "
       "`off` is disabled."},
      {"wrong versions", torvel("good", "version = \"2.0\"") + torvel("beta", "version = \"1.0\"") +
                             torvel("short", "version = \"1.0\""),
       {IssueStatus::WrongVersion, IssueStatus::WrongVersion, IssueStatus::WrongVersion},
       "Project Check blocked opening this project: Torvel `good` requires version 2.0; installed version is 1.4.2. "
       "Torvel `beta` requires version 1.0; installed version is 1.0.0-beta.1. Torvel `short` requires version 1.0; "
       "installed version is 1.4."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Built anew for each row, so no files carry over from the one before.
    Project p(r.requirements);
    auto report = check_project_requirements(p.folder.path());
    ASSERT_TRUE(report) << report.error().chain();
    std::vector<IssueStatus> statuses;
    for (const auto& i : report->issues) statuses.push_back(i.status);
    EXPECT_EQ(statuses, r.statuses);
    // The gate is given the project file where the check above was given its folder; both forms
    // must lead to the same project.
    auto gate = run_project_check(p.folder.path() / "zub.project");
    if (r.gate_error.empty()) EXPECT_TRUE(gate) << gate.error().chain();
    else {
      ASSERT_FALSE(gate);
      EXPECT_EQ(gate.error().chain(), r.gate_error);
    }
  }
}

TEST(ProjectCheck, FailuresOfTheCheckItself) {
  // The manifest of "good" is on disk here, yet without a lock file the torvel counts as not
  // installed.
  Project no_lock(torvel("good", ""), nullptr);
  auto missing = run_project_check(no_lock.folder.path());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().chain(), "Project Check blocked opening this project: Required Torvel `good` is not installed.");

  // A lock that cannot be parsed fails the check as a whole instead of adding an issue, even
  // though this project requires nothing.
  Project broken_lock("", "[[torvel\n");
  auto broken = check_project_requirements(broken_lock.folder.path());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "checking installed Torvels");

  EXPECT_EQ(check_project_requirements("").error().message(), "project path has no folder");
  // A bare file name is the project file of the current folder, as when opening a project.
  Project here("[requirements.engine]\nversion = \"0.1\"\n");
  // The current folder belongs to the whole process, so it is put back before the asserts below,
  // which would leave the test early on a failure.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(here.folder.path());
  auto bare = check_project_requirements("zub.project");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(bare) << bare.error().chain();
  // A bare file name has no parent part, so the reported folder stays empty rather than becoming
  // absolute.
  EXPECT_EQ(bare->project_dir, std::filesystem::path());
  ASSERT_EQ(bare->issues.size(), 1u);
  EXPECT_EQ(bare->issues[0].status, IssueStatus::Ready);
  TempFolder empty;
  // A folder without a project file is an error, not a project without requirements.
  EXPECT_FALSE(check_project_requirements(empty.path()));
}

}  // namespace
}  // namespace zub::resource

namespace zub::resource {
namespace {

// The lock does list this id, so the result cannot come from a missing entry, which would give
// `NotInstalled`. `Invalid` shows that the form of the id itself was refused.
TEST(ProjectCheck, ALockIdIsNoPathOutOfTheTorvelsFolder) {
  Project p(torvel("../x", ""), "[[torvel]]\nid = \"../x\"\nversion = \"1.0.0\"\n");
  // A manifest where "torvels/../x" would lead; it must not be read.
  p.folder.write("x/torvel.toml", "version = \"1.0.0\"\n");
  auto report = check_project_requirements(p.folder.path());
  ASSERT_TRUE(report) << report.error().chain();
  ASSERT_EQ(report->issues.size(), 1u);
  EXPECT_EQ(report->issues[0].status, IssueStatus::Invalid);
  EXPECT_EQ(report->issues[0].message, "Required Torvel `../x` is invalid: \"../x\" is not a Torvel id");
}

}  // namespace
}  // namespace zub::resource
