/*
 * Converts between script values and the engine's own types, so that host members can check
 * arguments and hand results back. The argument readers return an error text for the script and
 * stop at the first bad component. Vectors and colours accept either a whole VECTOR or loose
 * numbers, the latter read through number_argument. Entities travel through scripts as plain
 * integers: entity_id and entity_from_id undo each other, and entity_id_argument adds the test
 * that the entity still lives.
 */
#include "zub/script/conversions.hpp"

#include <cmath>

#include <fmt/format.h>

namespace zub::script {

using x::XKind;
using x::XValue;

// Text and BOOL are refused, not parsed. The result is single precision, so whole numbers beyond
// 2^24 can lose their last digit: 16777217 comes out as 16777216.
std::expected<float, std::string> number_argument(const XValue& v, std::string_view name) {
  if (v.is(XKind::Integer)) return static_cast<float>(v.as_int());
  if (v.is(XKind::Float)) return static_cast<float>(v.as_float());
  return std::unexpected(fmt::format("{} must be a number, got {}", name, x::x_value_type_name(v)));
}

// With two numbers z stays 0, so (3, 4) gives (3, 4, 0). A single loose number fails the count
// check.
std::expected<Vec3, std::string> vector_argument(std::span<const XValue> args) {
  static constexpr std::string_view names[] = {"x", "y", "z"};
  if (args.size() == 1 && args[0].is(XKind::Vector)) {
    const auto& p = args[0].as_vec();
    return Vec3{float(p.x), float(p.y), float(p.z)};
  }
  if (args.size() != 2 && args.size() != 3) return std::unexpected(std::string("expected a VECTOR or (x, y, z)"));
  float c[3] = {0, 0, 0};
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto n = number_argument(args[i], names[i]);
    if (!n) return std::unexpected(n.error());
    c[i] = *n;
  }
  return Vec3{c[0], c[1], c[2]};
}

// The count picks the form: one or two arguments are a VECTOR and an optional alpha, three or four
// are separate channels. Alpha is 1 when left out, and channels are not clamped to 0..1.
std::expected<Vec4, std::string> colour_argument(std::span<const XValue> args) {
  static constexpr std::string_view names[] = {"r", "g", "b", "a"};
  const std::string refused = "expected (r, g, b), (r, g, b, a) or a VECTOR";
  if (args.size() == 1 || args.size() == 2) {
    if (!args[0].is(XKind::Vector)) return std::unexpected(refused);
    const auto& p = args[0].as_vec();
    float a = 1.0f;
    if (args.size() == 2) {
      auto n = number_argument(args[1], "alpha");
      if (!n) return std::unexpected(n.error());
      a = *n;
    }
    return Vec4{float(p.x), float(p.y), float(p.z), a};
  }
  if (args.size() != 3 && args.size() != 4) return std::unexpected(refused);
  float c[4] = {0, 0, 0, 1.0f};
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto n = number_argument(args[i], names[i]);
    if (!n) return std::unexpected(n.error());
    c[i] = *n;
  }
  return Vec4{c[0], c[1], c[2], c[3]};
}

// Looks only at the third argument. Anything but a VECTOR there gives the default colour, since
// the return type has no room for an error.
Vec4 optional_colour_argument(std::span<const XValue> args) {
  if (args.size() >= 3 && args[2].is(XKind::Vector)) {
    const auto& p = args[2].as_vec();
    return Vec4{float(p.x), float(p.y), float(p.z), 1.0f};
  }
  return Vec4{1.0f, 0.9f, 0.2f, 1.0f};
}

// Generation in the high 32 bits, index in the low ones: index 5 of generation 2 gives 2 *
// 4294967296 + 5 = 8589934597. The generation must be widened before the shift.
std::int64_t entity_id(ecs::Entity e) {
  return static_cast<std::int64_t>((std::uint64_t(e.generation) << 32) | e.index);
}

// Works on the unsigned form, so an id that went negative because of a large generation still
// splits into the same two halves.
ecs::Entity entity_from_id(std::int64_t id) {
  auto u = static_cast<std::uint64_t>(id);
  return ecs::Entity{static_cast<std::uint32_t>(u & 0xFFFFFFFFu), static_cast<std::uint32_t>(u >> 32)};
}

// Every integer decodes to some index and generation, so only the World can tell whether the id
// means a living entity.
std::expected<ecs::Entity, std::string> entity_id_argument(const ecs::World& world, const XValue& v) {
  auto id = x::whole_number(v);
  if (!id) return std::unexpected(std::string("expected an entity id (INTEGER)"));
  ecs::Entity e = entity_from_id(*id);
  if (!world.is_alive(e)) return std::unexpected(fmt::format("entity {} does not exist", *id));
  return e;
}

bool is_live_entity_id(const ecs::World& world, const XValue& v) { return entity_id_argument(world, v).has_value(); }

std::expected<std::string, std::string> key_name_argument(std::span<const XValue> args, std::string_view member) {
  if (!args.empty() && args[0].is(XKind::String)) return args[0].as_text();
  return std::unexpected(fmt::format("{}(\"Key\") expects a key name", member));
}

// Kinds not listed are true whatever they hold, so an empty list counts as true while an empty
// STRING does not.
bool truth_value(const XValue& v) {
  switch (v.kind()) {
    case XKind::Null: return false;
    case XKind::Bool: return v.as_bool();
    case XKind::Integer: return v.as_int() != 0;
    case XKind::Float: return v.as_float() != 0.0;  // NaN counts as true
    case XKind::String: return !v.as_text().empty();
    default: return true;
  }
}

std::expected<std::string, std::string> value_text(const x::ScriptHost& host, const XValue& v) {
  return x::try_fmt_x_value(v, host.steps);
}

// The first argument that fails to format ends the line: the part already built is dropped and
// only the error returned. No arguments give an empty line.
std::expected<std::string, std::string> console_line(const x::ScriptHost& host, std::span<const XValue> args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) line += ' ';
    if (auto t = x::append_display_text(line, args[i], host.steps); !t) return std::unexpected(std::move(t.error()));
  }
  return line;
}

// A missing argument and one of the wrong kind get the same error, so callers need no count check
// first.
std::expected<float, std::string> number_arg(std::span<const XValue> args, std::size_t i, std::string_view name) {
  if (i < args.size() && args[i].is_number()) return static_cast<float>(args[i].number_value());
  return std::unexpected(fmt::format("{} must be a number", name));
}

std::expected<Vec3, std::string> vector_arg(std::span<const XValue> args, std::size_t i, std::string_view name) {
  if (i < args.size() && args[i].is(XKind::Vector)) {
    const auto& p = args[i].as_vec();
    return Vec3{float(p.x), float(p.y), float(p.z)};
  }
  return std::unexpected(fmt::format("{} must be a VECTOR", name));
}

XValue entity_value(ecs::Entity e) { return XValue::integer(entity_id(e)); }

XValue entity_id_values(std::span<const ecs::Entity> entities) {
  std::vector<XValue> items;
  items.reserve(entities.size());
  for (ecs::Entity e : entities) items.push_back(entity_value(e));
  return x::x_value_list(std::move(items));
}

XValue float_values(std::span<const float> values) {
  std::vector<XValue> items;
  items.reserve(values.size());
  for (float f : values) items.push_back(XValue::number(f));
  return x::x_value_list(std::move(items));
}

XValue vector_value(Vec3 v) { return XValue::vector(v.x, v.y, v.z); }

}  // namespace zub::script
