/*
 * Checks that the wanted tool windows not yet open are returned in the order they were wanted.
 */
#include "zub/editor/tool_windows.hpp"

#include <gtest/gtest.h>

namespace zub::editor {
namespace {

TEST(ToolWindows, OpenTheMissingOnes) {
  struct Window {
    ToolWindowKind kind;
  };
  using K = ToolWindowKind;
  std::vector<K> wanted = {K::RenameAsset, K::TorvelManager, K::StorePublishing};
  // SteamExport is open but not wanted, so it has no effect; TorvelManager is both and drops out.
  EXPECT_EQ(tool_windows_to_open(wanted, std::vector<Window>{{K::TorvelManager}, {K::SteamExport}}),
            (std::vector<K>{K::RenameAsset, K::StorePublishing}));
  EXPECT_EQ(tool_windows_to_open(wanted, std::vector<Window>{}), wanted);
  EXPECT_EQ(tool_windows_to_open({}, std::vector<Window>{{K::Export}}), std::vector<K>{});
  EXPECT_EQ(static_cast<int>(K::Shortcuts), 11);
}

}  // namespace
}  // namespace zub::editor
