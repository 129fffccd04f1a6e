#pragma once
// Small shell pieces of the welcome screen, the shortcut list and the assistant's
// message rows.

#include <imgui.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "zub/editor/controls.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {

// The new-project wizard's slot, as far as the welcome screen fills it.
struct NewProjectWizardStart {
  std::filesystem::path parent_folder;
};

// The logo at 36 points beside the product caption.
void welcome_header();
// "New project…" puts a fresh wizard on the default projects folder into the slot;
// "Open project…" asks for a project folder.
void welcome_actions(std::optional<NewProjectWizardStart>& wizard, std::vector<EditorRequest>& requests);
// The last component of a project folder, or the whole path when it has none ("/").
std::string project_display_name(const std::filesystem::path& folder);
inline constexpr std::size_t welcome_recent_shown = 6;
// "RECENT" and the first six folders, each a frameless button asking to open it;
// nothing at all for an empty list.
void welcome_recent(const std::vector<std::filesystem::path>& recent, std::vector<EditorRequest>& requests);
// "GPU: " and the adapter name in the muted colour.
void welcome_gpu_line(std::string_view adapter);

// One grid row per shortcut in order: its label in the caption colour and its keys
// in the muted one. Inside a two-column table of the caller's.
void shortcut_list_rows(const Controls& controls);

// "ASSETS" and, from the right edge, the Assets panel's "+" menu of new assets.
void assets_header_row(EditorState& state, EditorUi& ui);


}  // namespace zub::editor
