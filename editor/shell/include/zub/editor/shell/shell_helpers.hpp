#pragma once
// Small shell pieces other panels call: opening Project Settings, drop-down choices,
// the outer frame of a component section, the toolbar's text buttons, the Torvels of
// the Torvel settings menu, a fog kind's JSON value, the Torvel settings entries of
// the Project menu and the "+" button of an asset group header.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zub/editor/controls.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/shell/controls_tab.hpp"
#include "zub/editor/shell/standins.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/json/value.hpp"
#include "zub/resource/project_config.hpp"

namespace zub::editor {

// The Project Settings window's working copies: a document of the project it was
// opened in, kept until saved, cancelled or the project is switched.
struct ProjectSettingsWindow {
  resource::ProjectConfig config;
  Controls controls;
  ControlsEditorState controls_state;
  std::uint8_t tab = 0;  // 0 "Project", 1 "Editor Controls"
  resource::ProjectConfig base;  // what `config` was taken from: the fields edited are those that differ
  std::filesystem::path root;    // the project's folder
  bool changed_on_disk = false;  // a save found zub.project written by someone else: the window asks
  bool closing = false;          // its close found unsaved edits: the window asks what to do with them
};

// Opens a fresh window in the slot, or with no project only sets the status line.
void open_project_settings(std::optional<ProjectSettingsWindow>& slot, EditorState& state);
// The Project Settings window of the main window (UI thread only).
std::optional<ProjectSettingsWindow>& project_settings_slot();
// The window's draft when it belongs to the open project and holds edits not saved.
const ProjectSettingsWindow* unsaved_project_settings(const EditorState& state);
// The text of zub.project the draft's save would write now.
std::string project_settings_text(const EditorState& state, const ProjectSettingsWindow& window);
// Saves an unsaved draft (asking, as a save from the window does); on failure the line
// that names it ("Couldn't save zub.project: …").
std::optional<std::string> save_project_settings_draft(EditorState& state);
// The window's content until the Project Settings window arrives: its tab row, the
// Editor Controls tab, and Save (the changed controls written and made live) or Cancel.
// False when the window asks to close.
bool project_settings_body(EditorState& state, ui::UiContext& ctx, ProjectSettingsWindow& window);

template <class T>
struct ChoiceOption {
  T value;
  std::string label;
};

// One of a fixed set of kinds, or a text.
using KindOrText = std::variant<std::uint8_t, std::string>;

// The drop-down list while open: each option selectable, marked when equal to the
// current value; a different option replaces the current value. True on a change.
template <class T>
bool choice_list_entries(std::span<const ChoiceOption<T>> options, T& current);
bool choice_combo(std::string_view id, KindOrText& current, std::span<const ChoiceOption<KindOrText>> options);
bool text_choice_combo(std::string_view id, std::string& current, std::span<const ChoiceOption<std::string>> options);
bool byte_choice_combo(std::uint8_t& current, std::span<const ChoiceOption<std::uint8_t>, 3> options);

bool toolbar_text_button(std::string_view text);

// Every manifest but "zub.publish" and those with neither config fields nor a dashboard.
std::vector<TorvelInfo> torvels_with_settings(std::span<const TorvelInfo> manifests);

json::Value fog_kind_value(gamesys::fog::FogKind kind);

// The manifests of the records, in order.
std::vector<torvel::Manifest> manifests_of(std::span<const TorvelInfo> torvels);

}  // namespace zub::editor
