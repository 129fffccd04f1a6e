#pragma once
// The descriptions of the Torvel records, each declared once: json::read_json_text,
// read_json_bytes and read_json_stream read them from JSON, resource::read_toml_record
// from TOML, and json::write_record writes them as JSON.
//
//   auto m = json::read_json_bytes<torvel::Manifest>(bytes);   // or a JsonReadError
//
// The manifest records refuse unknown keys; the lock, release and receipt records
// skip them (at any depth, without counting nesting).

#include <array>
#include <cmath>

#include "zub/json/record.hpp"
#include "zub/resource/toml_record.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/torvel/manifest.hpp"
#include "zub/torvel/permission.hpp"
#include "zub/torvel/release.hpp"

namespace zub::torvel {

// `min` and `max`: a number or null; a value with no JSON form is written as null.
struct OptionalNumber {
  static constexpr std::string_view expected = "f64";
  static Result<void> read(json::Reader& r, std::optional<double>& out) {
    return json::Codec<std::optional<double>>::read(r, out);
  }
  static void write(json::Writer& w, const std::optional<double>& v) {
    if (v && std::isfinite(*v)) w.f64(*v);
    else w.null();
  }
};

}  // namespace zub::torvel

namespace zub::json {

template <>
struct Codec<torvel::TomlValue> {
  static constexpr std::string_view expected = "any valid TOML value";
  static Result<void> read(Reader& r, torvel::TomlValue& out);
  static void write(Writer& w, const torvel::TomlValue& v);
};

template <>
struct Record<torvel::ConfigField> {
  using P = Presence;
  static constexpr std::string_view name = "ConfigField";
  static constexpr Unknown unknown = Unknown::Refuse;
  static constexpr auto fields = std::make_tuple(
      field("type", &torvel::ConfigField::type), field("default", &torvel::ConfigField::default_value).omit_empty(),
      field("label", &torvel::ConfigField::label).omit_empty(), field("description", &torvel::ConfigField::description),
      field("options", &torvel::ConfigField::options).omit_empty(),
      field<torvel::OptionalNumber>("min", &torvel::ConfigField::min).omit_empty(),
      field<torvel::OptionalNumber>("max", &torvel::ConfigField::max).omit_empty(),
      field("secret", &torvel::ConfigField::secret).omit_empty());
  static constexpr std::array<P, 8> presence = {P::Required, P::Default, P::Default, P::Default,
                                                P::Default,  P::Default, P::Default, P::Default};
};

// `key` beside the setting's keys in one object; read from the kept members after the
// closing brace (Codec<torvel::NamedField> in records.cpp).
template <>
struct Codec<torvel::NamedField> {
  static constexpr std::string_view expected = "struct NamedField";
  static Result<void> read(Reader& r, torvel::NamedField& out);
  static void write(Writer& w, const torvel::NamedField& v);
};

template <>
struct Record<torvel::Preset> {
  using P = Presence;
  static constexpr std::string_view name = "Preset";
  static constexpr Unknown unknown = Unknown::Refuse;
  static constexpr auto fields = std::make_tuple(field("id", &torvel::Preset::id), field("name", &torvel::Preset::name),
                                                 field("values", &torvel::Preset::values));
  static constexpr std::array<P, 3> presence = {P::Required, P::Required, P::Default};
};

template <>
struct Record<torvel::ComponentDef> {
  using P = Presence;
  static constexpr std::string_view name = "ComponentDef";
  static constexpr Unknown unknown = Unknown::Refuse;
  static constexpr auto fields = std::make_tuple(
      field("id", &torvel::ComponentDef::id), field("name", &torvel::ComponentDef::name),
      field("description", &torvel::ComponentDef::description), field("fields", &torvel::ComponentDef::fields));
  static constexpr std::array<P, 4> presence = {P::Required, P::Required, P::Default, P::Default};
};

template <>
struct Record<torvel::Info> {
  using P = Presence;
  using I = torvel::Info;
  static constexpr std::string_view name = "Info";
  static constexpr Unknown unknown = Unknown::Refuse;
  static constexpr auto fields = std::make_tuple(
      field("id", &I::id), field("name", &I::name), field("publisher", &I::publisher),
      field("description", &I::description), field("tags", &I::tags).omit_empty(), field("version", &I::version),
      field("channel", &I::channel), field("license", &I::license), field("zub", &I::zub),
      field("platforms", &I::platforms), field("architectures", &I::architectures),
      field("permissions", &I::permissions).omit_empty(), field("documentation", &I::documentation).omit_empty(),
      field("repository", &I::repository).omit_empty(), field("homepage", &I::homepage).omit_empty(),
      field("icon", &I::icon).omit_empty(), field("release_notes", &I::release_notes).omit_empty(),
      field("dashboard", &I::dashboard).omit_empty());
  static constexpr std::array<P, 18> presence = {
      P::Required, P::Required, P::Required, P::Required, P::Default, P::Required, P::Default, P::Required, P::Required,
      P::Required, P::Default,  P::Default,  P::Default,  P::Default, P::Default,  P::Default, P::Default,  P::Default};
};

template <>
struct Record<torvel::Entry> {
  static constexpr std::string_view name = "Entry";
  static constexpr Unknown unknown = Unknown::Refuse;
  static constexpr auto fields = std::make_tuple(
      field("runtime", &torvel::Entry::runtime).omit_empty(), field("server", &torvel::Entry::server).omit_empty(),
      field("editor", &torvel::Entry::editor).omit_empty(), field("native", &torvel::Entry::native).omit_empty());
};

template <>
struct Record<torvel::Manifest> {
  using P = Presence;
  using M = torvel::Manifest;
  static constexpr std::string_view name = "Manifest";
  static constexpr Unknown unknown = Unknown::Refuse;
  static constexpr auto fields = std::make_tuple(
      field("schema", &M::schema), field("torvel", &M::torvel), field("dependencies", &M::dependencies).omit_empty(),
      field("entry", &M::entry), field("config", &M::config).omit_empty(),
      field("component", &M::component).omit_empty(), field("presets", &M::presets).omit_empty());
  static constexpr std::array<P, 7> presence = {P::Required, P::Required, P::Default, P::Default,
                                                P::Default,  P::Default,  P::Default};
};

template <>
struct Record<torvel::Locked> {
  using P = Presence;
  static constexpr std::string_view name = "Locked";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields =
      std::make_tuple(field("id", &torvel::Locked::id), field("version", &torvel::Locked::version),
                      field("sha256", &torvel::Locked::sha256), field("source", &torvel::Locked::source),
                      field("enabled", &torvel::Locked::enabled));
  static constexpr std::array<P, 5> presence = {P::Required, P::Required, P::Required, P::Required, P::Default};
};

template <>
struct Record<torvel::Lock> {
  using P = Presence;
  static constexpr std::string_view name = "Lock";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields =
      std::make_tuple(field("version", &torvel::Lock::version), field("torvel", &torvel::Lock::torvel));
  static constexpr std::array<P, 2> presence = {P::Required, P::Default};
};

// The detailed permission: only a map, unknown keys skipped.
template <>
struct Record<torvel::DetailedPermission> {
  using P = Presence;
  static constexpr std::string_view name = "Permission::Detailed";
  static constexpr bool variant = true;
  static constexpr bool map_only = true;
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields =
      std::make_tuple(field("id", &torvel::DetailedPermission::id), field("reason", &torvel::DetailedPermission::reason),
                      field("sensitive", &torvel::DetailedPermission::sensitive));
  static constexpr std::array<P, 3> presence = {P::Required, P::Default, P::Default};
};

template <>
struct Codec<torvel::Permission> {
  static constexpr std::string_view expected = "untagged enum Permission";
  static Result<void> read(Reader& r, torvel::Permission& out);
  static void write(Writer& w, const torvel::Permission& v);
};

template <>
struct Record<torvel::PackageInfo> {
  using P = Presence;
  using K = torvel::PackageInfo;
  static constexpr std::string_view name = "PackageInfo";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields =
      std::make_tuple(field("file", &K::file), field("sha256", &K::sha256), field("size", &K::size),
                      field("signature", &K::signature).omit_empty(), field("key_id", &K::key_id).omit_empty());
  static constexpr std::array<P, 5> presence = {P::Required, P::Required, P::Required, P::Default, P::Default};
};

template <>
struct Record<torvel::PublisherKey> {
  static constexpr std::string_view name = "PublisherKey";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields = std::make_tuple(field("key_id", &torvel::PublisherKey::key_id),
                                                 field("public_key", &torvel::PublisherKey::public_key));
  static constexpr bool required = true;
};

template <>
struct Record<torvel::ReleaseManifest> {
  using P = Presence;
  using R = torvel::ReleaseManifest;
  static constexpr std::string_view name = "ReleaseManifest";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields = std::make_tuple(field("manifest", &R::manifest), field("package", &R::package),
                                                 field("notes", &R::notes).omit_empty());
  static constexpr std::array<P, 3> presence = {P::Required, P::Required, P::Default};
};

template <>
struct Record<torvel::ReleaseSummary> {
  using P = Presence;
  using S = torvel::ReleaseSummary;
  static constexpr std::string_view name = "ReleaseSummary";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields =
      std::make_tuple(field("version", &S::version), field("channel", &S::channel), field("zub", &S::zub),
                      field("platforms", &S::platforms), field("published_at", &S::published_at),
                      field("yanked", &S::yanked));
  static constexpr std::array<P, 6> presence = {P::Required, P::Required, P::Required,
                                                P::Required, P::Required, P::Default};
};

template <>
struct Codec<torvel::Release> {
  static constexpr std::string_view expected = "struct Release";
  static Result<void> read(Reader& r, torvel::Release& out);
};

template <>
struct Record<torvel::Receipt> {
  static constexpr std::string_view name = "Receipt";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields =
      std::make_tuple(field("release", &torvel::Receipt::release), field("keys", &torvel::Receipt::keys));
  static constexpr bool required = true;
};

}  // namespace zub::json

namespace zub::resource {

template <>
struct TomlCodec<torvel::TomlValue> {
  static TomlRead read(const toml::node& n, torvel::TomlValue& out) {
    out = torvel::TomlValue(n);
    return {};
  }
};

// Made straight from the node: an empty value first would be one more array and text.
template <>
struct TomlCodec<std::optional<torvel::TomlValue>> {
  static TomlRead read(const toml::node& n, std::optional<torvel::TomlValue>& out) {
    out.emplace(n);
    return {};
  }
};

template <>
struct TomlCodec<torvel::NamedField> {
  static TomlRead read(const toml::node& n, torvel::NamedField& out);
};

template <>
struct TomlCodec<torvel::Permission> {
  static TomlRead read(const toml::node& n, torvel::Permission& out);
};

}  // namespace zub::resource
