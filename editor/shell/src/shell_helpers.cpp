/*
 * Runs the project settings window and supplies the drop-down lists and small conversions used
 * around it. One optional window sits in a static slot and edits its own copies of the config and
 * the controls. Unsaved edits show as a difference between config and base, or between the
 * window's controls and those in the editor state. Saving from the buttons, from the closing
 * question or as a draft goes through save_window, whose result decides whether the question about
 * a changed file appears on the next pass through the body.
 */
#include "zub/editor/shell/shell_helpers.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include "zub/editor/new_asset.hpp"
#include "zub/editor/projects/settings.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor {

namespace {

// Returns a pointer into the caller's options, so it lasts only as long as they do. The first
// match wins if values repeat, and null means that current is not among the options.
template <class T>
const ChoiceOption<T>* selected_option(std::span<const ChoiceOption<T>> options, const T& current) {
  for (const ChoiceOption<T>& o : options)
    if (o.value == current) return &o;
  return nullptr;
}

// The option shown is looked up before the list is drawn, so on the frame of a choice both the
// field and the logged text still carry the old label. A value matching no option shows as empty
// text.
template <class T>
bool combo(const char* id, T& current, std::span<const ChoiceOption<T>> options) {
  const ChoiceOption<T>* shown = selected_option(options, current);
  bool changed = false;
  if (ImGui::BeginCombo(id, shown ? shown->label.c_str() : "")) {
    changed = choice_list_entries(options, current);
    ImGui::EndCombo();
  }
  ui::log_drawn_text({shown ? shown->label : std::string(), ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
  return changed;
}

}  // namespace

// Replaces whatever window the slot held, along with its unsaved edits. Config and base start as
// equal copies, so a fresh window counts as unchanged, and the root records which project it
// belongs to.
void open_project_settings(std::optional<ProjectSettingsWindow>& slot, EditorState& state) {
  if (!state.project) {
    state.set_status("Open or create a project first (Project menu)");
    return;
  }
  const resource::ProjectConfig& config = state.project->config;
  slot = ProjectSettingsWindow{config, state.controls, ControlsEditorState{}, 0, config, state.project->resources.root};
}

// The slot is created on the first call and lives until the program ends. Callers get a reference
// to it, so filling or resetting it is seen everywhere.
std::optional<ProjectSettingsWindow>& project_settings_slot() {
  static std::optional<ProjectSettingsWindow> slot;
  return slot;
}

// A window opened for another project root does not count as unsaved here. The returned pointer
// leads into the slot and must not be kept once the slot is reset or refilled.
const ProjectSettingsWindow* unsaved_project_settings(const EditorState& state) {
  const auto& window = project_settings_slot();
  if (!window || !state.project || window->root != state.project->resources.root) return nullptr;
  if (window->config == window->base && window->controls == state.controls) return nullptr;
  return &*window;
}

std::string project_settings_text(const EditorState& state, const ProjectSettingsWindow& window) {
  if (!state.project) return {};
  return resource::format_project_config(projects::edited_config(state.project->config, window.base, window.config));
}

namespace {

projects::SettingsSave save_window(EditorState& state, ProjectSettingsWindow& window, DocumentOverwrite overwrite) {
  const auto saved = projects::save_project_settings(state, {window.config, window.base, window.controls}, overwrite);
  // Set anew on each save, so a later attempt that succeeds or fails for another reason also takes
  // the question down.
  window.changed_on_disk = saved == projects::SettingsSave::changed_on_disk;
  // Both copies are taken from the project after a save, which makes config equal base again. On
  // the other results the edits stay as they were.
  if (saved == projects::SettingsSave::saved) window.base = window.config = state.project->config;
  return saved;
}

// zub.project was written by someone else since the editor read it.
void settings_changed_on_disk(EditorState& state, ProjectSettingsWindow& window) {
  const ui::ChangedOnDiskAnswer answer = ui::changed_on_disk_question(
      state, {.path = projects::project_file_name, .what = "project's settings file", .marks = "settings_changed",
              .title_points = 15});
  const bool overwrite = answer == ui::ChangedOnDiskAnswer::overwrite;
  const bool reload = answer == ui::ChangedOnDiskAnswer::reload;
  const bool keep = answer == ui::ChangedOnDiskAnswer::keep;
  if (overwrite) {
    // The result is not needed here: save_window updates the flag itself, and the window stays
    // open whatever the outcome.
    save_window(state, window, DocumentOverwrite::confirmed);
  } else if (reload) {
    // A failed reload leaves changed_on_disk set, so the question stays up and the edits are kept.
    if (auto reloaded = projects::reload_project_config(state); !reloaded) {
      state.report_error(reloaded);
    } else {
      // Only the config edits are replaced by what was read. Edits to the controls remain in the
      // window.
      window.base = window.config = state.project->config;
      window.changed_on_disk = false;
      state.set_status("Project settings reloaded");
    }
  } else if (keep) {
    window.changed_on_disk = false;
  }
}

}  // namespace

// An empty result means either that nothing was unsaved or that the save worked; otherwise the
// text says why it failed. A non-null answer from unsaved_project_settings also proves that the
// slot is filled, which the dereference below relies on.
std::optional<std::string> save_project_settings_draft(EditorState& state) {
  auto& window = project_settings_slot();
  if (!unsaved_project_settings(state)) return std::nullopt;
  switch (save_window(state, *window, DocumentOverwrite::ask)) {
    case projects::SettingsSave::saved: return std::nullopt;
    case projects::SettingsSave::changed_on_disk:
      return fmt::format("Couldn't save {0}: {0} {1}", projects::project_file_name, changed_on_disk_text);
    case projects::SettingsSave::failed: break;
  }
  // The reason for a failure is taken from the status message, with a fixed text when there is
  // none.
  return fmt::format("Couldn't save {}: {}", projects::project_file_name,
                     state.status ? state.status->text : std::string("not written"));
}

// Returns true while the window should stay open, and false after a successful save, a cancel or
// dropped edits.
bool project_settings_body(EditorState& state, ui::UiContext& ctx, ProjectSettingsWindow& window) {
  if (ui::choice_chip("Project", window.tab == 0)) window.tab = 0;
  ImGui::SameLine();
  if (ui::choice_chip("Editor Controls", window.tab == 1)) window.tab = 1;
  ImGui::Separator();
  if (window.tab == 1) {
    controls_section(window.controls_state, ctx, window.controls);
  } else {
    projects::project_settings_page(state, window.config);
  }
  ImGui::Dummy({0, 10});
  // This question comes before the closing one, so the two are never drawn together, and the save
  // and cancel buttons are held back while either is waiting.
  if (window.changed_on_disk) {
    settings_changed_on_disk(state, window);
    return true;
  }
  if (window.closing) {
    switch (ui::unsaved_edits_question(projects::project_file_name, "the window", "settings_closing", 15)) {
      case ui::UnsavedEditsAnswer::save: {
        window.closing = false;
        // A failed save (or one that met a change on disk, which the window then asks
        // about) keeps the window and the edits.
        return save_window(state, window, DocumentOverwrite::ask) != projects::SettingsSave::saved;
      }
      case ui::UnsavedEditsAnswer::drop: return false;
      case ui::UnsavedEditsAnswer::keep: window.closing = false; return true;
      // No answer yet: closing stays set, so the question is drawn again next frame.
      case ui::UnsavedEditsAnswer::none: return true;
    }
  }
  bool save = false, cancel = false;
  ui::save_cancel_buttons(save, cancel);
  if (save) return save_window(state, window, DocumentOverwrite::ask) != projects::SettingsSave::saved;
  return !cancel;
}

template <class T>
bool choice_list_entries(std::span<const ChoiceOption<T>> options, T& current) {
  // The index serves as the ImGui ID, which keeps two options with the same label apart. Picking
  // the option already marked reports no change.
  bool changed = false;
  for (std::size_t i = 0; i < options.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    bool marked = options[i].value == current;
    if (ui::selectable(options[i].label, marked) && !marked) {
      current = options[i].value;
      changed = true;
    }
    ImGui::PopID();
  }
  return changed;
}
// The template body is visible only in this source file, so a caller elsewhere with a new value
// type needs another line here or it will not link.
template bool choice_list_entries(std::span<const ChoiceOption<KindOrText>>, KindOrText&);
template bool choice_list_entries(std::span<const ChoiceOption<std::optional<KindOrText>>>,
                                  std::optional<KindOrText>&);
template bool choice_list_entries(std::span<const ChoiceOption<std::string>>, std::string&);
template bool choice_list_entries(std::span<const ChoiceOption<std::optional<std::string>>>,
                                  std::optional<std::string>&);
template bool choice_list_entries(std::span<const ChoiceOption<std::uint8_t>>, std::uint8_t&);

bool choice_combo(std::string_view id, KindOrText& current, std::span<const ChoiceOption<KindOrText>> options) {
  // ImGui hides the text after ## but still uses it as the ID. The different prefix in
  // text_choice_combo keeps the two kinds apart when both are given the same id.
  std::string combo_id = "##choice_" + std::string(id);
  return combo(combo_id.c_str(), current, options);
}

bool text_choice_combo(std::string_view id, std::string& current, std::span<const ChoiceOption<std::string>> options) {
  std::string combo_id = "##text_choice_" + std::string(id);
  return combo(combo_id.c_str(), current, options);
}

// The ID is fixed, so two of these in one window need different ID scopes around them. The span of
// exactly three is converted because combo cannot deduce its type from a fixed-size span.
bool byte_choice_combo(std::uint8_t& current, std::span<const ChoiceOption<std::uint8_t>, 3> options) {
  return combo("##byte_choice", current, std::span<const ChoiceOption<std::uint8_t>>(options));
}

bool toolbar_text_button(std::string_view text) {
  ui::ButtonSpec spec;
  spec.text = {13, ui::role_colour(ui::Role::primary_text)};
  return ui::button(text, spec);
}

std::vector<TorvelInfo> torvels_with_settings(std::span<const TorvelInfo> manifests) {
  std::vector<TorvelInfo> out;
  // An entry qualifies with config fields or a dashboard; zub.publish is left out even when it has
  // them.
  for (const TorvelInfo& t : manifests)
    if (t.id != "zub.publish" && (!t.config_fields.empty() || t.dashboard)) out.push_back(t);
  return out;
}

json::Value fog_kind_value(gamesys::fog::FogKind kind) {
  switch (kind) {
    case gamesys::fog::FogKind::Mist: return json::Value("Mist");
    case gamesys::fog::FogKind::Dust: return json::Value("Dust");
    case gamesys::fog::FogKind::Smog: return json::Value("Smog");
    case gamesys::fog::FogKind::Ghost: return json::Value("Ghost");
    case gamesys::fog::FogKind::Radiance: return json::Value("Radiance");
  }
  // Reached only by a value outside the listed kinds, such as one cast from a number.
  return json::Value("Mist");
}

std::vector<torvel::Manifest> manifests_of(std::span<const TorvelInfo> torvels) {
  std::vector<torvel::Manifest> out;
  for (const TorvelInfo& t : torvels) out.push_back(t.manifest);
  return out;
}

}  // namespace zub::editor
