#pragma once
// Graph validation: every problem of a diagram as an issue on its node.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zub/diagram/graph.hpp"
#include "zub/gamedata/gamedata.hpp"

namespace zub::diagram {

enum class IssueSeverity : std::uint8_t { Error, Warning };

struct DiagramIssue {
  std::optional<std::uint32_t> node;
  std::optional<std::string> pin;
  IssueSeverity severity = IssueSeverity::Error;
  std::string message;
  friend bool operator==(const DiagramIssue&, const DiagramIssue&) = default;
};

// The issues of the graph in a fixed order: node checks, wire checks, at most one
// loop among value nodes, nodes that nothing triggers, then a warning per id that
// several nodes hold. Never fails.
std::vector<DiagramIssue> validate_graph(const Graph& graph, const gamedata::GameData& data);

bool has_errors(const std::vector<DiagramIssue>& issues);

}  // namespace zub::diagram
