#pragma once
// The record of one Hook job and its history on disk: settings_dir()/hook-jobs/<hook>
// holds <id>.json (written through .<id>.json.partial) and the work folder <id> with
// request.json, log.txt, out and builds. History loading marks jobs left unfinished
// by an earlier editor interrupted and keeps the newest 30.
//
//   save_job_record(record);                                  // never reports failure
//   std::vector<JobRecord> h = load_job_history("steam", running_id);
//   apply_job_event(record, progress, log_lines, event);

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/editor/job_record_fields.hpp"
#include "zub/hook/protocol.hpp"

namespace zub::editor {

enum class HookAction : std::uint8_t { Validate, Package, Preview, Upload, SignIn, SignOut };

// "validate", "package", "preview", "upload", "sign-in", "sign-out": also the
// exporter's first argument.
std::string_view hook_action_name(HookAction action);
std::optional<HookAction> hook_action_from_name(std::string_view name);

struct CheckRecord {
  std::string id;
  std::string section;
  std::string label;
  hook::CheckStatus status = hook::CheckStatus::Ready;
  std::string detail;
  hook::Fulfilment fulfilment = hook::Fulfilment::Local;
  std::optional<std::string> field;
  std::optional<std::string> url;
  friend bool operator==(const CheckRecord&, const CheckRecord&) = default;
};

struct JobNeed {
  hook::NeedKind kind = hook::NeedKind::SignIn;
  std::string message;
  std::optional<std::string> url;
  friend bool operator==(const JobNeed&, const JobNeed&) = default;
};

struct JobRecord {
  std::string id;
  std::string hook;
  HookAction stage = HookAction::Validate;
  std::string project;
  std::uint64_t started_at = 0;
  std::optional<std::uint64_t> finished_at;
  JobStatus status = JobStatus::Running;
  std::string message;
  std::string details;
  std::optional<std::string> platform_build;
  std::optional<std::string> url;
  std::vector<CheckRecord> checks;
  std::vector<std::pair<std::string, std::filesystem::path>> artifacts;
  std::map<std::string, std::filesystem::path> builds;
  std::string settings_hash;
  std::filesystem::path work_dir;
  std::optional<JobNeed> need;
  // How many older checks and artifacts the record left out to stay small (it keeps
  // the newest of each kind); written only when not zero.
  std::uint64_t checks_left_out = 0;
  std::uint64_t artifacts_left_out = 0;
  friend bool operator==(const JobRecord&, const JobRecord&) = default;
};

// Running and waiting.
bool is_unfinished(JobStatus status);

// The record as pretty JSON: the 17 keys in order, null for every absent optional,
// then "checks_left_out" and "artifacts_left_out" when they are not zero; no line
// feed after the final brace. Fails for a path or text that is not UTF-8.
Result<std::string> job_record_text(const JobRecord& record);
// One whole record (object or array form); only white space may follow it.
Result<JobRecord> read_job_record(std::string_view text);

// Digits, lower-case ASCII letters and '-' only, not empty: the ids this editor
// makes, and the only ones whose files history pruning and repair touch.
bool is_safe_job_id(std::string_view id);

// settings_dir()/hook-jobs/<hook>, none without a settings folder (or for a Hook id
// that is not one plain folder name).
std::optional<std::filesystem::path> hook_jobs_folder(std::string_view hook_id);
// settings_dir()/hook-data/<hook>, none likewise.
std::optional<std::filesystem::path> hook_data_folder(std::string_view hook_id);

// Writes <id>.json through .<id>.json.partial; every failure is ignored.
void save_job_record(const JobRecord& record);
// The record of one history file, none when it can't be read (regular files of at
// most 16 MiB) or holds no valid record.
std::optional<JobRecord> read_job_record_file(const std::filesystem::path& file);
// At most 30 records, newest first by started_at (a stable sort). Unfinished records
// other than `running_id` become interrupted and are saved; records past the 30th
// lose <id>.json and the work folder <id> in the Hook's folder. A record whose id is
// not a safe job id, or whose work_dir is not that folder, is skipped and left alone.
// A file that holds no record but is named as this editor names jobs counts by the
// start time in its name: it is not shown, and pruned like a record.
std::vector<JobRecord> load_job_history(std::string_view hook_id, std::optional<std::string_view> running_id);

inline constexpr std::string_view interrupted_message =
    "Zub closed while this was running. Run it again; interrupted uploads don't resume.";

// What applying events keeps beside a record, never stored.
struct JobProgress {
  std::string message;
  std::optional<float> fraction;
  friend bool operator==(const JobProgress&, const JobProgress&) = default;
};
inline constexpr std::size_t max_job_log_lines = 400;
// What a record keeps of each growing kind (checks, artifacts): the newest entries,
// at most this many and this many bytes of text; the rest is counted as left out.
inline constexpr std::size_t max_kept_job_entries = 256;
inline constexpr std::size_t max_kept_job_entry_bytes = std::size_t{1} << 20;

void apply_job_event(JobRecord& record, std::optional<JobProgress>& progress, std::deque<std::string>& log_lines,
                     const hook::Event& event);

}  // namespace zub::editor
