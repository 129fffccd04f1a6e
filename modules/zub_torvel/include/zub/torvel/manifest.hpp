#pragma once
// torvel.toml: the manifest record, its reader and the rules a manifest must pass
// before anything uses it; the engine requirement check and the engine's version.
//
//   Result<Manifest> m = load_manifest(project / "torvels" / "acme.weather");
//   if (m) if (auto why = check_engine_requirement(*m, engine_version(), "windows")) ...

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <toml++/toml.h>

#include "zub/core/error.hpp"
#include "zub/core/sorted_map.hpp"
#include "zub/json/value.hpp"
#include "zub/resource/project_check.hpp"

namespace zub::torvel {

// One TOML value of any kind (string, integer, float, boolean, date-time, array or
// table), held so that records stay copyable and comparable. Two values are equal
// when they are written alike, so a default of nan equals itself. A plain value is
// held in place (a manifest holds thousands of them); the others in an array of one.
class TomlValue {
 public:
  TomlValue();  // the empty text, until a reader fills it
  explicit TomlValue(const toml::node& node);
  const toml::node& node() const {
    return std::visit([](const auto& v) -> const toml::node& { return held(v); }, value_);
  }
  friend bool operator==(const TomlValue& a, const TomlValue& b);

 private:
  static const toml::node& held(const toml::array& a) { return *a.get(0); }
  static const toml::node& held(const toml::node& n) { return n; }
  std::variant<toml::value<std::string>, toml::value<std::int64_t>, toml::value<double>, toml::value<bool>,
               toml::array>
      value_;
};

// The `torvel` table.
struct Info {
  std::string id;
  std::string name;
  std::string publisher;
  std::string description;
  std::vector<std::string> tags;
  std::string version;
  std::string channel = "stable";
  std::string license;
  std::string zub;  // the engine version requirement as written
  std::vector<std::string> platforms;
  std::vector<std::string> architectures{"any"};
  std::vector<std::string> permissions;
  std::optional<std::string> documentation;
  std::optional<std::string> repository;
  std::optional<std::string> homepage;
  std::optional<std::string> icon;
  std::optional<std::string> release_notes;
  std::optional<std::string> dashboard;
  friend bool operator==(const Info&, const Info&) = default;
};

struct Entry {
  std::vector<std::string> runtime;
  std::vector<std::string> server;
  std::vector<std::string> editor;
  std::map<std::string, std::string> native;  // "<platform>-<architecture>" -> library path
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct ConfigField {
  std::string type;
  std::optional<TomlValue> default_value;  // `default` in the file
  std::string label;
  std::string description;
  std::vector<std::string> options;
  std::optional<double> min;
  std::optional<double> max;
  bool secret = false;
  friend bool operator==(const ConfigField&, const ConfigField&) = default;
};

// A component field: its key beside the keys of its setting, in one table.
struct NamedField {
  std::string key;
  ConfigField field;
  friend bool operator==(const NamedField&, const NamedField&) = default;
};

// A component a Torvel adds to scenes; stored on entities under `id` in ExtraData.
struct ComponentDef {
  std::string id;
  std::string name;
  std::string description;
  std::vector<NamedField> fields;
  friend bool operator==(const ComponentDef&, const ComponentDef&) = default;
};

struct Preset {
  std::string id;
  std::string name;
  std::map<std::string, json::Value> values;
  friend bool operator==(const Preset&, const Preset&) = default;
};

struct Manifest {
  std::uint32_t schema = 0;
  Info torvel;
  std::map<std::string, std::string> dependencies;  // Torvel id -> version requirement
  Entry entry;
  SortedMap<std::string, ConfigField> config;  // setting key -> setting
  std::vector<ComponentDef> component;
  std::vector<Preset> presets;
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// The record of torvel.toml text, unchecked; a failure is the TOML error display
// (position header, the source line with marks under the offending text, message).
Result<Manifest> read_manifest_text(std::string_view text);
// The record from JSON (a release's manifest), as text, bytes or a stream.
Result<Manifest> read_manifest_json(std::string_view text);
// The record of torvel.toml text, checked by validate_manifest.
Result<Manifest> parse_manifest(std::string_view text);
// folder/torvel.toml read, parsed and checked.
Result<Manifest> load_manifest(const std::filesystem::path& folder);

// Nothing when every rule holds, else the first rule that does not.
Result<void> validate_manifest(const Manifest& manifest);
Result<void> check_torvel_id(std::string_view id);
Result<void> check_config_field(std::string_view prefix, std::string_view key, const ConfigField& field);
Result<void> check_relative_path(std::string_view path);
// 1 to 40 bytes of a-z, 0-9 and "_".
bool is_key_name(std::string_view text);

// The running engine's version, 0.1.5.
resource::Version engine_version();
// What requirement checks compare against on this computer: the engine was designed
// on Windows ("windows", "x86_64", "windows-x86_64"); these are the Linux stand-ins.
inline constexpr std::string_view host_platform = "linux";
inline constexpr std::string_view host_architecture = "x86_64";
inline constexpr std::string_view host_target = "linux-x86_64";
// None when the Torvel can run on this engine and platform, else the reason.
std::optional<std::string> check_engine_requirement(const Manifest& manifest, const resource::Version& engine,
                                                    std::string_view platform);

// Preset value equality: numbers by their value as doubles, objects regardless of key order.
bool values_equal(const json::Value& a, const json::Value& b);
bool value_maps_equal(const std::map<std::string, json::Value>& a, const std::map<std::string, json::Value>& b);
// The installer's equality of a package's manifest and its published release: every
// field, with a "number" setting's default 3 equal to 3.0, floats by value (nan never
// equal) and preset values by values_equal.
bool manifests_equal(const Manifest& a, const Manifest& b);

}  // namespace zub::torvel
