#pragma once
// hooks.settings.toml in the project folder: one table per Hook id, each the Hook's
// sections of named values. A save rewrites the whole file from the parsed data
// (through hooks.settings.toml.partial) and keeps every other Hook's table as read.
//
//   HookSettings s = read_hook_settings(project, "steam");
//   set_hook_setting(s, "app.id", toml::value<std::string>("480"));
//   if (auto saved = write_hook_settings(project, "steam", s); !saved) ...

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "zub/core/error.hpp"
#include "zub/json/value.hpp"

namespace zub::editor {

using HookSettings = toml::table;

inline constexpr std::string_view hook_settings_file_name = "hooks.settings.toml";
// The file's first line, without its line feed.
inline constexpr std::string_view hook_settings_first_line =
    "# Platform Hook settings for this project (Export \u2192 <platform>). No credentials belong here.";

// The first 16 lower-case hexadecimal digits of the SHA-256 of the table as TOML.
std::string hook_settings_hash(const HookSettings& settings);
// "section.name" split at its first '.'; none without one.
const toml::node* lookup_hook_setting(const HookSettings& settings, std::string_view key);
// Sets, or with none removes, the addressed setting; a missing section is added
// (also for a removal). A key without '.' or a section that is no table changes nothing.
// `value` is copied; null removes.
void set_hook_setting(HookSettings& settings, std::string_view key, const toml::node* value);

// The file's text as the reader and the save parse it: the root table of every Hook's
// table, or "{file} is not valid TOML" with the TOML reader's error as its cause.
Result<toml::table> parse_hook_settings_text(std::string_view text, const std::filesystem::path& file);
// What a save writes for the root table: the first line, then the tables as TOML.
std::string hook_settings_text(const toml::table& root);

// The Hook's table of the project's file; empty for every failure, reported to no one.
HookSettings read_hook_settings(const std::filesystem::path& project_folder, std::string_view hook_id);
// Puts `settings` under `hook_id` and rewrites the file. Nothing is written when the
// file exists but is no UTF-8 text or no valid TOML ("{path} is not valid TOML").
Result<void> write_hook_settings(const std::filesystem::path& project_folder, std::string_view hook_id,
                                 const HookSettings& settings);

// The settings table as a JSON object for request.json; an empty object when a value
// has no JSON form (a float that is not finite).
json::Value hook_settings_json(const HookSettings& settings);

}  // namespace zub::editor
