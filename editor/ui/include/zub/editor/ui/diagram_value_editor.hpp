#pragma once
// The small typed editor of one diagram value, shown by the diagram canvas and the
// inspector.

#include "zub/core/math.hpp"
#include "zub/diagram/value.hpp"

namespace zub::editor::ui {

// The colour to store after the colour button returned `shown` (red, green and blue
// multiplied by alpha): divided by the returned alpha, or kept as returned at alpha 0.
Vec4 colour_from_button(Vec4 shown);
// The premultiplied colour the button shows for a stored (unmultiplied) colour.
Vec4 colour_for_button(Vec4 stored);

// Edits the value in place by its kind; true when it changed this frame. Transform,
// Entity and Row values show nothing and never change.
bool field_value_editor(diagram::Value& value);

}  // namespace zub::editor::ui
