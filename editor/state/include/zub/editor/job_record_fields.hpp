#pragma once
// The name matchers of the Hook job record readers: member names of JobRecord and
// CheckRecord, and the JobStatus texts. All compare exactly (length and bytes).

#include <cstdint>
#include <string_view>

#include "zub/core/error.hpp"

namespace zub::editor {

inline constexpr std::string_view job_record_type_name = "struct JobRecord";
inline constexpr std::string_view check_record_type_name = "struct CheckRecord";

// Member indices in record order; the last value stands for any other member,
// whose value the reader skips.
enum class JobRecordField : std::uint8_t {
  Id, Hook, Stage, Project, StartedAt, FinishedAt, Status, Message, Details, PlatformBuild, Url, Checks,
  Artifacts, Builds, SettingsHash, WorkDir, Need, Other,
};
enum class CheckRecordField : std::uint8_t { Id, Section, Label, Status, Detail, Fulfilment, Field, Url, Other };
enum class JobStatus : std::uint8_t { Running, Waiting, Succeeded, Failed, Cancelled, Interrupted };

JobRecordField match_job_record_field(std::string_view name);
CheckRecordField match_check_record_field(std::string_view name);
// Fails with "unknown variant `text`, expected one of `running`, ..." for any other text.
Result<JobStatus> match_job_status(std::string_view text);
std::string_view job_status_name(JobStatus status);

}  // namespace zub::editor
