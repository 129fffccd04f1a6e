#include <fmt/format.h>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/typed_fields.hpp"

namespace zub::editor {

void leave_main_view_documents(EditorState& state, EditorUi& ui) {
  ui.interface_document.reset();
  const bool had_preview = ui.preview_path.has_value() || ui.open_tab.has_value();
  show_scene_in_main_view(ui, state);
  ui.preview_path.reset();
  if (had_preview) state.stop_sound_preview();
}

Result<void> change_open_scene(EditorState& state, EditorUi& ui, std::string_view path_asked, SceneChange change) {
  const std::string path(path_asked);  // the view may be `scene_path`, which this replaces
  const bool same = state.scene_path && *state.scene_path == path;
  const bool keeps_edits = change == SceneChange::open || change == SceneChange::make_new;
  if (state.playing && keeps_edits) {
    return fail("Stop the game before switching scenes.");
  }
  // The scene shown in the main view takes the place of the interface editor.
  const bool shows = change == SceneChange::open || change == SceneChange::open_without_saving;
  if (shows && ui.interface_document && ui.interface_document->dirty()) {
    return fail("Save or revert the current interface before switching scenes.");
  }
  if (keeps_edits && !(same && change == SceneChange::open)) {
    commit_typed_fields(state);
    if (state.scene_is_dirty())
      if (auto saved = state.save_scene(); !saved) {
        // As closing does: the card lets the user keep editing or open it without saving.
        // A new scene is only refused: its name is typed again once the save can be made.
        if (change == SceneChange::open) {
          ui.close_refused = std::vector<std::string>{
              fmt::format("Couldn't save {}: {}", state.scene_display_path(), saved.error().chain())};
          ui.refused_switch = RefusedSwitch{RefusedSwitch::To::scene, path};
        }
        return std::unexpected(saved.error());
      }
  }
  if (change == SceneChange::make_new) {
    state.new_scene_at(path);
    return state.save_scene();
  }
  if (!same || change == SceneChange::reload)
    if (auto opened = state.open_scene(path); !opened) return opened;
  if (shows) leave_main_view_documents(state, ui);
  return {};
}

}  // namespace zub::editor
