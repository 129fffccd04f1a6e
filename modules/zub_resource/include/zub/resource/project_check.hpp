#pragma once
// The Project Check: the engine requirement of zub.project against this engine's
// version, and every required Torvel of the phases open and editor against the
// Torvels installed in the project. The editor runs the gate before it opens a
// project; the player runs no check.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/resource/requirements.hpp"

namespace zub::resource {

inline constexpr std::string_view engine_version_text = "0.1.5";

// --- versions and requirements ---

struct PreRelease {
  std::vector<std::string> identifiers;  // empty: none
  friend bool operator==(const PreRelease&, const PreRelease&) = default;
};

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  PreRelease pre;
};

// Strict semantic version: M.m.p, optional -pre and +build, no blanks.
std::optional<Version> parse_version(std::string_view text);
// The same, with the parser's fault text ("unexpected end of input while parsing patch version number").
std::expected<Version, std::string> parse_version_text(std::string_view text);

struct Comparator {
  enum class Op : std::uint8_t { Exact, Greater, GreaterEq, Less, LessEq, Tilde, Caret, Wildcard };
  Op op = Op::Caret;
  std::uint64_t major = 0;
  std::optional<std::uint64_t> minor, patch;
  PreRelease pre;
};

struct VersionReq {
  std::vector<Comparator> comparators;  // empty: the lone wildcard, every release
};

// The requirement, or the parser's fault text ("unexpected end of input while parsing major version number").
std::expected<VersionReq, std::string> parse_version_req(std::string_view text);
bool version_matches(const VersionReq& req, const Version& v);
// "^0.2", ">=0.1, <0.3", "1.*".
std::string normal_form(const VersionReq& req);

// --- the check ---

enum class IssueStatus : std::uint8_t { Ready, NotInstalled, Disabled, WrongVersion, Invalid };

struct ProjectCheckIssue {
  std::string subject;  // "engine" or the Torvel's id
  std::string message;
  IssueStatus status = IssueStatus::Ready;
  RequirementPhase phase = RequirementPhase::open;
};

struct ProjectCheckReport {
  std::filesystem::path project_dir;
  std::vector<ProjectCheckIssue> issues;
};

// The version each named Torvel's manifest (`torvels/<id>/torvel.toml` below the project
// folder) gives, or why it gives none; one answer per id. The editor's reads its manifests
// as its Torvel list does, so that list takes them instead of reading them again.
using ManifestVersions = std::function<std::map<std::string, Result<std::string>, std::less<>>(
    const std::filesystem::path& project_dir, const std::vector<std::string>& ids)>;

// `path`: a project folder or its zub.project. Failed lines are lines, never errors.
// Without `versions`, each manifest's `version` (or `torvel.version`) is read as TOML.
Result<ProjectCheckReport> check_project_requirements(const std::filesystem::path& path,
                                                      const ManifestVersions& versions = {});
// The gate: "Project Check blocked opening this project: ..." when a line blocks.
Result<ProjectCheckReport> run_project_check(const std::filesystem::path& path, const ManifestVersions& versions = {});

}  // namespace zub::resource
