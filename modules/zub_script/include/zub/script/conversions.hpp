#pragma once
// Argument and result conversions shared by the host member families.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/x/host.hpp"
#include "zub/x/value.hpp"

namespace zub::script {

using ArgResult = std::expected<float, std::string>;

std::expected<float, std::string> number_argument(const x::XValue& v, std::string_view name);
std::expected<Vec3, std::string> vector_argument(std::span<const x::XValue> args);
std::expected<Vec4, std::string> colour_argument(std::span<const x::XValue> args);
Vec4 optional_colour_argument(std::span<const x::XValue> args);
std::expected<ecs::Entity, std::string> entity_id_argument(const ecs::World& world, const x::XValue& v);
bool is_live_entity_id(const ecs::World& world, const x::XValue& v);
std::expected<std::string, std::string> key_name_argument(std::span<const x::XValue> args, std::string_view member);
bool truth_value(const x::XValue& v);
// A script's value as text, counted against the calling script's steps.
std::expected<std::string, std::string> value_text(const x::ScriptHost& host, const x::XValue& v);
// The arguments as one line of the Console, as DISPLAY writes them.
std::expected<std::string, std::string> console_line(const x::ScriptHost& host, std::span<const x::XValue> args);

// The rules of the first-stage members: "{} must be a number" / "{} must be a VECTOR".
std::expected<float, std::string> number_arg(std::span<const x::XValue> args, std::size_t i, std::string_view name);
std::expected<Vec3, std::string> vector_arg(std::span<const x::XValue> args, std::size_t i, std::string_view name);

// Entity ids as scripts see them: generation * 2^32 + index.
std::int64_t entity_id(ecs::Entity e);
ecs::Entity entity_from_id(std::int64_t id);
x::XValue entity_value(ecs::Entity e);
x::XValue entity_id_values(std::span<const ecs::Entity> entities);
x::XValue float_values(std::span<const float> values);
x::XValue vector_value(Vec3 v);

}  // namespace zub::script
