#pragma once
// Making a project from the wizard's request and opening it in the editor.
//
//   state.report_error(create_project_from_template(state, request.folder, request));

#include <filesystem>

#include "zub/core/error.hpp"
#include "zub/editor/projects/wizard.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::projects {

// Writes the template into `folder` and opens it: 2D templates start in the 2D view,
// the Diagram Starter with the Diagram view open and "Lift" selected.
Result<void> create_project_from_template(EditorState& state, const std::filesystem::path& folder,
                                          const NewProjectRequest& request);

}  // namespace zub::editor::projects
