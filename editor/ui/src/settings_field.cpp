/*
 * Draws one plugin setting as a labelled row and writes the edit back into the settings object.
 * settings_field_widget finds or creates the JSON value, picks an editor by the field's type
 * string and returns whether the user changed it. The editors read the stored value afresh in each
 * frame and replace it only on an edit, so a value of the wrong type survives being displayed. The
 * conversions between JSON, colours and integers are public functions that work without a window.
 */
#include "zub/editor/ui/settings_field.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/torvel/config_value.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::ui {
namespace {

const std::string& text_of(const json::Value& v) {
  // Static so that a reference can be returned for values that are not strings. For a string, the
  // reference points into v and ends when v is reassigned.
  static const std::string none;
  return v.is_string() ? v.as_string() : none;
}

// The caption of every type but "boolean": 110 x 20, hover text the description.
void field_caption(std::string_view text, const torvel::ConfigField& field) {
  label_in_cell(text, {12, role_colour(Role::caption)}, {110, 20});
  if (!field.description.empty()) tooltip_on_hover(field.description);
  same_line();
}

// ImGui gives item widths of 0 and below meanings of their own, so a full row still yields 1.
float rest_of_row() { return std::max(ImGui::GetContentRegionAvail().x, 1.0f); }

bool number_editor(const torvel::ConfigField& field, json::Value& value, bool whole) {
  double shown = value.number();
  const double lo = field.min.value_or(std::numeric_limits<double>::lowest());
  const double hi = field.max.value_or(std::numeric_limits<double>::max());
  const char* format = whole ? "%.0f" : "%.3f";
  ImGui::SetNextItemWidth(rest_of_row());
  const double before = shown;
  const bool edited = ImGui::DragScalar("##number", ImGuiDataType_Double, &shown, whole ? 0.2f : 0.05f, &lo, &hi, format);
  // Runs before the value is logged or stored, so both use what is left after the refusals. The
  // int64 check applies only to whole numbers that the first check let through.
  if (!refuse_non_finite(shown, before) && whole) refuse_past_int64(shown, before);
  char text[64];
  std::snprintf(text, sizeof text, format, shown);
  log_drawn_text({text, DrawnKind::field, 13, 0, last_item_rect()});
  if (!edited) return false;
  if (whole) value = json::Value(settings_integer_of(shown));
  else value = std::isfinite(shown) ? json::Value(shown) : json::Value(nullptr);
  return true;
}

bool choice_editor(const torvel::ConfigField& field, json::Value& value) {
  bool changed = false;
  // A copy, because the list below may assign to value while it still compares options with the
  // current text.
  const std::string current = text_of(value);
  ImGui::SetNextItemWidth(rest_of_row());
  const bool open = ImGui::BeginCombo("##choice", current.c_str());
  log_drawn_text({current, DrawnKind::field, 13, 0, last_item_rect()});
  if (open) {
    torvel_choice_list(field, current, value, changed);
    ImGui::EndCombo();
  }
  return changed;
}

bool colour_editor(json::Value& value) {
  // An unreadable colour shows as white, but the stored value is kept until the user picks
  // another.
  const std::array<std::uint8_t, 3> bytes = settings_colour_of(value);
  float edit[3] = {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f};
  if (!ImGui::ColorEdit3("##colour", edit, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                               ImGuiColorEditFlags_Uint8))
    return false;
  std::array<std::uint8_t, 4> picked{};
  // Rounding undoes the division by 255: byte 128 becomes 0.50196 and comes back as 128. Plain
  // truncation could lose a step.
  for (int i = 0; i < 3; ++i) picked[i] = static_cast<std::uint8_t>(std::clamp(std::lround(edit[i] * 255.0f), 0L, 255L));
  value = json::Value(colour_hex_text(picked));
  return true;
}

bool text_editor(const torvel::ConfigField& field, json::Value& value) {
  std::string text = text_of(value);
  ImGui::SetNextItemWidth(rest_of_row());
  const bool edited =
      text_input("##text", text, field.secret ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None);
  // A secret is logged as an empty text, so only the field's place reaches the log. This has to
  // come before the move below, which empties text.
  log_drawn_text({field.secret ? std::string() : text, DrawnKind::field, 13, 0, last_item_rect()});
  if (edited) value = json::Value(std::move(text));
  return edited;
}

}  // namespace

// The field's own label wins; otherwise the key serves, with "max_speed" shown as "max speed".
std::string settings_field_label(std::string_view key, const torvel::ConfigField& field) {
  if (!field.label.empty()) return field.label;
  std::string out(key);
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

// Reads '#', an optional '+' and hex digits as one number. "#7651D5" gives 118, 81, 213. Fewer
// digits make a small number, so "#0F" is 0, 0, 15; with more than six only the lowest 24 bits
// count. Stray characters, or a number past 32 bits, give white.
std::array<std::uint8_t, 3> settings_colour_of(const json::Value& value) {
  constexpr std::array<std::uint8_t, 3> white{255, 255, 255};
  if (!value.is_string()) return white;
  std::string_view text = value.as_string();
  if (!text.starts_with('#')) return white;
  text.remove_prefix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return white;
  std::uint32_t n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n, 16);
  if (error != std::errc() || end != text.data() + text.size()) return white;
  return {static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

// Rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3; NaN becomes 0.
std::int64_t settings_integer_of(double edited) {
  if (std::isnan(edited)) return 0;
  const double r = std::round(edited);
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  // The largest int64 has no exact double, so the test is against 2^63 itself. Casting that or
  // more would be undefined behaviour.
  if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(r);
}

// Sets changed on a pick and never clears it, so the caller starts it at false. Here current must
// not point into value, which a pick overwrites in mid-loop.
void torvel_choice_list(const torvel::ConfigField& field, std::string_view current, json::Value& value,
                        bool& changed) {
  for (std::size_t i = 0; i < field.options.size(); ++i) {
    const std::string& option = field.options[i];
    ImGui::PushID(static_cast<int>(i));
    // A pick of the selected entry stores it again and still counts.
    if (selectable(option + "##option", option == current)) {
      value = json::Value(option);
      changed = true;
    }
    ImGui::PopID();
  }
}

bool settings_field_widget(std::string_view owner, std::string_view key, const torvel::ConfigField& field,
                           json::Object& values) {
  auto it = values.find(key);
  // A missing key is filled in from the field as soon as it is drawn. That alone does not count as
  // a change, so values can gain an entry while the function returns false.
  if (it == values.end()) it = values.emplace(std::string(key), torvel::config_field_value(field)).first;
  json::Value& value = it->second;
  const std::string text = settings_field_label(key, field);

  ImGui::PushID("torvel_field");
  // Owner and key are pushed separately, so the same key under two owners gets two ids. Passing
  // both ends is needed because a string_view may lack a terminating zero.
  ImGui::PushID(owner.data(), owner.data() + owner.size());
  ImGui::PushID(key.data(), key.data() + key.size());
  bool changed = false;
  if (field.type == "boolean") {
    // Anything but a stored true shows as off.
    bool on = value.is_bool() && value.as_bool();
    if (checkbox(text + "##boolean", on)) {
      value = json::Value(on);
      changed = true;
    }
    if (!field.description.empty()) tooltip_on_hover(field.description);
  } else {
    field_caption(text, field);
    if (field.type == "number") changed = number_editor(field, value, false);
    else if (field.type == "integer") changed = number_editor(field, value, true);
    else if (field.type == "choice") changed = choice_editor(field, value);
    else if (field.type == "color") changed = colour_editor(value);
    else changed = text_editor(field, value);
  }
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  return changed;
}

}  // namespace zub::editor::ui
