#include "zub/editor/shell/new_project.hpp"

#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/shell/settings.hpp"
#include "zub/editor/ui/context.hpp"

namespace zub::editor {

NewProjectWizardSlot& new_project_wizard_slot() {
  static NewProjectWizardSlot slot;
  return slot;
}

void open_new_project_wizard(EditorUi& ui, const std::filesystem::path& parent) {
  NewProjectWizardSlot& slot = new_project_wizard_slot();
  slot.wizard = projects::new_wizard_state(parent);
  slot.request.reset();
  ui.wizard_open = true;
}

void close_new_project_wizard(EditorUi& ui) {
  new_project_wizard_slot() = {};
  ui.wizard_open = false;
}

void new_project_wizard_window(EditorUi& ui) {
  NewProjectWizardSlot& slot = new_project_wizard_slot();
  // Opened from a menu that only set the flag.
  if (!slot.wizard) slot.wizard = projects::new_wizard_state(default_projects_folder());
  ui::UiContext* ctx = ui::current_ui();
  if (!ctx) return;
  // A parent folder typed in place of a native folder dialog, over the wizard it fills in.
  if (ui.path_prompt && wizard_prompt(*ui.path_prompt)) {
    path_prompt_body(ui);
    return;
  }
  // The tool window is the wizard's own native window.
  projects::WizardOutcome out = projects::new_project_wizard(*ctx, *slot.wizard, true);
  switch (out.kind) {
    case projects::WizardOutcome::Kind::nothing: break;
    case projects::WizardOutcome::Kind::close: close_new_project_wizard(ui); break;
    case projects::WizardOutcome::Kind::browse:
      ui.requests.push_back(EditorRequest{EditorRequest::Kind::wizard_parent_dialog, {}, {}, false});
      break;
    case projects::WizardOutcome::Kind::create:
      slot.request = std::move(out.request);
      ui.requests.push_back(EditorRequest{EditorRequest::Kind::create_project, {}, {}, false});
      break;
  }
}

}  // namespace zub::editor
