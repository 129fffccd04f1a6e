#pragma once
// The node palette and node search, one popup: its categories, the match rule (the
// whole lower-cased query inside the lower-cased title, else inside the category
// name), the pin filter of a dragged wire, the rows it lists, and the popup itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/diagram/catalogue.hpp"
#include "zub/editor/diagram_view_state.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::diagram_view {

// "EVENTS", "OBJECTS", "APPEARANCE & PHYSICS", "DATASETS", "VARIABLES",
// "DECISIONS & MATH", "SCRIPT FIELDS" or "INTEGRATION".
std::string_view node_category(const diagram::NodeKind& kind);

// The first pin of the template on the side facing the dragged pin that it can
// connect to, in pin order.
const diagram::PinDef* first_compatible_pin(const diagram::NodePins& pins, const WireDrag& drag);

// Whether the template is listed for the lower-cased query and the pending pin.
bool palette_entry_matches(std::string_view lower_query, const std::optional<WireDrag>& pending,
                           const diagram::GameData& data, const diagram::Graph& graph, const diagram::NodeKind& kind);

// The templates offered: the palette's, then the script-field templates of the shown
// object's script when it has one and a project is open.
std::vector<diagram::NodeKind> palette_entries(EditorState& state, const diagram::Graph& graph,
                                               const diagram::GameData& data, std::optional<Entity> shown);

// One line of the listing: a category heading or an entry (index into the entries).
struct PaletteLine {
  bool heading = false;
  std::string text;
  std::size_t entry = 0;
};
// The listed lines of the entries that match, a heading before each change of
// category; empty when nothing matches. `first` receives the first match.
std::vector<PaletteLine> palette_lines(const std::vector<diagram::NodeKind>& entries, std::string_view query,
                                       const std::optional<WireDrag>& pending, const diagram::GameData& data,
                                       const diagram::Graph& graph, std::optional<std::size_t>* first = nullptr);

// The popup, every frame; adds the chosen node and closes the request.
void node_palette_popup(EditorState& state, DiagramEditState& view, const diagram::GameData& data,
                        std::optional<Entity> shown);

}  // namespace zub::editor::diagram_view
