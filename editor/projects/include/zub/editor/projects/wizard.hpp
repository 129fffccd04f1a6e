#pragma once
// The new-project wizard: template, name, parent folder, project folder, window size
// and physics, checked again on every frame. Drawn by the window dispatcher while a
// wizard exists:
//
//   switch (auto out = new_project_wizard(ui, *wizard); out.kind) { ... }
//
// Validation failures are not errors: the message stands in the dialog and "Create
// Project" stays disabled.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zub/editor/ui/context.hpp"

namespace zub::editor::projects {

// The template values; the picker shows them as 0, 2, 3, 4, 1, 5.
enum class ProjectTemplate : std::uint8_t {
  starter_3d = 0,
  empty_3d = 1,
  explorer_3d = 2,
  diagram_starter = 3,
  starter_2d = 4,
  empty_2d = 5,
};

struct TemplateInfo {
  ProjectTemplate value;
  std::string_view icon, label, description;
};
// In picker order.
std::span<const TemplateInfo> template_picker();
const TemplateInfo& template_info(ProjectTemplate t);
// The suggested names of a template, in their order.
std::span<const std::string_view> suggested_names(ProjectTemplate t);

struct NewProjectWizard {
  std::string name = "Zub Game";
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  bool physics_enabled = true;
  ProjectTemplate template_ = ProjectTemplate::starter_3d;
  std::string parent_folder;
  std::string folder_name;
  std::optional<std::string> error;  // the last failed creation and its causes
  std::uint64_t suggestion_counter = 0;
  bool folder_follows_name = true;
};

struct NewProjectRequest {
  std::filesystem::path folder;  // absolute; missing or an empty folder
  std::string name;              // as typed
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  bool physics_enabled = true;
  ProjectTemplate template_ = ProjectTemplate::starter_3d;
};

struct WizardOutcome {
  enum class Kind : std::uint8_t { nothing, browse, create, close } kind = Kind::nothing;
  std::optional<NewProjectRequest> request;  // with create
};

NewProjectWizard new_wizard_state(const std::filesystem::path& parent);
void set_wizard_parent(NewProjectWizard& wizard, const std::filesystem::path& folder);
// "Suggest name": the next name of the template's list, and the folder when it follows.
void suggest_name(NewProjectWizard& wizard);
// Choosing a template (also the current one) restarts the suggestions.
void choose_template(NewProjectWizard& wizard, ProjectTemplate t);
// After the name or the parent folder text changed.
void name_or_parent_changed(NewProjectWizard& wizard);

// A folder name Windows accepts too, so projects move between systems.
std::string sanitize_folder_name(std::string_view text);
// The sanitised name, or it with " 2", " 3", ... until nothing of that name is there.
std::string unique_project_folder(const std::filesystem::path& parent, std::string_view name);
// The absolute target folder, or the message of the first failed check.
std::expected<std::filesystem::path, std::string> validate_new_project(const NewProjectWizard& wizard);

// With `own_window` the dialog fills a native window of its own, where nothing lies
// outside it: only Escape, "Cancel" and the window's close end it.
WizardOutcome new_project_wizard(ui::UiContext& ui, NewProjectWizard& wizard, bool own_window = false);

}  // namespace zub::editor::projects
