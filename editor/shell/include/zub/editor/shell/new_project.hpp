#pragma once
// The new-project wizard in the editor: its slot, its window and the create request.
//
//   open_new_project_wizard(ui, default_projects_folder());
//   ... the window dispatcher draws new_project_wizard_window every frame ...
//   ... drain_editor_requests hands the create request to create_new_project ...

#include <filesystem>
#include <optional>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/projects/wizard.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {

// The open wizard and the create request it handed on (UI thread only).
struct NewProjectWizardSlot {
  std::optional<projects::NewProjectWizard> wizard;
  std::optional<projects::NewProjectRequest> request;
};
NewProjectWizardSlot& new_project_wizard_slot();

inline constexpr std::string_view wizard_parent_title = "Choose a parent folder for the Zub project";

// A fresh wizard on `parent`, replacing any open one.
void open_new_project_wizard(EditorUi& ui, const std::filesystem::path& parent);
void close_new_project_wizard(EditorUi& ui);
// One frame of the wizard; acts on its outcome (close, browse and create requests).
void new_project_wizard_window(EditorUi& ui);

}  // namespace zub::editor
