#pragma once
// Values that travel between scripts and diagrams: the payload of an emitted
// event and the arguments and replies of diagram calls into scripts. They sit in
// the type-erased slots of DiagramEvents and ScriptCalls as an EventValue.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/x/value.hpp"

namespace zub::script {

using EventValue = std::variant<bool, std::int64_t, double, std::string, Vec3, Vec4, ecs::Entity>;

std::optional<EventValue> event_value_from_x(const x::XValue& v);
// A diagram value slot as an x value: an EventValue (or one of its alternatives
// held directly, or an optional entity) converts; anything else is NULL.
x::XValue diagram_value_to_x(const gamesys::DiagramValueSlot& slot);

}  // namespace zub::script
