#pragma once
// The editor row of one Torvel setting or Torvel component field, shared by the Torvel
// settings window and the inspector's Torvel component sections, and the open list of
// its choice drop-down.
//
//   if (settings_field_widget(manifest.torvel.id, key, field, values)) changed = true;

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "zub/json/value.hpp"
#include "zub/torvel/manifest.hpp"

namespace zub::editor::ui {

// --- pure rules ---
// The field's label, else the key with every "_" as a blank.
std::string settings_field_label(std::string_view key, const torvel::ConfigField& field);
// "#" and a 32-bit hexadecimal number (an optional "+", either case): red bits 16..23,
// green 8..15, blue 0..7. White for anything else, and for a value that is no text.
std::array<std::uint8_t, 3> settings_colour_of(const json::Value& value);
// An edited integer: rounded half away from zero, NaN 0, limited to the signed 64-bit range.
std::int64_t settings_integer_of(double edited);

// --- drawing ---
// Inside an open drop-down: one entry per option, selected when equal to `current`;
// a pick stores the option as a JSON string and sets `changed`, also when it was selected.
void torvel_choice_list(const torvel::ConfigField& field, std::string_view current, json::Value& value,
                        bool& changed);
// One row by the field's type; a missing value is first set to config_field_value.
// `owner` and `key` give the row its identity. True when the user changed the value.
bool settings_field_widget(std::string_view owner, std::string_view key, const torvel::ConfigField& field,
                           json::Object& values);

}  // namespace zub::editor::ui
