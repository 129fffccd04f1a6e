/*
 * Checks how a list setting's text becomes a TOML array of strings, one per line, and how string
 * items are taken back out of a stored array.
 */
#include "zub/editor/hook_lists.hpp"

#include <gtest/gtest.h>

namespace zub::editor {
namespace {

using Strings = std::vector<std::string>;

Strings strings_of(const toml::array& array) {
  Strings out;
  for (const auto& item : array) out.push_back(item.as_string()->get());
  return out;
}

// Blank lines give no item and the ends are trimmed, even of U+00A0 (bytes C2 A0), while inner
// spaces stay.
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
    // toml++ reports an empty array as not homogeneous, so the cases without items need the second
    // test.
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

}  // namespace
}  // namespace zub::editor
