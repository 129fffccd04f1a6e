/*
 * Carries values between scripts and diagrams, one function for each direction. The two are not
 * exact inverses: a feature leaves a script as a reference to its object, and an entity reference
 * arrives in a script as an integer id. What has no counterpart gives nullopt on the way out and
 * Null on the way in.
 */
#include "zub/script/events.hpp"

#include "zub/script/conversions.hpp"

namespace zub::script {

using gamedata::EntityRef;
using gamedata::Value;
using x::XKind;
using x::XValue;

namespace {

// The same bit layout as entity_id, kept unsigned for EntityRef.
std::uint64_t pack_entity(ecs::Entity e) { return std::uint64_t(e.index) | (std::uint64_t(e.generation) << 32); }
ecs::Entity unpack_entity(std::uint64_t id) { return {std::uint32_t(id), std::uint32_t(id >> 32)}; }

}  // namespace

std::optional<Value> event_value_from_x(const XValue& v) {
  switch (v.kind()) {
    case XKind::Bool: return Value{v.as_bool()};
    case XKind::Integer: return Value{v.as_int()};
    case XKind::Float: return Value{v.as_float()};
    case XKind::String: return Value{v.as_text()};
    case XKind::Vector: {
      const auto& p = v.as_vec();
      return Value{Vec3{float(p.x), float(p.y), float(p.z)}};
    }
    case XKind::Index: {
      // Only a list of exactly four numbers passes, as a Vec4; a longer one is refused, not cut.
      const auto& items = v.as_list().items;
      if (items.size() != 4) return std::nullopt;
      float c[4];
      for (std::size_t i = 0; i < 4; ++i) {
        if (!items[i].is_number()) return std::nullopt;
        c[i] = static_cast<float>(items[i].number_value());
      }
      return Value{Vec4{c[0], c[1], c[2], c[3]}};
    }
    case XKind::Feature: return Value{EntityRef{pack_entity(entity_from_id(v.as_feature().object))}};
    default: return std::nullopt;
  }
}

// An empty slot and a value without a script form both become Null, so a script can't tell them
// apart. std::visit needs an answer for every alternative, hence the overloads that only return
// Null.
XValue diagram_value_to_x(const gamesys::DiagramValueSlot& slot) {
  if (!slot) return XValue();
  struct Visit {
    XValue operator()(bool b) const { return XValue::boolean(b); }
    XValue operator()(std::int64_t i) const { return XValue::integer(i); }
    XValue operator()(double f) const { return XValue::number(f); }
    XValue operator()(const std::string& s) const { return XValue::string(s); }
    XValue operator()(Vec3 p) const { return XValue::vector(p.x, p.y, p.z); }
    XValue operator()(Vec4 c) const {
      return x::x_value_list({XValue::number(c.x), XValue::number(c.y), XValue::number(c.z), XValue::number(c.w)});
    }
    XValue operator()(const EntityRef& e) const { return e.id ? entity_value(unpack_entity(*e.id)) : XValue(); }
    // Vector2, Transform and Row have no script form.
    XValue operator()(Vec2) const { return XValue(); }
    XValue operator()(const gamedata::TransformValue&) const { return XValue(); }
    XValue operator()(const gamedata::RowRef&) const { return XValue(); }
  };
  return std::visit(Visit{}, slot->data);
}

}  // namespace zub::script
