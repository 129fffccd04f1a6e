#pragma once
// What the assistant panel sends with a request and shows of a proposed diagram:
// the conversation as history, the newest console problems and node titles by id.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "zub/core/app.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/gamedata/gamedata.hpp"

namespace zub::editor {

enum class ChatRole : std::uint8_t { User, Assistant };

// One message of a panel conversation; `extra` is the panel's payload for turns
// that are not plain chat (such a message never enters the history).
struct QuibMessage {
  ChatRole role = ChatRole::User;
  std::string text;
  std::optional<std::string> extra;
};

// A history entry of a request: {"role": "user" | "assistant", "content": ...}.
struct ChatMessage {
  ChatRole role = ChatRole::User;
  std::string content;
  friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

std::string_view chat_role_name(ChatRole role);

inline constexpr std::size_t recent_problem_limit = 8;

// The messages with text and no extra payload, in conversation order.
std::vector<ChatMessage> chat_history(const std::vector<QuibMessage>& conversation);
// "- [source] text" for the newest 8 lines above level 0, newest first.
std::vector<std::string> recent_console_problems(const std::deque<core::ConsoleLine>& lines);
// The title of the first node with each id, list order; unknown ids are skipped.
std::vector<std::string> node_titles_for_ids(const std::vector<std::uint32_t>& ids,
                                             const std::vector<diagram::Node>& nodes,
                                             const gamedata::GameData& data);

}  // namespace zub::editor
