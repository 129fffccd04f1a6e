#pragma once
// Pointer and keys on interface documents: hover and pressed states for styling,
// presses of buttons, and what a press does (classes from the button's `logic`
// children, then the `OnPress` function of its script).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/resource/resources.hpp"
#include "zub/xui/layout.hpp"
#include "zub/xui/paint.hpp"
#include "zub/xui/runtime.hpp"

namespace zub::xui {

struct UiViewport;

struct InterfaceInput {
  std::pair<float, float> pointer{0, 0};  // points
  bool button_down = false;
  bool button_went_down = false;
  bool button_went_up = false;
  std::vector<std::string> keys_went_down;
  bool present = false;  // the world has Input
};

struct PressEvent {
  BoxPath path;
  std::optional<std::string> script;
  std::optional<std::string> id;
  friend bool operator==(const PressEvent&, const PressEvent&) = default;
};

struct PointerResult {
  std::vector<const LayoutBox*> under_pointer;  // paint order
  std::vector<PressEvent> events;                // clicks first, then keys
};

// Runs a script's function once for an entity (the script host's one-shot call).
using ScriptFunctionRunner =
    std::function<void(ecs::World& world, ecs::Entity entity, std::string_view path, std::string_view function)>;

// The frame's input from the world's Input (all off without one).
InterfaceInput read_interface_input(const ecs::World& world, const UiViewport& viewport);

PointerResult update_pointer_state(UiHost& host, const std::vector<LayoutBox>& boxes, const InterfaceInput& input);

// Style states from copies of the host's hover and pressed paths and the camera's classes.
StyleStateProvider make_style_state_provider(std::vector<BoxPath> hovered, std::optional<BoxPath> pressed,
                                             std::map<std::string, std::vector<std::string>, std::less<>> classes);

bool pointer_over_ui(const std::vector<const LayoutBox*>& under_pointer);

// Adds the press classes and runs "OnPress" of each event's script, holding no borrow.
void apply_press_events(ecs::World& world, ecs::Entity camera, std::string_view document_path,
                        const resource::Resources& resources, const std::vector<PressEvent>& events,
                        const ScriptFunctionRunner& run_script);

// "menu" -> "scripts/menu.x"; "ui/pause.x" stays.
std::string resolve_script_path(std::string_view text);

}  // namespace zub::xui
