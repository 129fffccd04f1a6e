/*
 * Binds the hook structs and enumerations to their texts through specialisations of json::Record
 * and json::Enum, which the readers pick by type at compile time. A nested member is read through
 * the specialisation of its own type, so the table for HookManifest leads to the one for
 * Capabilities and from there to PublishingAction. Records without rules about absent keys come
 * from a macro that lives only as long as the list of them; the two that have such rules are
 * written out. Code that reads or writes one of these types needs this header before it
 * instantiates the templates.
 */
#pragma once
// The descriptions of the Hook manifest and settings-schema records, each declared once:
// resource::read_toml_record reads them from hook.toml and the schema file, and
// json::read_json_text / _bytes / _stream from the registry's release records. Every
// record skips keys it does not know; no key of the manifest itself is required.

#include <array>

#include "zub/hook/manifest.hpp"
#include "zub/hook/protocol.hpp"
#include "zub/json/record.hpp"
#include "zub/resource/toml_record.hpp"
#include "zub/torvel/records.hpp"

namespace zub::hook {

// `max_length`: a count that may be absent or null ("usize" in its messages).
struct OptionalUsize {
  static constexpr std::string_view expected = "usize";
  // Works on the optional itself and not on the number inside it, so that no count (nullopt) stays
  // distinct from a count of 0.
  static Result<void> read(json::Reader& r, std::optional<std::uint64_t>& out);
  static void write(json::Writer& w, const std::optional<std::uint64_t>& v);
};

}  // namespace zub::hook

namespace zub::json {

// The texts stand in the order of the enumerators: "official-command" at index 1 goes with
// PublishingMode::OfficialCommand, whose value is 1. Insert or move an entry in both places
// together. An array given fewer texts than its size still compiles and ends in empty names.
template <>
struct Enum<hook::PublishingMode> {
  static constexpr std::array<std::string_view, 5> names = {"official-api", "official-command", "local-preparation",
                                                            "guided-action", "unsupported"};
};
// "official-api" is index 1 here but index 0 in PublishingMode. The tables are separate for each
// type, so the shared text does not clash.
template <>
struct Enum<hook::Fulfilment> {
  static constexpr std::array<std::string_view, 3> names = {"local", "official-api", "manual"};
};
template <>
struct Enum<hook::FieldType> {
  static constexpr std::array<std::string_view, 8> names = {"text",         "multiline", "number", "bool",
                                                            "choice",       "multi-choice", "list", "path"};
};
template <>
struct Enum<hook::CheckStatus> {
  static constexpr std::array<std::string_view, 5> names = {"ready", "needs-attention", "missing",
                                                            "requires-platform", "not-applicable"};
};

// Belongs to the exporter's need events and not to the manifest; NeedKind is what this header
// takes from protocol.hpp.
template <>
struct Enum<hook::NeedKind> {
  static constexpr std::array<std::string_view, 3> names = {"sign-in", "authorization", "tool"};
};

// The alias T comes before the arguments expand, so each list can write &T::member for the struct
// it describes. The list is variadic because the commas between the field calls would otherwise
// split it into separate macro arguments.
#define ZUB_HOOK_RECORD(Type, ...)                                \
  template <>                                                     \
  struct Record<hook::Type> {                                     \
    using T = hook::Type;                                         \
    static constexpr std::string_view name = #Type;               \
    static constexpr Unknown unknown = Unknown::Skip;             \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__);  \
  };

// The text is the key as written in the input and the pointer is the member that receives it, so
// renaming a member leaves the format alone while changing a text does not. They differ where the
// key is a C++ keyword: "export" goes to export_ and "default" to default_value.
ZUB_HOOK_RECORD(ExportCapabilities, field("targets", &T::targets), field("formats", &T::formats))
ZUB_HOOK_RECORD(AuthenticationCapabilities, field("quib", &T::quib), field("platform_identity", &T::platform_identity),
                field("publishing", &T::publishing))
ZUB_HOOK_RECORD(RuntimeCapabilities, field("services", &T::services))
ZUB_HOOK_RECORD(PublishingCapabilities, field("actions", &T::actions))
ZUB_HOOK_RECORD(EditorContributions, field("workspaces", &T::workspaces), field("panels", &T::panels),
                field("asset_templates", &T::asset_templates))
ZUB_HOOK_RECORD(Capabilities, field("export", &T::export_), field("authentication", &T::authentication),
                field("runtime", &T::runtime), field("publishing", &T::publishing), field("editor", &T::editor))
ZUB_HOOK_RECORD(ExportCommand, field("command", &T::command), field("args", &T::args),
                field("protocol", &T::protocol), field("builds", &T::builds),
                field("builds_setting", &T::builds_setting))
ZUB_HOOK_RECORD(HookManifest, field("schema", &T::schema), field("id", &T::id), field("name", &T::name),
                field("icon", &T::icon), field("group", &T::group), field("access", &T::access),
                field("summary", &T::summary), field("request_url", &T::request_url),
                field("request_label", &T::request_label), field("requirements", &T::requirements),
                field("version", &T::version), field("zub", &T::zub), field("hook_manager", &T::hook_manager),
                field("category", &T::category), field("platforms", &T::platforms),
                field("architectures", &T::architectures), field("dependencies", &T::dependencies),
                field("optional_dependencies", &T::optional_dependencies), field("permissions", &T::permissions),
                field("capabilities", &T::capabilities), field("config_schema", &T::config_schema),
                field("export", &T::export_))
ZUB_HOOK_RECORD(FieldOption, field("value", &T::value), field("label", &T::label))
ZUB_HOOK_RECORD(Field, field("id", &T::id), field("label", &T::label), field("type", &T::type),
                field("help", &T::help), field("placeholder", &T::placeholder), field("required", &T::required),
                field("format", &T::format), field("min", &T::min), field("max", &T::max),
                field<hook::OptionalUsize>("max_length", &T::max_length), field("options", &T::options),
                field("default", &T::default_value), field("default_from", &T::default_from),
                field("fulfilment", &T::fulfilment), field("url", &T::url), field("visible_if", &T::visible_if))
ZUB_HOOK_RECORD(Section, field("id", &T::id), field("title", &T::title), field("description", &T::description),
                field("field", &T::field))
ZUB_HOOK_RECORD(ConfigSchema, field("section", &T::section))
#undef ZUB_HOOK_RECORD

template <>
struct Record<hook::Dependency> {
  using T = hook::Dependency;
  using P = Presence;
  static constexpr std::string_view name = "Dependency";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields = std::make_tuple(field("id", &T::id), field("version", &T::version),
                                                 field("description", &T::description), field("url", &T::url));
  // One entry for each field, in the order of the tuple above, so a new field needs its entry at
  // the same position. A dependency with only an id is accepted, with version and description left
  // empty and url unset; one without an id is refused.
  static constexpr std::array<P, 4> presence = {P::Required, P::Default, P::Default, P::Default};
};

template <>
struct Record<hook::PublishingAction> {
  using T = hook::PublishingAction;
  static constexpr std::string_view name = "PublishingAction";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields =
      std::make_tuple(field("id", &T::id), field("mode", &T::mode), field("description", &T::description));
  // Applies to all three keys: an action without "mode" is refused, and does not fall back to
  // OfficialApi, the struct's own initial value.
  static constexpr bool required = true;
};

}  // namespace zub::json
