#pragma once
// The `requirements` table of zub.project: the engine versions a project accepts
// and the modules, Torvels and Hooks it depends on, each with the phase of work
// in which it matters.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zub::resource {

// `export_` is spelled "export" in files; the bare word is reserved in C++.
enum class RequirementPhase : std::uint8_t { open, editor, run, multiplayer, export_, optional };

// Spellings in ordinal order, as zub.project writes them.
inline constexpr std::array<std::string_view, 6> requirement_phase_names = {
    "open", "editor", "run", "multiplayer", "export", "optional"};

inline std::string_view phase_name(RequirementPhase p) { return requirement_phase_names[static_cast<int>(p)]; }

struct EngineRequirement {
  std::optional<std::string> version;
  friend bool operator==(const EngineRequirement&, const EngineRequirement&) = default;
};

struct ProjectRequirement {
  std::string id;
  std::optional<std::string> version;
  bool required = false;
  RequirementPhase phase = RequirementPhase::open;
  friend bool operator==(const ProjectRequirement&, const ProjectRequirement&) = default;
};

struct ProjectRequirements {
  EngineRequirement engine;
  std::vector<ProjectRequirement> modules;
  std::vector<ProjectRequirement> torvels;
  std::vector<ProjectRequirement> hooks;
  friend bool operator==(const ProjectRequirements&, const ProjectRequirements&) = default;
};

}  // namespace zub::resource
