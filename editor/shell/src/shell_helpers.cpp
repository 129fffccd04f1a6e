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

template <class T>
const ChoiceOption<T>* selected_option(std::span<const ChoiceOption<T>> options, const T& current) {
  for (const ChoiceOption<T>& o : options)
    if (o.value == current) return &o;
  return nullptr;
}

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

void open_project_settings(std::optional<ProjectSettingsWindow>& slot, EditorState& state) {
  if (!state.project) {
    state.set_status("Open or create a project first (Project menu)");
    return;
  }
  slot = ProjectSettingsWindow{state.project->config, state.controls, ControlsEditorState{}, 0};
}

std::optional<ProjectSettingsWindow>& project_settings_slot() {
  static std::optional<ProjectSettingsWindow> slot;
  return slot;
}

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
  bool save = false, cancel = false;
  ui::save_cancel_buttons(save, cancel);
  if (save) return !projects::save_project_settings(state, window.config, window.controls);
  return !cancel;
}

template <class T>
bool choice_list_entries(std::span<const ChoiceOption<T>> options, T& current) {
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
template bool choice_list_entries(std::span<const ChoiceOption<KindOrText>>, KindOrText&);
template bool choice_list_entries(std::span<const ChoiceOption<std::optional<KindOrText>>>,
                                  std::optional<KindOrText>&);
template bool choice_list_entries(std::span<const ChoiceOption<std::string>>, std::string&);
template bool choice_list_entries(std::span<const ChoiceOption<std::optional<std::string>>>,
                                  std::optional<std::string>&);
template bool choice_list_entries(std::span<const ChoiceOption<std::uint8_t>>, std::uint8_t&);

bool choice_combo(std::string_view id, KindOrText& current, std::span<const ChoiceOption<KindOrText>> options) {
  std::string combo_id = "##choice_" + std::string(id);
  return combo(combo_id.c_str(), current, options);
}

bool text_choice_combo(std::string_view id, std::string& current, std::span<const ChoiceOption<std::string>> options) {
  std::string combo_id = "##text_choice_" + std::string(id);
  return combo(combo_id.c_str(), current, options);
}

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
  return json::Value("Mist");
}

std::vector<torvel::Manifest> manifests_of(std::span<const TorvelInfo> torvels) {
  std::vector<torvel::Manifest> out;
  for (const TorvelInfo& t : torvels) out.push_back(t.manifest);
  return out;
}

}  // namespace zub::editor
