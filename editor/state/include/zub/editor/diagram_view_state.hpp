#pragma once
// The Diagram view's state: the graph being edited, its selection and history, and
// the file it came from; and loading a .zdiagram file into it.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zub/diagram/graph.hpp"
#include "zub/ecs/entity.hpp"

namespace zub::editor {

struct EditorState;

struct DiagramViewState {
  diagram::Graph graph;
  std::set<std::uint32_t> selected_nodes;
  std::optional<std::size_t> selected_link;  // index into graph.links
  std::vector<diagram::Graph> undo;          // whole-graph snapshots, oldest first
  std::vector<diagram::Graph> redo;
  bool focus = false;
  std::optional<std::string> path;              // the open file
  std::optional<ecs::Entity> opened_selection;  // the selection when the file was opened
  // Set when the file could not be read or parsed: the empty graph shown then must
  // never be written over it.
  std::optional<std::string> load_error;
};

// Reads the project file and parses it into the view, with fresh selection and
// history; a failure goes to the editor's error report and leaves an empty graph.
// True when the file was loaded.
bool load_diagram_document(DiagramViewState& view, EditorState& state, std::string_view path);

}  // namespace zub::editor
