#include "zub/engine/window_input.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "zub/input/input.hpp"
#include "zub/input/module.hpp"

namespace zub::engine {
namespace {

constexpr std::array kKeyCodeTexts{
#define ZUB_KEY_TEXT(name) std::string_view{#name},
    ZUB_KEY_CODES(ZUB_KEY_TEXT)
#undef ZUB_KEY_TEXT
};

Vec2 relative(double x, double y, Vec2 origin) {
  return Vec2{static_cast<float>(x), static_cast<float>(y)} - origin;
}

void press(input::Input& in, ElementState state, std::string_view name) {
  if (state == ElementState::Pressed)
    input::input_key_down(in, name);
  else
    input::input_key_up(in, name);
}

struct Apply {
  input::Input& in;

  void operator()(const KeyEvent& e) const {
    // The code's own text, not its normalised name: Input folds "ShiftLeft" and
    // "ShiftRight" into "shift" itself and needs to know which of the two went up.
    // Repeats arrive as further presses and change nothing: the name is already held.
    if (!e.key.code) return;
    std::string_view text = key_code_text(*e.key.code);
    if (!text.empty()) press(in, e.state, text);
  }
  void operator()(const MouseButtonEvent& e) const { press(in, e.state, mouse_button_name(e.button)); }
  void operator()(const CursorMovedEvent& e) const {
    Vec2 p = relative(e.x, e.y, in.screen_origin);
    // A locked cursor reports its motion through the raw device events instead.
    if (!in.cursor_locked) in.mouse_delta = in.mouse_delta + (p - in.mouse_position);
    in.mouse_position = p;
  }
  void operator()(const MouseMotionEvent& e) const {
    if (in.cursor_locked)
      in.mouse_delta = in.mouse_delta + Vec2{static_cast<float>(e.dx), static_cast<float>(e.dy)};
  }
  void operator()(const MouseWheelEvent& e) const {
    if (const auto* lines = std::get_if<LineDelta>(&e.delta))
      in.scroll += lines->y;
    else
      in.scroll += static_cast<float>(std::get<PixelDelta>(e.delta).y / 40.0);
  }
  void operator()(const TouchEvent& e) const {
    std::erase_if(in.touches, [&](const input::Touch& t) { return t.id == e.id; });
    if (e.phase == TouchPhase::Started || e.phase == TouchPhase::Moved)
      in.touches.push_back({e.id, relative(e.x, e.y, in.screen_origin)});
  }
  void operator()(const FocusEvent& e) const {
    // The window will not see the releases of keys let go elsewhere.
    if (!e.focused) input::input_release_all(in);
  }
  void operator()(const TextEvent&) const {}
};

}  // namespace

std::string mouse_button_name(MouseButton button) {
  switch (button.kind) {
    case MouseButtonKind::Left: return "MouseLeft";
    case MouseButtonKind::Right: return "MouseRight";
    case MouseButtonKind::Middle: return "MouseMiddle";
    case MouseButtonKind::Back: return "MouseBack";
    case MouseButtonKind::Forward: return "MouseForward";
    case MouseButtonKind::Other: break;
  }
  return fmt::format("Mouse{}", button.number);
}

std::string_view key_code_text(KeyCode code) {
  auto i = static_cast<std::size_t>(code);
  return i < kKeyCodeTexts.size() ? kKeyCodeTexts[i] : std::string_view{};
}

std::optional<std::string> key_code_name(const PhysicalKey& key) {
  if (!key.code) return std::nullopt;
  std::string_view text = key_code_text(*key.code);
  if (text.empty()) return std::nullopt;
  return input::normalize_key_name(text);
}

void apply_window_event(ecs::World& world, const WindowEvent& event) {
  auto in = input::input_resource_mut(world);
  if (!in) return;
  std::visit(Apply{*in}, event);
}

void sync_window_cursor(CursorWindow& window, const ecs::World& world, bool focused, CursorState& state) {
  CursorState wish;
  if (focused) {
    if (auto in = world.get_resource<input::Input>()) {
      wish.grabbed = in->cursor_locked;
      wish.hidden = in->cursor_hidden || in->cursor_locked;  // a grabbed cursor is always hidden
    }
  }
  if (wish == state) return;
  if (wish.grabbed) {
    if (!window.set_cursor_grab(CursorGrabMode::Locked)) window.set_cursor_grab(CursorGrabMode::Confined);
  } else {
    window.set_cursor_grab(CursorGrabMode::None);
  }
  window.set_cursor_visible(!wish.hidden);
  // Kept whatever the window did, so a refused change is not asked again until the wish changes.
  state = wish;
}

}  // namespace zub::engine
