#pragma once
// A Hook's published releases as the registry lists them: the release manifest (the
// Hook's manifest, its package, notes and settings form) with its summary beside it.
//
//   auto versions = json::read_json_stream<hook::HookVersions>(body);

#include "zub/hook/records.hpp"
#include "zub/torvel/registry.hpp"

namespace zub::hook {

struct HookReleaseManifest {
  HookManifest manifest;
  torvel::PackageInfo package;
  std::optional<std::string> notes;
  std::optional<ConfigSchema> config_schema;  // the form itself, unlike the manifest's file name
  friend bool operator==(const HookReleaseManifest&, const HookReleaseManifest&) = default;
};

using HookRelease = torvel::ReleaseEntry<HookReleaseManifest, torvel::HookReleaseSummary>;

// The answer listing a Hook's versions ("struct R").
struct HookVersions {
  std::vector<HookRelease> releases;
  friend bool operator==(const HookVersions&, const HookVersions&) = default;
};

}  // namespace zub::hook

namespace zub::torvel {
template <>
inline constexpr std::string_view release_entry_name<hook::HookReleaseManifest> = "HookRelease";
}  // namespace zub::torvel

namespace zub::json {

template <>
struct Record<hook::HookReleaseManifest> {
  using T = hook::HookReleaseManifest;
  using P = Presence;
  static constexpr std::string_view name = "HookReleaseManifest";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields = std::make_tuple(field("manifest", &T::manifest), field("package", &T::package),
                                                 field("notes", &T::notes), field("config_schema", &T::config_schema));
  static constexpr std::array<P, 4> presence = {P::Required, P::Required, P::Default, P::Default};
};

template <>
struct Record<hook::HookVersions> {
  using T = hook::HookVersions;
  static constexpr std::string_view name = "R";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields = std::make_tuple(field("releases", &T::releases));
  static constexpr bool required = true;
};

}  // namespace zub::json
