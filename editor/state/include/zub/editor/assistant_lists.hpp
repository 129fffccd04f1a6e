#pragma once
// What the assistant panel sends with a request and shows of a proposed diagram:
// the newest console problems and node titles by id (the conversation's history is
// turn_history, quib_panel.hpp).

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "zub/core/app.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/gamedata/gamedata.hpp"

namespace zub::editor {

inline constexpr std::size_t recent_problem_limit = 8;

// "- [source] text" for the newest 8 lines above level 0, newest first.
std::vector<std::string> recent_console_problems(const std::deque<core::ConsoleLine>& lines);
// The title of the first node with each id, list order; unknown ids are skipped.
std::vector<std::string> node_titles_for_ids(const std::vector<std::uint32_t>& ids,
                                             const std::vector<diagram::Node>& nodes,
                                             const gamedata::GameData& data);

}  // namespace zub::editor
