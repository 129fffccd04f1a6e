// The Hook job record: its JSON form, its file in the job history, the history's
// repair and pruning, and the effect of a protocol event on a record.

#include "zub/editor/hook_host/job_record.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <system_error>

#include <fmt/format.h>

#include "zub/core/text.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/hook/records.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/replace_file.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 6> action_names = {"validate", "package",  "preview",
                                                          "upload",   "sign-in", "sign-out"};

// A record is a few kilobytes; the limit keeps a stray file from being read whole.
constexpr std::size_t max_record_bytes = std::size_t{16} << 20;
constexpr std::size_t history_length = 30;

// ---- reading

// An enumeration's text: a string, or an object whose one key is the text and whose value is null.
Result<std::string> read_variant_text(json::Reader& r) {
  if (r.peek() == json::Peek::String) return r.read_string();
  if (r.peek() != json::Peek::Object) return std::unexpected(r.invalid_type("variant identifier"));
  ZUB_TRY(r.enter_object());
  bool first = true;
  auto key = r.next_key(first);
  if (!key) return std::unexpected(std::move(key.error()));
  if (!*key) return std::unexpected(r.error("expected a variant name"));
  std::string text(**key);
  ZUB_TRY(r.colon());
  ZUB_TRY(r.read_null());
  auto more = r.next_key(first);
  if (!more) return std::unexpected(std::move(more.error()));
  if (*more) return std::unexpected(r.error("expected one variant name"));
  ZUB_TRY(r.leave_object());
  return text;
}

template <class E>
Result<void> read_enum(json::Reader& r, E& out) {
  auto text = read_variant_text(r);
  if (!text) return std::unexpected(std::move(text.error()));
  constexpr auto& names = json::Enum<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == *text) {
      out = static_cast<E>(i);
      return {};
    }
  return std::unexpected(json::unknown_variant(r, *text, names.data(), names.size()));
}

Result<void> read_text(json::Reader& r, std::string& out) {
  auto s = r.read_string();
  if (!s) return std::unexpected(std::move(s.error()));
  out = std::move(*s);
  return {};
}

Result<void> read_path(json::Reader& r, fs::path& out) {
  std::string s;
  ZUB_TRY(read_text(r, s));
  out = fs::path(s);
  return {};
}

Result<void> read_optional_text(json::Reader& r, std::optional<std::string>& out) {
  if (r.peek() == json::Peek::Null) {
    out.reset();
    return r.read_null();
  }
  std::string s;
  ZUB_TRY(read_text(r, s));
  out = std::move(s);
  return {};
}

Result<void> read_u64(json::Reader& r, std::uint64_t& out) {
  auto v = r.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
  if (!v) return std::unexpected(std::move(v.error()));
  out = *v;
  return {};
}

// Elements of an array, each through read_element.
template <class F>
Result<void> read_elements(json::Reader& r, F&& read_element) {
  if (r.peek() != json::Peek::Array) return std::unexpected(r.invalid_type("a sequence"));
  ZUB_TRY(r.enter_array());
  bool first = true;
  while (true) {
    auto more = r.more_elements(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    ZUB_TRY(read_element(r));
  }
  return r.leave_array();
}

// Exactly `n` elements, the i-th through read_element(i).
template <class F>
Result<void> read_fixed_elements(json::Reader& r, std::size_t n, F&& read_element) {
  if (r.peek() != json::Peek::Array) return std::unexpected(r.invalid_type("a sequence"));
  ZUB_TRY(r.enter_array());
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    auto more = r.more_elements(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return std::unexpected(json::invalid_length(r, i, fmt::format("{} elements", n)));
    ZUB_TRY(read_element(r, i));
  }
  return r.close_array();
}

// One record of N fields, either as an object (keys matched by `match`, unknown
// keys skipped, a field twice refused, the `required` ones present) or as an array
// of all N values in order.
template <std::size_t N, class Match, class ReadField, class ReadOther>
Result<void> read_fields(json::Reader& r, std::string_view name, Match&& match, const std::bitset<N>& required,
                         const std::array<std::string_view, N>& keys, ReadField&& read_field,
                         ReadOther&& read_other) {
  if (r.peek() == json::Peek::Array) return read_fixed_elements(r, N, read_field);
  if (r.peek() != json::Peek::Object) return std::unexpected(r.invalid_type(name));
  ZUB_TRY(r.enter_object());
  std::bitset<N> seen;
  bool first = true;
  std::string_view key;
  while (true) {
    auto more = r.next_key(first, key);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    auto index = static_cast<std::size_t>(match(key));
    if (index >= N) {
      ZUB_TRY(r.colon());
      ZUB_TRY(read_other(r, key));
      continue;
    }
    if (seen[index]) return std::unexpected(r.error(fmt::format("duplicate field `{}`", key)));
    seen[index] = true;
    ZUB_TRY(r.colon());
    ZUB_TRY(read_field(r, index));
  }
  ZUB_TRY(r.leave_object());
  for (std::size_t i = 0; i < N; ++i)
    if (required[i] && !seen[i]) return std::unexpected(r.error(fmt::format("missing field `{}`", keys[i])));
  return {};
}

constexpr std::array<std::string_view, 8> check_keys = {"id",     "section",    "label", "status",
                                                        "detail", "fulfilment", "field", "url"};
constexpr std::array<std::string_view, 17> job_keys = {
    "id",      "hook",    "stage",  "project",   "started_at", "finished_at",   "status",   "message", "details",
    "platform_build", "url", "checks", "artifacts", "builds",     "settings_hash", "work_dir", "need"};

Result<void> read_check(json::Reader& r, CheckRecord& c) {
  static const std::bitset<8> required("00111111");
  return read_fields<8>(r, check_record_type_name, match_check_record_field, required, check_keys,
                        [&](json::Reader& in, std::size_t i) -> Result<void> {
                          switch (static_cast<CheckRecordField>(i)) {
                            case CheckRecordField::Id: return read_text(in, c.id);
                            case CheckRecordField::Section: return read_text(in, c.section);
                            case CheckRecordField::Label: return read_text(in, c.label);
                            case CheckRecordField::Status: return read_enum(in, c.status);
                            case CheckRecordField::Detail: return read_text(in, c.detail);
                            case CheckRecordField::Fulfilment: return read_enum(in, c.fulfilment);
                            case CheckRecordField::Field: return read_optional_text(in, c.field);
                            default: return read_optional_text(in, c.url);
                          }
                        },
                        [](json::Reader& in, std::string_view) { return in.skip_any(); });
}

Result<void> read_need(json::Reader& r, std::optional<JobNeed>& out) {
  if (r.peek() == json::Peek::Null) {
    out.reset();
    return r.read_null();
  }
  JobNeed need;
  ZUB_TRY(read_fixed_elements(r, 3, [&](json::Reader& in, std::size_t i) -> Result<void> {
    if (i == 0) return read_enum(in, need.kind);
    if (i == 1) return read_text(in, need.message);
    return read_optional_text(in, need.url);
  }));
  out = std::move(need);
  return {};
}

Result<void> read_job_field(json::Reader& r, JobRecord& rec, JobRecordField f) {
  switch (f) {
    case JobRecordField::Id: return read_text(r, rec.id);
    case JobRecordField::Hook: return read_text(r, rec.hook);
    case JobRecordField::Stage: {
      auto text = read_variant_text(r);
      if (!text) return std::unexpected(std::move(text.error()));
      auto action = hook_action_from_name(*text);
      if (!action) return std::unexpected(json::unknown_variant(r, *text, action_names.data(), action_names.size()));
      rec.stage = *action;
      return {};
    }
    case JobRecordField::Project: return read_text(r, rec.project);
    case JobRecordField::StartedAt: return read_u64(r, rec.started_at);
    case JobRecordField::FinishedAt: {
      if (r.peek() == json::Peek::Null) {
        rec.finished_at.reset();
        return r.read_null();
      }
      std::uint64_t v = 0;
      ZUB_TRY(read_u64(r, v));
      rec.finished_at = v;
      return {};
    }
    case JobRecordField::Status: {
      auto text = read_variant_text(r);
      if (!text) return std::unexpected(std::move(text.error()));
      auto status = match_job_status(*text);
      if (!status) return std::unexpected(r.error(status.error().chain()));
      rec.status = *status;
      return {};
    }
    case JobRecordField::Message: return read_text(r, rec.message);
    case JobRecordField::Details: return read_text(r, rec.details);
    case JobRecordField::PlatformBuild: return read_optional_text(r, rec.platform_build);
    case JobRecordField::Url: return read_optional_text(r, rec.url);
    case JobRecordField::Checks:
      rec.checks.clear();
      return read_elements(r, [&](json::Reader& in) -> Result<void> {
        CheckRecord c;
        ZUB_TRY(read_check(in, c));
        rec.checks.push_back(std::move(c));
        return {};
      });
    case JobRecordField::Artifacts:
      rec.artifacts.clear();
      return read_elements(r, [&](json::Reader& in) -> Result<void> {
        std::pair<std::string, fs::path> a;
        ZUB_TRY(read_fixed_elements(in, 2, [&](json::Reader& e, std::size_t i) {
          return i == 0 ? read_text(e, a.first) : read_path(e, a.second);
        }));
        rec.artifacts.push_back(std::move(a));
        return {};
      });
    case JobRecordField::Builds:
      // A key given twice keeps its last value.
      return json::detail::read_string_map(r, rec.builds, read_path);
    case JobRecordField::SettingsHash: return read_text(r, rec.settings_hash);
    case JobRecordField::WorkDir: return read_path(r, rec.work_dir);
    case JobRecordField::Need: return read_need(r, rec.need);
    case JobRecordField::Other: break;
  }
  return {};
}

// ---- writing

void write_optional(json::Writer& w, const std::optional<std::string>& v) {
  if (v) w.string(*v);
  else w.null();
}

bool path_text(const fs::path& p, std::string& out) {
  out = p.string();
  return is_valid_utf8(out);
}

// ---- files

// "json" after the last '.', which is not the name's first character.
bool has_json_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

bool is_plain_folder_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The start second of a job id this editor made ("{seconds}-{nanoseconds, 9
// digits}-{pid}-{counter}-{action}"); none for any other name.
std::optional<std::uint64_t> job_id_seconds(std::string_view id) {
  std::uint64_t seconds = 0;
  for (int part = 0; part < 4; ++part) {
    std::size_t dash = id.find('-');
    std::string_view digits = id.substr(0, dash);
    if (dash == std::string_view::npos || digits.empty() || digits.size() > 19 || (part == 1 && digits.size() != 9))
      return std::nullopt;
    for (char c : digits)
      if (c < '0' || c > '9') return std::nullopt;
    if (part == 0) seconds = std::stoull(std::string(digits));
    id.remove_prefix(dash + 1);
  }
  if (!hook_action_from_name(id)) return std::nullopt;
  return seconds;
}

std::size_t entry_bytes(const std::pair<std::string, fs::path>& artifact) {
  return artifact.first.size() + artifact.second.native().size();
}

std::size_t entry_bytes(const CheckRecord& c) {
  return c.id.size() + c.section.size() + c.label.size() + c.detail.size() + (c.field ? c.field->size() : 0) +
         (c.url ? c.url->size() : 0);
}

// Drops the oldest entries beyond the newest max_kept_job_entries, or beyond
// max_kept_job_entry_bytes of text (the newest one always stays), counting them.
template <class T>
void keep_newest(std::vector<T>& entries, std::uint64_t& left_out) {
  std::size_t bytes = 0;
  for (const T& e : entries) bytes += entry_bytes(e);
  std::size_t drop = 0;
  while (entries.size() - drop > 1 &&
         (entries.size() - drop > max_kept_job_entries || bytes > max_kept_job_entry_bytes))
    bytes -= entry_bytes(entries[drop++]);
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(drop));
  left_out += drop;
}

std::optional<fs::path> settings_subfolder(std::string_view area, std::string_view hook_id) {
  if (!is_plain_folder_name(hook_id)) return std::nullopt;
  auto settings = platform::settings_dir();
  if (!settings) return std::nullopt;
  return *settings / area / fs::path(std::string(hook_id));
}

}  // namespace

std::string_view hook_action_name(HookAction action) { return action_names[static_cast<std::size_t>(action)]; }

std::optional<HookAction> hook_action_from_name(std::string_view name) {
  for (std::size_t i = 0; i < action_names.size(); ++i)
    if (action_names[i] == name) return static_cast<HookAction>(i);
  return std::nullopt;
}

bool is_unfinished(JobStatus status) { return status == JobStatus::Running || status == JobStatus::Waiting; }

Result<JobRecord> read_job_record(std::string_view text) {
  static const std::bitset<17> required("01000000011011111");
  json::Reader r(text);
  JobRecord rec;
  ZUB_TRY(read_fields<17>(r, job_record_type_name, match_job_record_field, required, job_keys,
                          [&](json::Reader& in, std::size_t i) {
                            return read_job_field(in, rec, static_cast<JobRecordField>(i));
                          },
                          [&](json::Reader& in, std::string_view key) -> Result<void> {
                            if (key == "checks_left_out") return read_u64(in, rec.checks_left_out);
                            if (key == "artifacts_left_out") return read_u64(in, rec.artifacts_left_out);
                            return in.skip_any();
                          }));
  ZUB_TRY(r.finish());
  return rec;
}

Result<std::string> job_record_text(const JobRecord& rec) {
  std::string work_dir;
  if (!path_text(rec.work_dir, work_dir)) return fail("path contains invalid UTF-8 characters");
  json::Writer w;
  w.begin_object();
  w.key("id");
  w.string(rec.id);
  w.key("hook");
  w.string(rec.hook);
  w.key("stage");
  w.string(hook_action_name(rec.stage));
  w.key("project");
  w.string(rec.project);
  w.key("started_at");
  w.u64(rec.started_at);
  w.key("finished_at");
  if (rec.finished_at) w.u64(*rec.finished_at);
  else w.null();
  w.key("status");
  w.string(job_status_name(rec.status));
  w.key("message");
  w.string(rec.message);
  w.key("details");
  w.string(rec.details);
  w.key("platform_build");
  write_optional(w, rec.platform_build);
  w.key("url");
  write_optional(w, rec.url);
  w.key("checks");
  w.begin_array();
  for (const CheckRecord& c : rec.checks) {
    w.begin_object();
    w.key("id");
    w.string(c.id);
    w.key("section");
    w.string(c.section);
    w.key("label");
    w.string(c.label);
    w.key("status");
    w.string(hook::check_status_name(c.status));
    w.key("detail");
    w.string(c.detail);
    w.key("fulfilment");
    w.string(hook::fulfilment_name(c.fulfilment));
    w.key("field");
    write_optional(w, c.field);
    w.key("url");
    write_optional(w, c.url);
    w.end_object();
  }
  w.end_array();
  w.key("artifacts");
  w.begin_array();
  for (const auto& [label, path] : rec.artifacts) {
    std::string text;
    if (!path_text(path, text)) return fail("path contains invalid UTF-8 characters");
    w.begin_array();
    w.string(label);
    w.string(text);
    w.end_array();
  }
  w.end_array();
  w.key("builds");
  w.begin_object();
  for (const auto& [name, folder] : rec.builds) {
    std::string text;
    if (!path_text(folder, text)) return fail("path contains invalid UTF-8 characters");
    w.key(name);
    w.string(text);
  }
  w.end_object();
  w.key("settings_hash");
  w.string(rec.settings_hash);
  w.key("work_dir");
  w.string(work_dir);
  w.key("need");
  if (rec.need) {
    w.begin_array();
    w.string(hook::need_kind_name(rec.need->kind));
    w.string(rec.need->message);
    write_optional(w, rec.need->url);
    w.end_array();
  } else {
    w.null();
  }
  if (rec.checks_left_out != 0) {
    w.key("checks_left_out");
    w.u64(rec.checks_left_out);
  }
  if (rec.artifacts_left_out != 0) {
    w.key("artifacts_left_out");
    w.u64(rec.artifacts_left_out);
  }
  w.end_object();
  if (w.failed()) return std::unexpected(w.error());
  return w.take();
}

bool is_safe_job_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-')) return false;
  return true;
}

std::optional<fs::path> hook_jobs_folder(std::string_view hook_id) { return settings_subfolder("hook-jobs", hook_id); }

std::optional<fs::path> hook_data_folder(std::string_view hook_id) { return settings_subfolder("hook-data", hook_id); }

void save_job_record(const JobRecord& record) {
  auto folder = hook_jobs_folder(record.hook);
  // The id names the file: one that is not this editor's kind of id writes nowhere.
  if (!folder || !is_safe_job_id(record.id)) return;
  std::error_code ec;
  fs::create_directories(*folder, ec);
  auto text = job_record_text(record);
  if (!text) return;
  (void)platform::replace_file(*folder / (record.id + ".json"), *text);
}

std::optional<JobRecord> read_job_record_file(const fs::path& file) {
  auto text = read_bounded_file(file, max_record_bytes);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  auto record = read_job_record(*text);
  if (!record) return std::nullopt;
  return std::move(*record);
}

std::vector<JobRecord> load_job_history(std::string_view hook_id, std::optional<std::string_view> running_id) {
  std::vector<JobRecord> records;
  auto folder = hook_jobs_folder(hook_id);
  if (!folder) return records;
  // Every file of the history in listing order: a record, or only the name of one
  // that can't be read (too large, damaged), which still counts for pruning.
  struct Listed {
    std::uint64_t started_at = 0;
    std::string id;
    std::optional<JobRecord> record;
  };
  std::vector<Listed> listed;
  std::error_code ec;
  fs::directory_iterator it(*folder, ec);
  if (ec) return records;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!has_json_extension(name)) continue;
    auto record = read_job_record_file(it->path());
    if (!record) {
      const std::string id = name.substr(0, name.size() - std::string_view(".json").size());
      if (auto started = job_id_seconds(id)) listed.push_back({*started, id, std::nullopt});
      continue;
    }
    // Repair and pruning write and delete files named by the id; a record that does
    // not name itself and its own work folder is left alone.
    if (!is_safe_job_id(record->id) || record->hook != hook_id || name != record->id + ".json" ||
        record->work_dir.lexically_normal() != (*folder / record->id).lexically_normal())
      continue;
    listed.push_back({record->started_at, record->id, std::move(*record)});
  }
  for (Listed& l : listed) {
    if (!l.record) continue;
    JobRecord& r = *l.record;
    if (!is_unfinished(r.status) || (running_id && r.id == *running_id)) continue;
    r.status = JobStatus::Interrupted;
    r.message = std::string(interrupted_message);
    if (!r.finished_at) r.finished_at = r.started_at;
    save_job_record(r);
  }
  std::stable_sort(listed.begin(), listed.end(),
                   [](const Listed& a, const Listed& b) { return a.started_at > b.started_at; });
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (i >= history_length) {
      fs::remove(*folder / (listed[i].id + ".json"), ec);
      fs::remove_all(*folder / listed[i].id, ec);
    } else if (listed[i].record) {
      records.push_back(std::move(*listed[i].record));
    }
  }
  return records;
}

void apply_job_event(JobRecord& record, std::optional<JobProgress>& progress, std::deque<std::string>& log_lines,
                     const hook::Event& event) {
  std::visit(
      [&](const auto& e) {
        using E = std::remove_cvref_t<decltype(e)>;
        if constexpr (std::is_same_v<E, hook::ProgressEvent>) {
          progress = JobProgress{e.message, e.fraction};
        } else if constexpr (std::is_same_v<E, hook::LogEvent>) {
          log_lines.push_back(e.line);
          while (log_lines.size() > max_job_log_lines) log_lines.pop_front();
        } else if constexpr (std::is_same_v<E, hook::CheckEvent>) {
          std::erase_if(record.checks, [&](const CheckRecord& c) { return c.id == e.id; });
          record.checks.push_back({e.id, e.section, e.label, e.status, e.detail, e.fulfilment, e.field, e.url});
          keep_newest(record.checks, record.checks_left_out);
        } else if constexpr (std::is_same_v<E, hook::ArtifactEvent>) {
          record.artifacts.emplace_back(e.label, e.path);
          keep_newest(record.artifacts, record.artifacts_left_out);
        } else if constexpr (std::is_same_v<E, hook::NeedEvent>) {
          record.need = JobNeed{e.need, e.message, e.url};
        } else {
          record.status = e.ok ? JobStatus::Succeeded : JobStatus::Failed;
          record.message = e.message;
          record.details = e.details;
          if (e.platform_build) record.platform_build = e.platform_build;
          if (e.url) record.url = e.url;
        }
      },
      event);
}

}  // namespace zub::editor
