/*
 * Finds enum indexes in an already parsed Value and words the errors for values of the wrong type,
 * content or length. These errors are built from a message alone, with no Reader to ask for a
 * position. Both index functions check the shape of the value, then share one lookup by name.
 */
#include "zub/json/value_reader.hpp"

namespace zub::json {

std::string describe_value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    // Numbers are wrapped in a Number with only the member for their kind filled in, so describe
    // words them.
    case Value::Kind::UInt: return describe(Number{Number::Kind::UInt, v.as_uint(), 0, 0});
    case Value::Kind::Int: return describe(Number{Number::Kind::Int, 0, v.as_int(), 0});
    case Value::Kind::Float: return describe(Number{Number::Kind::Float, 0, 0, v.as_float()});
    case Value::Kind::String: return describe_string(v.as_string());
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  // Reached only if the kind is none of the enumerators; without a default label, compilers can
  // warn when a new kind is not handled.
  return {};
}

Error value_invalid_type(const Value& v, std::string_view expected) {
  return Error(fmt::format("invalid type: {}, expected {}", describe_value(v), expected));
}

Error value_invalid_value(const Value& v, std::string_view expected) {
  return Error(fmt::format("invalid value: {}, expected {}", describe_value(v), expected));
}

Error value_invalid_length(std::size_t n, std::string_view expected) {
  return Error(fmt::format("invalid length {}, expected {}", n, expected));
}

Error value_missing_field(std::string_view key) { return Error(fmt::format("missing field `{}`", key)); }

Error value_too_long(std::size_t n) { return value_invalid_length(n, "fewer elements in array"); }

namespace {

Result<std::size_t> match(std::string_view found, const std::string_view* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (names[i] == found) return i;
  // With no names the loop runs zero times and lands here, which keeps spell_names from being
  // asked to spell an empty list.
  if (count == 0) return fail("unknown variant `{}`, there are no variants", found);
  return fail("unknown variant `{}`, expected {}", found, spell_names(names, count));
}

}  // namespace

Result<std::size_t> value_enum_index(const Value& v, const std::string_view* names, std::size_t count) {
  if (v.is_string()) return match(v.as_string(), names, count);
  if (v.is_object()) {
    const Object& o = v.as_object();
    // The size test must precede the dereference of begin(), which is undefined for an empty map.
    if (o.size() != 1) return std::unexpected(value_invalid_value(v, "map with a single key"));
    const auto& [name, unit] = *o.begin();
    // The name is judged before its payload, so an unknown name with a payload of 1 reports the
    // name, not the payload.
    auto index = match(name, names, count);
    if (!index) return index;
    if (!unit.is_null()) return std::unexpected(value_invalid_type(unit, "unit variant"));
    return index;
  }
  return std::unexpected(value_invalid_type(v, "string or map"));
}

Result<std::size_t> value_variant_name(const Value& v, const std::string_view* names, std::size_t count) {
  // A map with a single key is refused here, unlike in value_enum_index.
  if (!v.is_string()) return std::unexpected(value_invalid_type(v, "variant identifier"));
  return match(v.as_string(), names, count);
}

}  // namespace zub::json
