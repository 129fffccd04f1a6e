#include "zub/script/events.hpp"

#include <any>

#include "zub/script/conversions.hpp"

namespace zub::script {

using x::XKind;
using x::XValue;

std::optional<EventValue> event_value_from_x(const XValue& v) {
  switch (v.kind()) {
    case XKind::Bool: return EventValue(v.as_bool());
    case XKind::Integer: return EventValue(v.as_int());
    case XKind::Float: return EventValue(v.as_float());
    case XKind::String: return EventValue(v.as_text());
    case XKind::Vector: {
      const auto& p = v.as_vec();
      return EventValue(Vec3{float(p.x), float(p.y), float(p.z)});
    }
    case XKind::Index: {
      const auto& items = v.as_list().items;
      if (items.size() != 4) return std::nullopt;
      float c[4];
      for (std::size_t i = 0; i < 4; ++i) {
        if (!items[i].is_number()) return std::nullopt;
        c[i] = static_cast<float>(items[i].number_value());
      }
      return EventValue(Vec4{c[0], c[1], c[2], c[3]});
    }
    case XKind::Feature: return EventValue(entity_from_id(v.as_feature().object));
    default: return std::nullopt;
  }
}

namespace {

XValue event_value_to_x(const EventValue& v) {
  struct Visit {
    XValue operator()(bool b) const { return XValue::boolean(b); }
    XValue operator()(std::int64_t i) const { return XValue::integer(i); }
    XValue operator()(double f) const { return XValue::number(f); }
    XValue operator()(const std::string& s) const { return XValue::string(s); }
    XValue operator()(Vec3 p) const { return XValue::vector(p.x, p.y, p.z); }
    XValue operator()(Vec4 c) const {
      return x::x_value_list({XValue::number(c.x), XValue::number(c.y), XValue::number(c.z), XValue::number(c.w)});
    }
    XValue operator()(ecs::Entity e) const { return entity_value(e); }
  };
  return std::visit(Visit{}, v);
}

}  // namespace

XValue diagram_value_to_x(const gamesys::DiagramValueSlot& slot) {
  if (!slot.has_value()) return XValue();
  if (const auto* v = std::any_cast<EventValue>(&slot)) return event_value_to_x(*v);
  if (const auto* e = std::any_cast<std::optional<ecs::Entity>>(&slot)) return *e ? entity_value(**e) : XValue();
  if (const auto* b = std::any_cast<bool>(&slot)) return XValue::boolean(*b);
  if (const auto* i = std::any_cast<std::int64_t>(&slot)) return XValue::integer(*i);
  if (const auto* f = std::any_cast<double>(&slot)) return XValue::number(*f);
  if (const auto* s = std::any_cast<std::string>(&slot)) return XValue::string(*s);
  if (const auto* p = std::any_cast<Vec3>(&slot)) return event_value_to_x(*p);
  if (const auto* c = std::any_cast<Vec4>(&slot)) return event_value_to_x(*c);
  if (const auto* e = std::any_cast<ecs::Entity>(&slot)) return entity_value(*e);
  return XValue();
}

}  // namespace zub::script
