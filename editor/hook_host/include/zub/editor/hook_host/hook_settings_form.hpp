#pragma once
// The settings form of a Hook panel: one collapsible section per schema section, one
// row per field (editor by type, note, problems), built every frame from the schema
// and the Hook's settings. An edit writes the setting and stamps `pending_save`; the
// panel saves hooks.settings.toml once the edits rest.
//
//   if (hook_settings_form(schema, settings, focus_key, ui)) pending_save = now;

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/hook_host/hook_settings.hpp"
#include "zub/hook/manifest.hpp"

namespace zub::editor {

// "{label} *" for a required field, else the label.
std::string hook_field_label(const hook::Field& field);
// The field shows only while its `visible_if` setting is the boolean true.
bool hook_field_visible(const hook::Field& field, const HookSettings& settings);

// Inside the open drop-down of a "choice" field: one entry per option, shown by its
// label and selected when its value equals `current`. A pick stores the value as a
// string under `key` and sets `changed`, also when the option was already selected.
void hook_choice_list(const hook::Field& field, std::string_view current, HookSettings& settings,
                      std::string_view key, bool& changed);

// One field's row; true when it wrote a value this frame.
bool hook_setting_row(const hook::Field& field, bool focused, HookSettings& settings, std::string_view key,
                      EditorUi& ui);
// The whole form; true when a value changed this frame. `focus_key` opens its section
// by default and marks its label.
bool hook_settings_form(const std::optional<std::vector<hook::Section>>& schema, HookSettings& settings,
                        const std::optional<std::string>& focus_key, EditorUi& ui);

}  // namespace zub::editor
