#pragma once
// Turning what the assistant generated into project files: a free file name, a
// script saved under "scripts/" (and attached to the selected object), a Diagram
// saved under "diagrams/", attached and shown.

#include <optional>
#include <string>
#include <string_view>

#include "zub/diagram/graph.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::quib {

// "folder/stem.ext", or the first of "folder/stem_2.ext", "_3", ... that the project
// does not have yet; without a project the first form.
std::string unique_project_path(const EditorState& state, std::string_view folder, std::string_view stem,
                                std::string_view extension);

// The selected entity when it is still alive.
std::optional<Entity> live_selection(const EditorState& state);

// The stem a Diagram for this object is saved under: its display name with ASCII
// letters lower-cased and other characters but letters and digits as "_"; "quib"
// when that leaves only "_".
std::string diagram_save_stem(std::string_view display_name);

// Writes the code and a line end as scripts/<stem>.x (or the next free name), attaches
// it to `attach` when given, opens it and says so in the status line. The path, or
// none when writing failed (reported).
std::optional<std::string> save_generated_script(EditorState& state, std::string_view code, std::string_view stem,
                                                 std::optional<Entity> attach);
// Writes the checked graph (not the assistant's text) as diagrams/<stem>.zdiagram,
// attaches it to the entity and shows the Diagram view.
std::optional<std::string> save_generated_diagram(EditorState& state, const diagram::Graph& graph, Entity entity);

}  // namespace zub::editor::quib
