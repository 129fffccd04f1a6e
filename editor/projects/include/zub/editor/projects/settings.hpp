#pragma once
// The Project page of Project Settings and the save of the window's working copies:
// the controls go to controls.toml and the configuration to zub.project, each only
// when it differs from what the editor holds.
//
// A save lays only the fields the user edited over the project's configuration as
// the editor holds it, so that a change made meanwhile (a renamed main scene) stays,
// and asks before writing over a change another program made to the file.
//
//   if (save_project_settings(state, draft, DocumentOverwrite::ask) == SettingsSave::saved) close();

#include <filesystem>
#include <span>
#include <string_view>

#include "zub/core/math.hpp"
#include "zub/editor/controls.hpp"
#include "zub/editor/documents.hpp"
#include "zub/editor/state.hpp"
#include "zub/resource/project_config.hpp"

namespace zub::editor::projects {

struct GravityPreset {
  std::string_view label;
  Vec3 gravity;
};
// "Earth", "Moon", "Zero-G".
std::span<const GravityPreset> gravity_presets();

// Whether the project's torvels.lock has an entry with the id "zub.mcp"; false when
// the lock cannot be read (missing, damaged, or leading outside the project).
bool lock_lists_mcp(const std::filesystem::path& project_folder);

inline constexpr std::string_view project_file_name = "zub.project";

// The window's working copies, and the configuration they were taken from.
struct SettingsDraft {
  resource::ProjectConfig config;
  resource::ProjectConfig base;
  Controls controls;
};

// `into` with each field of the Project page that differs between `base` and `draft`
// taken from `draft`; the rest (and the requirements) as `into` has them.
resource::ProjectConfig edited_config(resource::ProjectConfig into, const resource::ProjectConfig& base,
                                      const resource::ProjectConfig& draft);

enum class SettingsSave : std::uint8_t {
  saved,            // written, or nothing differed: the window may close
  failed,           // reported through report_error
  changed_on_disk,  // zub.project no longer holds what the editor read; nothing written
};
// Writes what differs. Unless `overwrite` is confirmed, zub.project is not written
// when it holds another configuration than the editor's.
SettingsSave save_project_settings(EditorState& state, const SettingsDraft& draft, DocumentOverwrite overwrite);

// The editor's configuration read again from zub.project (and its physics applied).
Result<void> reload_project_config(EditorState& state);

// The Project page: project, window, physics, assistant and, with zub.mcp in the
// lock, MCP rows over the working copy.
void project_settings_page(EditorState& state, resource::ProjectConfig& config);

}  // namespace zub::editor::projects
