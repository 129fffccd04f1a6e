#include "zub/editor/hook_lists.hpp"

#include <gtest/gtest.h>

#include "zub/editor/job_record_fields.hpp"
#include "zub/editor/tool_windows.hpp"

namespace zub::editor {
namespace {

using Strings = std::vector<std::string>;

Strings strings_of(const toml::array& array) {
  Strings out;
  for (const auto& item : array) out.push_back(item.as_string()->get());
  return out;
}

TEST(HookLists, ListSettingFromText) {
  struct Case {
    std::string_view text;
    Strings items;
  } cases[] = {
      {"  a.png \r\n\nb.png", {"a.png", "b.png"}},
      {"\n  \r\n\t\n", {}},
      {"my shot 1.png\n", {"my shot 1.png"}},
      {"", {}},
      {"x\xC2\xA0\n", {"x"}},
  };
  for (const auto& c : cases) {
    toml::array array = list_setting_from_text(c.text);
    EXPECT_EQ(array.size(), c.items.size()) << c.text;
    EXPECT_TRUE(array.is_homogeneous(toml::node_type::string) || array.empty());
    EXPECT_EQ(strings_of(array), c.items) << c.text;
  }
}

TEST(HookLists, ListSettingItemsKeepStrings) {
  toml::table stored = toml::parse(R"(shots = ["a.png", 3, "b.png", ["c"], true]
name = "solo")");
  EXPECT_EQ(list_setting_items(*stored["shots"].as_array()), (Strings{"a.png", "b.png"}));
  EXPECT_EQ(stored["name"].as_array(), nullptr);  // the caller then uses no items
  EXPECT_EQ(list_setting_items(toml::array{}), Strings{});
}

TEST(JobRecordFields, MatchMembersExactly) {
  EXPECT_EQ(match_job_record_field("id"), JobRecordField::Id);
  EXPECT_EQ(match_job_record_field("platform_build"), JobRecordField::PlatformBuild);
  EXPECT_EQ(match_job_record_field("need"), JobRecordField::Need);
  EXPECT_EQ(static_cast<int>(match_job_record_field("need")), 16);
  for (std::string_view other : {std::string_view("note"), std::string_view("ID"), std::string_view("id "),
                                 std::string_view(), std::string_view("checks\0", 7)})
    EXPECT_EQ(match_job_record_field(other), JobRecordField::Other) << other;
  EXPECT_EQ(match_check_record_field("fulfilment"), CheckRecordField::Fulfilment);
  EXPECT_EQ(match_check_record_field("url"), CheckRecordField::Url);
  EXPECT_EQ(match_check_record_field("URL"), CheckRecordField::Other);
  EXPECT_EQ(static_cast<int>(match_check_record_field("URL")), 8);
}

TEST(JobRecordFields, MatchJobStatus) {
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

TEST(ToolWindows, OpenTheMissingOnes) {
  struct Window {
    ToolWindowKind kind;
  };
  using K = ToolWindowKind;
  std::vector<K> wanted = {K::RenameAsset, K::TorvelManager, K::StorePublishing};
  EXPECT_EQ(tool_windows_to_open(wanted, std::vector<Window>{{K::TorvelManager}, {K::SteamExport}}),
            (std::vector<K>{K::RenameAsset, K::StorePublishing}));
  EXPECT_EQ(tool_windows_to_open(wanted, std::vector<Window>{}), wanted);
  EXPECT_EQ(tool_windows_to_open({}, std::vector<Window>{{K::Export}}), std::vector<K>{});
  EXPECT_EQ(static_cast<int>(K::Shortcuts), 11);
}

}  // namespace
}  // namespace zub::editor
