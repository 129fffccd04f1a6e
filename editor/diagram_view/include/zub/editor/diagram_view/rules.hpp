#pragma once
// Small rules of the Diagram view's texts and forms: the error count, the header's
// target, the usage line, a node's hover lines, the variables panel's add rule and
// value types, and the node settings' target choices.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/diagram/graph.hpp"
#include "zub/diagram/validate.hpp"
#include "zub/ecs/world.hpp"

namespace zub::editor::diagram_view {

// "● 1 error", "● 2 errors"; none without errors.
std::optional<std::string> error_count_text(const std::vector<diagram::DiagramIssue>& problems);
std::optional<std::string> error_count_label(std::size_t errors);
// "⚠ 3"; none without warnings.
std::optional<std::string> warning_count_text(const std::vector<diagram::DiagramIssue>& problems);
std::optional<std::string> warning_count_label(std::size_t warnings);
// "→ " and the part of the path after its last "/".
std::string header_target_text(std::string_view path);
// "not used by any object", "used by {name}", "used by {n} objects".
std::string usage_line(const ecs::World& world, const std::vector<ecs::Entity>& users);

// The node's validation messages, then "While playing: {}" when a play-state text is given.
std::vector<std::string> node_hover_lines(const std::vector<std::string>& messages,
                                          const std::optional<std::string>& play_state);

// The candidate name trimmed; "+ Add" is enabled when it is not blank and no variable
// has exactly that name.
std::string variable_candidate(std::string_view typed);
bool can_add_variable(const diagram::Graph& graph, std::string_view typed);
// The types a variable may have, in menu order (Bool .. Entity).
const std::vector<diagram::ValueType>& variable_value_types();
// The value a variable gets when it changes to the type.
diagram::Value initial_value(const diagram::ValueType& type);

// A choice of a drop-down: a value and its label.
struct TargetChoice {
  std::optional<std::string> value;  // none: Self
  std::string label;
};
// "Self", then every named entity's path in hierarchy order, then "{} (missing)" for a
// stored target that matches none.
std::vector<TargetChoice> target_choices(const ecs::World& world, const std::optional<std::string>& target);

// The entities of the scene, hierarchy order, whose Diagram names the file exactly.
std::vector<ecs::Entity> diagram_users(const ecs::World& world, std::string_view path);

}  // namespace zub::editor::diagram_view
