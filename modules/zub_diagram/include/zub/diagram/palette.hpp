#pragma once
// The node templates the editor offers for adding nodes, in palette order.

#include <vector>

#include "zub/diagram/graph.hpp"
#include "zub/gamedata/gamedata.hpp"
#include "zub/script/editor.hpp"

namespace zub::diagram {

// Fixed entries, then one DatasetRow per dataset, one Constant per constant, a
// GetVariable and a SetVariable per variable of the graph, then more fixed entries.
std::vector<NodeKind> node_palette(const gamedata::GameData& data, const Graph& graph);
// Get (and, for EDIT fields, Set) entries for the script's fields of the five
// kinds diagrams can hold.
std::vector<NodeKind> palette_script_field_entries(const std::vector<script::ScriptFieldInfo>& fields);

}  // namespace zub::diagram
