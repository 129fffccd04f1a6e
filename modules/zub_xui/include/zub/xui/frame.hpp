#pragma once
// The interface frame (system xui_update): the active camera's document with the
// cinematic overlay and the scripts' overrides, laid out, styled by hover and
// press, painted, tessellated and published as UiFrame; then the frame's presses.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/xui/doc.hpp"
#include "zub/xui/input.hpp"

namespace zub::xui {

using AttributeOverrides = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

// One frame; presses run their scripts through `run_script`.
void xui_update_with(ecs::World& world, const ScriptFunctionRunner& run_script);

// The overlay document for a running cinematic (bars, caption, fade).
std::string cinematic_overlay_markup(std::string_view caption, float letterbox, float fade);

// Pre-order: each element whose first id has an entry gets those attributes set.
void apply_attribute_overrides(Element& root, const AttributeOverrides& attributes);

// The shortest decimal text that reads back as the same f32, never with an exponent.
std::string short_float(float v);

}  // namespace zub::xui
