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

// One entry of the versions answer: `release` beside the summary's keys in one object.
struct HookRelease {
  HookReleaseManifest release;
  torvel::HookReleaseSummary summary;
  friend bool operator==(const HookRelease&, const HookRelease&) = default;
};

// The answer listing a Hook's versions ("struct R").
struct HookVersions {
  std::vector<HookRelease> releases;
  friend bool operator==(const HookVersions&, const HookVersions&) = default;
};

}  // namespace zub::hook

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

// The object form only; the summary is read from the other members at the closing
// brace, and keys that neither knows are dropped.
template <>
struct Codec<hook::HookRelease> {
  static constexpr std::string_view expected = "struct HookRelease";
  static Result<void> read(Reader& r, hook::HookRelease& out);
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
