#pragma once
// Values that travel between scripts and diagrams: the payload of an emitted
// event and the arguments and replies of diagram calls into scripts. They sit in
// the slots of DiagramEvents and ScriptCalls as the shared game-data value.

#include <cstdint>
#include <optional>
#include <string>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/x/value.hpp"

namespace zub::script {

// A boolean, integer, float or text keeps its kind, a vector becomes Vector3, a list of
// exactly four numbers Color, a handle on an object's feature Entity; anything else
// has no form.
std::optional<gamedata::Value> event_value_from_x(const x::XValue& v);
// A diagram value slot as an x value: Vector3 becomes a vector, Color a list of its
// four numbers, Entity the object's handle (NULL for none); an empty slot and the
// kinds that cannot be sent (Vector2, Transform, Row) are NULL.
x::XValue diagram_value_to_x(const gamesys::DiagramValueSlot& slot);

}  // namespace zub::script
