/*
 * Builds two plain string lists from data passed in, console problems and diagram node titles, and
 * keeps no state.
 */
#include "zub/editor/assistant_lists.hpp"

#include <fmt/format.h>

#include "zub/diagram/catalogue.hpp"

namespace zub::editor {

// Walks from the back, so the last line comes first. Info lines do not count towards the limit.
std::vector<std::string> recent_console_problems(const std::deque<core::ConsoleLine>& lines) {
  std::vector<std::string> out;
  for (auto it = lines.rbegin(); it != lines.rend() && out.size() < recent_problem_limit; ++it)
    if (it->level != core::console_level::info) out.push_back(fmt::format("- [{}] {}", it->source, it->text));
  return out;
}

// Follows the order of ids: a repeated id repeats its title, and an unknown one is skipped, so the
// result can be shorter.
std::vector<std::string> node_titles_for_ids(const std::vector<std::uint32_t>& ids,
                                             const std::vector<diagram::Node>& nodes,
                                             const gamedata::GameData& data) {
  std::vector<std::string> out;
  for (std::uint32_t id : ids)
    for (const diagram::Node& n : nodes)
      if (n.id == id) {
        out.push_back(diagram::node_title(n.kind, data));
        break;
      }
  return out;
}

}  // namespace zub::editor
