/*
 * Checks that member names of job and check records map to enum values, and that job statuses
 * convert to and from their names. An unknown member falls back to Other, while an unknown status
 * is an error that lists the accepted names.
 */
#include "zub/editor/job_record_fields.hpp"

#include <gtest/gtest.h>

namespace zub::editor {
namespace {

TEST(JobRecordFields, MatchMembersExactly) {
  EXPECT_EQ(match_job_record_field("id"), JobRecordField::Id);
  EXPECT_EQ(match_job_record_field("platform_build"), JobRecordField::PlatformBuild);
  EXPECT_EQ(match_job_record_field("need"), JobRecordField::Need);
  // Pins the numeric value, which would shift if an enumerator were inserted before Need.
  EXPECT_EQ(static_cast<int>(match_job_record_field("need")), 16);
  // The last view is 7 bytes long and includes the NUL, so a comparison that stops at NUL would
  // take it for "checks".
  for (std::string_view other : {std::string_view("note"), std::string_view("ID"), std::string_view("id "),
                                 std::string_view(), std::string_view("checks\0", 7)})
    EXPECT_EQ(match_job_record_field(other), JobRecordField::Other) << other;
  EXPECT_EQ(match_check_record_field("fulfilment"), CheckRecordField::Fulfilment);
  EXPECT_EQ(match_check_record_field("url"), CheckRecordField::Url);
  EXPECT_EQ(match_check_record_field("URL"), CheckRecordField::Other);
  EXPECT_EQ(static_cast<int>(match_check_record_field("URL")), 8);
}

TEST(JobRecordFields, MatchJobStatus) {
  // The order matters: each index must equal the enum value, from running as 0 to interrupted as
  // 5.
  const char* names[] = {"running", "waiting", "succeeded", "failed", "cancelled", "interrupted"};
  for (int i = 0; i < 6; ++i) {
    auto status = match_job_status(names[i]);
    ASSERT_TRUE(status) << names[i];
    EXPECT_EQ(static_cast<int>(*status), i);
    EXPECT_EQ(job_status_name(*status), names[i]);
  }
  for (std::string_view bad : {"Running", "running ", "", "canceled"}) {
    auto status = match_job_status(bad);
    ASSERT_FALSE(status) << bad;
    EXPECT_EQ(status.error().message(),
              fmt::format("unknown variant `{}`, expected one of `running`, `waiting`, `succeeded`, `failed`, "
                          "`cancelled`, `interrupted`",
                          bad));
  }
}

}  // namespace
}  // namespace zub::editor
