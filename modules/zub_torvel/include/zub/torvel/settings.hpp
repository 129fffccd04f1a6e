#pragma once
// A Torvel's settings for one project: the plain values in the project's
// `torvels.settings.toml` (committed with it), the secret ones in a per-machine file
// `torvel-secrets/<16 hex digits>.toml` of the editor settings folder, never in the
// project. The manifest's `config` table decides which file holds a key.
//
//   auto secrets = secrets_file_path(*platform::settings_dir(), project);
//   Result<Settings> values = read_settings(project, secrets, manifest);  // defaults filled in
//   values->at("api_key") = json::Value("...");
//   Result<void> ok = write_settings(project, secrets, manifest, *values);

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "zub/core/error.hpp"
#include "zub/json/value.hpp"
#include "zub/torvel/manifest.hpp"

namespace zub::torvel {

// One Torvel's values by setting key.
using Settings = std::map<std::string, json::Value>;

inline constexpr std::string_view project_settings_header =
    "# Torvel settings for this project (Project menu \u2192 each Torvel). Commit it with the project.";
inline constexpr std::string_view secret_settings_header =
    "# Secret Torvel settings for one project on this machine. Never commit or ship this.";

// settings/torvel-secrets/<first 16 digits of sha256_hex(project path as text)>.toml.
// The path is taken exactly as given: two spellings of one folder are two files.
std::filesystem::path secrets_file_path(const std::filesystem::path& settings_folder,
                                        const std::filesystem::path& project_folder);

// Every key of the manifest's `config`, from the file its `secret` flag names, else
// its default; a stored value is taken whatever its kind.
Result<Settings> read_settings(const std::filesystem::path& project_folder,
                               const std::optional<std::filesystem::path>& secrets_file, const Manifest& manifest);
// Replaces the Torvel's table in both files (the project file first); keys the
// manifest does not declare and values with no TOML form are left out. Without a
// secrets file the secret values are stored nowhere.
Result<void> write_settings(const std::filesystem::path& project_folder,
                            const std::optional<std::filesystem::path>& secrets_file, const Manifest& manifest,
                            const Settings& values);

// The document (an empty table when the file does not exist); "{} is damaged" over the
// reader's error when it is not TOML.
Result<toml::table> read_settings_file(const std::filesystem::path& path);
enum class SettingsAccess : bool {
  shared,   // the project file: the system's default permissions
  private_  // a secret file: mode 0600 in a folder of mode 0700
};
// The first line, a line feed and the document's TOML text, written through
// "<name>.toml.tmp" and a rename.
Result<void> write_settings_file(const std::filesystem::path& path, const toml::table& document,
                                 std::string_view first_line, SettingsAccess access = SettingsAccess::shared);

// The JSON form of a TOML value; none when it, or anything inside it, has none.
std::optional<json::Value> json_of_toml(const toml::node& node);
// The TOML form of a JSON value; null for null and for integers beyond signed 64 bits.
std::unique_ptr<toml::node> toml_of_json(const json::Value& value);

}  // namespace zub::torvel
