#pragma once
// The Diagram panel: the header row (object form or file form) with its toolbar,
// the message line, the canvas, the node palette and the settings strip (node
// settings or variables); the empty-state notice when nothing can be shown.
//
//   diagram_panel(state, ui);   // every frame while the Diagram view is shown

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/diagram/graph.hpp"
#include "zub/diagram/validate.hpp"
#include "zub/editor/diagram_layout.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::diagram_view {

void diagram_panel(EditorState& state, EditorUi& ui);

// The game data the panel works with this frame: a copy of the world's, or empty.
diagram::GameData game_data_snapshot(const EditorState& state);

// Pieces of the panel, each drawn in the current ImGui window.
void object_diagram_header_row(EditorState& state, DiagramEditState& view, Entity entity, std::string_view path,
                               const DiagramProblems& problems);
void diagram_file_header_row(EditorState& state, DiagramEditState& view, std::string_view path,
                             const std::vector<Entity>& users, const DiagramProblems& problems);
// True when the button was clicked this frame.
bool diagram_empty_state(std::string_view message, std::optional<std::string_view> button);
void settings_strip(EditorState& state, DiagramEditState& view, const diagram::GameData& data);
// A dataset picked for a DatasetRow node: its first row, or none without rows.
void pick_dataset(diagram::kind::DatasetRow& node, const diagram::GameData& data, std::string_view dataset);
// Edits working copies of a node's kind and target.
void node_settings_panel(const diagram::Node& node, const diagram::GameData& data, diagram::NodeKind& kind,
                         const diagram::Graph& graph, EditorState& state, std::optional<std::string>& target);
void variables_header_row(DiagramEditState& view, EditorState& state);
void variable_rows(std::vector<diagram::Variable>& variables, std::optional<std::size_t>& remove);

}  // namespace zub::editor::diagram_view
