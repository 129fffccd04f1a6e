/*
 * Checks three pure list builders for the assistant: the chat turns passed on as history, the
 * latest console problems as text lines, and the titles of nodes looked up by id. Each test builds
 * its input by hand and compares the whole result, so order counts as much as content. Empty or
 * uneventful input gives an empty list.
 */
#include "zub/editor/assistant_lists.hpp"

#include <gtest/gtest.h>

#include "zub/diagram/catalogue.hpp"
#include "zub/editor/quib_panel.hpp"

namespace zub::editor {
namespace {

using Strings = std::vector<std::string>;

// A turn is dropped when its text is empty, and also when it carries a failure, even if part of a
// reply had arrived. The number on the fourth turn plays no part. The rest keep their order.
TEST(AssistantLists, TurnHistoryKeepsTurnsWithTextAndNoFailure) {
  using Failure = std::pair<std::string, std::string>;
  std::vector<ChatTurn> conversation = {
      {std::nullopt, "make a door", std::nullopt, ChatRole::User},
      {std::nullopt, "", std::nullopt, ChatRole::Assistant},
      {std::nullopt, "half a reply", Failure{"network", "Quib can't reach..."}, ChatRole::Assistant},
      {3, "It opens on touch.", std::nullopt, ChatRole::Assistant},
      {std::nullopt, "and close it", std::nullopt, ChatRole::User},
  };
  std::vector<ChatMessage> expected = {
      {ChatRole::User, "make a door"}, {ChatRole::Assistant, "It opens on touch."}, {ChatRole::User, "and close it"}};
  EXPECT_EQ(turn_history(conversation), expected);
  EXPECT_EQ(chat_role_name(ChatRole::User), "user");
  EXPECT_EQ(chat_role_name(ChatRole::Assistant), "assistant");
}

TEST(AssistantLists, RecentConsoleProblems) {
  std::deque<core::ConsoleLine> lines;
  for (int i = 0; i < 20; ++i) lines.push_back({"x", "warn " + std::to_string(i), core::console_level::warning});
  lines.push_back({"editor", "▶ play", core::console_level::info});
  // Newest first and at most eight: of warnings 0 to 19, the list runs from 19 down to 12. The
  // info line pushed last takes none of the eight places.
  auto problems = recent_console_problems(lines);
  ASSERT_EQ(problems.size(), 8u);
  EXPECT_EQ(problems.front(), "- [x] warn 19");
  EXPECT_EQ(problems.back(), "- [x] warn 12");

  std::deque<core::ConsoleLine> quiet = {{"editor", "▶ play", 0}, {"editor", "saved", 0}};
  EXPECT_EQ(recent_console_problems(quiet), Strings{});
  // The plain level 1 counts as a problem, level 0 does not.
  std::deque<core::ConsoleLine> mixed = {
      {"script", "missing file", core::console_level::error}, {"editor", "ok", 0}, {"render", "slow", 1}};
  EXPECT_EQ(recent_console_problems(mixed), (Strings{"- [render] slow", "- [script] missing file"}));
}

TEST(AssistantLists, NodeTitlesForIds) {
  gamedata::GameData data;
  std::vector<diagram::Node> nodes(2);
  nodes[0].id = 3;
  nodes[0].kind = diagram::kind::Branch{};
  nodes[1].id = 7;
  nodes[1].kind = diagram::kind::OnStart{};
  Strings expected = {diagram::node_title(nodes[1].kind, data), diagram::node_title(nodes[0].kind, data)};
  // Titles follow the order of the ids asked for, not of the nodes, and an id with no node (99) is
  // skipped without a gap.
  EXPECT_EQ(node_titles_for_ids({7, 99, 3}, nodes, data), expected);
  EXPECT_EQ(node_titles_for_ids({}, nodes, data), Strings{});
}

}  // namespace
}  // namespace zub::editor
