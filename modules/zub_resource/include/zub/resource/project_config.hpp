#pragma once
// ProjectConfig: the record of a project's zub.project (TOML). Every table and
// key may be missing and takes its default; unknown tables and keys are ignored.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/core/math.hpp"
#include "zub/resource/requirements.hpp"

namespace zub::resource {

struct ProjectSection {
  std::string title = "Untitled";
  std::string version = "0.0.1";
  std::string main_scene = "main.zscene";
  friend bool operator==(const ProjectSection&, const ProjectSection&) = default;
};

struct DisplaySection {
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  bool vsync = true;
  bool fullscreen = false;
  friend bool operator==(const DisplaySection&, const DisplaySection&) = default;
};

struct PhysicsSection {
  bool enabled = true;
  Vec3 gravity{0.0f, -9.81f, 0.0f};
  std::uint32_t rate = 60;
  friend bool operator==(const PhysicsSection&, const PhysicsSection&) = default;
};

struct QuibSection {
  bool enabled = true;
  bool friendly = true;
  friend bool operator==(const QuibSection&, const QuibSection&) = default;
};

struct McpSection {
  bool enabled = true;
  bool auto_start = true;
  friend bool operator==(const McpSection&, const McpSection&) = default;
};

struct ProjectConfig {
  ProjectSection project;
  DisplaySection display;
  PhysicsSection physics;
  QuibSection quib;
  McpSection mcp;
  ProjectRequirements requirements;
  friend bool operator==(const ProjectConfig&, const ProjectConfig&) = default;
};

// Reads and parses a zub.project file: "reading {path}" or "parsing {path}" in front of the cause.
Result<ProjectConfig> read_project_config(const std::filesystem::path& path);

// Parses zub.project text. The error quotes the offending line with its line and column.
Result<ProjectConfig> parse_project_config(std::string_view text);

// The TOML text of a configuration, every field written, in a fixed layout.
std::string format_project_config(const ProjectConfig& config);

}  // namespace zub::resource
