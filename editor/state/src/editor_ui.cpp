/*
 * Opens and closes the editor's views, chooses what the main view shows, and saves open work
 * before play or export. The open flags are split between EditorUi and EditorState, which is why
 * most functions take both. The main view shows the scene, an asset preview or the Diagram editor;
 * switching first undoes the previous special content through leave_special_main_view.
 */
#include "zub/editor/editor_ui.hpp"

#include "zub/editor/name_rules.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/editor/typed_fields.hpp"

namespace zub::editor {

EditorUi new_editor_ui(std::vector<std::filesystem::path> recent, std::vector<std::filesystem::path> other) {
  EditorUi ui;
  ui.recent_projects = std::move(recent);
  ui.other_projects = std::move(other);
  return ui;
}

// With no project open there is no setting to forbid it, so the assistant counts as available.
bool assistant_available(const EditorState& state) { return !state.project || state.project->config.quib.enabled; }

// Counts what can be seen, not just raised flags: with the left dock closed, objects and assets
// add 0 even if both flags are set.
std::uint32_t open_view_count(const EditorUi& ui, const EditorState& state) {
  std::uint32_t n = 0;
  n += ui.inspector_open;
  n += state.diagram_open;
  n += ui.main_view_open;
  n += state.console_open;
  if (assistant_available(state)) n += state.assistant_open;
  if (ui.left_dock_open) n += ui.objects_open + ui.assets_open;
  return n;
}

// A hidden main view must not go on holding the game's input or a drag.
void hide_main_view_effects(EditorUi& ui) {
  ui.main_view_rect = {};
  ui.game_input_captured = false;
  ui.main_view_hovered = false;
  ui.main_view_dragging = false;
}

// Asking for a left view while its dock is closed shows it, even if its flag was already set;
// otherwise the flag flips.
void toggle_view(EditorUi& ui, EditorState& state, View view) {
  bool left = view == View::objects || view == View::assets;
  if (left && !ui.left_dock_open) {
    (view == View::objects ? ui.objects_open : ui.assets_open) = true;
    ui.left_dock_open = true;
    ui.left_dock_on_assets = view == View::assets;
  } else {
    if (view == View::quib && !assistant_available(state)) return;
    bool* flag = nullptr;
    switch (view) {
      case View::objects: flag = &ui.objects_open; break;
      case View::assets: flag = &ui.assets_open; break;
      case View::inspector: flag = &ui.inspector_open; break;
      case View::diagram: flag = &state.diagram_open; break;
      case View::game_view: flag = &ui.main_view_open; break;
      case View::console: flag = &state.console_open; break;
      case View::quib: flag = &state.assistant_open; break;
    }
    // The view being closed is still in the count, so a count of 1 means it is the last one.
    if (*flag && open_view_count(ui, state) < 2) {
      state.set_status("Keep at least one view open.");
      return;
    }
    *flag = !*flag;
    if (*flag && left) {
      ui.left_dock_open = true;
      ui.left_dock_on_assets = view == View::assets;
    }
    if (*flag && view == View::quib) ui.assistant_just_opened = true;
  }
  if (!ui.main_view_open) hide_main_view_effects(ui);
}

namespace {

void leave_special_main_view(EditorUi& ui, EditorState& state) {
  ui.preview_mode = false;
  auto tab = std::move(ui.open_tab);
  ui.open_tab.reset();
  // Closing a tab ends the sound it was previewing.
  if (tab) state.stop_sound_preview();
  // The stored value is the diagram flag from before the main view borrowed the editor. It is
  // cleared after use so that a later call cannot restore it again.
  if (ui.diagram_in_main) {
    state.diagram_open = *ui.diagram_in_main;
    ui.diagram_in_main.reset();
  }
}

}  // namespace

// Order matters: save, leave, then open. `path` must not view text held by ui.open_tab or
// ui.preview_path, as both are replaced before it is last read.
void open_in_main_view(EditorUi& ui, EditorState& state, std::string_view path) {
  // Another file in the Preview's place: the script typed there goes to its file first,
  // and stays shown when it cannot.
  if (ui.preview_mode && ui.open_tab && ui.open_tab->editing && ui.open_tab->path != path)
    if (auto tab = state.script_tab_of(ui.open_tab->path); tab && state.script_tabs[*tab].dirty())
      if (!state.save_script_tab(*tab)) return;
  leave_special_main_view(ui, state);
  ui.main_view_open = true;
  ui.preview_mode = true;
  ui.preview_path = std::string(path);
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos && name.substr(dot + 1) == "zdiagram") {
    // Recorded after leave_special_main_view has put the flag back. Going from one diagram to
    // another with the flag at first false stores false again; without that step it would store
    // true and the view would stay open.
    ui.diagram_in_main = state.diagram_open;
    // A file that cannot be loaded is reported; the Diagram editor shows all the same.
    load_diagram_document(ui.diagram_view, state, path);
    ui.diagram_view.file_path = std::string(path);
    ui.diagram_view.file_owner = state.selected;
    state.diagram_open = true;
    ui.game_input_captured = false;
    return;
  }
  // Without a project no worker is started, though the preview mode and path are already set.
  if (state.project) {
    // The copy shares only the read-only game pack, if any, with the preview thread.
    auto build = state.hooks.build_asset_preview ? state.hooks.build_asset_preview
                                                 : preview::PreviewBuilder(preview::build_asset_preview);
    ui.open_tab = preview::spawn_asset_preview_worker(state.project->resources, std::string(path), std::move(build));
    // A script open for editing shows as it was left, typing and all, or as its file is
    // now when another program wrote it and nothing was typed.
    const auto tab = state.script_tab_of(path);
    if (tab) state.follow_script_file(*tab);
    ui.open_tab->editing = tab.has_value();
    ui.game_input_captured = false;
  }
}

void show_scene_in_main_view(EditorUi& ui, EditorState& state) {
  leave_special_main_view(ui, state);
  ui.main_view_open = true;
}

void begin_asset_rename(EditorUi& ui, std::string_view path) {
  auto slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string_view stem = name;
  auto dot = name.rfind('.');
  // "car.v2.glb" gives "car.v2". A leading dot is no extension, so ".env" stays whole; ".." needs
  // its own test because its last dot is at index 1.
  if (name != ".." && dot != std::string_view::npos && dot != 0) stem = name.substr(0, dot);
  ui.rename_request = RenameRequest{std::string(path), utf8_lossy(stem), true, utf8_lossy(stem)};
}


void start_play(EditorState& state, EditorUi& ui) {
  if (state.playing) return;
  if (ui.save_open_documents) {
    // Typed fields are committed before saving, so that the save includes them.
    commit_typed_fields(state);
    std::vector<std::string> unsaved = ui.save_open_documents(state, ui, DocumentsSaved::read_by_play);
    if (!unsaved.empty()) {
      state.set_status_owned(fmt::format("Play needs the open files saved. {}", unsaved.front()));
      return;
    }
  }
  state.start_play();
}

// No value means the export may go on. Without the save hook only a changed scene is saved, and
// not during play.
std::optional<Error> save_before_export(EditorState& state, EditorUi& ui) {
  if (!ui.save_open_documents) {
    if (state.playing || !state.scene_is_dirty()) return std::nullopt;
    auto saved = state.save_scene();
    return saved ? std::nullopt : std::optional<Error>(saved.error());
  }
  std::vector<std::string> unsaved = ui.save_open_documents(state, ui, DocumentsSaved::all);
  if (unsaved.empty()) return std::nullopt;
  return Error(fmt::format("Not exported: {}", unsaved.front()));
}

}  // namespace zub::editor
