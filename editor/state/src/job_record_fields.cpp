/*
 * Turns the names used in job records into enum values and job statuses back into names. The
 * tables and the enums are tied by position alone, through casts in both directions.
 */
#include "zub/editor/job_record_fields.hpp"

#include <array>

namespace zub::editor {

namespace {

// The order is the enum's order: "id" is 0 and "need" is 16. A name inserted in the middle shifts
// the value of those after it, so the enum must change with it.
constexpr std::array<std::string_view, 17> job_fields = {
    "id",      "hook",    "stage",  "project",   "started_at", "finished_at",   "status",   "message", "details",
    "platform_build", "url", "checks", "artifacts", "builds",     "settings_hash", "work_dir", "need"};
constexpr std::array<std::string_view, 8> check_fields = {"id",     "section",    "label", "status",
                                                           "detail", "fulfilment", "field", "url"};
constexpr std::array<std::string_view, 6> status_names = {"running", "waiting",   "succeeded",
                                                           "failed",  "cancelled", "interrupted"};

template <std::size_t N>
std::size_t index_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return i;
  // An unknown name gives the table's length, one past the last field: 17 for a job field, 8 for a
  // check field.
  return N;
}

}  // namespace

JobRecordField match_job_record_field(std::string_view name) {
  return static_cast<JobRecordField>(index_of(job_fields, name));
}

CheckRecordField match_check_record_field(std::string_view name) {
  return static_cast<CheckRecordField>(index_of(check_fields, name));
}

Result<JobStatus> match_job_status(std::string_view text) {
  std::size_t i = index_of(status_names, text);
  // Unlike the field lookups, an unknown status is an error, and its message lists the accepted
  // names.
  if (i < status_names.size()) return static_cast<JobStatus>(i);
  std::string expected;
  for (std::string_view n : status_names) expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", n);
  return fail("unknown variant `{}`, expected one of {}", text, expected);
}

// The status must be one of the six in the table, since the index is not checked.
std::string_view job_status_name(JobStatus status) { return status_names[static_cast<std::size_t>(status)]; }

}  // namespace zub::editor
