/*
 * Turns mouse and key state into hover, press and click results for laid-out boxes, then carries
 * out what the pressed buttons ask for. read_interface_input fills an InterfaceInput,
 * update_pointer_state tests it against the boxes and emits press events, and apply_press_events
 * turns those into added classes and script runs. The held button lives in UiHost between calls,
 * because a click needs a press and a later release on the same path. PointerResult points into
 * the caller's box vector, so that vector must stay alive and unchanged while the result is in
 * use.
 */
#include "zub/xui/input.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "text.hpp"
#include "zub/core/app.hpp"
#include "zub/core/log.hpp"
#include "zub/input/input.hpp"

namespace zub::xui {
namespace {

// Both edges count as inside, so boxes that share an edge are both hit there. An inverted
// rectangle, such as the clip left by two areas that do not meet, contains no point.
bool inside(const Rect& r, float x, float y) { return r.x0 <= x && x <= r.x1 && r.y0 <= y && y <= r.y1; }

void refuse_script(ecs::World& world, const Error& why) {
  std::string text = fmt::format("button script refused: {}", why.chain());
  log::get("zub_xui::runtime")->warn("{}", text);
  if (auto console = world.get_resource_mut<core::Console>()) console->push(core::console_level::error, "interface", text);
}

}  // namespace

InterfaceInput read_interface_input(const ecs::World& world, const UiViewport& viewport) {
  InterfaceInput out;
  auto input = world.get_resource<input::Input>();
  if (!input) return out;
  out.present = true;
  // The origin is subtracted in pixels before scaling to points: mouse x 300 with origin 100 and
  // 0.5 points per pixel gives 100.
  out.pointer = {(input->mouse_position.x - viewport.origin.first) * viewport.points_per_pixel,
                 (input->mouse_position.y - viewport.origin.second) * viewport.points_per_pixel};
  out.button_down = input::input_is_down(*input, "MouseLeft");
  out.button_went_down = input::input_was_pressed(*input, "MouseLeft");
  out.button_went_up = input::input_was_released(*input, "MouseLeft");
  out.keys_went_down.assign(input->keys_pressed.begin(), input->keys_pressed.end());
  std::sort(out.keys_went_down.begin(), out.keys_went_down.end());
  return out;
}

PointerResult update_pointer_state(UiHost& host, const std::vector<LayoutBox>& boxes, const InterfaceInput& input) {
  PointerResult out;
  if (input.present) {
    auto [x, y] = input.pointer;
    for (const LayoutBox& b : boxes)
      if (inside(b.rect, x, y) && inside(b.clip, x, y)) out.under_pointer.push_back(&b);
  }
  std::optional<BoxPath> target;
  // Searched backwards because layout records a parent before its children, so the innermost hit
  // is met first. Other elements are passed over, which lets a label inside a button leave the
  // click to the button.
  for (auto it = out.under_pointer.rbegin(); it != out.under_pointer.rend(); ++it) {
    if ((*it)->element.name == "button") {
      target = (*it)->path;
      break;
    }
  }
  host.hovered.clear();
  for (const LayoutBox* b : out.under_pointer) host.hovered.push_back(b->path);

  auto event_for = [](const LayoutBox& b) {
    PressEvent e;
    e.path = b.path;
    if (auto s = element_attr(b.element, "script")) e.script = std::string(*s);
    if (auto id = element_id(b.element)) e.id = std::string(*id);
    return e;
  };
  // Handled before the release, so a press and release reported together still make a click.
  // Pressing where there is no button stores an empty target.
  if (input.button_went_down) host.pressed = target;
  if (input.button_went_up) {
    // The release uses up the held press wherever the pointer is; an event follows only if it is
    // still over the same path.
    std::optional<BoxPath> taken = std::move(host.pressed);
    host.pressed.reset();
    if (taken && target && *taken == *target) {
      for (const LayoutBox& b : boxes) {
        if (b.path == *taken && b.element.name == "button") {
          out.events.push_back(event_for(b));
          break;
        }
      }
    }
  } else if (!input.button_down) {
    // The button is neither held nor released now, so a leftover press is dropped instead of
    // pairing with some later release.
    host.pressed.reset();
  }

  // Key presses ignore the pointer. Hidden buttons have no box and so do not react, and a button
  // gets one event here even if several of the keys match.
  if (!input.keys_went_down.empty()) {
    for (const LayoutBox& b : boxes) {
      if (b.element.name != "button") continue;
      auto key = element_attr(b.element, "key");
      if (!key) continue;
      std::string wanted = input::normalize_key_name(*key);
      bool hit = std::any_of(input.keys_went_down.begin(), input.keys_went_down.end(),
                             [&](const std::string& k) { return input::normalize_key_name(k) == wanted; });
      if (hit) out.events.push_back(event_for(b));
    }
  }
  return out;
}

StyleStateProvider make_style_state_provider(std::vector<BoxPath> hovered, std::optional<BoxPath> pressed,
                                             std::map<std::string, std::vector<std::string>, std::less<>> classes) {
  // The lambda owns its lists, so it stays valid after the host's hover and press state changes.
  return [hovered = std::move(hovered), pressed = std::move(pressed), classes = std::move(classes)](const LayoutBox& b) {
    StyleState state;
    if (auto id = element_id(b.element))
      if (auto it = classes.find(*id); it != classes.end()) state.added_classes = it->second;
    state.hover = std::find(hovered.begin(), hovered.end(), b.path) != hovered.end();
    state.pressed = pressed && *pressed == b.path;
    return state;
  };
}

// A bare label or a container without a background does not count, so the pointer passes through
// it.
bool pointer_over_ui(const std::vector<const LayoutBox*>& under_pointer) {
  return std::any_of(under_pointer.begin(), under_pointer.end(), [](const LayoutBox* b) {
    return style_value(b->element, "background") || b->element.name == "panel" || b->element.name == "button";
  });
}

void apply_press_events(ecs::World& world, ecs::Entity camera, std::string_view document_path,
                        const resource::Resources& resources, const std::vector<PressEvent>& events,
                        const ScriptFunctionRunner& run_script) {
  for (const PressEvent& event : events) {
    if (event.id) {
      std::shared_ptr<const Element> doc;
      if (auto host = world.get_resource_mut<UiHost>()) doc = load_document(*host, resources, document_path);
      const Element* at = doc.get();
      // The path holds child indexes from the document root: {2, 0} is the first child of the
      // root's third child. An index out of range gives null, which skips the classes but still
      // lets the script run.
      for (std::uint64_t index : event.path) {
        if (!at) break;
        at = index < at->children.size() ? &at->children[index] : nullptr;
      }
      if (at) {
        for (const Element& logic : at->children) {
          if (logic.name != "logic") continue;
          auto on = element_attr(logic, "on");
          if (!on || !text::iequals(*on, "press")) continue;
          for (const Element& add : logic.children) {
            if (add.name != "add-class") continue;
            if (auto name = element_attr(add, "name")) add_class(world, camera, *event.id, *name);
          }
        }
      }
    }
    if (event.script && !text::trim(*event.script).empty()) {
      std::string path = resolve_script_path(*event.script);
      // A path from the document must not lead out of the project.
      auto inside_project = resource::resolve_resource_path(resources, path);
      if (!inside_project) {
        refuse_script(world, inside_project.error());
        // Drops this script and goes on with the next event; classes added above stay.
        continue;
      }
      if (run_script) run_script(world, camera, path, "OnPress");
    }
  }
}

// "door" becomes "scripts/door.x", while "ui/door.x" is kept as it is. Blank input would give
// "scripts/.x", which is why apply_press_events tests for blank text first.
std::string resolve_script_path(std::string_view input) {
  std::string path(text::trim(input));
  if (!path.ends_with(".x")) path += ".x";
  if (path.find('/') == std::string::npos) path.insert(0, "scripts/");
  return path;
}

}  // namespace zub::xui
