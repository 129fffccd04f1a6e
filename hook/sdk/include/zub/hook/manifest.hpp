#pragma once
// hook.toml: the Hook manifest and its settings schema, the two rule sets that judge a
// manifest, and the helpers that find a Hook's exporter program.
//
//   Result<HookManifest> m = load_hook_manifest(folder);
//   if (m) if (auto why = check_hook_manifest(*m); !why) ... why.error() ...
//   std::string program = expand_target_placeholder(m->export_->command, host_target());
//
// The same records arrive as JSON in the registry's release records (zub/hook/records.hpp
// holds their one description for both).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/torvel/manifest.hpp"
#include "zub/torvel/permission.hpp"

namespace zub::hook {

enum class PublishingMode : std::uint8_t { OfficialApi, OfficialCommand, LocalPreparation, GuidedAction, Unsupported };
enum class Fulfilment : std::uint8_t { Local, OfficialApi, Manual };

// The label the Hook Manager shows after an action's description.
std::string_view publishing_mode_label(PublishingMode m);

struct ExportCapabilities {
  std::vector<std::string> targets;
  std::vector<std::string> formats;
  friend bool operator==(const ExportCapabilities&, const ExportCapabilities&) = default;
};

struct AuthenticationCapabilities {
  bool quib = false;
  bool platform_identity = false;
  bool publishing = false;
  friend bool operator==(const AuthenticationCapabilities&, const AuthenticationCapabilities&) = default;
};

struct RuntimeCapabilities {
  std::vector<std::string> services;
  friend bool operator==(const RuntimeCapabilities&, const RuntimeCapabilities&) = default;
};

struct PublishingAction {
  std::string id;
  PublishingMode mode = PublishingMode::OfficialApi;
  std::string description;
  friend bool operator==(const PublishingAction&, const PublishingAction&) = default;
};

struct PublishingCapabilities {
  std::vector<PublishingAction> actions;
  friend bool operator==(const PublishingCapabilities&, const PublishingCapabilities&) = default;
};

struct EditorContributions {
  std::vector<std::string> workspaces;
  std::vector<std::string> panels;
  std::vector<std::string> asset_templates;
  friend bool operator==(const EditorContributions&, const EditorContributions&) = default;
};

struct Capabilities {
  ExportCapabilities export_;
  AuthenticationCapabilities authentication;
  RuntimeCapabilities runtime;
  PublishingCapabilities publishing;
  EditorContributions editor;
  friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

struct ExportCommand {
  std::string command;  // relative to the Hook folder; may hold "{target}"
  std::vector<std::string> args;
  std::uint32_t protocol = 0;
  std::vector<std::string> builds;
  std::string builds_setting;
  friend bool operator==(const ExportCommand&, const ExportCommand&) = default;
};

struct Dependency {
  std::string id;
  std::string version;
  std::string description;
  std::optional<std::string> url;
  friend bool operator==(const Dependency&, const Dependency&) = default;
};

// A plain id, or the table shape; the two shapes never compare equal.
using torvel::DetailedPermission;
using torvel::Permission;
const std::string& permission_id(const Permission& p);

struct HookManifest {
  std::uint32_t schema = 0;
  std::string id;
  std::string name;
  std::string icon;
  std::string group;
  std::string access;
  std::string summary;
  std::optional<std::string> request_url;
  std::optional<std::string> request_label;
  std::vector<std::string> requirements;
  std::string version;
  std::string zub;
  std::string hook_manager;
  std::string category;
  std::vector<std::string> platforms;
  std::vector<std::string> architectures;
  std::vector<Dependency> dependencies;
  std::vector<Dependency> optional_dependencies;
  std::vector<Permission> permissions;
  Capabilities capabilities;
  std::optional<std::string> config_schema;
  std::optional<ExportCommand> export_;
  friend bool operator==(const HookManifest&, const HookManifest&) = default;
};

// ---- settings schema

enum class FieldType : std::uint8_t { Text, Multiline, Number, Bool, Choice, MultiChoice, List, Path };

struct FieldOption {
  std::string value;
  std::string label;
  friend bool operator==(const FieldOption&, const FieldOption&) = default;
};

struct Field {
  std::string id;
  std::string label;
  FieldType type = FieldType::Text;
  std::string help;
  std::string placeholder;
  bool required = false;
  std::string format;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<std::uint64_t> max_length;
  std::vector<FieldOption> options;
  std::optional<torvel::TomlValue> default_value;  // `default`
  std::string default_from;
  std::optional<Fulfilment> fulfilment;
  std::string url;
  std::string visible_if;
  friend bool operator==(const Field&, const Field&) = default;
};

struct Section {
  std::string id;
  std::string title;
  std::string description;
  std::vector<Field> field;
  friend bool operator==(const Section&, const Section&) = default;
};

struct ConfigSchema {
  std::vector<Section> section;
  friend bool operator==(const ConfigSchema&, const ConfigSchema&) = default;
};

// The status of a readiness check that an exporter reports.
enum class CheckStatus : std::uint8_t { Ready, NeedsAttention, Missing, RequiresPlatform, NotApplicable };

// ---- operations

// "{dir}/hook.toml" read and parsed; "reading {path}: {why}" or "hook.toml: {error}".
Result<HookManifest> load_hook_manifest(const std::filesystem::path& folder);
// The TOML reader's error as its display (line, column and the line itself).
Result<HookManifest> parse_hook_manifest(std::string_view text);
// The rules every listed Hook meets; the first failing rule's message.
Result<void> check_hook_manifest(const HookManifest& m);
// The rules of an installable Hook (check_hook_manifest's first).
Result<void> validate_hook_manifest(const HookManifest& m);
bool is_safe_relative_path(std::string_view path);
// The system and processor this editor was built for, joined by '-'.
std::string_view host_target();
std::string expand_target_placeholder(std::string_view command, std::string_view target);
// The sections of a settings form file; "config schema: ..." on a failure.
Result<std::vector<Section>> parse_config_schema(std::string_view text);
std::string check_status_label(CheckStatus status, std::string_view platform);

}  // namespace zub::hook
