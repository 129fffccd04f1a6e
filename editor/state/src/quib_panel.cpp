/*
 * Fills in a chat panel's input and turns its conversation into a plain list of messages.
 */
#include "zub/editor/quib_panel.hpp"

namespace zub::editor {

QuibPanel new_quib_panel() { return QuibPanel{}; }

void ask_quib(QuibPanel& panel, std::string_view mode, std::string_view text) {
  panel.mode = std::string(mode);
  panel.input = std::string(text);
  panel.focus_input = true;
}

// Failed turns and turns without content are left out; the others keep their order.
std::vector<ChatMessage> turn_history(const std::vector<ChatTurn>& conversation) {
  std::vector<ChatMessage> out;
  for (const ChatTurn& t : conversation)
    if (!t.failure && !t.content.empty()) out.push_back({t.role, t.content});
  return out;
}

}  // namespace zub::editor
