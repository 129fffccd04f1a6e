#pragma once
// The Project page of Project Settings and the save of the window's working copies:
// the controls go to controls.toml and the configuration to zub.project, each only
// when it differs from what the editor holds.
//
//   if (save_project_settings(state, window.config, window.controls)) close();

#include <filesystem>
#include <span>
#include <string_view>

#include "zub/core/math.hpp"
#include "zub/editor/controls.hpp"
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

// Writes what differs; failures go to report_error. True when the window may close
// (also when nothing differed: then nothing is written and no message shown).
bool save_project_settings(EditorState& state, const resource::ProjectConfig& config, const Controls& controls);

// The Project page: project, window, physics, assistant and, with zub.mcp in the
// lock, MCP rows over the working copy.
void project_settings_page(EditorState& state, resource::ProjectConfig& config);

}  // namespace zub::editor::projects
