#pragma once
// Shared pieces of the member families: the row type of the dispatch table, the
// failure helper and the small look-ups several families use.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "zub/core/math.hpp"
#include "zub/script/conversions.hpp"
#include "zub/script/host.hpp"

namespace zub::script::members {

using x::HostResult;
using x::XKind;

enum class Stage : std::uint8_t { First, Second };

using MemberFn = HostResult (*)(const MemberCall&);

struct MemberRow {
  Stage stage;
  std::string_view module;
  std::string_view member;
  MemberFn run;
  int exact_args = -1;  // the row answers only this many arguments; -1 any
};

// A module's checks: `before_all` runs before any of its members, `before_unknown`
// only before answering that a member name is unknown; `otherwise`, when set,
// answers every member name the module has no row for.
using Precondition = std::optional<std::string> (*)(const MemberCall&);
struct ModuleRule {
  Stage stage;
  std::string_view module;
  Precondition before_all = nullptr;
  Precondition before_unknown = nullptr;
  MemberFn otherwise = nullptr;
};

// Each family's rows and module rules; the dispatch sorts them together once.
std::span<const MemberRow> scene_rows();
std::span<const MemberRow> transform_rows();
std::span<const MemberRow> basic_rows();
std::span<const MemberRow> physics_rows();
std::span<const MemberRow> audio_rows();
std::span<const MemberRow> view_rows();
std::span<const ModuleRule> scene_rules();
std::span<const ModuleRule> basic_rules();
std::span<const ModuleRule> physics_rules();
std::span<const ModuleRule> audio_rules();
std::span<const ModuleRule> view_rules();

// The second-stage Transform family, also reached through Scene.{member}(id, ...).
HostResult transform_member(const MemberCall& call);

inline std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }
inline bool is_text(std::span<const XValue> args, std::size_t i) {
  return i < args.size() && args[i].is(XKind::String);
}
inline HostResult null_value() { return XValue(); }

// The Name text, or "{index}v{generation}".
std::string entity_label(const World& world, Entity entity);

// Parent world matrix times the local matrix, computed from the Transforms now.
Mat4 world_matrix(const World& world, Entity entity);
// Rotation part of a matrix.
Quat matrix_rotation(const Mat4& m);

// Features (shared by the feature functions and the member syntax on feature values).
std::string canonical_feature_name(std::string_view name);
bool is_builtin_feature(std::string_view canonical);
bool has_script_feature(const World& world, Entity object, std::string_view name);
bool script_instance_matches(const ScriptInstance& instance, std::string_view name);
std::string script_display_name(const ScriptInstance& instance);
HostResult read_feature_enabled(HostContext& host, Entity object, std::string_view name);
HostResult write_feature_enabled(HostContext& host, Entity object, std::string_view name, const XValue& value);

bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace zub::script::members
