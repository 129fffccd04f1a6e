/*
 * Draws a Hook's settings schema as an ImGui form and puts each edit straight into the
 * HookSettings table it was given. hook_settings_form checks the table, then passes each open
 * section to section_body, which skips hidden fields and has hook_setting_row draw a label, an
 * editor and perhaps a link. The editors are rebuilt from the stored TOML nodes on every frame, so
 * the table is the only state kept here. The bool handed back up says that a setting changed in
 * this frame; saving it is left to the caller.
 */
#include "zub/editor/hook_host/hook_settings_form.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <limits>

#include "zub/editor/hook_lists.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/markdown.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/hook/settings_check.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor {

namespace {

ImU32 pick(std::uint32_t light, std::uint32_t dark) { return ui::by_theme(ui::rgb(light), ui::rgb(dark)); }
ImU32 weak_colour() { return ui::role_colour(ui::Role::muted_text); }
ImU32 soft_colour() { return ui::role_colour(ui::Role::caption); }
ImU32 purple_colour() { return ui::role_colour(ui::Role::accent); }

ImU32 status_colour(hook::CheckStatus s) {
  switch (s) {
    case hook::CheckStatus::Ready: return pick(0x1D9355, 0xA8F0C6);
    case hook::CheckStatus::NeedsAttention: return pick(0xA06200, 0xFFD08A);
    case hook::CheckStatus::Missing: return pick(0xC42B4B, 0xFF8FA3);
    case hook::CheckStatus::RequiresPlatform: return purple_colour();
    case hook::CheckStatus::NotApplicable: break;
  }
  return weak_colour();
}

// The note and problem lines start under the editors.
void indented(std::string_view text, ImU32 colour) {
  // This offset goes with the 150-wide label cell in hook_setting_row; change them together. The
  // group below keeps further lines of the text at the same indent.
  ImGui::Dummy({154, 0});
  ImGui::SameLine(0, 0);
  ImGui::BeginGroup();
  ui::label(text, {10.5f, colour, ui::FontFamily::proportional, 0});
  ImGui::EndGroup();
}

// A missing node and one of another type both read as empty text. The stored value stays as it is
// until the user edits the field.
std::string text_of(const toml::node* node) {
  if (const auto* s = node ? node->as_string() : nullptr) return s->get();
  return {};
}

// Clearing a field erases its key, so an emptied text counts as unset. The local TOML value may go
// out of scope because set_hook_setting stores a copy.
void write_text(HookSettings& settings, std::string_view key, const std::string& text) {
  if (text.empty()) return set_hook_setting(settings, key, nullptr);
  toml::value<std::string> value(text);
  set_hook_setting(settings, key, &value);
}

void write_array(HookSettings& settings, std::string_view key, const toml::array& items) {
  set_hook_setting(settings, key, items.empty() ? nullptr : &items);
}

// `stored` points into `settings`, and a write can replace or erase that node. Each case therefore
// copies what it needs first and doesn't touch `stored` after writing.
bool field_editor(const hook::Field& field, HookSettings& settings, std::string_view key) {
  // Leaves 44 free on the right, where the row may add its link button, but never goes below 80:
  // 300 available gives 256, while 100 gives 80 and not 56.
  const float width = std::max(ImGui::GetContentRegionAvail().x - 44, 80.0f);
  const toml::node* stored = lookup_hook_setting(settings, key);
  const std::string id = "##hook_field_" + std::string(key);
  using T = hook::FieldType;
  switch (field.type) {
    case T::Text:
    case T::Path:
    case T::Multiline: {
      std::string text = text_of(stored);
      ImGui::SetNextItemWidth(width);
      const bool edited =
          field.type == T::Multiline
              ? ui::text_input_multiline(id.c_str(), text, {width, ImGui::GetTextLineHeight() * 4 + 8})
              : ui::text_input_with_hint(id.c_str(), field.placeholder.c_str(), text);
      ui::log_drawn_text({text, ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
      if (edited) write_text(settings, key, text);
      return edited;
    }
    case T::Number: {
      // An unset number shows the field's minimum, or 0 without one, and nothing is stored until
      // it is edited. A stored integer is accepted too, but an edit writes it back as a float.
      double value = field.min.value_or(0);
      if (stored && stored->is_floating_point()) value = stored->as_floating_point()->get();
      else if (stored && stored->is_integer()) value = static_cast<double>(stored->as_integer()->get());
      // The limits count only as a pair. With a minimum of 1 and no maximum, the drag gets the
      // whole range of a double and no clamp flag.
      const bool bounded = field.min && field.max;
      const double lo = bounded ? *field.min : -std::numeric_limits<double>::max();
      const double hi = bounded ? *field.max : std::numeric_limits<double>::max();
      ImGui::SetNextItemWidth(width);
      const double before = value;
      const bool edited = ImGui::DragScalar(id.c_str(), ImGuiDataType_Double, &value, 0.1f, &lo, &hi, "%.3f",
                                            bounded ? ImGuiSliderFlags_AlwaysClamp : 0);
      // This comes before the store because one non-finite float in the table makes
      // hook_settings_json return an empty object for the whole Hook.
      ui::refuse_non_finite(value, before);
      if (edited) {
        toml::value<double> v(value);
        set_hook_setting(settings, key, &v);
      }
      return edited;
    }
    case T::Bool: {
      // Unset or not a boolean reads as off. Unlike an emptied text, switching off stores an
      // explicit false.
      bool on = stored && stored->is_boolean() && stored->as_boolean()->get();
      const bool edited = ui::checkbox(id, on);
      if (edited) {
        toml::value<bool> v(on);
        set_hook_setting(settings, key, &v);
      }
      return edited;
    }
    case T::Choice: {
      const std::string current = text_of(stored);
      // Stays null when the stored value is unset or no longer among the options; the combo then
      // shows a placeholder face and the stored value is kept.
      const hook::FieldOption* shown = nullptr;
      for (const hook::FieldOption& o : field.options)
        if (o.value == current) {
          shown = &o;
          break;
        }
      bool edited = false;
      ImGui::SetNextItemWidth(width);
      const std::string combo = "##hook_choice" + std::string(key);
      const std::string face = shown ? shown->label : "\xE2\x80\x94";
      if (ImGui::BeginCombo(combo.c_str(), face.c_str())) {
        hook_choice_list(field, current, settings, key, edited);
        ImGui::EndCombo();
      }
      ui::log_drawn_text({face, ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
      return edited;
    }
    case T::MultiChoice: {
      std::vector<std::string> chosen;
      if (const auto* a = stored ? stored->as_array() : nullptr) chosen = list_setting_items(*a);
      std::vector<ui::CheckboxOption> options;
      for (const hook::FieldOption& o : field.options) options.push_back({o.value, o.label});
      bool edited = false;
      ImGui::PushID(id.c_str());
      ui::checkbox_row_wrapped(options, chosen, width, edited);
      ImGui::PopID();
      if (edited) {
        toml::array items;
        for (const std::string& c : chosen) items.push_back(c);
        write_array(settings, key, items);
      }
      return edited;
    }
    case T::List: {
      // One item per line: the items a and b become two lines, and an edit turns the whole text
      // back into an array.
      std::string text;
      if (const auto* a = stored ? stored->as_array() : nullptr)
        for (const std::string& item : list_setting_items(*a)) text += (text.empty() ? "" : "\n") + item;
      const bool edited =
          ui::text_input_multiline(id.c_str(), text, {width, ImGui::GetTextLineHeight() * 4 + 8});
      ui::log_drawn_text({text, ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
      if (edited) write_array(settings, key, list_setting_from_text(text));
      return edited;
    }
  }
  return false;
}

bool section_body(const hook::Section& section, HookSettings& settings, const std::optional<std::string>& focus_key,
                  const std::vector<hook::SettingsIssue>& problems, EditorUi& ui) {
  if (!section.description.empty())
    ui::label(section.description, {11, weak_colour(), ui::FontFamily::proportional, 0});
  bool changed = false;
  for (const hook::Field& field : section.field) {
    if (!hook_field_visible(field, settings)) continue;
    // lookup_hook_setting splits at the first dot, so section `web` and field `port` give
    // `web.port`: table `web`, name `port`.
    const std::string key = section.id + "." + field.id;
    const bool focused = focus_key == key;
    ImGui::PushID(key.c_str());
    // The row is called before `changed` is tested. The other way round, `||` would skip drawing
    // the remaining rows once one had changed.
    changed = hook_setting_row(field, focused, settings, key, ui) || changed;
    ImGui::PopID();
    std::string note = field.help;
    if (field.fulfilment == hook::Fulfilment::Manual)
      note += (note.empty() ? "" : " ") + std::string("Completed on the platform's site; Zub only checks it.");
    if (!note.empty()) indented(note, weak_colour());
    for (const hook::SettingsIssue& p : problems)
      if (p.key == key) indented(p.message, status_colour(p.status));
  }
  return changed;
}

}  // namespace

// `current` must not view text inside `settings`: a pick replaces that node while the loop still
// compares later options with it. field_editor passes its own copy. `changed` is only ever set to
// true, so the caller must initialise it.
void hook_choice_list(const hook::Field& field, std::string_view current, HookSettings& settings,
                      std::string_view key, bool& changed) {
  for (std::size_t i = 0; i < field.options.size(); ++i) {
    const hook::FieldOption& option = field.options[i];
    // The index keeps the ids apart when two options share a label.
    ImGui::PushID(static_cast<int>(i));
    const bool picked = ui::selectable(option.label + "##option", option.value == current);
    ImGui::PopID();
    if (!picked) continue;
    const toml::value<std::string> value(option.value);
    set_hook_setting(settings, key, &value);
    changed = true;
  }
}

std::string hook_field_label(const hook::Field& field) { return field.required ? field.label + " *" : field.label; }

// `visible_if` is a full dotted key. The field shows only while that setting is a boolean true; an
// unset one, or the text "true", hides it.
bool hook_field_visible(const hook::Field& field, const HookSettings& settings) {
  if (field.visible_if.empty()) return true;
  const toml::node* v = lookup_hook_setting(settings, field.visible_if);
  return v && v->is_boolean() && v->as_boolean()->get();
}

bool hook_setting_row(const hook::Field& field, bool focused, HookSettings& settings, std::string_view key,
                      EditorUi& ui) {
  ui::label_in_cell(hook_field_label(field), {12, focused ? purple_colour() : soft_colour()}, {150, 20});
  ui::same_line();
  const bool changed = field_editor(field, settings, key);
  if (!field.url.empty()) {
    ui::same_line();
    // The button's id is the same in every row, so the caller must push an id of its own around
    // the row, as section_body does with the key.
    const bool open = ui::soft_button("\xE2\x86\x97##url");
    ui::tooltip_on_hover(field.url);
    // Only a web address is opened.
    if (open && ui::is_web_address(field.url))
      ui.requests.push_back({EditorRequest::Kind::open_link, {}, field.url});
  }
  return changed;
}

bool hook_settings_form(const std::optional<std::vector<hook::Section>>& schema, HookSettings& settings,
                        const std::optional<std::string>& focus_key, EditorUi& ui) {
  if (!schema) {
    ui::label("This Hook has no settings.", {13, weak_colour()});
    return false;
  }
  // Checked before any row is drawn, so the messages for an edit made in this frame appear in the
  // next one.
  const std::vector<hook::SettingsIssue> problems = hook::check_hook_settings(*schema, settings);
  bool changed = false;
  for (const hook::Section& section : *schema) {
    const bool first = &section == &schema->front();
    const bool focus_here = focus_key && focus_key->starts_with(section.id);
    const std::string header = section.title + "##hook_section" + section.id;
    ImGui::PushStyleColor(ImGuiCol_Text, ui::role_colour(ui::Role::scene_text));
    // The flag only sets how a header starts out; once the user has opened or closed it, ImGui
    // keeps that state.
    const bool open =
        ImGui::CollapsingHeader(header.c_str(), first || focus_here ? ImGuiTreeNodeFlags_DefaultOpen : 0);
    ImGui::PopStyleColor();
    ui::log_drawn_text({section.title, ui::DrawnKind::label, 13, 0, ui::last_item_rect(), true, open});
    // As with the rows, the body is drawn before `changed` is tested. A closed section draws
    // neither its fields nor their problems.
    if (open) changed = section_body(section, settings, focus_key, problems, ui) || changed;
  }
  return changed;
}

}  // namespace zub::editor
